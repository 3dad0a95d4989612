// A record family compiled once. A declaration of record.hpp is all inline templates, so every
// translation unit that reads, writes or prints a value instantiates its whole reader, writer
// and debug text again, down through every record it holds. The root of a family therefore
// gives its full declaration as codec::Declaration<T>, and its Schema, Compiled<T>, keeps the
// cheap parts of it inline (names, messages, child walks) and declares the heavy services out
// of line; one .cpp of the family instantiates them, and every other unit calls them there:
//
//   template <> struct codec::Declaration<Expression> : codec::Enum<Expression, "Expression"> {};
//   template <> struct codec::Schema<Expression>
//       : codec::Compiled<Expression, codec::DebugText::Yes> {};
//   extern template struct codec::Compiled<Expression, codec::DebugText::Yes>;
//
// and in the family's .cpp, after including codec/compiled_impl.hpp:
//
//   template struct codec::Compiled<Expression, codec::DebugText::Yes>;
//
// A compiled schema is read in place as its full declaration is (read_into into the value's
// place).
#pragma once

#include <optional>
#include <string>

#include "codec/schema.hpp"

namespace codec {

class DebugWriter;

// A full declaration that reads in place (see ReadsInPlace).
template <class S>
concept InPlaceSchema = requires(ValueRef value, const ReadContext& ctx) {
    S::read(value, ctx, InPlaceRead{});
};

// Whether the debug text (codec/debug.hpp) is compiled with the family, for families that are
// printed: the text of a value is then written out of line too.
enum class DebugText : bool { No, Yes };

// The full declaration of a compiled family's root.
template <class T>
struct Declaration;

template <class T, DebugText D = DebugText::No>
struct Compiled : Declaration<T> {
    using Full = Declaration<T>;
    static void write(const T& value, Writer& out);
    static std::optional<ReadError> read_into(ValueRef value, const ReadContext& ctx,
                                              T& out) requires InPlaceSchema<Full>;
    static Read<T> read(ValueRef value, const ReadContext& ctx,
                        InPlaceRead = {}) requires InPlaceSchema<Full>;
    static Read<T> read(ValueRef value, const ReadContext& ctx) requires(!InPlaceSchema<Full>);
    static void debug(const T& value, DebugWriter& out) requires(D == DebugText::Yes);
};

}  // namespace codec
