// How two inputs are joined: held by join nodes and by data-view join configurations.
#pragma once

#include "codec/record.hpp"

namespace zinth_client {

enum class JoinMode { Left, Right, Inner, Cross, Full, Semi, Anti };

}  // namespace zinth_client

template <>
struct codec::Schema<zinth_client::JoinMode>
    : codec::UnitEnum<zinth_client::JoinMode, "JoinMode", "Left", "Right", "Inner", "Cross", "Full",
                      "Semi", "Anti"> {};
