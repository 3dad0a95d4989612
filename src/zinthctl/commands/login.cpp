#include "zinthctl/commands/login.hpp"

#include <ostream>

#include "zinth_commons/terminal_text.hpp"
#include "zinthctl/auth/jwt.hpp"
#include "zinthctl/session.hpp"
#include "zinthctl_config/credentials.hpp"
#include "zinthctl_config/resolve.hpp"
#include "zinthctl_config/store.hpp"

namespace zinthctl::commands::login {
namespace {

using zinthctl_config::ConfigError;

// "2026-12-16T10:00:00.123+00:00" -> "2026-12-16 10:00:00 UTC": the stored instant in whole
// seconds.
std::string display_time(const std::string& rfc3339) {
    return rfc3339.substr(0, 10) + " " + rfc3339.substr(11, 8) + " UTC";
}

std::expected<void, ConfigError> migrate_old_credentials(std::ostream& err) {
    auto dir = zinthctl_config::config_dir();
    if (!dir) return std::unexpected(dir.error());
    return zinthctl_config::migrate_credentials_if_needed(*dir, &err);
}

}  // namespace

std::expected<void, ConfigError> run(const zinthctl_config::ZinthCtlConfig& config,
                                     const std::optional<std::string>& context,
                                     http::Client& client, std::ostream& out, std::ostream& err,
                                     const auth::FlowClock& clock) {
    auto resolved = zinthctl_config::resolve_context(context, config);
    if (!resolved) return std::unexpected(resolved.error());
    const auto& oidc = resolved->settings->oidc;
    if (!oidc)
        return std::unexpected(ConfigError::auth(
            "OIDC not configured for context '" + resolved->name +
                "'. Set oidc.issuer and oidc.clientId, or use --token for static tokens.",
            std::nullopt));
    // The tokens must be storable before the user is sent through the sign-in.
    if (auto fit = zinthctl_config::check_context_name(resolved->name); !fit)
        return std::unexpected(fit.error());
    if (auto migrated = migrate_old_credentials(err); !migrated)
        return std::unexpected(migrated.error());
    if (auto storable = zinthctl_config::check_credentials_for(resolved->name, *oidc, &err);
        !storable)
        return std::unexpected(storable.error());

    auto answer = auth::device_authorization_flow(*oidc, client, out, clock);
    if (!answer) return std::unexpected(answer.error());

    zinthctl_config::Credentials credentials{
        answer->access_token, answer->refresh_token,
        zinthctl_config::expires_at_from(answer->expires_in, answer->received_at)};
    if (auto saved =
            zinthctl_config::save_credentials_for(resolved->name, *oidc, credentials, &err);
        !saved)
        return std::unexpected(saved.error());

    std::string subject =
        zinthctl::auth::decode_jwt_field(answer->access_token, "sub").value_or("<unknown>");
    out << "Logged in as " << zinth_commons::printable(subject) << ". Token expires at "
        << display_time(*credentials.expires_at) << ".\n";
    return {};
}

std::expected<void, CliError> run(Session& session) {
    auto done = run(session.config(), session.flags().context, session.http(),
                    session.console().out, session.console().err);
    if (!done) return std::unexpected(CliError::from_config(done.error()));
    return {};
}

}  // namespace zinthctl::commands::login
