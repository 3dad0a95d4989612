// The OAuth 2.0 device authorization grant against a context's OpenID Connect issuer.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "http/client.hpp"
#include "zinthctl_config/config_error.hpp"
#include "zinthctl_config/types.hpp"

namespace zinthctl::auth {

using zinthctl_config::ConfigError;

// The successful poll answer.
struct DeviceTokenAnswer {
    std::string access_token;
    std::optional<std::string> refresh_token;
    std::optional<uint64_t> expires_in;
    std::chrono::system_clock::time_point received_at;
};

// The clocks and the wait between polls; tests replace them.
struct FlowClock {
    std::function<std::chrono::steady_clock::time_point()> now = [] {
        return std::chrono::steady_clock::now();
    };
    std::function<std::chrono::system_clock::time_point()> wall_now = [] {
        return std::chrono::system_clock::now();
    };
    std::function<void(std::chrono::seconds)> sleep;  // std::this_thread::sleep_for when empty
};

inline constexpr const char* DEFAULT_SCOPE = "openid organization:*";
inline constexpr uint64_t DEFAULT_INTERVAL = 5;
inline constexpr uint64_t MIN_INTERVAL = 1;  // polls never come closer than this
inline constexpr uint64_t DEFAULT_DEVICE_CODE_LIFETIME = 600;
inline constexpr uint64_t SLOW_DOWN_STEP = 5;

// Discovery, device authorization, the instructions on `out`, then polling until the user
// approves, denies or the code expires. Requests go through `client`. Every failure is of
// the Auth kind.
std::expected<DeviceTokenAnswer, ConfigError> device_authorization_flow(
    const zinthctl_config::OidcConfig& oidc, http::Client& client, std::ostream& out,
    const FlowClock& clock = {});

}  // namespace zinthctl::auth
