// The JSON text reader: one pass over the text straight into the flat value tree.
//
// Containers are tracked on an explicit stack (so deep input cannot overflow the call
// stack); a container's node is written when it opens and its count and span are patched
// when it closes. A container nested beyond the depth bound is checked as JSON but kept as
// one Deep node: within it the reader keeps no node, frame or text, only one bit a level. Guided by
// a ReadShape, the reader passes a list or map that the declared value does not read in the same
// way (one Deep node), and one where it reads a generic JSON value too, keeping its text (one
// JsonText node). Positions are not tracked while reading: an error keeps the byte offset of the
// offending character and the line and column are computed from it afterwards.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "codec/json.hpp"
#include "codec/json_scan.hpp"
#include "codec/utf8.hpp"

namespace codec {
namespace {

using namespace detail;

// Maps with more keys than this check repeats through a hash set instead of comparing
// each new key with all earlier ones.
constexpr uint32_t LINEAR_KEY_CHECK = 16;

// Documents of records repeat a few dozen keys many times over; the reader remembers the
// last key seen in each of 2^(64 - RECENT_KEY_SHIFT) places and keeps one copy of each text.
constexpr int RECENT_KEY_SHIFT = 55;

// Text buffers from this size on give back the room their texts leave unused.
constexpr size_t SHRINK_TEXTS_FROM = 64 * 1024;

inline uint64_t hash_bytes(std::string_view s) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    return h;
}

class JsonReader {
  public:
    // Reads `text` and writes the texts of the values over it.
    JsonReader(std::string& text, Document& doc, uint32_t max_depth, const ReadShape* shape)
        : begin_(text.data()),
          end_(text.data() + text.size()),
          nodes_(doc.nodes()),
          max_depth_(max_depth),
          next_(shape) {}

    bool read();
    size_t text_bytes() const { return used_; }
    // Whether some map holds a key more than once.
    bool repeated_keys() const { return repeated_keys_; }

    const char* message() const { return message_; }
    uint32_t error_offset() const { return error_offset_; }

  private:
    // A key: where its text is, and its first eight bytes (zero-padded).
    struct Key {
        uint32_t start;
        uint32_t size;
        uint64_t head;
    };
    struct Frame {
        uint32_t node;
        uint32_t count;
        uint32_t keys_base;  // first of this map's keys in keys_
        bool map;
        bool repeated = false;  // a key of this map came twice
        // The shape of a map's record (its keys tell each value's shape), or of a list's
        // elements; null where the value is read whole.
        const ReadShape* shape = nullptr;
    };

    bool fail(const char* message, const char* at) {
        message_ = message;
        error_offset_ = static_cast<uint32_t>(at - begin_);
        return false;
    }
    bool fail_eof(const char* message) { return fail(message, end_); }

    // The text ends in a NUL (a std::string keeps one past its end), which is no whitespace and
    // no token: the scans stop there without a bound test, and an unexpected character tells
    // the end of the text from a NUL inside it by its place.
    void skip_whitespace() {
        while (is_whitespace(*p_)) ++p_;
    }

    // Inline: every value passes here, and a call would save and restore the reader's state.
    [[gnu::always_inline]] Node& push(Kind kind, const char* at) {
        return nodes_.emplace_back(Node{kind, 0, 0, static_cast<uint32_t>(at - begin_), {}});
    }

    bool read_value();
    [[gnu::always_inline]] bool open(Kind kind);
    void open_beyond(Kind kind, Kind stands_for = Kind::Deep);
    void open_unkept(Kind kind, Kind stands_for);
    void close();
    void close_beyond();
    void keep_json_text(Node& node);
    // Notes the first value within an unkept list or map that no reader takes.
    void note_unreadable(Kind kind, const char* at) {
        if (unreadable_ != Kind::Null) return;
        unreadable_ = kind;
        unreadable_offset_ = static_cast<uint32_t>(at - begin_);
    }
    // Gives back the nodes and texts read beyond the depth bound since it was passed.
    void forget_beyond() {
        nodes_.resize(beyond_->node + 1);
        used_ = beyond_texts_;
    }
    bool read_key();
    bool read_short_text(uint32_t& start, uint32_t& size, uint64_t& head);
    bool read_literal(const char* word, size_t size, Kind kind, bool value);
    bool literal_error(const char* word, size_t size);
    bool read_number();
    bool read_float(const char* start);
    bool read_string(uint32_t& start, uint32_t& size);
    // Checks string content after the opening quote through the closing quote, keeping nothing.
    bool skip_string();
    // The string readers write the texts where Keep, and only check them otherwise.
    template <bool Keep>
    bool copy_plain_run();
    template <bool Keep>
    bool read_string_rest(uint32_t start, uint32_t& size);
    template <bool Keep>
    bool read_escape();
    template <bool Keep>
    bool read_unicode_escape();
    bool read_hex4(uint32_t& value);
    void check_repeated_key(Frame& frame, const Key& key);
    void share_key(Key& key);

    char* begin_;
    const char* end_;
    const char* p_ = nullptr;
    std::vector<Node>& nodes_;
    // The texts as they are written, over the source itself: unescaping never makes a text
    // longer than its source, and a text's bytes are always written before the point where
    // they were read (at least its opening quote before), so reading is never disturbed.
    char* out_ = nullptr;
    size_t used_ = 0;
    uint32_t max_depth_;
    // The open containers: frames_[1] the outermost, top_ the innermost; frames_[0] stands for
    // the document itself, so top_ == frames_.data() means that none is open. The frames are
    // reached through pointers (no size bookkeeping per value). The last one, bound_, is
    // that of the outermost container beyond the depth bound. beyond_ is bound_, or the frame of
    // an unkept list or map (see open_unkept) while one is open; while beyond_ is open, its `map`
    // tells the innermost level and inner_maps_ those between, one bit each.
    std::vector<Frame> frames_;
    Frame* top_ = nullptr;
    Frame* beyond_ = nullptr;
    Frame* bound_ = nullptr;
    std::vector<bool> inner_maps_;
    size_t beyond_texts_ = 0;  // used_ when the bound was passed
    uint32_t depth() const { return static_cast<uint32_t>(top_ - frames_.data()); }
    uint32_t levels() const { return static_cast<uint32_t>(bound_ - frames_.data() - 1); }
    // The shape of the value to be read next, null where it is read whole; or, where `keyed_`,
    // the shape of the record whose field `key_` that value is, looked up only if the value is
    // a list or map (scalars are kept whatever their shape).
    const ReadShape* next_;
    bool keyed_ = false;
    std::string_view key_;
    // Within an unkept list or map: the kind and place of the first value in it that no reader
    // takes (Null for none yet).
    Kind unreadable_ = Kind::Null;
    uint32_t unreadable_offset_ = 0;
    // One eight-byte load where the buffer allows it, the bytes past the key masked off (a
    // copy of fewer bytes into the word would be read back before its stores settle).
    uint64_t key_head(std::string_view name) const {
        uint64_t head = 0;
        bool whole_word = std::endian::native == std::endian::little && end_ - name.data() >= 8;
        if (whole_word) {
            std::memcpy(&head, name.data(), 8);
            if (name.size() < 8) head &= (uint64_t{1} << (8 * name.size())) - 1;
        } else {
            std::memcpy(&head, name.data(), std::min<size_t>(name.size(), 8));
        }
        return head;
    }
    std::vector<Key> keys_;  // keys of the open maps, innermost last: keys_[0, key_count_)
    uint32_t key_count_ = 0;
    // Keys read lately, by a hash of their size, head and last eight bytes (a size of 0 marks
    // a free place).
    struct RecentKey {
        uint64_t head;
        uint64_t tail;
        uint32_t start;
        uint32_t size;
    };
    std::array<RecentKey, size_t{1} << (64 - RECENT_KEY_SHIFT)> recent_keys_{};
    std::vector<std::unordered_set<uint64_t>> key_hashes_;  // per depth, for large maps
    bool repeated_keys_ = false;
    const char* message_ = nullptr;
    uint32_t error_offset_ = 0;
};

bool JsonReader::read() {
    p_ = begin_;
    out_ = begin_;
    // Texts never outgrow the source (escapes only shrink), and every node but the last takes
    // two bytes of it at least (a value or key and the comma or colon after it, or a pair of
    // brackets). Reserving that bound means the nodes are never copied to a larger array: a
    // reservation is only address space until written.
    size_t size = static_cast<size_t>(end_ - begin_);
    nodes_.reserve(size / 2 + 2);
    // Every level takes a byte at least: a bound beyond the text's size is never reached.
    size_t levels = std::min<size_t>(max_depth_, size);
    frames_.resize(levels + 2);
    top_ = frames_.data();
    beyond_ = bound_ = top_ + levels + 1;
    keys_.resize(64);
    skip_whitespace();
    for (;;) {
        if (!read_value()) return false;
        if (top_ == beyond_) forget_beyond();
        // Close containers and step to the next value.
        for (;;) {
            if (depth() == 0) {
                skip_whitespace();
                if (p_ != end_) return fail("trailing characters", p_);
                return true;
            }
            skip_whitespace();
            char c = *p_;
            Frame& frame = *top_;
            if (c == ',') {
                ++p_;
                skip_whitespace();
                if (*p_ == (frame.map ? '}' : ']')) return fail("trailing comma", p_);
                if (p_ == end_) return fail_eof("EOF while parsing a value");
                if (frame.map && !read_key()) return false;
                if (!frame.map) {
                    ++frame.count;
                    next_ = frame.shape;
                    keyed_ = false;
                }
                break;
            }
            if (c == (frame.map ? '}' : ']')) {
                ++p_;
                close();
                continue;
            }
            if (p_ == end_) {
                return fail_eof(frame.map ? "EOF while parsing an object"
                                          : "EOF while parsing a list");
            }
            return fail(frame.map ? "expected `,` or `}`" : "expected `,` or `]`", p_);
        }
    }
}

bool JsonReader::read_value() {
    for (;;) {
        switch (*p_) {
            case '{': {
                if (!open(Kind::Map)) return false;
                skip_whitespace();
                if (*p_ == '}') {
                    ++p_;
                    close();
                    return true;
                }
                if (p_ == end_) return fail_eof("EOF while parsing an object");
                if (!read_key()) return false;
                continue;  // the entry's value
            }
            case '[': {
                if (!open(Kind::List)) return false;
                skip_whitespace();
                if (*p_ == ']') {
                    ++p_;
                    close();
                    return true;
                }
                if (p_ == end_) return fail_eof("EOF while parsing a list");
                ++top_->count;
                next_ = top_->shape;
                keyed_ = false;
                continue;  // the first element
            }
            case '"': {
                const char* at = p_++;
                if (top_ == beyond_) [[unlikely]]
                    return skip_string();
                uint32_t start = 0, size = 0;
                uint64_t head = 0;
                if (!read_short_text(start, size, head) && !read_string(start, size)) return false;
                Node& node = push(Kind::Text, at);
                node.text.start = start;
                node.text.size = size;
                return true;
            }
            case 't':
                return read_literal("true", 4, Kind::Bool, true);
            case 'f':
                return read_literal("false", 5, Kind::Bool, false);
            case 'n':
                return read_literal("null", 4, Kind::Null, false);
            case '-':
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9':
                return read_number();
            case ' ':
            case '\t':
            case '\n':
            case '\r':
                skip_whitespace();
                continue;
            default:
                if (p_ == end_) return fail_eof("EOF while parsing a value");
                return fail("expected value", p_);
        }
    }
}

inline bool JsonReader::open(Kind kind) {
    if (top_ + 1 >= beyond_) [[unlikely]] {
        open_beyond(kind);
        return true;
    }
    const ReadShape* inner = nullptr;
    if (next_ != nullptr) [[unlikely]] {
        if (keyed_) {
            next_ = next_->field(key_);
            keyed_ = false;
        }
    }
    if (next_ != nullptr) [[unlikely]] {
        switch (next_->form) {
            case ReadShape::Form::Record:
                if (kind == Kind::Map) inner = next_;
                break;
            case ReadShape::Form::List:
                if (kind == Kind::List) inner = next_->element;
                break;
            case ReadShape::Form::Json:
                open_unkept(kind, Kind::JsonText);
                return true;
            case ReadShape::Form::Skip:
                open_unkept(kind, Kind::Deep);
                return true;
        }
    }
    push(kind, p_);
    ++p_;
    *++top_ = Frame{
        static_cast<uint32_t>(nodes_.size() - 1), 0, key_count_, kind == Kind::Map, false, inner};
    return true;
}

// The outermost container beyond the depth bound becomes one node (Deep, or what it stands for
// when unkept) with the last frame; a container within it only pushes whether the level around
// it is a map.
void JsonReader::open_beyond(Kind kind, Kind stands_for) {
    if (top_ == beyond_) {
        inner_maps_.push_back(top_->map);
        if (depth() + inner_maps_.size() > levels()) note_unreadable(Kind::Deep, p_);
    } else {
        push(stands_for, p_);
        *++top_ = Frame{static_cast<uint32_t>(nodes_.size() - 1), 0, key_count_, false};
        beyond_texts_ = used_;
    }
    top_->map = kind == Kind::Map;
    ++p_;
}

// A list or map that the declared value does not read as a tree is read as one beyond the
// depth bound is, from the next frame on: checked, its content not kept.
void JsonReader::open_unkept(Kind kind, Kind stands_for) {
    beyond_ = top_ + 1;
    unreadable_ = Kind::Null;
    open_beyond(kind, stands_for);
}

void JsonReader::close() {
    if (top_ == beyond_) [[unlikely]]
        return close_beyond();
    const Frame& frame = *top_;
    Node& node = nodes_[frame.node];
    node.container.count = frame.count;
    node.container.span = static_cast<uint32_t>(nodes_.size() - frame.node);
    key_count_ = frame.keys_base;
    --top_;
}

void JsonReader::close_beyond() {
    if (!inner_maps_.empty()) {
        top_->map = inner_maps_.back();
        inner_maps_.pop_back();
        return;
    }
    forget_beyond();
    Node& node = nodes_[top_->node];
    if (node.kind == Kind::JsonText) keep_json_text(node);
    key_count_ = top_->keys_base;
    --top_;
    beyond_ = bound_;
}

// The text of a generic JSON value, from its opening bracket through p_, joins the texts: it was
// only read, never written over. Where it holds a value that no reader takes, the node becomes
// that value's kind at its place, failing a read as the tree's node would.
void JsonReader::keep_json_text(Node& node) {
    if (unreadable_ != Kind::Null) {
        node.kind = unreadable_;
        node.offset = unreadable_offset_;
        return;
    }
    size_t size = static_cast<size_t>(p_ - begin_) - node.offset;
    std::memmove(out_ + used_, begin_ + node.offset, size);
    node.text.start = static_cast<uint32_t>(used_);
    node.text.size = static_cast<uint32_t>(size);
    used_ += size;
}

// Reads `"key"` `:` of a map entry (p_ at the key) and leaves p_ just past the colon.
bool JsonReader::read_key() {
    if (*p_ != '"') return fail("key must be a string", p_);
    Frame& frame = *top_;
    ++frame.count;
    const char* at = p_;
    ++p_;
    if (top_ == beyond_) [[unlikely]] {
        if (!skip_string()) return false;
    } else {
        Key key;
        if (!read_short_text(key.start, key.size, key.head)) {
            if (!read_string(key.start, key.size)) return false;
            key.head = key_head(std::string_view(out_ + key.start, key.size));
        }
        share_key(key);
        Node& node = push(Kind::Text, at);
        node.text.start = key.start;
        node.text.size = key.size;
        check_repeated_key(frame, key);
        next_ = frame.shape;
        if (next_ != nullptr) [[unlikely]] {
            keyed_ = true;
            key_ = std::string_view(out_ + key.start, key.size);
        }
    }
    if (*p_ != ':') {
        skip_whitespace();
        if (*p_ != ':') {
            if (p_ == end_) return fail_eof("EOF while parsing an object");
            return fail("expected `:`", p_);
        }
    }
    ++p_;
    return true;
}

// Takes the key's text as read, not from its node just written (a load right after the node's
// stores would wait for them).
void JsonReader::check_repeated_key(Frame& frame, const Key& key) {
    if (frame.repeated) return;
    std::string_view name(out_ + key.start, key.size);
    // Keys of one map mostly differ in size or in their first eight bytes.
    auto same = [&](const Key& other) {
        return other.head == key.head && other.size == key.size &&
               (key.size <= 8 ||
                std::memcmp(out_ + other.start + 8, name.data() + 8, key.size - 8) == 0);
    };
    uint32_t earlier = key_count_ - frame.keys_base;
    bool repeated = false;
    if (earlier < LINEAR_KEY_CHECK) {
        for (size_t i = frame.keys_base; i < key_count_ && !repeated; ++i) {
            repeated = same(keys_[i]);
        }
    } else {
        // The set of this depth is filled when a map first grows past the linear check.
        if (key_hashes_.size() < depth()) key_hashes_.resize(depth());
        auto& hashes = key_hashes_[depth() - 1];
        if (earlier == LINEAR_KEY_CHECK) {
            hashes.clear();
            for (size_t i = frame.keys_base; i < key_count_; ++i) {
                const Key& k = keys_[i];
                hashes.insert(hash_bytes(std::string_view(out_ + k.start, k.size)));
            }
        }
        if (!hashes.insert(hash_bytes(name)).second) {
            // A hash seen before: confirm with the texts.
            for (size_t i = frame.keys_base; i < key_count_ && !repeated; ++i) {
                repeated = same(keys_[i]);
            }
        }
    }
    if (repeated) {
        frame.repeated = true;
        nodes_[frame.node].flags |= Flag::REPEATED_KEY;
        repeated_keys_ = true;
    }
    if (key_count_ == keys_.size()) keys_.resize(2 * keys_.size());
    keys_[key_count_++] = key;
}

// A key equal to a recent one (same size, head, tail and bytes) takes that one's text, and
// the copy just written is given back: texts are written in order, so it is the last one.
void JsonReader::share_key(Key& key) {
    if (key.size == 0) return;
    // Keys alike in their first eight bytes and size mostly differ at the end; for keys of
    // up to sixteen bytes, head and tail cover every byte.
    uint64_t tail = 0;
    if (key.size > 8) std::memcpy(&tail, out_ + key.start + key.size - 8, 8);
    uint64_t mixed = (key.head + key.size) ^ (tail * 0xC2B2AE3D27D4EB4FULL);
    RecentKey& recent = recent_keys_[(mixed * 0x9E3779B97F4A7C15ULL) >> RECENT_KEY_SHIFT];
    bool same = recent.size == key.size && recent.head == key.head && recent.tail == tail &&
                (key.size <= 16 ||
                 std::memcmp(out_ + recent.start + 8, out_ + key.start + 8, key.size - 16) == 0);
    if (!same) {
        recent = RecentKey{key.head, tail, key.start, key.size};
        return;
    }
    used_ -= key.size;
    key.start = recent.start;
}

// `word` is the literal its first character announces; compared whole where the text holds it.
inline bool JsonReader::read_literal(const char* word, size_t size, Kind kind, bool value) {
    const char* start = p_;
    if (static_cast<size_t>(end_ - p_) < size || std::memcmp(p_, word, size) != 0) {
        return literal_error(word, size);
    }
    p_ += size;
    Node& node = push(kind, start);
    node.unsigned_ = 0;
    node.boolean = value;
    return true;
}

bool JsonReader::literal_error(const char* word, size_t size) {
    const char* start = p_;
    for (size_t i = 0; i < size; ++i, ++p_) {
        if (p_ == end_) return fail_eof("EOF while parsing a value");
        if (*p_ != word[i]) return fail("expected value", start);
    }
    return fail("expected value", start);  // the loop above finds the difference first
}

bool JsonReader::read_number() {
    const char* start = p_;
    bool negative = *p_ == '-';
    if (negative) ++p_;
    if (p_ == end_) return fail_eof("EOF while parsing a value");
    uint64_t value = 0;
    if (*p_ == '0') {
        ++p_;
        if (p_ != end_ && is_digit(*p_)) return fail("invalid number", p_);
    } else if (is_digit(*p_)) {
        const char* digits = p_;
        while (p_ != end_ && is_digit(*p_)) {
            value = value * 10 + static_cast<uint64_t>(*p_ - '0');
            ++p_;
        }
        size_t count = static_cast<size_t>(p_ - digits);
        if (count > 19) {
            // Twenty digits may still fit; more never do.
            if (count > 20) return read_float(start);
            uint64_t head = 0;
            for (const char* d = digits; d != p_ - 1; ++d) head = head * 10 + (*d - '0');
            uint64_t last = static_cast<uint64_t>(p_[-1] - '0');
            if (head > (UINT64_MAX - last) / 10) return read_float(start);
        }
    } else {
        return fail("invalid number", p_);
    }
    if (p_ != end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E')) return read_float(start);
    if (!negative || value == 0) {
        // Without fraction or exponent "-0" is the integer 0, as in YAML.
        push(Kind::Unsigned, start).unsigned_ = value;
    } else if (value <= (uint64_t{1} << 63)) {
        push(Kind::Signed, start).signed_ = static_cast<int64_t>(0 - value);
    } else {
        return read_float(start);
    }
    return true;
}

// Checks the fraction and exponent after the integer part (p_ just past the integer
// digits, or past a number too large for 64 bits), then converts the whole text exactly.
bool JsonReader::read_float(const char* start) {
    while (p_ != end_ && is_digit(*p_)) ++p_;
    auto digits = [&]() {
        if (p_ == end_) return fail_eof("EOF while parsing a value");
        if (!is_digit(*p_)) return fail("invalid number", p_);
        while (p_ != end_ && is_digit(*p_)) ++p_;
        return true;
    };
    if (p_ != end_ && *p_ == '.') {
        ++p_;
        if (!digits()) return false;
    }
    bool exponent = p_ != end_ && (*p_ == 'e' || *p_ == 'E');
    if (exponent) {
        ++p_;
        if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
        if (!digits()) return false;
    }
    double value = 0;
    if (!exponent && short_decimal(start, p_, value)) {
        push(Kind::Float, start).float_ = value;
        return true;
    }
    auto [ptr, ec] = std::from_chars(start, p_, value);
    if (ec == std::errc::result_out_of_range) {
        // Too small rounds to zero; too large cannot be held, and fails only where it is read.
        const char* e = start;
        while (e != p_ && *e != 'e' && *e != 'E') ++e;
        if (e == p_ || e[1] != '-') {
            push(Kind::OutOfRange, start).unsigned_ = 0;
            if (top_ == beyond_) note_unreadable(Kind::OutOfRange, start);
            return true;
        }
        value = *start == '-' ? -0.0 : 0.0;
    } else if (ec != std::errc() || ptr != p_) {
        return fail("invalid number", start);
    }
    push(Kind::Float, start).float_ = value;
    return true;
}

// Most texts are plain and shorter than sixteen bytes: one load finds the closing quote and
// gives the text's first eight bytes (zero-padded) in `head`; false leaves everything to the
// general string reader (p_ just past the opening quote).
inline bool JsonReader::read_short_text(uint32_t& start, uint32_t& size, uint64_t& head) {
#if defined(__x86_64__)
    const char* p = p_;
    char* out = out_ + used_;
    if (end_ - p < 16 || p - out < 16) return false;
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    uint32_t found = special_bytes16(v);
    if (found == 0) return false;
    auto plain = static_cast<uint32_t>(__builtin_ctz(found));
    if (p[plain] != '"') return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    head = static_cast<uint64_t>(_mm_cvtsi128_si64(v));
    if (plain < 8) head &= (uint64_t{1} << (8 * plain)) - 1;
    start = static_cast<uint32_t>(used_);
    size = plain;
    used_ += plain;
    p_ = p + plain + 1;
    return true;
#else
    (void)start, (void)size, (void)head;
    return false;
#endif
}

// Reads string content after the opening quote into the texts, through the closing quote.
// Most strings are a plain run that ends in the quote: that path is short enough to inline;
// escapes, other bytes and the last bytes of the text take the general one.
bool JsonReader::read_string(uint32_t& start, uint32_t& size) {
    start = static_cast<uint32_t>(used_);
    if (!copy_plain_run<true>()) return read_string_rest<true>(start, size);
    ++p_;
    size = static_cast<uint32_t>(used_ - start);
    return true;
}

bool JsonReader::skip_string() {
    if (copy_plain_run<false>()) {
        ++p_;
        return true;
    }
    uint32_t size = 0;
    return read_string_rest<false>(0, size);
}

// Copies the plain run at p_ sixteen (or eight) bytes at a time and stops at its first special
// byte; true when that is the closing quote. The texts are written over the source they were read
// from, so a wide store is taken only where it cannot reach bytes not yet read. The
// run is scanned in locals: a byte stored through a char pointer could alias the members,
// forcing a reload of each. Without Keep the run is only scanned.
template <bool Keep>
bool JsonReader::copy_plain_run() {
    const char* p = p_;
    char* out = out_ + used_;
    const char* end = end_;
    // Where the texts are kept, the bytes of a run are written as far as they were read.
    auto room = [&](ptrdiff_t bytes) { return !Keep || p - out >= bytes; };
#if defined(__x86_64__)
    while (end - p >= 16 && room(16)) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if constexpr (Keep) _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
        uint32_t found = special_bytes16(v);
        if (found != 0) {
            size_t plain = static_cast<size_t>(__builtin_ctz(found));
            p_ = p + plain;
            if constexpr (Keep) used_ = static_cast<size_t>(out + plain - out_);
            return *p_ == '"';
        }
        p += 16;
        out += 16;
    }
#endif
    while (end - p >= 8 && room(8)) {
        if constexpr (Keep) std::memcpy(out, p, 8);
        if (size_t plain = first_special_byte(p); plain != 8) {
            p_ = p + plain;
            if constexpr (Keep) used_ = static_cast<size_t>(out + plain - out_);
            return *p_ == '"';
        }
        p += 8;
        out += 8;
    }
    p_ = p;
    if constexpr (Keep) used_ = static_cast<size_t>(out - out_);
    return false;
}

template <bool Keep>
bool JsonReader::read_string_rest(uint32_t start, uint32_t& size) {
    for (;;) {
        if (!copy_plain_run<Keep>()) {
            while (p_ != end_) {
                auto c = static_cast<unsigned char>(*p_);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
                if constexpr (Keep) out_[used_++] = *p_;
                ++p_;
            }
        }
        if (p_ == end_) return fail_eof("EOF while parsing a string");
        auto c = static_cast<unsigned char>(*p_);
        if (c == '"') {
            ++p_;
            size = static_cast<uint32_t>(used_ - start);
            return true;
        }
        if (c == '\\') {
            if (!read_escape<Keep>()) return false;
        } else if (c < 0x20) {
            return fail("control character (\\u0000-\\u001F) found while parsing a string", p_);
        } else {
            auto* u = reinterpret_cast<const unsigned char*>(p_);
            size_t n = utf8::decode(u, static_cast<size_t>(end_ - p_)).length;
            if (n == 0) return fail("invalid UTF-8", p_);
            if constexpr (Keep) {
                std::memmove(out_ + used_, p_, n);
                used_ += n;
            }
            p_ += n;
        }
    }
}

// p_ at the backslash.
template <bool Keep>
bool JsonReader::read_escape() {
    ++p_;
    if (p_ == end_) return fail_eof("EOF while parsing a string");
    char c = *p_;
    if (c == 'u') {
        ++p_;
        return read_unicode_escape<Keep>();
    }
    char plain = simple_escape(c);
    if (plain == 0) return fail("invalid escape", p_);
    if constexpr (Keep) out_[used_++] = plain;
    ++p_;
    return true;
}

// p_ just past "\u". Surrogates must come as a leading and a trailing one in a row.
template <bool Keep>
bool JsonReader::read_unicode_escape() {
    const char* escape = p_ - 2;
    uint32_t cp = 0;
    if (!read_hex4(cp)) return false;
    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("invalid unicode code point", escape);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        if (p_ == end_) return fail_eof("EOF while parsing a string");
        if (*p_ != '\\') return fail("lone leading surrogate in hex escape", p_);
        if (p_ + 1 == end_) return fail_eof("EOF while parsing a string");
        if (p_[1] != 'u') return fail("unexpected end of hex escape", p_ + 1);
        const char* second = p_;
        p_ += 2;
        uint32_t low = 0;
        if (!read_hex4(low)) return false;
        if (low < 0xDC00 || low > 0xDFFF)
            return fail("lone leading surrogate in hex escape", second);
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    if constexpr (Keep) used_ += utf8::encode(out_ + used_, cp);
    return true;
}

bool JsonReader::read_hex4(uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i, ++p_) {
        if (p_ == end_) return fail_eof("EOF while parsing a string");
        int digit = hex_value(*p_);
        if (digit < 0) return fail("invalid escape", p_);
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return true;
}

// Offsets just after each line break: enough to tell positions once the text is gone.
std::vector<uint32_t> line_starts(std::string_view text) {
    std::vector<uint32_t> starts;
    const char* begin = text.data();
    const char* end = begin + text.size();
    for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\n', end - p)));) {
        ++p;
        starts.push_back(static_cast<uint32_t>(p - begin));
    }
    return starts;
}

}  // namespace

bool read_json(std::string text, Document& out, TextError& error, uint32_t max_depth,
               const ReadShape* shape) {
    out = Document{};
    if (text.size() >= NO_OFFSET) {
        error = TextError{"text too large", {}, {}};
        return false;
    }
    // Positions come from the line index: the texts are unescaped over the source.
    auto size = static_cast<uint32_t>(text.size());
    out.set_line_index(line_starts(text), size);
    std::string& texts = out.texts();
    texts = std::move(text);
    JsonReader reader(texts, out, max_depth, shape);
    if (!reader.read()) {
        error = TextError{reader.message(), out.position_of(reader.error_offset()), {}};
        return false;
    }
    texts.resize(reader.text_bytes());
    // The texts take what the source took less its quotes, escapes and structure: where that
    // leaves much of a large buffer unused, it is given back rather than held with the tree.
    if (texts.capacity() >= SHRINK_TEXTS_FROM && texts.size() < texts.capacity() / 4 * 3) {
        texts.shrink_to_fit();
    }
    out.set_exact_json(!reader.repeated_keys());
    return true;
}

}  // namespace codec

namespace codec {
namespace {

using namespace detail;

// Writes the values of a checked JSON text (every token in it is known to be well formed), each
// as the JSON reader reads it. A list or map is announced with its size, found by a scan of its
// own level; a map's keys are checked for repeats before any of its entries is written.
class JsonTextWriter {
  public:
    JsonTextWriter(std::string_view text, Writer& out)
        : begin_(text.data()), end_(text.data() + text.size()), out_(out) {}

    void value(const char* at) {
        p_ = at;
        skip_whitespace();
        switch (*p_) {
            case '{':
                return map();
            case '[':
                return list();
            case '"':
                return out_.text(string(p_, scratch_));
            case 't':
                p_ += 4;
                return out_.boolean(true);
            case 'f':
                p_ += 5;
                return out_.boolean(false);
            case 'n':
                p_ += 4;
                return out_.null();
            default:
                return number();
        }
    }
    const char* begin() const { return begin_; }

  private:
    // A map's entry: a hash of its key, where the key (its opening quote) and the value start.
    struct Entry {
        uint64_t key_hash;
        const char* key;
        const char* value;
    };

    void skip_whitespace() {
        while (p_ != end_ && is_whitespace(*p_)) ++p_;
    }
    static const char* after_whitespace(const char* p, const char* end) {
        while (p != end && is_whitespace(*p)) ++p;
        return p;
    }
    // Just past the string that starts at `p` (its opening quote).
    static const char* after_string(const char* p) {
        for (++p;; ++p) {
            if (*p == '"') return p + 1;
            if (*p == '\\') ++p;
        }
    }
    // Just past the value that starts at `p`.
    const char* after_value(const char* p) const {
        if (*p == '"') return after_string(p);
        if (*p != '[' && *p != '{') {
            while (p != end_ && *p != ',' && *p != ']' && *p != '}' && !is_whitespace(*p)) ++p;
            return p;
        }
        size_t depth = 0;
        do {
            if (*p == '"') {
                p = after_string(p);
                continue;
            }
            if (*p == '[' || *p == '{') ++depth;
            if (*p == ']' || *p == '}') --depth;
            ++p;
        } while (depth > 0);
        return p;
    }
    // The content of the string at `p`, unescaped into `scratch` where it holds escapes; `p` is
    // left just past it.
    static std::string_view string(const char*& p, std::string& scratch) {
        const char* start = ++p;
        while (*p != '"' && *p != '\\') ++p;
        if (*p == '"') return std::string_view(start, static_cast<size_t>(p++ - start));
        scratch.assign(start, p);
        while (*p != '"') {
            if (*p != '\\') {
                scratch.push_back(*p++);
                continue;
            }
            char letter = p[1];
            p += 2;
            if (letter != 'u') {
                scratch.push_back(simple_escape(letter));
                continue;
            }
            uint32_t cp = hex4(p);
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                uint32_t low = hex4(p += 2);
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
            char bytes[4];
            scratch.append(bytes, utf8::encode(bytes, cp));
        }
        ++p;
        return scratch;
    }
    static uint32_t hex4(const char*& p) {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = value * 16 + static_cast<uint32_t>(hex_value(*p++));
        return value;
    }

    void number() {
        const char* start = p_;
        bool negative = *p_ == '-';
        bool integer = true;
        while (p_ != end_ && *p_ != ',' && *p_ != ']' && *p_ != '}' && !is_whitespace(*p_)) {
            if (*p_ == '.' || *p_ == 'e' || *p_ == 'E') integer = false;
            ++p_;
        }
        if (integer) {
            uint64_t value = 0;
            auto [end, ec] = std::from_chars(start + negative, p_, value);
            if (ec == std::errc() && end == p_) {
                // As the reader: "-0" is the integer 0, and a negative beyond 64 bits a float.
                if (!negative || value == 0) return out_.unsigned_integer(value);
                if (value <= (uint64_t{1} << 63))
                    return out_.signed_integer(static_cast<int64_t>(0 - value));
            }
        }
        double value = 0;
        auto [end, ec] = std::from_chars(start, p_, value);
        // A checked text holds no number beyond a double: out of range, it is too small.
        if (ec == std::errc::result_out_of_range) value = negative ? -0.0 : 0.0;
        out_.floating(value);
    }

    void list() {
        size_t count = 0;
        const char* first = after_whitespace(p_ + 1, end_);
        for (const char* p = first; *p != ']';) {
            ++count;
            p = after_whitespace(after_value(p), end_);
            if (*p == ',') p = after_whitespace(p + 1, end_);
        }
        out_.begin_list(count);
        p_ = first;
        while (*p_ != ']') {
            value(p_);
            skip_whitespace();
            if (*p_ == ',') ++p_;
            skip_whitespace();
        }
        ++p_;
        out_.end_list();
    }

    void map() {
        std::vector<Entry> entries;
        const char* p = after_whitespace(p_ + 1, end_);
        while (*p != '}') {
            const char* key = p;
            uint64_t key_hash = hash_bytes(string(p, scratch_));
            p = after_whitespace(after_whitespace(p, end_) + 1, end_);  // past the colon
            entries.push_back(Entry{key_hash, key, p});
            p = after_whitespace(after_value(p), end_);
            if (*p == ',') p = after_whitespace(p + 1, end_);
        }
        const char* after = p + 1;
        if (may_repeat(entries)) {
            write_unique_entries(entries);
        } else {
            out_.begin_map(entries.size());
            for (const Entry& entry : entries) write_entry(entry);
            out_.end_map();
        }
        p_ = after;
    }

    // Whether two keys of the map hash alike.
    static bool may_repeat(const std::vector<Entry>& entries) {
        std::vector<uint64_t> hashes;
        hashes.reserve(entries.size());
        for (const Entry& entry : entries) hashes.push_back(entry.key_hash);
        std::sort(hashes.begin(), hashes.end());
        return std::adjacent_find(hashes.begin(), hashes.end()) != hashes.end();
    }
    void write_entry(const Entry& entry) {
        const char* key = entry.key;
        out_.key(string(key, scratch_));
        value(entry.value);
    }
    // Each key once, at its first place, with its last value.
    void write_unique_entries(const std::vector<Entry>& entries) {
        std::vector<std::string> keys;
        std::vector<const char*> values;
        std::unordered_map<std::string, size_t> places;
        for (const Entry& entry : entries) {
            const char* at = entry.key;
            std::string key(string(at, scratch_));
            auto [place, added] = places.try_emplace(key, keys.size());
            if (added) {
                keys.push_back(std::move(key));
                values.push_back(entry.value);
            } else {
                values[place->second] = entry.value;
            }
        }
        out_.begin_map(keys.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            out_.key(keys[i]);
            value(values[i]);
        }
        out_.end_map();
    }

    const char* begin_;
    const char* end_;
    const char* p_ = nullptr;
    Writer& out_;
    std::string scratch_;  // an unescaped text
};

}  // namespace

void write_json_text(std::string_view text, Writer& out) {
    JsonTextWriter writer(text, out);
    writer.value(writer.begin());
}

}  // namespace codec
