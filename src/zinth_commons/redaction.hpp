// Keeping a request's secrets out of the texts a server or an issuer sends back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zinth_commons {

// What stands where a secret stood, and what a text that still repeats one becomes.
inline constexpr std::string_view REDACTED = "[redacted]";
inline constexpr std::string_view WITHHELD =
    "[withheld: the server's text repeats a secret of the request]";

// Replaces each secret where it stands as sent or in our own JSON escaping (once or twice)
// with REDACTED. A text that still repeats one in another form (JSON string escapes, HTML
// character references, percent-encoding, layered up to four times) becomes WITHHELD whole.
// Empty secrets are ignored.
void redact(std::string& text, const std::vector<std::string>& secrets);

}  // namespace zinth_commons
