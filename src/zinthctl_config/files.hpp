// File reading and YAML glue shared by the configuration file and the credentials store.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "codec/value.hpp"
#include "codec/writer.hpp"
#include "zinthctl_config/records.hpp"

namespace zinthctl_config::files {

// Whether the path's status can be read, symbolic links followed.
bool exists(const std::filesystem::path& path);
bool is_regular_file(const std::filesystem::path& path);

// The configuration and credentials files are a few kilobytes; a larger one is refused
// unread (it also bounds what the YAML reader is given).
inline constexpr size_t MAX_FILE_BYTES = size_t(256) << 10;

// The whole file as UTF-8 text, or the error's text (non-UTF-8 bytes are an error). Only a
// regular file of at most `max_bytes` is read: a FIFO, a device (such as /dev/zero behind a
// symbolic link) or a folder is refused without blocking or reading without end.
std::expected<std::string, std::string> read_text(const std::filesystem::path& path,
                                                  size_t max_bytes = MAX_FILE_BYTES);

// A fresh name for a temporary file of ours: ".tmp" and six characters drawn uniformly from
// ASCII letters and digits.
std::string new_temp_file_name();

// Whether a file name is one of our temporary files, as new_temp_file_name makes them.
bool is_temp_file_name(std::string_view name);

// Removes temporary files of ours that a killed process left in `folder`. Only safe while
// holding the configuration folder's lock, under which no other writer has one open. No
// context's credentials file has such a name: those names are no fit context names.
void remove_stale_temp_files(const std::filesystem::path& folder);

// Reads one YAML document with untyped scalars (a leading byte-order mark skipped) into
// `doc`. The error text names what is wrong with line and column; it never holds a source
// line or a value.
std::expected<void, std::string> parse_yaml_document(std::string text, codec::Document& doc);

// A declared record from the root of a parsed document, read with records::FILE_READING:
// the error text names what is wrong with line and column, never a value.
template <class T>
std::expected<T, std::string> read_record(const codec::Document& doc) {
    auto record = codec::read<T>(doc.root(), records::FILE_READING);
    if (!record) return std::unexpected(record.error().describe(doc));
    return std::move(*record);
}

// parse_yaml_document, then read_record.
template <class T>
std::expected<T, std::string> parse_yaml(std::string text) {
    codec::Document doc;
    auto parsed = parse_yaml_document(std::move(text), doc);
    if (!parsed) return std::unexpected(parsed.error());
    return read_record<T>(doc);
}

// The YAML text of whatever `write` writes.
std::string to_yaml(const std::function<void(codec::Writer&)>& write);

}  // namespace zinthctl_config::files
