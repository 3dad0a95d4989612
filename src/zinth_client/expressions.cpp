#include "zinth_client/expressions.hpp"

#include "codec/compiled_impl.hpp"

namespace zinth_client {

void Expression::visit_value_node_refs(ValueNodeRefVisitorImmutable& visitor) const {
    visit_refs(*this, visitor);
}

void Expression::visit_value_node_refs_mut(ValueNodeRefVisitor& visitor) {
    visit_refs_mut(*this, visitor);
}

void Condition::visit_value_node_refs(ValueNodeRefVisitorImmutable& visitor) const {
    visit_refs(*this, visitor);
}

void Condition::visit_value_node_refs_mut(ValueNodeRefVisitor& visitor) {
    visit_refs_mut(*this, visitor);
}

}  // namespace zinth_client

namespace codec {

template struct Compiled<zinth_client::Expression, ExpressionSchema, DebugText::Yes>;
template struct Compiled<zinth_client::Condition, ConditionSchema, DebugText::Yes>;
template struct Compiled<zinth_client::RuleSet, RuleSetSchema, DebugText::Yes>;

}  // namespace codec
