/*
 * Checks how a tenant is chosen for a command and how claims are read out of a JWT payload. The
 * tenant tests feed an option, a context and an unsigned token to the resolver and compare its
 * result, its error and the note it writes to a stream. The decoding tests go one level down:
 * first the split into parts, the base64url step and the JSON step, each with its own error
 * prefix, then the conversion of single claims to text.
 */
#include <sstream>

#include <gtest/gtest.h>

#include "oidc_issuer/jwt.hpp"
#include "zinthctl/auth/jwt.hpp"
#include "zinthctl/session.hpp"
#include "zinthctl_config/support.hpp"

namespace {

using oidc_issuer::unsigned_jwt;
using zinthctl_config::ConfigErrorKind;
using zinthctl_config::ContextConfig;

// Each source is consulted only when the one before it is absent. Absent means nullopt, not empty:
// an option of "" beats the default "d" and gives an empty tenant with no error. The token counts
// only when both are absent, and then only if it names exactly one organization, as a string or as
// a list of one string.
TEST(ResolveTenant, OptionThenDefaultTenantThenSingleOrganization) {
    const std::string MISSING =
        "tenant is required. Use -t/--tenant or set 'defaultTenant' in ~/.zinthctl/config";
    struct Case {
        const char* what;
        std::optional<std::string> option, default_tenant;
        std::string token;
        std::string expected;  // tenant, or "" with ok false
        bool ok;
        // True only where the tenant came from the token. A tenant from the option or the default
        // is used silently.
        bool note;
    };
    const Case cases[] = {
        {"option", "t1", "d", unsigned_jwt(R"({"organization":"o"})"), "t1", true, false},
        {"empty option stops the search", "", "d", "", "", true, false},
        {"default tenant", std::nullopt, "d", unsigned_jwt(R"({"organization":"o"})"), "d", true,
         false},
        {"empty default tenant", std::nullopt, "", unsigned_jwt(R"({"organization":"o"})"), "",
         true, false},
        {"organization string", std::nullopt, std::nullopt,
         unsigned_jwt(R"({"organization":"acme"})"), "acme", true, true},
        {"organization list of one", std::nullopt, std::nullopt,
         unsigned_jwt(R"({"organization":["acme"]})"), "acme", true, true},
        {"two organizations", std::nullopt, std::nullopt,
         unsigned_jwt(R"({"organization":["a","b"]})"), "", false, false},
        {"empty list", std::nullopt, std::nullopt, unsigned_jwt(R"({"organization":[]})"), "",
         false, false},
        {"list of a number", std::nullopt, std::nullopt, unsigned_jwt(R"({"organization":[7]})"),
         "", false, false},
        {"no claim", std::nullopt, std::nullopt, unsigned_jwt(R"({"sub":"u"})"), "", false, false},
        {"not a JWT", std::nullopt, std::nullopt, "opaque-token", "", false, false},
    };
    for (const auto& c : cases) {
        ContextConfig context;
        context.default_tenant = c.default_tenant;
        std::ostringstream err;
        auto tenant = zinthctl::resolve_tenant(c.option, context, c.token, err);
        // Stops the test on a mismatch, since the branches below read either the value or the
        // error, and only one of them exists.
        ASSERT_EQ(tenant.has_value(), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(*tenant, c.expected) << c.what;
        } else {
            EXPECT_EQ(tenant.error().kind, ConfigErrorKind::MissingArgument) << c.what;
            EXPECT_EQ(tenant.error().text(), MISSING) << c.what;
        }
        // Where no note is due the expected text is empty, so the comparison also proves that
        // failing cases write nothing to the stream and leave the message to the returned error.
        std::string note =
            c.note ? "Using tenant '" + c.expected + "' from JWT (single organization)\n" : "";
        EXPECT_EQ(err.str(), note) << c.what;
    }
}

TEST(ResolveTenant, TheNoteShowsTheOrganizationEscapedAndUsesItAsItIs) {
    ContextConfig context;
    zinth_test::PieceStream err;
    auto tenant = zinthctl::resolve_tenant(
        std::nullopt, context, unsigned_jwt(R"({"organization":"acme\u001b]0;x\u0007"})"), err);
    ASSERT_TRUE(tenant);
    EXPECT_EQ(*tenant, "acme\x1b]0;x\x07");  // the tenant itself is the claim's text
    // In one write, which the lines of another command sharing standard error cannot split.
    EXPECT_EQ(err.pieces(), std::vector<std::string>{"Using tenant 'acme\\u{1b}]0;x\\u{7}' from "
                                                     "JWT (single organization)\n"});
}

// The cases follow the order of decoding. A token needs exactly three parts, so two or four fail
// on format; then "=" or "+" in the payload fails base64url; then text after the JSON value fails
// parsing.
TEST(DecodeJwtPayload, RefusesMalformedTokens) {
    struct Case {
        std::string token;
        std::string prefix;
    };
    std::string payload = zinth_test::base64url(R"({"sub":"u"})");
    const Case cases[] = {
        {"", "invalid JWT format"},
        {"abc", "invalid JWT format"},
        {"a." + payload, "invalid JWT format"},
        {"a." + payload + ".s.extra", "invalid JWT format"},
        {"a." + payload + "=.s", "failed to decode JWT payload: "},
        {"a.e30+.s", "failed to decode JWT payload: "},
        {"a." + zinth_test::base64url("{\"a\":1} x") + ".s", "failed to parse JWT payload: "},
        {"a." + zinth_test::base64url("") + ".s", "failed to parse JWT payload: "},
    };
    for (const auto& c : cases) {
        auto decoded = zinthctl::auth::decode_jwt_payload(c.token);
        ASSERT_FALSE(decoded) << c.token;
        EXPECT_EQ(decoded.error().kind, ConfigErrorKind::Auth);
        EXPECT_TRUE(decoded.error().text().starts_with(c.prefix)) << decoded.error().text();
        // The format error carries no detail, so its whole text is compared. The other two
        // prefixes are followed by a reason.
        if (c.prefix == "invalid JWT format") {
            EXPECT_EQ(decoded.error().text(), c.prefix);
        }
    }
    // The same payload in a well-formed token is accepted, so the refusals above come from what
    // was changed around it.
    auto ok = zinthctl::auth::decode_jwt_payload("a." + payload + ".s");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->root().find("sub").as_text(), "u");
}

// Strings come back bare, and a list gives its strings joined by ", " with other elements dropped:
// ["a",2,"b"] becomes "a, b" and [1] becomes "". Objects are rewritten as compact JSON. A null
// claim reads like an absent one, while an empty list is present and gives empty text.
TEST(DecodeJwtField, GivesClaimsAsText) {
    std::string token =
        unsigned_jwt(R"({"sub":"user-1","mixed":["a",2,"b"],"empty":[],"nums":[1],)"
                     R"("realm":{"roles":["admin", "dev"]},"flag":true,"n":12.5,"none":null})");
    struct Case {
        const char* claim;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"sub", "user-1"},
        {"mixed", "a, b"},
        {"empty", ""},
        {"nums", ""},
        {"realm", R"({"roles":["admin","dev"]})"},
        {"flag", "true"},
        {"n", "12.5"},
        {"none", std::nullopt},
        {"absent", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zinthctl::auth::decode_jwt_field(token, c.claim), c.expected) << c.claim;
    }
    // Here a bad token is no error, unlike in decode_jwt_payload: it gives nullopt, just as a
    // payload that is not an object does.
    EXPECT_EQ(zinthctl::auth::decode_jwt_field("not-a-jwt", "sub"), std::nullopt);
    EXPECT_EQ(zinthctl::auth::decode_jwt_field(unsigned_jwt("[1]"), "sub"), std::nullopt);
}

// The payload must be canonical unpadded base64url; the message says what is wrong and never
// repeats the token.
TEST(DecodeJwtPayload, PayloadMustBeStrictBase64Url) {
    EXPECT_EQ(zinthctl::auth::decode_jwt_payload("h.e30.s")->root().size(), 0u);  // "{}"
    struct Case {
        std::string payload;
        std::string problem;
    };
    // Length is judged before characters: "e30=x" has 5, which no unpadded base64 can have, so its
    // "=" is not reported. In "e31" three characters carry 18 bits for two bytes; "1" is 53,
    // binary 110101, and its last two bits are not zero, whereas "0" is 52 and ends in 00.
    const Case cases[] = {
        {"e30=", "padding is not allowed (offset 3)"},
        {"e30=x", "invalid length 5"},
        {"eyJhIjox=fQ", "padding is not allowed (offset 8)"},
        {"e3+9", "invalid byte at offset 2"},
        {"e3 9", "invalid byte at offset 2"},
        {"e31", "trailing bits are not zero"},
    };
    for (const auto& c : cases) {
        auto decoded = zinthctl::auth::decode_jwt_payload("h." + c.payload + ".s");
        ASSERT_FALSE(decoded) << c.payload;
        EXPECT_EQ(decoded.error().text(), "failed to decode JWT payload: " + c.problem);
    }
}

}  // namespace
