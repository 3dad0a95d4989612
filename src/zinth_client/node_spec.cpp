#include <map>
#include <string>

#include "codec/yaml.hpp"
#include "zinth_client/json_value.hpp"
#include "zinth_client/node.hpp"

namespace zinth_client {

namespace {

using Variant = decltype(NodeSpec::value);
constexpr size_t BUILTIN_KINDS = std::variant_size_v<Variant> - 1;

template <size_t I>
using Kind = std::variant_alternative_t<I, Variant>;

const char NO_TYPE[] = "missing or non-string field \"type\"";

// The kind name of a specification's "type" value, or nothing when it is no text.
std::optional<std::string> type_text(codec::ValueRef type) {
    if (!type.valid()) return std::nullopt;
    if (type.is_text() && type.plain()) {
        codec::Document typed = codec::resolve_plain_scalar(type.as_text());
        if (!typed.root().is_text()) return std::nullopt;
    } else if (!type.is_text()) {
        return std::nullopt;
    }
    return std::string(type.as_text());
}

template <size_t I = 0>
std::optional<codec::Read<NodeSpec>> read_builtin(std::string_view kind, codec::ValueRef object) {
    if constexpr (I == BUILTIN_KINDS) {
        return std::nullopt;
    } else {
        using K = Kind<I>;
        if (kind != codec::Schema<K>::name) return read_builtin<I + 1>(kind, object);
        auto record = codec::read<K>(object, codec::ReadContext{codec::Path::Tree});
        if (!record) return codec::Read<NodeSpec>(std::unexpected(std::move(record.error())));
        return codec::Read<NodeSpec>(NodeSpec{Variant(std::in_place_index<I>, std::move(*record))});
    }
}

// True when the in-memory JSON object of `value` is `value` itself: no untyped scalar to type,
// no repeated key to drop, every key a text.
bool already_json(codec::ValueRef value) {
    switch (value.kind()) {
        case codec::Kind::Text:
            return !value.plain();
        case codec::Kind::List:
            for (codec::ValueRef item : value.items()) {
                if (!already_json(item)) return false;
            }
            return true;
        case codec::Kind::Map:
            if (value.has_repeated_key()) return false;
            for (auto entry : value.entries()) {
                if (codec::detail::key_kind(entry.key) != codec::Kind::Text) return false;
                if (!already_json(entry.value)) return false;
            }
            return true;
        default:
            return true;
    }
}

// The common case, read without copying: a specification that is already its own JSON object
// and names a built-in kind. The kind's reader skips "type" as an unknown key, and the order
// of the keys changes only which error a failing read reports, so a failure is left to the
// full path, which reports it in ascending key order.
std::optional<NodeSpec> read_plain_builtin(codec::ValueRef value) {
    if (!value.is_map() || !already_json(value)) return std::nullopt;
    codec::ValueRef type = value.find("type");
    if (!type.valid() || !type.is_text()) return std::nullopt;
    auto builtin = read_builtin(type.as_text(), value);
    if (!builtin || !*builtin) return std::nullopt;
    return std::move(**builtin);
}

}  // namespace

codec::Read<NodeSpec> read_node_spec(codec::ValueRef value, const codec::ReadContext& ctx) {
    bool empty_map = value.is_null() && ctx.path == codec::Path::YamlDirect;
    if (!value.is_map() && !empty_map) return std::unexpected(codec::invalid_type(value, "a map"));
    if (auto spec = read_plain_builtin(value)) return std::move(*spec);

    // Each key once, the later value winning, in ascending key order.
    std::map<std::string_view, codec::ValueRef> members;
    for (auto entry : value.entries()) {
        if (codec::detail::key_kind(entry.key) != codec::Kind::Text)
            return std::unexpected(codec::invalid_type(entry.key, "a string"));
        members.insert_or_assign(entry.name(), entry.value);
    }
    auto type = members.find("type");
    auto kind = type_text(type == members.end() ? codec::ValueRef() : type->second);
    if (!kind) return std::unexpected(codec::custom_error(value, NO_TYPE));
    members.erase(type);

    codec::TreeBuilder builder;
    builder.begin_map(members.size());
    for (const auto& [name, member] : members) {
        builder.key(name);
        if (auto error = copy_as_json(member, builder)) return std::unexpected(std::move(*error));
    }
    builder.end_map();
    codec::Document object = builder.finish();

    if (auto builtin = read_builtin(*kind, object.root())) {
        if (*builtin) return std::move(**builtin);
        return std::unexpected(codec::custom_error(
            value, "Error deserializing " + *kind + ": " + builtin->error().message));
    }
    auto generic = read_generic_node(*kind, object.root());
    if (!generic) return std::unexpected(codec::custom_error(value, std::move(generic.error())));
    return NodeSpec{GenericSpec(std::move(*generic))};
}

std::string_view kind_name(const NodeSpec& spec) {
    return std::visit(
        [](const auto& kind) -> std::string_view {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, GenericSpec>) {
                return kind.get().kind_name();
            } else {
                return codec::Schema<K>::name;
            }
        },
        spec.value);
}

void write_node_spec(const NodeSpec& spec, codec::Writer& out) {
    std::visit(
        [&](const auto& kind) {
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
        },
        spec.value);
}

}  // namespace zinth_client
