// Small text helpers of the configuration layer: paths shown as text, notes written whole.
// UTF-8 and operating-system error texts come from zinth_commons.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>

#include "zinth_commons/os_error.hpp"

namespace zinthctl_config {

using zinth_commons::os_error_text;

// The path as UTF-8 text, each byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string display_path(const std::filesystem::path& path);

// Writes a whole line in one insertion, then flushes: on standard error, which has no
// buffer, that is one write, so the lines of processes sharing it never interleave.
void write_line(std::ostream& out, std::string_view line);

}  // namespace zinthctl_config
