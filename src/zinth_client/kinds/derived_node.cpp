/*
 * Emits the single codec instantiation that the header's extern template promises.
 */
#include "zinth_client/kinds/derived_node.hpp"

#include "codec/compiled_impl.hpp"

template struct codec::Compiled<zinth_client::DerivedNode>;
