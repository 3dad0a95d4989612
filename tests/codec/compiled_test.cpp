// A family compiled once (codec/compiled.hpp) reads, writes and prints exactly as its full
// declaration does: the same family is declared twice, once compiled and once inline, and
// every input must give the same value, message and position on every reading path.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "codec/codec.hpp"
#include "codec/compiled.hpp"
#include "codec/compiled_impl.hpp"
#include "codec/debug.hpp"

namespace {

// The tag tells the twin families apart.
struct Inline {};
struct Once {};

template <class Tag>
struct Term;

namespace term {
template <class Tag>
struct Num {
    int64_t value = 0;
};
template <class Tag>
struct Neg {
    codec::Box<Term<Tag>> input;
};
template <class Tag>
struct Sum {
    std::vector<Term<Tag>> terms;
    std::optional<std::string> label;
};
}  // namespace term

template <class Tag>
struct Term {
    std::variant<term::Num<Tag>, term::Neg<Tag>, term::Sum<Tag>> value;
};

// A record whose full declaration reads through a read of its own (a bare text is a label
// too) and prints through a hook of its own.
struct Label {
    std::string text;
};

}  // namespace

template <class Tag>
struct codec::Schema<term::Num<Tag>>
    : codec::NewtypeVariant<term::Num<Tag>, "Num", &term::Num<Tag>::value> {};
template <class Tag>
struct codec::Schema<term::Neg<Tag>>
    : codec::NewtypeVariant<term::Neg<Tag>, "Neg", &term::Neg<Tag>::input> {};
template <class Tag>
struct codec::Schema<term::Sum<Tag>>
    : codec::StructVariant<term::Sum<Tag>, "Sum", codec::F<"terms", &term::Sum<Tag>::terms>,
                           codec::F<"label", &term::Sum<Tag>::label>> {};

template <>
struct codec::Schema<Term<Inline>> : codec::Enum<Term<Inline>, "Term"> {};
template <>
struct codec::Declaration<Term<Once>> : codec::Enum<Term<Once>, "Term"> {};
template <>
struct codec::Schema<Term<Once>> : codec::Compiled<Term<Once>, codec::DebugText::Yes> {};
template struct codec::Compiled<Term<Once>, codec::DebugText::Yes>;

template <>
struct codec::Declaration<Label> : codec::Record<Label, "Label", codec::F<"text", &Label::text>> {
    using Base = codec::Record<Label, "Label", codec::F<"text", &Label::text>>;
    static codec::Read<Label> read(codec::ValueRef v, const codec::ReadContext& ctx) {
        if (v.is_text()) return Label{std::string(v.as_text())};
        return Base::read(v, ctx);
    }
    static void debug(const Label& v, codec::DebugWriter& out) {
        out.raw("#");
        out.raw(v.text);
    }
};
template <>
struct codec::Schema<Label> : codec::Compiled<Label, codec::DebugText::Yes> {};
template struct codec::Compiled<Label, codec::DebugText::Yes>;

namespace {

// The compiled family reads in place, as its full declaration does.
static_assert(codec::ReadsInPlace<Term<Once>> && codec::ReadsInPlace<Term<Inline>>);
// A full declaration that reads through its own read keeps doing so.
static_assert(!codec::ReadsInPlace<Label>);

// What a reading gives, as text: the value written back as JSON with its debug texts, or the
// error with its position.
template <class T>
std::string outcome(const std::expected<T, codec::TextReadError>& read) {
    if (!read) {
        return "error: " + read.error().message + " @" +
               std::to_string(read.error().position.line) + ":" +
               std::to_string(read.error().position.column) + " " + read.error().excerpt;
    }
    return codec::write_json(*read) + " | " + codec::debug_text(*read) + " | " +
           codec::debug_text(*read, true) + " | " + codec::write_yaml(*read);
}

template <class Tag>
std::string read_as(const std::string& text, codec::Path path) {
    if (path == codec::Path::JsonText) return outcome(codec::read_json_text<Term<Tag>>(text));
    return outcome(codec::read_yaml_text<Term<Tag>>(text, path));
}

TEST(CompiledFamily, ReadsWritesAndPrintsAsItsFullDeclaration) {
    const char* inputs[] = {
        R"({"Num": 7})",
        R"({"Neg": {"Neg": {"Num": -3}}})",
        R"({"Sum": {"terms": [{"Num": 1}, {"Neg": {"Num": 2}}, {"Sum": {"terms": []}}],
                    "label": "total"}})",
        R"({"Sum": [[{"Num": 1}], null]})",
        // Errors deep inside: an unknown variant, a wrong type, a missing field, a unit tag.
        R"({"Sum": {"terms": [{"Num": 1}, {"Nope": 2}]}})",
        R"({"Neg": {"Sum": {"terms": [{"Num": "x"}]}}})",
        R"({"Neg": {"Sum": {"label": "no terms"}}})",
        R"({"Sum": {"terms": ["Num"]}})",
        R"({"Sum": {"terms": {"Num": 1}}})",
        R"([1, 2])",
    };
    for (const char* input : inputs) {
        for (codec::Path path :
             {codec::Path::JsonText, codec::Path::YamlTyped, codec::Path::YamlUntyped}) {
            SCOPED_TRACE(std::string(input) + " on path " + std::to_string(static_cast<int>(path)));
            std::string once = read_as<Once>(input, path);
            EXPECT_EQ(once, read_as<Inline>(input, path));
            EXPECT_FALSE(once.empty());
        }
    }
    // The comparison sees real readings: a nested value and a nested error.
    EXPECT_EQ(read_as<Once>(R"({"Neg": {"Num": 2}})", codec::Path::JsonText).substr(0, 31),
              R"({"Neg":{"Num":2}} | Neg(Num(2)))");
    EXPECT_EQ(read_as<Once>(R"({"Neg": {"Nope": 2}})", codec::Path::JsonText).substr(0, 20),
              "error: unknown varia");
}

TEST(CompiledFamily, FullDeclarationsOwnReadAndDebugHookStayInUse) {
    auto from_text = codec::read_json_text<Label>(R"("plain")");
    ASSERT_TRUE(from_text.has_value());
    EXPECT_EQ(from_text->text, "plain");
    auto from_map = codec::read_json_text<Label>(R"({"text": "mapped"})");
    ASSERT_TRUE(from_map.has_value());
    EXPECT_EQ(from_map->text, "mapped");
    EXPECT_FALSE(codec::read_json_text<Label>("3").has_value());
    EXPECT_EQ(codec::debug_text(*from_map), "#mapped");
    EXPECT_EQ(codec::write_json(*from_map), R"({"text":"mapped"})");
    EXPECT_EQ(codec::debug_text(std::vector<Label>{{"a"}, {"b"}}), "[#a, #b]");
}

}  // namespace
