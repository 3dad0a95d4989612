#include "zinth_commons/utf8.hpp"

#include <cstdint>

namespace zinth_commons::utf8 {

namespace {

// The length of the sequence a lead byte starts, 0 when it cannot start one.
size_t sequence_length(uint8_t lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// The allowed range of the byte after the lead; narrower for the leads that would
// otherwise give overlong forms, surrogates or values beyond U+10FFFF.
bool second_byte_fits(uint8_t lead, uint8_t byte) {
    switch (lead) {
        case 0xE0:
            return byte >= 0xA0 && byte <= 0xBF;
        case 0xED:
            return byte >= 0x80 && byte <= 0x9F;
        case 0xF0:
            return byte >= 0x90 && byte <= 0xBF;
        case 0xF4:
            return byte >= 0x80 && byte <= 0x8F;
        default:
            return byte >= 0x80 && byte <= 0xBF;
    }
}

bool continuation(uint8_t byte) {
    return byte >= 0x80 && byte <= 0xBF;
}

}  // namespace

std::string Utf8Error::message() const {
    if (error_length) {
        return "invalid utf-8 sequence of " + std::to_string(*error_length) + " bytes from index " +
               std::to_string(valid_up_to);
    }
    return "incomplete utf-8 byte sequence from index " + std::to_string(valid_up_to);
}

std::optional<Utf8Error> validate(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        auto lead = static_cast<uint8_t>(bytes[i]);
        size_t length = sequence_length(lead);
        if (length == 0) return Utf8Error{i, 1};
        for (size_t k = 1; k < length; ++k) {
            if (i + k >= bytes.size()) return Utf8Error{i, std::nullopt};
            auto byte = static_cast<uint8_t>(bytes[i + k]);
            bool fits = k == 1 ? second_byte_fits(lead, byte) : continuation(byte);
            if (!fits) return Utf8Error{i, k};
        }
        i += length;
    }
    return std::nullopt;
}

bool is_valid(std::string_view bytes) {
    return !validate(bytes).has_value();
}

std::string lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        auto error = validate(bytes);
        if (!error) {
            out += bytes;
            break;
        }
        out += bytes.substr(0, error->valid_up_to);
        out += "\xEF\xBF\xBD";
        bytes.remove_prefix(error->error_length ? error->valid_up_to + *error->error_length
                                                : bytes.size());
    }
    return out;
}

std::optional<CodePoint> decode(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    auto lead = static_cast<uint8_t>(bytes[0]);
    size_t length = sequence_length(lead);
    if (length == 0 || bytes.size() < length) return std::nullopt;
    if (validate(bytes.substr(0, length))) return std::nullopt;
    static constexpr uint8_t LEAD_BITS[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    uint32_t value = lead & LEAD_BITS[length];
    for (size_t k = 1; k < length; ++k)
        value = (value << 6) | (static_cast<uint8_t>(bytes[k]) & 0x3F);
    return CodePoint{value, length};
}

bool is_white_space(uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
    while (auto first = decode(text)) {
        if (!is_white_space(first->value)) break;
        text.remove_prefix(first->length);
    }
    while (!text.empty()) {
        size_t start = text.size() - 1;
        while (start > 0 && (static_cast<uint8_t>(text[start]) & 0xC0) == 0x80) --start;
        auto last = decode(text.substr(start));
        if (!last || last->length != text.size() - start || !is_white_space(last->value)) break;
        text.remove_suffix(last->length);
    }
    return text;
}

size_t byte_order_mark_length(std::string_view text) {
    constexpr std::string_view BOM = "\xEF\xBB\xBF";
    return text.starts_with(BOM) ? BOM.size() : 0;
}

}  // namespace zinth_commons::utf8
