// The stand-in engine behaves as the commands rely on: 404 for what is missing, 409 for a
// second create, "updatedAt" kept by an equal replace, history with old and new values, and
// rollback to an entry's value.
#include <gtest/gtest.h>

#include "api_types/records.hpp"
#include "engine/engine.hpp"
#include "zinth_commons/pass_through.hpp"
#include "zinthctl/api/client.hpp"
#include "zinthctl/support.hpp"

namespace zinthctl::api {
namespace {

using api_types::OutputResponse;
using api_types::TenantResponse;
using cli::ResourceKind;
using zinthctl_test::parsed;

// Also compared as text with re-encoded values further down, so spacing and key order must match
// what the codec writes.
const std::string FIRST = R"({"snowflake":{"table":"t","schema":"s","datasource":"d"}})";
// Differs from FIRST in the table alone, which is enough for a replace to count as a change.
const std::string SECOND = R"({"snowflake":{"table":"t2","schema":"s","datasource":"d"}})";

// Gives each test its own running engine that already holds tenant "t1", and a client signed in as
// "alice". The tests go through that client over HTTP, so they cover the engine's answers together
// with the client's decoding of them.
class EngineBehaviour : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(engine_.bind());
        engine_.start();
        // The client is built here and not as a plain member because base_url() is only usable
        // once bind() has succeeded. Tenants belong to no other tenant, hence the nullopt in the
        // create call.
        api_ =
            std::make_unique<ZinthClient>(engine_.base_url(), engine::test_token("alice"), http_);
        ASSERT_TRUE(api_->create<TenantResponse>(std::nullopt, {"t1", "Tenant 1"}));
    }
    engine::Engine engine_;
    http::Client http_;
    std::unique_ptr<ZinthClient> api_;  // once the engine has its port
};

TEST_F(EngineBehaviour, MissingThingsAre404AndASecondCreateIs409) {
    EXPECT_EQ(api_->get<TenantResponse>(std::nullopt, "t9").error().text(),
              "API error (404 NOT_FOUND): tenant t9 not found");
    // Listing outputs under an unknown tenant names the tenant as missing and does not return an
    // empty list.
    EXPECT_EQ(api_->list<OutputResponse>("t9").error().text(),
              "API error (404 NOT_FOUND): tenant t9 not found");
    EXPECT_EQ(api_->get<OutputResponse>("t1", "o9").error().text(),
              "API error (404 NOT_FOUND): output o9 not found");
    // "t1" already exists from SetUp, so this first create in the test is a conflict; a different
    // display name makes no difference.
    EXPECT_EQ(api_->create<TenantResponse>(std::nullopt, {"t1", "again"}).error().text(),
              "API error (409 CONFLICT): tenant t1 exists");
    ASSERT_TRUE(api_->create<OutputResponse>("t1", {"o1", parsed<api_types::Output>(FIRST)}));
    EXPECT_EQ(
        api_->create<OutputResponse>("t1", {"o1", parsed<api_types::Output>(FIRST)}).error().text(),
        "API error (409 CONFLICT): output o1 exists");
}

TEST_F(EngineBehaviour, AnEqualReplaceKeepsUpdatedAtADifferentOneMovesIt) {
    auto created = api_->create<OutputResponse>("t1", {"o1", parsed<api_types::Output>(FIRST)});
    ASSERT_TRUE(created);
    // Sends the stored value again. The timestamp must stay as it was, so that a repeated apply
    // does not look like a change.
    auto same = api_->replace<OutputResponse>("t1", "o1", {parsed<api_types::Output>(FIRST)});
    ASSERT_TRUE(same);
    EXPECT_EQ(same->updated_at, created->updated_at);
    auto changed = api_->replace<OutputResponse>("t1", "o1", {parsed<api_types::Output>(SECOND)});
    ASSERT_TRUE(changed);
    EXPECT_GT(changed->updated_at, created->updated_at);
    EXPECT_EQ(changed->updated_by, "alice");

    auto history = api_->list_history("t1", ResourceKind::Outputs, "o1");
    ASSERT_TRUE(history);
    // Three writes were made but only two entries exist: the equal replace leaves no trace in the
    // history. Entries come oldest first.
    ASSERT_EQ(history->items.size(), 2u);
    EXPECT_EQ(history->items[0].operation, "CREATE");
    // A create has nothing before it, so its old value is absent.
    EXPECT_FALSE(history->items[0].old_value);
    EXPECT_EQ(history->items[1].operation, "UPDATE");
    // Both values are dereferenced next, so the test has to stop here if either is absent.
    ASSERT_TRUE(history->items[1].old_value && history->items[1].new_value);
    EXPECT_EQ(codec::to_json(history->items[1].old_value->get()), FIRST);
    EXPECT_EQ(codec::to_json(history->items[1].new_value->get()), SECOND);
}

TEST_F(EngineBehaviour, RollbackRestoresTheValueOfAnEntry) {
    ASSERT_TRUE(api_->create<OutputResponse>("t1", {"o1", parsed<api_types::Output>(FIRST)}));
    ASSERT_TRUE(api_->replace<OutputResponse>("t1", "o1", {parsed<api_types::Output>(SECOND)}));
    auto history = api_->list_history("t1", ResourceKind::Outputs, "o1");
    ASSERT_TRUE(history);
    // Entry 0 is the create, whose new value is FIRST, while the output currently holds SECOND.
    // Rolling back to an entry therefore means taking the value that entry wrote, not the one it
    // replaced.
    auto restored = api_->rollback("t1", ResourceKind::Outputs, "o1", history->items[0].id);
    ASSERT_TRUE(restored) << restored.error().text();
    auto now = api_->get<OutputResponse>("t1", "o1");
    ASSERT_TRUE(now);
    EXPECT_EQ(codec::write_json(now->config), FIRST);
    // A default Uuid is all zeros, as the message shows, and matches no entry.
    EXPECT_EQ(api_->rollback("t1", ResourceKind::Outputs, "o1", api_types::Uuid{}).error().text(),
              "API error (404 NOT_FOUND): history entry 00000000-0000-0000-0000-000000000000 "
              "not found");
}

// Each call fills one of the two fields and leaves the other absent. The second call must not undo
// the new name, and the first must not touch the active flag.
TEST_F(EngineBehaviour, TenantUpdatesApplyOnlyWhatIsGiven) {
    auto renamed = api_->replace<TenantResponse>(std::nullopt, "t1", {"Renamed", std::nullopt});
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->display_name, "Renamed");
    EXPECT_TRUE(renamed->active);
    auto paused = api_->replace<TenantResponse>(std::nullopt, "t1", {std::nullopt, false});
    ASSERT_TRUE(paused);
    EXPECT_EQ(paused->display_name, "Renamed");
    EXPECT_FALSE(paused->active);
}

// The three switches work together: a forced 500, limited to one request, and only for paths that
// start with the given prefix.
TEST_F(EngineBehaviour, AForcedAnswerCanServeOneRequestOnly) {
    ASSERT_TRUE(engine_.set_option("status", "500"));
    ASSERT_TRUE(engine_.set_option("once", "1"));
    ASSERT_TRUE(engine_.set_option("only", "/api/v1/admin/tenants/t1"));
    EXPECT_TRUE(api_->list<TenantResponse>(std::nullopt));  // not under the prefix
    // The list call before this did not match the prefix and so did not use up the single forced
    // answer; this request does, and the next one is served normally.
    EXPECT_EQ(api_->get<TenantResponse>(std::nullopt, "t1").error().status, 500);
    EXPECT_TRUE(api_->get<TenantResponse>(std::nullopt, "t1"));
    // A value that cannot be read as a status and an unknown switch name are both refused through
    // the return value.
    EXPECT_FALSE(engine_.set_option("status", "many"));
    EXPECT_FALSE(engine_.set_option("no-such-switch", "1"));
}

TEST_F(EngineBehaviour, RawTimestampsReachTheClientAsWritten) {
    ASSERT_TRUE(engine_.set_option("timestamp", "2024-05-01 10:00:00.5+02:00"));
    auto tenant = api_->create<TenantResponse>(std::nullopt, {"t2", "Tenant 2"});
    ASSERT_TRUE(tenant) << tenant.error().text();
    // The client accepts a space in place of "T" and a zone offset. 10:00:00.5 at +02:00 is
    // 08:00:00.5 in UTC, printed with three decimals.
    EXPECT_EQ(zinth_commons::format_rfc3339(tenant->created_at), "2024-05-01T08:00:00.500Z");
}

}  // namespace
}  // namespace zinthctl::api
