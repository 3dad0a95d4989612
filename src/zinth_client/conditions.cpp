// Conditions and rule sets compiled once: their readers, writers, debug texts and column
// walks. Expressions are compiled in expressions.cpp (writers) and expressions_read.cpp
// (readers); each family reaches the other only through its compiled services.
#include "codec/compiled_impl.hpp"
#include "zinth_client/expressions.hpp"

namespace zinth_client {

// Through the full declaration's children: the schema's own hand on to these.
void Condition::visit_value_node_refs(ValueNodeRefVisitorImmutable& visitor) const {
    codec::Declaration<Condition>::children(*this,
                                            [&](const auto& child) { visit_refs(child, visitor); });
}

void Condition::visit_value_node_refs_mut(ValueNodeRefVisitor& visitor) {
    codec::Declaration<Condition>::children(*this,
                                            [&](auto& child) { visit_refs_mut(child, visitor); });
}

}  // namespace zinth_client

template struct codec::Compiled<zinth_client::Condition, codec::DebugText::Yes>;
template struct codec::Compiled<zinth_client::RuleSet, codec::DebugText::Yes>;
