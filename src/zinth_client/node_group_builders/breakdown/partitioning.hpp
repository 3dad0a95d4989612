// Level operations applied to the detail rows, level by level from the deepest to the root.
#pragma once

#include "zinth_client/dsl/table_ops.hpp"
#include "zinth_client/node_group_builders/breakdown/level_columns.hpp"

namespace zinth_client::node_group_builders::breakdown {

// For each level from n down to 0: adds the level's columns under their temporary names,
// then appends every level operation whose range selects the level, its column references
// renamed to the level's temporaries. The temporaries stay in the returned table.
dsl::TableBuilder breakdown_with_partitioning(const Breakdown& breakdown, dsl::TableBuilder table,
                                              const LevelColumnMap& levels);

}  // namespace zinth_client::node_group_builders::breakdown
