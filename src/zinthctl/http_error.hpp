// A failed HTTP exchange as the command layer needs to see it: whether the connection could
// not be made, the request ran out of time, or something else went wrong, and the HTTP
// client's own text for it.
#pragma once

#include <string>

namespace zinthctl {

struct HttpError {
    enum class Kind {
        Connect,  // the connection could not be established (a connect time-out included)
        Timeout,  // the request ran out of time after the connection was made
        Other,
    };
    Kind kind = Kind::Other;
    std::string message;
};

}  // namespace zinthctl
