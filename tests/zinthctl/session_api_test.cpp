// The session hands the server commands an API client on its resolved server and token.
#include <gtest/gtest.h>

#include <sstream>

#include "api_types/records.hpp"
#include "engine/engine.hpp"
#include "zinthctl/session.hpp"
#include "zinthctl/support.hpp"
#include "zinthctl_config/support.hpp"

namespace zinthctl {
namespace {

// The order here matters: the engine is bound and started before its tenant is seeded, and the
// session must connect before it can hand out a client. Without a seeded tenant the listing below
// would have nothing to check, so a failed seed ends the test.
TEST(SessionApiClient, TalksToTheResolvedServerWithTheResolvedToken) {
    engine::Engine engine;
    ASSERT_TRUE(engine.bind());
    engine.start();
    ASSERT_LT(engine.seed("POST", "/tenants", R"({"name":"acme","displayName":"Acme"})").status,
              300);

    ConnectionFlags flags;
    // The context made by one_context({}) names no server, so this flag is the only source of the
    // address.
    flags.server = engine.base_url() + "//";  // trailing slashes are dropped
    flags.token = engine::test_token("bob");
    zinthctl_test::SessionFixture fixture;
    Session session = fixture.session(zinthctl_test::one_context({}), std::move(flags));
    ASSERT_TRUE(session.connect());

    api::ZinthClient client = session.api_client();
    EXPECT_EQ(client.base_url(), engine.base_url());
    auto tenants = client.list<api_types::TenantResponse>(std::nullopt);
    ASSERT_TRUE(tenants) << tenants.error().text();
    ASSERT_EQ(tenants->items.size(), 1u);
    EXPECT_EQ(tenants->items[0].name, "acme");

    auto log = engine.log();
    // Exactly one entry means the seeding request is not in the log and the client sent a single
    // request for the whole listing.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].target, "/api/v1/admin/tenants");
    EXPECT_EQ(log[0].header("Authorization"), "Bearer " + engine::test_token("bob"));
}

}  // namespace
}  // namespace zinthctl
