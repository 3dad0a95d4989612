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

// Writers and debug texts here, readers in expressions_read.cpp: two units of half the size.
template void Compiled<zinth_client::Expression, DebugText::Yes>::write(
    const zinth_client::Expression&, Writer&);
template void Compiled<zinth_client::Expression, DebugText::Yes>::debug(
    const zinth_client::Expression&, DebugWriter&);
template void Compiled<zinth_client::Condition, DebugText::Yes>::write(
    const zinth_client::Condition&, Writer&);
template void Compiled<zinth_client::Condition, DebugText::Yes>::debug(
    const zinth_client::Condition&, DebugWriter&);
template void Compiled<zinth_client::RuleSet, DebugText::Yes>::write(const zinth_client::RuleSet&,
                                                                     Writer&);
template void Compiled<zinth_client::RuleSet, DebugText::Yes>::debug(const zinth_client::RuleSet&,
                                                                     DebugWriter&);

}  // namespace codec
