// Number and string texts shared by the JSON and YAML writers and the reading messages.
#include <charconv>
#include <cstdio>
#include <cstring>

#include "codec/json.hpp"

namespace codec {

void append_float(std::string& out, double value) {
    // Shortest round-trip digits and decimal exponent, then laid out as: plain decimal for
    // magnitudes from 1e-5 up to below 1e16, exponent form outside that range.
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    (void)ec;
    std::string_view sci(buf, static_cast<size_t>(end - buf));
    bool negative = sci.front() == '-';
    if (negative) sci.remove_prefix(1);
    size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e)) {
        if (c != '.') digits.push_back(c);
    }
    int exponent = 0;
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), exponent);
    // Position of the decimal point relative to the digits.
    int length = static_cast<int>(digits.size());
    int point = exponent + 1;

    if (negative) out.push_back('-');
    if (point > 0 && point <= 16) {
        if (length <= point) {
            out.append(digits);
            out.append(static_cast<size_t>(point - length), '0');
            out.append(".0");
        } else {
            out.append(digits, 0, static_cast<size_t>(point));
            out.push_back('.');
            out.append(digits, static_cast<size_t>(point));
        }
    } else if (point > -5 && point <= 0) {
        out.append("0.");
        out.append(static_cast<size_t>(-point), '0');
        out.append(digits);
    } else {
        out.push_back(digits[0]);
        if (length > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        out.push_back('e');
        char exp_buf[8];
        auto r = std::to_chars(exp_buf, exp_buf + sizeof exp_buf, exponent);
        out.append(exp_buf, r.ptr);
    }
}

void append_quoted(std::string& out, std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    out.push_back('"');
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\b': out.append("\\b"); break;
            case '\t': out.append("\\t"); break;
            case '\n': out.append("\\n"); break;
            case '\f': out.append("\\f"); break;
            case '\r': out.append("\\r"); break;
            default:
                out.append("\\u00");
                out.push_back(HEX[c >> 4]);
                out.push_back(HEX[c & 15]);
        }
    }
    out.append(text.data() + run, text.size() - run);
    out.push_back('"');
}

std::string TextError::describe() const {
    if (!position.known()) return message;
    char buf[64];
    std::snprintf(buf, sizeof buf, " at line %u column %u", position.line, position.column);
    return message + buf;
}

}  // namespace codec
