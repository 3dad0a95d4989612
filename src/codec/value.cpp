/*
 * Turns writer calls into a value tree and a tree back into writer calls, and gives such trees
 * lookup, comparison and source positions. TreeBuilder appends nodes in call order to one flat
 * array, counting a container's contents as they arrive and setting its span when it closes. The
 * iterators step by those spans, so begin and end calls have to balance before finish().
 * write_value replays a tree into a Writer, and equal uses the builder to expand JSON text before
 * comparing it.
 */
#include "codec/value.hpp"

#include <algorithm>
#include <cmath>

#include "codec/json.hpp"
#include "codec/writer.hpp"

namespace codec {

Position ValueRef::position() const {
    return doc_->position_of(offset());
}

Position Document::position_of(uint32_t offset) const {
    if (!source_) {
        if (offset == NO_OFFSET || offset > source_size_) return {};
        auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
        uint32_t line_start = after == line_starts_.begin() ? 0 : *(after - 1);
        auto line = static_cast<uint32_t>(after - line_starts_.begin()) + 1;
        return Position{line, offset - line_start + 1};
    }
    std::string_view text = source();
    if (offset == NO_OFFSET || offset > text.size()) return {};
    uint32_t line = 1;
    size_t line_start = 0;
    // Stops short of the offset, so a line break at the offset still belongs to the line it ends.
    for (size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return Position{line, static_cast<uint32_t>(offset - line_start + 1)};
}

// A linear pass over the entries. A value that is not a map has none, so the result is an invalid
// ref, but this ref itself must be valid because its document is read first.
ValueRef ValueRef::find(std::string_view key) const {
    // Where no key repeats, the first entry with the key is also the last.
    bool first_is_last = doc_->exact_json();
    ValueRef found;
    for (auto entry : entries()) {
        if (entry.name() != key) continue;
        found = entry.value;
        if (first_is_last) break;
    }
    return found;
}

namespace {

bool numbers_equal(ValueRef a, ValueRef b) {
    auto as_double = [](ValueRef v) {
        switch (v.kind()) {
            case Kind::Unsigned:
                return static_cast<double>(v.as_unsigned());
            case Kind::Signed:
                return static_cast<double>(v.as_signed());
            default:
                return v.as_float();
        }
    };
    if (a.kind() == Kind::Float || b.kind() == Kind::Float) {
        // A float never equals an integer: 1.0 and 1 differ.
        if (a.kind() != b.kind()) return false;
        double x = a.as_float(), y = b.as_float();
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    // Integers compare by value, whichever kind holds them.
    if (a.kind() == b.kind()) return a.node().unsigned_ == b.node().unsigned_;
    // Only one Signed and one Unsigned get here. The sign checks read both payloads as signed, so
    // a negative number matches no Unsigned, and neither does an Unsigned from 2^63 on, which no
    // Signed can hold.
    return as_double(a) == as_double(b) && a.node().signed_ >= 0 && b.node().signed_ >= 0;
}

bool is_number(Kind k) {
    return k == Kind::Unsigned || k == Kind::Signed || k == Kind::Float;
}

// The tree a JsonText node stands for.
Document tree_of_json_text(ValueRef value) {
    TreeBuilder builder;
    write_json_text(value.as_text(), builder);
    return builder.finish();
}

}  // namespace

bool equal(ValueRef a, ValueRef b) {
    if (a.kind() == Kind::JsonText) {
        // Refs point into their document, so the tree has to stay alive in this local until the
        // comparison returns.
        Document tree = tree_of_json_text(a);
        return equal(tree.root(), b);
    }
    // Swapping ends after one step: `a` is not JsonText here, and the builder never produces such
    // a node.
    if (b.kind() == Kind::JsonText) return equal(b, a);
    if (is_number(a.kind()) && is_number(b.kind())) return numbers_equal(a, b);
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case Kind::Null:
            return true;
        case Kind::Bool:
            return a.as_bool() == b.as_bool();
        case Kind::Text:
            return a.as_text() == b.as_text();
        case Kind::List: {
            if (a.size() != b.size()) return false;
            // With equal sizes both iterators run out together, so only the end of `a` needs
            // checking.
            auto j = b.items().begin();
            for (ValueRef x : a.items()) {
                if (!equal(x, *j)) return false;
                ++j;
            }
            return true;
        }
        case Kind::Map: {
            if (a.size() != b.size()) return false;
            auto j = b.entries().begin();
            for (auto x : a.entries()) {
                auto y = *j;
                if (x.name() != y.name() || !equal(x.value, y.value)) return false;
                ++j;
            }
            return true;
        }
        // Deep and OutOfRange equal nothing, not even themselves.
        default:
            return false;
    }
}

void write_value(ValueRef value, Writer& out) {
    switch (value.kind()) {
        case Kind::Null:
            out.null();
            break;
        case Kind::Bool:
            out.boolean(value.as_bool());
            break;
        case Kind::Unsigned:
            out.unsigned_integer(value.as_unsigned());
            break;
        case Kind::Signed:
            out.signed_integer(value.as_signed());
            break;
        case Kind::Float:
            out.floating(value.as_float());
            break;
        case Kind::Text:
            out.text(value.as_text());
            break;
        case Kind::List:
            out.begin_list(value.size());
            for (ValueRef item : value.items()) write_value(item, out);
            out.end_list();
            break;
        case Kind::Map:
            out.begin_map(value.size());
            for (auto entry : value.entries()) {
                out.key(entry.name());
                write_value(entry.value, out);
            }
            out.end_map();
            break;
        case Kind::Deep:
        case Kind::OutOfRange:
            // Read by no reader (see Kind): written as what stands in for nothing.
            out.null();
            break;
        case Kind::JsonText:
            write_json_text(value.as_text(), out);
            break;
    }
}

Node& TreeBuilder::push(Kind kind) {
    // Counts the node in its parent before appending. Open containers are held as indices because
    // appending may move the array; the returned reference likewise lasts only until the next
    // push.
    if (!open_.empty()) ++doc_.nodes()[open_.back()].container.count;
    Node& node = doc_.nodes().emplace_back();
    node = Node{};
    node.kind = kind;
    node.offset = NO_OFFSET;
    return node;
}

void TreeBuilder::null() {
    push(Kind::Null);
}
void TreeBuilder::boolean(bool value) {
    push(Kind::Bool).boolean = value;
}
void TreeBuilder::unsigned_integer(uint64_t value) {
    push(Kind::Unsigned).unsigned_ = value;
}
void TreeBuilder::signed_integer(int64_t value) {
    // Keeps Signed for negative numbers only, so that equal integers in built trees share a kind
    // and compare by their bits.
    if (value >= 0) {
        push(Kind::Unsigned).unsigned_ = static_cast<uint64_t>(value);
    } else {
        push(Kind::Signed).signed_ = value;
    }
}
void TreeBuilder::floating(double value) {
    push(Kind::Float).float_ = value;
}

void TreeBuilder::text(std::string_view value) {
    std::string& texts = doc_.texts();
    // Kept as an offset, since the buffer may move as it grows.
    uint32_t start = static_cast<uint32_t>(texts.size());
    texts.append(value);
    Node& node = push(Kind::Text);
    node.text.start = start;
    node.text.size = static_cast<uint32_t>(value.size());
}

void TreeBuilder::open(Kind kind) {
    push(kind);
    // Opened only after push, so that the container counts in its parent and not in itself.
    open_.push_back(static_cast<uint32_t>(doc_.nodes().size() - 1));
}

void TreeBuilder::close() {
    uint32_t index = open_.back();
    open_.pop_back();
    Node& node = doc_.nodes()[index];
    // For {"a": [1, 2]} the nodes are map, key, list, 1, 2: the list at index 2 closes with span 5
    // - 2 = 3, the map at index 0 with 5.
    node.container.span = static_cast<uint32_t>(doc_.nodes().size() - index);
}

void TreeBuilder::begin_list(size_t) {
    open(Kind::List);
}
void TreeBuilder::end_list() {
    close();
}
void TreeBuilder::begin_map(size_t) {
    open(Kind::Map);
}
void TreeBuilder::end_map() {
    close();
}

void TreeBuilder::key(std::string_view name) {
    // A key is a text node that does not count as an entry of its own: the count of a map
    // is bumped once per key, and the value that follows must not bump it again.
    text(name);
    --doc_.nodes()[open_.back()].container.count;
}

Document TreeBuilder::finish() {
    Document done = std::move(doc_);
    doc_ = Document{};
    // A leftover index would make the next build's first push count into a node that does not
    // exist.
    open_.clear();
    return done;
}

}  // namespace codec
