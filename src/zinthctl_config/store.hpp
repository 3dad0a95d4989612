// The configuration folder (~/.zinthctl) and its file "config": locating, reading, writing,
// atomic replacement, and the built-in context that a first run writes.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include <sys/types.h>
#include <utility>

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
// The folder and the file are trusted only as check_trusted allows; a folder that had to be
// tightened is noted on `notes` when given.
std::expected<ZinthCtlConfig, ConfigError> load_config_from(const std::filesystem::path& dir,
                                                            std::ostream* notes = nullptr);

// load_config_from(config_dir()): the configuration every command starts from.
std::expected<ZinthCtlConfig, ConfigError> load_config(std::ostream* notes = nullptr);

// Whether a folder or file of ours may be trusted, as ssh judges its own files: it must
// belong to this user (or root) and be writable by no one else. Another user could otherwise
// have put a tokenCommand of their choosing into the configuration. A folder of this user's
// that group or others can write, and that is no symbolic link, is tightened to 0700 instead
// of refused; the result then says true. A path whose status cannot be read passes: there
// is nothing to read there; so does a File that is no regular file, which the reader
// refuses. A refusal says how to fix it.
enum class PathKind { Folder, File };
std::expected<bool, ConfigError> check_trusted(const std::filesystem::path& path, PathKind kind);

// Sets a folder's permission bits through a descriptor opened without following a symbolic
// link: a link standing in the folder's place is left alone, and so is whatever it points
// at. 0 on success, else errno (ELOOP or ENOTDIR for a link).
int set_folder_mode(const std::filesystem::path& folder, mode_t mode);

// The one way a command changes the configuration file: under the folder's lock, loads the
// file, lets `change` change the record and saves it. When `change` fails, its error is
// returned and nothing is saved; so no concurrent update is lost between load and save.
using ConfigChange = std::function<std::expected<void, ConfigError>(ZinthCtlConfig&)>;
std::expected<void, ConfigError> update_config(const ConfigChange& change);

// Writes the whole configuration to <config_dir()>/config (folder created 0700 when
// missing), atomically, with permission bits 0600, under the folder's lock.
std::expected<void, ConfigError> save_config(const ZinthCtlConfig& config);

// Creates `folder` with permission bits exactly 0700, whatever the umask, when it is missing
// (its parents as `mkdir -p` makes them: the usual bits, and writable and searchable by
// their owner); an existing folder keeps its bits. `message` names the failure ("failed to create
// {}" style), the operating system's error is its source.
std::expected<void, ConfigError> create_private_folder(const std::filesystem::path& folder,
                                                       std::string message);

// The lock that serialises every load-change-save of the configuration file and of the
// credentials files among processes: an exclusive advisory lock (flock) on
// <config folder>/.lock, the folder created 0700 when missing. Hold it from the load to the
// save, so that no update reported as done is lost to a concurrent one. Within one process
// a nested holder shares the outer hold (the program runs one command on one thread); the
// lock is released when the outermost holder goes.
//
// The lock file passes the same trust check as the files it guards (check_trusted); one
// that cannot be opened (a symbolic link, a folder, a file this user may not open) is
// refused with advice, since going on without the lock would lose concurrent updates. Only
// where nothing can be written anyway is the hold empty: the lock file cannot be created (a
// read-only file system, or a folder this user cannot write) and the credentials folder
// (CREDENTIALS_FOLDER) cannot be written either; the write that follows reports the
// failure. A lock file that cannot be created beside a credentials folder that can be
// written is refused with advice. The folder and the lock file are created with exactly
// the bits 0700 and 0600, whatever the umask.
//
// While another process holds the lock, `notices` (when given) is told so once; the wait
// ends with an error at `deadline` or LOCK_WAIT_LIMIT from now, whichever comes first.
inline constexpr std::chrono::seconds LOCK_WAIT_LIMIT{60};
struct LockWait {
    std::ostream* notices = nullptr;
    std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt;
};
class FolderLock {
  public:
    static std::expected<FolderLock, ConfigError> acquire(const std::filesystem::path& dir,
                                                          const LockWait& wait = {});
    FolderLock(FolderLock&& other) noexcept : counted_(std::exchange(other.counted_, false)) {}
    FolderLock& operator=(FolderLock&&) = delete;
    FolderLock(const FolderLock&) = delete;
    ~FolderLock();

  private:
    explicit FolderLock(bool counted) : counted_(counted) {}
    bool counted_;  // whether this holder counts in the process's hold
};
inline constexpr std::string_view LOCK_FILE = ".lock";

// The folder of the configuration folder that holds one credentials file per context.
inline constexpr std::string_view CREDENTIALS_FOLDER = "credentials";

// FolderLock::acquire on config_dir().
std::expected<FolderLock, ConfigError> lock_config_folder(const LockWait& wait = {});

// Replaces `target` as a whole: an unnamed temporary file (O_TMPFILE) created 0600 in the
// same folder, written, given the permission bits `mode` through its descriptor, flushed to
// disk, given a name and renamed over the target, then the folder flushed. So the file never
// shows other bits, and no symbolic link at the target is followed. A kill before the rename
// leaves nothing behind. Where the file system has no unnamed files, or the unnamed file
// cannot be given a name (no /proc to name it through), a named temporary file is used. On
// failure the target is unchanged and no temporary file remains.
std::expected<void, ConfigError> atomic_write(const std::filesystem::path& target,
                                              std::string_view bytes, mode_t mode = 0600);

// Fails as atomic_write fails when it cannot make its temporary file in `folder` ("failed to
// create temp file in {}"), without replacing anything: a file made there to try is
// unnamed, or removed at once, and nothing is left behind.
std::expected<void, ConfigError> check_can_write_in(const std::filesystem::path& folder);

// The YAML text of the configuration: the file form, or the display form in which the
// values of `clientSecret` and `token` and the password in a `server` or `issuer` URL
// ("https://user:<redacted>@host") are replaced by MASK.
enum class Form { File, Display };
inline constexpr std::string_view MASK = "<redacted>";
std::expected<std::string, std::string> config_to_yaml(const ZinthCtlConfig& config,
                                                       Form form = Form::File);

// The dispatcher's first-run step: when `config` holds no context, inserts default_context()
// under "default", makes it current, saves, and writes the note to `err`. Returns whether it
// ran. A failed save returns the error and prints nothing. Under the folder's lock the file
// is read again first: when another process has written contexts meanwhile, `config` takes
// them and nothing is written. An existing file that holds more than an empty configuration
// (a hand-edited one that reads as having no contexts, say) is kept as BACKUP_FILE beside
// it before it is replaced; the note stays the same. Credentials that an earlier context
// left under "default" are removed before the save (remove_credentials). A wait for the
// lock is noted on `err` as LockWait describes.
inline constexpr std::string_view BACKUP_FILE = "config.bak";
std::expected<bool, ConfigError> ensure_default_context(ZinthCtlConfig& config, std::ostream& err);

}  // namespace zinthctl_config
