#include <gtest/gtest.h>

#include <string>
#include <utility>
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

// Texts of every length from one byte to beyond the longest carved from the arena, each next
// to the texts that differ from it in one byte only, at each place: a byte the hash or the
// compare missed would hand two of them one buffer.
TEST(SharedTextPool, TellsApartTextsThatDifferInOneByte) {
    for (size_t size = 1; size <= SharedTextPool::MAX_CARVED_SIZE + 9; ++size) {
        SharedTextPool pool;  // one per size, each far from full
        std::string base;
        for (size_t i = 0; i < size; ++i) base += static_cast<char>('a' + i % 26);
        SharedText first = pool.get(base);
        ASSERT_EQ(first.view(), base);
        for (size_t at = 0; at < size; ++at) {
            std::string other = base;
            other[at] = '#';
            SharedText changed = pool.get(other);
            EXPECT_EQ(changed.view(), other);
            EXPECT_NE(changed.get(), first.get()) << "size " << size << ", byte " << at;
        }
        EXPECT_EQ(pool.get(base).get(), first.get()) << "size " << size;
    }
}

// Texts the pool makes (kept in its table or not, carved or allocated) hold their characters
// after the pool is gone, whichever copy goes last and in whatever order they go.
TEST(SharedTextPool, TextsOfEverySizeOutliveThePoolInAnyOrder) {
    std::vector<std::pair<std::string, SharedText>> copies;  // the text each copy must hold
    {
        SharedTextPool pool;
        for (size_t i = 0; i < SharedTextPool::MAX_TEXTS + 3000; ++i) {
            std::string text = std::to_string(i);
            text.resize(1 + i % (SharedTextPool::MAX_CARVED_SIZE + 20),
                        static_cast<char>('A' + i % 26));
            copies.emplace_back(text, pool.get(text));
            if (i % 3 == 0) copies.emplace_back(text, copies.back().second);
        }
    }
    // Every other copy goes first; those left still read right; then they go from the back.
    std::vector<std::pair<std::string, SharedText>> kept;
    for (size_t i = 0; i < copies.size(); i += 2) kept.push_back(std::move(copies[i]));
    copies.clear();
    for (const auto& [text, copy] : kept) EXPECT_EQ(copy.view(), text);
    while (!kept.empty()) kept.pop_back();
}

// The pool counts the copies it hands out apart from the text's own count: copies dropped
// while the pool lives (all of them, or all but one, or none) never free the text early, and
// the last copy to go, the pool's or another, frees it (the sanitizer build sees either fault).
TEST(SharedTextPool, CopiesDroppedWhileThePoolLivesLeaveTheTextToTheLast) {
    for (size_t dropped_early : {0, 99, 100}) {
        std::vector<SharedText> copies;
        {
            SharedTextPool pool;
            for (int i = 0; i < 100; ++i) copies.push_back(pool.get("region"));
            copies.push_back(copies.front());  // a copy of a copy, counted in the text
            copies.erase(copies.begin(), copies.begin() + static_cast<long>(dropped_early));
            EXPECT_EQ(pool.get("region").view(), "region");
        }
        for (const SharedText& copy : copies) EXPECT_EQ(copy.view(), "region") << dropped_early;
    }
}

// A text made as unique is neither looked up nor kept: it has a buffer of its own, and the
// texts the pool keeps are not affected by it.
TEST(SharedTextPool, UniqueTextsAreNeitherLookedUpNorKept) {
    SharedTextPool pool;
    SharedText kept = pool.get("orders");
    SharedText unique = pool.unique("orders");
    SharedText again = pool.unique("orders");
    EXPECT_EQ(unique.view(), "orders");
    EXPECT_NE(unique.get(), kept.get());
    EXPECT_NE(unique.get(), again.get());
    SharedText fresh = pool.unique("amount");
    EXPECT_NE(pool.get("amount").get(), fresh.get());
    EXPECT_EQ(pool.get("orders").get(), kept.get());
    EXPECT_EQ(pool.unique("").get(), nullptr);
    std::string long_text(SharedTextPool::MAX_CARVED_SIZE + 1, 'x');
    EXPECT_EQ(pool.unique(long_text).view(), long_text);
}

TEST(SharedText, CopiesOfACarvedTextShareItsBuffer) {
    SharedText copy;
    const void* buffer = nullptr;
    {
        SharedTextPool pool;
        SharedText text = pool.get("node_17");
        buffer = text.get();
        copy = text;
        SharedText moved = std::move(text);
        EXPECT_EQ(moved.get(), buffer);
        EXPECT_EQ(text.get(), nullptr);
    }
    EXPECT_EQ(copy.get(), buffer);
    EXPECT_EQ(copy.view(), "node_17");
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
