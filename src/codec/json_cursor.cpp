#include "codec/json_cursor.hpp"

#include <charconv>
#include <cstring>

namespace codec {

using namespace detail;

char JsonCursor::skip_whitespace() {
    while (is_whitespace(*p_)) ++p_;
    return *p_;
}

// The string from `start` (just past its opening quote) has a special byte at `stop`: its
// content is decoded into the scratch text, through the closing quote.
bool JsonCursor::string_rest(const char* start, const char* stop, std::string_view& out) {
    scratch_.clear();
    scratch_.append(start, static_cast<size_t>(stop - start));
    const char* p = stop;
    for (;;) {
        auto c = static_cast<unsigned char>(*p);
        if (c == '"') break;
        if (c == '\\') {
            if (!escape(p)) return false;
        } else if (c < 0x20) {
            return false;  // a control character, or the end of the text
        } else if (c >= 0x80) {
            size_t n = utf8_sequence(reinterpret_cast<const unsigned char*>(p),
                                     reinterpret_cast<const unsigned char*>(end_));
            if (n == 0) return false;
            scratch_.append(p, n);
            p += n;
        }
        const char* plain = plain_run(p);
        if (plain != p) scratch_.append(p, static_cast<size_t>(plain - p));
        p = plain;
    }
    p_ = p + 1;
    out = scratch_;
    return true;
}

// Decodes the escape at `p` (its backslash) into the scratch text and steps past it.
bool JsonCursor::escape(const char*& p) {
    if (p[1] != 'u') {
        char plain = simple_escape(p[1]);
        if (plain == 0) return false;  // an invalid escape, or the end of the text
        scratch_.push_back(plain);
        p += 2;
        return true;
    }
    auto hex4 = [this](const char* at, uint32_t& value) {
        if (end_ - at < 4) return false;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            int digit = hex_value(at[i]);
            if (digit < 0) return false;
            value = value * 16 + static_cast<uint32_t>(digit);
        }
        return true;
    };
    uint32_t cp = 0;
    if (!hex4(p + 2, cp) || (cp >= 0xDC00 && cp <= 0xDFFF)) return false;
    p += 6;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        // A leading surrogate must be followed by a trailing one.
        uint32_t low = 0;
        if (end_ - p < 2 || p[0] != '\\' || p[1] != 'u' || !hex4(p + 2, low) || low < 0xDC00 ||
            low > 0xDFFF)
            return false;
        p += 6;
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    char bytes[4];
    scratch_.append(bytes, put_utf8(bytes, cp));
    return true;
}

// A number the short path leaves (p_ at its start): checked against the JSON grammar and typed
// and converted as the tree reader does.
bool JsonCursor::number_rest(Number& out) {
    const char* start = p_;
    const char* p = p_;
    bool negative = *p == '-';
    p += negative;
    const char* digits = p;
    if (*p == '0') {
        ++p;
        if (is_digit(*p)) return false;
    } else {
        while (is_digit(*p)) ++p;
        if (p == digits) return false;
    }
    const char* integer_end = p;
    bool fraction = *p == '.';
    if (fraction) {
        const char* first = ++p;
        while (is_digit(*p)) ++p;
        if (p == first) return false;
    }
    bool exponent = *p == 'e' || *p == 'E';
    if (exponent) {
        ++p;
        if (*p == '+' || *p == '-') ++p;
        const char* first = p;
        while (is_digit(*p)) ++p;
        if (p == first) return false;
    }
    p_ = p;
    if (!fraction && !exponent) {
        uint64_t value = 0;
        auto [at, ec] = std::from_chars(digits, integer_end, value);
        if (ec == std::errc() && at == integer_end) {
            if (!negative || value == 0) {
                out.kind = Kind::Unsigned;
                out.unsigned_ = value;
                return true;
            }
            if (value <= uint64_t{1} << 63) {
                out.kind = Kind::Signed;
                out.signed_ = static_cast<int64_t>(0 - value);
                return true;
            }
        }
        // Beyond 64 bits: a float, as the tree reader reads it.
    }
    double value = 0;
    if (!exponent && short_decimal(start, p, value)) {
        out.kind = Kind::Float;
        out.float_ = value;
        return true;
    }
    auto [at, ec] = std::from_chars(start, p, value);
    if (ec != std::errc() || at != p) return false;  // out of range: left to the tree reader
    out.kind = Kind::Float;
    out.float_ = value;
    return true;
}

bool JsonCursor::skip() {
    std::string_view text;
    bool value = false;
    Number number;
    switch (peek()) {
        case '{':
        case '[':
            return skip_container();
        case '"':
            return string(text);
        case 't':
        case 'f':
            return boolean(value);
        case 'n':
            return null();
        default:
            return this->number(number);
    }
}

bool JsonCursor::skip_container() {
    char close = *p_ == '{' ? '}' : ']';
    if (!open(*p_)) return false;
    Step step = first(close);
    for (; step == Step::Item; step = next(close)) {
        if (close == '}') {
            // Keys of skipped maps may be any string.
            std::string_view key;
            if (!string(key) || peek() != ':') return false;
            ++p_;
        }
        if (!skip()) return false;
    }
    return step == Step::End;
}

}  // namespace codec
