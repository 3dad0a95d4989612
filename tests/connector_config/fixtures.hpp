// Sample configurations of every kind, and readers that give a read's error text.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "codec/codec.hpp"
#include "connector_config/config_models.hpp"

namespace zinth_config::config_models::testing {

using zinth_commons::encryption::EncryptedString;

inline SnowflakeConnectionDetails full_snowflake_details() {
    return SnowflakeConnectionDetails{
        .account = "acme-eu",
        .warehouse = "COMPUTE_WH",
        .database = "ANALYTICS",
        .user = "loader",
        .password = EncryptedString("s3cr3t-pw"),
        .private_key =
            EncryptedString("-----BEGIN PRIVATE KEY-----\nMIIB\n-----END PRIVATE KEY-----"),
        .private_key_file = "/keys/loader.p8",
        .schema = "PUBLIC",
        .host = "acme-eu.snowflakecomputing.example",
        .port = 443,
        .ssl_skip_verify = false,
    };
}

// Only the required fields, all empty.
inline SnowflakeConnectionDetails minimal_snowflake_details() {
    return {};
}

inline ClientCredentialsConfig full_client_credentials() {
    return ClientCredentialsConfig{
        .issuer = "https://id.example/realms/r",
        .token_endpoint = "https://id.example/token",
        .authorize_endpoint = "https://id.example/authorize",
        .client_id = "connector",
        .client_secret = EncryptedString("cl1ent-s3cret"),
        .scopes = std::vector<std::string>{"read", "write"},
    };
}

inline HttpAuth auth_of(ClientCredentialsConfig config) {
    return HttpAuth{HttpAuth::ClientCredentials{std::move(config)}};
}

inline PythonConnector postgres_without_scripts() {
    return PythonConnector{PythonConnector::Postgres{
        .connection_string = EncryptedString("postgresql://app:pw@db:5432/app")}};
}

inline PythonConnector postgres_with_scripts() {
    return PythonConnector{PythonConnector::Postgres{
        .reader_script = "SELECT 1",
        .writer_script = "INSERT INTO t VALUES ($1)\n",
        .connection_string = EncryptedString("enc:v1:AAAAAAAAAAAAAAAA:AAAA")}};
}

inline PythonConnector snowflake_connector() {
    return PythonConnector{PythonConnector::Snowflake{.reader_script = "select * from t",
                                                      .writer_script = std::nullopt,
                                                      .connection = full_snowflake_details()}};
}

inline PythonConnector graph_ql_connector() {
    return PythonConnector{PythonConnector::GraphQl{
        .reader_script = "query { items { id } }",
        .host = "https://api.example/graphql",
        .transform = "$.data.items",
        .headers = HeaderMap{{"X-Trace", "1"}, {"accept", "b"}, {"Accept", "a"}},
        .auth = auth_of(full_client_credentials())}};
}

inline PythonConnector http_connector() {
    return PythonConnector{PythonConnector::Http{.reader_script = "get",
                                                 .host = "https://api.example",
                                                 .headers = {},
                                                 .auth = std::nullopt}};
}

inline Output snowflake_output() {
    return Output{Output::Snowflake{DbOutput{"RESULTS", "PUBLIC", "warehouse-ds"}}};
}

// Every sample, with a name for test messages.
inline std::vector<std::pair<std::string, PythonConnector>> sample_connectors() {
    return {
        {"postgres without scripts", postgres_without_scripts()},
        {"postgres with scripts", postgres_with_scripts()},
        {"snowflake", snowflake_connector()},
        {"snowflake minimal",
         PythonConnector{PythonConnector::Snowflake{.connection = minimal_snowflake_details()}}},
        {"graph_ql", graph_ql_connector()},
        {"graph_ql with minimal auth",
         PythonConnector{PythonConnector::GraphQl{
             .reader_script = "",
             .host = "",
             .transform = "",
             .headers = HeaderMap{{"Authorization", "Bearer x"}},
             .auth = auth_of(
                 ClientCredentialsConfig{.client_id = "", .scopes = std::vector<std::string>{}})}}},
        {"http", http_connector()},
    };
}

// Text with the reader's " at line L column C" removed.
inline std::string without_position(std::string message) {
    auto at = message.rfind(" at line ");
    if (at != std::string::npos) message.erase(at);
    return message;
}

// Reads JSON text; gives the error text without its position, or "<ok>".
template <class T>
std::string json_error(const std::string& json) {
    auto value = codec::read_json_text<T>(json);
    return value ? "<ok>" : without_position(value.error().message);
}

// Reads a YAML manifest text as the manifest reader does: typed scalars, then the record.
// JSON texts are YAML too, so the tables give one input to both readers.
template <class T>
codec::Read<T> read_as_manifest(const std::string& yaml) {
    codec::Document doc;
    codec::TextError error;
    if (!codec::read_yaml(yaml, doc, error))
        return std::unexpected(codec::ReadError{error.message});
    return codec::read<T>(doc.root(), codec::ReadContext{codec::Path::YamlTyped});
}

// The error text of a manifest read, without position, or "<ok>".
template <class T>
std::string manifest_error(const std::string& yaml) {
    auto value = read_as_manifest<T>(yaml);
    return value ? "<ok>" : value.error().message;
}

// Sets the encryption mode for one test and puts pass-through back afterwards.
class ModeGuard {
  public:
    explicit ModeGuard(uint8_t mode) { zinth_commons::encryption::ENCRYPTION_MODE.store(mode); }
    ~ModeGuard() {
        zinth_commons::encryption::ENCRYPTION_KEYS.replace(std::nullopt);
        zinth_commons::encryption::ENCRYPTION_MODE.store(
            zinth_commons::encryption::MODE_PASS_THROUGH);
    }
    ModeGuard(const ModeGuard&) = delete;
    ModeGuard& operator=(const ModeGuard&) = delete;
};

}  // namespace zinth_config::config_models::testing
