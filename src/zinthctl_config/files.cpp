#include "zinthctl_config/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <random>

#include "codec/yaml.hpp"
#include "zinth_commons/utf8.hpp"
#include "zinthctl_config/text_util.hpp"

namespace zinthctl_config::files {

bool exists(const std::filesystem::path& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

bool is_regular_file(const std::filesystem::path& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::expected<std::string, std::string> read_text(const std::filesystem::path& path,
                                                  size_t max_bytes) {
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::unexpected(os_error_text(errno));
    struct stat status;
    std::string refusal;
    if (::fstat(fd, &status) != 0)
        refusal = os_error_text(errno);
    else if (!S_ISREG(status.st_mode))
        refusal = "not a regular file";
    else if (static_cast<uint64_t>(status.st_size) > max_bytes)
        refusal = "file larger than " + std::to_string(max_bytes) + " bytes";
    if (!refusal.empty()) {
        ::close(fd);
        return std::unexpected(refusal);
    }
    std::string text;
    char buffer[8192];
    while (true) {
        if (text.size() > max_bytes) {  // grew while being read
            ::close(fd);
            return std::unexpected("file larger than " + std::to_string(max_bytes) + " bytes");
        }
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int error = errno;
            ::close(fd);
            return std::unexpected(os_error_text(error));
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    if (!zinth_commons::utf8::is_valid(text))
        return std::unexpected(std::string(zinth_commons::utf8::INVALID_UTF8_STREAM));
    return text;
}

namespace {

constexpr std::string_view TEMP_PREFIX = ".tmp";
constexpr size_t TEMP_RANDOM_CHARS = 6;
constexpr std::string_view TEMP_ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

}  // namespace

std::string new_temp_file_name() {
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, TEMP_ALPHABET.size() - 1);
    std::string name(TEMP_PREFIX);
    for (size_t i = 0; i < TEMP_RANDOM_CHARS; ++i) name.push_back(TEMP_ALPHABET[pick(random)]);
    return name;
}

bool is_temp_file_name(std::string_view name) {
    if (name.size() != TEMP_PREFIX.size() + TEMP_RANDOM_CHARS || !name.starts_with(TEMP_PREFIX))
        return false;
    for (char c : name.substr(TEMP_PREFIX.size())) {
        if (TEMP_ALPHABET.find(c) == std::string_view::npos) return false;
    }
    return true;
}

void remove_stale_temp_files(const std::filesystem::path& folder) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const auto& entry = *it;
        std::error_code type_error;
        if (is_temp_file_name(entry.path().filename().native()) &&
            entry.is_regular_file(type_error))
            ::unlink(entry.path().c_str());
    }
}

namespace {

// The YAML reader quotes pieces of the source in some messages: an alias name or a tag,
// which in a hand-edited file can be the start of an unquoted secret ("token: *abc..." or
// "token: !abc..."). Those pieces are dropped; the repeated key of a duplicate entry names a
// field or a context and is kept.
std::string without_quoted_source(std::string message) {
    if (message.starts_with("duplicate entry with key ")) return message;
    std::string out;
    for (size_t i = 0; i < message.size(); ++i) {
        if (message[i] != '"') {
            out.push_back(message[i]);
            continue;
        }
        for (++i; i < message.size() && message[i] != '"'; ++i) {
            if (message[i] == '\\') ++i;
        }
        if (!out.empty() && out.back() == ' ' && i + 1 < message.size() && message[i + 1] == ' ') {
            out.pop_back();
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace

std::expected<void, std::string> parse_yaml_document(std::string text, codec::Document& doc) {
    text.erase(0, zinth_commons::utf8::byte_order_mark_length(text));
    codec::TextError error;
    codec::YamlOptions options;
    options.scalars = codec::Scalars::Untyped;
    if (!codec::read_yaml(std::move(text), doc, error, options)) {
        // describe() leaves out the excerpt, which would show a source line.
        error.message = without_quoted_source(std::move(error.message));
        return std::unexpected(error.describe());
    }
    return {};
}

std::string to_yaml(const std::function<void(codec::Writer&)>& write) {
    std::string text;
    {
        // One line per entry: a long token folded over several lines would be misread by
        // tools that read these files line by line.
        codec::YamlWriter writer(text, codec::YamlWriterOptions{.fold_long_text = false});
        write(writer);
    }
    return text;
}

}  // namespace zinthctl_config::files
