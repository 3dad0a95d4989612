// A box owns its value alone: copies are deep, a moved-from or default box reads as a default
// value, and a box is written, read and compared by its value. The sanitizer build catches any
// box that frees memory still in use or leaves memory behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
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

struct Holder {
    Box<Term> term;
    Box<std::string> text;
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
struct Schema<Holder>
    : Record<Holder, "Holder", F<"term", &Holder::term>, F<"text", &Holder::text>> {};
}  // namespace codec

namespace {

// A tree whose nodes count themselves alive, without a comparison of its own; its box is
// compiled once, as a record family's is (declared extern, instantiated below), so the copies
// and destructions below go through the box's out-of-line members.
struct Counted {
    explicit Counted(int* counter = nullptr, std::string label = "")
        : alive(counter), name(std::move(label)) {
        count(1);
    }
    Counted(const Counted& other) : alive(other.alive), name(other.name), children(other.children) {
        count(1);
    }
    Counted(Counted&& other) noexcept
        : alive(other.alive), name(std::move(other.name)), children(std::move(other.children)) {
        count(1);
    }
    Counted& operator=(const Counted&) = default;
    Counted& operator=(Counted&&) noexcept = default;
    ~Counted() { count(-1); }
    void count(int change) {
        if (alive != nullptr) *alive += change;
    }
    int* alive;
    std::string name;
    std::vector<Box<Counted>> children;
};

}  // namespace

extern template class codec::Box<Counted>;
extern template class codec::Box<Term>;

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

TEST(Box, ReadTreesMatchTreesBuiltByHand) {
    for (int64_t count : {1, 2, 3, 40, 5000}) {
        Term built = sum(1, count);
        std::string json = codec::write_json(built);
        Term read = read_term(json);
        EXPECT_EQ(read, built) << count;
        EXPECT_EQ(evaluate(read), expected_sum(1, count));
        EXPECT_EQ(codec::write_json(read), json);
    }
}

TEST(Box, PartsMovedOutOfATreeLiveOnInAnyOrderOfDestruction) {
    const std::string json = codec::write_json(sum(1, 3000));
    std::mt19937 random(11);
    for (int order = 0; order < 3; ++order) {
        Term root = read_term(json);
        std::vector<Box<Term>> parts;
        take_parts(root, 3, parts);
        ASSERT_EQ(parts.size(), 16u);
        if (order == 0) root = Term{};
        std::vector<size_t> indices(parts.size());
        for (size_t i = 0; i < indices.size(); ++i) indices[i] = i;
        if (order == 1) std::reverse(indices.begin(), indices.end());
        if (order == 2) std::shuffle(indices.begin(), indices.end(), random);
        int64_t total = 0;
        for (size_t index : indices) {
            total += evaluate(*parts[index]);
            parts[index] = Box<Term>();
        }
        EXPECT_EQ(total, expected_sum(1, 3000)) << order;
    }
}

// Every way of copying and assigning: the target holds an equal value of its own, a copied
// source keeps its value, a moved-from source reads as a default value.
TEST(Box, CopiesAreDeepAndMovedFromBoxesReadAsDefault) {
    const Term a_value = sum(1, 7);
    const Term b_value = sum(100, 5);
    enum class Op { CopyConstruct, MoveConstruct, CopyAssign, MoveAssign };
    for (Op op : {Op::CopyConstruct, Op::MoveConstruct, Op::CopyAssign, Op::MoveAssign}) {
        SCOPED_TRACE(static_cast<int>(op));
        auto source = std::make_unique<Box<Term>>(a_value);
        std::optional<Box<Term>> target;
        switch (op) {
            case Op::CopyConstruct:
                target.emplace(*source);
                break;
            case Op::MoveConstruct:
                target.emplace(std::move(*source));
                break;
            case Op::CopyAssign:
                target.emplace(b_value);
                *target = *source;
                break;
            case Op::MoveAssign:
                target.emplace(b_value);
                *target = std::move(*source);
                break;
        }
        bool moved = op == Op::MoveConstruct || op == Op::MoveAssign;
        if (moved) {
            EXPECT_EQ(std::as_const(*source).get()->value.index(), 0u);
            EXPECT_EQ(std::as_const(**source), Term{});
            EXPECT_EQ(codec::write_json(*source), R"({"Num":0})");
        } else {
            EXPECT_NE(std::as_const(*source).get(), std::as_const(*target).get());
            // The copy is a value of its own: changing it (its left half, the sum of 1..3,
            // becomes 0) leaves the source alone.
            std::get<term::Add>((*target)->value).left = num(0);
            EXPECT_EQ(**source, a_value);
        }
        source.reset();
        EXPECT_EQ(evaluate(**target),
                  moved ? expected_sum(1, 7) : expected_sum(1, 7) - expected_sum(1, 3));
    }
}

TEST(Box, SelfAssignmentKeepsTheValue) {
    Box<Term> box(sum(1, 9));
    Box<Term>& same = box;
    box = same;
    EXPECT_EQ(*box, sum(1, 9));
    box = std::move(same);
    EXPECT_EQ(*box, sum(1, 9));
}

// A default box holds a default value: it is written, compared and copied as one, and a
// record full of default boxes writes and reads back.
TEST(Box, DefaultBoxesHoldADefaultValue) {
    const Box<Term> term;
    EXPECT_EQ(*term, Term{});
    EXPECT_EQ(term, Box<Term>(num(0)));
    EXPECT_NE(term, Box<Term>(num(1)));
    EXPECT_EQ(codec::write_json(term), R"({"Num":0})");
    Holder holder;
    std::string json = codec::write_json(holder);
    EXPECT_EQ(json, R"({"term":{"Num":0},"text":""})");
    auto back = codec::read_json_text<Holder>(json);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(back->term, holder.term);
    EXPECT_EQ(*back->text, "");
    Holder copy = holder;
    *copy.text = "changed";
    EXPECT_EQ(*holder.text, "");
    EXPECT_EQ(codec::write_json(add(Term{}, neg(Term{}))),
              R"({"Add":{"left":{"Num":0},"right":{"Neg":{"Num":0}}}})");
}

// A tree of 1 + width + width * width nodes, named by their paths ("", "0", "0.1", ...).
Counted counted_tree(int* alive, int width, int depth, const std::string& name = "") {
    Counted node(alive, name);
    if (depth > 0) {
        for (int i = 0; i < width; ++i) {
            std::string child = name.empty() ? std::to_string(i) : name + "." + std::to_string(i);
            node.children.emplace_back(counted_tree(alive, width, depth - 1, child));
        }
    }
    return node;
}

// The names of a tree, depth first, with the address each node lives at.
void names(const Counted& node, std::vector<std::pair<std::string, const Counted*>>& out) {
    out.emplace_back(node.name, &node);
    for (const auto& child : node.children) names(*child, out);
}

// Through the out-of-line members: a copy builds every node again at an address of its own,
// and destroying either tree destroys exactly its own nodes.
TEST(Box, CompiledOnceCopiesAndDestroysEveryNodeOfItsOwn) {
    int alive = 0;
    {
        Box<Counted> source(counted_tree(&alive, 3, 2));
        ASSERT_EQ(alive, 13);
        std::optional<Box<Counted>> copy(source);
        EXPECT_EQ(alive, 26);
        std::vector<std::pair<std::string, const Counted*>> source_names, copy_names;
        names(*std::as_const(source), source_names);
        names(**std::as_const(copy), copy_names);
        ASSERT_EQ(source_names.size(), 13u);
        ASSERT_EQ(copy_names.size(), 13u);
        for (size_t i = 0; i < source_names.size(); ++i) {
            EXPECT_EQ(copy_names[i].first, source_names[i].first);
            EXPECT_NE(copy_names[i].second, source_names[i].second) << source_names[i].first;
        }
        // Assigning over a tree destroys the tree it held.
        *copy = Box<Counted>(counted_tree(&alive, 1, 1));
        EXPECT_EQ(alive, 15);
        *copy = source;
        EXPECT_EQ(alive, 26);
        // A moved box takes the tree without building or destroying a node.
        Box<Counted> moved(std::move(*copy));
        EXPECT_EQ(alive, 26);
        copy.reset();
        EXPECT_EQ(alive, 26);
        (*moved).children[1] = Box<Counted>();
        EXPECT_EQ(alive, 22);
        EXPECT_EQ(source->children[1]->children.size(), 3u);
    }
    EXPECT_EQ(alive, 0);
}

// Through the out-of-line members: comparison is by value, deep, and a default box compares
// and writes as a default value; a copy of a default box changed later leaves every other
// default box alone.
TEST(Box, CompiledOnceComparesDeeplyAndDefaultBoxesStayDefault) {
    struct Case {
        Term a;
        Term b;
        bool equal;
    };
    const Case cases[] = {
        {sum(1, 9), sum(1, 9), true},
        {sum(1, 9), sum(1, 8), false},
        // Differs only in the deepest, right-most leaf.
        {add(num(1), add(num(2), neg(num(3)))), add(num(1), add(num(2), neg(num(4)))), false},
        {Term{}, num(0), true},
        {Term{}, neg(num(0)), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(codec::write_json(c.a) + " / " + codec::write_json(c.b));
        Box<Term> a(c.a);
        const Box<Term> b(c.b);
        EXPECT_EQ(a == b, c.equal);
        Box<Term> copy = b;
        EXPECT_TRUE(copy == b);
        EXPECT_EQ(a == copy, c.equal);
    }
    const Box<Term> empty;
    Box<Term> copy = empty;
    EXPECT_EQ(codec::write_json(copy), R"({"Num":0})");
    *copy = num(5);
    EXPECT_EQ(*empty, Term{});
    const Box<Term> fresh;
    EXPECT_EQ(*fresh, Term{});
    EXPECT_EQ(codec::write_json(Box<Term>()), R"({"Num":0})");
    EXPECT_EQ(codec::write_json(Holder{}), R"({"term":{"Num":0},"text":""})");
}

}  // namespace

// The boxes of this file's records, compiled once (a type without a comparison included: the
// comparison is then left out).
template class codec::Box<Counted>;
template class codec::Box<Term>;
