#include "connector_config/reading.hpp"

#include "codec/yaml.hpp"

namespace zinth_config::config_models::reading {

bool from_json_text(const ReadContext& ctx) {
    return ctx.path == codec::Path::JsonText;
}

ReadError unknown_variant(ValueRef tag, const std::string_view* names, size_t count,
                          const ReadContext& ctx) {
    if (from_json_text(ctx)) return codec::unknown_variant(tag, tag.as_text(), names, count);
    std::string message = "unknown variant `";
    message.append(tag.as_text()).append("`, expected one of ");
    for (size_t i = 0; i < count; ++i) {
        if (i) message.append(", ");
        message.append(names[i]);
    }
    return codec::custom_error(tag, std::move(message));
}

ReadError too_many_values(ValueRef list, size_t declared, const ReadContext& ctx) {
    if (from_json_text(ctx)) {
        auto it = list.items().begin();
        for (size_t i = 0; i < declared; ++i) ++it;
        return codec::custom_error(*it, "trailing characters");
    }
    return codec::invalid_length(list, list.size(),
                                 std::to_string(declared) + " elements in sequence");
}

std::optional<ReadError> non_text_key(ValueRef map, std::string_view what) {
    for (auto entry : map.entries()) {
        if (!entry.key.is_text()) return codec::invalid_type(entry.key, what);
    }
    return std::nullopt;
}

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Whether the scalar at `offset` is preceded by a tag such as "!!str".
bool tagged(std::string_view source, size_t offset) {
    size_t i = offset;
    while (i > 0 && is_blank(source[i - 1])) --i;
    if (i == offset) return false;
    size_t end = i;
    while (i > 0 && !is_blank(source[i - 1]) &&
           std::string_view("\n\r,{[").find(source[i - 1]) == std::string_view::npos) {
        --i;
    }
    return i < end && source[i] == '!';
}

// Whether the key at `offset` was written as a plain scalar (no quotes, no tag).
bool written_plain(std::string_view source, uint32_t offset) {
    if (offset == codec::NO_OFFSET || offset >= source.size()) return false;
    char first = source[offset];
    return first != '"' && first != '\'' && !tagged(source, offset);
}

}  // namespace

std::optional<ReadError> plain_non_text_key(ValueRef map, const ReadContext& ctx,
                                            std::string_view expected) {
    if (ctx.path != codec::Path::YamlBuffered) return std::nullopt;
    std::string_view source = map.document()->source();
    for (auto entry : map.entries()) {
        uint32_t offset = entry.key.offset();
        if (!written_plain(source, offset)) continue;
        codec::Document typed = codec::resolve_plain_scalar(entry.key.as_text());
        if (typed.root().is_text()) continue;
        auto error = codec::invalid_type(typed.root(), expected);
        error.offset = offset;
        return error;
    }
    return std::nullopt;
}

Read<Tagged> split_tagged(ValueRef v, const ReadContext& ctx) {
    bool json = from_json_text(ctx);
    if (v.is_text()) return Tagged{v, {}, {}};
    if (v.is_map() && (v.size() == 1 || (json && v.size() > 1))) {
        auto first = v.entries().begin();
        auto entry = *first;
        if (!entry.key.is_text())
            return std::unexpected(codec::invalid_type(entry.key, "variant identifier"));
        ValueRef extra;
        if (v.size() > 1) extra = (*++first).key;
        return Tagged{entry.key, entry.value, extra};
    }
    if (json) return std::unexpected(codec::custom_error(v, "expected value"));
    if (v.is_map()) return std::unexpected(codec::invalid_value(v, "map", "map with a single key"));
    return std::unexpected(codec::invalid_type(v, "string or map"));
}

}  // namespace zinth_config::config_models::reading
