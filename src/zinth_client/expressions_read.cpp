// The reader of expressions, compiled once (the writer is in expressions.cpp, conditions and
// rule sets in conditions.cpp).
#include "codec/compiled_impl.hpp"
#include "zinth_client/expressions.hpp"

namespace codec {

template std::optional<ReadError> Compiled<zinth_client::Expression, DebugText::Yes>::read_into(
    ValueRef, const ReadContext&, zinth_client::Expression&);
template Read<zinth_client::Expression> Compiled<zinth_client::Expression, DebugText::Yes>::read(
    ValueRef, const ReadContext&, InPlaceRead);

}  // namespace codec
