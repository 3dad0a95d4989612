// Generated configurations read back equal from every written form.
#include <gtest/gtest.h>

#include <random>

#include "fixtures.hpp"

namespace zinth_config::config_models::testing {
namespace {

using zinth_commons::encryption::checked_write_json;
using zinth_commons::encryption::checked_write_json_pretty;
using zinth_commons::encryption::checked_write_yaml;

// Texts that other scalars, YAML syntax or escapes could swallow.
const char* const TRICKY[] = {
    "",
    "null",
    "~",
    "Null",
    "true",
    "False",
    "yes",
    "0",
    "-1",
    "1.5",
    "1e3",
    ".inf",
    "0x1F",
    " lead",
    "trail ",
    "a: b",
    "#note",
    "- item",
    "[x]",
    "{y}",
    "line\nbreak",
    "tab\there",
    "quote\"s",
    "back\\slash",
    "caf\xc3\xa9",
    "\xf0\x9f\x98\x80",
    "enc:v1:AAAAAAAAAAAAAAAA:AAAA",
    "*alias",
    "&anchor",
    "!tag",
    "%dir",
    "@at",
    "`tick`",
    "---",
    "...",
    "\x01",
};

class Generator {
  public:
    explicit Generator(uint32_t seed) : random_(seed) {}

    std::string text() {
        if (chance(2)) return TRICKY[pick(std::size(TRICKY))];
        std::string out;
        size_t size = pick(12);
        for (size_t i = 0; i < size; ++i) out.push_back(static_cast<char>(' ' + pick(95)));
        return out;
    }
    std::optional<std::string> maybe_text() {
        return chance(3) ? std::nullopt : std::optional(text());
    }
    std::optional<EncryptedString> maybe_secret() {
        return chance(3) ? std::nullopt : std::optional(EncryptedString(text()));
    }
    HeaderMap headers() {
        HeaderMap out;
        for (size_t n = pick(4); n > 0; --n) out[text()] = text();
        return out;
    }
    std::optional<HttpAuth> auth() {
        if (chance(3)) return std::nullopt;
        ClientCredentialsConfig config{maybe_text(), maybe_text(),   maybe_text(),
                                       text(),       maybe_secret(), std::nullopt};
        if (!chance(3)) {
            config.scopes.emplace();
            for (size_t n = pick(3); n > 0; --n) config.scopes->push_back(text());
        }
        return auth_of(std::move(config));
    }
    SnowflakeConnectionDetails details() {
        return SnowflakeConnectionDetails{
            text(),
            text(),
            text(),
            text(),
            maybe_secret(),
            maybe_secret(),
            maybe_text(),
            maybe_text(),
            text(),
            chance(3) ? std::nullopt : std::optional<uint16_t>(static_cast<uint16_t>(pick(65536))),
            chance(3) ? std::nullopt : std::optional<bool>(chance(2)),
        };
    }
    PythonConnector connector() {
        switch (pick(4)) {
            case 0:
                return {
                    PythonConnector::Postgres{maybe_text(), maybe_text(), EncryptedString(text())}};
            case 1:
                return {PythonConnector::Snowflake{maybe_text(), maybe_text(), details()}};
            case 2:
                return {PythonConnector::GraphQl{text(), text(), text(), headers(), auth()}};
            default:
                return {PythonConnector::Http{text(), text(), headers(), auth()}};
        }
    }
    Output output() { return {Output::Snowflake{DbOutput{text(), text(), text()}}}; }

  private:
    size_t pick(size_t below) {
        return std::uniform_int_distribution<size_t>(0, below - 1)(random_);
    }
    bool chance(size_t one_in) { return pick(one_in) == 0; }

    std::mt19937 random_;
};

template <class T>
void expect_round_trips(const T& value) {
    for (const auto& text : {*checked_write_json(value), *checked_write_json_pretty(value)}) {
        auto back = codec::read_json_text<T>(text);
        ASSERT_TRUE(back.has_value()) << back.error().message << "\n" << text;
        EXPECT_EQ(*back, value) << text;
    }
    auto yaml = *checked_write_yaml(value);
    auto back = read_as_manifest<T>(yaml);
    ASSERT_TRUE(back.has_value()) << back.error().message << "\n" << yaml;
    EXPECT_EQ(*back, value) << yaml;
}

TEST(ConnectorRoundTrip, GeneratedConfigurationsReadBackFromEveryForm) {
    Generator generate(20261216);
    for (int i = 0; i < 300; ++i) {
        expect_round_trips(generate.connector());
        if (HasFatalFailure()) return;
        expect_round_trips(generate.output());
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace zinth_config::config_models::testing
