// ValueNodeRef: one column of one node. Written as one text when the node part is empty or
// equals the column, otherwise as the list [node, column]; read from a text (both parts that
// text) or from a list of exactly two texts.
#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "codec/debug.hpp"
#include "codec/schema.hpp"
#include "zinth_client/names.hpp"

namespace zinth_client {

struct ValueNodeRef {
    NodeName node;
    ColumnName column;

    ValueNodeRef() = default;
    ValueNodeRef(NodeName node_name, ColumnName column_name)
        : node(std::move(node_name)), column(std::move(column_name)) {}
    // A reference read from one text: node and column share that text.
    explicit ValueNodeRef(NodeName name) : node(std::move(name)), column(ColumnName::from(node)) {}
    explicit ValueNodeRef(std::string_view name) : ValueNodeRef(NodeName(name)) {}

    friend bool operator==(const ValueNodeRef&, const ValueNodeRef&) = default;
    friend std::strong_ordering operator<=>(const ValueNodeRef&, const ValueNodeRef&) = default;
};

// The one message for every value that is neither a text nor a list of two texts.
inline constexpr std::string_view UNTAGGED_REF_MESSAGE =
    "data did not match any variant of untagged enum Raw";

}  // namespace zinth_client

template <>
struct std::hash<zinth_client::ValueNodeRef> {
    size_t operator()(const zinth_client::ValueNodeRef& ref) const noexcept {
        size_t h = std::hash<zinth_client::NodeName>{}(ref.node);
        return h ^ (std::hash<zinth_client::ColumnName>{}(ref.column) + 0x9e3779b97f4a7c15ULL +
                    (h << 6) + (h >> 2));
    }
};

template <>
struct codec::Schema<zinth_client::ValueNodeRef> : codec::detail::NoChildren {
    using Ref = zinth_client::ValueNodeRef;
    static constexpr std::string_view name = "ValueNodeRef";

    static void write(const Ref& v, Writer& out);
    static void expecting(std::string& out) { out += "a string or a list of two strings"; }
    // Read in place: a reference is read by the thousand, inside lists and other records.
    static std::optional<ReadError> read_into(ValueRef v, const ReadContext& ctx, Ref& out);
    static Read<Ref> read(ValueRef v, const ReadContext& ctx, InPlaceRead = {}) {
        return read_by_into<Ref, Schema>(v, ctx);
    }
    static void debug(const Ref& v, DebugWriter& out) {
        out.tuple("NodeRef", [&](auto&& item) {
            item([&] { out.value(v.node); });
            item([&] { out.value(v.column); });
        });
    }
};
