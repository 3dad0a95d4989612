// Byte-level pieces of the JSON reader: character classes, plain-run scans and the short
// decimal conversion.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Every x86-64 processor has SSE2; elsewhere the portable word-at-a-time paths serve alone.
#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "codec/text_word.hpp"

namespace codec::detail {

// The lowest set high bit marks the first byte of `w` that ends a plain run of string
// content: a quote, a backslash, a control character or a non-ASCII byte.
inline uint64_t special_bytes(uint64_t w) {
    uint64_t quote = w ^ (ONES * '"');
    uint64_t slash = w ^ (ONES * '\\');
    uint64_t found =
        ((quote - ONES) & ~quote) | ((slash - ONES) & ~slash) | ((w - ONES * 0x20) & ~w) | w;
    return found & HIGHS;
}

// The eight bytes at `p` as a little-endian machine loads them: the first byte lowest, so that
// the lowest mark special_bytes sets is the first such byte on either byte order.
inline uint64_t load_little_endian(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}

// The index of the first byte of the eight at `p` that ends a plain run of string content, or
// 8 when none does.
inline size_t first_special_byte(const char* p) {
    uint64_t found = special_bytes(load_little_endian(p));
    return found == 0 ? 8 : static_cast<size_t>(__builtin_ctzll(found)) >> 3;
}

#if defined(__x86_64__)
// One bit per byte of the sixteen at `v` that ends a plain run. Compared as signed bytes,
// every byte from 0x80 on is below the space too.
inline uint32_t special_bytes16(__m128i v) {
    __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
    __m128i slash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
    __m128i low = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quote, slash), low)));
}
#endif

// Compact text has none, so the first test decides for most characters.
inline bool is_whitespace(char c) {
    return static_cast<unsigned char>(c) <= ' ' &&
           (c == ' ' || c == '\n' || c == '\r' || c == '\t');
}

inline bool is_digit(char c) {
    return static_cast<unsigned char>(c - '0') < 10;
}

inline int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The byte a one-letter escape stands for (`n` for a line feed), or 0 for any other letter,
// `u` included.
inline char simple_escape(char letter) {
    switch (letter) {
        case '"':
        case '\\':
        case '/':
            return letter;
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        default:
            return 0;
    }
}

// A decimal of at most fifteen digits without exponent (checked as a JSON number before):
// its digits as an integer and the power of ten it is divided by are both exact doubles, so
// one division rounds correctly and gives what a full conversion gives.
inline constexpr double POWERS_OF_TEN[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
inline constexpr int SHORT_DECIMAL_DIGITS = 15;

inline bool short_decimal(const char* begin, const char* end, double& value) {
    const char* p = begin;
    bool negative = *p == '-';
    if (negative) ++p;
    uint64_t digits = 0;
    int count = 0;
    int decimals = 0;
    for (; p != end; ++p) {
        if (*p == '.') {
            decimals = static_cast<int>(end - p - 1);
            continue;
        }
        if (++count > SHORT_DECIMAL_DIGITS) return false;
        digits = digits * 10 + static_cast<uint64_t>(*p - '0');
    }
    value = static_cast<double>(digits) / POWERS_OF_TEN[decimals];
    if (negative) value = -value;
    return true;
}

}  // namespace codec::detail
