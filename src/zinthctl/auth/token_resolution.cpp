/*
 * Resolution walks down a chain of sources, and each source answers in one of three ways: a token
 * ends the walk, an empty result moves on to the next source, and an error ends the walk with that
 * error. Stored credentials can give all three, the client-credentials grant only a token or
 * nothing, and the token settings, being last, only a token or an error. The deadline is set on
 * the client for the whole walk and tested again between sources.
 */
#include "zinthctl/auth/token_resolution.hpp"

#include <ostream>

#include "http/client.hpp"
#include "zinth_commons/terminal_text.hpp"
#include "zinth_commons/utf8.hpp"
#include "zinth_commons/write_line.hpp"
#include "zinthctl/auth/refresh.hpp"
#include "zinthctl/auth/token_command.hpp"
#include "zinthctl_config/credentials.hpp"
#include "zinthctl_config/store.hpp"

namespace zinthctl::auth {
namespace {

using zinthctl_config::ConfigError;
using zinthctl_config::ContextConfig;
using zinthctl_config::Credentials;
using Clock = std::chrono::steady_clock;

constexpr const char* NOT_LOGGED_IN = "not logged in. Run `zinthctl login` or set --token";
constexpr const char* EXPIRED_NOTE =
    "Stored token expired. Run `zinthctl login` to re-authenticate.\n";
constexpr const char* OUT_OF_TIME = "no token within the time limit";

using Step = std::expected<std::optional<std::string>, ConfigError>;

// Without a deadline this is false; a deadline equal to the present moment counts as passed.
bool out_of_time(const Deadline& deadline) {
    return deadline && Clock::now() >= *deadline;
}

// Refreshes expired credentials and saves the result, all under the folder's lock. The
// credentials are read again once the lock is held: another command may have refreshed them
// meanwhile, and its token is then used as it is. The new tokens are saved only while the
// context still signs in as it did; whether they could be is made sure of before the
// refresh. Nothing when there is nothing to refresh with or the refresh fails (after its
// note).
Step refresh_under_lock(const std::string& context_name, const ContextConfig& context,
                        http::Client& client, std::ostream& err, const Deadline& deadline) {
    // The lock stays in this local until the function returns, so that reading, refreshing and
    // saving are one step to other commands that take it.
    auto lock = zinthctl_config::lock_config_folder({.notices = &err, .deadline = deadline});
    if (!lock) return std::unexpected(lock.error());
    auto current = zinthctl_config::load_credentials(context_name);
    if (!current) return std::unexpected(current.error());
    // The credentials can have gone while this command waited for the lock, even though the caller
    // had just loaded some.
    if (!*current) return std::nullopt;
    if (!zinthctl_config::is_expired(**current)) return (*current)->access_token;
    if (!(*current)->refresh_token) return std::nullopt;
    // The refresh spends the refresh token: its answer must not find nowhere to go.
    if (auto storable = zinthctl_config::check_credentials_for(context_name, *context.oidc, &err);
        !storable)
        return std::unexpected(storable.error());
    // Both dereferences rest on earlier checks: the caller comes here only with an OIDC section,
    // and a missing refresh token has already returned.
    auto refreshed = refresh_access_token(*context.oidc, *(*current)->refresh_token, client);
    if (!refreshed) {
        zinth_commons::write_line(
            err,
            "Token refresh failed: " + zinth_commons::printable(refreshed.error().text()) + "\n");
        // A refused refresh is not an error, so the caller can still look for another source;
        // failures of the lock or the store do end the resolution.
        return std::nullopt;
    }
    if (auto saved = zinthctl_config::save_credentials_for(context_name, *context.oidc, *refreshed);
        !saved)
        return std::unexpected(saved.error());
    return refreshed->access_token;
}

// Valid stored credentials, or expired ones refreshed and saved. Nothing (after the notes)
// when neither works out.
Step from_stored_credentials(const std::string& context_name, const ContextConfig& context,
                             http::Client& client, std::ostream& err, const Deadline& deadline) {
    auto loaded = zinthctl_config::load_credentials(context_name, &err);
    if (!loaded) return std::unexpected(loaded.error());
    if (!*loaded) return std::nullopt;
    const Credentials& stored = **loaded;
    // An unexpired token is returned without taking the lock, so the usual case never waits for
    // another command.
    if (!zinthctl_config::is_expired(stored)) return stored.access_token;

    if (stored.refresh_token && context.oidc) {
        auto refreshed = refresh_under_lock(context_name, context, client, err, deadline);
        // An error and a token both go straight back; only an empty result falls through to the
        // second look at the store.
        if (!refreshed) return refreshed;
        if (*refreshed) return refreshed;
    }
    // Another invocation may have saved fresh credentials meanwhile.
    auto reloaded = zinthctl_config::load_credentials(context_name, &err);
    // Unlike the first load, a failed reload is not returned: it counts as finding nothing fresh
    // and ends in the note.
    if (reloaded && *reloaded && !zinthctl_config::is_expired(**reloaded))
        return (*reloaded)->access_token;
    zinth_commons::write_line(err, EXPIRED_NOTE);
    return std::nullopt;
}

// Needs context.oidc to be set, which from_client_credentials checks before calling.
std::optional<std::string> client_secret(const ContextConfig& context, const Environment& env) {
    // A value that is not valid UTF-8 is passed over as if the variable were unset, and the
    // context's own secret is used.
    if (auto value = env("ZINTHCTL_CLIENT_SECRET"); value && zinth_commons::utf8::is_valid(*value))
        return value;
    return context.oidc->client_secret;
}

std::optional<std::string> from_client_credentials(const ContextConfig& context,
                                                   const Environment& env, http::Client& client,
                                                   std::ostream& err) {
    if (!context.oidc) return std::nullopt;
    auto secret = client_secret(context, env);
    // Having no secret is no failure, so no note is written: this context just does not use the
    // grant.
    if (!secret) return std::nullopt;
    auto token = client_credentials_token(*context.oidc, *secret, client);
    if (token) return *token;
    zinth_commons::write_line(err, "Client credentials auth failed: " +
                                       zinth_commons::printable(token.error().text()) + "\n");
    return std::nullopt;
}

std::expected<std::string, ConfigError> from_token_settings(const ContextConfig& context,
                                                            const Deadline& deadline) {
    if (!context.auth) return std::unexpected(ConfigError::auth(NOT_LOGGED_IN, std::nullopt));
    if (context.auth->token_command) {
        std::optional<std::chrono::milliseconds> limit;
        if (deadline) {
            // The cast drops fractions of a millisecond: with 1500.9 ms left the command gets
            // 1500, and with 0.6 ms left the limit is 0 and the command is not started.
            limit = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
            if (limit->count() <= 0)
                return std::unexpected(ConfigError::auth(OUT_OF_TIME, std::nullopt));
        }
        // Once a tokenCommand is set its result is final: a failure does not fall back to the
        // static token, and empty output is returned as an empty token.
        auto token = run_token_command(*context.auth->token_command, limit);
        if (!token) return std::unexpected(ConfigError::auth(token.error(), std::nullopt));
        return *token;
    }
    if (context.auth->token) return *context.auth->token;
    return std::unexpected(ConfigError::auth(NOT_LOGGED_IN, std::nullopt));
}

// Bounds the client's requests by the deadline while resolution runs.
class DeadlineScope {
  public:
    DeadlineScope(http::Client& client, const Deadline& deadline) : client_(client) {
        client_.set_deadline(deadline);
    }
    // Runs on each way out of resolve_token. It clears the deadline and does not bring back an
    // earlier one, so the client comes out unbounded.
    ~DeadlineScope() { client_.set_deadline(std::nullopt); }
    // A copy would clear the client's deadline when it died, while the first scope still relied on
    // it.
    DeadlineScope(const DeadlineScope&) = delete;
    DeadlineScope& operator=(const DeadlineScope&) = delete;

  private:
    http::Client& client_;
};

}  // namespace

std::expected<std::string, ConfigError> resolve_token(const std::optional<std::string>& token,
                                                      const std::string& context_name,
                                                      const ContextConfig& context,
                                                      const Environment& env, http::Client& client,
                                                      std::ostream& err, Deadline deadline) {
    // A token given on the command line returns before the client, the store or the deadline is
    // touched.
    if (token) return *token;
    DeadlineScope bounded(client, deadline);
    auto stored = from_stored_credentials(context_name, context, client, err, deadline);
    if (!stored) return std::unexpected(stored.error());
    if (*stored) return **stored;
    if (out_of_time(deadline)) return std::unexpected(ConfigError::auth(OUT_OF_TIME, std::nullopt));
    if (auto granted = from_client_credentials(context, env, client, err)) return *granted;
    // from_token_settings looks at the time only for a tokenCommand, so without this test a static
    // token would still be returned after the deadline.
    if (out_of_time(deadline)) return std::unexpected(ConfigError::auth(OUT_OF_TIME, std::nullopt));
    return from_token_settings(context, deadline);
}

}  // namespace zinthctl::auth
