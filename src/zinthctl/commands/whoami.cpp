#include "zinthctl/commands/whoami.hpp"

#include <fmt/format.h>

#include <optional>
#include <ostream>
#include <string>

#include "codec/record.hpp"
#include "oidc_client/json_text.hpp"
#include "zinth_commons/terminal_text.hpp"
#include "zinth_commons/try.hpp"
#include "zinthctl/auth/jwt.hpp"
#include "zinthctl/output/tables.hpp"
#include "zinthctl/session.hpp"

namespace zinthctl::commands::whoami {
namespace {

// Years 0000 to 9999: what a date in "%Y-%m-%d" can show.
constexpr int64_t EARLIEST_EXP = -62'167'219'200;  // 0000-01-01T00:00:00Z
constexpr int64_t LATEST_EXP = 253'402'300'799;    // 9999-12-31T23:59:59Z

// The claims shown. A claim of another type counts as missing; "exp" is a whole number of
// seconds in the signed 64-bit range.
struct Claims {
    std::optional<std::string> sub;
    std::optional<std::string> iss;
    std::optional<int64_t> exp;
};

}  // namespace
}  // namespace zinthctl::commands::whoami

template <>
struct codec::Schema<zinthctl::commands::whoami::Claims>
    : codec::Record<zinthctl::commands::whoami::Claims, "Claims",
                    codec::Lenient<"sub", &zinthctl::commands::whoami::Claims::sub>,
                    codec::Lenient<"iss", &zinthctl::commands::whoami::Claims::iss>,
                    codec::Lenient<"exp", &zinthctl::commands::whoami::Claims::exp>> {};

namespace zinthctl::commands::whoami {
namespace {

// "exp" counts only within the calendar's reach.
std::optional<int64_t> expiry(const Claims& claims) {
    if (!claims.exp || *claims.exp < EARLIEST_EXP || *claims.exp > LATEST_EXP) return std::nullopt;
    return claims.exp;
}

// "YYYY-MM-DD HH:MM:SS UTC" of a claim's seconds.
std::string format_utc(int64_t seconds) {
    return output::described_time(
        zinth_commons::Instant{std::chrono::sys_seconds{std::chrono::seconds(seconds)}});
}

// Expiry minus now in whole seconds, truncated toward zero.
int64_t seconds_left(int64_t exp, std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    auto whole = floor<seconds>(now);
    bool fraction = now > whole;
    int64_t difference = exp - whole.time_since_epoch().count();
    return (fraction && difference >= 1) ? difference - 1 : difference;
}

std::string expiry_line(std::optional<int64_t> exp, std::chrono::system_clock::time_point now) {
    if (!exp) return "Token expires: <no exp claim>\n";
    int64_t left = seconds_left(*exp, now);
    if (left > 0)
        return fmt::format("Token expires: {} (in {} minutes)\n", format_utc(*exp), left / 60);
    return fmt::format("Token expired: {} ({} minutes ago)\n", format_utc(*exp), -left / 60);
}

}  // namespace

std::expected<void, zinthctl_config::ConfigError> run(std::string_view token, std::ostream& out,
                                                      std::chrono::system_clock::time_point now) {
    auto payload = zinthctl::auth::decode_jwt_payload(token);
    if (!payload) return std::unexpected(payload.error());
    auto claims = oidc_client::read_lenient<Claims>(payload->root());
    auto claim_or = [&](std::string_view first, std::string_view second) {
        auto value = zinthctl::auth::claim_text(payload->root(), first);
        if (!value) value = zinthctl::auth::claim_text(payload->root(), second);
        return value.value_or("<none>");
    };
    // Claims are whatever the token's issuer put there: shown with control characters escaped.
    using zinth_commons::printable;
    out << "Subject:       " << printable(claims.sub.value_or("<unknown>")) << "\n"
        << "Issuer:        " << printable(claims.iss.value_or("<unknown>")) << "\n"
        << "Roles:         " << printable(claim_or("realm_access", "roles")) << "\n"
        << "Organizations: " << printable(claim_or("organization", "groups")) << "\n"
        << expiry_line(expiry(claims), now);
    return {};
}

std::expected<void, CliError> run(Session& session) {
    ZINTH_TRY(session.connect());
    auto done = run(session.token(), session.console().out);
    if (!done) return std::unexpected(CliError::from_config(done.error()));
    return {};
}

}  // namespace zinthctl::commands::whoami
