// The copies, moves and destructors of NodeSpec, of the boxes of the builtin node kinds and of
// table operations, compiled once: every other unit calls these (see codec/box.hpp,
// record_members.hpp).
#include "zinth_client/node.hpp"

namespace zinth_client {

ZINTH_RECORD_MEMBER_DEFINITIONS(NodeSpec);

ZINTH_RECORD_MEMBER_DEFINITIONS(TableOperation);

}  // namespace zinth_client

template class codec::Box<zinth_client::SqlValueNode>;
template class codec::Box<zinth_client::GraphQlArrayParam>;
template class codec::Box<zinth_client::HttpValueNode>;
template class codec::Box<zinth_client::DerivedNode>;
template class codec::Box<zinth_client::Join>;
template class codec::Box<zinth_client::Fork>;
template class codec::Box<zinth_client::GroupBy>;
template class codec::Box<zinth_client::Union>;
template class codec::Box<zinth_client::Table>;
template class codec::Box<zinth_client::Unpivot>;
