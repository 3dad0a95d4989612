// Reading the configuration and credentials records from a value tree and writing them
// through a codec::Writer. Messages name what is wrong and where, never a value.
#pragma once

#include <expected>
#include <string>

#include "codec/record.hpp"
#include "codec/value.hpp"
#include "codec/writer.hpp"
#include "zinthctl_config/store.hpp"
#include "zinthctl_config/types.hpp"

namespace codec {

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

struct ReadError {
    std::string what;  // e.g. "missing field `issuer`"
    codec::Position position;

    // "<what> at line L column C", or `what` alone when the position is unknown.
    std::string describe() const;
};

template <class T>
using Read = std::expected<T, ReadError>;

// Every scalar of these trees is text (or null): the files are read with untyped scalars.
Read<ZinthCtlConfig> read_config(codec::ValueRef root);
Read<ContextConfig> read_context(codec::ValueRef value);

void write_config(const ZinthCtlConfig& config, Form form, codec::Writer& out);
void write_context(const ContextConfig& context, Form form, codec::Writer& out);

// How the files' records are read: straight from untyped YAML, messages that never quote a
// value, keys that must be text. A repeated context name keeps its last value (the YAML
// reader refuses repeated keys before that).
inline constexpr codec::ReadContext FILE_READING{codec::Path::YamlDirect, true, true};

}  // namespace zinthctl_config::records
