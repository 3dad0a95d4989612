/*
 * Instantiates the Join codec once, matching the extern template in its header.
 */
#include "zinth_client/kinds/join.hpp"

#include "codec/compiled_impl.hpp"

template struct codec::Compiled<zinth_client::Join>;
