// A named node of a data-view graph: its node spec (one builtin node kind or a
// registered generic kind, tagged by "type" when written) and optional metadata.
#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "codec/record.hpp"
#include "zinth_client/generic_node.hpp"
#include "zinth_client/kinds/derived_node.hpp"
#include "zinth_client/kinds/fork.hpp"
#include "zinth_client/kinds/graphql.hpp"
#include "zinth_client/kinds/group_by.hpp"
#include "zinth_client/kinds/http_value.hpp"
#include "zinth_client/kinds/join.hpp"
#include "zinth_client/kinds/sql_value.hpp"
#include "zinth_client/kinds/table.hpp"
#include "zinth_client/kinds/union.hpp"
#include "zinth_client/kinds/unpivot.hpp"
#include "zinth_client/names.hpp"
#include "zinth_client/record_defaults.hpp"
#include "zinth_client/record_members.hpp"
#include "zinth_client/walks.hpp"

namespace zinth_client {

// A registered node kind held by a node spec; copies are deep.
class GenericSpec {
  public:
    explicit GenericSpec(std::unique_ptr<GenericNodeSpec> spec) : spec_(std::move(spec)) {}
    GenericSpec(const GenericSpec& other) : spec_(other.spec_->clone_box()) {}
    GenericSpec(GenericSpec&&) noexcept = default;
    GenericSpec& operator=(const GenericSpec& other) {
        if (this != &other) spec_ = other.spec_->clone_box();
        return *this;
    }
    GenericSpec& operator=(GenericSpec&&) noexcept = default;

    const GenericNodeSpec& get() const { return *spec_; }
    GenericNodeSpec& get() { return *spec_; }

  private:
    std::unique_ptr<GenericNodeSpec> spec_;
};

// Every kind is held through a box, so that a node costs the size of its own kind rather than
// that of the largest one. A default-built NodeSpec holds an empty box, which exists only
// while a reader fills it; every NodeSpec a read gives back holds a kind. Copies, moves and
// destruction are compiled once, in node_copies.cpp (see record_members.hpp).
struct NodeSpec {
    using Variant = std::variant<Box<SqlValueNode>, Box<GraphQlArrayParam>, Box<HttpValueNode>,
                                 Box<DerivedNode>, Box<Join>, Box<Fork>, Box<GroupBy>, Box<Union>,
                                 Box<Table>, Box<Unpivot>, GenericSpec>;
    Variant value;

    ZINTH_VARIANT_RECORD_MEMBERS(NodeSpec);
    // Holding the builtin kind `kind`, boxed.
    template <class K>
    requires AlternativeOf<Box<K>, NodeSpec> NodeSpec(K kind)
        : value(std::in_place_type<Box<K>>, std::move(kind)) {}
};

namespace detail {

template <class K>
K& unbox(Box<K>& kind) {
    return *kind;
}
template <class K>
const K& unbox(const Box<K>& kind) {
    return *kind;
}
inline GenericSpec& unbox(GenericSpec& kind) {
    return kind;
}
inline const GenericSpec& unbox(const GenericSpec& kind) {
    return kind;
}

}  // namespace detail

// Calls `f` with the kind `spec` holds: a builtin kind's record, or the GenericSpec.
template <class S, class F>
requires std::same_as<std::remove_const_t<S>, NodeSpec>
decltype(auto) visit_kind(S& spec, F&& f) {
    return std::visit([&](auto& kind) -> decltype(auto) { return f(detail::unbox(kind)); },
                      spec.value);
}

// The builtin kind K held by `spec`, or null when it holds another kind.
template <class K>
K* kind_if(NodeSpec& spec) {
    auto* box = std::get_if<Box<K>>(&spec.value);
    return box != nullptr ? box->get() : nullptr;
}
template <class K>
const K* kind_if(const NodeSpec& spec) {
    const auto* box = std::get_if<Box<K>>(&spec.value);
    return box != nullptr ? box->get() : nullptr;
}

// The "type" value of a node spec.
std::string_view kind_name(const NodeSpec& spec);

struct NodeMetadata {
    std::optional<bool> exclude_from_output;
    std::optional<std::string> source;
};

struct Node {
    NodeName name;
    NodeSpec spec;
    std::optional<NodeMetadata> metadata;
};

// A node named `name` holding a source-column kind as its node spec, without metadata.
template <SourceColumnNodeSpec S>
Node into_node(S spec, NodeName name) {
    return Node{std::move(name), NodeSpec{std::move(spec)}, std::nullopt};
}

// Walks of a generic kind go through its own operations.
inline void visit_value_node_refs_mut(GenericSpec& spec, ValueNodeRefVisitor& visitor) {
    spec.get().visit_value_node_refs_mut(visitor);
}
inline void visit_value_node_refs(const GenericSpec& spec, ValueNodeRefVisitorImmutable& visitor) {
    spec.get().visit_value_node_refs(visitor);
}

// Reads a node spec from any input path: gathers the map into an in-memory JSON
// object (a repeated key keeps its later value), takes out "type", and hands the rest, keys
// in ascending order, to the kind's reader.
codec::Read<NodeSpec> read_node_spec(codec::ValueRef value, const codec::ReadContext& ctx);
// The same, filling `out` in place (on failure `out` is unspecified).
std::optional<codec::ReadError> read_node_spec_into(codec::ValueRef value,
                                                    const codec::ReadContext& ctx, NodeSpec& out);
void write_node_spec(const NodeSpec& spec, codec::Writer& out);

namespace detail {

// The reserved node member `_priv`: carries nothing, accepts only a unit value.
struct Priv {};

// `_priv` as a field of the node's declaration: read into a scratch value and dropped (a Priv
// holds nothing, so the one scratch value serves every reader).
struct PrivField {
    using Type = Priv;
    static constexpr std::string_view name = "_priv";
    static constexpr codec::Presence presence = codec::Presence::Default;
    static constexpr bool required = false;
    template <class C>
    static Priv& get(C&) {
        static Priv scratch;
        return scratch;
    }
};

}  // namespace detail

}  // namespace zinth_client

// A generic kind hides its fields; walks reach its column references through the kind's own
// walks, each reference handed on as a child.
template <>
struct codec::Schema<zinth_client::GenericSpec> {
    template <class S, class F>
    static void children(S& v, F&& f) {
        zinth_client::refs_as_children(v.get(), f);
    }
    static void debug(const zinth_client::GenericSpec& v, DebugWriter& out) { v.get().debug(out); }
};

template <>
struct codec::Schema<zinth_client::NodeSpec> {
    static void write(const zinth_client::NodeSpec& v, Writer& out) {
        zinth_client::write_node_spec(v, out);
    }
    static void expecting(std::string& out) { out += "a map"; }
    static std::optional<ReadError> read_into(ValueRef v, const ReadContext& ctx,
                                              zinth_client::NodeSpec& out) {
        return zinth_client::read_node_spec_into(v, ctx, out);
    }
    static Read<zinth_client::NodeSpec> read(ValueRef v, const ReadContext& ctx, InPlaceRead = {}) {
        return zinth_client::read_node_spec(v, ctx);
    }
    template <class S, class F>
    static void children(S& v, F&& f) {
        zinth_client::visit_kind(v, [&](auto& kind) { f(kind); });
    }
};

template <>
struct codec::Schema<zinth_client::NodeMetadata>
    : zinth_client::RecordWithDefaults<
          zinth_client::NodeMetadata, "NodeMetadata",
          codec::Skip<"exclude_from_output", &zinth_client::NodeMetadata::exclude_from_output>,
          codec::Skip<"source", &zinth_client::NodeMetadata::source>> {};

template <>
struct codec::Schema<zinth_client::detail::Priv> : codec::detail::NoChildren {
    static void write(const zinth_client::detail::Priv&, Writer& out) { out.null(); }
    static void expecting(std::string& out) { out += "unit"; }
    static Read<zinth_client::detail::Priv> read(ValueRef v, const ReadContext& ctx) {
        // A buffered YAML document also takes an empty sequence or mapping as a unit value.
        bool empty = (v.is_list() || v.is_map()) && v.size() == 0;
        if (v.is_null() || (empty && ctx.path == Path::YamlTyped))
            return zinth_client::detail::Priv{};
        return std::unexpected(invalid_type(v, "unit"));
    }
};

template <>
struct codec::Schema<zinth_client::Node> {
    static void write(const zinth_client::Node& v, Writer& out) {
        out.begin_record("Node", v.metadata ? 3 : 2);
        out.field("name");
        codec::write(v.name, out);
        out.field("spec");
        codec::write(v.spec, out);
        if (v.metadata) {
            out.field("metadata");
            codec::write(*v.metadata, out);
        }
        out.end_record();
    }
    static void expecting(std::string& out) { out += "struct Node"; }
    // Read by the declaration of its fields, `_priv` (read and dropped) included.
    using Fields = zinth_client::RecordWithDefaults<
        zinth_client::Node, "Node", codec::F<"name", &zinth_client::Node::name>,
        codec::F<"spec", &zinth_client::Node::spec>,
        codec::Def<"metadata", &zinth_client::Node::metadata>, zinth_client::detail::PrivField>;
    static std::optional<ReadError> read_into(ValueRef v, const ReadContext& ctx,
                                              zinth_client::Node& out) {
        return Fields::read_into(v, ctx, out);
    }
    static Read<zinth_client::Node> read(ValueRef v, const ReadContext& ctx, InPlaceRead = {}) {
        return read_by_into<zinth_client::Node, Schema>(v, ctx);
    }
    template <class N, class F>
    static void children(N& v, F&& f) {
        f(v.name);
        f(v.spec);
        f(v.metadata);
    }
};
