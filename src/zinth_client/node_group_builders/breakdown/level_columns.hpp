// The five level columns of every breakdown level row, the expressions that compute them,
// and the level column map: every level column and aggregate of every level as an
// expression over the detail rows, under a temporary column name.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zinth_client/node_group_builders/breakdown/api.hpp"

namespace zinth_client::node_group_builders::breakdown {

inline constexpr std::string_view BRK_NODE_ID = "NODE_ID";
inline constexpr std::string_view BRK_NODE_NAME = "NODE_NAME";
inline constexpr std::string_view BRK_LEVEL_NAME = "LEVEL_NAME";
inline constexpr std::string_view BRK_LEVEL_VALUE = "LEVEL_VALUE";
inline constexpr std::string_view BRK_PARENT_NODE_ID = "PARENT_NODE_ID";

// Between the parts of a node id when the breakdown names no separator.
inline constexpr std::string_view DEFAULT_NODE_ID_SEPARATOR = ":";

// Literal expressions of a text and of an integer.
Expression text_literal(std::string text);
Expression int_literal(int64_t value);

// The breakdown's separator, or the default.
std::string separator_of(const Breakdown& breakdown);

// The column an aggregation's output is named by: its reference's column, the value's for
// the weighted ones.
ColumnName aggregation_column(const Aggregation& aggregation);

// Every reference of an aggregation: the one reference, or the value then the weight.
std::vector<ValueNodeRef> aggregation_refs(const Aggregation& aggregation);

// Each builder takes attributes 1 to k (the first k of the breakdown) and k.
// "totals" at level 0, else the column name of attribute k.
Expression create_level_name(const std::vector<ValueNodeRef>& attributes, uint64_t k);
// "root", then each attribute's value (NULL for a null), joined by the separator.
Expression create_node_id(const std::vector<ValueNodeRef>& attributes, uint64_t k,
                          const std::string& separator);
// The node id of the level above; a typed null at level 0.
Expression create_parent(const std::vector<ValueNodeRef>& attributes, uint64_t k,
                         const std::string& separator);
// "root" at level 0, else the value of attribute k (NULL for a null).
Expression create_node_name(const std::vector<ValueNodeRef>& attributes, uint64_t k);

// One level's columns: output column name to (temporary column name, expression), ordered
// by the names' bytes.
using LevelColumns = std::map<std::string, std::pair<std::string, Expression>>;
// Every level 0 to n, ascending.
using LevelColumnMap = std::map<uint64_t, LevelColumns>;

// The level column map; its temporaries are named "LEVEL_{k}_{column}_{id}", with one
// random id per call. At levels from 1 every expression is a window partitioned by the
// level's attribute references.
LevelColumnMap build_column_level_expressions(const Breakdown& breakdown);

// The temporary name of `column` in a level's entries (the column is always there).
const std::string& temporary_of(const LevelColumns& level, std::string_view column);

}  // namespace zinth_client::node_group_builders::breakdown
