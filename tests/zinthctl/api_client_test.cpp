#include "zinthctl/api/client.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "engine/engine.hpp"
#include "zinth_commons/encryption.hpp"

namespace zinthctl::api {
namespace {

using zinth_commons::encryption::checked_write_json;

class PassThroughEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        zinth_commons::encryption::set_encryption_mode(
            zinth_commons::encryption::MODE_PASS_THROUGH);
    }
};
const auto* const PASS_THROUGH = ::testing::AddGlobalTestEnvironment(new PassThroughEnvironment);

const std::string TOKEN = engine::test_token("alice");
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

std::string stamp(int created, int updated, std::string_view updated_by = "seed") {
    auto at = [](int second) { return "\"2024-01-01T00:00:0" + std::to_string(second) + "Z\""; };
    return R"("createdAt":)" + at(created) + R"(,"updatedAt":)" + at(updated) +
           R"(,"createdBy":"seed","updatedBy":")" + std::string(updated_by) + "\"";
}

// The written-back record of a resource as the seeded engine holds it.
std::string resource(std::string_view name, std::string_view key, std::string_view value,
                     int created, int updated, std::string_view updated_by = "seed") {
    return R"({"name":")" + std::string(name) + R"(","tenant":"t1",")" + std::string(key) +
           "\":" + std::string(value) + "," + stamp(created, updated, updated_by) + "}";
}

const std::string TENANT_T1 =
    R"({"name":"t1","displayName":"Tenant 1","active":true,)" + stamp(0, 0) + "}";
const std::string SOURCE_S1 = resource("s1", "config", POSTGRES, 1, 1);
const std::string VIEW_V1 = resource("v1", "definition", DEFINITION, 2, 2);
const std::string OUTPUT_O1 = resource("o1", "config", OUTPUT, 3, 3);

template <class T>
T parsed(const std::string& json) {
    auto value = codec::read_json_text<T>(json);
    if (!value) throw std::runtime_error(json + ": " + value.error().message);
    return std::move(*value);
}

// A stand-in engine with tenant t1 holding data source s1, data view v1 and output o1.
class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override { restart(); }

    // A new engine with the seeded store and an empty log.
    void restart() {
        engine_ = std::make_unique<engine::Engine>();
        ASSERT_TRUE(engine_->bind());
        engine_->start();
        seed("POST", "/tenants", R"({"name":"t1","displayName":"Tenant 1"})");
        seed("POST", "/tenants/t1/data-sources", R"({"name":"s1","config":)" + POSTGRES + "}");
        seed("POST", "/tenants/t1/data-views", R"({"name":"v1","definition":)" + DEFINITION + "}");
        seed("POST", "/tenants/t1/outputs", R"({"name":"o1","config":)" + OUTPUT + "}");
        engine_->clear_log();
    }

    void seed(std::string_view method, std::string_view path, const std::string& body) {
        auto answer = engine_->seed(method, path, body);
        ASSERT_LT(answer.status, 300) << path << ": " << answer.body;
    }

    ZinthClient client(std::string token = TOKEN) {
        return ZinthClient(engine_->base_url(), std::move(token), http_);
    }

    // The one request the engine received.
    standin::LoggedRequest only_request() {
        auto log = engine_->log();
        EXPECT_EQ(log.size(), 1u);
        return log.empty() ? standin::LoggedRequest{} : log.back();
    }

    std::unique_ptr<engine::Engine> engine_;
    http::Client http_{client_options()};
};

template <class T>
std::string written(const Result<T>& result) {
    if (!result) return "error: " + result.error().text();
    if constexpr (std::is_void_v<T>) {
        return "ok";
    } else if constexpr (std::is_same_v<T, std::string>) {
        return *result;
    } else {
        auto json = checked_write_json(*result);
        return json ? *json : "write failed";
    }
}

struct Operation {
    std::string name;
    std::function<std::string(ZinthClient&)> call;  // the record read, written back
    std::string method;
    std::string target;
    std::string body;  // empty: no body, no Content-Type
    std::string record;
};

TEST_F(EngineTest, EachOperationSendsItsRequestAndReadsItsAnswer) {
    const auto history_id = *zinth_commons::parse_uuid("{6F1C2B3A-0000-4000-8000-000000000002}");
    const std::vector<Operation> operations = {
        {"list_tenants", [](ZinthClient& c) { return written(c.list_tenants()); }, "GET",
         "/api/v1/admin/tenants", "", R"({"items":[)" + TENANT_T1 + R"(],"totalCount":1})"},
        {"get_tenant", [](ZinthClient& c) { return written(c.get_tenant("t1")); }, "GET",
         "/api/v1/admin/tenants/t1", "", TENANT_T1},
        {"create_tenant",
         [](ZinthClient& c) {
             return written(c.create_tenant({"t2", "Tenant 2"}));
         },
         "POST", "/api/v1/admin/tenants", R"({"name":"t2","displayName":"Tenant 2"})",
         R"({"name":"t2","displayName":"Tenant 2","active":true,"createdAt":"2024-01-01T00:00:04Z",)"
         R"("updatedAt":"2024-01-01T00:00:04Z","createdBy":"alice","updatedBy":"alice"})"},
        {"update_tenant",
         [](ZinthClient& c) {
             return written(c.update_tenant("t1", {std::nullopt, false}));
         },
         "PATCH", "/api/v1/admin/tenants/t1", R"({"displayName":null,"active":false})",
         R"({"name":"t1","displayName":"Tenant 1","active":false,"createdAt":"2024-01-01T00:00:00Z",)"
         R"("updatedAt":"2024-01-01T00:00:04Z","createdBy":"seed","updatedBy":"alice"})"},
        {"delete_tenant", [](ZinthClient& c) { return written(c.delete_tenant("t1")); }, "DELETE",
         "/api/v1/admin/tenants/t1", "", TENANT_T1},
        {"list_data_sources", [](ZinthClient& c) { return written(c.list_data_sources("t1")); },
         "GET", "/api/v1/admin/tenants/t1/data-sources", "",
         R"({"items":[)" + SOURCE_S1 + R"(],"totalCount":1})"},
        {"get_data_source", [](ZinthClient& c) { return written(c.get_data_source("t1", "s1")); },
         "GET", "/api/v1/admin/tenants/t1/data-sources/s1", "", SOURCE_S1},
        {"create_data_source",
         [](ZinthClient& c) {
             return written(c.create_data_source(
                 "t1", {"s2", parsed<api_types::PythonConnector>(POSTGRES_2)}));
         },
         "POST", "/api/v1/admin/tenants/t1/data-sources",
         R"({"name":"s2","config":)" + POSTGRES_2 + "}",
         R"({"name":"s2","tenant":"t1","config":)" + POSTGRES_2 +
             R"(,"createdAt":"2024-01-01T00:00:04Z","updatedAt":"2024-01-01T00:00:04Z",)"
             R"("createdBy":"alice","updatedBy":"alice"})"},
        {"replace_data_source",
         [](ZinthClient& c) {
             return written(c.replace_data_source(
                 "t1", "s1", {parsed<api_types::PythonConnector>(POSTGRES_2)}));
         },
         "PUT", "/api/v1/admin/tenants/t1/data-sources/s1", R"({"config":)" + POSTGRES_2 + "}",
         resource("s1", "config", POSTGRES_2, 1, 4, "alice")},
        {"delete_data_source",
         [](ZinthClient& c) { return written(c.delete_data_source("t1", "s1")); }, "DELETE",
         "/api/v1/admin/tenants/t1/data-sources/s1", "", "ok"},
        {"list_data_views", [](ZinthClient& c) { return written(c.list_data_views("t1")); }, "GET",
         "/api/v1/admin/tenants/t1/data-views", "",
         R"({"items":[)" + VIEW_V1 + R"(],"totalCount":1})"},
        {"get_data_view", [](ZinthClient& c) { return written(c.get_data_view("t1", "v1")); },
         "GET", "/api/v1/admin/tenants/t1/data-views/v1", "", VIEW_V1},
        {"create_data_view",
         [](ZinthClient& c) {
             return written(c.create_data_view(
                 "t1", {"v2", parsed<api_types::DataViewDefinition>(DEFINITION)}));
         },
         "POST", "/api/v1/admin/tenants/t1/data-views",
         R"({"name":"v2","definition":)" + DEFINITION + "}",
         R"({"name":"v2","tenant":"t1","definition":)" + DEFINITION +
             R"(,"createdAt":"2024-01-01T00:00:04Z","updatedAt":"2024-01-01T00:00:04Z",)"
             R"("createdBy":"alice","updatedBy":"alice"})"},
        {"replace_data_view",
         [](ZinthClient& c) {
             return written(c.replace_data_view(
                 "t1", "v1", {parsed<api_types::DataViewDefinition>(DEFINITION_2)}));
         },
         "PUT", "/api/v1/admin/tenants/t1/data-views/v1", R"({"definition":)" + DEFINITION_2 + "}",
         resource("v1", "definition", DEFINITION_2, 2, 4, "alice")},
        {"delete_data_view", [](ZinthClient& c) { return written(c.delete_data_view("t1", "v1")); },
         "DELETE", "/api/v1/admin/tenants/t1/data-views/v1", "", "ok"},
        {"list_outputs", [](ZinthClient& c) { return written(c.list_outputs("t1")); }, "GET",
         "/api/v1/admin/tenants/t1/outputs", "",
         R"({"items":[)" + OUTPUT_O1 + R"(],"totalCount":1})"},
        {"get_output", [](ZinthClient& c) { return written(c.get_output("t1", "o1")); }, "GET",
         "/api/v1/admin/tenants/t1/outputs/o1", "", OUTPUT_O1},
        {"create_output",
         [](ZinthClient& c) {
             return written(c.create_output("t1", {"o2", parsed<api_types::Output>(OUTPUT_2)}));
         },
         "POST", "/api/v1/admin/tenants/t1/outputs", R"({"name":"o2","config":)" + OUTPUT_2 + "}",
         R"({"name":"o2","tenant":"t1","config":)" + OUTPUT_2 +
             R"(,"createdAt":"2024-01-01T00:00:04Z","updatedAt":"2024-01-01T00:00:04Z",)"
             R"("createdBy":"alice","updatedBy":"alice"})"},
        {"replace_output",
         [](ZinthClient& c) {
             return written(c.replace_output("t1", "o1", {parsed<api_types::Output>(OUTPUT_2)}));
         },
         "PUT", "/api/v1/admin/tenants/t1/outputs/o1", R"({"config":)" + OUTPUT_2 + "}",
         resource("o1", "config", OUTPUT_2, 3, 4, "alice")},
        {"delete_output", [](ZinthClient& c) { return written(c.delete_output("t1", "o1")); },
         "DELETE", "/api/v1/admin/tenants/t1/outputs/o1", "", "ok"},
        {"list_history",
         [](ZinthClient& c) { return written(c.list_history("t1", "data-views", "v1")); }, "GET",
         "/api/v1/admin/tenants/t1/data-views/v1/history", "",
         R"({"items":[{"id":"6f1c2b3a-0000-4000-8000-000000000002","operation":"CREATE",)"
         R"("oldValue":null,"newValue":)" +
             DEFINITION +
             R"(,"changedBy":"seed","createdAt":"2024-01-01T00:00:02Z"}],"totalCount":1})"},
        {"rollback",
         [history_id](ZinthClient& c) {
             auto value = c.rollback("t1", "data-views", "v1", history_id);
             return value ? codec::to_json(value->get()) : "error: " + value.error().text();
         },
         "POST", "/api/v1/admin/tenants/t1/data-views/v1/rollback",
         R"({"historyId":"6f1c2b3a-0000-4000-8000-000000000002"})", VIEW_V1},
    };
    for (const Operation& op : operations) {
        SCOPED_TRACE(op.name);
        restart();  // each operation meets the same seeded store

        ZinthClient api = client();
        EXPECT_EQ(op.call(api), op.record);
        auto request = only_request();
        EXPECT_EQ(request.method, op.method);
        EXPECT_EQ(request.target, op.target);
        EXPECT_EQ(request.header("Authorization"), "Bearer " + TOKEN);
        EXPECT_EQ(request.header("Accept"), "*/*");
        EXPECT_EQ(request.body, op.body);
        EXPECT_EQ(request.header("Content-Type"), op.body.empty() ? "" : "application/json");
    }
}

}  // namespace
}  // namespace zinthctl::api
