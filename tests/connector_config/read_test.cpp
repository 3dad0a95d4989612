#include <gtest/gtest.h>

#include "fixtures.hpp"

namespace zinth_config::config_models::testing {
namespace {

using zinth_commons::encryption::checked_write_json;
using zinth_commons::encryption::checked_write_json_pretty;

TEST(ConnectorRoundTrip, EveryKindReadsBackFromCompactAndIndentedJson) {
    for (const auto& [name, connector] : sample_connectors()) {
        for (const auto& text :
             {*checked_write_json(connector), *checked_write_json_pretty(connector)}) {
            auto back = codec::read_json_text<PythonConnector>(text);
            ASSERT_TRUE(back.has_value()) << name << ": " << back.error().message;
            EXPECT_EQ(*back, connector) << name;
            auto from_manifest = read_as_manifest<PythonConnector>(text);
            ASSERT_TRUE(from_manifest.has_value()) << name << ": " << from_manifest.error().message;
            EXPECT_EQ(*from_manifest, connector) << name;
        }
    }
}

TEST(ConnectorRoundTrip, OutputReadsBackFromCompactAndIndentedJson) {
    for (const Output& output : {snowflake_output(), Output{Output::Snowflake{}}}) {
        for (const auto& text : {*checked_write_json(output), *checked_write_json_pretty(output)}) {
            auto back = codec::read_json_text<Output>(text);
            ASSERT_TRUE(back.has_value()) << back.error().message;
            EXPECT_EQ(*back, output);
            EXPECT_EQ(*read_as_manifest<Output>(text), output);
        }
    }
}

TEST(ConnectorReading, AbsentAndNullOptionalsReadAsAbsent) {
    auto postgres =
        codec::read_json_text<PythonConnector>(R"({"postgres":{"connection_string":"c"}})");
    ASSERT_TRUE(postgres.has_value());
    EXPECT_EQ(*postgres, PythonConnector{
                             PythonConnector::Postgres{.connection_string = EncryptedString("c")}});

    auto http = codec::read_json_text<PythonConnector>(
        R"({"http":{"reader_script":"r","host":"h","headers":{},"auth":null}})");
    ASSERT_TRUE(http.has_value());
    EXPECT_FALSE(std::get<PythonConnector::Http>(http->value).auth.has_value());
    EXPECT_EQ(*checked_write_json(*http),
              R"({"http":{"reader_script":"r","host":"h","headers":{},"auth":null}})");

    // authorize_endpoint given as null reads as absent and is left out again.
    auto auth = codec::read_json_text<HttpAuth>(
        R"({"client_credentials":{"authorize_endpoint":null,"client_id":"x","scopes":[]}})");
    ASSERT_TRUE(auth.has_value());
    EXPECT_EQ(*checked_write_json(*auth),
              R"({"client_credentials":{"issuer":null,"token_endpoint":null,"client_id":"x",)"
              R"("client_secret":null,"scopes":[]}})");
}

TEST(ConnectorReading, UndeclaredKeysAreSkippedAndNotWrittenBack) {
    auto connector = codec::read_json_text<PythonConnector>(
        R"({"postgres":{"comment":{"nested":[1,{"x":null}]},"connection_string":"c","x":[]}})");
    ASSERT_TRUE(connector.has_value()) << connector.error().message;
    EXPECT_EQ(
        *checked_write_json(*connector),
        R"({"postgres":{"reader_script":null,"writer_script":null,"connection_string":"c"}})");

    auto details = codec::read_json_text<SnowflakeConnectionDetails>(
        R"({"account":"a","warehouse":"w","database":"d","user":"u","host":"h","role":{"a":[1]}})");
    ASSERT_TRUE(details.has_value());
    EXPECT_EQ(checked_write_json(*details)->find("role"), std::string::npos);

    auto output = codec::read_json_text<Output>(
        R"({"snowflake":{"table":"t","owner":["x"],"schema":"s","datasource":"d"}})");
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(*checked_write_json(*output),
              R"({"snowflake":{"table":"t","schema":"s","datasource":"d"}})");

    auto auth = codec::read_json_text<HttpAuth>(
        R"({"client_credentials":{"grant_type":"client_credentials","client_id":"x"}})");
    ASSERT_TRUE(auth.has_value());
    EXPECT_EQ(checked_write_json(*auth)->find("grant_type"), std::string::npos);
}

TEST(ConnectorReading, RepeatedHeaderNameInJsonTextKeepsTheLaterValue) {
    auto http = codec::read_json_text<PythonConnector>(
        R"({"http":{"reader_script":"r","host":"h","headers":{"a":"1","a":"2"}}})");
    ASSERT_TRUE(http.has_value()) << http.error().message;
    EXPECT_EQ(std::get<PythonConnector::Http>(http->value).headers, (HeaderMap{{"a", "2"}}));
}

TEST(ConnectorReading, PositionalFormsReadLikeMaps) {
    auto details = codec::read_json_text<SnowflakeConnectionDetails>(
        R"(["a","w","d","u",null,null,null,null,"h",null,null])");
    ASSERT_TRUE(details.has_value()) << details.error().message;
    EXPECT_EQ(*details,
              (SnowflakeConnectionDetails{
                  .account = "a", .warehouse = "w", .database = "d", .user = "u", .host = "h"}));

    auto auth = codec::read_json_text<HttpAuth>(
        R"({"client_credentials":["i","t",null,"id","sec",["s"]]})");
    ASSERT_TRUE(auth.has_value()) << auth.error().message;
    EXPECT_EQ(*auth, auth_of(ClientCredentialsConfig{.issuer = "i",
                                                     .token_endpoint = "t",
                                                     .client_id = "id",
                                                     .client_secret = EncryptedString("sec"),
                                                     .scopes = std::vector<std::string>{"s"}}));

    auto http =
        codec::read_json_text<PythonConnector>(R"({"http":["r","h",{"b":"2","a":"1"},null]})");
    ASSERT_TRUE(http.has_value()) << http.error().message;
    EXPECT_EQ(*http, (PythonConnector{PythonConnector::Http{
                         .reader_script = "r", .host = "h", .headers = {{"a", "1"}, {"b", "2"}}}}));

    auto output = codec::read_json_text<Output>(R"({"snowflake":["t","s","d"]})");
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(*output, (Output{Output::Snowflake{DbOutput{"t", "s", "d"}}}));
}

TEST(ConnectorReading, JsonErrorsCarryTheirPosition) {
    struct Case {
        const char* json;
        const char* message;
    };
    const Case cases[] = {
        {"{\"http\": {\n  \"host\": 5}}",
         "invalid type: integer `5`, expected a string at line 2 column 11"},
        // At the second key, once the kind's value has been read.
        {R"({"postgres":{"connection_string":"c"},"http":{}})",
         "expected value at line 1 column 39"},
        // At the first value past the declared fields.
        {R"({"postgres":[null,null,"c","x"]})", "trailing characters at line 1 column 28"},
        {R"({"postgres":{"connection_string":"enc:v1:"}})", "<ok>"},
    };
    for (const auto& c : cases) {
        auto value = codec::read_json_text<PythonConnector>(c.json);
        EXPECT_EQ(value ? "<ok>" : value.error().message, c.message) << c.json;
    }
}

// ---- Message tables: {input, message from JSON text, message from a parsed manifest} ----
// A key repeated in a manifest is refused by the YAML reader itself, before any record.

struct MessageCase {
    const char* input;
    const char* json;
    const char* manifest;  // nullptr: the same as from JSON text
};

template <class T>
void check_messages(const std::vector<MessageCase>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(json_error<T>(c.input), c.json) << "JSON text: " << c.input;
        EXPECT_EQ(manifest_error<T>(c.input), c.manifest ? c.manifest : c.json)
            << "manifest: " << c.input;
    }
}

TEST(ConnectorMessages, PythonConnector) {
    check_messages<PythonConnector>({
        {R"({"mysql":{}})",
         "unknown variant `mysql`, expected one of `postgres`, `snowflake`, `graph_ql`, `http`",
         "unknown variant `mysql`, expected one of postgres, snowflake, graph_ql, http"},
        {R"("mysql")",
         "unknown variant `mysql`, expected one of `postgres`, `snowflake`, `graph_ql`, `http`",
         "unknown variant `mysql`, expected one of postgres, snowflake, graph_ql, http"},
        {R"("Postgres")",
         "unknown variant `Postgres`, expected one of `postgres`, `snowflake`, `graph_ql`, `http`",
         "unknown variant `Postgres`, expected one of postgres, snowflake, graph_ql, http"},
        {R"("snowflake")", "invalid type: unit variant, expected struct variant", nullptr},
        {R"({})", "expected value", "invalid value: map, expected map with a single key"},
        {R"({"postgres":{"connection_string":"c"},"http":{}})", "expected value",
         "invalid value: map, expected map with a single key"},
        {R"({"postgres":{"connection_string":"c"},"postgres":{"connection_string":"c"}})",
         "expected value", "duplicate entry with key \"postgres\""},
        // The kind's own value is read before the second key is seen.
        {R"({"postgres":{},"http":{}})", "missing field `connection_string`",
         "invalid value: map, expected map with a single key"},
        {R"([])", "expected value", "invalid type: sequence, expected string or map"},
        {R"(5)", "expected value", "invalid type: integer `5`, expected string or map"},
        {R"(null)", "expected value", "invalid type: null, expected string or map"},
        {R"({"postgres":5})",
         "invalid type: integer `5`, expected struct variant PythonConnector::Postgres",
         "invalid type: integer `5`, expected struct variant"},
        {R"({"snowflake":"x"})",
         "invalid type: string \"x\", expected struct variant PythonConnector::Snowflake",
         "invalid type: string \"x\", expected struct variant"},
        {R"({"graph_ql":null})",
         "invalid type: null, expected struct variant PythonConnector::GraphQl",
         "invalid type: null, expected struct variant"},
        {R"({"http":true})",
         "invalid type: boolean `true`, expected struct variant PythonConnector::Http",
         "invalid type: boolean `true`, expected struct variant"},
        {R"({"postgres":[null]})",
         "invalid length 1, expected struct variant PythonConnector::Postgres with 3 elements",
         nullptr},
        {R"({"snowflake":[]})",
         "invalid length 0, expected struct variant PythonConnector::Snowflake with 3 elements",
         nullptr},
        {R"({"graph_ql":["r","h","t",{}]})",
         "invalid length 4, expected struct variant PythonConnector::GraphQl with 5 elements",
         nullptr},
        {R"({"http":["r","h",{}]})",
         "invalid length 3, expected struct variant PythonConnector::Http with 4 elements",
         nullptr},
        {R"({"http":["r","h",{},null,1]})", "trailing characters",
         "invalid length 5, expected 4 elements in sequence"},
        {R"({"postgres":[null,null,"c",null]})", "trailing characters",
         "invalid length 4, expected 3 elements in sequence"},
        {R"({"http":{"reader_script":"r","host":"a","host":"b","headers":{}}})",
         "duplicate field `host`", "duplicate entry with key \"host\""},
        {R"({"postgres":{"reader_script":null,"reader_script":null,"connection_string":"c"}})",
         "duplicate field `reader_script`", "duplicate entry with key \"reader_script\""},
        {R"({"postgres":{"reader_script":"r"}})", "missing field `connection_string`", nullptr},
        {R"({"snowflake":{"reader_script":"r"}})", "missing field `connection`", nullptr},
        {R"({"graph_ql":{"reader_script":"r","headers":{}}})", "missing field `host`", nullptr},
        {R"({"graph_ql":{"host":"h","transform":"t","headers":{}}})",
         "missing field `reader_script`", nullptr},
        {R"({"graph_ql":{"reader_script":"r","host":"h","transform":"t"}})",
         "missing field `headers`", nullptr},
        {R"({"http":{"reader_script":"r","host":"h"}})", "missing field `headers`", nullptr},
        {R"({"http":{"reader_script":null,"host":"h","headers":{}}})",
         "invalid type: null, expected a string", nullptr},
        {R"({"http":{"reader_script":"r","host":8080,"headers":{}}})",
         "invalid type: integer `8080`, expected a string", nullptr},
        {R"({"postgres":{"reader_script":1.5,"connection_string":"c"}})",
         "invalid type: floating point `1.5`, expected a string", nullptr},
        {R"({"http":{"reader_script":"r","host":"h","headers":["a"]}})",
         "invalid type: sequence, expected a map", nullptr},
        {R"({"http":{"reader_script":"r","host":"h","headers":{"a":1}}})",
         "invalid type: integer `1`, expected a string", nullptr},
        {R"({"http":{"reader_script":"r","host":"h","headers":{},"auth":"client_credentials"}})",
         "invalid type: unit variant, expected newtype variant", nullptr},
        {R"({"snowflake":{"connection":{"account":"a"}}})", "missing field `warehouse`", nullptr},
    });
}

TEST(ConnectorMessages, SnowflakeConnectionDetails) {
    const std::string head =
        R"({"account":"a","warehouse":"w","database":"d","user":"u","host":"h",)";
    auto with = [&](const std::string& tail) { return head + tail + "}"; };
    const std::string port0 = with(R"("port":0)");
    const std::string port_max = with(R"("port":65535)");
    const std::string port_over = with(R"("port":65536)");
    const std::string port_neg = with(R"("port":-1)");
    const std::string port_frac = with(R"("port":5432.5)");
    const std::string port_text = with(R"("port":"5432")");
    const std::string port_twice = with(R"("port":null,"port":5432)");
    const std::string ssl_text = with(R"("ssl_skip_verify":"true")");
    const std::string ssl_int = with(R"("ssl_skip_verify":1)");
    const std::string password_null_twice = with(R"("password":null,"password":"x")");
    check_messages<SnowflakeConnectionDetails>({
        {port0.c_str(), "<ok>", nullptr},
        {port_max.c_str(), "<ok>", nullptr},
        {port_over.c_str(), "invalid value: integer `65536`, expected u16", nullptr},
        {port_neg.c_str(), "invalid value: integer `-1`, expected u16", nullptr},
        {port_frac.c_str(), "invalid type: floating point `5432.5`, expected u16", nullptr},
        {port_text.c_str(), "invalid type: string \"5432\", expected u16", nullptr},
        {port_twice.c_str(), "duplicate field `port`", "duplicate entry with key \"port\""},
        {ssl_text.c_str(), "invalid type: string \"true\", expected a boolean", nullptr},
        {ssl_int.c_str(), "invalid type: integer `1`, expected a boolean", nullptr},
        {password_null_twice.c_str(), "duplicate field `password`",
         "duplicate entry with key \"password\""},
        {R"({"warehouse":"w","database":"d","user":"u"})", "missing field `account`", nullptr},
        {R"({"account":"a","warehouse":"w","database":"d","user":"u"})", "missing field `host`",
         nullptr},
        {R"({"account":null,"warehouse":"w","database":"d","user":"u","host":"h"})",
         "invalid type: null, expected a string", nullptr},
        {R"(["a","w","d","u",null,null,null,null,"h",null])",
         "invalid length 10, expected struct SnowflakeConnectionDetails with 11 elements", nullptr},
        {R"(["a","w","d","u",null,null,null,null,"h",null,null])", "<ok>", nullptr},
        {R"(["a","w","d","u",null,null,null,null,"h",null,null,null])", "trailing characters",
         "invalid length 12, expected 11 elements in sequence"},
        {R"(["a","w","d","u",null,null,null,null,"h",70000,null,null])",
         "invalid value: integer `70000`, expected u16", nullptr},
        {R"("acct")", "invalid type: string \"acct\", expected struct SnowflakeConnectionDetails",
         nullptr},
        {R"(null)", "invalid type: null, expected struct SnowflakeConnectionDetails", nullptr},
        {R"({"account":"","warehouse":"","database":"","user":"","host":""})", "<ok>", nullptr},
    });
}

TEST(ConnectorMessages, HttpAuth) {
    check_messages<HttpAuth>({
        {R"({"client_credentials":{}})", "missing field `client_id`", nullptr},
        {R"({"client_credentials":{"issuer":"a","issuer":"b","client_id":"x"}})",
         "duplicate field `issuer`", "duplicate entry with key \"issuer\""},
        {R"({"password":{"client_id":"x"}})",
         "unknown variant `password`, expected `client_credentials`",
         "unknown variant `password`, expected one of client_credentials"},
        {R"("basic")", "unknown variant `basic`, expected `client_credentials`",
         "unknown variant `basic`, expected one of client_credentials"},
        {R"("client_credentials")", "invalid type: unit variant, expected newtype variant",
         nullptr},
        {R"({"client_credentials":{"client_id":"x"},"extra":1})", "expected value",
         "invalid value: map, expected map with a single key"},
        {R"({})", "expected value", "invalid value: map, expected map with a single key"},
        {R"([1])", "expected value", "invalid type: sequence, expected string or map"},
        {R"({"client_credentials":5})",
         "invalid type: integer `5`, expected struct ClientCredentialsConfig", nullptr},
        {R"({"client_credentials":null})",
         "invalid type: null, expected struct ClientCredentialsConfig", nullptr},
        {R"({"client_credentials":[]})",
         "invalid length 0, expected struct ClientCredentialsConfig with 6 elements", nullptr},
        {R"({"client_credentials":["i"]})",
         "invalid length 1, expected struct ClientCredentialsConfig with 6 elements", nullptr},
        // A list ending before authorize_endpoint names position 3, not 2.
        {R"({"client_credentials":["i","t"]})",
         "invalid length 3, expected struct ClientCredentialsConfig with 6 elements", nullptr},
        {R"({"client_credentials":["i","t","a"]})",
         "invalid length 3, expected struct ClientCredentialsConfig with 6 elements", nullptr},
        {R"({"client_credentials":["i","t","a","c"]})",
         "invalid length 4, expected struct ClientCredentialsConfig with 6 elements", nullptr},
        {R"({"client_credentials":["i","t","a","c",null]})",
         "invalid length 5, expected struct ClientCredentialsConfig with 6 elements", nullptr},
        {R"({"client_credentials":["i","t","a","c",null,null,null]})", "trailing characters",
         "invalid length 7, expected 6 elements in sequence"},
        {R"({"client_credentials":{"client_id":"x","scopes":"read"}})",
         "invalid type: string \"read\", expected a sequence", nullptr},
        {R"({"client_credentials":{"client_id":"x","scopes":["a",2]}})",
         "invalid type: integer `2`, expected a string", nullptr},
    });
}

TEST(ConnectorMessages, Output) {
    check_messages<Output>({
        {R"({"postgres":{}})", "unknown variant `postgres`, expected `snowflake`",
         "unknown variant `postgres`, expected one of snowflake"},
        {R"("snowflake")", "invalid type: unit variant, expected newtype variant", nullptr},
        {R"("s3")", "unknown variant `s3`, expected `snowflake`",
         "unknown variant `s3`, expected one of snowflake"},
        {R"({"snowflake":{"table":"t","schema":"s","datasource":"d"},"x":1})", "expected value",
         "invalid value: map, expected map with a single key"},
        {R"({})", "expected value", "invalid value: map, expected map with a single key"},
        {R"(["snowflake"])", "expected value", "invalid type: sequence, expected string or map"},
        {R"(7)", "expected value", "invalid type: integer `7`, expected string or map"},
        {R"(null)", "expected value", "invalid type: null, expected string or map"},
        {R"({"snowflake":null})", "invalid type: null, expected struct DbOutput", nullptr},
        {R"({"snowflake":"t"})", "invalid type: string \"t\", expected struct DbOutput", nullptr},
        {R"({"snowflake":["t","s"]})", "invalid length 2, expected struct DbOutput with 3 elements",
         nullptr},
        {R"({"snowflake":["t","s","d","x"]})", "trailing characters",
         "invalid length 4, expected 3 elements in sequence"},
        {R"({"snowflake":{"table":"t","datasource":"d"}})", "missing field `schema`", nullptr},
        {R"({"snowflake":{}})", "missing field `table`", nullptr},
        {R"({"snowflake":{"table":"t","table":"u","schema":"s","datasource":"d"}})",
         "duplicate field `table`", "duplicate entry with key \"table\""},
        {R"({"snowflake":{"table":5,"schema":"s","datasource":"d"}})",
         "invalid type: integer `5`, expected a string", nullptr},
        {R"({"snowflake":{"table":"","schema":"","datasource":""}})", "<ok>", nullptr},
    });
}

}  // namespace
}  // namespace zinth_config::config_models::testing
