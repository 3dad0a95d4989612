/*
 * Builds a map holding one key twice and checks that lookup by that key gives the later value.
 */
#include <gtest/gtest.h>

#include <string>

#include "codec/codec.hpp"

namespace codec {
namespace {

TEST(ValueRefFind, TakesTheLastOfARepeatedKeyInABuiltTree) {
    TreeBuilder builder;
    // Two entries are written, though they share one key.
    builder.begin_map(2);
    builder.key("a");
    builder.text("first");
    builder.key("a");
    builder.text("last");
    builder.end_map();
    Document doc = builder.finish();
    EXPECT_FALSE(doc.exact_json());
    EXPECT_EQ(doc.root().find("a").as_text(), "last");
}

}  // namespace
}  // namespace codec
