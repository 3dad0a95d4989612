// The configuration and credentials records, declared once on the codec. Their files are
// read with untyped scalars (every scalar a text or a null) and hold secrets, so they are
// read with FILE_READING: a message names the kind of a wrong value and where it is, never
// the value.
#pragma once

#include "codec/record.hpp"
#include "codec/writer.hpp"
#include "zinthctl_config/store.hpp"
#include "zinthctl_config/types.hpp"

namespace codec {

template <>
struct Schema<zinthctl_config::OidcConfig>
    : Record<zinthctl_config::OidcConfig, "OidcConfig",
             F<"issuer", &zinthctl_config::OidcConfig::issuer>,
             F<"clientId", &zinthctl_config::OidcConfig::client_id>,
             Expect<"scopes", &zinthctl_config::OidcConfig::scopes, Kind::List,
                    "a sequence of strings">,
             Skip<"clientSecret", &zinthctl_config::OidcConfig::client_secret>> {
    static constexpr RecordReading reading{"a map of OIDC settings"};
};

template <>
struct Schema<zinthctl_config::AuthConfig>
    : Record<zinthctl_config::AuthConfig, "AuthConfig",
             F<"token", &zinthctl_config::AuthConfig::token>,
             F<"tokenCommand", &zinthctl_config::AuthConfig::token_command>> {
    static constexpr RecordReading reading{"a map of token settings"};
};

template <>
struct Schema<zinthctl_config::ContextConfig>
    : Record<zinthctl_config::ContextConfig, "ContextConfig",
             F<"server", &zinthctl_config::ContextConfig::server>,
             F<"defaultTenant", &zinthctl_config::ContextConfig::default_tenant>,
             F<"oidc", &zinthctl_config::ContextConfig::oidc>,
             F<"auth", &zinthctl_config::ContextConfig::auth>> {
    static constexpr RecordReading reading{"a map of context settings", true};
};

template <>
struct Schema<zinthctl_config::ZinthCtlConfig>
    : Record<zinthctl_config::ZinthCtlConfig, "ZinthCtlConfig",
             F<"currentContext", &zinthctl_config::ZinthCtlConfig::current_context>,
             Expect<"contexts", &zinthctl_config::ZinthCtlConfig::contexts, Kind::Map,
                    "a map of contexts">> {
    static constexpr RecordReading reading{"a map with `currentContext` and `contexts`", true};
};

// One context's credentials file: no document at all is an error of its own (see
// credentials.cpp), a null one is no map of credentials.
template <>
struct Schema<zinthctl_config::Credentials>
    : Record<zinthctl_config::Credentials, "Credentials",
             F<"accessToken", &zinthctl_config::Credentials::access_token>,
             F<"refreshToken", &zinthctl_config::Credentials::refresh_token>,
             F<"expiresAt", &zinthctl_config::Credentials::expires_at>> {
    static constexpr RecordReading reading{"a map of credentials"};
};

template <>
struct Schema<zinthctl_config::CredentialsStore>
    : Record<zinthctl_config::CredentialsStore, "CredentialsStore",
             Expect<"contexts", &zinthctl_config::CredentialsStore::contexts, Kind::Map,
                    "a map of contexts">> {
    static constexpr RecordReading reading{"a map with `contexts`", true};
};

}  // namespace codec

namespace zinthctl_config::records {

// How the files' records are read: from a YAML tree of untyped plain scalars, with messages
// that never quote a value and keys that must be text. A repeated context name keeps its
// last value (the YAML reader refuses repeated keys before that).
inline constexpr codec::ReadContext FILE_READING{codec::Path::YamlUntyped, true, true};

// The password of a URL's user-info ("scheme://user:password@host") replaced by MASK in
// place; the user name and the rest of the URL stay. A URL without a password is unchanged.
// The user-info is taken to reach the last "@", since a password may hold "/", "?" or "#".
void mask_url_password(std::string& url);

// The configuration as its file holds it, or for display with every secret (`clientSecret`,
// `token`, the password of a `server` or `issuer` URL) replaced by MASK.
void write_config(const ZinthCtlConfig& config, Form form, codec::Writer& out);

}  // namespace zinthctl_config::records
