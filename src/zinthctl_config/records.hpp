// Reading the configuration and credentials records from a value tree and writing them
// through a codec::Writer. Messages name what is wrong and where, never a value.
#pragma once

#include <expected>
#include <string>

#include "codec/value.hpp"
#include "codec/writer.hpp"
#include "zinthctl_config/store.hpp"
#include "zinthctl_config/types.hpp"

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
Read<Credentials> read_credentials(codec::ValueRef root);
Read<CredentialsStore> read_credentials_store(codec::ValueRef root);

void write_config(const ZinthCtlConfig& config, Form form, codec::Writer& out);
void write_context(const ContextConfig& context, Form form, codec::Writer& out);
void write_credentials(const Credentials& credentials, codec::Writer& out);

}  // namespace zinthctl_config::records
