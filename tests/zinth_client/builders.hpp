// Short ways to build expressions in tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "zinth_client/expressions.hpp"

namespace test {

using namespace zinth_client;

// A column reference of node `node`.
inline Expression ref(const char* node, const char* column) {
    // The braces nest from the outside in: an Expression holds a Value, which holds a Node
    // literal, which holds the reference.
    return {expression::Value{{literal::Node{ValueNodeRef(NodeName(node), ColumnName(column))}}}};
}
inline Expression col(const char* column) {
    // Node and column share one name, which JSON shortens to a single string: col("s") is written
    // as {"Value":{"Node":"s"}}.
    return ref(column, column);
}
inline Expression lit(int64_t value) {
    return {expression::Value{{literal::Int{value}}}};
}
inline Expression text(std::string value) {
    return {expression::Value{{literal::String{std::move(value)}}}};
}

inline Expression fn(StringFn f) {
    return {expression::StringFn{std::move(f)}};
}
inline Expression fn(MathFn f) {
    return {expression::MathFn{std::move(f)}};
}
inline Expression fn(AggExpression f) {
    return {expression::AggExpression{std::move(f)}};
}
inline Expression cond(Condition c) {
    return {expression::Condition{std::move(c)}};
}
inline Expression rules(RuleSet r) {
    return {expression::RuleSet{std::move(r)}};
}

template <class... E>
std::vector<Expression> list(E... items) {
    // Filled by moves, since building the vector from a braced list would copy each expression.
    // The fold below runs left to right, so the arguments keep their order, and no arguments give
    // an empty vector.
    std::vector<Expression> out;
    (out.push_back(std::move(items)), ...);
    return out;
}

}  // namespace test
