// The value types of the API records beyond the codec's own: timestamps (RFC 3339 text,
// held as UTC instants with nanoseconds) and UUIDs (any usual text form, written lower-case
// hyphenated).
#pragma once

#include <string>

#include "codec/schema.hpp"
#include "zinth_commons/rfc3339.hpp"
#include "zinth_commons/uuid.hpp"

namespace api_types {

using Timestamp = zinth_commons::Instant;
using zinth_commons::Uuid;

}  // namespace api_types

// Read from a string with the server allowances of zinth_commons::read_rfc3339, whose fault
// text is the message; written in UTC ending in "Z".
template <>
struct codec::Schema<zinth_commons::Instant> : codec::detail::NoChildren {
    static constexpr std::string_view EXPECTED = "an RFC 3339 formatted date and time string";
    static void write(const zinth_commons::Instant& value, Writer& out) {
        out.text(zinth_commons::format_rfc3339(value));
    }
    static void expecting(std::string& out) { out += EXPECTED; }
    static Read<zinth_commons::Instant> read(ValueRef v, const ReadContext&) {
        if (!v.is_text()) return std::unexpected(invalid_type(v, EXPECTED));
        auto instant = zinth_commons::read_rfc3339(v.as_text());
        if (!instant) return std::unexpected(custom_error(v, std::move(instant.error())));
        return *instant;
    }
};

// Read from a string in any of the four text forms; "UUID parsing failed: " and the reader's
// description otherwise.
template <>
struct codec::Schema<zinth_commons::Uuid> : codec::detail::NoChildren {
    static constexpr std::string_view EXPECTED = "a UUID string";
    static void write(const zinth_commons::Uuid& value, Writer& out) {
        out.text(value.to_string());
    }
    static void expecting(std::string& out) { out += EXPECTED; }
    static Read<zinth_commons::Uuid> read(ValueRef v, const ReadContext&) {
        if (!v.is_text()) return std::unexpected(invalid_type(v, EXPECTED));
        auto uuid = zinth_commons::parse_uuid(v.as_text());
        if (!uuid) return std::unexpected(custom_error(v, "UUID parsing failed: " + uuid.error()));
        return *uuid;
    }
};
