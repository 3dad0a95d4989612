/*
 * Converts civil dates and datetimes to and from text for the codec. Both types follow one path:
 * writing and debug output share a formatter, and reading goes through a common helper that takes
 * the matching parser. The text format itself is therefore decided by those format and parse
 * functions, not here.
 */
#include "zinth_client/literals.hpp"

namespace codec {

namespace {

// Fails in two distinct ways: a value that is not text gives an invalid-type error naming
// `expected` and never reaches the parser, while text the parser rejects gives a custom error
// carrying the parser's own message.
template <class T, class Parse>
Read<T> read_date_text(ValueRef v, std::string_view expected, Parse parse) {
    if (!v.is_text()) return std::unexpected(invalid_type(v, expected));
    auto value = parse(v.as_text());
    if (!value) return std::unexpected(custom_error(v, std::move(value.error())));
    return *value;
}

}  // namespace

void Schema<zinth_client::CivilDate>::write(const zinth_client::CivilDate& v, Writer& out) {
    out.text(zinth_client::format_civil_date(v));
}

Read<zinth_client::CivilDate> Schema<zinth_client::CivilDate>::read(ValueRef v,
                                                                    const ReadContext&) {
    return read_date_text<zinth_client::CivilDate>(v, "a date string",
                                                   zinth_client::parse_civil_date);
}

// Same characters as write, but handed over through raw instead of text.
void Schema<zinth_client::CivilDate>::debug(const zinth_client::CivilDate& v, DebugWriter& out) {
    out.raw(zinth_client::format_civil_date(v));
}

void Schema<zinth_client::CivilDateTime>::write(const zinth_client::CivilDateTime& v, Writer& out) {
    out.text(zinth_client::format_civil_datetime(v));
}

Read<zinth_client::CivilDateTime> Schema<zinth_client::CivilDateTime>::read(ValueRef v,
                                                                            const ReadContext&) {
    return read_date_text<zinth_client::CivilDateTime>(v, "a datetime string",
                                                       zinth_client::parse_civil_datetime);
}

void Schema<zinth_client::CivilDateTime>::debug(const zinth_client::CivilDateTime& v,
                                                DebugWriter& out) {
    out.raw(zinth_client::format_civil_datetime(v));
}

}  // namespace codec
