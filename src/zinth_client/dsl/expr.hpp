// Shorthands that build expressions in one call. Each takes its expressions by value.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zinth_client/expressions.hpp"

namespace zinth_client::dsl {

// Reads the column `name` of the table that holds the expression (empty node part).
Expression col(std::string name);

// A window over `input`, mapped back to the rows of each group.
Expression over_with_options(
    Expression input, std::optional<std::vector<Expression>> partition_by,
    std::optional<std::pair<std::vector<Expression>, SortOptions>> order_by);

// `first` then `more`, joined by `separator`.
Expression concat_with_sep(Expression first, std::string separator, bool ignore_nulls,
                           std::vector<Expression> more);

// The first non-null of `first` and then `more`.
Expression coalesce(Expression first, std::vector<Expression> more);

Expression concat_expressions_with_sep(std::vector<Expression> expressions, std::string separator,
                                       bool ignore_nulls);

}  // namespace zinth_client::dsl
