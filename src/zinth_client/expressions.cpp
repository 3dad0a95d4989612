#include "zinth_client/expressions.hpp"

#include "codec/compiled_impl.hpp"

namespace zinth_client {

void Expression::visit_value_node_refs(ValueNodeRefVisitorImmutable& visitor) const {
    visit_refs(*this, visitor);
}

void Expression::visit_value_node_refs_mut(ValueNodeRefVisitor& visitor) {
    visit_refs_mut(*this, visitor);
}

}  // namespace zinth_client

namespace codec {

// The writer and debug text of expressions; their reader is in expressions_read.cpp, and
// conditions and rule sets are compiled in conditions.cpp.
template void Compiled<zinth_client::Expression, DebugText::Yes>::write(
    const zinth_client::Expression&, Writer&);
template void Compiled<zinth_client::Expression, DebugText::Yes>::debug(
    const zinth_client::Expression&, DebugWriter&);

}  // namespace codec
