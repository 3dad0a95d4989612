#include <gtest/gtest.h>

#include "support.hpp"
#include "zinthctl_config/resolve.hpp"

namespace {

using zinthctl_config::ConfigErrorKind;
using zinthctl_config::ContextConfig;
using zinthctl_config::resolve_active_context;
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
    auto resolved = zinthctl_config::resolve_context(std::nullopt, config);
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
        auto server = zinthctl_config::resolve_server(c.option, context);
        ASSERT_TRUE(server) << c.expected;
        EXPECT_EQ(*server, c.expected);
    }
    auto none = zinthctl_config::resolve_server(std::nullopt, ContextConfig{});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().kind, ConfigErrorKind::Config);
    EXPECT_EQ(none.error().text(),
              "no server configured. Set --server, ZINTHCTL_SERVER, or 'server' in "
              "~/.zinthctl/config");
}

}  // namespace
