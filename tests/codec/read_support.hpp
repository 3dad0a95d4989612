// Helpers for reading declared values from JSON text and checking that values survive
// every written form.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "codec/codec.hpp"
#include "codec/debug.hpp"

namespace codec_test {

// JSON text as a value tree.
inline codec::Document tree(std::string json) {
    codec::Document doc;
    codec::TextError error;
    if (!codec::read_json(std::move(json), doc, error)) ADD_FAILURE() << error.describe();
    return doc;
}

template <class T>
codec::Read<T> read(std::string json) {
    codec::Document doc = tree(std::move(json));
    return codec::read<T>(doc.root());
}

// The message of a failed read, or "<read>" when the read succeeded.
template <class T>
std::string error_of(std::string json) {
    auto value = read<T>(std::move(json));
    if (value) return "<read>";
    return value.error().message;
}

// The compact JSON of what `json` reads as, or the read's message.
template <class T>
std::string reread(std::string json) {
    auto value = read<T>(std::move(json));
    if (!value) return "error: " + value.error().message;
    return codec::write_json(*value);
}

// A JSON text to read and what it reads as: the compact JSON of the value read, or "error: "
// and the message.
struct ReadCase {
    const char* json;
    std::string expected;
};

// Checks each case; `expand` rewrites both texts first (shorthands a test suite defines).
template <class T, class Expand>
void expect_reads(std::initializer_list<ReadCase> cases, Expand expand) {
    for (const auto& c : cases) {
        std::string json = expand(c.json);
        EXPECT_EQ(reread<T>(json), expand(c.expected)) << json;
    }
}

template <class T>
void expect_reads(std::initializer_list<ReadCase> cases) {
    expect_reads<T>(cases, [](std::string text) { return text; });
}

// Writes `value` as compact JSON, indented JSON and YAML, reads each text back and checks
// that the value read writes the same compact JSON and debug text as the original.
template <class T>
void expect_round_trips(const T& value) {
    const std::string compact = codec::write_json(value);
    const std::string debug = codec::debug_text(value);
    for (const std::string& text : {compact, codec::write_json_pretty(value)}) {
        auto back = codec::read_json_text<T>(text);
        ASSERT_TRUE(back) << back.error().message << "\n" << text;
        EXPECT_EQ(codec::write_json(*back), compact) << text;
        EXPECT_EQ(codec::debug_text(*back), debug);
    }
    const std::string yaml = codec::write_yaml(value);
    codec::Document doc;
    codec::TextError error;
    ASSERT_TRUE(codec::read_yaml(yaml, doc, error)) << error.describe() << "\n" << yaml;
    auto back = codec::read<T>(doc.root(), codec::ReadContext{codec::Path::YamlTyped});
    ASSERT_TRUE(back) << back.error().message << "\n" << yaml;
    EXPECT_EQ(codec::write_json(*back), compact) << yaml;
}

}  // namespace codec_test
