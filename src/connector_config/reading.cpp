/*
 * Splits an externally tagged value into variant name and payload, and words the errors for a bad
 * shape or an unknown name. Enum::read calls split_tagged first and turns to unknown_variant only
 * when no declared name equals the tag.
 */
#include "connector_config/reading.hpp"

namespace zinth_config::config_models::reading {

bool from_json_text(const ReadContext& ctx) {
    return ctx.path == codec::Path::JsonText;
}

ReadError unknown_variant(ValueRef tag, const std::string_view* names, size_t count,
                          const ReadContext& ctx) {
    if (from_json_text(ctx)) return codec::unknown_variant(tag, tag.as_text(), names, count);
    // A single declared name still reads "expected one of a".
    std::string message = "unknown variant `";
    message.append(tag.as_text()).append("`, expected one of ");
    for (size_t i = 0; i < count; ++i) {
        if (i) message.append(", ");
        message.append(names[i]);
    }
    return codec::custom_error(tag, std::move(message));
}

Read<Tagged> split_tagged(ValueRef v, const ReadContext& ctx) {
    bool json = from_json_text(ctx);
    if (v.is_text()) return Tagged{v, {}, {}};
    // From JSON text, {"a":1,"b":2} passes with tag a, payload 1 and extra b; on the other path it
    // fails below. An empty map fails on both.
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
