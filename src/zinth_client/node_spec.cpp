#include <map>
#include <string>

#include "codec/yaml.hpp"
#include "zinth_client/json_value.hpp"
#include "zinth_client/node.hpp"

namespace zinth_client {

namespace {

using Variant = decltype(NodeSpec::value);
constexpr size_t BUILTIN_KINDS = std::variant_size_v<Variant> - 1;

// The record of the I-th builtin kind (the variant holds it boxed).
template <size_t I>
using Kind =
    std::remove_reference_t<decltype(*std::declval<std::variant_alternative_t<I, Variant>>())>;

const char NO_TYPE[] = "missing or non-string field \"type\"";

// The kind name of a node spec's "type" value, or nothing when it is no text.
std::optional<std::string> type_text(codec::ValueRef type) {
    if (!type.valid()) return std::nullopt;
    if (type.is_text() && type.plain()) {
        if (codec::resolve_plain_kind(type.as_text()) != codec::Kind::Text) return std::nullopt;
    } else if (!type.is_text()) {
        return std::nullopt;
    }
    return std::string(type.as_text());
}

// Reads the built-in kind named `kind` from `object` into `out`: nothing when no built-in
// kind has that name, else the read's outcome. The object is an in-memory JSON object, read as
// a tree whatever the path of `ctx`.
template <size_t I = 0>
std::optional<std::optional<codec::ReadError>> read_builtin(std::string_view kind,
                                                            codec::ValueRef object,
                                                            const codec::ReadContext& ctx,
                                                            NodeSpec& out) {
    if constexpr (I == BUILTIN_KINDS) {
        return std::nullopt;
    } else {
        using K = Kind<I>;
        if (kind != codec::Schema<K>::name) return read_builtin<I + 1>(kind, object, ctx, out);
        return codec::read_into(object, codec::ReadContext{codec::Path::Tree},
                                out.value.template emplace<I>());
    }
}

// True when the in-memory JSON object of `value` is `value` itself: no untyped scalar to type,
// no repeated key to drop, every key a text. Keys read from JSON text are always texts, so
// there the document tells it at once, or else the flags of the subtree's nodes in one pass.
bool already_json(codec::ValueRef value, const codec::ReadContext& ctx) {
    if (value.document()->exact_json()) return true;
    if (ctx.path == codec::Path::JsonText) {
        const auto& nodes = value.document()->nodes();
        uint32_t end = value.index() + codec::span_of(value.node());
        for (uint32_t i = value.index(); i < end; ++i) {
            if (nodes[i].flags & (codec::Flag::PLAIN | codec::Flag::REPEATED_KEY)) return false;
        }
        return true;
    }
    switch (value.kind()) {
        case codec::Kind::Text:
            return !value.plain();
        case codec::Kind::List:
            for (codec::ValueRef item : value.items()) {
                if (!already_json(item, ctx)) return false;
            }
            return true;
        case codec::Kind::Map:
            if (value.has_repeated_key()) return false;
            for (auto entry : value.entries()) {
                if (codec::detail::key_kind(entry.key) != codec::Kind::Text) return false;
                if (!already_json(entry.value, ctx)) return false;
            }
            return true;
        default:
            return true;
    }
}

// The common case, read without copying: a node spec that is already its own JSON object
// and names a built-in kind. The kind's reader skips "type" as an unknown key, and the order
// of the keys changes only which error a failing read reports, so a failure is left to the
// full path, which reports it in ascending key order.
bool read_plain_builtin(codec::ValueRef value, const codec::ReadContext& ctx, NodeSpec& out) {
    if (!value.is_map()) return false;
    codec::ValueRef type = value.find("type");
    if (!type.valid() || !type.is_text() || type.plain()) return false;
    if (!already_json(value, ctx)) return false;
    auto builtin = read_builtin(type.as_text(), value, ctx, out);
    return builtin && !*builtin;
}

}  // namespace

std::optional<codec::ReadError> read_node_spec_into(codec::ValueRef value,
                                                    const codec::ReadContext& ctx, NodeSpec& out) {
    bool empty_map = value.is_null() && ctx.path == codec::Path::YamlUntyped;
    if (!value.is_map() && !empty_map) return codec::invalid_type(value, "a map");
    if (read_plain_builtin(value, ctx, out)) return std::nullopt;

    // Each key once, the later value winning, in ascending key order.
    std::map<std::string_view, codec::ValueRef> members;
    for (auto entry : value.entries()) {
        if (auto error = codec::detail::non_text_key(entry.key, "a string", ctx)) return error;
        members.insert_or_assign(entry.name(), entry.value);
    }
    auto type = members.find("type");
    auto kind = type_text(type == members.end() ? codec::ValueRef() : type->second);
    if (!kind) return codec::custom_error(value, NO_TYPE);
    members.erase(type);

    codec::TreeBuilder builder;
    builder.begin_map(members.size());
    for (const auto& [name, member] : members) {
        builder.key(name);
        if (auto error = copy_as_json(member, builder)) return error;
    }
    builder.end_map();
    codec::Document object = builder.finish();

    if (auto builtin = read_builtin(*kind, object.root(), ctx, out)) {
        if (!*builtin) return std::nullopt;
        return codec::custom_error(value,
                                   "Error deserializing " + *kind + ": " + (*builtin)->message);
    }
    auto generic = read_generic_node(*kind, object.root());
    if (!generic) return codec::custom_error(value, std::move(generic.error()));
    out.value.emplace<GenericSpec>(std::move(*generic));
    return std::nullopt;
}

codec::Read<NodeSpec> read_node_spec(codec::ValueRef value, const codec::ReadContext& ctx) {
    NodeSpec out;
    if (auto error = read_node_spec_into(value, ctx, out))
        return std::unexpected(std::move(*error));
    return out;
}

std::string_view kind_name(const NodeSpec& spec) {
    return visit_kind(spec, [](const auto& kind) -> std::string_view {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, GenericSpec>) {
            return kind.get().kind_name();
        } else {
            return codec::Schema<K>::name;
        }
    });
}

void write_node_spec(const NodeSpec& spec, codec::Writer& out) {
    visit_kind(spec, [&](const auto& kind) {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, GenericSpec>) {
            write_tagged(kind.get(), out);
        } else {
            using S = codec::Schema<K>;
            out.begin_record(S::name, S::field_names.size() + 1);
            out.field("type");
            out.text(S::name);
            S::fields(kind, [&](std::string_view name, const auto& member) {
                out.field(name);
                codec::write(member, out);
            });
            out.end_record();
        }
    });
}

}  // namespace zinth_client
