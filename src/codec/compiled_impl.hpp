// The out-of-line services of codec::Compiled (codec/compiled.hpp), for the one .cpp of each
// family that instantiates them. Included nowhere else, so that no other unit can instantiate
// them again.
#pragma once

#include "codec/compiled.hpp"
#include "codec/debug.hpp"
#include "codec/record.hpp"

namespace codec {

template <class T, DebugText D>
void Compiled<T, D>::write(const T& value, Writer& out) {
    Full::write(value, out);
}

template <class T, DebugText D>
std::optional<ReadError> Compiled<T, D>::read_into(ValueRef value, const ReadContext& ctx,
                                                   T& out) requires InPlaceSchema<Full> {
    return Full::read_into(value, ctx, out);
}

template <class T, DebugText D>
Read<T> Compiled<T, D>::read(ValueRef value, const ReadContext& ctx,
                             InPlaceRead) requires InPlaceSchema<Full> {
    return Full::read(value, ctx);
}

template <class T, DebugText D>
Read<T> Compiled<T, D>::read(ValueRef value,
                             const ReadContext& ctx) requires(!InPlaceSchema<Full>) {
    return Full::read(value, ctx);
}

template <class T, DebugText D>
void Compiled<T, D>::debug(const T& value, DebugWriter& out) requires(D == DebugText::Yes) {
    if constexpr (requires { Full::debug(value, out); }) {
        Full::debug(value, out);
    } else {
        out.declared(value);
    }
}

}  // namespace codec
