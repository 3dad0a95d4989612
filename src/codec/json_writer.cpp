// Compact and indented JSON output.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "codec/json.hpp"
#include "codec/nonprinting.hpp"
#include "codec/utf8.hpp"

namespace codec {

namespace {

// Appends at most `most` bytes: `fill` gets where to write and returns the end. Writes
// straight into the string, without a call or check per byte.
template <typename Fill>
[[gnu::always_inline]] inline void append_raw(std::string& out, size_t most, Fill fill) {
    size_t old = out.size();
    out.resize_and_overwrite(old + most, [&](char* data, size_t) {
        return static_cast<size_t>(fill(data + old) - data);
    });
}

template <size_t N>
char* put_literal(char* at, const char (&text)[N]) {
    std::memcpy(at, text, N - 1);
    return at + N - 1;
}

// Printed JSON also escapes what a terminal acts on or what reorders the text shown: the C1
// controls U+0080-U+009F and the bidirectional formatting characters.
constexpr bool hidden_character(uint32_t c) {
    return (c >= 0x80 && c <= 0x9f) || detail::is_bidi_control(c);
}

// The escaped text of printed JSON: that of compact JSON, and the characters above as
// \uXXXX, which reads back as the same character. Needs the same room: six bytes a byte.
char* put_escaped_for_display(char* at, std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    size_t plain = 0;  // the start of the text not written yet
    for (size_t i = 0; i < text.size();) {
        uint32_t c = 0;
        size_t length = utf8::decode_at(text, i, c);
        if (length == 0 || !hidden_character(c)) {
            i += length == 0 ? 1 : length;
            continue;
        }
        at = put_escaped(at, text.substr(plain, i - plain));
        at = put_literal(at, "\\u");
        for (int shift = 12; shift >= 0; shift -= 4) *at++ = HEX[(c >> shift) & 15];
        i += length;
        plain = i;
    }
    return put_escaped(at, text.substr(plain));
}

// A text's escaped form in the layout of the writer.
[[gnu::always_inline]] inline char* escaped(char* at, std::string_view text, bool indented) {
    return indented ? put_escaped_for_display(at, text) : put_escaped(at, text);
}

}  // namespace

char* JsonWriter::newline(char* at) const {
    *at++ = '\n';
    size_t spaces = 2 * static_cast<size_t>(depth_);
    std::memset(at, ' ', spaces);
    return at + spaces;
}

// A comma and, when indented, a line break with indentation at most two levels deeper than
// now: the most that any piece written together with others needs before it.
size_t JsonWriter::break_room(size_t breaks) const {
    return breaks * (indented_ ? 2 + 2 * (static_cast<size_t>(depth_) + 2) : 1);
}

// The separator before a value: nothing after a key, else a comma between elements and,
// when indented, a line break and the indentation before each one.
[[gnu::always_inline]] inline char* JsonWriter::separate(char* at) {
    if (after_key_) {
        after_key_ = false;
        return at;
    }
    if (depth_ == 0) return at;
    if (!empty_) *at++ = ',';
    empty_ = false;
    return indented_ ? newline(at) : at;
}

[[gnu::always_inline]] inline char* JsonWriter::opened(char* at, char bracket) {
    at = separate(at);
    *at = bracket;
    ++depth_;
    empty_ = true;
    return at + 1;
}

// The enclosing container, if any, holds this one, so it is not empty afterwards.
[[gnu::always_inline]] inline char* JsonWriter::closed(char* at, char bracket) {
    bool had_items = !empty_;
    --depth_;
    empty_ = false;
    if (indented_ && had_items) at = newline(at);
    *at = bracket;
    return at + 1;
}

// A key with its quotes and colon (and a space when indented). Room: 6 bytes a byte of the
// name, 4 more, and a separator.
[[gnu::always_inline]] inline char* JsonWriter::keyed(char* at, std::string_view name) {
    at = separate(at);
    *at = '"';
    return after_name(escaped(at + 1, name, indented_));
}

// The same for a name known to need no escape. Room: the name, 4 more, and a separator.
[[gnu::always_inline]] inline char* JsonWriter::keyed_plain(char* at, std::string_view name) {
    at = separate(at);
    *at++ = '"';
    std::memcpy(at, name.data(), name.size());
    return after_name(at + name.size());
}

// The closing quote and the colon (and a space when indented) after a key's name.
[[gnu::always_inline]] inline char* JsonWriter::after_name(char* at) {
    at[0] = '"';
    at[1] = ':';
    at[2] = ' ';
    after_key_ = true;
    return at + (indented_ ? 3 : 2);
}

template <typename Pieces>
[[gnu::always_inline]] inline void JsonWriter::put(size_t most, Pieces pieces) {
    append_raw(out_, most, pieces);
}

void JsonWriter::open(char bracket) {
    put(break_room(1) + 1, [&](char* at) { return opened(at, bracket); });
}

void JsonWriter::close(char bracket) {
    put(break_room(1) + 1, [&](char* at) { return closed(at, bracket); });
}

void JsonWriter::null() {
    put(break_room(1) + 4, [&](char* at) { return put_literal(separate(at), "null"); });
}

void JsonWriter::boolean(bool value) {
    put(break_room(1) + 5, [&](char* at) {
        at = separate(at);
        return value ? put_literal(at, "true") : put_literal(at, "false");
    });
}

template <typename Integer>
void JsonWriter::integer(Integer value) {
    size_t most = break_room(1) + 20;
    put(most, [&](char* at) {
        char* end = at + most;
        return std::to_chars(separate(at), end, value).ptr;
    });
}

void JsonWriter::unsigned_integer(uint64_t value) {
    integer(value);
}

void JsonWriter::signed_integer(int64_t value) {
    integer(value);
}

void JsonWriter::floating(double value) {
    if (!std::isfinite(value)) return null();
    put(break_room(1), [&](char* at) { return separate(at); });
    append_float(out_, value);
}

// Texts and names up to this size are written with their separator in one step; longer ones
// in pieces, so that their six bytes of room per byte are not reserved at once.
constexpr size_t SHORT_TEXT = 4096;

// Writes a quoted text and then `suffix` (":", ": " or nothing) after the separator.
template <size_t N>
void JsonWriter::quoted(std::string_view value, const char (&suffix)[N]) {
    if (value.size() > SHORT_TEXT) {
        put(break_room(1) + 1, [&](char* at) {
            at = separate(at);
            *at = '"';
            return at + 1;
        });
        while (!value.empty()) {
            // A piece ends between characters, so that each is escaped whole.
            size_t n = std::min(SHORT_TEXT, value.size());
            for (int back = 0; back < 3 && n < value.size() && (value[n] & 0xc0) == 0x80; ++back)
                --n;
            put(6 * n, [&](char* at) { return escaped(at, value.substr(0, n), indented_); });
            value.remove_prefix(n);
        }
        put(N, [&](char* at) {
            *at = '"';
            std::memcpy(at + 1, suffix, N - 1);
            return at + N;
        });
        return;
    }
    put(break_room(1) + 6 * value.size() + 1 + N, [&](char* at) {
        at = separate(at);
        *at = '"';
        at = escaped(at + 1, value, indented_);
        *at = '"';
        std::memcpy(at + 1, suffix, N - 1);
        return at + N;
    });
}

void JsonWriter::text(std::string_view value) {
    quoted(value, "");
}

void JsonWriter::begin_list(size_t) {
    open('[');
}
void JsonWriter::end_list() {
    close(']');
}
void JsonWriter::begin_map(size_t) {
    open('{');
}
void JsonWriter::end_map() {
    close('}');
}

void JsonWriter::key(std::string_view name) {
    if (name.size() > SHORT_TEXT) {
        if (indented_) {
            quoted(name, ": ");
        } else {
            quoted(name, ":");
        }
        after_key_ = true;
        return;
    }
    put(break_room(1) + 6 * name.size() + 4, [&](char* at) { return keyed(at, name); });
}

void JsonWriter::begin_record(std::string_view, size_t) {
    open('{');
}
void JsonWriter::field(std::string_view name) {
    key(name);
}
void JsonWriter::declared_field(DeclaredName name) {
    std::string_view text = name.text();
    put(break_room(1) + text.size() + 4, [&](char* at) { return keyed_plain(at, text); });
}
void JsonWriter::end_record() {
    close('}');
}

void JsonWriter::unit_variant(std::string_view, uint32_t, std::string_view variant) {
    text(variant);
}

// The map that tags a variant and its first key, and the payload's own bracket if it has one,
// as one piece of text.
void JsonWriter::open_keyed(char bracket, std::string_view name, char inner) {
    if (name.size() > SHORT_TEXT) {
        open(bracket);
        key(name);
        if (inner != 0) open(inner);
        return;
    }
    put(break_room(2) + 2 + 6 * name.size() + 4, [&](char* at) {
        at = keyed(opened(at, bracket), name);
        return inner != 0 ? opened(at, inner) : at;
    });
}

void JsonWriter::close_twice(char inner, char outer) {
    put(break_room(2) + 2, [&](char* at) { return closed(closed(at, inner), outer); });
}

void JsonWriter::begin_newtype_variant(std::string_view, uint32_t, std::string_view variant) {
    open_keyed('{', variant, 0);
}
void JsonWriter::end_newtype_variant() {
    close('}');
}
void JsonWriter::begin_tuple_variant(std::string_view, uint32_t, std::string_view variant, size_t) {
    open_keyed('{', variant, '[');
}
void JsonWriter::end_tuple_variant() {
    close_twice(']', '}');
}
void JsonWriter::begin_struct_variant(std::string_view, uint32_t, std::string_view variant,
                                      size_t) {
    open_keyed('{', variant, '{');
}
void JsonWriter::end_struct_variant() {
    close_twice('}', '}');
}

namespace {

std::string write_json(ValueRef value, bool indented) {
    std::string out;
    // Roughly the texts plus a few bytes a node: saves most regrowth of a large output.
    const Document* doc = value.document();
    size_t nodes = span_of(value.node());
    size_t texts = nodes == doc->nodes().size() ? doc->texts().size() : 8 * nodes;
    out.reserve(texts + 8 * nodes);
    JsonWriter writer(out, indented);
    write_value(value, writer);
    return out;
}

}  // namespace

std::string to_json(ValueRef value) {
    return write_json(value, false);
}
std::string to_json_pretty(ValueRef value) {
    return write_json(value, true);
}

}  // namespace codec
