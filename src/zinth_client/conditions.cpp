// Conditions and rule sets compiled once: their readers, writers, debug texts and column
// walks. Expressions are compiled in expressions.cpp (writers) and expressions_read.cpp
// (readers); each family reaches the other only through its compiled services.
#include "codec/compiled_impl.hpp"
#include "zinth_client/expressions.hpp"

namespace zinth_client {

void Condition::visit_value_node_refs(ValueNodeRefVisitorImmutable& visitor) const {
    visit_refs(*this, visitor);
}

void Condition::visit_value_node_refs_mut(ValueNodeRefVisitor& visitor) {
    visit_refs_mut(*this, visitor);
}

}  // namespace zinth_client

template struct codec::Compiled<zinth_client::Condition, codec::DebugText::Yes>;
template struct codec::Compiled<zinth_client::RuleSet, codec::DebugText::Yes>;
