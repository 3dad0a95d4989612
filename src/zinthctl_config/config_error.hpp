// The error of the configuration layer: a message and, where there is one, the text of the
// error that caused it. Shown as the message alone, or as message, ": " and the source.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace zinthctl_config {

// What kind of failure this is; the command layer picks its own error class from it:
//   Io, Message      -> CliError::Io
//   Parse, Config    -> CliError::Config
//   Serialize        -> CliError::Serialization
//   Auth             -> CliError::Auth
//   MissingArgument  -> CliError::MissingArgument
// Io, Parse, Serialize and Auth carry a source; Message, Config and MissingArgument do not.
enum class ConfigErrorKind {
    Io,               // an operating-system I/O failure
    Message,          // a message alone (e.g. "cannot determine home directory")
    Parse,            // a configuration or credentials file that does not read
    Serialize,        // the YAML writer failed
    Auth,             // the OIDC token client failed (source: its error text)
    Config,           // a wrong or missing setting found while resolving one
    MissingArgument,  // a value the command needs is nowhere to be found
};

struct ConfigError {
    ConfigErrorKind kind = ConfigErrorKind::Message;
    std::string message;
    std::optional<std::string> source;

    // The error's only text: the message, then ": " and the source when there is one.
    std::string text() const { return source ? message + ": " + *source : message; }

    static ConfigError io(std::string message, std::string source) {
        return {ConfigErrorKind::Io, std::move(message), std::move(source)};
    }
    static ConfigError plain(std::string message) {
        return {ConfigErrorKind::Message, std::move(message), std::nullopt};
    }
    static ConfigError parse(std::string message, std::string source) {
        return {ConfigErrorKind::Parse, std::move(message), std::move(source)};
    }
    static ConfigError serialize(std::string message, std::string source) {
        return {ConfigErrorKind::Serialize, std::move(message), std::move(source)};
    }
    static ConfigError auth(std::string message, std::optional<std::string> source) {
        return {ConfigErrorKind::Auth, std::move(message), std::move(source)};
    }
    static ConfigError config(std::string message) {
        return {ConfigErrorKind::Config, std::move(message), std::nullopt};
    }
    static ConfigError missing_argument(std::string message) {
        return {ConfigErrorKind::MissingArgument, std::move(message), std::nullopt};
    }
};

}  // namespace zinthctl_config
