/*
 * Supplies the GroupBy codec instantiation that the header's extern declaration needs.
 */
#include "zinth_client/kinds/group_by.hpp"

#include "codec/compiled_impl.hpp"

template struct codec::Compiled<zinth_client::GroupBy>;
