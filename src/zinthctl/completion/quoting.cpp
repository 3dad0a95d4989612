/*
 * Turns any text into one single-quoted literal by copying it between quotes and rewriting just
 * the characters that would end or alter it. The rewriting differs by shell, so the result is
 * valid only in the language it was made for.
 */
#include "zinthctl/completion/scripts.hpp"

namespace zinthctl::completion {

std::string posix_quote(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        // A backslash cannot escape a quote here, so the string closes, adds an escaped quote and
        // reopens: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string fish_quote(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

std::string single_doubled_quote(std::string_view text, cli::Shell shell) {
    // PowerShell also closes a single-quoted string at the typographic single quotes
    // U+2018 to U+201B; doubling them keeps them literal, as for "'".
    constexpr std::string_view TYPOGRAPHIC[] = {"\u2018", "\u2019", "\u201A", "\u201B"};
    std::string quoted = "'";
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\'') {
            quoted += "''";
            continue;
        }
        bool doubled = false;
        if (shell == cli::Shell::Powershell) {
            for (const std::string_view mark : TYPOGRAPHIC) {
                if (text.substr(i).starts_with(mark)) {
                    quoted += mark;
                    quoted += mark;
                    // Each mark is three bytes in UTF-8: this skips two and the loop's own step
                    // the third.
                    i += mark.size() - 1;
                    doubled = true;
                    break;
                }
            }
        }
        if (!doubled) quoted += text[i];
    }
    return quoted + "'";
}

}  // namespace zinthctl::completion
