// End-to-end tests of the resource commands: the stand-in engine in this process on
// 127.0.0.1, a home folder whose configuration points zinthctl at it with a test token, and
// the requests the engine received, method, raw target and body, for exact comparison.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "e2e/support.hpp"
#include "engine/engine.hpp"

namespace e2e::resources {

// The test token of the stand-in issuer: subject "alice", single organization "acme".
inline const std::string TOKEN = engine::test_token("alice");

// The one JSON data view definition the tests store and print.
inline const std::string DEFINITION =
    R"({"source_type":"PythonSqlConnector","source_name":"warehouse","request":"select 1",)"
    R"("view_name":"v1","params":[],"joinables":{},"param_dependencies":{},"local_nodes":[],)"
    R"("connector_config":null})";

inline const std::string POSTGRES =
    R"({"postgres":{"reader_script":null,"writer_script":null,"connection_string":"postgresql://db/sales"}})";

inline const std::string SNOWFLAKE_OUTPUT =
    R"({"snowflake":{"table":"T","schema":"S","datasource":"ds1"}})";

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(engine_.bind());
        engine_.start();
        write_config(engine_.base_url(), "");
    }
    void TearDown() override { engine_.stop(); }

    // <home>/.zinthctl/config: one current context "e2e" with the server and the test token;
    // `extra` holds further lines of the context (indented by four blanks).
    void write_config(const std::string& server, const std::string& extra,
                      const std::string& token = TOKEN) {
        write_file(home_.path() / ".zinthctl" / "config",
                   "currentContext: e2e\ncontexts:\n  e2e:\n    server: " + server + "\n" + extra +
                       "    auth:\n      token: " + token + "\n");
    }

    // The engine's address of an administration path ("/tenants/t1", say).
    std::string admin(const std::string& path) const {
        return engine_.base_url() + "/api/v1/admin" + path;
    }

    RunResult zinthctl(std::vector<std::string> args, std::string stdin_text = "",
                       std::map<std::string, std::string> env = {}) {
        return run_zinthctl(home_.path(), std::move(args), environment(std::move(env)),
                            std::move(stdin_text));
    }

    // Fills the store without the network; the body is the request's JSON.
    void seed(std::string_view method, std::string_view path, std::string_view body = "") {
        const engine::Answer answer = engine_.seed(method, path, body);
        // A POST seeds by creating, which answers 201 Created; the others change or delete.
        if (method == "POST") {
            ASSERT_EQ(answer.status, 201) << method << " " << path << ": " << answer.body;
        } else {
            ASSERT_LT(answer.status, 300) << method << " " << path << ": " << answer.body;
        }
    }
    void seed_tenant(const std::string& name, const std::string& display = "T") {
        seed("POST", "/tenants",
             R"({"name":")" + name + R"(","displayName":")" + display + R"("})");
    }
    void seed_view(const std::string& tenant, const std::string& name) {
        seed("POST", "/tenants/" + tenant + "/data-views",
             R"({"name":")" + name + R"(","definition":)" + DEFINITION + "}");
    }

    // The requests received since the log was last cleared: "METHOD target" and, when there
    // was one, a blank and the body.
    std::vector<std::string> requests() const {
        std::vector<std::string> out;
        for (const auto& request : engine_.log()) {
            std::string line = request.method + " " + request.target;
            if (!request.body.empty()) line += " " + request.body;
            out.push_back(std::move(line));
        }
        return out;
    }
    std::vector<standin::LoggedRequest> log() const { return engine_.log(); }
    void clear_log() { engine_.clear_log(); }
    bool set_option(const std::string& name, const std::string& value) {
        return engine_.set_option(name, value);
    }

    engine::Engine engine_;
    TempDir home_;
};

}  // namespace e2e::resources
