#include "zinthctl_config/credentials.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/core.h>

#include "codec/json.hpp"
#include "zinth_commons/rfc3339.hpp"
#include "zinth_commons/utf8.hpp"
#include "zinthctl_config/files.hpp"
#include "zinthctl_config/records.hpp"
#include "zinthctl_config/store.hpp"
#include "zinthctl_config/text_util.hpp"

namespace zinthctl_config {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using zinth_commons::format_rfc3339;
using zinth_commons::Instant;
using zinth_commons::LAST_RFC3339_SECOND;
using zinth_commons::parse_rfc3339;
using zinth_commons::UtcSuffix;

// Where the older single file waits while its contexts are written out.
constexpr std::string_view MIGRATING = "credentials.migrating";
constexpr seconds EXPIRY_MARGIN{30};
constexpr uint64_t DEFAULT_LIFETIME = 3600;

ConfigError unfit_name(std::string_view context) {
    std::string quoted;
    codec::append_quoted(quoted, zinth_commons::utf8::lossy(context));
    return ConfigError::plain(
        fmt::format("context name {} cannot be used as a credentials file name", quoted));
}

std::expected<void, ConfigError> check_names(const CredentialsStore& store) {
    for (const auto& [name, credentials] : store.contexts) {
        if (!is_fit_context_name(name)) return std::unexpected(unfit_name(name));
    }
    return {};
}

// A credentials file that is empty holds no document at all; say so rather than "null".
std::expected<Credentials, std::string> parse_credentials_file(std::string text) {
    codec::Document doc;
    auto parsed = files::parse_yaml_document(std::move(text), doc);
    if (!parsed) return std::unexpected(parsed.error());
    codec::ValueRef root = doc.root();
    if (root.is_null() && !root.position().known()) {
        return std::unexpected(std::string("unexpected end of input"));
    }
    return files::read_record<Credentials>(doc);
}

std::string credentials_yaml(const Credentials& credentials) {
    return files::to_yaml([&](codec::Writer& out) { codec::write(credentials, out); });
}

// Writes one context's file: atomically, then restricted to the owner.
std::expected<void, ConfigError> write_credentials_file(const fs::path& path,
                                                        const Credentials& credentials) {
    return atomic_write(path, credentials_yaml(credentials), 0600);
}

// Reads the older single file (at its own place or set aside), trusted only as the files of
// the folder are: another user's file must never give us their tokens.
std::expected<CredentialsStore, ConfigError> read_legacy(const fs::path& path) {
    if (auto trusted = check_trusted(path, PathKind::File); !trusted)
        return std::unexpected(trusted.error());
    auto text = files::read_text(path);
    if (!text) {
        return std::unexpected(ConfigError::io(
            fmt::format("failed to read legacy credentials {}", display_path(path)), text.error()));
    }
    auto store = files::parse_yaml<CredentialsStore>(std::move(*text));
    if (!store) {
        return std::unexpected(ConfigError::parse(
            fmt::format("failed to parse legacy credentials {}", display_path(path)),
            store.error()));
    }
    if (auto names = check_names(*store); !names) return std::unexpected(names.error());
    return std::move(*store);
}

// The credentials folder made ready for a file to be written in it: created and trusted as
// ensure_credentials_dir makes it, and rid of the temporary files a killed writer left there.
// Only under the folder's lock.
std::expected<fs::path, ConfigError> prepare_credentials_dir(const fs::path& dir) {
    auto folder = ensure_credentials_dir(dir);
    if (!folder) return std::unexpected(folder.error());
    files::remove_stale_temp_files(*folder);
    return folder;
}

// Gives every context of the older file its own file. A file that exists already is kept:
// when a migration is resumed it is either one written by the earlier run or newer
// credentials saved since, which must not be replaced by the older ones.
std::expected<void, ConfigError> write_contexts(const fs::path& dir,
                                                const CredentialsStore& store) {
    auto folder = prepare_credentials_dir(dir);
    if (!folder) return std::unexpected(folder.error());
    for (const auto& [name, credentials] : store.contexts) {
        fs::path path = *folder / name;
        if (files::exists(path)) continue;
        if (auto written = write_credentials_file(path, credentials); !written) return written;
    }
    return {};
}

// Removes the set-aside file; one already gone was finished by a concurrent run.
std::expected<void, ConfigError> remove_legacy(const fs::path& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return std::unexpected(ConfigError::io(
            fmt::format("failed to remove legacy credentials file {}", display_path(path)),
            os_error_text(errno)));
    }
    return {};
}

// Finishes a migration from the set-aside file: write the contexts, then drop the file.
std::expected<void, ConfigError> finish_migration(const fs::path& dir, const fs::path& aside,
                                                  const CredentialsStore& store) {
    if (auto written = write_contexts(dir, store); !written) return written;
    return remove_legacy(aside);
}

// Whether the context still exists and signs in with the same issuer and client id as
// `signed_in_with`: tokens are stored only for the context they were issued for.
std::expected<void, ConfigError> check_same_sign_in(const ZinthCtlConfig& config,
                                                    std::string_view context,
                                                    const OidcConfig& signed_in_with) {
    auto found = config.contexts.find(std::string(context));
    if (found == config.contexts.end()) {
        return std::unexpected(ConfigError::config(
            fmt::format("the tokens were not saved: context '{}' no longer exists", context)));
    }
    const auto& oidc = found->second.oidc;
    if (!oidc || oidc->issuer != signed_in_with.issuer ||
        oidc->client_id != signed_in_with.client_id) {
        return std::unexpected(ConfigError::config(
            fmt::format("the tokens were not saved: context '{}' now signs in with another OIDC "
                        "issuer or client id",
                        context)));
    }
    return {};
}

}  // namespace

bool is_fit_context_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos &&
           !files::is_temp_file_name(name);
}

std::expected<void, ConfigError> check_context_name(std::string_view name) {
    if (is_fit_context_name(name)) return {};
    std::string quoted;
    codec::append_quoted(quoted, zinth_commons::utf8::lossy(name));
    if (files::is_temp_file_name(name)) {
        return std::unexpected(ConfigError::config(
            fmt::format("invalid context name {}: names of \".tmp\" and six letters or digits "
                        "are kept for temporary files",
                        quoted)));
    }
    return std::unexpected(ConfigError::config(
        fmt::format("invalid context name {}: a context name must not be empty, \".\" or "
                    "\"..\", nor contain \"/\"",
                    quoted)));
}

std::expected<fs::path, ConfigError> ensure_credentials_dir(const fs::path& config_dir) {
    fs::path folder = config_dir / CREDENTIALS_FOLDER;
    if (auto created = create_private_folder(
            folder, fmt::format("failed to create credentials directory {}", display_path(folder)));
        !created)
        return std::unexpected(created.error());
    set_folder_mode(folder, 0700);  // best effort: a failure here never fails the caller
    // A link in the folder's place is not followed above; what it points at must be fit to
    // hold tokens.
    if (auto trusted = check_trusted(folder, PathKind::Folder); !trusted)
        return std::unexpected(trusted.error());
    return folder;
}

std::expected<void, ConfigError> migrate_credentials_if_needed(const fs::path& config_dir,
                                                               std::ostream* notices) {
    fs::path legacy = config_dir / CREDENTIALS_FOLDER;
    fs::path aside = config_dir / MIGRATING;
    // One status check when there is nothing to do; otherwise the work runs under the lock,
    // and what another process finished meanwhile is seen again.
    if (!files::is_regular_file(legacy) && !files::is_regular_file(aside)) return {};
    auto lock = FolderLock::acquire(config_dir, {.notices = notices});
    if (!lock) return std::unexpected(lock.error());
    if (files::is_regular_file(legacy)) {
        if (files::exists(aside)) {
            return std::unexpected(ConfigError::plain(
                fmt::format("cannot migrate legacy credentials {}: {} is left from an unfinished "
                            "migration; move one of them away",
                            display_path(legacy), display_path(aside))));
        }
        auto store = read_legacy(legacy);
        if (!store) return std::unexpected(store.error());
        // The older file leaves its path by a rename within the folder, so its tokens stay
        // on disk until every context's file is written.
        if (::rename(legacy.c_str(), aside.c_str()) != 0) {
            return std::unexpected(ConfigError::io(
                fmt::format("failed to remove legacy credentials file {}", display_path(legacy)),
                os_error_text(errno)));
        }
        return finish_migration(config_dir, aside, *store);
    }
    if (files::is_regular_file(aside)) {
        auto store = read_legacy(aside);
        if (!store) return std::unexpected(store.error());
        return finish_migration(config_dir, aside, *store);
    }
    return {};
}

std::expected<std::optional<Credentials>, ConfigError> load_credentials(std::string_view context,
                                                                        std::ostream* notices) {
    auto dir = config_dir();
    if (!dir) return std::unexpected(dir.error());
    if (auto migrated = migrate_credentials_if_needed(*dir, notices); !migrated) {
        return std::unexpected(migrated.error());
    }
    if (!is_fit_context_name(context)) return std::nullopt;
    fs::path path = *dir / CREDENTIALS_FOLDER / context;
    if (!files::exists(path)) return std::nullopt;
    // Another user's token must never be sent as ours; a folder of ours that is too open is
    // restricted to 0700, as every save does anyway.
    if (auto trusted = check_trusted(*dir / CREDENTIALS_FOLDER, PathKind::Folder); !trusted)
        return std::unexpected(trusted.error());
    if (auto trusted = check_trusted(path, PathKind::File); !trusted)
        return std::unexpected(trusted.error());
    auto text = files::read_text(path);
    if (!text) {
        return std::unexpected(
            ConfigError::io(fmt::format("failed to read {}", display_path(path)), text.error()));
    }
    auto credentials = parse_credentials_file(std::move(*text));
    if (!credentials) {
        return std::unexpected(ConfigError::parse(
            fmt::format("failed to parse {}", display_path(path)), credentials.error()));
    }
    return std::move(*credentials);
}

std::expected<void, ConfigError> save_credentials(std::string_view context,
                                                  const Credentials& credentials) {
    auto dir = config_dir();
    if (!dir) return std::unexpected(dir.error());
    if (!is_fit_context_name(context)) return std::unexpected(unfit_name(context));
    auto lock = FolderLock::acquire(*dir);
    if (!lock) return std::unexpected(lock.error());
    auto folder = prepare_credentials_dir(*dir);
    if (!folder) return std::unexpected(folder.error());
    return write_credentials_file(*folder / context, credentials);
}

namespace {

// save_credentials_for, or with no credentials, everything it does up to the write, and then
// whether a file could be made in the credentials folder.
std::expected<void, ConfigError> save_or_check_for(std::string_view context,
                                                   const OidcConfig& signed_in_with,
                                                   const Credentials* credentials,
                                                   std::ostream* notices) {
    auto dir = config_dir();
    if (!dir) return std::unexpected(dir.error());
    auto lock = FolderLock::acquire(*dir, {.notices = notices});
    if (!lock) return std::unexpected(lock.error());
    auto config = load_config_from(*dir);
    if (!config) return std::unexpected(config.error());
    if (auto same = check_same_sign_in(*config, context, signed_in_with); !same) return same;
    if (credentials) return save_credentials(context, *credentials);
    if (!is_fit_context_name(context)) return std::unexpected(unfit_name(context));
    auto folder = prepare_credentials_dir(*dir);
    if (!folder) return std::unexpected(folder.error());
    return check_can_write_in(*folder);
}

}  // namespace

std::expected<void, ConfigError> save_credentials_for(std::string_view context,
                                                      const OidcConfig& signed_in_with,
                                                      const Credentials& credentials,
                                                      std::ostream* notices) {
    return save_or_check_for(context, signed_in_with, &credentials, notices);
}

std::expected<void, ConfigError> check_credentials_for(std::string_view context,
                                                       const OidcConfig& signed_in_with,
                                                       std::ostream* notices) {
    return save_or_check_for(context, signed_in_with, nullptr, notices);
}

std::expected<void, ConfigError> remove_credentials(std::string_view context) {
    auto dir = config_dir();
    if (!dir) return std::unexpected(dir.error());
    auto lock = FolderLock::acquire(*dir);
    if (!lock) return std::unexpected(lock.error());
    // An entry of the older file would otherwise come back as this context's file later.
    if (auto migrated = migrate_credentials_if_needed(*dir); !migrated) return migrated;
    if (!is_fit_context_name(context)) return {};
    fs::path folder = *dir / CREDENTIALS_FOLDER;
    files::remove_stale_temp_files(folder);
    fs::path path = folder / context;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) {
        return std::unexpected(
            ConfigError::io(fmt::format("failed to remove credentials file {}", display_path(path)),
                            os_error_text(errno)));
    }
    return {};
}

std::expected<void, ConfigError> rename_credentials(std::string_view old_name,
                                                    std::string_view new_name) {
    auto dir = config_dir();
    if (!dir) return std::unexpected(dir.error());
    if (auto migrated = migrate_credentials_if_needed(*dir); !migrated) return migrated;
    if (!is_fit_context_name(old_name) || !is_fit_context_name(new_name)) return {};
    auto lock = FolderLock::acquire(*dir);
    if (!lock) return std::unexpected(lock.error());
    fs::path folder = *dir / CREDENTIALS_FOLDER;
    files::remove_stale_temp_files(folder);
    fs::path from = folder / old_name;
    if (!files::exists(from)) return {};
    fs::path to = folder / new_name;
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return std::unexpected(
            ConfigError::io("failed to rename credentials", os_error_text(errno)));
    }
    return {};
}

bool is_expired(const Credentials& credentials, system_clock::time_point now) {
    if (!credentials.expires_at) return false;
    auto expiry = parse_rfc3339(*credentials.expires_at);
    if (!expiry) return false;
    Instant limit = Instant::from(now);
    limit.seconds += EXPIRY_MARGIN;
    return *expiry < limit;
}

bool is_expired(const Credentials& credentials) {
    return is_expired(credentials, system_clock::now());
}

std::string expires_at_from(std::optional<uint64_t> lifetime, system_clock::time_point now) {
    Instant expiry = Instant::from(now);
    uint64_t add = lifetime.value_or(DEFAULT_LIFETIME);
    // Saturate: a lifetime past the last second RFC 3339 can hold ends there.
    auto room = (LAST_RFC3339_SECOND - expiry.seconds).count();
    if (room < 0 || add > static_cast<uint64_t>(room)) {
        expiry = Instant{LAST_RFC3339_SECOND, nanoseconds(0)};
    } else {
        expiry.seconds += seconds(static_cast<int64_t>(add));
    }
    return format_rfc3339(expiry, UtcSuffix::Offset);
}

std::string expires_at_from(std::optional<uint64_t> lifetime) {
    return expires_at_from(lifetime, system_clock::now());
}

}  // namespace zinthctl_config
