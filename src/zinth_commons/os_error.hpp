// The text of an operating-system error, as every message of the program shows it.
#pragma once

#include <string>

namespace zinth_commons {

// "<description> (os error <n>)" for an errno value.
std::string os_error_text(int error_number);

}  // namespace zinth_commons
