// The value tree: what JSON and YAML text becomes before records are read from it.
//
// A Document holds every value of one text in one flat array, in document order
// (a container is followed by its whole subtree), with texts in one shared buffer.
// That keeps a large tree small and fast to build; ValueRef is a cheap handle into it.
// This header deliberately avoids <expected> so that the text readers also build with
// the fuzzing toolchain.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace codec {

// Deep: a list or map kept as one node without its content: nested beyond the JSON reader's depth
// bound, or under a key that the record being read does not declare (see ReadShape). It reads as
// nothing: every reader refuses it with the depth error, and a record skips it unread under a
// key it does not declare. OutOfRange: a JSON or YAML number beyond the range of a double, kept
// unconverted; it reads as nothing in the same way. JsonText: a list or map where a generic JSON
// value is read (see ReadShape), kept as its checked JSON text (`text`), which stands for the value
// that text denotes: each key of a map once, at its first place, with its last value.
enum class Kind : uint8_t {
    Null,
    Bool,
    Unsigned,
    Signed,
    Float,
    Text,
    List,
    Map,
    Deep,
    OutOfRange,
    JsonText
};

// 1-based line and column; column counts bytes from the start of the line.
struct Position {
    uint32_t line = 0;
    uint32_t column = 0;
    bool known() const { return line != 0; }
};

inline constexpr uint32_t NO_OFFSET = UINT32_MAX;

// One value in the flat array. Scalars span one node; a list spans itself and its
// elements' subtrees; a map spans itself and key, value, key, value, ... subtrees.
struct Node {
    Kind kind;
    uint8_t flags;  // see Flag
    uint16_t reserved;
    uint32_t offset;  // byte offset of the value in the source text, or NO_OFFSET
    union {
        bool boolean;
        uint64_t unsigned_;
        int64_t signed_;
        double float_;
        struct {
            uint32_t start;  // into Document::texts
            uint32_t size;
        } text;  // of a Text or JsonText node
        struct {
            uint32_t count;  // elements, or entries of a map
            uint32_t span;   // nodes in this subtree, this one included
        } container;
    };
};
static_assert(sizeof(Node) == 16);

namespace Flag {
// A YAML scalar written without quotes and kept as text: a value of an untyped reading, or a
// map key of a typed one (keys are always text nodes; see detail::key_kind for their type).
inline constexpr uint8_t PLAIN = 1;
// A map in which some key occurs more than once.
inline constexpr uint8_t REPEATED_KEY = 2;
// A map key of a typed YAML reading that is a sequence or a mapping: kept as an empty text in
// place of its content, so that a reader refuses it by its kind (see detail::key_kind).
inline constexpr uint8_t LIST_KEY = 4;
inline constexpr uint8_t MAP_KEY = 8;
}  // namespace Flag

// Whether `node` is a sequence or mapping key kept as an empty text (see Flag::LIST_KEY).
inline bool is_container_key(const Node& node) {
    return (node.flags & (Flag::LIST_KEY | Flag::MAP_KEY)) != 0;
}

class Document;

class ValueRef {
  public:
    ValueRef() = default;
    ValueRef(const Document* doc, uint32_t index) : doc_(doc), index_(index) {}

    Kind kind() const { return node().kind; }
    bool is_null() const { return kind() == Kind::Null; }
    bool is_text() const { return kind() == Kind::Text; }
    bool is_list() const { return kind() == Kind::List; }
    bool is_map() const { return kind() == Kind::Map; }
    bool is_integer() const { return kind() == Kind::Unsigned || kind() == Kind::Signed; }
    bool plain() const { return (node().flags & Flag::PLAIN) != 0; }
    bool has_repeated_key() const { return (node().flags & Flag::REPEATED_KEY) != 0; }

    bool as_bool() const { return node().boolean; }
    uint64_t as_unsigned() const { return node().unsigned_; }
    int64_t as_signed() const { return node().signed_; }
    double as_float() const { return node().float_; }
    std::string_view as_text() const;

    // Number of list elements or map entries; 0 for scalars.
    uint32_t size() const;
    uint32_t offset() const { return node().offset; }
    Position position() const;

    const Document* document() const { return doc_; }
    uint32_t index() const { return index_; }

    class Iterator;
    struct Entry;
    class EntryIterator;
    struct Range;
    struct EntryRange;
    // Elements of a list, in order.
    Range items() const;
    // Entries of a map, in input order, repeated keys included.
    EntryRange entries() const;
    // The last entry with this key, or an invalid ref.
    ValueRef find(std::string_view key) const;
    bool valid() const { return doc_ != nullptr; }

    const Node& node() const;

  private:
    const Document* doc_ = nullptr;
    uint32_t index_ = 0;
};

class Document {
  public:
    Document() = default;

    ValueRef root() const { return ValueRef(this, 0); }
    bool empty() const { return nodes_.empty(); }

    // The source text the offsets point into (kept so positions can be computed on demand).
    std::string_view source() const {
        return source_ ? std::string_view(*source_) : std::string_view();
    }
    Position position_of(uint32_t offset) const;

    // True for a document read from JSON text in which no map holds a key twice: it is then
    // exactly the in-memory JSON value it denotes (every key a text, once; no untyped scalar).
    bool exact_json() const { return exact_json_; }
    void set_exact_json(bool exact) { exact_json_ = exact; }

    // Building, used by the readers and the tree builder.
    std::vector<Node>& nodes() { return nodes_; }
    const std::vector<Node>& nodes() const { return nodes_; }
    std::string& texts() { return texts_; }
    const std::string& texts() const { return texts_; }
    // Documents of one YAML stream share their source.
    void set_source(std::shared_ptr<const std::string> source) { source_ = std::move(source); }
    // Instead of the source: where each line starts, so that positions can still be told
    // without keeping the text (JSON documents, whose errors need no excerpt).
    void set_line_index(std::vector<uint32_t> line_starts, uint32_t source_size) {
        source_.reset();
        line_starts_ = std::move(line_starts);
        source_size_ = source_size;
    }

  private:
    std::vector<Node> nodes_;
    std::string texts_;
    std::shared_ptr<const std::string> source_;
    std::vector<uint32_t> line_starts_;  // offsets just after each line break
    uint32_t source_size_ = 0;
    bool exact_json_ = false;
};

inline const Node& ValueRef::node() const {
    return doc_->nodes()[index_];
}

// The text of a Text node, or the JSON text of a JsonText node.
[[gnu::always_inline]] inline std::string_view ValueRef::as_text() const {
    const Node& n = node();
    // Every text node lies within texts(): no bounds check, so that this stays inline.
    return std::string_view(doc_->texts().data() + n.text.start, n.text.size);
}

inline uint32_t ValueRef::size() const {
    const Node& n = node();
    return (n.kind == Kind::List || n.kind == Kind::Map) ? n.container.count : 0;
}

inline uint32_t span_of(const Node& n) {
    return (n.kind == Kind::List || n.kind == Kind::Map) ? n.container.span : 1;
}

class ValueRef::Iterator {
  public:
    Iterator(const Document* doc, uint32_t index, uint32_t left)
        : doc_(doc), index_(index), left_(left) {}
    ValueRef operator*() const { return ValueRef(doc_, index_); }
    Iterator& operator++() {
        index_ += span_of(doc_->nodes()[index_]);
        --left_;
        return *this;
    }
    bool operator!=(const Iterator& other) const { return left_ != other.left_; }

  private:
    const Document* doc_;
    uint32_t index_;
    uint32_t left_;
};

struct ValueRef::Entry {
    ValueRef key;
    ValueRef value;
    std::string_view name() const { return key.as_text(); }
};

class ValueRef::EntryIterator {
  public:
    EntryIterator(const Document* doc, uint32_t index, uint32_t left)
        : doc_(doc), index_(index), left_(left) {}
    Entry operator*() const { return Entry{ValueRef(doc_, index_), ValueRef(doc_, index_ + 1)}; }
    EntryIterator& operator++() {
        index_ += 1 + span_of(doc_->nodes()[index_ + 1]);
        --left_;
        return *this;
    }
    bool operator!=(const EntryIterator& other) const { return left_ != other.left_; }

  private:
    const Document* doc_;
    uint32_t index_;
    uint32_t left_;
};

struct ValueRef::Range {
    Iterator first, last;
    Iterator begin() const { return first; }
    Iterator end() const { return last; }
};

struct ValueRef::EntryRange {
    EntryIterator first, last;
    EntryIterator begin() const { return first; }
    EntryIterator end() const { return last; }
};

[[gnu::always_inline]] inline ValueRef::Range ValueRef::items() const {
    uint32_t n = size();
    return Range{Iterator(doc_, index_ + 1, n), Iterator(doc_, 0, 0)};
}

[[gnu::always_inline]] inline ValueRef::EntryRange ValueRef::entries() const {
    uint32_t n = is_map() ? size() : 0;
    return EntryRange{EntryIterator(doc_, index_ + 1, n), EntryIterator(doc_, 0, 0)};
}

// Compares two values structurally (map entries in order, number kinds by value).
bool equal(ValueRef a, ValueRef b);

}  // namespace codec
