// Eight bytes of text as one word: the constants that test all eight bytes at once, and the
// leading bytes of a text packed for hashing and quick comparison.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace codec::detail {

// One in each byte, and each byte's high bit: the high bit of every byte set in (w & HIGHS)
// marks a byte from 0x80 on.
constexpr uint64_t ONES = 0x0101010101010101ULL;
constexpr uint64_t HIGHS = 0x8080808080808080ULL;

// The first eight bytes of a text of eight or more; every byte of a shorter one: two four-byte
// loads that overlap below eight, the first, middle and last byte below four. For texts of one
// size, equal words mean equal bytes up to eight.
[[gnu::always_inline]] inline uint64_t text_word(const char* p, size_t size) {
    uint64_t word = 0;
    if (size >= 8) {
        std::memcpy(&word, p, 8);
    } else if (size >= 4) {
        uint32_t low;
        uint32_t high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + size - 4, 4);
        word = (uint64_t{high} << 32) | low;
    } else if (size > 0) {
        auto byte = [&](size_t i) { return uint64_t{static_cast<unsigned char>(p[i])}; };
        word = byte(0) | (byte(size / 2) << 8) | (byte(size - 1) << 16);
    }
    return word;
}

}  // namespace codec::detail
