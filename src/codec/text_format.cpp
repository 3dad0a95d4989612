// Number and string texts shared by the JSON and YAML writers and the reading messages.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "codec/json.hpp"

namespace codec {

void append_float(std::string& out, double value) {
    // Not a number: named as the debug texts name it (the writers write these as null or as
    // YAML's own names before they get here; the reading messages quote them).
    if (std::isnan(value)) {
        out.append("NaN");
        return;
    }
    if (std::isinf(value)) {
        out.append(value < 0 ? "-inf" : "inf");
        return;
    }
    // Shortest round-trip digits and decimal exponent, then laid out as: plain decimal for
    // magnitudes from 1e-5 up to below 1e16, exponent form outside that range.
    char sci[32];
    auto [sci_end, ec] = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    (void)ec;
    const char* p = sci;
    if (*p == '-') {
        out.push_back('-');
        ++p;
    }
    // "d.ddde[+-]xx": gather the digits without the point.
    char digits[20];
    int length = 0;
    for (; *p != 'e'; ++p) {
        if (*p != '.') digits[length++] = *p;
    }
    int exponent = 0;
    ++p;
    if (*p == '+') ++p;
    std::from_chars(p, static_cast<const char*>(sci_end), exponent);
    // Position of the decimal point relative to the digits.
    int point = exponent + 1;
    auto n = [](int count) { return static_cast<size_t>(count); };

    if (point > 0 && point <= 16) {
        if (length <= point) {
            out.append(digits, n(length));
            out.append(n(point - length), '0');
            out.append(".0");
        } else {
            out.append(digits, n(point));
            out.push_back('.');
            out.append(digits + point, n(length - point));
        }
    } else if (point > -5 && point <= 0) {
        out.append("0.");
        out.append(n(-point), '0');
        out.append(digits, n(length));
    } else {
        out.push_back(digits[0]);
        if (length > 1) {
            out.push_back('.');
            out.append(digits + 1, n(length - 1));
        }
        out.push_back('e');
        char exp_buf[8];
        auto r = std::to_chars(exp_buf, exp_buf + sizeof exp_buf, exponent);
        out.append(exp_buf, r.ptr);
    }
}

char* put_escaped(char* at, std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != '"' && c != '\\') {
            *at++ = ch;
            continue;
        }
        *at++ = '\\';
        switch (c) {
            case '"':
                *at++ = '"';
                break;
            case '\\':
                *at++ = '\\';
                break;
            case '\b':
                *at++ = 'b';
                break;
            case '\t':
                *at++ = 't';
                break;
            case '\n':
                *at++ = 'n';
                break;
            case '\f':
                *at++ = 'f';
                break;
            case '\r':
                *at++ = 'r';
                break;
            default:
                std::memcpy(at, "u00", 3);
                at[3] = HEX[c >> 4];
                at[4] = HEX[c & 15];
                at += 5;
        }
    }
    return at;
}

void append_quoted(std::string& out, std::string_view text) {
    // In pieces, so that a long text does not reserve six times its size at once.
    constexpr size_t PIECE = 4096;
    out.push_back('"');
    for (size_t i = 0; i < text.size(); i += PIECE) {
        size_t n = std::min(PIECE, text.size() - i);
        size_t old = out.size();
        out.resize_and_overwrite(old + 6 * n, [&](char* data, size_t) {
            return static_cast<size_t>(put_escaped(data + old, text.substr(i, n)) - data);
        });
    }
    out.push_back('"');
}

std::string TextError::describe() const {
    if (!position.known()) return message;
    char buf[64];
    std::snprintf(buf, sizeof buf, " at line %u column %u", position.line, position.column);
    return message + buf;
}

}  // namespace codec
