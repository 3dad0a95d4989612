#include <gtest/gtest.h>

#include "fixtures.hpp"

namespace zinth_config::config_models::testing {
namespace {

using zinth_commons::encryption::checked_write_yaml;

TEST(ConnectorYaml, EveryKindAndTheOutputReadBackFromYaml) {
    for (const auto& [name, connector] : sample_connectors()) {
        auto text = checked_write_yaml(connector);
        ASSERT_TRUE(text.has_value()) << name;
        auto back = read_as_manifest<PythonConnector>(*text);
        ASSERT_TRUE(back.has_value()) << name << ": " << back.error().message << "\n" << *text;
        EXPECT_EQ(*back, connector) << name << "\n" << *text;
    }
    for (const Output& output : {snowflake_output(), Output{Output::Snowflake{}}}) {
        auto text = checked_write_yaml(output);
        ASSERT_TRUE(text.has_value());
        auto back = read_as_manifest<Output>(*text);
        ASSERT_TRUE(back.has_value()) << back.error().message << "\n" << *text;
        EXPECT_EQ(*back, output);
    }
}

TEST(ConnectorYaml, LayoutIsBlockMappingsUnderTheKindName) {
    EXPECT_EQ(*checked_write_yaml(http_connector()),
              "http:\n"
              "  reader_script: get\n"
              "  host: https://api.example\n"
              "  headers: {}\n"
              "  auth: null\n");
    EXPECT_EQ(*checked_write_yaml(snowflake_output()),
              "snowflake:\n"
              "  table: RESULTS\n"
              "  schema: PUBLIC\n"
              "  datasource: warehouse-ds\n");
}

TEST(ConnectorYaml, TextsThatLookLikeOtherScalarsAreQuotedAndReadBackAsText) {
    PythonConnector connector{PythonConnector::Http{
        .reader_script = "5432",
        .host = "true",
        .headers = HeaderMap{{"X-Count", "10"}, {"null", "~"}, {"Empty", ""}},
    }};
    auto text = *checked_write_yaml(connector);
    auto back = read_as_manifest<PythonConnector>(text);
    ASSERT_TRUE(back.has_value()) << back.error().message << "\n" << text;
    EXPECT_EQ(*back, connector) << text;
}

TEST(ConnectorYaml, ManifestScalarsAreTypedBeforeTheRecordIsRead) {
    struct Case {
        const char* yaml;
        const char* message;
    };
    const Case cases[] = {
        {"http:\n  reader_script: r\n  host: 8080\n  headers: {}\n",
         "invalid type: integer `8080`, expected a string"},
        {"http:\n  reader_script: r\n  host: h\n  headers:\n    X-Count: 10\n",
         "invalid type: integer `10`, expected a string"},
        {"http:\n  reader_script: r\n  host: h\n  headers:\n    X-Flag: true\n",
         "invalid type: boolean `true`, expected a string"},
        {"http:\n  reader_script: r\n  host: h\n  headers:\n    X-Count: '10'\n", "<ok>"},
        {"http:\n  reader_script: r\n  host: h\n  headers:\n    5: x\n",
         "invalid type: integer `5`, expected a string"},
        {"http:\n  reader_script: r\n  host: h\n  headers: {a: x, true: y}\n",
         "invalid type: boolean `true`, expected a string"},
        {"http:\n  reader_script: r\n  host: h\n  headers: {~: x}\n",
         "invalid type: null, expected a string"},
        {"http:\n  reader_script: r\n  host: h\n  headers: {1.5: x}\n",
         "invalid type: floating point `1.5`, expected a string"},
        {"http:\n  reader_script: r\n  host: h\n  true: x\n",
         "invalid type: boolean `true`, expected field identifier"},
        {"http:\n  0: r\n  1: 8080\n", "invalid type: integer `8080`, expected a string"},
        {"http:\n  reader_script: r\n  host: h\n  headers:\n    '5': x\n    \"true\": y\n    !!str "
         "6: z\n",
         "<ok>"},
        {"snowflake:\n  connection:\n    account: a\n    warehouse: w\n    database: d\n"
         "    user: u\n    host: h\n    port: '5432'\n",
         "invalid type: string \"5432\", expected u16"},
        {"snowflake:\n  connection:\n    account: a\n    warehouse: w\n    database: d\n"
         "    user: u\n    host: h\n    port: 5432\n    ssl_skip_verify: yes\n",
         "invalid type: string \"yes\", expected a boolean"},
        {"postgres:\n  connection_string: 12345\n", "invalid type: integer, expected a string"},
        {"postgres:\n  connection_string: ~\n", "invalid type: null, expected a string"},
        {"snowflake: {}\npostgres: {}\n", "invalid value: map, expected map with a single key"},
        {"mysql: {}\n",
         "unknown variant `mysql`, expected one of postgres, snowflake, graph_ql, http"},
        {"snowflake\n", "invalid type: unit variant, expected struct variant"},
        {"- postgres\n", "invalid type: sequence, expected string or map"},
        {"http: [r, h, {}]\n",
         "invalid length 3, expected struct variant PythonConnector::Http with 4 elements"},
        {"http: [r, h, {}, null, x]\n", "invalid length 5, expected 4 elements in sequence"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(manifest_error<PythonConnector>(c.yaml), c.message) << c.yaml;
}

TEST(ConnectorYaml, RepeatedHeaderNameIsRefusedByTheYamlReader) {
    EXPECT_EQ(manifest_error<PythonConnector>(
                  "http:\n  reader_script: r\n  host: h\n  headers:\n    a: '1'\n    a: '2'\n"),
              "duplicate entry with key \"a\"");
}

TEST(ConnectorYaml, OutputManifestMessages) {
    EXPECT_EQ(manifest_error<Output>("snowflake\n"),
              "invalid type: unit variant, expected newtype variant");
    EXPECT_EQ(manifest_error<Output>("snowflake: {table: t, schema: s, datasource: d}\nextra: 1\n"),
              "invalid value: map, expected map with a single key");
    EXPECT_EQ(manifest_error<Output>("- a\n"), "invalid type: sequence, expected string or map");
    EXPECT_EQ(manifest_error<Output>("postgres: {}\n"),
              "unknown variant `postgres`, expected one of snowflake");
    EXPECT_EQ(manifest_error<Output>("snowflake:\n"),
              "invalid type: null, expected struct DbOutput");
}

}  // namespace
}  // namespace zinth_config::config_models::testing
