// The readers of a record's fields that every declaration shares (codec/record.hpp).
#include "codec/record.hpp"

#include <vector>

namespace codec::detail {
namespace {

// The field `key` names: `count` for none, `count + 1` for a key that cannot name a field.
[[gnu::always_inline]] inline size_t field_of(ValueRef key, const ReadContext& ctx,
                                              std::span<const std::string_view> names) {
    uint64_t number = 0;
    switch (key_kind(key, &number)) {
        case Kind::Text:
            return find_name(names, key.as_text());
        case Kind::Unsigned:
            // A YAML key may select a field by its index; a larger one names no field.
            if (ctx.text_keys) return names.size() + 1;
            return number < names.size() ? static_cast<size_t>(number) : names.size();
        default:
            return names.size() + 1;
    }
}

}  // namespace

std::optional<ReadError> read_fields_from_map(ValueRef map, const ReadContext& ctx, void* record,
                                              const FieldTable& fields) {
    const std::span<const std::string_view> names = fields.names;
    const size_t n = names.size();
    // An in-memory JSON map holds each key once, with its last value: only the last entry
    // of a repeated field is read. Found in one pass, so repeats cost no more than entries.
    std::vector<uint32_t> last;
    if (ctx.path == Path::Tree && map.has_repeated_key()) {
        last.assign(n, 0);
        uint32_t k = 0;
        for (auto entry : map.entries()) {
            ++k;
            if (size_t index = field_of(entry.key, ctx, names); index < n) last[index] = k;
        }
    }
    uint64_t seen = 0;
    uint32_t position = 0;
    for (auto entry : map.entries()) {
        ++position;
        size_t index = field_of(entry.key, ctx, names);
        if (index == n + 1) return invalid_key(entry.key, "field identifier", ctx);
        if (index == n) continue;
        if (!last.empty() && position != last[index]) continue;
        uint64_t bit = uint64_t{1} << index;
        if ((seen & bit) != 0 && ctx.path != Path::Tree)
            return duplicate_field(entry.key, names[index]);
        seen |= bit;
        if (auto error = fields.readers[index](entry.value, ctx, record)) return error;
    }
    for (size_t i = 0; i < n; ++i) {
        if (fields.presence[i] == Presence::Required && (seen & uint64_t{1} << i) == 0)
            return missing_field(map, names[i]);
    }
    return std::nullopt;
}

std::optional<ReadError> read_fields_from_list(ValueRef list, const ReadContext& ctx, void* record,
                                               const FieldTable& fields, std::string_view name) {
    const size_t n = fields.names.size();
    const uint32_t count = list.size();
    auto it = list.items().begin();
    for (size_t i = 0; i < n; ++i) {
        if (i >= count) {
            // Only fields with a default, or lenient ones, may be left off at the end.
            Presence presence = fields.presence[i];
            if (presence != Presence::Default && presence != Presence::Lenient) {
                return invalid_length(list, count,
                                      with_elements("struct " + std::string(name), n, true));
            }
            continue;
        }
        if (auto error = fields.readers[i](*it, ctx, record)) return error;
        ++it;
    }
    if (count > n) return too_many_elements(list, n, ctx);
    return std::nullopt;
}

std::optional<ReadError> read_tuple_payload(ValueRef payload, const ReadContext& ctx, void* variant,
                                            const FieldReader* readers, size_t arity,
                                            std::string_view enum_name, std::string_view name) {
    // The description is built only for a message.
    auto qualified = [&] {
        return "tuple variant " + std::string(enum_name) + "::" + std::string(name);
    };
    if (!payload.is_list()) return invalid_type(payload, "tuple variant");
    if (payload.size() == 0) return invalid_type_words(payload, "null", qualified());
    const uint32_t count = payload.size();
    auto it = payload.items().begin();
    for (size_t i = 0; i < arity; ++i, ++it) {
        if (i >= count) {
            return invalid_length(payload, count, with_elements(qualified(), arity, false));
        }
        if (auto error = readers[i](*it, ctx, variant)) return error;
    }
    if (count > arity) return too_many_elements(payload, arity, ctx);
    return std::nullopt;
}

void write_fields(const void* record, Writer& out, const FieldWriter* fields, size_t count) {
    for (const FieldWriter* field = fields; field != fields + count; ++field) {
        if (field->written != nullptr && !field->written(record)) continue;
        out.declared_field(field->name);
        field->write(record, out);
    }
}

size_t written_count(const void* record, const FieldWriter* fields, size_t count) {
    size_t written = 0;
    for (const FieldWriter* field = fields; field != fields + count; ++field) {
        if (field->written == nullptr || field->written(record)) ++written;
    }
    return written;
}

std::string with_elements(std::string_view what, size_t count, bool singular_one) {
    std::string out(what);
    out.append(" with ").append(std::to_string(count));
    out.append(count == 1 && singular_one ? " element" : " elements");
    return out;
}

}  // namespace codec::detail
