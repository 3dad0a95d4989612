/*
 * Builds the text and source offset of every failed read, and turns an offset into a line and
 * column only when a message is described against its document. The builders that report a wrong
 * type or value, or a caller's own message, first check whether the node was kept without its
 * content. If it was, the cause of that replaces the message they were asked for. Found values are
 * worded by kind and, for scalars, by content, with plain text typed beforehand so that the words
 * name what the scalar reads as.
 */
#include "codec/read_error.hpp"

#include <cstdio>

#include "codec/json.hpp"
#include "codec/nonprinting.hpp"
#include "codec/utf8.hpp"
#include "codec/yaml.hpp"

namespace codec {

std::string ReadError::describe(const Document& doc) const {
    Position pos = doc.position_of(offset);
    if (!pos.known()) return message;
    // The longest suffix, with two ten-digit numbers, is 37 characters and a terminator, so it
    // fits.
    char buf[64];
    std::snprintf(buf, sizeof buf, " at line %u column %u", pos.line, pos.column);
    return message + buf;
}

namespace {

// The backslash escape of a character that has a short one, or nullptr.
const char* short_escape(char c) {
    switch (c) {
        case '"':
            return "\\\"";
        case '\\':
            return "\\\\";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        case '\0':
            // This is a backslash and the digit zero, not a NUL, so appending it as a C string
            // adds both characters.
            return "\\0";
        default:
            return nullptr;
    }
}

}  // namespace

// Walks the text one code point at a time. For example, the bytes `a`, 0xff and a newline come out
// as "a\xff\n" with the quotes included. The byte is cast to unsigned char before formatting,
// since a negative char would otherwise print as eight hex digits.
void append_debug_quoted(std::string& out, std::string_view text) {
    out.push_back('"');
    char buf[16];
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        size_t len = utf8::decode_at(text, i, cp);
        // Tested before the printing check, because a quote or backslash is printable and would
        // otherwise go out bare and make the end of the quoted text ambiguous.
        if (const char* escape = short_escape(text[i])) {
            out.append(escape);
        } else if (len == 0) {
            // Not UTF-8: the byte itself, escaped.
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(text[i]));
            out.append(buf);
        } else if (!detail::prints(cp)) {
            std::snprintf(buf, sizeof buf, "\\u{%x}", cp);
            out.append(buf);
        } else {
            out.append(text.substr(i, len));
        }
        // An undecodable byte has length 0; stepping over just that one keeps the loop moving and
        // lets decoding resume at the next byte.
        i += len == 0 ? 1 : len;
    }
    out.push_back('"');
}

std::string_view kind_words(Kind kind) {
    switch (kind) {
        case Kind::Null:
            return "null";
        case Kind::Bool:
            return "boolean";
        case Kind::Unsigned:
        case Kind::Signed:
            return "integer";
        case Kind::Float:
            return "floating point";
        case Kind::Text:
            return "string";
        case Kind::List:
            return "sequence";
        case Kind::Map:
            return "map";
        case Kind::Deep:
        case Kind::OutOfRange:
        case Kind::JsonText:
            break;
    }
    // Reached by the kinds that have no word of their own. The switch has no default, so a
    // compiler can warn when a new Kind is not handled.
    return "value";
}

namespace {

// The kind of a value, then the value itself where it is a scalar: "integer `7`".
std::string scalar_words(ValueRef value) {
    std::string out(kind_words(value.kind()));
    switch (value.kind()) {
        case Kind::Bool:
            out.append(value.as_bool() ? " `true`" : " `false`");
            break;
        case Kind::Unsigned:
            out.append(" `").append(std::to_string(value.as_unsigned())).push_back('`');
            break;
        case Kind::Signed:
            out.append(" `").append(std::to_string(value.as_signed())).push_back('`');
            break;
        case Kind::Float:
            out.append(" `");
            append_float(out, value.as_float());
            out.push_back('`');
            break;
        case Kind::Text:
            out.push_back(' ');
            append_debug_quoted(out, value.as_text());
            break;
        case Kind::Null:
        case Kind::List:
        case Kind::Map:
        case Kind::Deep:
        case Kind::OutOfRange:
        case Kind::JsonText:
            break;
    }
    return out;
}

}  // namespace

// The container key test has to come first: such a key is a text node too, and the later branches
// would word it as a scalar.
std::string found_words(ValueRef value) {
    // A sequence or mapping key stands as an empty text (see Flag::LIST_KEY).
    if (value.is_text() && is_container_key(value.node())) {
        return std::string(
            kind_words((value.node().flags & Flag::LIST_KEY) ? Kind::List : Kind::Map));
    }
    if (value.is_text() && value.plain()) {
        // An unquoted 5 is thus named as an integer and a quoted one as a string. The words are
        // copied out while this temporary document is still alive.
        Document typed = resolve_plain_scalar(value.as_text());
        return scalar_words(typed.root());
    }
    return scalar_words(value);
}

namespace {

// The kind a value reads as: a plain text of an untyped reading (or a plain key) as the core
// schema types it.
Kind read_kind(ValueRef at) {
    if (at.is_text() && at.plain()) return resolve_plain_kind(at.as_text());
    return at.kind();
}

// A value the reader kept without its content (nested beyond the depth bound, or a number
// beyond a double, kept as such or as a plain text): whatever was expected, it is not read.
bool unreadable(ValueRef at) {
    // With no node there is nothing to inspect, so the caller goes on to its own message.
    if (!at.valid()) return false;
    Kind kind = read_kind(at);
    return kind == Kind::Deep || kind == Kind::OutOfRange;
}

// Call only once unreadable() is true: whatever is not OutOfRange is taken to be Deep.
ReadError unreadable_error(ValueRef at) {
    if (read_kind(at) == Kind::OutOfRange) return ReadError{"number out of range", at.offset()};
    return ReadError{"recursion limit exceeded", at.offset()};
}

}  // namespace

// Takes `found` already worded, so callers decide how much of the value to show. From "integer
// `7`" and "a string" it makes "invalid type: integer `7`, expected a string". `at` may be
// invalid, and the error then carries NO_OFFSET.
ReadError invalid_type_words(ValueRef at, std::string_view found, std::string_view expected) {
    if (unreadable(at)) return unreadable_error(at);
    std::string msg = "invalid type: ";
    msg.append(found).append(", expected ").append(expected);
    return ReadError{std::move(msg), at.valid() ? at.offset() : NO_OFFSET};
}

ReadError invalid_type(ValueRef value, std::string_view expected) {
    return invalid_type_words(value, found_words(value), expected);
}

ReadError invalid_type(ValueRef value, std::string_view expected, const ReadContext& ctx) {
    if (!ctx.conceal_values) return invalid_type(value, expected);
    // Only the kind is worded here, so no scalar text enters the message; `expected` goes in
    // unchanged.
    return invalid_type_words(value, kind_words(value.kind()), expected);
}

ReadError invalid_value(ValueRef at, std::string_view found, std::string_view expected) {
    if (unreadable(at)) return unreadable_error(at);
    std::string msg = "invalid value: ";
    msg.append(found).append(", expected ").append(expected);
    return ReadError{std::move(msg), at.offset()};
}

// `count` is the caller's and is not checked against the node.
ReadError invalid_length(ValueRef at, size_t count, std::string_view expected) {
    std::string msg = "invalid length " + std::to_string(count) + ", expected ";
    msg.append(expected);
    return ReadError{std::move(msg), at.offset()};
}

ReadError missing_field(ValueRef at, std::string_view name) {
    std::string msg = "missing field `";
    msg.append(name).append("`");
    return ReadError{std::move(msg), at.offset()};
}

ReadError duplicate_field(ValueRef at, std::string_view name) {
    std::string msg = "duplicate field `";
    msg.append(name).append("`");
    return ReadError{std::move(msg), at.offset()};
}

// The given message is dropped when the node is unreadable, so a custom check cannot hide that
// cause.
ReadError custom_error(ValueRef at, std::string message) {
    if (unreadable(at)) return unreadable_error(at);
    return ReadError{std::move(message), at.valid() ? at.offset() : NO_OFFSET};
}

// Requires more than `declared` elements in the list, as both record readers check before calling.
ReadError too_many_elements(ValueRef list, size_t declared, const ReadContext& ctx) {
    if (ctx.path == Path::JsonText) {
        auto it = list.items().begin();
        // With 2 declared, two steps from the first element reach index 2, the first extra one. A
        // list of only 2 would leave the iterator at its end, where it must not be dereferenced.
        for (size_t i = 0; i < declared; ++i) ++it;
        return ReadError{"trailing characters", (*it).offset()};
    }
    if (ctx.path == Path::YamlTyped) {
        std::string expected = std::to_string(declared);
        expected.append(declared == 1 ? " element in sequence" : " elements in sequence");
        return invalid_length(list, list.size(), expected);
    }
    return invalid_length(list, list.size(), "fewer elements in array");
}

// A zero `count` returns before `names` is touched, so the array may then be null.
std::string expected_names(const std::string_view* names, size_t count) {
    std::string out;
    auto quoted = [&](std::string_view n) { out.append("`").append(n).append("`"); };
    if (count == 0) return "no variants";
    if (count == 1) {
        quoted(names[0]);
    } else if (count == 2) {
        quoted(names[0]);
        out.append(" or ");
        quoted(names[1]);
    } else {
        out = "one of ";
        for (size_t i = 0; i < count; ++i) {
            if (i) out.append(", ");
            quoted(names[i]);
        }
    }
    return out;
}

// The name `C` against `A` and `B` gives "unknown variant `C`, expected `A` or `B`".
ReadError unknown_variant(ValueRef at, std::string_view name, const std::string_view* names,
                          size_t count) {
    std::string msg = "unknown variant `";
    msg.append(name).append("`, expected ").append(expected_names(names, count));
    return ReadError{std::move(msg), at.offset()};
}

ReadError unknown_field(ValueRef at, std::string_view name, const std::string_view* names,
                        size_t count) {
    std::string msg = "unknown field `";
    msg.append(name).append("`, expected ").append(expected_names(names, count));
    return ReadError{std::move(msg), at.offset()};
}

}  // namespace codec
