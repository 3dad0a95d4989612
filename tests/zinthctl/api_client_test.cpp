/*
 * Drives ZinthClient over real loopback HTTP against an in-process engine and compares both sides
 * of each exchange as text. The fixture seeds a fresh engine, a test sends calls through a client
 * built on it, and the engine's log shows what arrived while the result is turned back into a
 * string. Engine options force statuses, bodies, delays and redirects, which is how error mapping,
 * hiding of secrets and transport failures are reached. Options and seeded data belong to one
 * engine, so they must be set after the restart that creates it.
 */
#include "zinthctl/api/client.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <thread>

#include "api_types/calculation_schema.hpp"
#include "api_types/records.hpp"
#include "engine/engine.hpp"
#include "zinth_commons/encryption.hpp"
#include "zinth_commons/pass_through.hpp"
#include "zinthctl/support.hpp"

namespace zinthctl::api {
namespace {

using api_types::DataSourceResponse;
using api_types::DataViewResponse;
using api_types::OutputResponse;
using api_types::TenantResponse;
using cli::ResourceKind;
using zinth_commons::encryption::checked_write_json;
using zinthctl_test::parsed;

const std::string TOKEN = engine::test_token("alice");
// These JSON constants are compared as plain text with request bodies and returned records. Key
// order, explicit nulls and the absence of spaces must therefore match what the codec writes, or
// tests fail although the data is equal.
const std::string POSTGRES =
    R"({"postgres":{"reader_script":null,"writer_script":null,"connection_string":"pg://u:s3cr3t-pw@db/app"}})";
const std::string POSTGRES_2 =
    R"({"postgres":{"reader_script":"r.py","writer_script":null,"connection_string":"pg://db2"}})";
const std::string DEFINITION =
    R"({"source_type":"PythonSqlConnector","source_name":"s1","request":"select 1",)"
    R"("view_name":"v1","params":[],"joinables":{},"param_dependencies":{},"local_nodes":[],)"
    R"("connector_config":null})";
const std::string DEFINITION_2 =
    R"({"source_type":"PythonSqlConnector","source_name":"s1","request":"select 2",)"
    R"("view_name":"v1","params":[],"joinables":{},"param_dependencies":{},"local_nodes":[],)"
    R"("connector_config":null})";
const std::string OUTPUT = R"({"snowflake":{"table":"t","schema":"s","datasource":"s1"}})";
const std::string OUTPUT_2 = R"({"snowflake":{"table":"t2","schema":"s","datasource":"s1"}})";

// The arguments are seconds within one fixed minute and must be single digits, because a literal 0
// is put before them: 4 gives 00:00:04, while 10 would give the malformed 00:00:010.
std::string stamp(int created, int updated, std::string_view updated_by = "seed") {
    auto at = [](int second) { return "\"2024-01-01T00:00:0" + std::to_string(second) + "Z\""; };
    return R"("createdAt":)" + at(created) + R"(,"updatedAt":)" + at(updated) +
           R"(,"createdBy":"seed","updatedBy":")" + std::string(updated_by) + "\"";
}

// The written-back record of a resource as the seeded engine holds it.
std::string resource(std::string_view name, std::string_view key, std::string_view value,
                     int created, int updated, std::string_view updated_by = "seed") {
    // The key is "config" for data sources and outputs and "definition" for data views. The value
    // is inserted as raw JSON, so it must already be complete and compact.
    return R"({"name":")" + std::string(name) + R"(","tenant":"t1",")" + std::string(key) +
           "\":" + std::string(value) + "," + stamp(created, updated, updated_by) + "}";
}

// The stamps follow the order of seeding in restart(): tenant 0, data source 1, data view 2,
// output 3. The first write of a test is then expected at second 4. Reordering or adding a seed
// shifts these numbers throughout the expectations.
const std::string TENANT_T1 =
    R"({"name":"t1","displayName":"Tenant 1","active":true,)" + stamp(0, 0) + "}";
// Built from POSTGRES during static initialization, which runs from top to bottom in a source
// file, so the JSON constants have to stay above the records that use them.
const std::string SOURCE_S1 = resource("s1", "config", POSTGRES, 1, 1);
const std::string VIEW_V1 = resource("v1", "definition", DEFINITION, 2, 2);
const std::string OUTPUT_O1 = resource("o1", "config", OUTPUT, 3, 3);

// A stand-in engine with tenant t1 holding data source s1, data view v1 and output o1.
class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override { restart(); }

    // A new engine with the seeded store and an empty log.
    void restart() {
        // The client lets go of its connection first, so the old engine stops at once.
        http_ = http::Client();
        engine_ = std::make_unique<engine::Engine>();
        // A failed ASSERT here or in seed() leaves only that function, not the test that called
        // it, so a test may run on after a setup failure that has already been reported.
        ASSERT_TRUE(engine_->bind());
        engine_->start();
        // The tenant has to come first because the other three are created beneath its path.
        seed("POST", "/tenants", R"({"name":"t1","displayName":"Tenant 1"})");
        seed("POST", "/tenants/t1/data-sources", R"({"name":"s1","config":)" + POSTGRES + "}");
        seed("POST", "/tenants/t1/data-views", R"({"name":"v1","definition":)" + DEFINITION + "}");
        seed("POST", "/tenants/t1/outputs", R"({"name":"o1","config":)" + OUTPUT + "}");
        // Clearing after the seeds lets the tests count log entries as requests of their own.
        engine_->clear_log();
    }

    void seed(std::string_view method, std::string_view path, const std::string& body) {
        auto answer = engine_->seed(method, path, body);
        ASSERT_LT(answer.status, 300) << path << ": " << answer.body;
    }

    // The base URL is read from the current engine, so a client made before restart() would have
    // been built with the address of the engine that restart() replaces. Sharing http_ between
    // clients also lets restart() drop the connection from one place.
    ZinthClient client(std::string token = TOKEN) {
        return ZinthClient(engine_->base_url(), std::move(token), http_);
    }

    // The one request the engine received.
    standin::LoggedRequest only_request() {
        auto log = engine_->log();
        // This is a non-fatal check, because a function that returns a value cannot use ASSERT. An
        // empty log yields a blank request, so the caller's comparisons fail normally instead of
        // calling back() on an empty container.
        EXPECT_EQ(log.size(), 1u);
        return log.empty() ? standin::LoggedRequest{} : log.back();
    }

    std::unique_ptr<engine::Engine> engine_;
    http::Client http_;
};

template <class T>
std::string written(const Result<T>& result) {
    // Errors get the prefix "error: ", so a single expected string can describe either outcome of
    // a call, and a test table needs no separate field for failure.
    if (!result) return "error: " + result.error().text();
    // The branches are chosen at compile time because a void result has no value to dereference. A
    // string is returned as it is, without JSON quoting, which keeps calculation output comparable
    // byte for byte.
    if constexpr (std::is_void_v<T>) {
        return "ok";
    } else if constexpr (std::is_same_v<T, std::string>) {
        return *result;
    } else {
        auto json = checked_write_json(*result);
        return json ? *json : "write failed";
    }
}

// One row of the table below. `call` performs the operation and gives its outcome as text,
// `method`, `target` and `body` describe the request the engine must have logged, and `record` is
// the expected outcome.
struct Operation {
    std::string name;
    std::function<std::string(ZinthClient&)> call;  // the record read, written back
    std::string method;
    std::string target;
    std::string body;  // empty: no body, no Content-Type
    std::string record;
};

TEST_F(EngineTest, EachOperationSendsItsRequestAndReadsItsAnswer) {
    // Given in braces and upper case on purpose: the rollback row expects the same id in lower
    // case without braces, so the client must send the canonical form and not the text that was
    // typed.
    const auto history_id = *zinth_commons::parse_uuid("{6F1C2B3A-0000-4000-8000-000000000002}");
    // Writes are expected at second 4 under the name alice, taken from the token, while creation
    // data of seeded records stays with seed. Deleting a tenant returns its record, whereas
    // deleting the other kinds returns nothing and is written as "ok".
    const std::vector<Operation> operations = {
        {"list tenants", [](ZinthClient& c) { return written(c.list_tenants()); }, "GET",
         "/api/v1/admin/tenants", "", R"({"items":[)" + TENANT_T1 + R"(],"totalCount":1})"},
        {"get tenant", [](ZinthClient& c) { return written(c.get_tenant("t1")); }, "GET",
         "/api/v1/admin/tenants/t1", "", TENANT_T1},
        {"create tenant",
         [](ZinthClient& c) {
             return written(c.create_tenant({"t2", "Tenant 2"}));
         },
         "POST", "/api/v1/admin/tenants", R"({"name":"t2","displayName":"Tenant 2"})",
         R"({"name":"t2","displayName":"Tenant 2","active":true,"createdAt":"2024-01-01T00:00:04Z",)"
         R"("updatedAt":"2024-01-01T00:00:04Z","createdBy":"alice","updatedBy":"alice"})"},
        {"update tenant",
         [](ZinthClient& c) {
             // An unset display name is sent as an explicit null and leaves the stored name alone:
             // the expected record still says Tenant 1, with only `active`, the update time and
             // the updating user changed.
             return written(c.update_tenant("t1", {std::nullopt, false}));
         },
         "PATCH", "/api/v1/admin/tenants/t1", R"({"displayName":null,"active":false})",
         R"({"name":"t1","displayName":"Tenant 1","active":false,"createdAt":"2024-01-01T00:00:00Z",)"
         R"("updatedAt":"2024-01-01T00:00:04Z","createdBy":"seed","updatedBy":"alice"})"},
        {"delete tenant", [](ZinthClient& c) { return written(c.delete_tenant("t1")); }, "DELETE",
         "/api/v1/admin/tenants/t1", "", TENANT_T1},
        {"list data sources", [](ZinthClient& c) { return written(c.list_data_sources("t1")); },
         "GET", "/api/v1/admin/tenants/t1/data-sources", "",
         R"({"items":[)" + SOURCE_S1 + R"(],"totalCount":1})"},
        {"get data source", [](ZinthClient& c) { return written(c.get_data_source("t1", "s1")); },
         "GET", "/api/v1/admin/tenants/t1/data-sources/s1", "", SOURCE_S1},
        {"create data source",
         [](ZinthClient& c) {
             return written(c.create_data_source(
                 "t1", {"s2", parsed<api_types::PythonConnector>(POSTGRES_2)}));
         },
         "POST", "/api/v1/admin/tenants/t1/data-sources",
         R"({"name":"s2","config":)" + POSTGRES_2 + "}",
         R"({"name":"s2","tenant":"t1","config":)" + POSTGRES_2 +
             R"(,"createdAt":"2024-01-01T00:00:04Z","updatedAt":"2024-01-01T00:00:04Z",)"
             R"("createdBy":"alice","updatedBy":"alice"})"},
        {"replace data source",
         [](ZinthClient& c) {
             // The replacement body carries the config alone, since the name is already in the
             // path. The expected record keeps creation second 1 and moves its update to second 4.
             return written(c.replace_data_source(
                 "t1", "s1", {parsed<api_types::PythonConnector>(POSTGRES_2)}));
         },
         "PUT", "/api/v1/admin/tenants/t1/data-sources/s1", R"({"config":)" + POSTGRES_2 + "}",
         resource("s1", "config", POSTGRES_2, 1, 4, "alice")},
        {"delete data source",
         [](ZinthClient& c) { return written(c.delete_data_source("t1", "s1")); }, "DELETE",
         "/api/v1/admin/tenants/t1/data-sources/s1", "", "ok"},
        {"list data views", [](ZinthClient& c) { return written(c.list_data_views("t1")); }, "GET",
         "/api/v1/admin/tenants/t1/data-views", "",
         R"({"items":[)" + VIEW_V1 + R"(],"totalCount":1})"},
        {"get data view", [](ZinthClient& c) { return written(c.get_data_view("t1", "v1")); },
         "GET", "/api/v1/admin/tenants/t1/data-views/v1", "", VIEW_V1},
        {"create data view",
         [](ZinthClient& c) {
             return written(c.create_data_view(
                 "t1", {"v2", parsed<api_types::DataViewDefinition>(DEFINITION)}));
         },
         "POST", "/api/v1/admin/tenants/t1/data-views",
         R"({"name":"v2","definition":)" + DEFINITION + "}",
         R"({"name":"v2","tenant":"t1","definition":)" + DEFINITION +
             R"(,"createdAt":"2024-01-01T00:00:04Z","updatedAt":"2024-01-01T00:00:04Z",)"
             R"("createdBy":"alice","updatedBy":"alice"})"},
        {"replace data view",
         [](ZinthClient& c) {
             return written(c.replace_data_view(
                 "t1", "v1", {parsed<api_types::DataViewDefinition>(DEFINITION_2)}));
         },
         "PUT", "/api/v1/admin/tenants/t1/data-views/v1", R"({"definition":)" + DEFINITION_2 + "}",
         resource("v1", "definition", DEFINITION_2, 2, 4, "alice")},
        {"delete data view", [](ZinthClient& c) { return written(c.delete_data_view("t1", "v1")); },
         "DELETE", "/api/v1/admin/tenants/t1/data-views/v1", "", "ok"},
        {"list outputs", [](ZinthClient& c) { return written(c.list_outputs("t1")); }, "GET",
         "/api/v1/admin/tenants/t1/outputs", "",
         R"({"items":[)" + OUTPUT_O1 + R"(],"totalCount":1})"},
        {"get output", [](ZinthClient& c) { return written(c.get_output("t1", "o1")); }, "GET",
         "/api/v1/admin/tenants/t1/outputs/o1", "", OUTPUT_O1},
        {"create output",
         [](ZinthClient& c) {
             return written(c.create_output("t1", {"o2", parsed<api_types::Output>(OUTPUT_2)}));
         },
         "POST", "/api/v1/admin/tenants/t1/outputs", R"({"name":"o2","config":)" + OUTPUT_2 + "}",
         R"({"name":"o2","tenant":"t1","config":)" + OUTPUT_2 +
             R"(,"createdAt":"2024-01-01T00:00:04Z","updatedAt":"2024-01-01T00:00:04Z",)"
             R"("createdBy":"alice","updatedBy":"alice"})"},
        {"replace output",
         [](ZinthClient& c) {
             return written(c.replace_output("t1", "o1", {parsed<api_types::Output>(OUTPUT_2)}));
         },
         "PUT", "/api/v1/admin/tenants/t1/outputs/o1", R"({"config":)" + OUTPUT_2 + "}",
         resource("o1", "config", OUTPUT_2, 3, 4, "alice")},
        {"delete output", [](ZinthClient& c) { return written(c.delete_output("t1", "o1")); },
         "DELETE", "/api/v1/admin/tenants/t1/outputs/o1", "", "ok"},
        {"history",
         [](ZinthClient& c) {
             // The seeded view has a single history entry, its creation at second 2, so there is
             // no old value and the new value is the whole definition.
             return written(c.list_history("t1", ResourceKind::DataViews, "v1"));
         },
         "GET", "/api/v1/admin/tenants/t1/data-views/v1/history", "",
         R"({"items":[{"id":"6f1c2b3a-0000-4000-8000-000000000002","operation":"CREATE",)"
         R"("oldValue":null,"newValue":)" +
             DEFINITION +
             R"(,"changedBy":"seed","createdAt":"2024-01-01T00:00:02Z"}],"totalCount":1})"},
        {"rollback",
         [history_id](ZinthClient& c) {
             // Rollback yields a JSON value and not a typed record, so it is written with
             // codec::to_json instead of written(). The chosen entry holds the definition v1
             // already has, and the expected record is VIEW_V1 with its stamps unmoved.
             auto value = c.rollback("t1", ResourceKind::DataViews, "v1", history_id);
             return value ? codec::to_json(value->get()) : "error: " + value.error().text();
         },
         "POST", "/api/v1/admin/tenants/t1/data-views/v1/rollback",
         R"({"historyId":"6f1c2b3a-0000-4000-8000-000000000002"})", VIEW_V1},
    };
    for (const Operation& op : operations) {
        SCOPED_TRACE(op.name);
        restart();  // each operation meets the same seeded store

        // The client is made after restart() so that it points at the engine just created.
        ZinthClient api = client();
        // The call has to run before only_request(), which reads the log it fills. Both ends are
        // then checked: the outcome here, the request below.
        EXPECT_EQ(op.call(api), op.record);
        auto request = only_request();
        EXPECT_EQ(request.method, op.method);
        EXPECT_EQ(request.target, op.target);
        EXPECT_EQ(request.header("Authorization"), "Bearer " + TOKEN);
        EXPECT_EQ(request.header("Accept"), "*/*");
        EXPECT_EQ(request.body, op.body);
        // A request without a body must not announce a content type; a missing header compares
        // equal to an empty string here.
        EXPECT_EQ(request.header("Content-Type"), op.body.empty() ? "" : "application/json");
    }
}

// A row that forces the engine's answer. `switches` maps option names to values that are set
// before the call, and `outcome` is the expected text in the format of written().
struct Forced {
    std::string name;
    std::map<std::string, std::string> switches;
    std::function<std::string(ZinthClient&)> call;
    std::string outcome;
};

TEST_F(EngineTest, AnswersOutside2xxAndUndecodableBodiesBecomeTheirErrors) {
    // Most rows use this plain read, so what differs between them is the forced answer and not the
    // request.
    auto get_tenant = [](ZinthClient& c) {
        return written(c.get<TenantResponse>(std::nullopt, "t1"));
    };
    const std::string record_json = TENANT_T1;
    // A well-formed error body supplies code and message, and unknown keys in it are ignored. If
    // either one is missing or not text, the error falls back to the status's reason phrase and
    // the raw body, with UNKNOWN for 599. Fallback text is converted to UTF-8: the Latin-1 byte E9
    // becomes C3 A9, and an invalid FF becomes the replacement character EF BF BD. A successful
    // read must hold one complete record; a trailing line feed is allowed, but a trailing `x` or a
    // repeated key is a decoding error.
    const std::vector<Forced> cases = {
        {"error body",
         {{"status", "404"},
          {"body",
           R"({"trace":1,"error":{"code":"E1","message":"no such tenant","details":{"x":[1]},"more":2}})"}},
         get_tenant,
         "error: API error (404 E1): no such tenant"},
        // The details are skipped unread: what they hold cannot cost the code and message.
        {"details beyond a double",
         {{"status", "409"},
          {"body", R"({"error":{"code":"C","message":"conflict","details":{"n":1e400}}})"}},
         get_tenant,
         "error: API error (409 C): conflict"},
        {"details nested deeply",
         {{"status", "409"},
          {"body", R"({"error":{"code":"C","message":"conflict","details":)" +
                       std::string(200, '[') + std::string(200, ']') + "}}"}},
         get_tenant,
         "error: API error (409 C): conflict"},
        {"details given twice",
         {{"status", "409"},
          {"body", R"({"error":{"details":1,"code":"C","message":"conflict","details":2}})"}},
         get_tenant,
         "error: API error (409 C): conflict"},
        {"error body without message",
         {{"status", "404"}, {"body", R"({"error":{"code":"E1"}})"}},
         get_tenant,
         R"(error: API error (404 Not Found): {"error":{"code":"E1"}})"},
        {"error code not text",
         {{"status", "404"}, {"body", R"({"error":{"code":404,"message":"m"}})"}},
         get_tenant,
         R"(error: API error (404 Not Found): {"error":{"code":404,"message":"m"}})"},
        {"html page",
         {{"status", "500"},
          {"body", "<html><body>oops</body></html>"},
          {"content-type", "text/html"}},
         get_tenant,
         "error: API error (500 Internal Server Error): <html><body>oops</body></html>"},
        {"no phrase, no body",
         {{"status", "599"}, {"body", ""}},
         get_tenant,
         "error: API error (599 UNKNOWN): "},
        {"redirect without location",
         {{"status", "302"}, {"body", "moved"}},
         get_tenant,
         "error: API error (302 Found): moved"},
        {"latin-1 body",
         {{"status", "503"},
          {"body", "caf\xE9"},
          {"content-type", "text/plain; charset=ISO-8859-1"}},
         get_tenant,
         "error: API error (503 Service Unavailable): caf\xC3\xA9"},
        {"invalid utf-8 body",
         {{"status", "500"},
          {"body",
           "a\xFF"
           "b"},
          {"content-type", "text/plain"}},
         get_tenant,
         "error: API error (500 Internal Server Error): a\xEF\xBF\xBD"
         "b"},
        {"record and a line feed",
         {{"status", "200"}, {"body", record_json + "\n"}},
         get_tenant,
         record_json},
        {"record and more",
         {{"status", "200"}, {"body", record_json + "x"}},
         get_tenant,
         "error: HTTP error: error decoding response body"},
        {"empty 200 to a read",
         {{"status", "200"}, {"body", ""}},
         get_tenant,
         "error: HTTP error: error decoding response body"},
        {"record with a repeated key",
         {{"status", "200"}, {"body", R"({"name":"t1","name":"t1"})"}},
         get_tenant,
         "error: HTTP error: error decoding response body"},
        {"empty 204 to a delete",
         {{"status", "204"}, {"body", ""}},
         [](ZinthClient& c) { return written(c.remove<OutputResponse>("t1", "o1")); },
         "ok"},
        {"any 2xx body to a delete",
         {{"status", "202"}, {"body", "not json"}},
         [](ZinthClient& c) { return written(c.remove<DataViewResponse>("t1", "v1")); },
         "ok"},
        {"error to a delete",
         {{"status", "403"}, {"body", ""}},
         [](ZinthClient& c) { return written(c.remove<DataSourceResponse>("t1", "s1")); },
         "error: API error (403 Forbidden): "},
        // A tenant's deletion answered without a body is a deletion all the same (without a
        // record); a body there must be the record.
        {"empty 204 to a tenant delete",
         {{"status", "204"}, {"body", ""}},
         [](ZinthClient& c) { return written(c.remove<TenantResponse>(std::nullopt, "t1")); },
         "ok"},
        {"empty 200 to a tenant delete",
         {{"status", "200"}, {"body", ""}},
         [](ZinthClient& c) { return written(c.delete_tenant("t1")); },
         "null"},
        {"record to a tenant delete",
         {{"status", "200"}, {"body", record_json}},
         [](ZinthClient& c) { return written(c.delete_tenant("t1")); },
         record_json},
        {"not a record to a tenant delete",
         {{"status", "200"}, {"body", "{}"}},
         [](ZinthClient& c) { return written(c.remove<TenantResponse>(std::nullopt, "t1")); },
         "error: HTTP error: error decoding response body"},
        {"blank 200 to a tenant delete",
         {{"status", "200"}, {"body", " "}},
         [](ZinthClient& c) { return written(c.delete_tenant("t1")); },
         "error: HTTP error: error decoding response body"},
        {"rollback answered true",
         {{"status", "200"}, {"body", "true"}},
         [](ZinthClient& c) {
             // A rollback accepts any JSON value as its answer, so a bare true passes through even
             // though it is no record.
             auto value = c.rollback("t1", ResourceKind::Outputs, "o1", zinth_commons::Uuid{});
             return value ? codec::to_json(value->get()) : "error: " + value.error().text();
         },
         "true"},
        {"rollback answered nothing",
         {{"status", "200"}, {"body", ""}},
         [](ZinthClient& c) {
             // An empty body is not a JSON value, so rollback reports a decoding error where a
             // tenant's deletion with the same answer succeeds.
             auto value = c.rollback("t1", ResourceKind::Outputs, "o1", zinth_commons::Uuid{});
             return value ? codec::to_json(value->get()) : "error: " + value.error().text();
         },
         "error: HTTP error: error decoding response body"},
    };
    for (const Forced& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        // The options go on the engine that restart() has just made; set any earlier, they would
        // be lost with the old one.
        for (const auto& [name, value] : c.switches) ASSERT_TRUE(engine_->set_option(name, value));
        ZinthClient api = client();
        EXPECT_EQ(c.call(api), c.outcome);
        EXPECT_EQ(engine_->log().size(), 1u);  // never a second try
    }
}

TEST_F(EngineTest, AnUnknownTokenIsRefusedOnceWithoutRetry) {
    ZinthClient api = client("not-a-jwt");
    // The token is well formed as a header value, so the request does go out and the refusal comes
    // from the engine. That is why one log entry is expected here, unlike for tokens that cannot
    // be sent.
    EXPECT_EQ(written(api.list<TenantResponse>(std::nullopt)),
              "error: API error (401 UNAUTHORIZED): a valid bearer token is required");
    EXPECT_EQ(engine_->log().size(), 1u);
}

TEST_F(EngineTest, SecretsNeverAppearInErrorTexts) {
    // A server that echoes the request, the bearer token and the connector's secret included.
    ASSERT_TRUE(engine_->set_option("status", "400"));
    // The token is placed in both code and message, since both end up in the error text. The
    // connection string has to vanish as a whole, not just its password.
    ASSERT_TRUE(engine_->set_option(
        "body", R"({"error":{"code":"BAD )" + TOKEN +
                    R"(","message":"refused pg://u:s3cr3t-pw@db/app with token )" + TOKEN +
                    R"("}})"));
    ZinthClient api = client();
    auto created =
        api.create<DataSourceResponse>("t1", {"s9", parsed<api_types::PythonConnector>(POSTGRES)});
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().text(),
              "API error (400 BAD [redacted]): refused [redacted] with token [redacted]");

    // This answer is not JSON, so it takes the fallback with the raw body. The token must be
    // hidden there too, on a read that carries no connector; the status option set above still
    // applies.
    ASSERT_TRUE(engine_->set_option("body", "echo: " + TOKEN));
    auto listed = api.list<TenantResponse>(std::nullopt);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().text(), "API error (400 Bad Request): echo: [redacted]");
}

TEST_F(EngineTest, ASecretEchoedInAnotherEscapeWithholdsTheServersText) {
    // The connection string as the manifest gives it: non-ASCII, "/", and HTML's specials.
    const std::string config = R"({"postgres":{"reader_script":null,"writer_script":null,)"
                               R"("connection_string":"pg://u:p\u00e4ss/w<&>rd@db/app"}})";
    // Used where a secret is recognised only after undoing further escapes. The secret then has no
    // literal match that could be cut out, so the whole piece of text is replaced rather than a
    // part of it.
    const std::string withheld = "[withheld: the server's text repeats a secret of the request]";
    struct Case {
        std::string content_type;
        std::string body;
        std::string error;
    };
    // The argument goes in as the raw content of a JSON string. One level of escapes is undone
    // when the answer is decoded, so a backslash that should survive into the message must be
    // doubled.
    auto in_message = [](const std::string& json_content) {
        return R"({"error":{"code":"E","message":"sent )" + json_content + R"("}})";
    };
    const std::vector<Case> cases = {
        // An echoed request body inside the message, as JSON writers escape it.
        {"application/json", in_message(R"({\"cs\":\"pg://u:p\\u00e4ss/w<&>rd@db/app\"})"),
         "API error (400 E): " + withheld},
        {"application/json", in_message(R"({\"cs\":\"pg:\\/\\/u:päss\\/w<&>rd@db\\/app\"})"),
         "API error (400 E): " + withheld},
        {"application/json", in_message(R"(pg://u:p\u00e4ss\/w\u003c\u0026\u003erd@db\/app)"),
         "API error (400 E): sent [redacted]"},
        {"application/json",
         R"({"error":{"code":"pg:\\/\\/u:p\\u00E4ss\\/w<&>rd@db\\/app","message":"m"}})",
         "API error (400 " + withheld + "): m"},
        // An HTML page: character references, named, decimal and hexadecimal, around the
        // secret or around its JSON form.
        {"text/html", "<pre>pg://u:päss/w&lt;&amp;&gt;rd@db/app</pre>",
         "API error (400 Bad Request): " + withheld},
        {"text/html", "pg:&#47;&#x2F;u:p&#228;ss&#47;w&LT;&#38;&#x3e;rd@db/app",
         "API error (400 Bad Request): " + withheld},
        {"text/html", "pg://u:p&auml;ss/w&lt;&amp;&gt;rd@db/app",
         "API error (400 Bad Request): " + withheld},
        {"text/html",
         "{&quot;cs&quot;:&quot;pg:\\/\\/u:p\\u00e4ss\\/w&lt;&amp;&gt;rd@db\\/app&quot;}",
         "API error (400 Bad Request): " + withheld},
        {"text/html", "<a href=\"/x?cs=pg%3A%2F%2Fu%3Ap%C3%A4ss%2Fw%3C%26%3Erd%40db%2Fapp\">",
         "API error (400 Bad Request): " + withheld},
        // Escapes that hold no secret leave the text as it came.
        {"text/html", "caf&eacute; &lt;b&gt; \\u00e4 %2F",
         "API error (400 Bad Request): "
         "caf&eacute; &lt;b&gt; \\u00e4 %2F"},
        {"application/json", in_message(R"(p\\u00e4ss\\/w<&>rd but not all of it)"),
         R"(API error (400 E): sent p\u00e4ss\/w<&>rd but not all of it)"},
    };
    ASSERT_TRUE(engine_->set_option("status", "400"));
    ZinthClient api = client();
    const auto connector = parsed<api_types::PythonConnector>(config);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ASSERT_TRUE(engine_->set_option("content-type", c.content_type));
        ASSERT_TRUE(engine_->set_option("body", c.body));
        auto created = api.create<DataSourceResponse>("t1", {"s9", connector});
        ASSERT_FALSE(created);
        EXPECT_EQ(created.error().text(), c.error);
        // Replacing sends the same connector in its body, so it has to hide the secret exactly as
        // creating does.
        auto replaced = api.replace<DataSourceResponse>("t1", "s1", {connector});
        ASSERT_FALSE(replaced);
        EXPECT_EQ(replaced.error().text(), c.error);
    }
}

TEST_F(EngineTest, ARedirectThatRepeatsASecretIsNotNamed) {
    // A create redirected within its origin, again and again, until the client gives up and
    // names the last target: one that carries the connection string is not shown.
    ASSERT_TRUE(engine_->set_option("status", "307"));
    ZinthClient api = client();
    const auto connector = parsed<api_types::PythonConnector>(POSTGRES);
    const std::string target = engine_->base_url() + "/api/v1/admin/tenants/t1/data-sources";
    struct Case {
        std::string location;
        bool named;
    };
    // The first target percent-encodes the connection string and the second escapes its slashes as
    // JSON does, so neither contains it literally. The third is the control: without it, a client
    // that hid every redirect target would pass as well.
    const std::vector<Case> cases = {
        {target + "?cs=pg%3A%2F%2Fu%3As3cr3t-pw%40db%2Fapp", false},
        {target + "?cs=pg:\\/\\/u:s3cr3t-pw@db\\/app", false},
        {target + "?cs=none", true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(engine_->set_option("location", c.location));
        auto created = api.create<DataSourceResponse>("t1", {"s9", connector});
        ASSERT_FALSE(created);
        const std::string text = created.error().text();
        EXPECT_TRUE(text.starts_with("HTTP error: ")) << text;
        EXPECT_EQ(text.find("s3cr3t"), std::string::npos) << text;
        // The query marker tells whether the target was shown at all. It must be absent for the
        // two that carry the secret and present for the harmless one.
        EXPECT_EQ(text.find("?cs=") != std::string::npos, c.named) << text;
    }
}

TEST_F(EngineTest, EverySecretOfAConnectorStaysOutOfErrorTexts) {
    // The server echoes the secrets of the body it was sent: as given, and JSON-escaped (a
    // private key's line breaks) as inside an echoed request body.
    const std::string snowflake =
        R"({"snowflake":{"reader_script":null,"writer_script":null,"connection":{)"
        R"("account":"a","warehouse":"w","database":"d","user":"u","password":"pw-0451",)"
        R"("private_key":"-----BEGIN KEY-----\nK3y\n-----END KEY-----","private_key_file":null,)"
        R"("schema":null,"host":"h","port":null,"ssl_skip_verify":null}}})";
    // The client secret sits three levels below the connector's kind, so looking at the top-level
    // fields alone would miss it.
    const std::string graph_ql =
        R"({"graph_ql":{"reader_script":"q","host":"h","transform":"t","headers":{},)"
        R"("auth":{"client_credentials":{"issuer":null,"token_endpoint":null,"client_id":"c",)"
        R"("client_secret":"cs-0451","scopes":null}}}})";
    struct Case {
        std::string config;
        std::string echoed;  // the message's JSON string content
        std::string error;
    };
    // In the private key's row, the doubled backslashes decode to a backslash followed by `n`, not
    // to a line feed. The message thus holds the key as it looks inside a JSON body, and that form
    // too is expected to be redacted in place, leaving the word "and" between the two secrets.
    const Case cases[] = {
        {snowflake, R"(pw-0451 and -----BEGIN KEY-----\\nK3y\\n-----END KEY-----)",
         "API error (400 E): sent [redacted] and [redacted]"},
        {graph_ql, "cs-0451", "API error (400 E): sent [redacted]"},
        {POSTGRES, "pg://u:s3cr3t-pw@db/app", "API error (400 E): sent [redacted]"},
    };
    ASSERT_TRUE(engine_->set_option("status", "400"));
    ZinthClient api = client();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        // The echoed text is inserted without further escaping, so each row must supply valid JSON
        // string content.
        ASSERT_TRUE(engine_->set_option(
            "body", R"({"error":{"code":"E","message":"sent )" + c.echoed + R"("}})"));
        auto config = parsed<api_types::PythonConnector>(c.config);
        auto created = api.create<DataSourceResponse>("t1", {"s9", config});
        ASSERT_FALSE(created);
        EXPECT_EQ(created.error().text(), c.error);
        auto replaced = api.replace<DataSourceResponse>("t1", "s1", {config});
        ASSERT_FALSE(replaced);
        EXPECT_EQ(replaced.error().text(), c.error);
    }
}

// Names are data and must not alter the shape of the path. Each is percent-encoded as one segment:
// `a/b` becomes a%2Fb, and `?`, `#`, space and `%` are encoded likewise, as are the UTF-8 bytes of
// non-ASCII letters. Dots are encoded only when they are the entire name, so `a.b` stays readable.
TEST_F(EngineTest, PathValuesStayInsideTheirSegment) {
    struct Case {
        std::function<std::string(ZinthClient&)> call;
        std::string target;
    };
    for (const Case& c : std::vector<Case>{
             {[](ZinthClient& c) { return written(c.get<TenantResponse>(std::nullopt, "a/b")); },
              "/api/v1/admin/tenants/a%2Fb"},
             {[](ZinthClient& c) {
                  return written(c.get<DataViewResponse>("t1", "what?x=1#y z%"));
              },
              "/api/v1/admin/tenants/t1/data-views/what%3Fx%3D1%23y%20z%25"},
             {[](ZinthClient& c) { return written(c.remove<DataViewResponse>("t1", "..")); },
              "/api/v1/admin/tenants/t1/data-views/%2E%2E"},
             {[](ZinthClient& c) { return written(c.remove<TenantResponse>(std::nullopt, ".")); },
              "/api/v1/admin/tenants/%2E"},
             {[](ZinthClient& c) {
                  return written(c.list_history("t1", ResourceKind::DataViews, "a.b"));
              },
              "/api/v1/admin/tenants/t1/data-views/a.b/history"},
             {[](ZinthClient& c) { return written(c.get<OutputResponse>("caf\xC3\xA9", "o1")); },
              "/api/v1/admin/tenants/caf%C3%A9/outputs/o1"},
         }) {
        restart();
        ZinthClient api = client();
        // The outcome is ignored because most of these names do not exist in the store. What
        // matters is the target the engine logged.
        c.call(api);
        EXPECT_EQ(only_request().target, c.target);
    }
    // The dots reach the engine as a name, not as a step up: the tenant is still there.
    restart();
    ZinthClient api = client();
    // With plain dots, normal path resolution would turn `/tenants/t1/data-views/..` into the path
    // of tenant t1, and this delete would remove the tenant. The 404 must name a data view called
    // `..` instead.
    EXPECT_EQ(written(api.remove<DataViewResponse>("t1", "..")),
              "error: API error (404 NOT_FOUND): data view .. not found");
    EXPECT_TRUE(api.get<TenantResponse>(std::nullopt, "t1"));
}

// An empty name would leave no segment to identify the record, and the request would be addressed
// to something else. An empty tenant is treated like one that was not given, and the final check
// on the log shows that the refusals happen before anything is sent.
TEST_F(EngineTest, EmptyNamesAreRefusedBeforeAnyRequest) {
    ZinthClient api = client();
    const std::string tenant_required =
        "error: missing argument: tenant is required. Use -t/--tenant or set 'defaultTenant' in "
        "~/.zinthctl/config";
    EXPECT_EQ(written(api.get<TenantResponse>(std::nullopt, "")), tenant_required);
    EXPECT_EQ(written(api.list<DataViewResponse>("")), tenant_required);
    EXPECT_EQ(written(api.list<DataViewResponse>(std::nullopt)), tenant_required);
    // For a tenant record the name itself is the tenant, so an empty one gives the tenant message
    // and not the one about a resource name.
    EXPECT_EQ(written(api.remove<TenantResponse>(std::nullopt, "")), tenant_required);
    EXPECT_EQ(written(api.remove<OutputResponse>("", "o1")), tenant_required);
    EXPECT_EQ(written(api.get<DataSourceResponse>("t1", "")),
              "error: missing argument: resource name is required");
    EXPECT_EQ(written(api.list_history("t1", ResourceKind::Outputs, "")),
              "error: missing argument: resource name is required");
    EXPECT_TRUE(engine_->log().empty());
}

TEST(Resources, EachKindLeadsToTheRecordOfItsKind) {
    for (const cli::ResourceKindRow& row : cli::RESOURCE_KINDS) {
        // Goes from kind to record type through with_record and back through
        // Resource<Record>::KIND. A row wired to the wrong record type would come back as a
        // different kind. No engine is needed, hence the plain TEST.
        EXPECT_EQ(with_record(row.kind, []<class Record>() { return Resource<Record>::KIND; }),
                  row.kind);
    }
}

TEST_F(EngineTest, TenantsLiveInNoTenant) {
    ZinthClient api = client();
    // The tenant argument t9 does not exist and must have no effect: tenant records sit directly
    // under the admin path, so the request names t1 alone.
    EXPECT_EQ(written(api.get<TenantResponse>("t9", "t1")), TENANT_T1);
    EXPECT_EQ(only_request().target, "/api/v1/admin/tenants/t1");
}

TEST_F(EngineTest, BaseUrlPathPrefixIsKept) {
    ZinthClient api(engine_->base_url() + "/prefix", TOKEN, http_);
    // The engine has no route under this prefix, so the call itself fails; the logged target is
    // the point of the test.
    EXPECT_FALSE(api.list<TenantResponse>(std::nullopt));
    EXPECT_EQ(only_request().target, "/prefix/api/v1/admin/tenants");
}

// Building fails in three places: the URL does not parse, its scheme is not supported, or a header
// value contains a line break. The URL appears in the message only in the second case. Rejecting
// line breaks matters because they end a header line, and the rest of the value would be read as a
// header of its own.
TEST_F(EngineTest, RequestsThatCannotBeBuiltAreNeverSent) {
    struct Case {
        std::string base_url;
        std::string token;
        std::string outcome;
    };
    for (const Case& c : std::vector<Case>{
             {"not a url", TOKEN, "error: HTTP error: builder error"},
             {"ftp://127.0.0.1:1", TOKEN,
              "error: HTTP error: builder error for url (ftp://127.0.0.1:1/api/v1/admin/tenants)"},
             {engine_->base_url(), "tok\r\nX-Injected: 1", "error: HTTP error: builder error"},
         }) {
        ZinthClient api(c.base_url, c.token, http_);
        EXPECT_EQ(written(api.list<TenantResponse>(std::nullopt)), c.outcome) << c.base_url;
    }
    ZinthClient api = client();
    // The tenant travels as a header on this call, so it needs the same rejection of line breaks
    // as the token.
    EXPECT_EQ(written(api.calculate_single({}, "text/plain", "t1\nX-Injected: 1")),
              "error: HTTP error: builder error");
    EXPECT_TRUE(engine_->log().empty());
}

// A loopback port bound and released at once, so that nothing listens on it.
int unused_port() {
    // The address leaves its port at zero, which asks the system to pick a free one; getsockname
    // then reads back the choice. If binding or reading fails, the function returns 0.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

TEST_F(EngineTest, TransportFailuresNameTheUrl) {
    // A port that was just free: nothing listens there.
    std::string closed_url = "http://127.0.0.1:" + std::to_string(unused_port());
    // A refused connection is reported as "connection failed", the prefix that sets an unreachable
    // server apart from one that answered badly.
    ZinthClient refused(closed_url, TOKEN, http_);
    EXPECT_EQ(written(refused.list<TenantResponse>(std::nullopt)),
              "error: connection failed: error sending request for url (" + closed_url +
                  "/api/v1/admin/tenants)");

    ZinthClient with_user_info("http://user:pw@" + closed_url.substr(7), TOKEN, http_);
    EXPECT_EQ(written(with_user_info.get<TenantResponse>(std::nullopt, "t1")),
              "error: connection failed: error sending request for url (" + closed_url +
                  "/api/v1/admin/tenants/t1)");

    // Here the connection works and the answer breaks off inside its body. The failure therefore
    // counts as an HTTP error with different wording, although it also names the URL.
    ASSERT_TRUE(engine_->set_option("truncate", "1"));
    ZinthClient api = client();
    EXPECT_EQ(written(api.get<TenantResponse>(std::nullopt, "t1")),
              "error: HTTP error: request or response body error for url (" + engine_->base_url() +
                  "/api/v1/admin/tenants/t1)");
}

TEST_F(EngineTest, AConnectionClosedWithoutAnAnswerIsAnHttpError) {
    // Accepts one connection, reads the request, closes without a byte of answer.
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
    // Listening starts before the thread does, so a client that connects early waits in the
    // backlog instead of being refused. The port comes from getsockname, as the address was bound
    // with port zero.
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    // The request is read before closing because closing a socket that still has unread input can
    // reset the connection instead of ending it cleanly. The thread handles a single connection,
    // so a client that tried again would not be served by it.
    std::thread closer([listener] {
        int connection = ::accept(listener, nullptr, nullptr);
        char buffer[4096];
        (void)::read(connection, buffer, sizeof(buffer));
        ::close(connection);
    });
    std::string base = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    ZinthClient api(base, TOKEN, http_);
    // EXPECT is needed here: a failed ASSERT would return from the test before join(), and
    // destroying a thread that is still joinable terminates the whole program.
    EXPECT_EQ(
        written(api.list<TenantResponse>(std::nullopt)),
        "error: HTTP error: error sending request for url (" + base + "/api/v1/admin/tenants)");
    closer.join();
    ::close(listener);
}

TEST_F(EngineTest, AnAnswerPastTheTimeLimitIsATimeOut) {
    EXPECT_EQ(REQUEST_TIMEOUT, std::chrono::seconds(30));
    http::ClientOptions options;
    // The engine's delay of 1500 ms lies between this limit of 200 ms and the API's 30 seconds.
    // Only the tighter limit can expire, so the test proves that it is honoured and stays quick.
    options.timeout = std::chrono::milliseconds(200);  // tighter than the API's own limit
    http::Client quick(options);
    ASSERT_TRUE(engine_->set_option("delay-ms", "1500"));
    ZinthClient api(engine_->base_url(), TOKEN, quick);
    // A time-out shares the "connection failed" prefix with a refused connection but adds "request
    // timed out", so the two remain distinguishable.
    EXPECT_EQ(written(api.list<TenantResponse>(std::nullopt)),
              "error: connection failed: request timed out: error sending request for url (" +
                  engine_->base_url() + "/api/v1/admin/tenants)");
}

TEST_F(EngineTest, OneConnectionServesTheCommandsRequests) {
    ZinthClient api = client();
    // The three calls differ in kind and path, which shows that the connection is reused across
    // operations and not just for a repeated request.
    ASSERT_TRUE(api.list<TenantResponse>(std::nullopt));
    ASSERT_TRUE(api.get<TenantResponse>(std::nullopt, "t1"));
    ASSERT_TRUE(api.list<OutputResponse>("t1"));
    auto log = engine_->log();
    ASSERT_EQ(log.size(), 3u);
    // One connection: every request comes from the same client port.
    EXPECT_GT(log[0].remote_port, 0);
    EXPECT_EQ(log[0].remote_port, log[1].remote_port);
    EXPECT_EQ(log[0].remote_port, log[2].remote_port);
}

api_types::SingleCalculationRequest calculation(std::string_view params_json) {
    // The argument is spliced in as raw JSON and must be a complete value such as `{}`. The
    // request's output field is left out here, and the client is expected to send it as null.
    return parsed<api_types::SingleCalculationRequest>(
        R"({"graph_nodes":[],"target_node_name":"total","params":)" + std::string(params_json) +
        "}");
}

// Tells an absent header from an empty one, which header() cannot do where its result is compared
// with an empty string. Names are matched exactly as logged, including case.
bool has_header(const standin::LoggedRequest& request, std::string_view name) {
    for (const auto& header : request.headers)
        if (header.first == name) return true;
    return false;
}

TEST_F(EngineTest, CalculateSinglePostsTheRequestAndReturnsTheBodyUnchanged) {
    struct Case {
        std::string accept;
        std::optional<std::string> tenant;
        std::string body;
    };
    // Each row pairs an Accept value with the engine's answer in that format. The parquet row
    // passes an explicit length of 12, four marker bytes on either side of four others, because
    // the zero byte among them would otherwise end the string early. It shows that binary output
    // survives without any text conversion.
    for (
        const Case& c : std::vector<Case>{
            {"text/plain", "t1", "+-------+\n| total |\n+-------+\n| 42    |\n+-------+\n"},
            {"application/json", "t1",
             R"({"target":"total","tenant":"t1","params":{"a":1,"b":[true]},"rows":[{"value":42}]})"},
            {"text/csv", std::nullopt, "total\n42"},
            {"application/parquet", std::nullopt, std::string("PAR1\xff\x00\x15\x04PAR1", 12)},
        }) {
        SCOPED_TRACE(c.accept);
        restart();
        ZinthClient api = client();
        // The parameters are given with `b` before `a`, while the expected request body has them
        // as `a`, `b`: they are written in key order and not in the order received.
        auto result = api.calculate_single(
            calculation(R"({"b":[true],"a":1})"), c.accept,
            c.tenant ? std::optional<std::string_view>(*c.tenant) : std::nullopt);
        ASSERT_TRUE(result) << result.error().text();
        EXPECT_EQ(*result, c.body);
        auto request = only_request();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/api/v1/calculate/single");
        EXPECT_EQ(request.header("Authorization"), "Bearer " + TOKEN);
        EXPECT_EQ(request.header("Accept"), c.accept);
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        // Without a tenant the header must be missing altogether; the value check that follows
        // would also accept an empty header.
        EXPECT_EQ(has_header(request, "X-Tenant-Id"), c.tenant.has_value());
        EXPECT_EQ(request.header("X-Tenant-Id"), c.tenant.value_or(""));
        EXPECT_EQ(
            request.body,
            R"({"graph_nodes":[],"target_node_name":"total","params":{"a":1,"b":[true]},"output":null})");
    }
}

TEST_F(EngineTest, CalculateSingleErrorsAndEmptyAnswers) {
    // The calls are null because the loop makes the same calculation for every row; invoking one
    // of these empty functions would throw. An empty 200 is a success with an empty string here,
    // since the body is returned as it is and not decoded, while error answers are mapped just as
    // for the admin operations.
    const std::vector<Forced> cases = {
        {"empty 200", {{"status", "200"}, {"body", ""}, {"content-type", "text/csv"}}, nullptr, ""},
        {"html 502",
         {{"status", "502"}, {"body", "<html>down</html>"}, {"content-type", "text/html"}},
         nullptr,
         "error: API error (502 Bad Gateway): <html>down</html>"},
        {"error body 400",
         {{"status", "400"},
          {"body", R"({"error":{"code":"BAD_PARAM","message":"unknown param x"}})"}},
         nullptr,
         "error: API error (400 BAD_PARAM): unknown param x"},
    };
    for (const Forced& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        for (const auto& [name, value] : c.switches) ASSERT_TRUE(engine_->set_option(name, value));
        ZinthClient api = client();
        // No tenant is given, so these outcomes do not depend on one. The "error: " prefix
        // separates a failure from returned output, both of which are plain text here.
        EXPECT_EQ(written(api.calculate_single(calculation("{}"), "text/csv", std::nullopt)),
                  c.outcome);
    }
}

}  // namespace
}  // namespace zinthctl::api
