// The configuration folder (~/.zinthctl) and its file "config": locating, reading, writing,
// atomic replacement, and the built-in context that a first run writes.
#pragma once

#include <expected>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>

#include "zinthctl_config/config_error.hpp"
#include "zinthctl_config/types.hpp"

namespace zinthctl_config {

// The built-in defaults. The two URLs are build settings (see this folder's CMakeLists.txt);
// their defaults are hosts under a reserved domain that never resolves.
inline constexpr std::string_view DEFAULT_CONTEXT_NAME = "default";
inline constexpr std::string_view DEFAULT_SERVER_URL = ZINTH_DEFAULT_SERVER_URL;
inline constexpr std::string_view DEFAULT_OIDC_ISSUER = ZINTH_DEFAULT_OIDC_ISSUER;
inline constexpr std::string_view DEFAULT_OIDC_CLIENT_ID = "zinthctl";

// The context written by the first run: DEFAULT_SERVER_URL, OIDC issuer DEFAULT_OIDC_ISSUER
// and client id DEFAULT_OIDC_CLIENT_ID, nothing else.
ContextConfig default_context();

// <home>/.zinthctl, home being HOME when set and not empty, else the password entry's home.
// Neither creates nor checks the folder.
std::expected<std::filesystem::path, ConfigError> config_dir();

// Reads <dir>/config. A file whose status cannot be read is an empty configuration.
// Parse errors name the file, line and column and what is wrong, never a value.
std::expected<ZinthCtlConfig, ConfigError> load_config_from(const std::filesystem::path& dir);

// Writes the whole configuration to <config_dir()>/config (folder created when missing),
// atomically, with permission bits 0600.
std::expected<void, ConfigError> save_config(const ZinthCtlConfig& config);

// Replaces `target` as a whole: a temporary file created 0600 in the same folder, written,
// flushed to disk, renamed over the target, then the folder flushed. On failure the target
// is unchanged and the temporary file is removed.
std::expected<void, ConfigError> atomic_write(const std::filesystem::path& target,
                                              std::string_view bytes);

// The YAML text of the configuration: the file form, or the display form in which the
// values of `clientSecret` and `token` are replaced by MASK.
enum class Form { File, Display };
inline constexpr std::string_view MASK = "<redacted>";
std::expected<std::string, std::string> config_to_yaml(const ZinthCtlConfig& config,
                                                       Form form = Form::File);

// The dispatcher's first-run step: when `config` holds no context, inserts default_context()
// under "default", makes it current, saves, and writes the note to `err`. Returns whether it
// ran. A failed save returns the error and prints nothing.
std::expected<bool, ConfigError> ensure_default_context(ZinthCtlConfig& config, std::ostream& err);

}  // namespace zinthctl_config
