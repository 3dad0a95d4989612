// The boxes of the expression language, compiled once: every other unit calls these copies
// and destructors instead of expanding the recursive tree of expressions, conditions and rule
// sets (see codec/box.hpp).
#include "zinth_client/expressions.hpp"

template class codec::Box<zinth_client::Expression>;
template class codec::Box<zinth_client::Condition>;
template class codec::Box<zinth_client::RuleSet>;
template class codec::Box<zinth_client::StringFn>;
