#include "zinth_client/json_value.hpp"

#include <vector>

#include "codec/yaml.hpp"

namespace zinth_client {

namespace {

std::optional<codec::ReadError> copy_map(codec::ValueRef map, codec::Writer& out) {
    // Keys in first-seen order, each with the index of its last entry.
    std::vector<std::pair<std::string_view, codec::ValueRef>> entries;
    entries.reserve(map.size());
    for (auto entry : map.entries()) {
        if (!entry.key.is_text()) return codec::invalid_type(entry.key, "a string");
        bool replaced = false;
        if (map.has_repeated_key()) {
            for (auto& [name, value] : entries) {
                if (name == entry.name()) {
                    value = entry.value;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) entries.emplace_back(entry.name(), entry.value);
    }
    out.begin_map(entries.size());
    for (auto& [name, value] : entries) {
        out.key(name);
        if (auto error = copy_as_json(value, out)) return error;
    }
    out.end_map();
    return std::nullopt;
}

}  // namespace

std::optional<codec::ReadError> copy_as_json(codec::ValueRef value, codec::Writer& out) {
    switch (value.kind()) {
        case codec::Kind::Map:
            return copy_map(value, out);
        case codec::Kind::List:
            out.begin_list(value.size());
            for (codec::ValueRef item : value.items()) {
                if (auto error = copy_as_json(item, out)) return error;
            }
            out.end_list();
            return std::nullopt;
        case codec::Kind::Text:
            if (value.plain()) {
                codec::Document typed = codec::resolve_plain_scalar(value.as_text());
                codec::write_value(typed.root(), out);
                return std::nullopt;
            }
            [[fallthrough]];
        default:
            codec::write_value(value, out);
            return std::nullopt;
    }
}

JsonValue::JsonValue() {
    codec::TreeBuilder builder;
    builder.null();
    doc_ = builder.finish();
}

codec::Read<JsonValue> JsonValue::from(codec::ValueRef value) {
    codec::TreeBuilder builder;
    if (auto error = copy_as_json(value, builder)) return std::unexpected(std::move(*error));
    return JsonValue(builder.finish());
}

}  // namespace zinth_client
