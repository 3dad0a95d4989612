/*
 * Gives the Union codec its one definition, which the header declares extern.
 */
#include "zinth_client/kinds/union.hpp"

#include "codec/compiled_impl.hpp"

template struct codec::Compiled<zinth_client::Union>;
