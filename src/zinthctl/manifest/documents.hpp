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

// The whole file as UTF-8 text, or why it cannot be had: the system's error text, or the text
// for bytes that are not UTF-8.
std::expected<std::string, std::string> read_text_file(const std::string& path);

// The whole input of `apply`: standard input for "-", otherwise the file at `path`. Text that
// is not UTF-8 is an I/O error.
std::expected<std::string, CliError> read_input(const std::string& path, std::istream& in);

// Calls `visit` with the text of each non-blank document, surrounding whitespace removed, in
// file order, until it returns false.
void for_each_document(std::string_view text, const std::function<bool(std::string_view)>& visit);

// The non-blank documents, as for_each_document gives them.
std::vector<std::string> cut_documents(std::string_view text);

// Reads every document into a manifest and hands it to `take`, in file order. The first
// document that fails ends the reading with CliError::Manifest naming the document (counted
// from 1 among the non-blank documents), the line and column within it and an excerpt of that
// line (values of secret fields masked), all on one line. No document at all is "no valid documents
// found in manifest".
std::expected<void, CliError> read_manifests(std::string_view text,
                                             const std::function<void(Manifest&&)>& take);

// The message of a failed document: "document N: <message> at line L column C, near "<line>"",
// the line without surrounding white space, cut around the column when long, and with the
// value of a secret field (a password, a connection string, a key, a token ...) replaced by
// "<redacted>", in the message as well.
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
