// Number and string texts shared by the JSON and YAML writers and the reading messages.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "codec/json.hpp"
#include "codec/text_word.hpp"

namespace codec {

namespace {

// A number with at most three decimals and at most fifteen digits in all, written from its
// integer form. The text of so few digits that reads back to the number is the only one
// that short, so it is the shortest text, found without the general conversion. Returns
// false (writing nothing) for any other number.
bool append_few_decimals(std::string& out, double value) {
    static constexpr double SCALES[] = {1, 10, 100, 1000};
    static constexpr uint64_t POWERS[] = {1, 10, 100, 1000};
    double magnitude = std::fabs(value);
    if (!(magnitude > 0 && magnitude < 1e12)) return false;
    for (int decimals = 0; decimals < 4; ++decimals) {
        double scaled = magnitude * SCALES[decimals];
        if (scaled != std::trunc(scaled)) continue;
        auto digits = static_cast<uint64_t>(scaled);
        // The product may have been rounded to a whole number: the text must read back.
        if (static_cast<double>(digits) / SCALES[decimals] != magnitude) return false;
        while (decimals > 0 && digits % 10 == 0) {
            digits /= 10;
            --decimals;
        }
        char text[32];
        char* at = text;
        if (std::signbit(value)) *at++ = '-';
        uint64_t power = POWERS[decimals];
        at = std::to_chars(at, text + sizeof text, digits / power).ptr;
        *at++ = '.';
        if (decimals == 0) {
            *at++ = '0';
        } else {
            uint64_t fraction = digits % power;
            for (power /= 10; power > 0; power /= 10)
                *at++ = static_cast<char>('0' + fraction / power % 10);
        }
        out.append(text, at);
        return true;
    }
    return false;
}

}  // namespace

void append_float(std::string& out, double value) {
    if (append_few_decimals(out, value)) return;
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

namespace {

using detail::HIGHS;
using detail::ONES;

// The lowest set high bit marks the first byte of `w` that needs an escape: a double
// quote, a backslash or a control character. (Bytes of 0x80 and above pass unchanged.)
inline uint64_t escape_bytes(uint64_t w) {
    uint64_t quote = w ^ (ONES * '"');
    uint64_t slash = w ^ (ONES * '\\');
    uint64_t found = ((quote - ONES) & ~quote) | ((slash - ONES) & ~slash) | (w - ONES * 0x20);
    return found & ~w & HIGHS;
}

inline bool needs_escape(unsigned char c) {
    return c < 0x20 || c == '"' || c == '\\';
}

// Copies the last one to seven bytes of a text to `at` if none needs an escape: read and
// written as two overlapping pieces of a fixed width, checked as one padded word.
template <typename Piece>
[[gnu::always_inline]] inline bool copy_tail_in_pieces(char* at, const char* text,
                                                       const char* end) {
    size_t left = static_cast<size_t>(end - text);
    Piece head, tail;
    std::memcpy(&head, text, sizeof head);
    std::memcpy(&tail, end - sizeof tail, sizeof tail);
    uint64_t w = uint64_t{head} | (uint64_t{tail} << (8 * (left - sizeof tail)));
    uint64_t padding = (ONES * 'a') << (8 * left);
    if (escape_bytes(w | padding) != 0) return false;
    std::memcpy(at, &head, sizeof head);
    std::memcpy(at + left - sizeof tail, &tail, sizeof tail);
    return true;
}

[[gnu::always_inline]] inline bool copy_plain_tail(char* at, const char* text, const char* end) {
    size_t left = static_cast<size_t>(end - text);
    if (left >= 4) return copy_tail_in_pieces<uint32_t>(at, text, end);
    if (left >= 2) return copy_tail_in_pieces<uint16_t>(at, text, end);
    return copy_tail_in_pieces<uint8_t>(at, text, end);
}

// Copies a text of one to sixteen bytes to `at` if none needs an escape: as two
// overlapping pieces of a fixed width. Most names and short words take this way.
inline bool copy_plain_short(char* at, const char* text, size_t size) {
    if (size < 8) return copy_plain_tail(at, text, text + size);
    uint64_t head, tail;
    std::memcpy(&head, text, 8);
    std::memcpy(&tail, text + size - 8, 8);
    if ((escape_bytes(head) | escape_bytes(tail)) != 0) return false;
    std::memcpy(at, &head, 8);
    std::memcpy(at + size - 8, &tail, 8);
    return true;
}

// Eight bytes at a time are copied whole and kept up to the first that needs an escape.
[[gnu::noinline]] char* put_escaped_words(char* at, const char* text, const char* end) {
    static constexpr char HEX[] = "0123456789abcdef";
    for (;;) {
        while (end - text >= 8) {
            uint64_t w;
            std::memcpy(&w, text, 8);
            std::memcpy(at, &w, 8);
            uint64_t found = escape_bytes(w);
            if (found != 0) {
                size_t plain = static_cast<size_t>(__builtin_ctzll(found)) >> 3;
                text += plain;
                at += plain;
                goto escape;
            }
            text += 8;
            at += 8;
        }
        if (text != end && copy_plain_tail(at, text, end)) return at + (end - text);
        while (text != end && !needs_escape(static_cast<unsigned char>(*text))) *at++ = *text++;
    escape:
        if (text == end) return at;
        auto c = static_cast<unsigned char>(*text++);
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
}

}  // namespace

// A short text without escapes is copied in a few fixed-width pieces, without the register
// work of the general loop; anything else goes through that loop.
char* put_escaped(char* at, std::string_view view) {
    size_t size = view.size();
    if (size - 1 < 16 && copy_plain_short(at, view.data(), size)) return at + size;
    return put_escaped_words(at, view.data(), view.data() + size);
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
