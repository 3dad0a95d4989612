// The copies, moves and destruction of the model's recursive records are defined out of line
// (expressions_copies.cpp, condition_copies.cpp, node_copies.cpp): each must keep the whole value,
// nested parts included, and leave the source of a copy untouched.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "codec/codec.hpp"
#include "support.hpp"
#include "zinth_client/expressions.hpp"
#include "zinth_client/kinds/table.hpp"
#include "zinth_client/node.hpp"

namespace {

// A nested value of each kind, and a different one to be written over.
template <class T>
struct Values;

// The samples are kept as JSON and each has its own offsets, so a part that is lost or swapped
// changes the text. This one nests a condition inside an expression and puts another expression in
// a list.
template <>
struct Values<zinth_client::Expression> {
    static constexpr const char* first =
        R"({"Over":{"input":{"BinaryExpression":{"operator":"Add","left":{"RowNumber":{"offset":2}},)"
        R"("right":{"Condition":{"Not":{"IsEmpty":{"RowNumber":{"offset":3}}}}}}},)"
        R"("partition_by":[{"RowNumber":{"offset":4}}],"order_by":null,"options":"GroupsToRows"}})";
    static constexpr const char* second = R"({"RowNumber":{"offset":9}})";
};

// Runs through a list, a negation and the expressions inside both, so a copy that stops at the
// outer level would be noticed.
template <>
struct Values<zinth_client::Condition> {
    static constexpr const char* first =
        R"({"And":[{"Less":[{"RowNumber":{"offset":1}},{"RowNumber":{"offset":2}}]},)"
        R"({"Not":{"StartsWith":[{"RowNumber":{"offset":3}},"ab",true]}},"True"]})";
    static constexpr const char* second = R"("False")";
};

template <>
struct Values<zinth_client::TableOperation> {
    static constexpr const char* first =
        R"({"Select":[["a",{"Condition":{"Or":[{"IsEmpty":{"RowNumber":{"offset":5}}},"False"]}}],)"
        R"(["b",{"RowNumber":{"offset":6}}]]})";
    // A different operation from the first, so assigning over it must also change which
    // alternative is held.
    static constexpr const char* second = R"({"Limit":{"offset":1,"limit":2}})";
};

template <>
struct Values<zinth_client::NodeSpec> {
    // A table node reaches conditions and expressions through its list of operations, which makes
    // this the deepest chain of the four samples.
    static constexpr const char* first =
        R"({"type":"Table","value_nodes":["n"],)"
        R"("table_operations":[{"Filter":{"Equals":[{"RowNumber":{"offset":7}},)"
        R"({"RowNumber":{"offset":8}},false]}},{"Limit":{"offset":null,"limit":3}}]})";
    static constexpr const char* second = R"({"type":"Fork","value_nodes":["m"]})";
};

template <class T>
class OutOfLineCopies : public ::testing::Test {
  protected:
    static T read(const char* json) {
        auto value = test::read<T>(json);
        EXPECT_TRUE(value) << json << ": " << value.error().message;
        // Falls back to an empty value after the failed expectation, because dereferencing a
        // failed result would be undefined.
        return value ? std::move(*value) : T{};
    }
    // Values are compared by their JSON, which covers nested parts without needing an equality
    // operator on the types.
    static std::string text(const T& value) { return codec::write_json(value); }
};

using Kinds = ::testing::Types<zinth_client::Expression, zinth_client::Condition,
                               zinth_client::TableOperation, zinth_client::NodeSpec>;
TYPED_TEST_SUITE(OutOfLineCopies, Kinds);

TYPED_TEST(OutOfLineCopies, KeepTheWholeValue) {
    using T = TypeParam;
    // Members of the fixture are reached through this, since its type depends on the template
    // parameter.
    const T original = this->read(Values<T>::first);
    const std::string whole = this->text(original);
    const std::string other_text = this->text(this->read(Values<T>::second));
    // If the two samples had the same text, an assignment that did nothing would pass the checks
    // below.
    ASSERT_NE(whole, other_text);

    T copy(original);
    EXPECT_EQ(this->text(copy), whole);

    // The target starts with the other value, so the assignment has to replace existing contents
    // and not just fill an empty object.
    T assigned = this->read(Values<T>::second);
    assigned = original;
    EXPECT_EQ(this->text(assigned), whole);

    // Assigning through a reference to the same object is a self-assignment. An operator that
    // released its own contents before copying them would lose the value here.
    T& self = assigned;
    assigned = self;
    EXPECT_EQ(this->text(assigned), whole);

    // The source of this move is not read again, as its contents are not something the test relies
    // on.
    T moved(std::move(copy));
    EXPECT_EQ(this->text(moved), whole);

    T move_assigned = this->read(Values<T>::second);
    move_assigned = std::move(moved);
    EXPECT_EQ(this->text(move_assigned), whole);

    // A copy is deep: changing it leaves the original alone.
    T changed(original);
    changed = this->read(Values<T>::second);
    EXPECT_EQ(this->text(changed), other_text);
    // Checked last, after the copies have been assigned over and moved from, so storage shared
    // with the original would show up here.
    EXPECT_EQ(this->text(original), whole);
}

// Built from an alternative, as aggregate initialisation did.
TEST(OutOfLineCopies, BuiltFromAnAlternative) {
    using namespace zinth_client;
    Expression row{expression::RowNumber{4}};
    EXPECT_EQ(codec::write_json(row), R"({"RowNumber":{"offset":4}})");
    Condition not_true{condition::Not{Condition{condition::True{}}}};
    EXPECT_EQ(codec::write_json(not_true), R"({"Not":"True"})");
    // An absent offset is written as null, next to a limit that is set.
    TableOperation limit{table_op::Limit{std::nullopt, 5}};
    EXPECT_EQ(codec::write_json(limit), R"({"Limit":{"offset":null,"limit":5}})");
    NodeSpec fork{Fork{{ValueNodeRef{NodeName("n"), ColumnName("c")}}}};
    // Must stop the test on failure, since the following line dereferences the same pointer.
    ASSERT_NE(kind_if<Fork>(fork), nullptr);
    EXPECT_EQ(kind_if<Fork>(fork)->value_nodes.size(), 1u);
}

}  // namespace
