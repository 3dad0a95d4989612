#include "zinthctl_config/text_util.hpp"

#include <ostream>

#include "zinth_commons/utf8.hpp"

namespace zinthctl_config {

std::string display_path(const std::filesystem::path& path) {
    return zinth_commons::utf8::lossy(path.native());
}

void write_line(std::ostream& out, std::string_view line) {
    out << line;
    out.flush();
}

}  // namespace zinthctl_config
