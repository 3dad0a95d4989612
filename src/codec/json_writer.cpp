// Compact and indented JSON output.
#include <charconv>
#include <cmath>
#include <cstring>

#include "codec/json.hpp"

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

}  // namespace

char* JsonWriter::newline(char* at) const {
    *at++ = '\n';
    size_t spaces = 2 * static_cast<size_t>(depth_);
    std::memset(at, ' ', spaces);
    return at + spaces;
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

template <typename Token>
[[gnu::always_inline]] inline void JsonWriter::put(size_t most, Token token) {
    size_t separator = indented_ ? 2 + 2 * static_cast<size_t>(depth_) : 1;
    append_raw(out_, separator + most, [&](char* at) { return token(separate(at)); });
}

void JsonWriter::open(char bracket) {
    put(1, [&](char* at) {
        *at = bracket;
        return at + 1;
    });
    ++depth_;
    empty_ = true;
}

// The enclosing container, if any, holds this one, so it is not empty afterwards.
void JsonWriter::close(char bracket) {
    bool had_items = !empty_;
    --depth_;
    empty_ = false;
    size_t most = indented_ ? 2 + 2 * static_cast<size_t>(depth_) : 1;
    append_raw(out_, most, [&](char* at) {
        if (indented_ && had_items) at = newline(at);
        *at = bracket;
        return at + 1;
    });
}

void JsonWriter::null() {
    put(4, [](char* at) { return put_literal(at, "null"); });
}

void JsonWriter::boolean(bool value) {
    put(5,
        [value](char* at) { return value ? put_literal(at, "true") : put_literal(at, "false"); });
}

void JsonWriter::unsigned_integer(uint64_t value) {
    put(20, [value](char* at) { return std::to_chars(at, at + 20, value).ptr; });
}

void JsonWriter::signed_integer(int64_t value) {
    put(20, [value](char* at) { return std::to_chars(at, at + 20, value).ptr; });
}

void JsonWriter::floating(double value) {
    if (!std::isfinite(value)) return null();
    put(0, [](char* at) { return at; });
    append_float(out_, value);
}

// Texts up to this size are written with their separator in one step; longer ones in
// pieces, so that their six bytes of room per byte are not reserved at once.
constexpr size_t SHORT_TEXT = 4096;

// Writes a quoted text and then `suffix` (":", ": " or nothing) after the separator.
template <size_t N>
void JsonWriter::quoted(std::string_view value, const char (&suffix)[N]) {
    if (value.size() > SHORT_TEXT) {
        put(0, [](char* at) { return at; });
        append_quoted(out_, value);
        out_.append(suffix, N - 1);
        return;
    }
    put(6 * value.size() + 1 + N, [value, &suffix](char* at) {
        *at = '"';
        at = put_escaped(at + 1, value);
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
    if (indented_) {
        quoted(name, ": ");
    } else {
        quoted(name, ":");
    }
    after_key_ = true;
}

namespace {

// Writes a subtree by walking its nodes in array order, calling the final JsonWriter
// directly: the same text as write_value, without a virtual call or recursion per value.
void write_nodes(ValueRef value, JsonWriter& out) {
    struct Open {
        uint32_t left;  // elements or entries still to write
        bool map;
    };
    const Document& doc = *value.document();
    const Node* nodes = doc.nodes().data();
    std::string_view texts = doc.texts();
    auto text_of = [&](const Node& n) { return texts.substr(n.text.start, n.text.size); };
    std::vector<Open> open(64);
    size_t depth = 0;
    uint32_t i = value.index();
    for (;;) {
        const Node& n = nodes[i++];
        switch (n.kind) {
            case Kind::Null:
                out.null();
                break;
            case Kind::Bool:
                out.boolean(n.boolean);
                break;
            case Kind::Unsigned:
                out.unsigned_integer(n.unsigned_);
                break;
            case Kind::Signed:
                out.signed_integer(n.signed_);
                break;
            case Kind::Float:
                out.floating(n.float_);
                break;
            case Kind::Text:
                out.text(text_of(n));
                break;
            case Kind::List:
                out.begin_list(n.container.count);
                if (n.container.count > 0) {
                    if (depth == open.size()) open.resize(2 * depth);
                    open[depth++] = Open{n.container.count, false};
                    continue;
                }
                out.end_list();
                break;
            case Kind::Map:
                out.begin_map(n.container.count);
                if (n.container.count > 0) {
                    if (depth == open.size()) open.resize(2 * depth);
                    open[depth++] = Open{n.container.count, true};
                    out.key(text_of(nodes[i++]));
                    continue;
                }
                out.end_map();
                break;
        }
        // A value is complete: step to the next entry, closing finished containers.
        for (;;) {
            if (depth == 0) return;
            Open& top = open[depth - 1];
            if (--top.left > 0) {
                if (top.map) out.key(text_of(nodes[i++]));
                break;
            }
            if (top.map) {
                out.end_map();
            } else {
                out.end_list();
            }
            --depth;
        }
    }
}

std::string write_json(ValueRef value, bool indented) {
    std::string out;
    // Roughly the texts plus a few bytes a node: saves most regrowth of a large output.
    const Document* doc = value.document();
    size_t nodes = span_of(value.node());
    size_t texts = nodes == doc->nodes().size() ? doc->texts().size() : 8 * nodes;
    out.reserve(texts + 8 * nodes);
    JsonWriter writer(out, indented);
    write_nodes(value, writer);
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
