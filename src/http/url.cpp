/*
 * Encodes a value to fit one URL path segment, and refuses a base URL that already holds a query
 * or fragment.
 */
#include "http/url.hpp"

#include "http/client.hpp"

namespace http {
namespace {

bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string path_segment(std::string_view value) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    // True for ".." but not for "a.b" or an empty value, so ".." becomes "%2E%2E" while "a.b"
    // stays as it is.
    const bool only_dots = !value.empty() && value.find_first_not_of('.') == std::string_view::npos;
    std::string out;
    out.reserve(value.size());
    for (unsigned char c : value) {
        if (is_unreserved(c) && !only_dots) {
            out += static_cast<char>(c);
        } else {
            // The byte is unsigned, which keeps both indexes within 0 to 15: "/" is 0x2F and gives
            // "%2F".
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 0x0F];
        }
    }
    return out;
}

std::expected<void, std::string> check_base_url(std::string_view url) {
    if (url.find_first_of("?#") == std::string_view::npos) return {};
    return std::unexpected("invalid server URL '" + shown_url(url) +
                           "': a server URL takes no query ('?') or fragment ('#')");
}

}  // namespace http
