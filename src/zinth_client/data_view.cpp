/*
 * Instantiates the definition's special members and codec in a unit where Node is complete.
 */
#include "zinth_client/data_view.hpp"

#include "codec/compiled_impl.hpp"
#include "zinth_client/node.hpp"

namespace zinth_client {

// The vector of local nodes can be copied or destroyed only where Node is complete.
ZINTH_RECORD_MEMBER_DEFINITIONS(DataViewDefinition);

}  // namespace zinth_client

template struct codec::Compiled<zinth_client::DataViewDefinition>;
