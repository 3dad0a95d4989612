// The connector configuration a data source carries and the output configuration an
// output carries, declared once for every written form and both readers.
//
// Written with zinth_commons::encryption::checked_write_json / _json_pretty / _yaml (a
// secret's writer can fail in the encrypting mode); read with codec::read_json_text<T>
// from JSON text, or codec::read<T>(node, {codec::Path::YamlTyped}) from a parsed
// manifest. Copies are plain value copies: secrets are copied as the text they hold.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "codec/compiled.hpp"
#include "connector_config/reading.hpp"
#include "zinth_commons/secret_codec.hpp"

namespace zinth_config::config_models {

using zinth_commons::encryption::EncryptedString;

// Every member has a default initializer, so designated initializers may name only the
// fields they set.

struct SnowflakeConnectionDetails {
    // The plain strings cannot say "not given": a default-constructed value holds empty texts
    // here, while the optional members below keep absent apart from empty.
    std::string account{};
    std::string warehouse{};
    std::string database{};
    std::string user{};
    // Nothing in this type ties the two secrets and private_key_file together: none, one or
    // several may be set, so code that picks a login method has to decide the precedence itself.
    std::optional<EncryptedString> password{};
    std::optional<EncryptedString> private_key{};
    std::optional<std::string> private_key_file{};
    std::optional<std::string> schema{};
    std::string host{};
    // The type limits the value to 0 to 65535, and an absent port differs from port 0.
    std::optional<uint16_t> port{};
    // Holds three states: absent, false and true. Testing the optional itself tells only whether a
    // value is present, so `if (ssl_skip_verify)` is also taken for a present false; read the bool
    // inside it.
    std::optional<bool> ssl_skip_verify{};

    // Compares member by member in declaration order, the secrets by EncryptedString's own
    // comparison. An absent optional equals only another absent one, so a missing schema and an
    // empty schema make two values unequal.
    bool operator==(const SnowflakeConnectionDetails&) const = default;
};

struct ClientCredentialsConfig {
    std::optional<std::string> issuer{};
    std::optional<std::string> token_endpoint{};
    std::optional<std::string> authorize_endpoint{};  // left out of the written forms when absent
    std::string client_id{};
    std::optional<EncryptedString> client_secret{};
    // An absent list and a present empty list are different values, and equality tells them apart.
    // The order of the scopes counts too.
    std::optional<std::vector<std::string>> scopes{};

    bool operator==(const ClientCredentialsConfig&) const = default;
};

// Authentication of the GraphQL and HTTP connectors; client credentials is its only kind.
struct HttpAuth {
    // Wraps the configuration in a type of its own, so that a Schema specialization can give this
    // alternative its written tag without changing how ClientCredentialsConfig is described
    // elsewhere.
    struct ClientCredentials {
        ClientCredentialsConfig config{};
        bool operator==(const ClientCredentials&) const = default;
    };
    // A default-constructed HttpAuth already holds ClientCredentials with its default members. "No
    // authentication" is therefore expressed by the absent std::optional<HttpAuth> in the
    // connectors, not by an empty HttpAuth.
    std::variant<ClientCredentials> value;

    bool operator==(const HttpAuth&) const = default;
};

// Request headers by name, kept and written in ascending byte order of the names
// (case-sensitive: "Accept" and "accept" are two headers).
struct HeaderMap : std::map<std::string, std::string> {
    using std::map<std::string, std::string>::map;
};

// A choice of exactly one connector kind. A new kind needs its struct here, an entry in the
// variant and a Schema specialization with its tag further down, placed before the declaration of
// the whole enum.
struct PythonConnector {
    struct Postgres {
        std::optional<std::string> reader_script{};
        std::optional<std::string> writer_script{};
        // Not optional, unlike the secrets of SnowflakeConnectionDetails, so a default-constructed
        // Postgres holds a default EncryptedString rather than none.
        EncryptedString connection_string{};
        bool operator==(const Postgres&) const = default;
    };
    struct Snowflake {
        std::optional<std::string> reader_script{};
        std::optional<std::string> writer_script{};
        SnowflakeConnectionDetails connection{};
        bool operator==(const Snowflake&) const = default;
    };
    struct GraphQl {
        std::string reader_script{};
        std::string host{};
        std::string transform{};
        // An empty map is the state without headers, as there is no separate absent state.
        HeaderMap headers{};
        std::optional<HttpAuth> auth{};
        bool operator==(const GraphQl&) const = default;
    };
    struct Http {
        std::string reader_script{};
        std::string host{};
        HeaderMap headers{};
        std::optional<HttpAuth> auth{};
        bool operator==(const Http&) const = default;
    };
    // The first alternative is the default, so a default-constructed PythonConnector is a
    // Postgres. Reordering the list changes that default and the numbers index() returns: 0 for
    // Postgres up to 3 for Http.
    std::variant<Postgres, Snowflake, GraphQl, Http> value;

    // Values of different kinds are never equal, even when the fields they share match: a GraphQl
    // and an Http with the same host, script and headers still differ.
    bool operator==(const PythonConnector&) const = default;
};

// All three are plain texts, so schema here is empty when unset, whereas the schema of
// SnowflakeConnectionDetails can be absent.
struct DbOutput {
    std::string table{};
    std::string schema{};
    std::string datasource{};

    bool operator==(const DbOutput&) const = default;
};

// The output configuration; a Snowflake table is its only kind.
struct Output {
    struct Snowflake {
        DbOutput output{};
        bool operator==(const Snowflake&) const = default;
    };
    std::variant<Snowflake> value;

    bool operator==(const Output&) const = default;
};

// Debug output: compact JSON with every secret redacted.
std::ostream& operator<<(std::ostream& out, const SnowflakeConnectionDetails& value);
std::ostream& operator<<(std::ostream& out, const ClientCredentialsConfig& value);
std::ostream& operator<<(std::ostream& out, const HttpAuth& value);
// The single alternatives, such as PythonConnector::Http, have no operator of their own here;
// stream the PythonConnector that holds them.
std::ostream& operator<<(std::ostream& out, const PythonConnector& value);
std::ostream& operator<<(std::ostream& out, const DbOutput& value);
std::ostream& operator<<(std::ostream& out, const Output& value);

}  // namespace zinth_config::config_models

namespace codec {

namespace config_models = zinth_config::config_models;

// Each F ties a written name to a member. The quoted name belongs to the written form, so renaming
// a C++ member is harmless once its pointer is updated, while changing the text changes what is
// read and written. A member added to the struct but not listed here takes part in equality but
// not in this schema.
template <>
struct Schema<config_models::SnowflakeConnectionDetails>
    : config_models::reading::Record<
          config_models::SnowflakeConnectionDetails, "SnowflakeConnectionDetails",
          F<"account", &config_models::SnowflakeConnectionDetails::account>,
          F<"warehouse", &config_models::SnowflakeConnectionDetails::warehouse>,
          F<"database", &config_models::SnowflakeConnectionDetails::database>,
          F<"user", &config_models::SnowflakeConnectionDetails::user>,
          F<"password", &config_models::SnowflakeConnectionDetails::password>,
          F<"private_key", &config_models::SnowflakeConnectionDetails::private_key>,
          F<"private_key_file", &config_models::SnowflakeConnectionDetails::private_key_file>,
          F<"schema", &config_models::SnowflakeConnectionDetails::schema>,
          F<"host", &config_models::SnowflakeConnectionDetails::host>,
          F<"port", &config_models::SnowflakeConnectionDetails::port>,
          F<"ssl_skip_verify", &config_models::SnowflakeConnectionDetails::ssl_skip_verify>> {};

// A positional list that ends before `authorize_endpoint` leaves it absent.
template <>
struct Schema<config_models::ClientCredentialsConfig>
    : config_models::reading::RecordWithList<
          config_models::ClientCredentialsConfig, "ClientCredentialsConfig", 2,
          F<"issuer", &config_models::ClientCredentialsConfig::issuer>,
          F<"token_endpoint", &config_models::ClientCredentialsConfig::token_endpoint>,
          Skip<"authorize_endpoint", &config_models::ClientCredentialsConfig::authorize_endpoint>,
          F<"client_id", &config_models::ClientCredentialsConfig::client_id>,
          F<"client_secret", &config_models::ClientCredentialsConfig::client_secret>,
          F<"scopes", &config_models::ClientCredentialsConfig::scopes>> {};

// Only the tag and a pointer to the wrapped member are given, so the C++ name `config` has no
// counterpart in the written form.
template <>
struct Schema<config_models::HttpAuth::ClientCredentials>
    : NewtypeVariant<config_models::HttpAuth::ClientCredentials, "client_credentials",
                     &config_models::HttpAuth::ClientCredentials::config> {};

// Stands after the schema of its alternative because a specialization must be declared before
// anything instantiates that template for the same type. Keep this order when adding a kind of
// authentication.
template <>
struct Schema<config_models::HttpAuth>
    : config_models::reading::Enum<config_models::HttpAuth, "HttpAuth"> {};

// Header names and values must be texts; a name given twice in JSON text keeps its
// later value.
template <>
struct Schema<config_models::HeaderMap> : Schema<std::map<std::string, std::string>> {
    using Base = Schema<std::map<std::string, std::string>>;
    // Hides the inherited read, which yields a plain std::map rather than a HeaderMap. The base
    // does all the checking; on failure its error is passed on unchanged and the map is not
    // touched, as there is none to dereference.
    static Read<config_models::HeaderMap> read(ValueRef v, const ReadContext& ctx) {
        auto map = Base::read(v, ctx);
        if (!map) return std::unexpected(std::move(map.error()));
        config_models::HeaderMap out;
        // The qualified call is needed: HeaderMap's own assignment hides the one of std::map, and
        // the inherited constructors do not allow building a HeaderMap from a bare map. The
        // entries are moved, not copied.
        out.std::map<std::string, std::string>::operator=(std::move(*map));
        return out;
    }
};

// Unlike a NewtypeVariant, which points to one wrapped member, this lists the fields of the
// alternative itself, next to its tag "postgres".
template <>
struct Schema<config_models::PythonConnector::Postgres>
    : config_models::reading::StructVariant<
          config_models::PythonConnector::Postgres, "PythonConnector::Postgres", "postgres",
          F<"reader_script", &config_models::PythonConnector::Postgres::reader_script>,
          F<"writer_script", &config_models::PythonConnector::Postgres::writer_script>,
          F<"connection_string", &config_models::PythonConnector::Postgres::connection_string>> {};

// The connection details stay a nested record under "connection" and are not merged with the two
// script fields.
template <>
struct Schema<config_models::PythonConnector::Snowflake>
    : config_models::reading::StructVariant<
          config_models::PythonConnector::Snowflake, "PythonConnector::Snowflake", "snowflake",
          F<"reader_script", &config_models::PythonConnector::Snowflake::reader_script>,
          F<"writer_script", &config_models::PythonConnector::Snowflake::writer_script>,
          F<"connection", &config_models::PythonConnector::Snowflake::connection>> {};

// The tag is "graph_ql", with an underscore. It is independent of the C++ name, and existing
// configurations depend on its exact spelling.
template <>
struct Schema<config_models::PythonConnector::GraphQl>
    : config_models::reading::StructVariant<
          config_models::PythonConnector::GraphQl, "PythonConnector::GraphQl", "graph_ql",
          F<"reader_script", &config_models::PythonConnector::GraphQl::reader_script>,
          F<"host", &config_models::PythonConnector::GraphQl::host>,
          F<"transform", &config_models::PythonConnector::GraphQl::transform>,
          F<"headers", &config_models::PythonConnector::GraphQl::headers>,
          F<"auth", &config_models::PythonConnector::GraphQl::auth>> {};

// Has the same fields as GraphQl apart from "transform", so the tag is what tells the two kinds
// apart.
template <>
struct Schema<config_models::PythonConnector::Http>
    : config_models::reading::StructVariant<
          config_models::PythonConnector::Http, "PythonConnector::Http", "http",
          F<"reader_script", &config_models::PythonConnector::Http::reader_script>,
          F<"host", &config_models::PythonConnector::Http::host>,
          F<"headers", &config_models::PythonConnector::Http::headers>,
          F<"auth", &config_models::PythonConnector::Http::auth>> {};

// HttpAuth uses its Enum directly as its Schema. Here the Enum is placed under Declaration, and
// Schema derives from Compiled, the template instantiated in config_models.cpp. Both
// specializations are needed for a type handled this way.
template <>
struct Declaration<config_models::PythonConnector>
    : config_models::reading::Enum<config_models::PythonConnector, "PythonConnector"> {};
template <>
struct Schema<config_models::PythonConnector> : Compiled<config_models::PythonConnector> {};

template <>
struct Schema<config_models::DbOutput>
    : config_models::reading::Record<config_models::DbOutput, "DbOutput",
                                     F<"table", &config_models::DbOutput::table>,
                                     F<"schema", &config_models::DbOutput::schema>,
                                     F<"datasource", &config_models::DbOutput::datasource>> {};

// The tag "snowflake" also names a connector kind, but the two belong to different enums and carry
// different contents: a DbOutput here, scripts and connection details there.
template <>
struct Schema<config_models::Output::Snowflake>
    : NewtypeVariant<config_models::Output::Snowflake, "snowflake",
                     &config_models::Output::Snowflake::output> {};

template <>
struct Declaration<config_models::Output>
    : config_models::reading::Enum<config_models::Output, "Output"> {};
// Moving another type to Compiled takes a Declaration, a Schema like this one, an extern
// declaration below and the matching instantiation in config_models.cpp.
template <>
struct Schema<config_models::Output> : Compiled<config_models::Output> {};

// Compiled once, in config_models.cpp.
extern template struct Compiled<config_models::PythonConnector>;
extern template struct Compiled<config_models::Output>;

}  // namespace codec
