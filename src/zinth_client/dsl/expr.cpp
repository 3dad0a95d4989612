#include "zinth_client/dsl/expr.hpp"

namespace zinth_client::dsl {

Expression col(std::string name) {
    ValueNodeRef ref{NodeName(std::string()), ColumnName(std::move(name))};
    return Expression{ex::Value{PredicateValue{literal::Node{std::move(ref)}}}};
}

}  // namespace zinth_client::dsl
