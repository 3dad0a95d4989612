/*
 * Instantiates the GraphQlArrayParam codec here, so units including its header needn't.
 */
#include "zinth_client/kinds/graphql.hpp"

#include "codec/compiled_impl.hpp"

template struct codec::Compiled<zinth_client::GraphQlArrayParam>;
