/*
 * Checks and converts UTF-8 by walking a byte string from front to back with the codec's decoder.
 * validate does the scanning; is_valid and lossy are built on it, and lossy calls it again on what
 * remains after each bad sequence. Trimming takes code points off both ends through decode and
 * returns a view into the caller's text, so that text must outlive the result.
 */
#include "zinth_commons/utf8.hpp"

#include <cstdint>

#include "codec/utf8.hpp"

namespace zinth_commons::utf8 {

std::string Utf8Error::message() const {
    if (error_length) {
        return "invalid utf-8 sequence of " + std::to_string(*error_length) + " bytes from index " +
               std::to_string(valid_up_to);
    }
    return "incomplete utf-8 byte sequence from index " + std::to_string(valid_up_to);
}

std::optional<Utf8Error> validate(std::string_view bytes) {
    auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t i = 0;
    while (i < bytes.size()) {
        // The count of bytes skipped here may be 0, in which case the decoder below takes the next
        // sequence.
        i += codec::utf8::ascii_words(p + i, bytes.size() - i);
        // Leaves before the decoder would be given zero bytes.
        if (i == bytes.size()) break;
        codec::utf8::Decoded d = codec::utf8::decode(p + i, bytes.size() - i);
        if (d.length == 0) {
            if (d.incomplete) return Utf8Error{i, std::nullopt};
            // A sequence with no valid prefix still counts as one byte, so the length is at least
            // 1 and lossy moves forward each time round.
            return Utf8Error{i, d.valid == 0 ? size_t{1} : size_t{d.valid}};
        }
        i += d.length;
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
        // Offsets in the error count from the start of the remaining bytes, not of the whole
        // input. For the bytes 61 FF 62 the first pass writes "a" and a mark and drops two bytes;
        // the second finds "b" valid and ends. An incomplete tail gets one mark and ends the loop.
        bytes.remove_prefix(error->error_length ? error->valid_up_to + *error->error_length
                                                : bytes.size());
    }
    return out;
}

std::optional<CodePoint> decode(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    codec::utf8::Decoded d =
        codec::utf8::decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (d.length == 0) return std::nullopt;
    return CodePoint{d.code_point, d.length};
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
        // The step back over continuation bytes (10xxxxxx) finds where the last code point begins:
        // for U+3000, stored as E3 80 80, it goes back two bytes. The length check then makes sure
        // the code point reaches exactly to the end before it is cut off.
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
