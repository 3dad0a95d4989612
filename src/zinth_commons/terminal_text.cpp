#include "zinth_commons/terminal_text.hpp"

#include "zinth_commons/utf8.hpp"

#include "codec/nonprinting.hpp"
#include "codec/utf8.hpp"

#include <fmt/format.h>
#include <cstdint>

namespace zinth_commons {

namespace {

void append_control(std::string& out, uint32_t code_point) {
    switch (code_point) {
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        case '\0':
            out += "\\0";
            return;
        default:
            out += fmt::format("\\u{{{:x}}}", code_point);
    }
}

// Copies valid UTF-8, escaping the C0 controls, DEL, the C1 controls, the line and paragraph
// separators and the bidirectional formatting characters.
void append_valid(std::string& out, std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<uint8_t>(text[i]);
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7F) {
                append_control(out, byte);
            } else {
                out += text[i];
            }
            ++i;
            continue;
        }
        auto code_point = utf8::decode(text.substr(i));  // valid: the caller checked
        size_t length = code_point ? code_point->length : 1;
        uint32_t value = code_point ? code_point->value : byte;
        if ((value >= 0x80 && value <= 0x9F) || value == 0x2028 || value == 0x2029 ||
            codec::detail::is_bidi_control(value)) {
            append_control(out, value);
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
}

}  // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        auto error = utf8::validate(text);
        size_t valid = error ? error->valid_up_to : text.size();
        append_valid(out, text.substr(0, valid));
        text.remove_prefix(valid);
        if (!error) break;
        size_t invalid = error->error_length.value_or(text.size());
        for (char byte : text.substr(0, invalid)) {
            out += fmt::format("\\x{{{:02x}}}", static_cast<uint8_t>(byte));
        }
        text.remove_prefix(invalid);
    }
    return out;
}

std::string shortened(std::string_view text, size_t limit) {
    if (text.size() <= limit) return std::string(text);
    // A UTF-8 sequence is at most four bytes: back over at most three continuation bytes to
    // the start of the one the limit falls in.
    size_t end = limit;
    for (int step = 0; step < 3 && end > 0 && codec::utf8::is_continuation(text[end]); ++step)
        --end;
    return fmt::format("{}\u2026 ({} bytes cut)", text.substr(0, end), text.size() - end);
}

}  // namespace zinth_commons
