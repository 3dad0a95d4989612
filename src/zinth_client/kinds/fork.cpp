/*
 * Provides the Fork codec instantiation that including units only declare extern.
 */
#include "zinth_client/kinds/fork.hpp"

#include "codec/compiled_impl.hpp"

template struct codec::Compiled<zinth_client::Fork>;
