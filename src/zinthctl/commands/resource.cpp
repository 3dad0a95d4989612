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
    console.out << success_line(message, console.colour);
}

}  // namespace zinthctl::commands
