// Building URLs from outside values.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace http {

// `value` as exactly one path segment: ASCII letters, digits and "-._~" stay, every other
// byte becomes "%XX" (upper-case hex), so "/", "?", "#" and "%" stay inside the segment.
// A segment of dots only ("." or "..") has its dots written "%2E" too, so that no name
// can step up the path.
std::string path_segment(std::string_view value);

// A server's base URL has the API's paths appended to it, so it may hold no query ("?") or
// fragment ("#"): either would swallow every path after it. The error names the URL
// (without user-info).
std::expected<void, std::string> check_base_url(std::string_view url);

}  // namespace http
