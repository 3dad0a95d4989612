// The records of the configuration file and of the credentials files.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zinthctl_config {

// OpenID Connect settings of a context. `issuer` and `clientId` are required in the file.
struct OidcConfig {
    std::string issuer;
    std::string client_id;
    std::optional<std::vector<std::string>> scopes;
    std::optional<std::string> client_secret;  // left out of the file when absent

    bool operator==(const OidcConfig&) const = default;
};

// Settings for a bearer token obtained without signing in.
struct AuthConfig {
    std::optional<std::string> token;
    std::optional<std::string> token_command;

    bool operator==(const AuthConfig&) const = default;
};

// The settings of one named context.
struct ContextConfig {
    std::optional<std::string> server;
    std::optional<std::string> default_tenant;
    std::optional<OidcConfig> oidc;
    std::optional<AuthConfig> auth;

    // A deep copy; the records own all their texts, so a copy shares nothing.
    ContextConfig clone() const { return *this; }
    bool operator==(const ContextConfig&) const = default;
};

// The configuration file. std::map<std::string, ...> keeps names in ascending byte order.
struct ZinthCtlConfig {
    std::optional<std::string> current_context;
    std::map<std::string, ContextConfig> contexts;

    bool operator==(const ZinthCtlConfig&) const = default;
};

// One context's sign-in result. `expires_at` is RFC 3339 text, parsed only by is_expired.
struct Credentials {
    std::string access_token;
    std::optional<std::string> refresh_token;
    std::optional<std::string> expires_at;

    bool operator==(const Credentials&) const = default;
};

// The older single credentials file: every context's credentials in one map. Read only.
struct CredentialsStore {
    std::map<std::string, Credentials> contexts;
};

}  // namespace zinthctl_config
