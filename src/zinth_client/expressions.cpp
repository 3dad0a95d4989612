#include "zinth_client/expressions.hpp"

namespace zinth_client {

// A large payload held inline would set the size of every expression and condition, most of
// which hold one or two boxes: such payloads are boxed (see the declarations).
static_assert(sizeof(Expression) <= 6 * sizeof(void*));
static_assert(sizeof(Condition) <= 4 * sizeof(void*));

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
