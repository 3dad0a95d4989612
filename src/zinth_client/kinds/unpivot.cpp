/*
 * Instantiates the Unpivot codec that units including its header link against.
 */
#include "zinth_client/kinds/unpivot.hpp"

#include "codec/compiled_impl.hpp"

template struct codec::Compiled<zinth_client::Unpivot>;
