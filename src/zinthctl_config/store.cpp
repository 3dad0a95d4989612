#include "zinthctl_config/store.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ostream>
#include <random>
#include <vector>

#include <fmt/core.h>

#include "codec/json.hpp"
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

// ".tmp" and six characters drawn uniformly from ASCII letters and digits.
std::string temp_name() {
    static constexpr std::string_view ALPHABET =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, ALPHABET.size() - 1);
    std::string name = ".tmp";
    for (int i = 0; i < 6; ++i) name.push_back(ALPHABET[pick(random)]);
    return name;
}

std::string at_path(int error_number, const fs::path& path) {
    std::string text = os_error_text(error_number) + " at path ";
    codec::append_quoted(text, display_path(path));
    return text;
}

// Creates a new temporary file in `folder` (absolute), exclusively, 0600.
struct TempFile {
    int fd = -1;
    fs::path path;
};
std::expected<TempFile, std::string> create_temp_file(const fs::path& folder) {
    for (int attempt = 0; attempt < TEMP_NAME_TRIES; ++attempt) {
        fs::path path = folder / temp_name();
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) return TempFile{fd, std::move(path)};
        if (errno != EEXIST) return std::unexpected(at_path(errno, path));
    }
    std::string text = "too many temporary files exist at path ";
    codec::append_quoted(text, display_path(folder));
    return std::unexpected(text);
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
    ::unlink(temp.path.c_str());
    ::close(temp.fd);
    return std::unexpected(std::move(error));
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

std::expected<ZinthCtlConfig, ConfigError> load_config_from(const fs::path& dir) {
    fs::path path = dir / CONFIG_FILE;
    if (!files::exists(path)) return ZinthCtlConfig{};
    auto text = files::read_text(path);
    if (!text) {
        return std::unexpected(
            ConfigError::io(fmt::format("failed to read {}", display_path(path)), text.error()));
    }
    auto config = files::parse_yaml<ZinthCtlConfig>(std::move(*text), records::read_config);
    if (!config) {
        return std::unexpected(ConfigError::parse(
            fmt::format("failed to parse {}", display_path(path)), config.error()));
    }
    return std::move(*config);
}

std::expected<std::string, std::string> config_to_yaml(const ZinthCtlConfig& config, Form form) {
    return files::to_yaml([&](codec::Writer& out) { records::write_config(config, form, out); });
}

std::expected<void, ConfigError> atomic_write(const fs::path& target, std::string_view bytes) {
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    auto create_error = [&](std::string source) {
        return ConfigError::io(
            fmt::format("failed to create temp file in {}", display_path(folder)),
            std::move(source));
    };
    std::error_code ec;
    fs::path absolute = folder.is_absolute() ? folder : fs::current_path(ec) / folder;
    if (ec) return std::unexpected(create_error(os_error_text(ec.value())));

    auto temp = create_temp_file(absolute);
    if (!temp) return std::unexpected(create_error(temp.error()));

    std::string shown = display_path(target);
    if (int error = write_all(temp->fd, bytes); error != 0) {
        return fail_and_remove(
            *temp, ConfigError::io(fmt::format("failed to write temp file for {}", shown),
                                   at_path(error, temp->path)));
    }
    if (::fsync(temp->fd) != 0) {
        return fail_and_remove(
            *temp, ConfigError::io(fmt::format("failed to sync temp file for {}", shown),
                                   os_error_text(errno)));
    }
    if (::rename(temp->path.c_str(), target.c_str()) != 0) {
        return fail_and_remove(
            *temp, ConfigError::io(fmt::format("failed to persist temp file to {}", shown),
                                   os_error_text(errno)));
    }
    ::close(temp->fd);
    sync_folder(absolute);
    return {};
}

std::expected<void, ConfigError> save_config(const ZinthCtlConfig& config) {
    auto dir = config_dir();
    if (!dir) return std::unexpected(dir.error());
    std::error_code ec;
    fs::create_directories(*dir, ec);
    if (ec) {
        return std::unexpected(ConfigError::io(
            fmt::format("failed to create {}", display_path(*dir)), os_error_text(ec.value())));
    }
    fs::path path = *dir / CONFIG_FILE;
    auto text = config_to_yaml(config, Form::File);
    if (!text) {
        return std::unexpected(ConfigError::serialize("failed to serialize config", text.error()));
    }
    if (auto written = atomic_write(path, *text); !written) return written;
    if (::chmod(path.c_str(), 0600) != 0) {
        return std::unexpected(
            ConfigError::io(fmt::format("failed to set permissions on {}", display_path(path)),
                            os_error_text(errno)));
    }
    return {};
}

std::expected<bool, ConfigError> ensure_default_context(ZinthCtlConfig& config, std::ostream& err) {
    if (!config.contexts.empty()) return false;
    config.contexts.emplace(DEFAULT_CONTEXT_NAME, default_context());
    config.current_context = std::string(DEFAULT_CONTEXT_NAME);
    if (auto saved = save_config(config); !saved) return std::unexpected(saved.error());
    err << "Created default context (" << DEFAULT_SERVER_URL
        << "). Run `zinthctl login` to authenticate.\n";
    err.flush();
    return true;
}

}  // namespace zinthctl_config
