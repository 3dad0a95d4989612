#include "zinthctl_config/store.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include <fmt/core.h>

#include "codec/json.hpp"
#include "zinthctl_config/credentials.hpp"
#include "zinthctl_config/files.hpp"
#include "zinthctl_config/records.hpp"
#include "zinthctl_config/text_util.hpp"

namespace zinthctl_config {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view CONFIG_FILE = "config";
constexpr int TEMP_NAME_TRIES = 65536;

std::optional<std::string> home_from_password_entry() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    while (true) {
        int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || found == nullptr || entry.pw_dir == nullptr || *entry.pw_dir == '\0') {
            return std::nullopt;
        }
        return std::string(entry.pw_dir);
    }
}

std::string at_path(int error_number, const fs::path& path) {
    std::string text = os_error_text(error_number) + " at path ";
    codec::append_quoted(text, display_path(path));
    return text;
}

// A temporary file in `folder` (absolute), 0600: unnamed until it is complete where the
// file system allows, else created exclusively under a fresh name.
struct TempFile {
    int fd = -1;
    fs::path path;  // empty while the file has no name
};
std::expected<TempFile, std::string> create_named_temp_file(const fs::path& folder) {
    for (int attempt = 0; attempt < TEMP_NAME_TRIES; ++attempt) {
        fs::path path = folder / files::new_temp_file_name();
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) return TempFile{fd, std::move(path)};
        if (errno != EEXIST) return std::unexpected(at_path(errno, path));
    }
    std::string text = "too many temporary files exist at path ";
    codec::append_quoted(text, display_path(folder));
    return std::unexpected(text);
}

// An unnamed temporary file in `folder` (absolute), 0600; none where the kernel or the file
// system has no unnamed files.
std::expected<std::optional<TempFile>, std::string> create_unnamed_temp_file(
    const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return TempFile{fd, {}};
    // Kernels and file systems without unnamed files answer with one of these.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return std::unexpected(at_path(errno, folder));
    return std::nullopt;
}

// Gives an unnamed temporary file a fresh name in `folder`; 0 on success, else errno.
int name_temp_file(TempFile& temp, const fs::path& folder) {
    std::string proc = "/proc/self/fd/" + std::to_string(temp.fd);
    for (int attempt = 0; attempt < TEMP_NAME_TRIES; ++attempt) {
        fs::path path = folder / files::new_temp_file_name();
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temp.path = std::move(path);
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

// Writes every byte, repeating interrupted and partial writes; 0 on success, else errno.
int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

// Flushes a folder's entries (a rename into it) to disk; best effort.
void sync_folder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::expected<void, ConfigError> fail_and_remove(TempFile& temp, ConfigError error) {
    if (!temp.path.empty()) ::unlink(temp.path.c_str());
    ::close(temp.fd);
    return std::unexpected(std::move(error));
}

// The process's file-creation mask, replaced for a scope. Folders and files of ours are
// created under it with exactly the bits they ask for: a umask that takes the owner's own
// bits away (0222, 0277) would otherwise leave a folder nothing can be saved in, or a lock
// file that cannot be opened again.
class CreationMask {
  public:
    explicit CreationMask(mode_t mask) : previous_(::umask(mask)) {}
    ~CreationMask() { ::umask(previous_); }
    CreationMask(const CreationMask&) = delete;
    CreationMask& operator=(const CreationMask&) = delete;
    mode_t previous() const { return previous_; }

  private:
    mode_t previous_;
};

// The process's hold on the configuration folder's lock (see FolderLock).
struct Hold {
    std::mutex mutex;
    int fd = -1;
    int depth = 0;
    fs::path dir;
};
Hold& hold() {
    static Hold instance;
    return instance;
}

// check_trusted on a status already read.
std::expected<bool, ConfigError> check_trusted_status(const struct stat& status,
                                                      const fs::path& path, PathKind kind) {
    std::string shown = display_path(path);
    if (status.st_uid != ::geteuid() && status.st_uid != 0) {
        return std::unexpected(ConfigError::config(
            fmt::format("refusing to use {}: it belongs to another user (uid {}); remove it, or "
                        "make it yours with `chown`",
                        shown, status.st_uid)));
    }
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) == 0) return false;
    if (kind == PathKind::Folder && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
        set_folder_mode(path, 0700) == 0)
        return true;
    return std::unexpected(ConfigError::config(fmt::format(
        "refusing to use {}: group or others can write to it; run `chmod go-w {}`", shown, shown)));
}

constexpr auto LOCK_POLL_INTERVAL = std::chrono::milliseconds(20);

ConfigError lock_refused(const fs::path& path, std::string_view reason) {
    return ConfigError::config(
        fmt::format("refusing to use {}: {}; remove it", display_path(path), reason));
}

// Whether this user could replace or remove files in `folder`, a folder of the
// configuration folder that a save writes in.
bool writable_folder(const fs::path& folder) {
    struct stat status;
    return ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// Opens the lock file, creating it 0600, and checks it as check_trusted checks a file. None
// when it cannot be created and nothing can be written anyway: the configuration folder
// refuses new files (a read-only file system, or a folder this user cannot write) and so
// does its credentials folder. A credentials folder that can still be written is refused
// instead, as tokens saved there without the lock could be spent twice.
std::expected<std::optional<int>, ConfigError> open_lock_file(const fs::path& path) {
    int fd;
    {
        CreationMask exact(0);
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY,
                    0600);
    }
    if (fd < 0) {
        int error = errno;
        struct stat status;
        bool missing = ::lstat(path.c_str(), &status) != 0 && errno == ENOENT;
        if (error == EROFS || (error == EACCES && missing)) {
            const fs::path dir = path.parent_path();
            if (!writable_folder(dir / CREDENTIALS_FOLDER)) return std::nullopt;
            return std::unexpected(ConfigError::config(fmt::format(
                "cannot create the lock file {}: {}; saving without it could lose updates: make "
                "{} writable (`chmod u+w {}`)",
                display_path(path), os_error_text(error), display_path(dir), display_path(dir))));
        }
        if (error == ELOOP) return std::unexpected(lock_refused(path, "it is a symbolic link"));
        if (error == EISDIR) return std::unexpected(lock_refused(path, "it is a folder"));
        return std::unexpected(lock_refused(path, os_error_text(error)));
    }
    struct stat status;
    std::expected<bool, ConfigError> trusted = false;
    if (::fstat(fd, &status) != 0) {
        trusted = std::unexpected(lock_refused(path, os_error_text(errno)));
    } else if (!S_ISREG(status.st_mode)) {
        trusted = std::unexpected(lock_refused(path, "it is not a regular file"));
    } else {
        trusted = check_trusted_status(status, path, PathKind::File);
    }
    if (!trusted) {
        ::close(fd);
        return std::unexpected(trusted.error());
    }
    return fd;
}

// Takes the lock on `fd`. While another process holds it, `wait.notices` is told so once;
// the wait ends with an error at the deadline or after LOCK_WAIT_LIMIT.
std::expected<void, ConfigError> wait_for_lock(int fd, const fs::path& path, const LockWait& wait) {
    auto give_up = std::chrono::steady_clock::now() + LOCK_WAIT_LIMIT;
    if (wait.deadline && *wait.deadline < give_up) give_up = *wait.deadline;
    bool told = false;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            return std::unexpected(ConfigError::io(
                fmt::format("failed to lock {}", display_path(path)), os_error_text(errno)));
        }
        if (std::chrono::steady_clock::now() >= give_up) {
            return std::unexpected(ConfigError::plain(fmt::format(
                "timed out waiting for another zinthctl to release {}; try again once it has "
                "finished",
                display_path(path))));
        }
        if (!told && wait.notices != nullptr) {
            write_line(*wait.notices,
                       "waiting for another zinthctl to release " + display_path(path) + "\n");
            told = true;
        }
        std::this_thread::sleep_for(LOCK_POLL_INTERVAL);
    }
    return {};
}

// The locked descriptor of <dir>/.lock, or none when nothing can be written there anyway.
std::expected<std::optional<int>, ConfigError> take_lock(const fs::path& dir,
                                                         const LockWait& wait) {
    fs::path path = dir / LOCK_FILE;
    auto fd = open_lock_file(path);
    if (!fd || !*fd) return fd;
    if (auto locked = wait_for_lock(**fd, path, wait); !locked) {
        ::close(**fd);
        return std::unexpected(locked.error());
    }
    return fd;
}

}  // namespace

ContextConfig default_context() {
    ContextConfig context;
    context.server = std::string(DEFAULT_SERVER_URL);
    context.oidc = OidcConfig{
        .issuer = std::string(DEFAULT_OIDC_ISSUER),
        .client_id = std::string(DEFAULT_OIDC_CLIENT_ID),
        .scopes = std::nullopt,
        .client_secret = std::nullopt,
    };
    return context;
}

std::expected<fs::path, ConfigError> config_dir() {
    const char* home = std::getenv("HOME");
    std::optional<std::string> folder;
    if (home != nullptr && *home != '\0') {
        folder = home;
    } else {
        folder = home_from_password_entry();
    }
    if (!folder) return std::unexpected(ConfigError::plain("cannot determine home directory"));
    return fs::path(*folder) / ".zinthctl";
}

std::expected<void, ConfigError> create_private_folder(const fs::path& folder,
                                                       std::string message) {
    auto failed = [&](int error) {
        return std::unexpected(ConfigError::io(std::move(message), os_error_text(error)));
    };
    struct stat status;
    if (::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return {};
    std::error_code ec;
    if (folder.has_parent_path()) {
        // As `mkdir -p` makes them: the usual bits, and always writable and searchable by
        // their owner, so that the folder can be made in them.
        CreationMask parents(0);
        ::umask(parents.previous() & ~mode_t{S_IWUSR | S_IXUSR});
        fs::create_directories(folder.parent_path(), ec);
    }
    if (ec) return failed(ec.value());
    // Created exactly 0700 at once: changing the bits after creation would leave a moment in
    // which another user could step in under a lax umask, and a umask without the owner's
    // own bits would leave a folder nothing can be saved in.
    CreationMask exact(0);
    if (::mkdir(folder.c_str(), 0700) != 0) {
        int error = errno;
        if (error == EEXIST && ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
            return {};
        return failed(error);
    }
    return {};
}

std::expected<FolderLock, ConfigError> FolderLock::acquire(const fs::path& dir,
                                                           const LockWait& wait) {
    Hold& held = hold();
    std::lock_guard guard(held.mutex);
    if (held.depth > 0) {
        if (held.dir != dir)
            return std::unexpected(ConfigError::plain(fmt::format(
                "cannot lock {} while {} is locked", display_path(dir), display_path(held.dir))));
        ++held.depth;
        return FolderLock(true);
    }
    if (auto created =
            create_private_folder(dir, fmt::format("failed to create {}", display_path(dir)));
        !created)
        return std::unexpected(created.error());
    auto fd = take_lock(dir, wait);
    if (!fd) return std::unexpected(fd.error());
    held.fd = fd->value_or(-1);
    held.dir = dir;
    held.depth = 1;
    return FolderLock(true);
}

FolderLock::~FolderLock() {
    if (!counted_) return;
    Hold& held = hold();
    std::lock_guard guard(held.mutex);
    if (--held.depth > 0) return;
    if (held.fd >= 0) ::close(held.fd);  // closing releases the flock
    held.fd = -1;
    held.dir.clear();
}

std::expected<FolderLock, ConfigError> lock_config_folder(const LockWait& wait) {
    auto dir = config_dir();
    if (!dir) return std::unexpected(dir.error());
    return FolderLock::acquire(*dir, wait);
}

int set_folder_mode(const fs::path& folder, mode_t mode) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    int error = ::fchmod(fd, mode) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

std::expected<bool, ConfigError> check_trusted(const fs::path& path, PathKind kind) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) return false;
    // What is no regular file is never read as one; the reader refuses it with its own words.
    if (kind == PathKind::File && !S_ISREG(status.st_mode)) return false;
    return check_trusted_status(status, path, kind);
}

std::expected<ZinthCtlConfig, ConfigError> load_config_from(const fs::path& dir,
                                                            std::ostream* notes) {
    auto tightened = check_trusted(dir, PathKind::Folder);
    if (!tightened) return std::unexpected(tightened.error());
    if (*tightened && notes != nullptr) {
        write_line(*notes, "Note: " + display_path(dir) +
                               " could be written by group or others; restricted it to 0700.\n");
    }
    fs::path path = dir / CONFIG_FILE;
    if (!files::exists(path)) return ZinthCtlConfig{};
    if (auto trusted = check_trusted(path, PathKind::File); !trusted)
        return std::unexpected(trusted.error());
    auto text = files::read_text(path);
    if (!text) {
        return std::unexpected(
            ConfigError::io(fmt::format("failed to read {}", display_path(path)), text.error()));
    }
    auto config = files::parse_yaml<ZinthCtlConfig>(std::move(*text));
    if (!config) {
        return std::unexpected(ConfigError::parse(
            fmt::format("failed to parse {}", display_path(path)), config.error()));
    }
    return std::move(*config);
}

std::expected<ZinthCtlConfig, ConfigError> load_config(std::ostream* notes) {
    auto dir = config_dir();
    if (!dir) return std::unexpected(dir.error());
    return load_config_from(*dir, notes);
}

std::expected<std::string, std::string> config_to_yaml(const ZinthCtlConfig& config, Form form) {
    return files::to_yaml([&](codec::Writer& out) { records::write_config(config, form, out); });
}

namespace {

// Writes `bytes` into the temporary file, gives it the bits `mode` and flushes it to disk.
// On failure the file is closed and, when it has a name, removed.
std::expected<void, ConfigError> fill_temp_file(TempFile& temp, std::string_view bytes, mode_t mode,
                                                const std::string& shown, const fs::path& folder) {
    if (int error = write_all(temp.fd, bytes); error != 0) {
        // An unnamed temporary file is named by the folder it is in.
        return fail_and_remove(
            temp, ConfigError::io(fmt::format("failed to write temp file for {}", shown),
                                  at_path(error, temp.path.empty() ? folder : temp.path)));
    }
    if (::fchmod(temp.fd, mode) != 0) {
        return fail_and_remove(
            temp, ConfigError::io(fmt::format("failed to set permissions on {}", shown),
                                  os_error_text(errno)));
    }
    if (::fsync(temp.fd) != 0) {
        return fail_and_remove(
            temp, ConfigError::io(fmt::format("failed to sync temp file for {}", shown),
                                  os_error_text(errno)));
    }
    return {};
}

// The failure to make a temporary file in `folder`, as shown.
ConfigError temp_file_refused(const fs::path& folder, std::string source) {
    return ConfigError::io(fmt::format("failed to create temp file in {}", display_path(folder)),
                           std::move(source));
}

// A complete temporary file in `folder` (absolute) with a name, ready to be renamed: an
// unnamed one named once complete, else (no unnamed files, or no way to name one) a named one.
// `given` is the folder as the caller named it, which a failure shows.
std::expected<TempFile, ConfigError> complete_temp_file(const fs::path& folder,
                                                        std::string_view bytes, mode_t mode,
                                                        const std::string& shown,
                                                        const fs::path& given) {
    auto unnamed = create_unnamed_temp_file(folder);
    if (!unnamed) return std::unexpected(temp_file_refused(given, unnamed.error()));
    if (*unnamed) {
        TempFile& temp = **unnamed;
        if (auto filled = fill_temp_file(temp, bytes, mode, shown, folder); !filled)
            return std::unexpected(filled.error());
        if (name_temp_file(temp, folder) == 0) return temp;
        ::close(temp.fd);  // e.g. no /proc to name it through: a named file instead
    }
    auto named = create_named_temp_file(folder);
    if (!named) return std::unexpected(temp_file_refused(given, named.error()));
    if (auto filled = fill_temp_file(*named, bytes, mode, shown, folder); !filled)
        return std::unexpected(filled.error());
    return *named;
}

// `folder` made absolute against the current working folder, where temporary files are made
// before any name is formed.
std::expected<fs::path, ConfigError> absolute_folder(const fs::path& folder) {
    if (folder.is_absolute()) return folder;
    std::error_code ec;
    fs::path absolute = fs::current_path(ec) / folder;
    if (ec) return std::unexpected(temp_file_refused(folder, os_error_text(ec.value())));
    return absolute;
}

}  // namespace

std::expected<void, ConfigError> atomic_write(const fs::path& target, std::string_view bytes,
                                              mode_t mode) {
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    auto absolute = absolute_folder(folder);
    if (!absolute) return std::unexpected(absolute.error());
    std::string shown = display_path(target);
    auto temp = complete_temp_file(*absolute, bytes, mode, shown, folder);
    if (!temp) return std::unexpected(temp.error());
    if (::rename(temp->path.c_str(), target.c_str()) != 0) {
        return fail_and_remove(
            *temp, ConfigError::io(fmt::format("failed to persist temp file to {}", shown),
                                   os_error_text(errno)));
    }
    ::close(temp->fd);
    sync_folder(*absolute);
    return {};
}

std::expected<void, ConfigError> check_can_write_in(const fs::path& folder) {
    auto absolute = absolute_folder(folder);
    if (!absolute) return std::unexpected(absolute.error());
    auto unnamed = create_unnamed_temp_file(*absolute);
    if (!unnamed) return std::unexpected(temp_file_refused(folder, unnamed.error()));
    if (*unnamed) {
        ::close((*unnamed)->fd);
        return {};
    }
    auto named = create_named_temp_file(*absolute);
    if (!named) return std::unexpected(temp_file_refused(folder, named.error()));
    ::unlink(named->path.c_str());
    ::close(named->fd);
    return {};
}

std::expected<void, ConfigError> save_config(const ZinthCtlConfig& config) {
    auto dir = config_dir();
    if (!dir) return std::unexpected(dir.error());
    auto lock = FolderLock::acquire(*dir);  // creates the folder 0700 when missing
    if (!lock) return std::unexpected(lock.error());
    files::remove_stale_temp_files(*dir);
    fs::path path = *dir / CONFIG_FILE;
    auto text = config_to_yaml(config, Form::File);
    if (!text) {
        return std::unexpected(ConfigError::serialize("failed to serialize config", text.error()));
    }
    return atomic_write(path, *text, 0600);
}

std::expected<void, ConfigError> update_config(const ConfigChange& change) {
    auto lock = lock_config_folder();
    if (!lock) return std::unexpected(lock.error());
    auto config = load_config();
    if (!config) return std::unexpected(config.error());
    if (auto changed = change(*config); !changed) return changed;
    return save_config(*config);
}

namespace {

// Keeps the file about to be replaced as BACKUP_FILE, unless it holds nothing worth keeping.
std::expected<void, ConfigError> back_up_config(const fs::path& dir) {
    fs::path path = dir / CONFIG_FILE;
    if (!files::exists(path)) return {};
    auto text = files::read_text(path);
    if (!text) {
        return std::unexpected(
            ConfigError::io(fmt::format("failed to read {}", display_path(path)), text.error()));
    }
    auto empty = config_to_yaml(ZinthCtlConfig{}, Form::File);
    if (text->empty() || (empty && *text == *empty)) return {};
    fs::path backup = dir / BACKUP_FILE;
    return atomic_write(backup, *text, 0600);
}

}  // namespace

std::expected<bool, ConfigError> ensure_default_context(ZinthCtlConfig& config, std::ostream& err) {
    if (!config.contexts.empty()) return false;
    auto dir = config_dir();
    if (!dir) return std::unexpected(dir.error());
    auto lock = FolderLock::acquire(*dir, {.notices = &err});
    if (!lock) return std::unexpected(lock.error());
    auto current = load_config_from(*dir);
    if (!current) return std::unexpected(current.error());
    config = std::move(*current);  // as another process may have left it meanwhile
    if (!config.contexts.empty()) return false;
    if (auto backed_up = back_up_config(*dir); !backed_up)
        return std::unexpected(backed_up.error());
    // Tokens of an earlier context of that name are not the new one's.
    if (auto removed = remove_credentials(DEFAULT_CONTEXT_NAME); !removed)
        return std::unexpected(removed.error());
    config.contexts.emplace(DEFAULT_CONTEXT_NAME, default_context());
    config.current_context = std::string(DEFAULT_CONTEXT_NAME);
    if (auto saved = save_config(config); !saved) return std::unexpected(saved.error());
    write_line(err, fmt::format("Created default context ({}). Run `zinthctl login` to "
                                "authenticate.\n",
                                DEFAULT_SERVER_URL));
    return true;
}

}  // namespace zinthctl_config
