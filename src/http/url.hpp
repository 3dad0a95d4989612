// Building URLs from outside values.
#pragma once

#include <string>
#include <string_view>

namespace http {

// `value` as exactly one path segment: ASCII letters, digits and "-._~" stay, every other
// byte becomes "%XX" (upper-case hex), so "/", "?", "#" and "%" stay inside the segment.
// A segment of dots only ("." or "..") has its dots written "%2E" too, so that no name
// can step up the path.
std::string path_segment(std::string_view value);

}  // namespace http
