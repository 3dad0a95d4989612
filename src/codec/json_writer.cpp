// Compact and indented JSON output.
#include <charconv>
#include <cmath>

#include "codec/json.hpp"

namespace codec {

namespace {

template <typename Integer>
void append_integer(std::string& out, Integer value) {
    char buf[24];
    auto result = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, result.ptr);
}

}  // namespace

void JsonWriter::newline() {
    out_.push_back('\n');
    out_.append(2 * static_cast<size_t>(depth_), ' ');
}

// Separates a value from the one before it: nothing after a key, else a comma between
// elements and, when indented, a line break before each one.
[[gnu::always_inline]] inline void JsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (depth_ == 0) return;
    if (!empty_) out_.push_back(',');
    empty_ = false;
    if (indented_) newline();
}

void JsonWriter::open(char bracket) {
    before_value();
    out_.push_back(bracket);
    ++depth_;
    empty_ = true;
}

// The enclosing container, if any, holds this one, so it is not empty afterwards.
void JsonWriter::close(char bracket) {
    bool had_items = !empty_;
    --depth_;
    empty_ = false;
    if (indented_ && had_items) newline();
    out_.push_back(bracket);
}

void JsonWriter::null() {
    before_value();
    out_.append("null");
}

void JsonWriter::boolean(bool value) {
    before_value();
    out_.append(value ? "true" : "false");
}

void JsonWriter::unsigned_integer(uint64_t value) {
    before_value();
    append_integer(out_, value);
}

void JsonWriter::signed_integer(int64_t value) {
    before_value();
    append_integer(out_, value);
}

void JsonWriter::floating(double value) {
    before_value();
    if (std::isfinite(value)) {
        append_float(out_, value);
    } else {
        out_.append("null");
    }
}

void JsonWriter::text(std::string_view value) {
    before_value();
    append_quoted(out_, value);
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
    before_value();
    append_quoted(out_, name);
    out_.append(indented_ ? ": " : ":");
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
    std::vector<Open> open;
    open.reserve(64);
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
                    open.push_back(Open{n.container.count, false});
                    continue;
                }
                out.end_list();
                break;
            case Kind::Map:
                out.begin_map(n.container.count);
                if (n.container.count > 0) {
                    open.push_back(Open{n.container.count, true});
                    out.key(text_of(nodes[i++]));
                    continue;
                }
                out.end_map();
                break;
        }
        // A value is complete: step to the next entry, closing finished containers.
        for (;;) {
            if (open.empty()) return;
            Open& top = open.back();
            if (--top.left > 0) {
                if (top.map) out.key(text_of(nodes[i++]));
                break;
            }
            if (top.map) {
                out.end_map();
            } else {
                out.end_list();
            }
            open.pop_back();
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
