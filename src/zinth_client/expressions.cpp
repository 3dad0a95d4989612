#include "zinth_client/expressions.hpp"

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
