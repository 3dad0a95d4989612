#include "zinthctl/commands/resource.hpp"

#include <ostream>

#include "zinthctl/cli/table.hpp"
#include "zinthctl/output.hpp"

namespace zinthctl::commands {

std::string_view kind_word(cli::ResourceKind kind) {
    switch (kind) {
        case cli::ResourceKind::Tenants:
            return "tenant";
        case cli::ResourceKind::DataSources:
            return "data-source";
        case cli::ResourceKind::DataViews:
            return "data-view";
        case cli::ResourceKind::Outputs:
            return "output";
    }
    return "";
}

std::string_view kind_path(cli::ResourceKind kind) {
    return cli::RESOURCE_WORDS[static_cast<size_t>(kind)];
}

bool is_not_found(const CliError& error) {
    return error.kind == CliError::Kind::Api && error.status == 404;
}

void print_success(Console& console, std::string_view message) {
    // Flushed at once, so that a long apply shows each manifest as it is done.
    console.out << success_line(message, console.colour) << std::flush;
}

}  // namespace zinthctl::commands
