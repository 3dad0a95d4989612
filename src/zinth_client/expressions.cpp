#include "zinth_client/expressions.hpp"

#include "codec/compiled_impl.hpp"

namespace zinth_client {

// Through the full declaration's children: the schema's own hand on to these.
void Expression::visit_value_node_refs(ValueNodeRefVisitorImmutable& visitor) const {
    codec::Declaration<Expression>::children(
        *this, [&](const auto& child) { visit_refs(child, visitor); });
}

void Expression::visit_value_node_refs_mut(ValueNodeRefVisitor& visitor) {
    codec::Declaration<Expression>::children(*this,
                                             [&](auto& child) { visit_refs_mut(child, visitor); });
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
