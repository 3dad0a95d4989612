// The credentials store: one YAML file per context in <config folder>/credentials/, the
// expiry test, and the migration of the older single file <config folder>/credentials.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "zinthctl_config/config_error.hpp"
#include "zinthctl_config/types.hpp"

namespace zinthctl_config {

// Whether a context name can be one plain path component: not empty, not "." or "..", and
// free of '/' and NUL; and not a name of our temporary files (files::is_temp_file_name),
// which saving sweeps from the credentials folder. Other names never become part of a path.
bool is_fit_context_name(std::string_view name);

// Refuses, with an error of kind Config, a name that is_fit_context_name refuses: where a
// context is created or renamed, and before a sign-in whose tokens could not be stored.
std::expected<void, ConfigError> check_context_name(std::string_view name);

// The credentials of a context, or none when it has no file (or its name is unfit).
// Runs the migration of the older single file first (`notices` as for LockWait).
std::expected<std::optional<Credentials>, ConfigError> load_credentials(
    std::string_view context, std::ostream* notices = nullptr);

// Replaces the context's file atomically (0600; folder 0700). Refuses an unfit name.
// Does not migrate: while the older single file stands, saving fails.
std::expected<void, ConfigError> save_credentials(std::string_view context,
                                                  const Credentials& credentials);

// save_credentials for tokens that `signed_in_with` issued (a sign-in or a refresh): under the
// folder's lock, only while the context still exists with that issuer and client id, so
// that tokens never land with a context deleted, or pointed elsewhere, meanwhile. Otherwise
// nothing is saved and the error says why. `notices` as for LockWait.
std::expected<void, ConfigError> save_credentials_for(std::string_view context,
                                                      const OidcConfig& signed_in_with,
                                                      const Credentials& credentials,
                                                      std::ostream* notices = nullptr);

// Whether save_credentials_for could save tokens for `context` now, without saving any: it
// fails with the error that saving would give (the lock, the configuration, the sign-in
// settings, the credentials folder, which is created when missing and must take a new file).
// Run before asking an issuer for tokens that are to be saved, so that none are dropped once
// the user has approved a sign-in or a refresh token has been spent. `notices` as for
// LockWait.
std::expected<void, ConfigError> check_credentials_for(std::string_view context,
                                                       const OidcConfig& signed_in_with,
                                                       std::ostream* notices = nullptr);

// Removes the file of a context (none is no failure), after migrating the older single
// file, under the folder's lock, and sweeps stale temporary files from the folder. Tokens must
// never outlive their context, nor be taken by a new one of the same name: hold the lock
// around the configuration change too, and remove them before the configuration is saved
// where a context is deleted, or where one comes into being (whatever a killed command left
// under its name). A failure to remove the file is "failed to remove credentials file {}".
std::expected<void, ConfigError> remove_credentials(std::string_view context);

// Moves the file of a renamed context to its new name (replacing one there), after migrating
// the older single file, under the folder's lock, and sweeps stale temporary files from the
// folder. Nothing is moved when either name is unfit or the old one has no file. A failed
// rename is "failed to rename credentials".
std::expected<void, ConfigError> rename_credentials(std::string_view old_name,
                                                    std::string_view new_name);

// Expired once fewer than 30 seconds remain; a missing or unreadable expiry never expires.
bool is_expired(const Credentials& credentials);
bool is_expired(const Credentials& credentials, std::chrono::system_clock::time_point now);

// The expiry time `lifetime` seconds (default 3600) from now, as RFC 3339 text in UTC with
// "+00:00". A lifetime beyond year 9999 is clamped to 9999-12-31T23:59:59+00:00.
std::string expires_at_from(std::optional<uint64_t> lifetime);
std::string expires_at_from(std::optional<uint64_t> lifetime,
                            std::chrono::system_clock::time_point now);

// Creates <config_dir>/credentials when missing and restricts it to 0700.
std::expected<std::filesystem::path, ConfigError> ensure_credentials_dir(
    const std::filesystem::path& config_dir);

// Splits the older single file into the folder. The older file is first renamed aside to
// <config_dir>/credentials.migrating and removed only when every context's file is written;
// a run that finds the aside file finishes the work (keeping files saved in the meantime).
// The older file, set aside or not, is trusted only as check_trusted allows. `notices` as
// for LockWait.
std::expected<void, ConfigError> migrate_credentials_if_needed(
    const std::filesystem::path& config_dir, std::ostream* notices = nullptr);

}  // namespace zinthctl_config
