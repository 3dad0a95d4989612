/*
 * Builds errors from server, HTTP and system failures and renders them as text. The factories fix
 * the kind when the error arises, and text() later chooses the prefix from that kind alone.
 */
#include "zinthctl/errors.hpp"

#include <fmt/format.h>

#include "zinth_commons/terminal_text.hpp"

namespace zinthctl {

// Status 404, code "missing" and message "no node" of kind Api give "API error (404 missing): no
// node"; the other kinds leave status and code out.
std::string CliError::text() const {
    switch (kind) {
        case Kind::Api:
            return fmt::format("API error ({} {}): {}", status, code, message);
        case Kind::Connection:
            return fmt::format("connection failed: {}", message);
        case Kind::Http:
            return fmt::format("HTTP error: {}", message);
        case Kind::Config:
            return fmt::format("config error: {}", message);
        case Kind::Manifest:
            return fmt::format("manifest parse error: {}", message);
        case Kind::Io:
            return fmt::format("I/O error: {}", message);
        case Kind::MissingArgument:
            return fmt::format("missing argument: {}", message);
        case Kind::Serialization:
            return fmt::format("serialization error: {}", message);
        case Kind::Auth:
            return fmt::format("auth error: {}", message);
        case Kind::Message:
            // Leaves the switch so that the bare message is returned, without a prefix.
            break;
    }
    return message;
}

CliError CliError::api(uint16_t status, std::string code, std::string message) {
    // Both come from the server: a long error page is quoted in part.
    CliError error = of(Kind::Api, zinth_commons::shortened(message));
    error.status = status;
    error.code = zinth_commons::shortened(code);
    return error;
}

CliError CliError::from_http(const http::HttpError& error) {
    switch (error.kind) {
        case http::HttpError::Kind::Connect:
            return connection(error.message);
        case http::HttpError::Kind::Timeout:
            // The final text carries both prefixes: "connection failed: request timed out: " and
            // then the client's message.
            return connection("request timed out: " + error.message);
        case http::HttpError::Kind::Other:
            break;
    }
    return http(error.message);
}

CliError CliError::from_os_error(int error_number) {
    return io(os_error_text(error_number));
}

}  // namespace zinthctl
