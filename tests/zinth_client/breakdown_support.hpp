// Helpers shared by the breakdown tests: breakdowns from JSON text, a scripted random
// source, and the names of a table's operations.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support.hpp"
#include "zinth_client/node_group_builders/breakdown/api.hpp"

namespace zinth_test {

using Strings = std::vector<std::string>;

// Draws that pick the alphabet's characters in turn: A, B, C, ..., so that every generated
// name tells the order in which it was drawn.
class CountingSource {
  public:
    uint32_t operator()() { return (next_++ % 62) << 26; }

  private:
    uint32_t next_ = 0;
};

inline zinth_client::node_group_builders::breakdown::Breakdown breakdown(const std::string& text) {
    auto read = test::read<zinth_client::node_group_builders::breakdown::Breakdown>(text);
    EXPECT_TRUE(read) << read.error().message << "\n" << text;
    return read ? std::move(*read) : zinth_client::node_group_builders::breakdown::Breakdown{};
}

// The variant names of a table's operations, in order.
inline Strings operation_names(const zinth_client::Table& table) {
    Strings out;
    for (const zinth_client::TableOperation& op : table.table_operations)
        out.emplace_back(codec::Schema<zinth_client::TableOperation>::variant_name(op));
    return out;
}

}  // namespace zinth_test
