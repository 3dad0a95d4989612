/*
 * Fetches one resource and prints it. run() picks the record type from the kind and passes the
 * fetched record to print(), which first offers it to print_as_data. If that did not print it, a
 * view_of overload turns the record into a View of label, name, rows and an optional block, and
 * print_describe lays this out as text.
 */
#include "zinthctl/commands/describe.hpp"

#include <fmt/format.h>

#include <ostream>

#include "api_types/records.hpp"
#include "zinth_commons/terminal_text.hpp"
#include "zinthctl/output/records.hpp"
#include "zinthctl/output/tables.hpp"

namespace zinthctl::commands::describe {

namespace {

using output::described_time;
using output::json_for_reading;
using output::print_as_data;
using zinth_commons::printable;

// A tenant belongs to no other tenant and has no configuration, so it gets neither a "Tenant" row
// nor a block.
View view_of(const api_types::TenantResponse& record) {
    return {api::row_of<api_types::TenantResponse>().manifest_kind,
            record.name,
            {{"Display Name", record.display_name},
             {"Active", record.active ? "true" : "false"},
             {"Created", described_time(record.created_at)},
             {"Updated", described_time(record.updated_at)}},
            std::nullopt};
}

// A resource of a tenant, with its configuration or definition as the block.
template <class Record, class Body>
View scoped_view(const Record& record, std::string_view title, const Body& body) {
    return {api::row_of<Record>().manifest_kind,
            record.name,
            {{"Tenant", record.tenant},
             {"Created", described_time(record.created_at)},
             {"Updated", described_time(record.updated_at)}},
            std::pair{title, json_for_reading(body)}};
}

// print() selects among these overloads by record type, so a new kind needs its own or print()
// does not compile for it.
View view_of(const api_types::DataSourceResponse& record) {
    return scoped_view(record, "Config", record.config);
}
View view_of(const api_types::DataViewResponse& record) {
    return scoped_view(record, "Definition", record.definition);
}
View view_of(const api_types::OutputResponse& record) {
    return scoped_view(record, "Config", record.config);
}

template <class Record>
std::expected<void, CliError> print(std::expected<Record, CliError> record,
                                    cli::OutputFormat format, Console& console) {
    if (!record) return std::unexpected(std::move(record.error()));
    auto printed = print_as_data(*record, format, console);
    if (!printed) return std::unexpected(printed.error());
    // True means that the record has already been written in the requested format; false leaves
    // the readable text to this function.
    if (*printed) return {};
    console.out << print_describe(view_of(*record));
    return {};
}

}  // namespace

std::string print_describe(const View& view) {
    std::string out = fmt::format("{}: {}\n", view.label, printable(view.name));
    for (const auto& [key, value] : view.rows) {
        // Keys are padded to 15 characters so that the values line up: "Active" gets 9 spaces of
        // padding and one more before "true". A longer key is not cut but pushes its value to the
        // right.
        out += fmt::format("  {:15} {}\n", key, printable(value));
    }
    if (view.block) {
        out += fmt::format("{}:\n", view.block->first);
        std::string_view body = view.block->second;
        // The final line feed ends the last line; left in, it would add an indented blank line.
        if (body.ends_with('\n')) body.remove_suffix(1);
        // Indents each line by two spaces. "a\n\nb" gives "a", an empty line and "b". The `<=`
        // lets an empty body still print one line, and the step past the end, from 4 to 5 here,
        // stops the loop.
        for (size_t start = 0; start <= body.size();) {
            size_t end = body.find('\n', start);
            if (end == std::string_view::npos) end = body.size();
            std::string_view line = body.substr(start, end - start);
            if (line.ends_with('\r')) line.remove_suffix(1);
            out += fmt::format("  {}\n", printable(line));
            start = end + 1;
        }
    }
    return out;
}

std::expected<void, CliError> run(api::ZinthClient& client, const cli::Resource& resource,
                                  const std::optional<std::string>& tenant,
                                  cli::OutputFormat output, Console& console) {
    return api::with_record(resource.kind, [&]<class Record>() {
        // A resource without a name is asked for as "", so what happens then is up to the client
        // and the server.
        return print(client.get<Record>(tenant, resource.name.value_or("")), output, console);
    });
}

}  // namespace zinthctl::commands::describe
