// Boxes read from a document take their memory from the read's arena; each box still owns its
// value alone, wherever it goes and whoever destroys it. The sanitizer build catches any box
// that frees memory still in use or leaves memory behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "codec/box.hpp"
#include "codec/codec.hpp"
#include "codec/record.hpp"

namespace {

using codec::Box;

// A small recursive record: numbers, sums and negations.
struct Term;
namespace term {
struct Num {
    int64_t value = 0;
    friend bool operator==(const Num&, const Num&) = default;
};
struct Add {
    Box<Term> left;
    Box<Term> right;
    friend bool operator==(const Add&, const Add&) = default;
};
struct Neg {
    Box<Term> input;
    friend bool operator==(const Neg&, const Neg&) = default;
};
}  // namespace term
struct Term {
    std::variant<term::Num, term::Add, term::Neg> value;
    friend bool operator==(const Term&, const Term&) = default;
};

// Values a block does not take: one larger than a cell may be, one aligned beyond a block.
struct Big {
    std::array<uint8_t, codec::BoxArena::MAX_CELL_BYTES> bytes{};
    int64_t value = 0;
    friend bool operator==(const Big&, const Big&) = default;
};
struct alignas(64) Aligned {
    int64_t value = 0;
    friend bool operator==(const Aligned&, const Aligned&) = default;
};
struct Holder {
    Box<Term> term;
    Box<Big> big;
    Box<Aligned> aligned;
};

}  // namespace

namespace codec {
template <>
struct Schema<term::Num> : NewtypeVariant<term::Num, "Num", &term::Num::value> {};
template <>
struct Schema<term::Add>
    : StructVariant<term::Add, "Add", F<"left", &term::Add::left>, F<"right", &term::Add::right>> {
};
template <>
struct Schema<term::Neg> : NewtypeVariant<term::Neg, "Neg", &term::Neg::input> {};
template <>
struct Schema<Term> : Enum<Term, "Term"> {};
template <>
struct Schema<Big> : Record<Big, "Big", F<"value", &Big::value>> {};
template <>
struct Schema<Aligned> : Record<Aligned, "Aligned", F<"value", &Aligned::value>> {};
template <>
struct Schema<Holder> : Record<Holder, "Holder", F<"term", &Holder::term>, F<"big", &Holder::big>,
                               F<"aligned", &Holder::aligned>> {};
}  // namespace codec

namespace {

Term num(int64_t value) {
    return {term::Num{value}};
}
Term add(Term left, Term right) {
    return {term::Add{std::move(left), std::move(right)}};
}
Term neg(Term input) {
    return {term::Neg{std::move(input)}};
}

// A balanced sum of the numbers first..first+count-1, each negated where odd: many boxes, so
// that a read fills several blocks.
Term sum(int64_t first, int64_t count) {
    if (count == 1) return first % 2 != 0 ? neg(num(first)) : num(first);
    int64_t half = count / 2;
    return add(sum(first, half), sum(first + half, count - half));
}

int64_t evaluate(const Term& t) {
    return std::visit(
        [](const auto& v) -> int64_t {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, term::Num>) {
                return v.value;
            } else if constexpr (std::is_same_v<V, term::Add>) {
                return evaluate(*v.left) + evaluate(*v.right);
            } else {
                return -evaluate(*v.input);
            }
        },
        t.value);
}

// The sum of the numbers first..first+count-1, each negated where odd.
int64_t expected_sum(int64_t first, int64_t count) {
    int64_t total = 0;
    for (int64_t i = first; i < first + count; ++i) total += i % 2 != 0 ? -i : i;
    return total;
}

Term read_term(const std::string& json) {
    auto read = codec::read_json_text<Term>(json);
    EXPECT_TRUE(read.has_value()) << read.error().message;
    return read ? std::move(*read) : Term{};
}

// Moves the boxed children of every Add down to `depth` out of `t` into `out`.
void take_parts(Term& t, int depth, std::vector<Box<Term>>& out) {
    auto* sum = std::get_if<term::Add>(&t.value);
    if (sum == nullptr) return;
    if (depth == 0) {
        out.push_back(std::move(sum->left));
        out.push_back(std::move(sum->right));
        return;
    }
    take_parts(*sum->left, depth - 1, out);
    take_parts(*sum->right, depth - 1, out);
}

TEST(BoxArena, ReadTreesMatchTreesBuiltByHandAndOutliveTheirRead) {
    // Enough boxes for several blocks, and trees small enough for part of one.
    for (int64_t count : {1, 2, 3, 40, 5000}) {
        Term built = sum(1, count);
        std::string json = codec::write_json(built);
        Term read = read_term(json);
        EXPECT_EQ(read, built) << count;
        EXPECT_EQ(evaluate(read), expected_sum(1, count));
        EXPECT_EQ(codec::write_json(read), json);
    }
}

TEST(BoxArena, PartsMovedOutOfAReadTreeLiveOnInAnyOrderOfDestruction) {
    const Term built = sum(1, 3000);
    const std::string json = codec::write_json(built);
    std::mt19937 random(11);
    for (int order = 0; order < 4; ++order) {
        Term root = read_term(json);
        std::vector<Box<Term>> parts;
        take_parts(root, 3, parts);
        ASSERT_EQ(parts.size(), 16u);
        // Sixteen parts of the sum, each a sum of a range of the numbers; the root (still
        // holding the boxes the parts left empty) goes first, last, or in between.
        if (order == 0) root = Term{};
        std::vector<size_t> indices(parts.size());
        for (size_t i = 0; i < indices.size(); ++i) indices[i] = i;
        if (order == 1) std::reverse(indices.begin(), indices.end());
        if (order >= 2) std::shuffle(indices.begin(), indices.end(), random);
        int64_t total = 0;
        for (size_t k = 0; k < indices.size(); ++k) {
            if (order == 2 && k == indices.size() / 2) root = Term{};
            Box<Term>& part = parts[indices[k]];
            total += evaluate(*part);
            part = Box<Term>();  // destroyed here, its siblings still in use
        }
        EXPECT_EQ(total, expected_sum(1, 3000)) << order;
    }
}

// Every way of copying and assigning, between boxes filled by a read (arena memory) and boxes
// built by hand (memory of their own): the target holds an equal value of its own, the source
// keeps its value (or, moved from, is empty), and each lives on after the other is gone.
TEST(BoxArena, CopiesAndAssignmentsBetweenArenaAndOwnBoxes) {
    const Term a_value = sum(1, 7);
    const Term b_value = sum(100, 5);
    auto read_box = [](const Term& t) { return read_term(codec::write_json(neg(t))); };
    // A box from a read: the Neg's input lives in the read's arena.
    auto arena_box = [&](const Term& t) {
        Term outer = read_box(t);
        return std::move(std::get<term::Neg>(outer.value).input);
    };
    auto own_box = [](const Term& t) { return Box<Term>(t); };
    enum class Op { CopyConstruct, MoveConstruct, CopyAssign, MoveAssign };
    for (bool source_arena : {false, true}) {
        for (bool target_arena : {false, true}) {
            for (Op op : {Op::CopyConstruct, Op::MoveConstruct, Op::CopyAssign, Op::MoveAssign}) {
                SCOPED_TRACE(testing::Message() << source_arena << target_arena << int(op));
                auto source = std::make_unique<Box<Term>>(source_arena ? arena_box(a_value)
                                                                       : own_box(a_value));
                Box<Term> target = target_arena ? arena_box(b_value) : own_box(b_value);
                ASSERT_EQ(*target, b_value);
                switch (op) {
                    case Op::CopyConstruct:
                        target.~Box();
                        new (&target) Box<Term>(*source);
                        break;
                    case Op::MoveConstruct:
                        target.~Box();
                        new (&target) Box<Term>(std::move(*source));
                        break;
                    case Op::CopyAssign:
                        target = *source;
                        break;
                    case Op::MoveAssign:
                        target = std::move(*source);
                        break;
                }
                bool moved = op == Op::MoveConstruct || op == Op::MoveAssign;
                if (moved) {
                    EXPECT_EQ(source->get(), nullptr);
                } else {
                    EXPECT_NE(source->get(), target.get());
                    EXPECT_EQ(**source, a_value);
                    // The copy is a value of its own: changing it (its left half, the sum
                    // of 1..3, becomes 0) leaves the source alone.
                    std::get<term::Add>(target->value).left = num(0);
                    EXPECT_EQ(**source, a_value);
                }
                source.reset();
                EXPECT_EQ(evaluate(*target),
                          moved ? expected_sum(1, 7) : expected_sum(1, 7) - expected_sum(1, 3));
            }
        }
    }
}

TEST(BoxArena, SelfAssignmentKeepsTheValue) {
    for (bool arena : {false, true}) {
        Term holder = read_term(codec::write_json(neg(sum(1, 9))));
        Box<Term> box =
            arena ? std::move(std::get<term::Neg>(holder.value).input) : Box<Term>(sum(1, 9));
        Box<Term>& same = box;
        box = same;
        ASSERT_NE(box.get(), nullptr) << arena;
        EXPECT_EQ(*box, sum(1, 9)) << arena;
        const Term* before = box.get();
        box = std::move(same);
        EXPECT_EQ(box.get(), before) << arena;
        EXPECT_EQ(*box, sum(1, 9)) << arena;
    }
}

// The boxes of one read share blocks; threads destroy parts of them at once, and the one
// part kept until the end is still whole.
TEST(BoxArena, PartsOfOneBlockDestroyedOnSeveralThreads) {
    constexpr size_t THREADS = 4;
    for (int round = 0; round < 8; ++round) {
        std::string json = "[";
        for (int i = 0; i < 4000; ++i) json += (i ? "," : "") + codec::write_json(neg(num(i)));
        json += "]";
        auto read = codec::read_json_text<std::vector<Box<Term>>>(json);
        ASSERT_TRUE(read.has_value()) << read.error().message;
        std::vector<Box<Term>> all = std::move(*read);
        Box<Term> kept = std::move(all[1234]);
        std::vector<std::vector<Box<Term>>> shares(THREADS);
        for (size_t i = 0; i < all.size(); ++i) shares[i % THREADS].push_back(std::move(all[i]));
        all.clear();
        std::vector<std::thread> threads;
        for (auto& share : shares) {
            threads.emplace_back([&share] {
                while (!share.empty()) share.pop_back();
            });
        }
        for (auto& thread : threads) thread.join();
        EXPECT_EQ(*kept, neg(num(1234)));
    }
}

// A read that fails after many boxes are built reports its error; what it built is freed (the
// sanitizer's leak check sees anything left).
TEST(BoxArena, AFailedReadFreesWhatItBuilt) {
    std::string good = codec::write_json(sum(1, 2000));
    struct Case {
        std::string json;
        std::string message;
    };
    const Case cases[] = {
        {"[" + good + "," + good + ",{\"Neg\":{\"Num\":\"x\"}}]",
         "invalid type: string \"x\", expected i64 at line 1 column "},
        {"[" + good + ",{\"Add\":{\"left\":{\"Num\":1}}}]",
         "missing field `right` at line 1 column "},
        {"[" + good + ",{\"Mul\":[]}]",
         "unknown variant `Mul`, expected one of `Num`, `Add`, `Neg` at line 1 column "},
    };
    for (const Case& c : cases) {
        auto read = codec::read_json_text<std::vector<Term>>(c.json);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().message.substr(0, c.message.size()), c.message);
    }
}

// Cells handed out by an arena directly, released as boxes release theirs.
struct Cells {
    codec::BoxArena arena;
    std::vector<int64_t*> taken;

    int64_t* take() { return taken.emplace_back(static_cast<int64_t*>(arena.allocate<int64_t>())); }
    int64_t* take_array(size_t count) {
        return taken.emplace_back(static_cast<int64_t*>(arena.allocate_array<int64_t>(count)));
    }
    ~Cells() {
        for (int64_t* value : taken) codec::detail::release_cell<int64_t>(value);
    }
};

TEST(BoxArena, RoomGivenBackIsCarvedBeforeTheBlockGoesOn) {
    Cells cells;
    int64_t* room = cells.take_array(6);
    int64_t* after = cells.take();
    cells.arena.give_back(reinterpret_cast<char*>(room + 2), reinterpret_cast<char*>(room + 6));
    // Each cell is a header and one value: two fit in the room of four values.
    EXPECT_EQ(cells.take(), room + 3);
    EXPECT_EQ(cells.take(), room + 5);
    int64_t* next = cells.take();
    EXPECT_GT(next, after);
    EXPECT_EQ(codec::detail::cell_block(next), codec::detail::cell_block(room));

    // Room smaller than a cell, and room in a block the arena has left, stay unused.
    int64_t* small = cells.take_array(2);
    cells.arena.give_back(reinterpret_cast<char*>(small + 1), reinterpret_cast<char*>(small + 2));
    EXPECT_GT(cells.take(), small + 2);
    int64_t* early = cells.take_array(4);
    while (codec::detail::cell_block(cells.take()) == codec::detail::cell_block(early)) {
    }
    cells.arena.give_back(reinterpret_cast<char*>(early + 1), reinterpret_cast<char*>(early + 4));
    int64_t* later = cells.take();
    EXPECT_TRUE(later < early || later > early + 4);
}

// A read past SMALL_BLOCKS blocks goes on in large blocks, aligned to their size; a large block
// whose cells are all gone is kept and serves the next large read.
TEST(BoxArena, LargeReadsGoOnInLargeBlocksThatLaterReadsReuse) {
    auto blocks_of = [](const Term& t) {
        std::vector<const codec::detail::BoxBlock*> blocks;
        std::vector<const Term*> pending{&t};
        while (!pending.empty()) {
            const Term* at = pending.back();
            pending.pop_back();
            auto visit = [&](const Box<Term>& box) {
                auto* block = codec::detail::cell_block(const_cast<Term*>(box.get()));
                if (std::find(blocks.begin(), blocks.end(), block) == blocks.end())
                    blocks.push_back(block);
                pending.push_back(box.get());
            };
            if (auto* sum = std::get_if<term::Add>(&at->value)) {
                visit(sum->left);
                visit(sum->right);
            } else if (auto* negated = std::get_if<term::Neg>(&at->value)) {
                visit(negated->input);
            }
        }
        return blocks;
    };
    auto large_of = [](const std::vector<const codec::detail::BoxBlock*>& blocks) {
        std::vector<const codec::detail::BoxBlock*> large;
        for (const auto* block : blocks) {
            if (block->bytes == codec::BoxArena::BLOCK_BYTES) continue;
            EXPECT_EQ(block->bytes, codec::BoxArena::LARGE_BLOCK_BYTES);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % codec::BoxArena::LARGE_BLOCK_BYTES, 0u);
            large.push_back(block);
        }
        return large;
    };
    constexpr int64_t COUNT = 40000;  // about 3 MB of cells
    const std::string json = codec::write_json(sum(1, COUNT));
    auto first = std::make_unique<Term>(read_term(json));
    auto blocks = blocks_of(*first);
    auto large = large_of(blocks);
    EXPECT_EQ(blocks.size() - large.size(), codec::BoxArena::SMALL_BLOCKS);
    ASSERT_FALSE(large.empty());
    EXPECT_EQ(evaluate(*first), expected_sum(1, COUNT));
    // Destroyed on another thread: the blocks go back from there.
    std::thread([tree = std::move(first)]() mutable { tree.reset(); }).join();

    Term second = read_term(json);
    EXPECT_EQ(evaluate(second), expected_sum(1, COUNT));
    for (const auto* block : large_of(blocks_of(second)))
        EXPECT_NE(std::find(large.begin(), large.end(), block), large.end());
}

// A value neither copied nor moved: a box built from what a function returns holds it in place.
struct Pinned {
    explicit Pinned(int64_t value, int* alive) : value(value), alive(alive) { ++*alive; }
    Pinned(const Pinned&) = delete;
    Pinned& operator=(const Pinned&) = delete;
    ~Pinned() { --*alive; }
    int64_t value;
    int* alive;
};

TEST(BoxArena, EmplaceFromBuildsInPlaceAndReplacesTheValueHeld) {
    int alive = 0;
    {
        codec::BoxArena arena;
        for (codec::BoxArena* from : {&arena, static_cast<codec::BoxArena*>(nullptr)}) {
            Box<Pinned> box;
            Pinned& first = box.emplace_from(from, [&] { return Pinned(1, &alive); });
            EXPECT_EQ(&first, box.get());
            EXPECT_EQ(box->value, 1);
            EXPECT_EQ(alive, 1);
            Pinned& second = box.emplace_from(from, [&] { return Pinned(2, &alive); });
            EXPECT_EQ(&second, box.get());
            EXPECT_EQ(box->value, 2);
            EXPECT_EQ(alive, 1);  // the first value is gone
        }
        EXPECT_EQ(alive, 0);
    }
    // A value whose making throws leaves the box as it was and its memory released.
    codec::BoxArena arena;
    Box<Pinned> box;
    box.emplace_from(&arena, [&] { return Pinned(3, &alive); });
    EXPECT_THROW(box.emplace_from(&arena, [&]() -> Pinned { throw std::runtime_error("no"); }),
                 std::runtime_error);
    EXPECT_EQ(box->value, 3);
    EXPECT_EQ(alive, 1);
}

// Values a block does not take get memory of their own, aligned as they need.
TEST(BoxArena, LargeAndOverAlignedValuesAreBoxedOnTheirOwn) {
    auto read = codec::read_json_text<Holder>(
        R"({"term":{"Num":5},"big":{"value":6},"aligned":{"value":7}})");
    ASSERT_TRUE(read.has_value()) << read.error().message;
    Holder copy = *read;
    read = std::unexpected(codec::TextReadError{});
    EXPECT_EQ(*copy.term, num(5));
    EXPECT_EQ(copy.big->value, 6);
    EXPECT_EQ(copy.aligned->value, 7);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(copy.aligned.get()) % alignof(Aligned), 0u);
    Holder moved = std::move(copy);
    EXPECT_EQ(moved.big->value, 6);
}

}  // namespace
