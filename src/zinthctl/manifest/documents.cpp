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

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

bool is_flow_indicator(char c) {
    return c == ',' || c == '[' || c == ']' || c == '{' || c == '}';
}

// Where a quoted scalar whose text goes on at `from` closes (the index after its closing
// quote), or npos when it goes on past the line.
size_t quote_end(std::string_view line, size_t from, char quote) {
    for (size_t i = from; i < line.size(); ++i) {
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

// The text of the scalar that starts at `at` (after any tag or anchor), without its quotes,
// or nothing for a collection, a block scalar or an alias.
std::string_view scalar_at(std::string_view line, size_t at, bool in_flow) {
    while (at < line.size() && (line[at] == '!' || line[at] == '&')) {
        while (at < line.size() && !is_blank(line[at])) ++at;
        while (at < line.size() && is_blank(line[at])) ++at;
    }
    if (at >= line.size()) return {};
    const char first = line[at];
    if (first == '"' || first == '\'') {
        const size_t close = quote_end(line, at + 1, first);
        return close == std::string_view::npos ? line.substr(at + 1)
                                               : line.substr(at + 1, close - at - 2);
    }
    if (std::string_view("{[|>*#").find(first) != std::string_view::npos) return {};
    size_t end = in_flow ? line.find_first_of(",]}", at) : line.find(" #", at);
    if (end == std::string_view::npos) end = line.size();
    while (end > at && is_blank(line[end - 1])) --end;
    return line.substr(at, end - at);
}

// Finds the values of secret keys, one line after another from the top of a document. It
// follows the YAML structure far enough to know where each value ends, on its line or below:
// quoted scalars, flow collections (to their closing bracket), block scalars, and values that
// go on in more indented lines. What it cannot place it counts as secret.
class SecretScan {
  public:
    struct Line {
        std::vector<std::pair<size_t, size_t>> ranges;  // the parts that hold secrets, in order
        std::vector<std::string_view> values;           // the scalar values of secret keys
    };

    Line next(std::string_view line);

  private:
    // The value of a secret key under way: it ends at the "," or closing bracket of the flow
    // collection `depth` deep that holds the key, or, outside any (`depth` 0), before the
    // first line indented no more than its key at column `owner`.
    struct Secret {
        size_t depth = 0;
        size_t owner = 0;
    };

    char quote_ = 0;                       // a quoted scalar goes on from a line above
    size_t depth_ = 0;                     // flow collections open
    std::optional<size_t> literal_owner_;  // block scalar: lines indented more are its text
    std::optional<Secret> secret_;
};

SecretScan::Line SecretScan::next(std::string_view line) {
    constexpr size_t NONE = std::string_view::npos;
    Line out;
    const size_t n = line.size();
    const size_t indent = line.find_first_not_of(" \t");
    if (literal_owner_) {
        if (indent == NONE || indent > *literal_owner_) {
            if (secret_ && indent != NONE) out.ranges.emplace_back(indent, n);
            return out;
        }
        literal_owner_.reset();
    }
    if (indent == NONE) return out;
    if (secret_ && secret_->depth == 0 && quote_ == 0 && depth_ == 0 && indent <= secret_->owner)
        secret_.reset();

    size_t region = secret_ ? indent : NONE;  // where the secret under way shows on this line
    auto end_region = [&](size_t at) {
        if (at > region) out.ranges.emplace_back(region, at);
        region = NONE;
        secret_.reset();
    };
    size_t i = indent;
    if (quote_ != 0) {
        i = quote_end(line, i, quote_);
        if (i == NONE) {
            if (region != NONE) out.ranges.emplace_back(region, n);
            return out;
        }
        quote_ = 0;
    }
    bool node_start = i == indent;  // where a node may begin
    size_t node = indent;           // where the last node began
    size_t quoted_end = NONE;       // where the last quoted scalar closed
    size_t owner = indent;          // the column of the last key of a block mapping
    while (i < n) {
        const char c = line[i];
        if (is_blank(c)) {
            ++i;
            continue;
        }
        if (c == '#' && (i == 0 || is_blank(line[i - 1]))) break;  // a comment
        if (secret_ && depth_ > 0 && secret_->depth == depth_ && (c == ',' || c == ']' || c == '}'))
            end_region(i);
        if (node_start) {
            if (c == '"' || c == '\'') {
                node = i;
                node_start = false;
                i = quote_end(line, i + 1, c);
                if (i == NONE) {
                    quote_ = c;
                    break;
                }
                quoted_end = i;
                continue;
            }
            if (c == '{' || c == '[') {
                ++depth_;
                ++i;
                continue;
            }
            if (c == '!' || c == '&') {  // a tag or an anchor before the node
                while (i < n && !is_blank(line[i]) && !(depth_ > 0 && is_flow_indicator(line[i])))
                    ++i;
                continue;
            }
            if ((c == '-' || c == '?') && (i + 1 == n || is_blank(line[i + 1]))) {
                ++i;
                continue;
            }
            if ((c == '|' || c == '>') && depth_ == 0) {
                literal_owner_ = owner;
                break;
            }
            node = i;
            node_start = false;
        }
        if (depth_ > 0 && c == ',') {
            node_start = true;
        } else if (depth_ > 0 && (c == ']' || c == '}')) {
            --depth_;
        } else if (c == ':' &&
                   (i + 1 == n || is_blank(line[i + 1]) ||
                    (depth_ > 0 && (is_flow_indicator(line[i + 1]) || quoted_end == i)))) {
            if (depth_ == 0) owner = node;
            if (is_secret_key(line.substr(node, i - node))) {
                size_t value = i + 1;
                while (value < n && is_blank(line[value])) ++value;
                if (auto text = scalar_at(line, value, depth_ > 0); !text.empty())
                    out.values.push_back(text);
                if (!secret_) {
                    secret_ = Secret{depth_, node};
                    region = value < n ? value : NONE;
                }
            }
            node_start = true;
        }
        ++i;
    }
    if (region != NONE && region < n) out.ranges.emplace_back(region, n);
    return out;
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
    SecretScan scan;
    SecretScan::Line secrets;
    for (size_t i = 0; i <= index; ++i) secrets = scan.next(lines[i]);
    // The search goes on after each mask, which may itself hold a short value.
    for (std::string_view value : secrets.values) {
        for (size_t at = message.find(value); at != std::string::npos;
             at = message.find(value, at + REDACTED.size()))
            message.replace(at, value.size(), REDACTED);
    }
    // The line with each secret part replaced, the column moved to match.
    std::string masked;
    std::optional<size_t> masked_column;
    size_t kept = 0;
    for (const auto& [start, end] : secrets.ranges) {
        if (!masked_column && column < end)
            masked_column = masked.size() + (column < start ? column - kept : start - kept);
        masked.append(line, kept, start - kept);
        masked += REDACTED;
        kept = end;
    }
    if (!masked_column) masked_column = masked.size() + (column - kept);
    masked.append(line, kept);
    line = std::move(masked);
    column = *masked_column;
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
