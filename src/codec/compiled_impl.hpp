// The out-of-line services of codec::Compiled (codec/compiled.hpp), for the one .cpp of each
// family that instantiates them. Included nowhere else, so that no other unit can instantiate
// them again.
#pragma once

#include "codec/compiled.hpp"
#include "codec/debug.hpp"
#include "codec/record.hpp"

namespace codec {

template <class T, class Full, DebugText D>
void Compiled<T, Full, D>::write(const T& value, Writer& out) {
    Full::write(value, out);
}

template <class T, class Full, DebugText D>
std::optional<ReadError> Compiled<T, Full, D>::read_into(ValueRef value, const ReadContext& ctx,
                                                         T& out) requires InPlaceSchema<Full> {
    return Full::read_into(value, ctx, out);
}

template <class T, class Full, DebugText D>
Read<T> Compiled<T, Full, D>::read(ValueRef value, const ReadContext& ctx,
                                   InPlaceRead) requires InPlaceSchema<Full> {
    return Full::read(value, ctx);
}

template <class T, class Full, DebugText D>
Read<T> Compiled<T, Full, D>::read(ValueRef value,
                                   const ReadContext& ctx) requires(!InPlaceSchema<Full>) {
    return Full::read(value, ctx);
}

template <class T, class Full, DebugText D>
void Compiled<T, Full, D>::debug(const T& value, DebugWriter& out) requires(D == DebugText::Yes) {
    if constexpr (requires { Full::debug(value, out); }) {
        Full::debug(value, out);
    } else {
        out.declared(value);
    }
}

}  // namespace codec
