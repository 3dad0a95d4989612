#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/codec.hpp"
#include "codec/shared_text.hpp"

namespace codec {
namespace {

TEST(SharedTextPool, GivesOneBufferPerText) {
    SharedTextPool pool;
    SharedText a = pool.get("orders");
    SharedText b = pool.get(std::string("orders"));
    SharedText c = pool.get("order");
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(a.get(), c.get());
    EXPECT_EQ(b.view(), "orders");
    EXPECT_EQ(c.view(), "order");
    EXPECT_EQ(pool.get("").get(), nullptr);
}

// Texts of every length around the hash's word boundaries, many enough to grow the table
// several times and then to fill it: the texts it keeps each find their own buffer again; a
// text beyond them still reads right, in a buffer of its own.
TEST(SharedTextPool, KeepsTheFirstTextsAcrossGrowth) {
    SharedTextPool pool;
    std::vector<std::string> texts;
    std::vector<SharedText> first;
    for (size_t i = 0; i < SharedTextPool::MAX_TEXTS + 500; ++i) {
        std::string text(1 + i % 19, 'a');
        text += std::to_string(i);
        texts.push_back(text);
        first.push_back(pool.get(text));
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        SharedText again = pool.get(texts[i]);
        EXPECT_EQ(again.view(), texts[i]);
        if (i < SharedTextPool::MAX_TEXTS) {
            EXPECT_EQ(again.get(), first[i].get()) << texts[i];
        } else {
            EXPECT_NE(again.get(), first[i].get()) << texts[i];
        }
    }
}

TEST(SharedTextPool, TextsOutliveThePool) {
    SharedText kept;
    {
        SharedTextPool pool;
        kept = pool.get("amount");
    }
    EXPECT_EQ(kept.view(), "amount");
}

TEST(ValueRefFind, TakesTheLastOfARepeatedKeyInABuiltTree) {
    TreeBuilder builder;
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
