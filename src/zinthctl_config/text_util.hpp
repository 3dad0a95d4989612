// Small text helpers of the configuration layer: paths shown as text. UTF-8 and
// operating-system error texts, and lines written whole, come from zinth_commons.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "zinth_commons/os_error.hpp"
#include "zinth_commons/write_line.hpp"

namespace zinthctl_config {

using zinth_commons::os_error_text;
using zinth_commons::write_line;

// The path as UTF-8 text, each byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string display_path(const std::filesystem::path& path);

}  // namespace zinthctl_config
