#include "zinthctl/commands/resource.hpp"

#include <ostream>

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

std::string_view path_segment(cli::ResourceKind kind) {
    switch (kind) {
        case cli::ResourceKind::Tenants:
            return "tenants";
        case cli::ResourceKind::DataSources:
            return "data-sources";
        case cli::ResourceKind::DataViews:
            return "data-views";
        case cli::ResourceKind::Outputs:
            return "outputs";
    }
    return "";
}

void print_success(Console& console, std::string_view message) {
    // Flushed at once, so that a long apply shows each manifest as it is done.
    console.out << success_line(message, console.colour) << std::flush;
}

}  // namespace zinthctl::commands
