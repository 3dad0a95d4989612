// The readers of the expression language, compiled once (the writers are in expressions.cpp).
#include "codec/compiled_impl.hpp"
#include "zinth_client/expressions.hpp"

namespace codec {

template std::optional<ReadError> Compiled<zinth_client::Expression, DebugText::Yes>::read_into(
    ValueRef, const ReadContext&, zinth_client::Expression&);
template Read<zinth_client::Expression> Compiled<zinth_client::Expression, DebugText::Yes>::read(
    ValueRef, const ReadContext&, InPlaceRead);
template std::optional<ReadError> Compiled<zinth_client::Condition, DebugText::Yes>::read_into(
    ValueRef, const ReadContext&, zinth_client::Condition&);
template Read<zinth_client::Condition> Compiled<zinth_client::Condition, DebugText::Yes>::read(
    ValueRef, const ReadContext&, InPlaceRead);
template std::optional<ReadError> Compiled<zinth_client::RuleSet, DebugText::Yes>::read_into(
    ValueRef, const ReadContext&, zinth_client::RuleSet&);
template Read<zinth_client::RuleSet> Compiled<zinth_client::RuleSet, DebugText::Yes>::read(
    ValueRef, const ReadContext&, InPlaceRead);

}  // namespace codec
