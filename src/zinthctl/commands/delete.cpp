/*
 * Deletes one resource on the server. run() asks for confirmation unless `yes` is set, reads one
 * line and passes it to confirms(), then sends the removal for the record type of the given kind
 * and reports the outcome. A declined question and a resource that is not found both end as
 * success.
 */
#include "zinthctl/commands/delete.hpp"

#include <fmt/format.h>

#include <istream>
#include <ostream>

#include "zinth_commons/terminal_text.hpp"
#include "zinth_commons/utf8.hpp"
#include "zinthctl/fd_stream.hpp"
#include "zinthctl/output/output.hpp"

namespace zinthctl::commands::delete_ {

namespace {

// One line of input, without its line end; empty at the end of the input. A failed read (a
// folder or a descriptor open for writing only as standard input) is the system's error.
std::expected<std::string, CliError> read_answer(std::istream& in) {
    std::string line;
    std::getline(in, line);
    // A failed read is reported as an error, not taken for an empty answer, which would look like
    // the user's "no".
    if (const int error = stream_error(in); error != 0)
        return std::unexpected(CliError::from_os_error(error));
    if (zinth_commons::utf8::validate(line)) {
        return std::unexpected(CliError::io(std::string(zinth_commons::utf8::INVALID_UTF8_STREAM)));
    }
    return line;
}

}  // namespace

// "yes" does not confirm, and neither does the empty line of an ended input, so a run without
// input deletes nothing.
bool confirms(std::string_view answer) {
    const std::string_view trimmed = zinth_commons::utf8::trim_white_space(answer);
    return trimmed == "y" || trimmed == "Y";
}

std::expected<void, CliError> run(api::ZinthClient& client, cli::ResourceKind kind,
                                  const std::string& name, const std::optional<std::string>& tenant,
                                  bool yes, Console& console) {
    // Only for messages; the request below uses the name as it was given.
    const std::string shown = zinth_commons::printable(name);
    if (!yes) {
        console.err << fmt::format("Delete {} '{}'? [y/N] ", kind_word(kind), shown) << std::flush;
        auto answer = read_answer(console.in);
        if (!answer) return std::unexpected(answer.error());
        if (!confirms(*answer)) {
            console.out << "Aborted.\n";
            return {};
        }
    }
    // with_record turns the kind, known only at run time, into the record type that remove needs
    // at compile time.
    auto deleted =
        api::with_record(kind, [&]<class Record>() { return client.remove<Record>(tenant, name); });
    if (!deleted) {
        const CliError& error = deleted.error();
        // Success, so running the same delete twice does not fail the second time.
        if (api::is_not_found(error)) {
            console.out << fmt::format("{}/{} not found\n", kind_word(kind), shown);
            return {};
        }
        return std::unexpected(error);
    }
    output::print_success(console, fmt::format("{}/{} deleted", kind_word(kind), shown));
    return {};
}

}  // namespace zinthctl::commands::delete_
