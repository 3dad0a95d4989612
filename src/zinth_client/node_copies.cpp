// The boxes of the builtin node kinds, compiled once: copying or destroying a NodeSpec
// calls these (see codec/box.hpp).
#include "zinth_client/kinds/derived_node.hpp"
#include "zinth_client/kinds/fork.hpp"
#include "zinth_client/kinds/graphql.hpp"
#include "zinth_client/kinds/group_by.hpp"
#include "zinth_client/kinds/http_value.hpp"
#include "zinth_client/kinds/join.hpp"
#include "zinth_client/kinds/sql_value.hpp"
#include "zinth_client/kinds/table.hpp"
#include "zinth_client/kinds/union.hpp"
#include "zinth_client/kinds/unpivot.hpp"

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
