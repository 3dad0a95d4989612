// A list that is read only when it holds at least one element; written like any list.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "codec/debug.hpp"
#include "codec/schema.hpp"

namespace zinth_client {

// The non-empty rule is kept by Schema::read below, not by the type: the default constructor, the
// converting constructor and the inherited vector operations can all yield an empty list, so code
// that builds one by hand must keep the rule itself.
template <class T>
struct NonEmptyList : std::vector<T> {
    using std::vector<T>::vector;
    NonEmptyList() = default;
    // Takes the vector by value and moves it, so a caller that passes a temporary pays for no
    // element copies.
    NonEmptyList(std::vector<T> items) : std::vector<T>(std::move(items)) {}
};

inline constexpr std::string_view EMPTY_LIST_MESSAGE =
    "Expected vector to have at least one element";

}  // namespace zinth_client

template <class T>
struct codec::Schema<zinth_client::NonEmptyList<T>> {
    using List = zinth_client::NonEmptyList<T>;
    static void write(const List& v, Writer& out) { Schema<std::vector<T>>::write(v, out); }
    static void expecting(std::string& out) { out += "a sequence"; }
    // The vector's schema reads first, so a value of the wrong shape or a bad element gives that
    // schema's error; the emptiness message is left for a list that read well with no elements.
    static Read<List> read(ValueRef v, const ReadContext& ctx) {
        auto items = Schema<std::vector<T>>::read(v, ctx);
        if (!items) return std::unexpected(std::move(items.error()));
        if (items->empty())
            return std::unexpected(custom_error(v, std::string(zinth_client::EMPTY_LIST_MESSAGE)));
        return List(std::move(*items));
    }
    template <class L, class F>
    static void children(L& v, F&& f) {
        Schema<std::vector<T>>::children(v, f);
    }
    static void debug(const List& v, DebugWriter& out) {
        // The cast passes a plain vector, so the wrapper type does not reach the debug writer.
        out.value(static_cast<const std::vector<T>&>(v));
    }
};
