/*
 * Wraps expression payloads so that callers need not spell out the nested types. Operands are
 * moved along, and the forms with a leading operand use prepend to make one list.
 */
#include "zinth_client/dsl/expr.hpp"

namespace zinth_client::dsl {

namespace {

// The result has at least one element even when more is empty, which gives coalesce something to
// put in its NonEmptyList.
std::vector<Expression> prepend(Expression first, std::vector<Expression> more) {
    std::vector<Expression> all;
    all.reserve(more.size() + 1);
    all.push_back(std::move(first));
    for (Expression& e : more) all.push_back(std::move(e));
    return all;
}

}  // namespace

Expression col(std::string name) {
    ValueNodeRef ref{NodeName(std::string()), ColumnName(std::move(name))};
    return Expression{expression::Value{PredicateValue{literal::Node{std::move(ref)}}}};
}

// The window mapping is fixed here; any other one needs an expression::Over built by hand.
Expression over_with_options(
    Expression input, std::optional<std::vector<Expression>> partition_by,
    std::optional<std::pair<std::vector<Expression>, SortOptions>> order_by) {
    return Expression{expression::Over{codec::Box<Expression>(std::move(input)),
                                       std::move(partition_by), std::move(order_by),
                                       WindowMapping::GroupsToRows}};
}

Expression concat_with_sep(Expression first, std::string separator, bool ignore_nulls,
                           std::vector<Expression> more) {
    return concat_expressions_with_sep(prepend(std::move(first), std::move(more)),
                                       std::move(separator), ignore_nulls);
}

Expression coalesce(Expression first, std::vector<Expression> more) {
    return Expression{
        expression::Coalesce{NonEmptyList<Expression>(prepend(std::move(first), std::move(more)))}};
}

// Passes the list on as it is, even when empty, whereas concat_with_sep guarantees one element.
Expression concat_expressions_with_sep(std::vector<Expression> expressions, std::string separator,
                                       bool ignore_nulls) {
    return Expression{
        expression::StringConcat{std::move(expressions), std::move(separator), ignore_nulls}};
}

}  // namespace zinth_client::dsl
