// The copies, moves and destructors of the expression language, compiled once: every other
// unit calls these instead of expanding the recursive tree of expressions, conditions and
// rule sets (see codec/box.hpp).
#include "zinth_client/expressions.hpp"

namespace zinth_client {

ZINTH_VARIANT_RECORD_DEFINITIONS(Expression);

ZINTH_VARIANT_RECORD_DEFINITIONS(Condition);

}  // namespace zinth_client

template class codec::Box<zinth_client::Expression>;
template class codec::Box<zinth_client::Condition>;
template class codec::Box<zinth_client::RuleSet>;
template class codec::Box<zinth_client::StringFn>;
