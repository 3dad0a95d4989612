#include <gtest/gtest.h>
#include <openssl/rand.h>

#include <sstream>

#include "fixtures.hpp"

namespace zinth_config::config_models::testing {
namespace {

using namespace zinth_commons::encryption;

// The secret texts of the samples.
const char* const SECRETS[] = {"postgresql://app:pw@db:5432/app", "s3cr3t-pw", "MIIB",
                               "cl1ent-s3cret"};

void expect_no_secret(const std::string& text) {
    for (const char* secret : SECRETS) EXPECT_EQ(text.find(secret), std::string::npos) << text;
}

void install_random_keys() {
    Key key;
    ASSERT_EQ(RAND_bytes(key.data(), static_cast<int>(key.size())), 1);
    ENCRYPTION_KEYS.replace(EncryptionKeys{key, std::nullopt});
}

TEST(ConnectorSecrets, PassThroughKeepsStoredFormsUnchangedBothWays) {
    ModeGuard mode(MODE_PASS_THROUGH);
    const std::string stored = "enc:v1:AAAAAAAAAAAAAAAA:not-even-base64";
    const std::string json =
        R"({"graph_ql":{"reader_script":"r","host":"h","transform":"t","headers":{},)"
        R"("auth":{"client_credentials":{"issuer":null,"token_endpoint":null,)"
        R"("client_id":"c","client_secret":")" +
        stored + R"(","scopes":null}}}})";
    auto connector = codec::read_json_text<PythonConnector>(json);
    ASSERT_TRUE(connector.has_value()) << connector.error().message;
    const auto& auth = *std::get<PythonConnector::GraphQl>(connector->value).auth;
    EXPECT_EQ(std::get<HttpAuth::ClientCredentials>(auth.value).config.client_secret->text(),
              stored);
    EXPECT_EQ(*checked_write_json(*connector), json);
    PythonConnector copy = *connector;
    EXPECT_EQ(*checked_write_json(copy), json);
}

TEST(ConnectorSecrets, DebugTextRedactsEverySecret) {
    for (const auto& [name, connector] : sample_connectors()) {
        std::ostringstream out;
        out << connector;
        expect_no_secret(out.str());
        expect_no_secret(::testing::PrintToString(connector));
    }
    std::ostringstream out;
    out << postgres_without_scripts();
    EXPECT_EQ(
        out.str(),
        R"({"postgres":{"reader_script":null,"writer_script":null,"connection_string":"***"}})");
    std::ostringstream details;
    details << SnowflakeConnectionDetails{.password = EncryptedString("s3cr3t-pw")};
    EXPECT_NE(details.str().find(R"("password":"***","private_key":null)"), std::string::npos);
}

TEST(ConnectorSecrets, DebugTextNeverEncryptsOrFails) {
    ModeGuard mode(2);  // encrypting, with no key
    std::ostringstream out;
    out << snowflake_connector();
    EXPECT_NE(out.str().find(R"("password":"***")"), std::string::npos);
}

TEST(ConnectorSecrets, ReadErrorsNeverShowASecretValue) {
    ModeGuard mode(MODE_PASS_THROUGH);
    // A secret given as a number in a manifest (unquoted YAML digits) is named by kind alone.
    EXPECT_EQ(manifest_error<PythonConnector>(R"({"postgres":{"connection_string":987654321}})"),
              "invalid type: integer, expected a string");
    EXPECT_EQ(
        json_error<SnowflakeConnectionDetails>(
            R"({"account":"a","warehouse":"w","database":"d","user":"u","host":"h","password":true})"),
        "invalid type: boolean, expected a string");
    EXPECT_EQ(
        json_error<HttpAuth>(R"({"client_credentials":{"client_id":"c","client_secret":12.5}})"),
        "invalid type: floating point, expected a string");
    EXPECT_EQ(
        json_error<HttpAuth>(R"({"client_credentials":{"client_id":"c","client_secret":["x"]}})"),
        "invalid type: sequence, expected a string");
}

TEST(ConnectorSecrets, EncryptingModeEncryptsOnWriteAndDecryptsOnRead) {
    ModeGuard mode(2);
    install_random_keys();
    PythonConnector connector = snowflake_connector();
    for (const auto& text :
         {*checked_write_json(connector), *checked_write_json_pretty(connector)}) {
        expect_no_secret(text);
        EXPECT_NE(text.find("enc:v1:"), std::string::npos);
        auto back = codec::read_json_text<PythonConnector>(text);
        ASSERT_TRUE(back.has_value()) << back.error().message;
        EXPECT_EQ(*back, connector);
    }
}

TEST(ConnectorSecrets, EncryptingModeWithoutKeysFailsTheWholeWrite) {
    ModeGuard mode(2);
    auto written = checked_write_json(graph_ql_connector());
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().message, "ZINTH_ENCRYPTION_KEY not set");
    // Records without a secret still write.
    EXPECT_TRUE(checked_write_json(http_connector()).has_value());
    EXPECT_TRUE(checked_write_json(snowflake_output()).has_value());
    // A stored form cannot be read without a key; other texts read unchanged.
    EXPECT_EQ(json_error<PythonConnector>(
                  R"({"postgres":{"connection_string":"enc:v1:AAAAAAAAAAAAAAAA:AAAA"}})"),
              "ZINTH_ENCRYPTION_KEY not set");
    EXPECT_EQ(json_error<PythonConnector>(R"({"postgres":{"connection_string":"enc:v1"}})"),
              "<ok>");
}

TEST(ConnectorSecretsDeathTest, UncheckedWriterCannotLoseASecretWriteFailure) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ModeGuard mode(2);
    EXPECT_DEATH(codec::write_json(postgres_without_scripts()),
                 "cannot write a secret field: ZINTH_ENCRYPTION_KEY not set");
}

TEST(ConnectorSecrets, UndecryptableStoredFormFailsTheRecordWithTheCipherText) {
    ModeGuard mode(2);
    install_random_keys();
    EXPECT_EQ(json_error<PythonConnector>(R"({"postgres":{"connection_string":"enc:v1:x"}})"),
              "Invalid encrypted format");
    EXPECT_EQ(
        json_error<PythonConnector>(
            R"({"postgres":{"connection_string":"enc:v1:AAAAAAAAAAAAAAAA:AAAAAAAAAAAAAAAAAAAAAAAA"}})"),
        "Decryption failed: neither primary nor previous key could decrypt");
}

}  // namespace
}  // namespace zinth_config::config_models::testing
