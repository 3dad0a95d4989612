// The copies, moves and destructors of expressions, compiled once: every other unit calls these
// instead of expanding the recursive tree of expressions (see codec/box.hpp,
// record_members.hpp). Conditions and rule sets have theirs in condition_copies.cpp.
#include "zinth_client/expressions.hpp"

namespace zinth_client {

ZINTH_RECORD_MEMBER_DEFINITIONS(Expression);

}  // namespace zinth_client

template class codec::Box<zinth_client::Expression>;
template class codec::Box<zinth_client::StringFn>;
