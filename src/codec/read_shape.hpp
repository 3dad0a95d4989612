// What a declared value reads of a JSON text, so that the JSON reader keeps only that: the keys
// a record declares (the value under any other key is checked as JSON and kept as one node
// without its content, since a record skips it unread), the elements of a list, and generic
// JSON values, kept as their text rather than as a node per value. Derived from the
// declarations (see read_shape_of in schema.hpp); a value whose declaration gives none is read
// whole.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace codec {

struct ReadShape {
    enum class Form : uint8_t {
        // A map of declared keys (a list, its positional form, is read whole).
        Record,
        // A list, each element of `element`'s shape.
        List,
        // Any JSON value: a list or map is kept as one Kind::JsonText node holding its text.
        Json,
        // A value no declaration reads: a list or map is kept as one Kind::Deep node.
        Skip,
    };
    Form form;
    std::span<const std::string_view> keys = {};  // Record: the declared keys
    const ReadShape* const* fields = nullptr;     // Record: per key, its value's shape or null
    const ReadShape* element = nullptr;           // List: the elements' shape or null

    // The shape of the value under `key` of a record: that of its field, or SKIPPED.
    const ReadShape* field(std::string_view key) const;
};

inline constexpr ReadShape SKIPPED{ReadShape::Form::Skip};
inline constexpr ReadShape ANY_JSON{ReadShape::Form::Json};

inline const ReadShape* ReadShape::field(std::string_view key) const {
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == key) return fields[i];
    }
    return &SKIPPED;
}

}  // namespace codec
