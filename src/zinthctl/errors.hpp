// CliError: the one error type of the command layer. Every failed command ends as one of
// these, printed as one "Error:" line with exit status 1.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "http/client.hpp"
#include "zinth_commons/os_error.hpp"

namespace zinthctl_config {
struct ConfigError;
}

namespace zinthctl {

struct CliError {
    enum class Kind {
        Api,              // "API error ({} {}): {}": status, code, message
        Connection,       // "connection failed: {}"
        Http,             // "HTTP error: {}"
        Config,           // "config error: {}"
        Manifest,         // "manifest parse error: {}"
        Io,               // "I/O error: {}"
        MissingArgument,  // "missing argument: {}"
        Serialization,    // "serialization error: {}"
        Auth,             // "auth error: {}"
        Message,          // the message as it is
    };

    Kind kind = Kind::Io;
    std::string message;
    uint16_t status = 0;  // Api only
    std::string code;     // Api only

    // The text shown after "Error: ", without a trailing newline.
    std::string text() const;

    static CliError of(Kind kind, std::string message) {
        CliError error;
        error.kind = kind;
        error.message = std::move(message);
        return error;
    }
    // The code and message come from the server: each is shortened when long.
    static CliError api(uint16_t status, std::string code, std::string message);
    static CliError connection(std::string message) {
        return of(Kind::Connection, std::move(message));
    }
    static CliError http(std::string message) { return of(Kind::Http, std::move(message)); }
    static CliError config(std::string message) { return of(Kind::Config, std::move(message)); }
    static CliError manifest(std::string message) { return of(Kind::Manifest, std::move(message)); }
    static CliError io(std::string message) { return of(Kind::Io, std::move(message)); }
    static CliError missing_argument(std::string message) {
        return of(Kind::MissingArgument, std::move(message));
    }
    static CliError serialization(std::string message) {
        return of(Kind::Serialization, std::move(message));
    }
    static CliError auth(std::string message) { return of(Kind::Auth, std::move(message)); }
    // A failure whose message names it whole, without a kind's prefix.
    static CliError plain(std::string message) { return of(Kind::Message, std::move(message)); }

    // Connect failures and time-outs are connection failures; a time-out says so first.
    static CliError from_http(const http::HttpError& error);
    // The system's description of the error number and the number itself.
    static CliError from_os_error(int error_number);
    // The configuration store's error, by its kind.
    static CliError from_config(const zinthctl_config::ConfigError& error);

    bool operator==(const CliError&) const = default;
};

using zinth_commons::os_error_text;

}  // namespace zinthctl
