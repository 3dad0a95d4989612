#include "zinthctl_config/text_util.hpp"

#include "zinth_commons/utf8.hpp"

namespace zinthctl_config {
std::string display_path(const std::filesystem::path& path) {
    return zinth_commons::utf8::lossy(path.native());
}

std::string_view trim(std::string_view text) {
    constexpr std::string_view SPACE = " \t\n\r\f\v";
    size_t first = text.find_first_not_of(SPACE);
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(SPACE);
    return text.substr(first, last - first + 1);
}

}  // namespace zinthctl_config
