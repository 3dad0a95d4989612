#include "zinthctl/manifest/documents.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <istream>
#include <optional>
#include <thread>
#include <utility>

#include "codec/yaml.hpp"
#include "zinth_commons/utf8.hpp"
#include "zinthctl/fd_stream.hpp"

namespace zinthctl::manifest {

using zinth_commons::utf8::INVALID_UTF8_STREAM;
using zinth_commons::utf8::trim_white_space;

namespace {

std::string too_large() {
    return fmt::format("input larger than {} bytes", MAX_INPUT_BYTES);
}

// Reads the whole file, at most MAX_INPUT_BYTES of it; why not on failure. Room for a regular
// file is set aside from its size, so that a large manifest is held once and not in a doubled
// buffer. A device or a pipe is read until its end or the bound.
std::expected<std::string, std::string> read_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(os_error_text(errno));
    std::string text;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        if (static_cast<uintmax_t>(info.st_size) > MAX_INPUT_BYTES) {
            ::close(fd);
            return std::unexpected(too_large());
        }
        text.reserve(static_cast<size_t>(info.st_size) + 1);
    }
    std::array<char, 65536> buffer{};
    while (true) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return std::unexpected(os_error_text(error));
        }
        if (n == 0) break;
        if (static_cast<size_t>(n) > MAX_INPUT_BYTES - text.size()) {
            ::close(fd);
            return std::unexpected(too_large());
        }
        text.append(buffer.data(), static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

// Reads the whole stream, at most MAX_INPUT_BYTES of it; why not on failure.
std::expected<std::string, std::string> read_stream(std::istream& in) {
    std::string text;
    std::array<char, 65536> buffer{};
    while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
        const auto n = static_cast<size_t>(in.gcount());
        if (n > MAX_INPUT_BYTES - text.size()) return std::unexpected(too_large());
        text.append(buffer.data(), n);
    }
    if (const int error = stream_error(in); error != 0)
        return std::unexpected(os_error_text(error));
    return text;
}

// --- masking secrets in excerpts -------------------------------------------------------------

constexpr std::string_view REDACTED = "<redacted>";

// Key words of fields that hold secrets: connection strings, passwords, keys, client secrets,
// tokens and authorization headers.
bool is_secret_key(std::string_view key) {
    std::string lower;
    for (char c : key) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c);
    for (std::string_view word : {"password", "secret", "private_key", "connection_string", "token",
                                  "authorization", "api_key", "apikey", "credential"}) {
        if (lower.find(word) != std::string::npos) return true;
    }
    return false;
}

size_t indentation(std::string_view line) {
    const size_t at = line.find_first_not_of(' ');
    return at == std::string_view::npos ? line.size() : at;
}

// Where a quoted scalar that opens at `open` closes (the index after the quote), or npos.
size_t closing_quote(std::string_view line, size_t open) {
    const char quote = line[open];
    for (size_t i = open + 1; i < line.size(); ++i) {
        if (quote == '"' && line[i] == '\\') {
            ++i;
        } else if (line[i] == quote) {
            if (quote == '\'' && i + 1 < line.size() && line[i + 1] == '\'') {
                ++i;
                continue;
            }
            return i + 1;
        }
    }
    return std::string_view::npos;
}

// The value of a secret key on one line.
struct SecretValue {
    size_t start = 0;
    size_t end = 0;
    bool continues = false;  // the value goes on below: a block scalar, nothing yet, an open quote
};

std::optional<SecretValue> secret_value(std::string_view line) {
    bool in_flow = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '{' || c == '[') in_flow = true;
        if (c == '"' || c == '\'') {
            const size_t close = closing_quote(line, i);
            if (close == std::string_view::npos) return std::nullopt;
            i = close - 1;
            continue;
        }
        if (c != ':' || (i + 1 < line.size() && line[i + 1] != ' ' && line[i + 1] != '\t')) {
            continue;
        }
        size_t key_start = i;
        while (key_start > 0 &&
               std::string_view(" \t{,[").find(line[key_start - 1]) == std::string_view::npos) {
            --key_start;
        }
        if (!is_secret_key(line.substr(key_start, i - key_start))) continue;
        SecretValue value;
        value.start = line.find_first_not_of(" \t", i + 1);
        if (value.start == std::string_view::npos) {
            value.start = value.end = line.size();
            value.continues = true;
            return value;
        }
        const char first = line[value.start];
        if (first == '|' || first == '>') {
            value.end = line.size();
            value.continues = true;
        } else if (first == '"' || first == '\'') {
            value.end = closing_quote(line, value.start);
            if (value.end == std::string_view::npos) {
                value.end = line.size();
                value.continues = true;
            }
        } else {
            value.end =
                in_flow ? line.find_first_of(",}]", value.start) : line.find(" #", value.start);
            if (value.end == std::string_view::npos) value.end = line.size();
            while (value.end > value.start && line[value.end - 1] == ' ') --value.end;
        }
        return value;
    }
    return std::nullopt;
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The part of line `index` that holds a secret: the value of a secret key on it, or the whole
// line when it continues the value of a secret key above it.
std::optional<std::pair<size_t, size_t>> secret_range(const std::vector<std::string_view>& lines,
                                                      size_t index) {
    std::string_view line = lines[index];
    if (auto value = secret_value(line); value && value->end > value->start) {
        return std::pair{value->start, value->end};
    }
    const size_t own = indentation(line);
    for (size_t j = index; j-- > 0;) {
        std::string_view above = lines[j];
        if (indentation(above) == above.size()) continue;  // blank
        if (indentation(above) >= own) continue;
        auto value = secret_value(above);
        if (value && value->continues && own < line.size()) return std::pair{own, line.size()};
        break;
    }
    return std::nullopt;
}

constexpr size_t EXCERPT_REACH = 40;  // bytes shown on each side of the column of a long line

size_t character_start(std::string_view text, size_t at) {
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

// The line without its surrounding white space; a long line is cut to the part around the
// column, "..." standing for what was left out.
std::string excerpt_around(std::string_view line, size_t column) {
    if (line.size() <= 2 * EXCERPT_REACH) return std::string(trim_white_space(line));
    const size_t start = character_start(line, column > EXCERPT_REACH ? column - EXCERPT_REACH : 0);
    const size_t end = character_start(line, std::min(line.size(), column + EXCERPT_REACH));
    std::string out = start > 0 ? "..." : "";
    out += trim_white_space(line.substr(start, end - start));
    if (end < line.size()) out += "...";
    return out;
}

// Whether the line separates documents: "---" with nothing but white space around it. Most
// lines are told by their first character that is not a blank or a tab.
bool is_separator(std::string_view line) {
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) return false;
    const auto c = static_cast<unsigned char>(line[first]);
    if (c < 0x80 && c != '-' && !(c >= 0x0A && c <= 0x0D)) return false;
    return trim_white_space(line) == "---";
}

}  // namespace

std::expected<std::string, CliError> read_input(const std::string& path, std::istream& in) {
    if (path == "-") {
        auto text = read_stream(in);
        if (text && zinth_commons::utf8::validate(*text))
            text = std::unexpected(std::string(INVALID_UTF8_STREAM));
        if (!text)
            return std::unexpected(
                CliError::io(fmt::format("failed to read stdin: {}", text.error())));
        return std::move(*text);
    }
    auto read = read_text_file(path);
    if (!read) {
        return std::unexpected(
            CliError::io(fmt::format("failed to read {}: {}", path, read.error())));
    }
    return std::move(*read);
}

std::expected<std::string, std::string> read_text_file(const std::string& path) {
    auto read = read_file(path);
    if (!read) return std::unexpected(std::move(read.error()));
    if (zinth_commons::utf8::validate(*read))
        return std::unexpected(std::string(INVALID_UTF8_STREAM));
    return std::move(*read);
}

void for_each_document(std::string_view text, const std::function<bool(std::string_view)>& visit) {
    // Without carriage returns a document is a slice of the text; with them, its lines are
    // gathered without the carriage return before each line feed.
    const bool gather = text.find('\r') != std::string_view::npos;
    std::string gathered;
    size_t first = 0;  // where the current document starts in the text
    auto flush = [&](size_t end) {
        const std::string_view document =
            gather ? std::string_view(gathered) : text.substr(first, end - first);
        // Read from the first non-blank character to the end, blanks and line breaks after the
        // last value included: a keep-chomped block scalar that ends the document keeps them.
        std::string_view read = trim_white_space(document);
        if (!read.empty()) {
            const size_t from = static_cast<size_t>(read.data() - document.data());
            size_t to = from + read.size();
            while (to < document.size() && (document[to] == ' ' || document[to] == '\t' ||
                                            document[to] == '\r' || document[to] == '\n')) {
                ++to;
            }
            read = document.substr(from, to - from);
        }
        const bool go_on = read.empty() || visit(read);
        gathered.clear();
        return go_on;
    };
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        const size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (end < text.size() && line.ends_with('\r')) line.remove_suffix(1);
        if (is_separator(line)) {
            if (!flush(start)) return;
            first = next;
        } else if (gather) {
            gathered.append(line);
            gathered.push_back('\n');
        }
        start = next;
    }
    flush(text.size());
}

std::vector<std::string> cut_documents(std::string_view text) {
    std::vector<std::string> documents;
    for_each_document(text, [&](std::string_view document) {
        documents.emplace_back(document);
        return true;
    });
    return documents;
}

std::string describe_failure(size_t document_number, std::string_view document,
                             const ReadFailure& failure) {
    std::string message = failure.message;
    if (!failure.position.known()) return fmt::format("document {}: {}", document_number, message);
    document.remove_prefix(zinth_commons::utf8::byte_order_mark_length(document));
    const auto lines = split_lines(document);
    const size_t index = std::min<size_t>(failure.position.line - 1, lines.size() - 1);
    std::string line(lines[index]);
    size_t column = std::min<size_t>(failure.position.column - 1, line.size());
    if (auto secret = secret_range(lines, index)) {
        const auto [start, end] = *secret;
        std::string_view bare = trim_white_space(std::string_view(line).substr(start, end - start));
        if (bare.size() >= 2 && (bare.front() == '"' || bare.front() == '\'')) {
            bare = bare.substr(1, bare.size() - 2);
        }
        for (size_t at; !bare.empty() && (at = message.find(bare)) != std::string::npos;) {
            message.replace(at, bare.size(), REDACTED);
        }
        line.replace(start, end - start, REDACTED);
        column = column >= end ? column - (end - start) + REDACTED.size() : std::min(column, start);
    }
    return fmt::format("document {}: {} at line {} column {}, near \"{}\"", document_number,
                       message, failure.position.line, failure.position.column,
                       excerpt_around(line, column));
}

namespace {

// Documents are read in batches: the documents of a batch on up to READERS threads at once (a
// document does not depend on another), then handed over in file order. A file of one batch is
// read on the calling thread alone.
constexpr size_t BATCH = 512;
constexpr unsigned READERS = 4;

using Reading = std::expected<Manifest, ReadFailure>;

// The first of the manifest's name and tenant that is empty: an empty one would address a
// whole collection of the engine, never the resource the document describes.
std::optional<std::string_view> empty_field(const Manifest& manifest) {
    if (manifest.name().empty()) return "name";
    if (const std::string* tenant = manifest.tenant(); tenant && tenant->empty()) return "tenant";
    return std::nullopt;
}

void read_batch(const std::vector<std::string_view>& documents, size_t first,
                std::vector<std::optional<Reading>>& out) {
    const size_t count = out.size();
    const unsigned threads =
        std::min<unsigned>({READERS, std::max(1u, std::thread::hardware_concurrency()),
                            static_cast<unsigned>((count + 63) / 64)});
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < count;) out[i] = deserialize(documents[first + i]);
    };
    std::vector<std::jthread> helpers;
    for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
}

}  // namespace

std::expected<void, CliError> read_manifests(std::string_view text,
                                             const std::function<void(Manifest&&)>& take) {
    // The documents, as slices of the text or, for text with carriage returns, of copies.
    std::deque<std::string> copies;
    std::vector<std::string_view> documents;
    const bool copied = text.find('\r') != std::string_view::npos;
    for_each_document(text, [&](std::string_view document) {
        documents.push_back(copied ? std::string_view(copies.emplace_back(document)) : document);
        return true;
    });
    if (documents.empty()) {
        return std::unexpected(CliError::manifest("no valid documents found in manifest"));
    }
    std::vector<std::optional<Reading>> batch;
    for (size_t first = 0; first < documents.size(); first += BATCH) {
        // Emptied and regrown rather than assigned: assigning copies, and a manifest's copy
        // instantiates the copy of every record it may hold.
        batch.clear();
        batch.resize(std::min(BATCH, documents.size() - first));
        read_batch(documents, first, batch);
        for (size_t i = 0; i < batch.size(); ++i) {
            Reading& read = *batch[i];
            if (!read) {
                return std::unexpected(CliError::manifest(
                    describe_failure(first + i + 1, documents[first + i], read.error())));
            }
            if (const auto field = empty_field(*read)) {
                return std::unexpected(CliError::manifest(fmt::format(
                    "document {}: field `{}` must not be empty", first + i + 1, *field)));
            }
            take(std::move(*read));
        }
    }
    return {};
}

std::string DocumentJoiner::next(std::string_view document) {
    std::string out = first_ ? std::string() : std::string("---\n");
    first_ = false;
    out.append(document);
    return out;
}

std::string join_documents(const std::vector<std::string>& documents) {
    DocumentJoiner joiner;
    std::string out;
    for (const std::string& document : documents) out += joiner.next(document);
    return out;
}

}  // namespace zinthctl::manifest
