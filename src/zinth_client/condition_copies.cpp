// The copies, moves and destructors of conditions and rule sets, compiled once, apart from
// those of expressions (expressions_copies.cpp): each half is a unit of its own size.
#include "zinth_client/expressions.hpp"

namespace zinth_client {

ZINTH_RECORD_MEMBER_DEFINITIONS(Condition);

}  // namespace zinth_client

template class codec::Box<zinth_client::Condition>;
template class codec::Box<zinth_client::RuleSet>;
