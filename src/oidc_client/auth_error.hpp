// The error of the OIDC token client.
#pragma once

#include <string>

namespace oidc_client {

// Carries one failure of the token client as a kind and a text. The constructor is private, so an
// error is made through the factory functions, which pair each kind with its message. The stored
// message has no prefix; display adds the one that fits the kind, so token_fetch("Request failed")
// shows as "Failed fetching token: Request failed". For NoTokenEndpoint the message is empty and
// display supplies the whole text.
class AuthError {
  public:
    enum class Kind { Other, TokenFetch, Discovery, NoTokenEndpoint };

    static AuthError other(std::string message) {
        return AuthError(Kind::Other, std::move(message));
    }
    static AuthError token_fetch(std::string message) {
        return AuthError(Kind::TokenFetch, std::move(message));
    }
    static AuthError discovery(std::string message) {
        return AuthError(Kind::Discovery, std::move(message));
    }
    static AuthError no_token_endpoint() { return AuthError(Kind::NoTokenEndpoint, {}); }

    Kind kind() const { return kind_; }
    const std::string& message() const { return message_; }

    // The error's only text, as shown to the user.
    std::string display() const {
        switch (kind_) {
            case Kind::TokenFetch:
                return "Failed fetching token: " + message_;
            case Kind::Discovery:
                return "OIDC discovery failed: " + message_;
            case Kind::NoTokenEndpoint:
                return "No token endpoint configured: set token_endpoint, issuer, or "
                       "authorize_endpoint";
            // Leaves the switch so that the message is returned without a prefix.
            case Kind::Other:
                break;
        }
        return message_;
    }

  private:
    AuthError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

    Kind kind_;
    std::string message_;
};

}  // namespace oidc_client
