// JsonCursor: a forward reader of JSON text for readers that build their values straight from
// the text, without a value tree (see json_direct.hpp).
//
// It takes only what it reads whole and gives up on anything else: every call returns false
// on a token it does not expect, on text the tree reader would refuse, and on the few valid
// forms it leaves to the tree reader (keys with escapes or non-ASCII bytes, integers beyond 64
// bits, numbers out of range). A reader that gets false reads the text through the tree
// instead, which then gives the same value or the exact message. So a cursor never needs a
// message, and what it accepts it must accept exactly as the tree reader reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "codec/json_scan.hpp"
#include "codec/value.hpp"

namespace codec {

class JsonCursor {
  public:
    // A JSON number as the tree reader types it: a non-negative integer is Unsigned, a negative
    // one Signed, anything with a fraction or exponent Float.
    struct Number {
        Kind kind = Kind::Null;
        union {
            uint64_t unsigned_;
            int64_t signed_;
            double float_;
        };
    };

    // The next element of an open container, or its end.
    enum class Step : uint8_t { Item, End, Fail };

    // `text` must outlive the cursor; its std::string ends in a NUL, which the whitespace scans
    // stop at without a bound test.
    JsonCursor(const std::string& text, uint32_t max_depth)
        : p_(text.data()), end_(text.data() + text.size()), max_depth_(max_depth) {}

    // The first byte of the next token, whitespace skipped ('\0' at the end of the text).
    // Compact text has no whitespace: one test decides.
    [[gnu::always_inline]] char peek() {
        char c = *p_;
        if (!detail::is_whitespace(c)) [[likely]]
            return c;
        return skip_whitespace();
    }

    // Whether only whitespace is left.
    bool at_end() { return peek() == '\0' && p_ == end_; }

    // Opens the container that `bracket` ('{' or '[') begins at the cursor; false where another
    // token is there, and at the depth bound.
    [[gnu::always_inline]] bool open(char bracket) {
        if (peek() != bracket || depth_ >= max_depth_) return false;
        ++depth_;
        ++p_;
        return true;
    }

    // The first element of a container just opened: End when it closes at once.
    [[gnu::always_inline]] Step first(char close) {
        if (peek() != close) return Step::Item;
        ++p_;
        --depth_;
        return Step::End;
    }

    // After an element: Item past a comma, End past the closing bracket.
    [[gnu::always_inline]] Step next(char close) {
        char c = peek();
        if (c == ',') {
            ++p_;
            return Step::Item;
        }
        if (c != close) return Step::Fail;
        ++p_;
        --depth_;
        return Step::End;
    }

    // A map key and its colon. Only plain keys (printable ASCII without escapes): any other is
    // left to the tree reader. Most keys end within sixteen bytes: one load finds the quote.
    [[gnu::always_inline]] bool key(std::string_view& out) {
        if (peek() != '"') return false;
        const char* start = p_ + 1;
        const char* close = short_run(start);
        if (close == nullptr) close = plain_run(start);
        if (*close != '"') return false;
        out = std::string_view(start, static_cast<size_t>(close - start));
        p_ = close + 1;
        if (*p_ == ':') [[likely]] {
            ++p_;
            return true;
        }
        if (peek() != ':') return false;
        ++p_;
        return true;
    }

    // A string value: a view of the text where it has no escapes, else of the cursor's scratch
    // text, which the next string overwrites.
    [[gnu::always_inline]] bool string(std::string_view& out) {
        if (peek() != '"') return false;
        const char* start = p_ + 1;
        const char* stop = short_run(start);
        if (stop == nullptr) stop = plain_run(start);
        if (*stop == '"') [[likely]] {
            out = std::string_view(start, static_cast<size_t>(stop - start));
            p_ = stop + 1;
            return true;
        }
        return string_rest(start, stop, out);
    }

    // The literals null, true and false.
    bool null() {
        peek();
        return literal("null");
    }
    bool boolean(bool& out) {
        out = peek() == 't';
        return out ? literal("true") : literal("false");
    }

    // A number.
    [[gnu::always_inline]] bool number(Number& out) {
        char first = peek();
        if (first != '-' && !detail::is_digit(first)) return false;
        const char* start = p_;
        const char* p = p_;
        bool negative = *p == '-';
        p += negative;
        uint64_t value = 0;
        const char* digits = p;
        if (*p == '0') {
            ++p;
        } else {
            while (detail::is_digit(*p) && p - digits < 19)
                value = value * 10 + static_cast<uint64_t>(*p++ - '0');
        }
        if (*p == '.' && p != digits) return short_fraction(start, p, value, negative, out);
        // Anything but a short integer in range takes the general path: no digit, a leading
        // zero, a twentieth digit, an exponent, or a negative beyond 64 bits.
        if (p == digits || detail::is_digit(*p) || *p == 'e' || *p == 'E' ||
            (negative && value > uint64_t{1} << 63)) {
            p_ = start;
            return number_rest(out);
        }
        p_ = p;
        if (!negative || value == 0) {
            out.kind = Kind::Unsigned;
            out.unsigned_ = value;
        } else {
            out.kind = Kind::Signed;
            out.signed_ = static_cast<int64_t>(0 - value);
        }
        return true;
    }

    // A decimal whose integer part `value` ends at `dot`: of at most fifteen digits without an
    // exponent it is converted as the tree reader's short decimal is (see short_decimal);
    // anything else takes the general path from `start`.
    bool short_fraction(const char* start, const char* dot, uint64_t value, bool negative,
                        Number& out) {
        int count = static_cast<int>(dot - start) - negative;
        const char* p = dot + 1;
        const char* fraction = p;
        while (detail::is_digit(*p) && count < detail::SHORT_DECIMAL_DIGITS) {
            value = value * 10 + static_cast<uint64_t>(*p++ - '0');
            ++count;
        }
        if (p == fraction || detail::is_digit(*p) || *p == 'e' || *p == 'E') {
            p_ = start;
            return number_rest(out);
        }
        double decimal = static_cast<double>(value) / detail::POWERS_OF_TEN[p - fraction];
        out.kind = Kind::Float;
        out.float_ = negative ? -decimal : decimal;
        p_ = p;
        return true;
    }

    // Skips the value at the cursor, checking it as the tree reader would.
    bool skip();

  private:
    // The end of the plain run from `p` where it lies within the next sixteen bytes, else null.
    [[gnu::always_inline]] const char* short_run(const char* p) const {
#if defined(__SSE2__)
        if (end_ - p >= 16) [[likely]] {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            if (uint32_t found = detail::special_bytes16(v)) return p + __builtin_ctz(found);
        }
#endif
        (void)p;
        return nullptr;
    }

    // The end of the plain run from `p`: its first quote, backslash, control or non-ASCII byte.
    // The text's closing NUL stops it.
    const char* plain_run(const char* p) const {
#if defined(__SSE2__)
        while (end_ - p >= 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            if (uint32_t found = detail::special_bytes16(v)) return p + __builtin_ctz(found);
            p += 16;
        }
#endif
        while (static_cast<unsigned char>(*p) >= 0x20 && static_cast<unsigned char>(*p) < 0x80 &&
               *p != '"' && *p != '\\')
            ++p;
        return p;
    }

    char skip_whitespace();
    // The word at the cursor, stepped over; a constant word compares as one or two loads.
    template <size_t N>
    [[gnu::always_inline]] bool literal(const char (&word)[N]) {
        constexpr size_t size = N - 1;
        if (static_cast<size_t>(end_ - p_) < size || std::memcmp(p_, word, size) != 0) return false;
        p_ += size;
        return true;
    }
    bool string_rest(const char* start, const char* stop, std::string_view& out);
    bool escape(const char*& p);
    bool number_rest(Number& out);
    bool skip_container();

    const char* p_;
    const char* end_;
    uint32_t depth_ = 0;
    uint32_t max_depth_;
    std::string scratch_;
};

}  // namespace codec
