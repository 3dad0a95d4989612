// Read access to environment variables, so that code which depends on them can be tested.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zinthctl {

// Looks a variable up: its value, or nothing when it is unset (an empty value is a value).
using Environment = std::function<std::optional<std::string>(std::string_view name)>;

// The environment of this process.
Environment process_environment();

// A fixed environment, for tests.
Environment fixed_environment(std::map<std::string, std::string, std::less<>> variables);

}  // namespace zinthctl
