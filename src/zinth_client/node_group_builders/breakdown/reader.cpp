// The reader of the Breakdown record, compiled once (its writer and debug text are in api.cpp).
#include "codec/compiled_impl.hpp"
#include "zinth_client/node_group_builders/breakdown/api.hpp"

namespace codec {

using zinth_client::node_group_builders::breakdown::Breakdown;

template std::optional<ReadError> Compiled<Breakdown, DebugText::Yes>::read_into(ValueRef,
                                                                                 const ReadContext&,
                                                                                 Breakdown&);
template Read<Breakdown> Compiled<Breakdown, DebugText::Yes>::read(ValueRef, const ReadContext&,
                                                                   InPlaceRead);

}  // namespace codec
