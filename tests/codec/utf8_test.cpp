#include "codec/utf8.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using codec::utf8::Decoded;

std::string shown(const Decoded& d) {
    return "code point " + std::to_string(d.code_point) + ", length " + std::to_string(d.length) +
           ", valid " + std::to_string(d.valid) + (d.incomplete ? ", incomplete" : "");
}

// Decodes from a heap copy of exactly the given bytes, so that a read past them is caught.
Decoded decode_exact(std::string_view bytes) {
    auto copy = std::make_unique<unsigned char[]>(bytes.size());
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    return codec::utf8::decode(copy.get(), bytes.size());
}

struct Case {
    std::string_view bytes;
    Decoded expected;
};

TEST(Utf8Decode, ValidSequencesAtEachLengthsBounds) {
    const Case cases[] = {
        {"A", {0x41, 1, 1, false}},
        {"\x7F", {0x7F, 1, 1, false}},
        {"\xC2\x80", {0x80, 2, 2, false}},
        {"\xDF\xBF", {0x7FF, 2, 2, false}},
        {"\xE0\xA0\x80", {0x800, 3, 3, false}},
        {"\xED\x9F\xBF", {0xD7FF, 3, 3, false}},  // just below the surrogates
        {"\xEE\x80\x80", {0xE000, 3, 3, false}},  // just above them
        {"\xEF\xBF\xBF", {0xFFFF, 3, 3, false}},
        {"\xF0\x90\x80\x80", {0x10000, 4, 4, false}},
        {"\xF4\x8F\xBF\xBF", {0x10FFFF, 4, 4, false}},
        {"\xE2\x82\xAC tail", {0x20AC, 3, 3, false}},  // only the first sequence
    };
    for (const Case& c : cases) EXPECT_EQ(shown(decode_exact(c.bytes)), shown(c.expected));
}

TEST(Utf8Decode, InvalidSequencesSayWhereTheyStop) {
    const Case cases[] = {
        // Bytes that cannot start a sequence: continuation bytes, overlong two-byte leads,
        // leads beyond U+10FFFF.
        {"\x80", {0, 0, 0, false}},
        {"\xBF\x80", {0, 0, 0, false}},
        {"\xC0\x80", {0, 0, 0, false}},
        {"\xC1\xBF", {0, 0, 0, false}},
        {"\xF5\x80\x80\x80", {0, 0, 0, false}},
        {"\xF8\x88\x80\x80\x80", {0, 0, 0, false}},
        {"\xFF", {0, 0, 0, false}},
        // Overlong three- and four-byte forms.
        {"\xE0\x80\x80", {0, 0, 1, false}},
        {"\xE0\x9F\xBF", {0, 0, 1, false}},
        {"\xF0\x80\x80\x80", {0, 0, 1, false}},
        {"\xF0\x8F\xBF\xBF", {0, 0, 1, false}},
        // Surrogates.
        {"\xED\xA0\x80", {0, 0, 1, false}},
        {"\xED\xBF\xBF", {0, 0, 1, false}},
        // Beyond U+10FFFF.
        {"\xF4\x90\x80\x80", {0, 0, 1, false}},
        {"\xF4\xBF\xBF\xBF", {0, 0, 1, false}},
        // A byte that does not continue the sequence.
        {"\xC3(", {0, 0, 1, false}},
        {"\xE2\x82x", {0, 0, 2, false}},
        {"\xF0\x9F\x98x", {0, 0, 3, false}},
        {"\xE2\xC3\xA9", {0, 0, 1, false}},
        // Truncated: the text ends inside a sequence that was valid so far.
        {"\xC3", {0, 0, 1, true}},
        {"\xE2\x82", {0, 0, 2, true}},
        {"\xF0", {0, 0, 1, true}},
        {"\xF0\x9F\x98", {0, 0, 3, true}},
        // Truncated, but already invalid before the end.
        {"\xE0\x80", {0, 0, 1, false}},
    };
    for (const Case& c : cases) {
        std::string hex;
        for (unsigned char byte : c.bytes) hex += std::to_string(byte) + " ";
        EXPECT_EQ(shown(decode_exact(c.bytes)), shown(c.expected)) << hex;
    }
}

// The code points of a whole text, or where decode_at found bytes that are not UTF-8.
std::vector<uint32_t> code_points(std::string_view text) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size();) {
        uint32_t code_point = 0;
        size_t length = codec::utf8::decode_at(text, i, code_point);
        if (length == 0) {
            out.push_back(0xFFFFFFFF);
            break;
        }
        out.push_back(code_point);
        i += length;
    }
    return out;
}

TEST(Utf8Decode, WalksWholeTexts) {
    struct TextCase {
        std::string_view text;
        std::vector<uint32_t> expected;  // 0xFFFFFFFF where the walk stops
    };
    const TextCase cases[] = {
        {"", {}},
        {"ok go", {'o', 'k', ' ', 'g', 'o'}},
        {"sixteen letters!",
         {'s', 'i', 'x', 't', 'e', 'e', 'n', ' ', 'l', 'e', 't', 't', 'e', 'r', 's', '!'}},
        {"a\xE2\x82\xAC"
         "b\xF0\x9F\x98\x80",
         {'a', 0x20AC, 'b', 0x1F600}},
        {"caf\xC3\xA9\xFFx", {'c', 'a', 'f', 0xE9, 0xFFFFFFFF}},
        {"ab\xED\xA0\x80", {'a', 'b', 0xFFFFFFFF}},
    };
    for (const TextCase& c : cases) EXPECT_EQ(code_points(c.text), c.expected) << c.text;
}

// Each code point at the bounds of a length encodes to that many bytes and decodes back.
TEST(Utf8Encode, WritesWhatTheDecoderReadsBack) {
    const std::pair<uint32_t, size_t> cases[] = {
        {0, 1},      {0x7F, 1},   {0x80, 2},   {0x7FF, 2},   {0x800, 3},   {0xD7FF, 3},
        {0xE000, 3}, {0xFFFD, 3}, {0xFFFF, 3}, {0x10000, 4}, {0x1F600, 4}, {0x10FFFF, 4},
    };
    for (auto [code_point, length] : cases) {
        char out[4] = {};
        ASSERT_EQ(codec::utf8::encode(out, code_point), length) << code_point;
        Decoded back = decode_exact(std::string_view(out, length));
        EXPECT_EQ(shown(back), shown(Decoded{code_point, static_cast<uint8_t>(length),
                                             static_cast<uint8_t>(length), false}));
    }
}

}  // namespace
