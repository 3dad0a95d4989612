#include <sstream>

#include <gtest/gtest.h>

#include "support.hpp"
#include "zinthctl_config/base64url.hpp"
#include "zinthctl_config/resolve.hpp"

namespace {

using zinth_test::token_with;
using zinthctl::config::resolve_active_context;
using zinthctl_config::ConfigErrorKind;
using zinthctl_config::ContextConfig;
using zinthctl_config::ZinthCtlConfig;

ZinthCtlConfig config_of(std::initializer_list<std::string> names,
                         std::optional<std::string> current = std::nullopt) {
    ZinthCtlConfig config;
    for (const auto& name : names) config.contexts[name] = ContextConfig{};
    config.current_context = std::move(current);
    return config;
}

struct ActiveCase {
    const char* what;
    ZinthCtlConfig config;
    std::optional<std::string> option;
    std::string expected;  // the name, or the error text
    bool ok;
};

TEST(ResolveActiveContext, FollowsOptionThenCurrentThenOnlyContext) {
    const ActiveCase cases[] = {
        {"option wins over current", config_of({"a", "b"}, "a"), "b", "b", true},
        {"option must exist even when current is valid", config_of({"a", "b"}, "a"), "x",
         "context 'x' not found. Available contexts: a, b", false},
        {"missing option with no contexts", config_of({}), "x",
         "context 'x' not found. Available contexts: <none>", false},
        {"current context", config_of({"a", "b"}, "b"), std::nullopt, "b", true},
        {"current context missing even with one context", config_of({"a"}, "gone"), std::nullopt,
         "currentContext 'gone' not found in config. Run `zinthctl config use-context <name>` "
         "to fix.",
         false},
        {"only context, whatever its name", config_of({"prod"}), std::nullopt, "prod", true},
        {"no contexts", config_of({}), std::nullopt,
         "no contexts configured. Run `zinthctl config init` to set up.", false},
        {"several, none current, byte order", config_of({"a", "B"}), std::nullopt,
         "multiple contexts exist but no active context is set. Run `zinthctl config "
         "use-context <name>`. Available: B, a",
         false},
    };
    for (const auto& c : cases) {
        auto result = resolve_active_context(c.option, c.config);
        ASSERT_EQ(result.has_value(), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(*result, c.expected) << c.what;
        } else {
            EXPECT_EQ(result.error().kind, ConfigErrorKind::Config) << c.what;
            EXPECT_EQ(result.error().text(), c.expected) << c.what;
        }
    }
}

TEST(ResolveContext, ReturnsTheSettingsOfTheActiveContext) {
    ZinthCtlConfig config = config_of({"a", "b"}, "b");
    config.contexts["b"].server = "https://b.example";
    auto resolved = zinthctl::config::resolve_context(std::nullopt, config);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->name, "b");
    EXPECT_EQ(resolved->settings, &config.contexts.at("b"));
}

TEST(ResolveServer, OptionThenContextWithoutTrailingSlashes) {
    struct Case {
        std::optional<std::string> option, context;
        std::string expected;
    };
    const Case cases[] = {
        {"https://flag//", "https://ctx", "https://flag"},
        {std::nullopt, "https://ctx/", "https://ctx"},
        {std::nullopt, "///", ""},
        {"", "https://ctx", ""},
        {"https://x/ ", std::nullopt, "https://x/ "},
        {"https://x/api/", std::nullopt, "https://x/api"},
    };
    for (const auto& c : cases) {
        ContextConfig context;
        context.server = c.context;
        auto server = zinthctl::config::resolve_server(c.option, context);
        ASSERT_TRUE(server) << c.expected;
        EXPECT_EQ(*server, c.expected);
    }
    auto none = zinthctl::config::resolve_server(std::nullopt, ContextConfig{});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().kind, ConfigErrorKind::Config);
    EXPECT_EQ(none.error().text(),
              "no server configured. Set --server, ZINTHCTL_SERVER, or 'server' in "
              "~/.zinthctl/config");
}

TEST(ResolveTenant, OptionThenDefaultTenantThenSingleOrganization) {
    const std::string MISSING =
        "tenant is required. Use -t/--tenant or set 'defaultTenant' in ~/.zinthctl/config";
    struct Case {
        const char* what;
        std::optional<std::string> option, default_tenant;
        std::string token;
        std::string expected;  // tenant, or "" with ok false
        bool ok;
        bool note;
    };
    const Case cases[] = {
        {"option", "t1", "d", token_with(R"({"organization":"o"})"), "t1", true, false},
        {"empty option stops the search", "", "d", "", "", true, false},
        {"default tenant", std::nullopt, "d", token_with(R"({"organization":"o"})"), "d", true,
         false},
        {"empty default tenant", std::nullopt, "", token_with(R"({"organization":"o"})"), "", true,
         false},
        {"organization string", std::nullopt, std::nullopt,
         token_with(R"({"organization":"acme"})"), "acme", true, true},
        {"organization list of one", std::nullopt, std::nullopt,
         token_with(R"({"organization":["acme"]})"), "acme", true, true},
        {"two organizations", std::nullopt, std::nullopt,
         token_with(R"({"organization":["a","b"]})"), "", false, false},
        {"empty list", std::nullopt, std::nullopt, token_with(R"({"organization":[]})"), "", false,
         false},
        {"list of a number", std::nullopt, std::nullopt, token_with(R"({"organization":[7]})"), "",
         false, false},
        {"no claim", std::nullopt, std::nullopt, token_with(R"({"sub":"u"})"), "", false, false},
        {"not a JWT", std::nullopt, std::nullopt, "opaque-token", "", false, false},
    };
    for (const auto& c : cases) {
        ContextConfig context;
        context.default_tenant = c.default_tenant;
        std::ostringstream err;
        auto tenant = zinthctl::config::resolve_tenant(c.option, context, c.token, err);
        ASSERT_EQ(tenant.has_value(), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(*tenant, c.expected) << c.what;
        } else {
            EXPECT_EQ(tenant.error().kind, ConfigErrorKind::MissingArgument) << c.what;
            EXPECT_EQ(tenant.error().text(), MISSING) << c.what;
        }
        std::string note =
            c.note ? "Using tenant '" + c.expected + "' from JWT (single organization)\n" : "";
        EXPECT_EQ(err.str(), note) << c.what;
    }
}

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
        if (c.prefix == "invalid JWT format") {
            EXPECT_EQ(decoded.error().text(), c.prefix);
        }
    }
    auto ok = zinthctl::auth::decode_jwt_payload("a." + payload + ".s");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->root().find("sub").as_text(), "u");
}

TEST(DecodeJwtField, GivesClaimsAsText) {
    std::string token =
        token_with(R"({"sub":"user-1","mixed":["a",2,"b"],"empty":[],"nums":[1],)"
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
    EXPECT_EQ(zinthctl::auth::decode_jwt_field("not-a-jwt", "sub"), std::nullopt);
    EXPECT_EQ(zinthctl::auth::decode_jwt_field(token_with("[1]"), "sub"), std::nullopt);
}

TEST(Base64Url, DecodesStrictly) {
    EXPECT_EQ(zinthctl_config::base64url_decode("aGk"), "hi");
    EXPECT_EQ(zinthctl_config::base64url_decode("-_8"), "\xfb\xff");
    EXPECT_EQ(zinthctl_config::base64url_decode(""), "");
    for (std::string_view bad : {"aGk=", "a", "aGl", "a+Gk", "aG k"}) {
        auto decoded = zinthctl_config::base64url_decode(bad);
        ASSERT_FALSE(decoded) << bad;
        if (bad.size() > 1) {
            EXPECT_EQ(decoded.error().find(bad), std::string::npos) << bad;
        }
    }
}

}  // namespace
