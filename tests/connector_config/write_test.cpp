#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "zinth_commons/pass_through.hpp"

namespace zinth_config::config_models::testing {
namespace {

using zinth_commons::encryption::checked_write_json;
using zinth_commons::encryption::checked_write_json_pretty;
using zinth_commons::encryption::checked_write_yaml;

template <class T>
std::string compact(const T& value) {
    auto text = checked_write_json(value);
    EXPECT_TRUE(text.has_value());
    return text.value_or("");
}

TEST(ConnectorWriting, CompactJsonOfEveryKindHasItsKeyOrder) {
    EXPECT_EQ(compact(postgres_without_scripts()),
              R"({"postgres":{"reader_script":null,"writer_script":null,)"
              R"("connection_string":"postgresql://app:pw@db:5432/app"}})");
    EXPECT_EQ(
        compact(snowflake_connector()),
        R"({"snowflake":{"reader_script":"select * from t","writer_script":null,)"
        R"("connection":{"account":"acme-eu","warehouse":"COMPUTE_WH",)"
        R"("database":"ANALYTICS","user":"loader","password":"s3cr3t-pw",)"
        R"("private_key":"-----BEGIN PRIVATE KEY-----\nMIIB\n-----END PRIVATE KEY-----",)"
        R"("private_key_file":"/keys/loader.p8","schema":"PUBLIC",)"
        R"("host":"acme-eu.snowflakecomputing.example","port":443,"ssl_skip_verify":false}}})");
    EXPECT_EQ(compact(graph_ql_connector()),
              R"({"graph_ql":{"reader_script":"query { items { id } }",)"
              R"("host":"https://api.example/graphql","transform":"$.data.items",)"
              R"("headers":{"Accept":"a","X-Trace":"1","accept":"b"},)"
              R"("auth":{"client_credentials":{"issuer":"https://id.example/realms/r",)"
              R"("token_endpoint":"https://id.example/token",)"
              R"("authorize_endpoint":"https://id.example/authorize","client_id":"connector",)"
              R"("client_secret":"cl1ent-s3cret","scopes":["read","write"]}}}})");
    EXPECT_EQ(
        compact(http_connector()),
        R"({"http":{"reader_script":"get","host":"https://api.example","headers":{},"auth":null}})");
}

TEST(ConnectorWriting, SnowflakeDetailsWriteAllElevenKeysWithNullForAbsent) {
    EXPECT_EQ(compact(minimal_snowflake_details()),
              R"({"account":"","warehouse":"","database":"","user":"","password":null,)"
              R"("private_key":null,"private_key_file":null,"schema":null,"host":"",)"
              R"("port":null,"ssl_skip_verify":null})");
}

TEST(ConnectorWriting, AuthorizeEndpointIsTheOnlyFieldLeftOutWhenAbsent) {
    HttpAuth only_id = auth_of(ClientCredentialsConfig{.client_id = "x"});
    EXPECT_EQ(compact(only_id),
              R"({"client_credentials":{"issuer":null,"token_endpoint":null,"client_id":"x",)"
              R"("client_secret":null,"scopes":null}})");
    HttpAuth with_endpoint = auth_of(ClientCredentialsConfig{
        .authorize_endpoint = "a", .client_id = "x", .scopes = std::vector<std::string>{}});
    EXPECT_EQ(compact(with_endpoint),
              R"({"client_credentials":{"issuer":null,"token_endpoint":null,)"
              R"("authorize_endpoint":"a","client_id":"x","client_secret":null,"scopes":[]}})");
}

TEST(ConnectorWriting, OutputIsTheNestedObjectUnderSnowflake) {
    EXPECT_EQ(compact(snowflake_output()),
              R"({"snowflake":{"table":"RESULTS","schema":"PUBLIC","datasource":"warehouse-ds"}})");
    EXPECT_EQ(compact(Output{Output::Snowflake{}}),
              R"({"snowflake":{"table":"","schema":"","datasource":""}})");
}

TEST(ConnectorWriting, IndentedJsonUsesTwoSpacesALevel) {
    EXPECT_EQ(*checked_write_json_pretty(http_connector()),
              "{\n"
              "  \"http\": {\n"
              "    \"reader_script\": \"get\",\n"
              "    \"host\": \"https://api.example\",\n"
              "    \"headers\": {},\n"
              "    \"auth\": null\n"
              "  }\n"
              "}");
    EXPECT_EQ(*checked_write_json_pretty(snowflake_output()),
              "{\n"
              "  \"snowflake\": {\n"
              "    \"table\": \"RESULTS\",\n"
              "    \"schema\": \"PUBLIC\",\n"
              "    \"datasource\": \"warehouse-ds\"\n"
              "  }\n"
              "}");
}

TEST(ConnectorWriting, HeadersAreWrittenInByteOrderInEveryForm) {
    PythonConnector::Http http{.reader_script = "r", .host = "h"};
    // Inserted as X-Trace, accept, Accept.
    http.headers["X-Trace"] = "t";
    http.headers["accept"] = "l";
    http.headers["Accept"] = "u";
    PythonConnector connector{http};
    EXPECT_EQ(*checked_write_json(connector),
              R"({"http":{"reader_script":"r","host":"h",)"
              R"("headers":{"Accept":"u","X-Trace":"t","accept":"l"},"auth":null}})");
    EXPECT_NE(checked_write_json_pretty(connector)->find("    \"headers\": {\n"
                                                         "      \"Accept\": \"u\",\n"
                                                         "      \"X-Trace\": \"t\",\n"
                                                         "      \"accept\": \"l\"\n"
                                                         "    },\n"),
              std::string::npos);
    EXPECT_EQ(*checked_write_yaml(connector),
              "http:\n"
              "  reader_script: r\n"
              "  host: h\n"
              "  headers:\n"
              "    Accept: u\n"
              "    X-Trace: t\n"
              "    accept: l\n"
              "  auth: null\n");
}

TEST(ConnectorCopy, ACopyEqualsItsSourceAndSharesNothing) {
    for (const auto& [name, connector] : sample_connectors()) {
        PythonConnector copy = connector;
        EXPECT_EQ(copy, connector) << name;
        EXPECT_EQ(compact(copy), compact(connector)) << name;
    }
    PythonConnector source = graph_ql_connector();
    PythonConnector copy = source;
    auto& copied = std::get<PythonConnector::GraphQl>(copy.value);
    copied.headers["Accept"] = "changed";
    std::get<HttpAuth::ClientCredentials>(copied.auth->value).config.client_secret =
        EncryptedString("other");
    const auto& original = std::get<PythonConnector::GraphQl>(source.value);
    EXPECT_EQ(original.headers.at("Accept"), "a");
    EXPECT_EQ(std::get<HttpAuth::ClientCredentials>(original.auth->value).config.client_secret,
              EncryptedString("cl1ent-s3cret"));
}

TEST(ConnectorCopy, SecretsAreCopiedAsTheTextTheyHold) {
    ModeGuard encrypting(2);  // a copy never encrypts or decrypts, whatever the mode
    PythonConnector source = postgres_with_scripts();
    PythonConnector copy = source;
    EXPECT_EQ(std::get<PythonConnector::Postgres>(copy.value).connection_string.text(),
              "enc:v1:AAAAAAAAAAAAAAAA:AAAA");
}

}  // namespace
}  // namespace zinth_config::config_models::testing
