// Manifest files: reading the input, cutting it into documents, reading each document into a
// manifest with errors a person can act on, and joining printed documents.
//
// A file holds documents separated by lines whose text, without surrounding whitespace, is
// exactly "---"; lines end with a line feed or a carriage return and line feed. Documents that
// are blank are skipped.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "zinthctl/errors.hpp"
#include "zinthctl/manifest/manifest.hpp"

namespace zinthctl::manifest {

// The most that is read from one input file or from standard input: far above any real
// manifest or calculation, and a bound on what /dev/zero or a runaway pipe can take.
inline constexpr size_t MAX_INPUT_BYTES = size_t(256) << 20;

// The whole file as UTF-8 text, or why it cannot be had: the system's error text, the text for
// bytes that are not UTF-8, or the bound that it passes.
std::expected<std::string, std::string> read_text_file(const std::string& path);

// The whole input of `apply` (and of `calculate -f`): standard input for "-", otherwise the
// file at `path`. Text that is not UTF-8, a failed read and input beyond MAX_INPUT_BYTES are
// I/O errors.
std::expected<std::string, CliError> read_input(const std::string& path, std::istream& in);

// Calls `visit` with the text of each non-blank document, in file order, until it returns
// false: from its first non-blank character to its end, without white space beyond the blanks
// and line breaks that follow its last character.
void for_each_document(std::string_view text, const std::function<bool(std::string_view)>& visit);

// The non-blank documents, as for_each_document gives them.
std::vector<std::string> cut_documents(std::string_view text);

// Reads every document into a manifest and hands it to `take`, in file order. The first
// document that fails ends the reading with CliError::Manifest naming the document (counted
// from 1 among the non-blank documents), the line and column within it and an excerpt of that
// line (values of secret fields masked), all on one line. A manifest whose name or tenant is
// empty fails the same way, naming the field. No document at all is "no valid documents found
// in manifest".
std::expected<void, CliError> read_manifests(std::string_view text,
                                             const std::function<void(Manifest&&)>& take);

// The message of a failed document: "document N: <message> at line L column C, near "<line>"",
// the line without surrounding white space, cut around the column when long, and with the
// value of every secret field (a password, a connection string, a key, a token ...) replaced
// by "<redacted>", in the message as well: a flow value to its closing bracket, and a value
// that began on a line above or goes on below.
std::string describe_failure(size_t document_number, std::string_view document,
                             const ReadFailure& failure);

// Joins printed YAML documents: each as written, "---" between two, nothing around them.
class DocumentJoiner {
  public:
    // The text to print for the next document.
    std::string next(std::string_view document);

  private:
    bool first_ = true;
};

std::string join_documents(const std::vector<std::string>& documents);

}  // namespace zinthctl::manifest
