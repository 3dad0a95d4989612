#include "zinthctl_config/records.hpp"

#include <fmt/core.h>

#include "codec/text_error.hpp"

namespace zinthctl_config::records {
namespace {

using codec::Kind;
using codec::ValueRef;

// A YAML null: a null value, or a plain scalar that is empty, "~" or "null" in any letter
// case (the untyped reader keeps plain scalars as text).
bool is_null(ValueRef value) {
    if (value.is_null()) return true;
    if (!value.is_text() || !value.plain()) return false;
    std::string_view text = value.as_text();
    if (text.empty() || text == "~") return true;
    if (text.size() != 4) return false;
    for (size_t i = 0; i < 4; ++i) {
        if ((text[i] | 0x20) != "null"[i]) return false;
    }
    return true;
}

// What a value is, for messages; never the value itself.
std::string_view shape(ValueRef value) {
    if (is_null(value)) return "null";
    switch (value.kind()) {
        case Kind::Null:
            return "null";
        case Kind::Text:
            return "string";
        case Kind::List:
            return "sequence";
        case Kind::Map:
            return "map";
        case Kind::Bool:
            return "boolean";
        default:
            return "number";
    }
}

ReadError wrong_type(ValueRef value, std::string_view expected) {
    return {fmt::format("invalid type: {}, expected {}", shape(value), expected), value.position()};
}

// A map key must be a text (untyped reading makes every non-null scalar one).
Read<std::string_view> key_of(const ValueRef::Entry& entry) {
    if (!entry.key.is_text() || is_null(entry.key))
        return std::unexpected(wrong_type(entry.key, "a string key"));
    return entry.name();
}

// A value that must be a map, or null (nothing).
Read<bool> is_present_map(ValueRef value, std::string_view expected) {
    if (is_null(value)) return false;
    if (!value.is_map()) return std::unexpected(wrong_type(value, expected));
    return true;
}

// An optional text: null leaves it absent.
Read<std::optional<std::string>> optional_text(ValueRef value) {
    if (is_null(value)) return std::nullopt;
    if (!value.is_text()) return std::unexpected(wrong_type(value, "a string"));
    return std::string(value.as_text());
}

Read<std::string> required_text(ValueRef value) {
    if (!value.is_text() || is_null(value)) return std::unexpected(wrong_type(value, "a string"));
    return std::string(value.as_text());
}

ReadError field_missing(ValueRef record, std::string_view field) {
    return {fmt::format("missing field `{}`", field), record.position()};
}

// Calls `on_field(name, value)` for every entry of a map, stopping at the first error.
template <class OnField>
Read<void> for_each_field(ValueRef map, OnField on_field) {
    for (const ValueRef::Entry& entry : map.entries()) {
        auto name = key_of(entry);
        if (!name) return std::unexpected(name.error());
        auto done = on_field(*name, entry.value);
        if (!done) return std::unexpected(done.error());
    }
    return {};
}

// Assigns the read value of a field, passing on its error.
template <class T, class Reader>
Read<void> assign(T& field, Reader&& read) {
    auto value = read();
    if (!value) return std::unexpected(value.error());
    field = std::move(*value);
    return {};
}

Read<std::vector<std::string>> read_scopes(ValueRef value) {
    if (!value.is_list()) return std::unexpected(wrong_type(value, "a sequence of strings"));
    std::vector<std::string> scopes;
    for (ValueRef item : value.items()) {
        auto scope = required_text(item);
        if (!scope) return std::unexpected(scope.error());
        scopes.push_back(std::move(*scope));
    }
    return scopes;
}

Read<OidcConfig> read_oidc(ValueRef map) {
    OidcConfig oidc;
    bool has_issuer = false, has_client_id = false;
    auto done = for_each_field(map, [&](std::string_view name, ValueRef value) -> Read<void> {
        if (name == "issuer") {
            has_issuer = true;
            return assign(oidc.issuer, [&] { return required_text(value); });
        }
        if (name == "clientId") {
            has_client_id = true;
            return assign(oidc.client_id, [&] { return required_text(value); });
        }
        if (name == "scopes") {
            if (is_null(value)) return {};
            return assign(oidc.scopes, [&] { return read_scopes(value); });
        }
        if (name == "clientSecret") {
            return assign(oidc.client_secret, [&] { return optional_text(value); });
        }
        return {};
    });
    if (!done) return std::unexpected(done.error());
    if (!has_issuer) return std::unexpected(field_missing(map, "issuer"));
    if (!has_client_id) return std::unexpected(field_missing(map, "clientId"));
    return oidc;
}

Read<AuthConfig> read_auth(ValueRef map) {
    AuthConfig auth;
    auto done = for_each_field(map, [&](std::string_view name, ValueRef value) -> Read<void> {
        if (name == "token") return assign(auth.token, [&] { return optional_text(value); });
        if (name == "tokenCommand") {
            return assign(auth.token_command, [&] { return optional_text(value); });
        }
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return auth;
}

// A map from context name to a record; null is the empty map. A repeated name keeps its
// last value (the YAML reader refuses repeated keys before this).
template <class T>
Read<void> read_contexts(ValueRef value, std::map<std::string, T>& out, Read<T> (*read)(ValueRef)) {
    auto map = is_present_map(value, "a map of contexts");
    if (!map) return std::unexpected(map.error());
    out.clear();
    if (!*map) return {};
    return for_each_field(value, [&](std::string_view name, ValueRef item) {
        return assign(out[std::string(name)], [&] { return read(item); });
    });
}

void write_optional_text(const std::optional<std::string>& value, codec::Writer& out) {
    if (value) {
        out.text(*value);
    } else {
        out.null();
    }
}

void write_secret(const std::string& value, Form form, codec::Writer& out) {
    out.text(form == Form::Display ? MASK : std::string_view(value));
}

void write_oidc(const OidcConfig& oidc, Form form, codec::Writer& out) {
    out.begin_map(oidc.client_secret ? 4 : 3);
    out.key("issuer");
    out.text(oidc.issuer);
    out.key("clientId");
    out.text(oidc.client_id);
    out.key("scopes");
    if (oidc.scopes) {
        out.begin_list(oidc.scopes->size());
        for (const std::string& scope : *oidc.scopes) out.text(scope);
        out.end_list();
    } else {
        out.null();
    }
    if (oidc.client_secret) {
        out.key("clientSecret");
        write_secret(*oidc.client_secret, form, out);
    }
    out.end_map();
}

void write_auth(const AuthConfig& auth, Form form, codec::Writer& out) {
    out.begin_map(2);
    out.key("token");
    if (auth.token) {
        write_secret(*auth.token, form, out);
    } else {
        out.null();
    }
    out.key("tokenCommand");
    write_optional_text(auth.token_command, out);
    out.end_map();
}

}  // namespace

std::string ReadError::describe() const {
    return codec::TextError{what, position, {}}.describe();
}

Read<ContextConfig> read_context(ValueRef value) {
    ContextConfig context;
    auto present = is_present_map(value, "a map of context settings");
    if (!present) return std::unexpected(present.error());
    if (!*present) return context;
    auto done = for_each_field(value, [&](std::string_view name, ValueRef field) -> Read<void> {
        if (name == "server") return assign(context.server, [&] { return optional_text(field); });
        if (name == "defaultTenant") {
            return assign(context.default_tenant, [&] { return optional_text(field); });
        }
        if (name == "oidc") {
            auto map = is_present_map(field, "a map of OIDC settings");
            if (!map) return std::unexpected(map.error());
            if (!*map) return {};
            return assign(context.oidc, [&] { return read_oidc(field); });
        }
        if (name == "auth") {
            auto map = is_present_map(field, "a map of token settings");
            if (!map) return std::unexpected(map.error());
            if (!*map) return {};
            return assign(context.auth, [&] { return read_auth(field); });
        }
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return context;
}

Read<ZinthCtlConfig> read_config(ValueRef root) {
    ZinthCtlConfig config;
    auto present = is_present_map(root, "a map with `currentContext` and `contexts`");
    if (!present) return std::unexpected(present.error());
    if (!*present) return config;
    auto done = for_each_field(root, [&](std::string_view name, ValueRef value) -> Read<void> {
        if (name == "currentContext") {
            return assign(config.current_context, [&] { return optional_text(value); });
        }
        if (name != "contexts") return {};
        return read_contexts(value, config.contexts, read_context);
    });
    if (!done) return std::unexpected(done.error());
    return config;
}

void write_context(const ContextConfig& context, Form form, codec::Writer& out) {
    out.begin_map(4);
    out.key("server");
    write_optional_text(context.server, out);
    out.key("defaultTenant");
    write_optional_text(context.default_tenant, out);
    out.key("oidc");
    if (context.oidc) {
        write_oidc(*context.oidc, form, out);
    } else {
        out.null();
    }
    out.key("auth");
    if (context.auth) {
        write_auth(*context.auth, form, out);
    } else {
        out.null();
    }
    out.end_map();
}

void write_config(const ZinthCtlConfig& config, Form form, codec::Writer& out) {
    out.begin_map(2);
    out.key("currentContext");
    write_optional_text(config.current_context, out);
    out.key("contexts");
    out.begin_map(config.contexts.size());
    for (const auto& [name, context] : config.contexts) {
        out.key(name);
        write_context(context, form, out);
    }
    out.end_map();
    out.end_map();
}

}  // namespace zinthctl_config::records
