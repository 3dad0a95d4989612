#include "zinth_commons/redaction.hpp"

#include <gtest/gtest.h>

namespace zinth_commons {
namespace {

const std::string WITHHELD_TEXT(WITHHELD);

struct Case {
    std::string text;
    std::string shown;
};

std::string redacted(std::string text, const std::vector<std::string>& secrets) {
    redact(text, secrets);
    return text;
}

TEST(Redact, EachFormOfASecretIsReplacedOrTheTextWithheld) {
    // Seven characters: our JSON writer escapes '"', others '/' as well; 'ä' is not ASCII.
    const std::vector<std::string> secrets = {"ab/c\"dä"};
    const std::vector<Case> cases = {
        // As sent, and as our JSON writer escapes it, once and twice: replaced where it stands.
        {"x ab/c\"dä y", "x [redacted] y"},
        {R"(x ab/c\"dä y)", "x [redacted] y"},
        {R"(x ab/c\\\"dä y)", "x [redacted] y"},
        {"ab/c\"däab/c\"dä", "[redacted][redacted]"},
        // Another writer's JSON escapes.
        {R"(ab\/c\"dä)", WITHHELD_TEXT},
        {R"(ab/c\"d\u00E4)", WITHHELD_TEXT},
        {R"(ab\u002fc\u0022d\u00e4)", WITHHELD_TEXT},
        {R"(ab/c\"d\ud83d\ude00 and ab/c\"d\u00e4)", WITHHELD_TEXT},
        // HTML character references: named, decimal, hexadecimal, and one not known here.
        {"ab/c&quot;dä", WITHHELD_TEXT},
        {"ab&#47;c&#x22;d&#228;", WITHHELD_TEXT},
        {"ab/c&QUOT;d&auml;", WITHHELD_TEXT},
        // Percent-encoded.
        {"?s=ab%2Fc%22d%C3%A4", WITHHELD_TEXT},
        // Layers: JSON inside HTML, and a reference escaped four times over.
        {R"(ab\/c\&quot;d\u00e4)", WITHHELD_TEXT},
        {"ab/c&amp;amp;amp;quot;dä", WITHHELD_TEXT},
        // Unknown references stand for any one character: at the start, at the end, a run
        // a match begins inside of, and a run as long as the secret.
        {"&x;&x;/c\"dä", WITHHELD_TEXT},
        {"ab/c\"&x;&x;", WITHHELD_TEXT},
        {"&x;&x;&x;/c\"dä", WITHHELD_TEXT},
        {"a&x;/&x;\"d&x;", WITHHELD_TEXT},
        {"&x;&x;&x;&x;&x;&x;&x;", WITHHELD_TEXT},
        // What does not hold the whole secret stays as it came.
        {"&x;&x;&x;&x;&x;&x; &x;", "&x;&x;&x;&x;&x;&x; &x;"},
        {"&x;&x;Z/c\"dä", "&x;&x;Z/c\"dä"},
        {"&x;&x;&x;Z&x;&x;&x;Z&x;&x;&x;", "&x;&x;&x;Z&x;&x;&x;Z&x;&x;&x;"},
        {R"(ab\/c\"d)", R"(ab\/c\"d)"},
        {"caf&eacute; &lt;b&gt; \\u00e4 %2F", "caf&eacute; &lt;b&gt; \\u00e4 %2F"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(redacted(c.text, secrets), c.shown) << c.text;
}

TEST(Redact, EverySecretOfTheRequestIsKeptOut) {
    struct Secrets {
        std::vector<std::string> secrets;
        std::vector<Case> cases;
    };
    const std::vector<Secrets> tables = {
        {{"tok-1", "pw-2"},
         {{"tok-1 and pw-2", "[redacted] and [redacted]"},
          {"tok-1 and pw%2D2", WITHHELD_TEXT},
          {"tok-2 and pw-1", "tok-2 and pw-1"}}},
        // A secret inside a longer one: the longer is replaced whole.
        {{"ab", "abcd"}, {{"abcd ab", "[redacted] [redacted]"}}},
        // No secrets, or empty ones, leave every text alone.
        {{}, {{"tok-1 &amp; %41", "tok-1 &amp; %41"}}},
        {{""}, {{"any &x; text", "any &x; text"}}},
    };
    for (const Secrets& table : tables) {
        for (const Case& c : table.cases)
            EXPECT_EQ(redacted(c.text, table.secrets), c.shown) << c.text;
    }
}

TEST(Redact, ALongTextOfUnknownReferencesIsSearchedWhole) {
    // Runs one character short of the secret, many of them: shown; the secret at the very end
    // behind one more run: withheld.
    const std::string secret = "0123456789abcdefghij";
    std::string run;
    for (size_t i = 0; i + 1 < secret.size(); ++i) run += "&x;";
    std::string text;
    for (int i = 0; i < 20000; ++i) text += run + "Z";
    EXPECT_EQ(redacted(text, {secret}), text);
    EXPECT_EQ(redacted(text + run + "j", {secret}), WITHHELD_TEXT);
    EXPECT_EQ(redacted(text + "0" + run, {secret}), WITHHELD_TEXT);
}

}  // namespace
}  // namespace zinth_commons
