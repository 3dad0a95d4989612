// Shorthands that build expressions in one call.
#pragma once

#include <string>

#include "zinth_client/expr_stub.hpp"

namespace zinth_client::dsl {

// Reads the column `name` of the table that holds the expression (empty node part).
Expression col(std::string name);

}  // namespace zinth_client::dsl
