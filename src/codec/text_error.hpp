#pragma once

#include <string>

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

}  // namespace codec
