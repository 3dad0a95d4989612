// Walks over every value of one type held anywhere inside a declared value: depth first, in
// declaration order of fields and list order of elements, through the children that the
// schemas declare (codec::for_each_child). A found value is handed to the visitor and not
// entered further.
#pragma once

#include <type_traits>

#include "codec/schema.hpp"

namespace codec {

// Calls visit(Target&) (or visit(const Target&) when value is const) for each Target
// inside value, value itself included.
template <class Target, class T, class Visit>
void walk(T& value, Visit& visit) {
    if constexpr (std::is_same_v<std::remove_const_t<T>, Target>) {
        visit(value);
    } else {
        for_each_child(value, [&](auto& child) { walk<Target>(child, visit); });
    }
}

}  // namespace codec
