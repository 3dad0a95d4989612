// The conversion from the configuration store's error, kept apart so that the rest of the
// error type does not depend on the store.
#include "zinthctl/errors.hpp"
#include "zinthctl_config/config_error.hpp"

namespace zinthctl {

CliError CliError::from_config(const zinthctl_config::ConfigError& error) {
    using Kind = zinthctl_config::ConfigErrorKind;
    switch (error.kind) {
        case Kind::Io:
        case Kind::Message:
            return io(error.text());
        case Kind::Parse:
        case Kind::Config:
            return config(error.text());
        case Kind::Serialize:
            return serialization(error.text());
        case Kind::Auth:
            return auth(error.text());
        case Kind::MissingArgument:
            return missing_argument(error.text());
    }
    return io(error.text());
}

}  // namespace zinthctl
