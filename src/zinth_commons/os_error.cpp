/*
 * Builds error messages from strerror; on Linux, 2 gives "No such file or directory (os error 2)".
 */
#include "zinth_commons/os_error.hpp"

#include <cstring>

namespace zinth_commons {

std::string os_error_text(int error_number) {
    return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) +
           ")";
}

}  // namespace zinth_commons
