// A list that is read only when it holds at least one element; written like any list.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "codec/debug.hpp"
#include "codec/json_direct.hpp"
#include "codec/list.hpp"
#include "codec/schema.hpp"

namespace zinth_client {

template <class T>
struct NonEmptyList : codec::List<T> {
    using codec::List<T>::List;
    NonEmptyList() = default;
    NonEmptyList(codec::List<T> items) : codec::List<T>(std::move(items)) {}
};

inline constexpr std::string_view EMPTY_LIST_MESSAGE =
    "Expected vector to have at least one element";

}  // namespace zinth_client

template <class T>
struct codec::Schema<zinth_client::NonEmptyList<T>> {
    using List = zinth_client::NonEmptyList<T>;
    static void write(const List& v, Writer& out) { Schema<codec::List<T>>::write(v, out); }
    static void expecting(std::string& out) { out += "a sequence"; }
    static Read<List> read(ValueRef v, const ReadContext& ctx) {
        auto items = Schema<codec::List<T>>::read(v, ctx);
        if (!items) return std::unexpected(std::move(items.error()));
        if (items->empty())
            return std::unexpected(custom_error(v, std::string(zinth_client::EMPTY_LIST_MESSAGE)));
        return List(std::move(*items));
    }
    static bool read_json(JsonCursor& c, const ReadContext& ctx, List& out) {
        return direct::read<codec::List<T>>(c, ctx, out) && !out.empty();
    }
    template <class L, class F>
    static void children(L& v, F&& f) {
        Schema<codec::List<T>>::children(v, f);
    }
    static void debug(const List& v, DebugWriter& out) {
        out.value(static_cast<const codec::List<T>&>(v));
    }
};
