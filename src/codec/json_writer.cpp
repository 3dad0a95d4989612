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
    out_.append(2 * has_items_.size(), ' ');
}

// Separates a value from the one before it: nothing after a key, else a comma between
// elements and, when indented, a line break before each one.
void JsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (has_items_.empty()) return;
    if (has_items_.back()) out_.push_back(',');
    has_items_.back() = 1;
    if (indented_) newline();
}

void JsonWriter::open(char bracket) {
    before_value();
    out_.push_back(bracket);
    has_items_.push_back(0);
}

void JsonWriter::close(char bracket) {
    bool had_items = has_items_.back() != 0;
    has_items_.pop_back();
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
