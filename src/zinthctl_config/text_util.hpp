// Small text helpers of the configuration layer: operating-system error texts, paths shown
// as text, UTF-8 checks and trimming.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zinthctl_config {

// "<description> (os error <n>)" for an errno value.
std::string os_error_text(int error_number);

// The path as UTF-8 text, each byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string display_path(const std::filesystem::path& path);

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// The text without ASCII white space at either end.
std::string_view trim(std::string_view text);

// The text a failed read of non-UTF-8 bytes reports.
inline constexpr std::string_view INVALID_UTF8 = "stream did not contain valid UTF-8";

}  // namespace zinthctl_config
