/*
 * Gives the native bytes of a path to the shared lossy UTF-8 conversion for display.
 */
#include "zinthctl_config/text_util.hpp"

#include "zinth_commons/utf8.hpp"

namespace zinthctl_config {

std::string display_path(const std::filesystem::path& path) {
    return zinth_commons::utf8::lossy(path.native());
}

}  // namespace zinthctl_config
