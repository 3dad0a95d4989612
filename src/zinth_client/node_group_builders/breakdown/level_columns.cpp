/*
 * Builds, for each level of a breakdown, the expressions that give a detail row its node's ids,
 * names, depth and aggregates. build_column_level_expressions drives the work: for level k it
 * takes the first k attributes, has the create functions and aggregate_expression build one
 * expression per column, and passes each through per_level so that it is computed per node.
 * Nothing is evaluated here and no state is shared; the result is a map of expression trees. Code
 * that adds these columns to a table must find them again by their temporary names, through
 * temporary_of or the map itself.
 */
#include "zinth_client/node_group_builders/breakdown/level_columns.hpp"

#include "zinth_client/dsl/expr.hpp"
#include "zinth_client/dsl/gen_rand_id.hpp"

namespace zinth_client::node_group_builders::breakdown {

namespace {

using dsl::col;

Expression literal_of(PredicateValue value) {
    return Expression{expression::Value{std::move(value)}};
}

// The reference itself, node part included, as an expression.
Expression ref_value(const ValueNodeRef& ref) {
    return literal_of(PredicateValue{literal::Node{ref}});
}

// The attribute's value read from the current table, NULL for a null.
Expression value_or_null_text(const ValueNodeRef& attribute) {
    // The null is replaced before any concatenation, so a null attribute still fills its place and
    // an id at level k has k + 1 parts.
    return dsl::coalesce(col(attribute.column.into_string()), {text_literal("NULL")});
}

// "root" and the values of the first `count` attributes.
std::vector<Expression> id_parts(const std::vector<ValueNodeRef>& attributes, uint64_t count) {
    std::vector<Expression> parts;
    parts.push_back(text_literal("root"));
    // The checked at() throws std::out_of_range if count exceeds the list, so callers must pass at
    // least count attributes.
    for (uint64_t j = 0; j < count; ++j) parts.push_back(value_or_null_text(attributes.at(j)));
    return parts;
}

template <class Agg>
Expression aggregate(Agg function) {
    return Expression{expression::AggExpression{AggExpression{std::move(function)}}};
}

Expression product(const ValueNodeRef& value, const ValueNodeRef& weight) {
    return Expression{expression::BinaryExpression{BinaryOperator::Multiply,
                                                   Box<Expression>(ref_value(value)),
                                                   Box<Expression>(ref_value(weight))}};
}

// The value when the group holds exactly one distinct value, else null.
Expression unique_value(const ValueNodeRef& ref) {
    // The values 7, 7 count as one distinct value, so the rule yields 7; with 7, 9 the count is 2,
    // the rule fails and the default null is taken.
    Condition one_value{condition::Equals{aggregate(agg::NUnique{Box<Expression>(ref_value(ref))}),
                                          int_literal(1), false}};
    RuleSet rule_set;
    rule_set.rules.push_back(Rule{std::move(one_value), ref_value(ref), std::nullopt});
    rule_set.default_ = Expression{expression::Null{Box<Expression>(ref_value(ref))}};
    return Expression{expression::RuleSet{Box<RuleSet>(std::move(rule_set))}};
}

// The aggregate of one aggregation over the detail rows.
Expression aggregate_expression(const Aggregation& aggregation) {
    return std::visit(
        [](const auto& a) -> Expression {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, aggregation::Sum>) {
                return aggregate(agg::Sum{Box<Expression>(ref_value(a.value))});
            } else if constexpr (std::is_same_v<A, aggregation::Avg>) {
                return aggregate(agg::Mean{Box<Expression>(ref_value(a.value))});
            } else if constexpr (std::is_same_v<A, aggregation::Median>) {
                return aggregate(agg::Median{Box<Expression>(ref_value(a.value))});
            } else if constexpr (std::is_same_v<A, aggregation::WeightedSum>) {
                return aggregate(agg::Sum{Box<Expression>(product(a.value, a.weight))});
            } else if constexpr (std::is_same_v<A, aggregation::WeightedAvg>) {
                return aggregate(agg::Mean{Box<Expression>(product(a.value, a.weight))});
            } else if constexpr (std::is_same_v<A, aggregation::WeightedMedian>) {
                return aggregate(agg::Median{Box<Expression>(product(a.value, a.weight))});
            } else {
                // A new kind of aggregation stops the build here until it gets its own branch,
                // instead of being treated as Unique.
                static_assert(std::is_same_v<A, aggregation::Unique>);
                return unique_value(a.value);
            }
        },
        aggregation.value);
}

// At levels from 1, a window over the rows of the level's node.
Expression per_level(Expression expression, const std::vector<ValueNodeRef>& attributes,
                     uint64_t k) {
    // The root covers the whole table, so its expression needs no partition. At k = 2 the
    // partition is attributes 1 and 2: rows that agree on both get the same result, and the row
    // count stays as it was.
    if (k == 0) return expression;
    std::vector<Expression> partition;
    for (uint64_t j = 0; j < k; ++j) partition.push_back(ref_value(attributes.at(j)));
    return dsl::over_with_options(std::move(expression), std::move(partition), std::nullopt);
}

}  // namespace

Expression text_literal(std::string text) {
    return literal_of(PredicateValue{literal::String{std::move(text)}});
}

Expression int_literal(int64_t value) {
    return literal_of(PredicateValue{literal::Int{value}});
}

std::string separator_of(const Breakdown& breakdown) {
    return breakdown.node_id_separator.value_or(std::string(DEFAULT_NODE_ID_SEPARATOR));
}

ColumnName aggregation_column(const Aggregation& aggregation) {
    return std::visit([](const auto& a) { return a.value.column; }, aggregation.value);
}

std::vector<ValueNodeRef> aggregation_refs(const Aggregation& aggregation) {
    std::vector<ValueNodeRef> refs;
    for_each_ref(aggregation, [&](const ValueNodeRef& ref) { refs.push_back(ref); });
    return refs;
}

Expression create_level_name(const std::vector<ValueNodeRef>& attributes, uint64_t k) {
    if (k == 0) return text_literal("totals");
    // Levels count from 1 and the vector from 0, hence k - 1. The result is the column's name as a
    // literal, the same on every row, not the value in that column.
    return text_literal(attributes.at(k - 1).column.into_string());
}

Expression create_node_id(const std::vector<ValueNodeRef>& attributes, uint64_t k,
                          const std::string& separator) {
    // With separator ":" and the values EU and null, level 2 gives "root:EU:NULL".
    return dsl::concat_expressions_with_sep(id_parts(attributes, k), separator, true);
}

Expression create_parent(const std::vector<ValueNodeRef>& attributes, uint64_t k,
                         const std::string& separator) {
    // The root must be handled apart: k - 1 is unsigned and would wrap to a huge count, making
    // id_parts throw. The null is typed as String so that the root's parent column matches the
    // text ids of the other levels when the level tables are united.
    if (k == 0) {
        std::vector<Expression> typed_null;
        typed_null.push_back(literal_of(PredicateValue{literal::Null{DataType::String}}));
        return dsl::concat_expressions_with_sep(std::move(typed_null), separator, false);
    }
    // This has to produce exactly what create_node_id gives one level up, with the same parts and
    // separator, because the tree assembly finds ancestors by comparing the two columns. For
    // "root:EU:NULL" the parent is "root:EU".
    return dsl::concat_expressions_with_sep(id_parts(attributes, k - 1), separator, false);
}

Expression create_node_name(const std::vector<ValueNodeRef>& attributes, uint64_t k) {
    if (k == 0) return text_literal("root");
    // The empty separator and empty text add no characters; they pass the value through text
    // concatenation, in line with the text literal used at level 0.
    return dsl::concat_with_sep(value_or_null_text(attributes.at(k - 1)), "", false,
                                {text_literal("")});
}

LevelColumnMap build_column_level_expressions(const Breakdown& breakdown) {
    const std::string separator = separator_of(breakdown);
    // One id serves the whole call, so temporaries from separate calls stay apart, while the level
    // number in the name separates those of one call. Both matter because the columns of all
    // levels can stand side by side in one table.
    const std::string id = dsl::gen_rand_id("");
    LevelColumnMap map;
    // The bound is inclusive: n attributes make n + 1 levels, so two attributes give levels 0, 1
    // and 2, and an empty list still gives the root.
    for (uint64_t k = 0; k <= breakdown.attributes.size(); ++k) {
        std::vector<ValueNodeRef> attrs(breakdown.attributes.begin(),
                                        breakdown.attributes.begin() + static_cast<ptrdiff_t>(k));
        std::vector<std::pair<std::string, Expression>> entries;
        entries.emplace_back(BRK_NODE_ID, create_node_id(attrs, k, separator));
        entries.emplace_back(BRK_PARENT_NODE_ID, create_parent(attrs, k, separator));
        entries.emplace_back(BRK_LEVEL_VALUE, int_literal(static_cast<int64_t>(k)));
        entries.emplace_back(BRK_LEVEL_NAME, create_level_name(attrs, k));
        entries.emplace_back(BRK_NODE_NAME, create_node_name(attrs, k));
        for (const Aggregation& aggregation : breakdown.value_nodes)
            entries.emplace_back(aggregation_column(aggregation).into_string(),
                                 aggregate_expression(aggregation));

        // Of two entries with one name the later wins: an aggregation named like a level
        // column replaces it, and of two aggregations over one column the later stays.
        LevelColumns level;
        for (auto& [column, expression] : entries) {
            // At level 2 the column "NODE_ID" becomes "LEVEL_2_NODE_ID_" followed by the id. Two
            // entries with the same column would get the same temporary, so the map may keep only
            // one of them.
            std::string temporary = "LEVEL_" + std::to_string(k) + "_" + column + "_" + id;
            level.insert_or_assign(column, std::pair(std::move(temporary),
                                                     per_level(std::move(expression), attrs, k)));
        }
        map.emplace(k, std::move(level));
    }
    return map;
}

const std::string& temporary_of(const LevelColumns& level, std::string_view column) {
    // A missing column throws std::out_of_range. The returned reference points into the level's
    // map and is valid only as long as that entry lives.
    return level.at(std::string(column)).first;
}

}  // namespace zinth_client::node_group_builders::breakdown
