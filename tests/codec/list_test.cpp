// Lists read from a text take exact room from the read's arena; every other list has an
// allocation of its own. Either way a list owns its elements alone, wherever it goes. The
// sanitizer build catches any list that frees memory still in use or leaves memory behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "codec/box.hpp"
#include "codec/codec.hpp"
#include "codec/debug.hpp"
#include "codec/list.hpp"
#include "codec/record.hpp"

namespace {

using codec::List;

// A tree whose children are a list.
struct Tree {
    int64_t value = 0;
    List<Tree> children;
    friend bool operator==(const Tree&, const Tree&) = default;
};

struct Numbers {
    List<int64_t> items;
};
struct NumberVector {
    std::vector<int64_t> items;
};
// A short list and a box read after it.
struct Shelf {
    List<int64_t> items;
    codec::Box<int64_t> label;
};

}  // namespace

namespace codec {
template <>
struct Schema<Tree>
    : Record<Tree, "Tree", F<"value", &Tree::value>, F<"children", &Tree::children>> {};
template <>
struct Schema<Numbers> : Record<Numbers, "Numbers", F<"items", &Numbers::items>> {};
template <>
struct Schema<NumberVector>
    : Record<NumberVector, "NumberVector", F<"items", &NumberVector::items>> {};
template <>
struct Schema<Shelf>
    : Record<Shelf, "Shelf", F<"items", &Shelf::items>, F<"label", &Shelf::label>> {};
}  // namespace codec

namespace {

// A tree of `depth` levels below the root, with `width` children at each level.
Tree grown(int depth, int width, int64_t& next) {
    Tree tree{next++, {}};
    if (depth > 0)
        for (int i = 0; i < width; ++i) tree.children.push_back(grown(depth - 1, width, next));
    return tree;
}

bool from_arena(const void* data) {
    return data != nullptr && codec::detail::cell_block(const_cast<void*>(data)) != nullptr;
}

TEST(List, GrowsInOrderAndCopiesDeeply) {
    List<std::string> list;
    for (int i = 0; i < 100; ++i) list.push_back(std::to_string(i));
    ASSERT_EQ(list.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(list[i], std::to_string(i));

    List<std::string> copy = list;
    copy[0] = "changed";
    EXPECT_EQ(list[0], "0");
    EXPECT_FALSE(copy == list);
    copy[0] = "0";
    EXPECT_EQ(copy, list);

    List<std::string> moved = std::move(copy);
    EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): moved-from state is defined
    EXPECT_EQ(moved, list);
}

TEST(List, AppendsOneOfItsOwnElementsWhileGrowing) {
    List<std::string> list{"a long text that does not fit in place", "b", "c", "d"};
    ASSERT_EQ(list.size(), list.capacity());
    list.push_back(list[0]);
    list.emplace_back(list[1]);
    EXPECT_EQ(list, (List<std::string>{"a long text that does not fit in place", "b", "c", "d",
                                       "a long text that does not fit in place", "b"}));
}

TEST(List, RefusesALengthBeyondItsCount) {
    List<int64_t> list;
    EXPECT_THROW(list.reserve((size_t{1} << 32) + 1), std::length_error);
    EXPECT_TRUE(list.empty());
}

TEST(List, ReadsWritesAndPrintsAsAVector) {
    const char* const texts[] = {
        R"({"items":[]})",
        R"({"items":[1]})",
        R"({"items":[1,2,3,4]})",
        R"({"items":[1,2,3,4,5,6,7,8,9,10]})",
        R"({"items":{}})",
        R"({"items":[1,"x"]})",
        R"({"items":[1,2,3,4,5,"x"]})",
        R"({"items":[1,)",
        R"({"items":null})",
        R"({"items":[1 2]})",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        auto list = codec::read_json_text<Numbers>(text);
        auto vector = codec::read_json_text<NumberVector>(text);
        ASSERT_EQ(list.has_value(), vector.has_value());
        if (!list) {
            EXPECT_EQ(list.error().message, vector.error().message);
            continue;
        }
        EXPECT_EQ(std::vector<int64_t>(list->items.begin(), list->items.end()), vector->items);
        EXPECT_EQ(codec::write_json(*list), text);
        EXPECT_EQ(codec::debug_text(list->items), codec::debug_text(vector->items));
    }
}

// Both readers (straight from the text, and through a tree where the text holds what the
// direct reader leaves to it) give short lists room of their length from the read's arena: the
// tree reader knows the length, the direct reader gives back the room it took and did not use.
TEST(List, ReadListsTakeRoomFromTheArena) {
    int64_t next = 0;
    Tree tree = grown(3, 3, next);
    std::string text = codec::write_json(tree);
    std::string with_escape = text;
    with_escape.replace(with_escape.find("\"value\""), 7, "\"valu\\u0065\"");  // tree path

    for (const std::string& source : {text, with_escape}) {
        auto read = codec::read_json_text<Tree>(source);
        ASSERT_TRUE(read.has_value()) << read.error().message;
        EXPECT_EQ(*read, tree);
        EXPECT_TRUE(from_arena(read->children.data()));
        EXPECT_EQ(read->children.capacity(), tree.children.size());
        for (const Tree& child : read->children) EXPECT_TRUE(from_arena(child.children.data()));
    }
    EXPECT_FALSE(from_arena(tree.children.data()));
}

// The room a short list read straight from the text did not use holds the cells read after it;
// the list still grows as any list does, leaving them alone.
TEST(List, RoomAShortListGivesBackHoldsLaterCells) {
    auto read = codec::read_json_text<Shelf>(R"({"items":[7],"label":8})");
    ASSERT_TRUE(read.has_value()) << read.error().message;
    const int64_t* items = read->items.data();
    ASSERT_TRUE(from_arena(items));
    EXPECT_EQ(read->items.capacity(), 1u);
    // The box's cell (its header, then the value) fills the room of the second element.
    EXPECT_EQ(read->label.get(), items + 2);
    EXPECT_EQ(*read->label, 8);

    for (int64_t i = 0; i < 10; ++i) read->items.push_back(i);
    EXPECT_FALSE(from_arena(read->items.data()));
    EXPECT_EQ(read->items, (List<int64_t>{7, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(*read->label, 8);
}

TEST(List, LongReadListsStayWhole) {
    Numbers numbers;
    for (int64_t i = 0; i < 1000; ++i) numbers.items.push_back(i * 7);
    auto read = codec::read_json_text<Numbers>(codec::write_json(numbers));
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(read->items, numbers.items);
}

// A list taken out of a read outlives the rest of it, here on another thread.
TEST(List, OutlivesTheRestOfItsRead) {
    int64_t next = 0;
    Tree tree = grown(4, 3, next);
    auto read = codec::read_json_text<Tree>(codec::write_json(tree));
    ASSERT_TRUE(read.has_value()) << read.error().message;
    List<Tree> kept = std::move(read->children[1].children[2].children);
    read = std::unexpected(codec::TextReadError{});
    EXPECT_EQ(kept, tree.children[1].children[2].children);
    std::thread([list = std::move(kept)]() mutable { List<Tree>().swap(list); }).join();
}

}  // namespace
