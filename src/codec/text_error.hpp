#pragma once

#include <string>
#include <string_view>

#include "codec/value.hpp"

namespace codec {

// A failure to turn JSON or YAML text into a value tree.
struct TextError {
    std::string message;  // short description, e.g. "trailing characters"
    Position position;    // where it happened, when known
    std::string excerpt;  // YAML only: the source line and a caret (may hold secrets; shown
                          // only where the text is the user's own manifest)

    // "<message> at line L column C", or the message alone when the position is unknown.
    std::string describe() const;
};

// The source line holding `offset` and a caret line under its column.
std::string excerpt_at(std::string_view source, size_t offset);

}  // namespace codec
