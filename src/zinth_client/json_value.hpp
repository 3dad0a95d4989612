// Free JSON values carried by records (request parameters, connector settings, parameter
// defaults), and the copy of input values into in-memory JSON trees.
#pragma once

#include <string_view>

#include "codec/read_error.hpp"
#include "codec/schema.hpp"
#include "codec/value.hpp"
#include "codec/writer.hpp"

namespace zinth_client {

// Copies `value` to `out` as an in-memory JSON value: plain YAML scalars of an untyped tree
// take their YAML type, and a map that repeats a key holds it once, at its first place, with
// its last value. Fails with an invalid-type error ("a string") on a map key that is no text
// (in YAML an unquoted `1`, `true`, `1.5` or `~`).
std::optional<codec::ReadError> copy_as_json(codec::ValueRef value, codec::Writer& out);

// An owned JSON value of any kind. Maps keep the order their keys were read in. A list or map read
// from JSON text guided by its record's shape is kept as that text (a JsonText node).
class JsonValue {
  public:
    JsonValue();
    explicit JsonValue(codec::Document doc) : doc_(std::move(doc)) {}

    codec::ValueRef get() const { return doc_.root(); }
    friend bool operator==(const JsonValue& a, const JsonValue& b) {
        return codec::equal(a.get(), b.get());
    }

    // Reads a copy of `value` (see copy_as_json).
    static codec::Read<JsonValue> from(codec::ValueRef value);

  private:
    codec::Document doc_;
};

}  // namespace zinth_client

template <>
struct codec::Schema<zinth_client::JsonValue> : codec::detail::NoChildren {
    static void write(const zinth_client::JsonValue& v, Writer& out) { write_value(v.get(), out); }
    static void expecting(std::string& out) { out += "any valid JSON value"; }
    struct Shaped {
        static constexpr const ReadShape& shape = ANY_JSON;
    };
    static Read<zinth_client::JsonValue> read(ValueRef v, const ReadContext&) {
        return zinth_client::JsonValue::from(v);
    }
};
