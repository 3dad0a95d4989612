// An OptionalBox member reads, writes and prints exactly as a std::optional member does, and
// its copies are deep.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "codec/codec.hpp"
#include "codec/debug.hpp"
#include "codec/json.hpp"
#include "codec/optional_box.hpp"

namespace {

struct Inner {
    std::string text;
    uint32_t count = 0;
    friend bool operator==(const Inner&, const Inner&) = default;
};

// Carries the same schema name, "Outer", and the same field names as Inline. Messages and debug
// text quote those names, so with different ones the two outcomes could not be compared as whole
// strings.
struct Boxed {
    std::string name;
    codec::OptionalBox<Inner> inner;
};

struct Inline {
    std::string name;
    std::optional<Inner> inner;
};

}  // namespace

template <>
struct codec::Schema<Inner> : codec::Record<Inner, "Inner", codec::F<"text", &Inner::text>,
                                            codec::F<"count", &Inner::count>> {};
template <>
struct codec::Schema<Boxed> : codec::Record<Boxed, "Outer", codec::F<"name", &Boxed::name>,
                                            codec::F<"inner", &Boxed::inner>> {};
template <>
struct codec::Schema<Inline> : codec::Record<Inline, "Outer", codec::F<"name", &Inline::name>,
                                             codec::F<"inner", &Inline::inner>> {};

namespace {

// The JSON written back, or the message of a failed read; then the debug text.
template <class T>
std::string outcome(const std::string& text) {
    // A failed read gives its message with the position. A good one gives the JSON, a space and
    // the debug text, so one string comparison covers reading, writing and printing.
    auto value = codec::read_json_text<T>(text);
    if (!value) return value.error().message;
    return codec::write_json(*value) + " " + codec::debug_text(*value);
}

TEST(OptionalBox, ReadsWritesAndPrintsAsAnOptional) {
    // The inputs cover the map and list forms, a null and a missing member, an Inner that lacks
    // `count`, wrong types outside and inside Inner, and a repeated key. The first two are also
    // compared with literal text below, so their order matters.
    const std::vector<std::string> inputs = {
        R"({"name":"a","inner":{"text":"t","count":2}})",
        R"({"name":"a","inner":null})",
        R"({"name":"a"})",
        R"(["a",{"text":"","count":0}])",
        R"(["a",null])",
        R"({"name":"a","inner":{"text":"t"}})",
        R"({"name":"a","inner":5})",
        R"({"name":"a","inner":{"text":1,"count":2}})",
        R"({"name":"a","inner":null,"inner":null})",
    };
    for (const auto& input : inputs) {
        EXPECT_EQ(outcome<Boxed>(input), outcome<Inline>(input)) << input;
    }
    // Equality alone would also hold if both types were wrong in the same way, so the filled and
    // the null case are pinned to exact text.
    EXPECT_EQ(outcome<Boxed>(inputs[0]),
              R"({"name":"a","inner":{"text":"t","count":2}} )"
              R"(Outer { name: "a", inner: Some(Inner { text: "t", count: 2 }) })");
    EXPECT_EQ(outcome<Boxed>(inputs[1]),
              R"({"name":"a","inner":null} Outer { name: "a", inner: None })");
}

TEST(OptionalBox, ANullReadIntoAFilledValueEmptiesIt) {
    codec::Document doc;
    codec::TextError error;
    ASSERT_TRUE(codec::read_json(std::string("null"), doc, error));
    codec::OptionalBox<Inner> value = Inner{"t", 1};
    // read_into returns an error or nothing, so a false result is the success case. The value
    // starts filled, so a read that merely skipped the null would leave the old Inner behind.
    ASSERT_FALSE(codec::read_into(doc.root(), {codec::Path::JsonText}, value));
    EXPECT_FALSE(value);
}

TEST(OptionalBox, CopiesAreDeepAndCompareByValue) {
    codec::OptionalBox<Inner> original = Inner{"t", 1};
    codec::OptionalBox<Inner> copy = original;
    EXPECT_EQ(copy, original);
    // The change goes through the copy only. If the two shared one Inner, the original would read
    // "changed" as well.
    copy->text = "changed";
    EXPECT_EQ(original->text, "t");
    EXPECT_FALSE(copy == original);

    codec::OptionalBox<Inner> none;
    EXPECT_FALSE(none == original);
    // A default-made box and one made from nullopt are equal, as two empty optionals are.
    EXPECT_EQ(none, codec::OptionalBox<Inner>(std::nullopt));
    copy = std::nullopt;
    EXPECT_FALSE(copy.has_value());
    EXPECT_EQ(copy, none);
}

}  // namespace

namespace {

TEST(OptionalBox, TakesWhatAnOptionalHolds) {
    codec::OptionalBox<Inner> filled = std::optional<Inner>(Inner{"t", 1});
    ASSERT_TRUE(filled);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(*filled, (Inner{"t", 1}));
    codec::OptionalBox<Inner> empty = std::optional<Inner>();
    EXPECT_FALSE(empty);
}

}  // namespace
