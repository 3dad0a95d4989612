#include "zinth_commons/terminal_text.hpp"

#include "zinth_commons/utf8.hpp"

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

// Copies valid UTF-8, escaping the C0 controls, DEL and the two-byte C1 controls.
void append_valid(std::string& out, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<uint8_t>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            append_control(out, byte);
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   static_cast<uint8_t>(text[i + 1]) <= 0x9F) {
            append_control(out, static_cast<uint8_t>(text[++i]));
        } else {
            out += text[i];
        }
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

}  // namespace zinth_commons
