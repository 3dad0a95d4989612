// YAML text to value trees, built from libfyaml's event parser.
//
// The parser gives syntax, positions and scalar texts; everything else is done here while the
// flat tree is built: scalar typing, repeated keys, anchors and aliases (with a bound on the
// expanded size), merge keys and the nesting bound.
#include <libfyaml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define ZINTH_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZINTH_LEAK_CHECKED 1
#endif
#endif
#if ZINTH_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

#include "codec/utf8.hpp"
#include "codec/yaml.hpp"
#include "codec/yaml_flow_depth.hpp"

namespace codec {
namespace {

constexpr std::string_view CORE_TAG_PREFIX = "tag:yaml.org,2002:";
// Maps with at least this many entries find repeated keys through a hash set.
constexpr uint32_t LINEAR_KEY_SCAN = 16;
// The least node budget of a document, whatever the input size.
constexpr uint64_t MIN_NODE_BUDGET = 2'000'000;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_octal(char c) {
    return c >= '0' && c <= '7';
}
bool is_hex(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    return (c | 0x20) - 'a' + 10;
}

bool all_of(std::string_view text, bool (*pred)(char)) {
    return !text.empty() && std::all_of(text.begin(), text.end(), pred);
}

bool is_core_null(std::string_view t) {
    return t.empty() || t == "~" || t == "null" || t == "Null" || t == "NULL";
}

// Untyped reading takes "null" in any letter case as null.
bool is_any_case_null(std::string_view t) {
    if (t.empty() || t == "~") return true;
    if (t.size() != 4) return false;
    static constexpr std::string_view NULL_WORD = "null";
    for (size_t i = 0; i < 4; ++i) {
        if ((t[i] | 0x20) != NULL_WORD[i]) return false;
    }
    return true;
}

double parse_double(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        // Beyond the range of a double: the same overflow or underflow as strtod.
        std::string copy(text);
        value = std::strtod(copy.c_str(), nullptr);
    }
    return value;
}

// Digits in the given base; false when the value does not fit 64 bits.
bool parse_digits(std::string_view digits, int base, uint64_t& value) {
    value = 0;
    for (char c : digits) {
        auto d = static_cast<uint64_t>(hex_value(c));
        if (value > (std::numeric_limits<uint64_t>::max() - d) / static_cast<uint64_t>(base)) {
            return false;
        }
        value = value * static_cast<uint64_t>(base) + d;
    }
    return true;
}

void set_float(Node& node, double value) {
    node.kind = Kind::Float;
    node.float_ = value;
}

// A number written in digits: beyond the range of a double it cannot be held, and is kept as
// the JSON reader keeps such a number (every reader of declared values refuses it where it is
// read). Only ".inf" and its signed forms name an infinity.
void set_number(Node& node, double value) {
    if (std::isinf(value)) {
        node.kind = Kind::OutOfRange;
        node.unsigned_ = 0;
        return;
    }
    set_float(node, value);
}

// The nearest double to a hexadecimal or octal integer (correctly rounded: the digits are
// handed whole to the hexadecimal float conversion, octal ones regrouped four bits a digit).
double nearest_double(std::string_view digits, int base) {
    std::string hex;
    if (base == 16) {
        hex = digits;
    } else {
        std::string bits;
        for (char c : digits) {
            int d = c - '0';
            for (int shift = 2; shift >= 0; --shift) bits.push_back((d >> shift) & 1 ? '1' : '0');
        }
        bits.insert(0, (4 - bits.size() % 4) % 4, '0');
        for (size_t i = 0; i < bits.size(); i += 4) {
            int d = (bits[i] - '0') * 8 + (bits[i + 1] - '0') * 4 + (bits[i + 2] - '0') * 2 +
                    (bits[i + 3] - '0');
            hex.push_back("0123456789abcdef"[d]);
        }
    }
    double value = 0;
    auto [ptr, ec] =
        std::from_chars(hex.data(), hex.data() + hex.size(), value, std::chars_format::hex);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) value = std::numeric_limits<double>::infinity();
    return value;
}

void set_unsigned_or_float(Node& node, std::string_view digits, int base) {
    uint64_t value;
    if (parse_digits(digits, base, value)) {
        node.kind = Kind::Unsigned;
        node.unsigned_ = value;
    } else {
        set_number(node, nearest_double(digits, base));
    }
}

bool resolve_integer(std::string_view t, Node& node) {
    if (t.size() > 2 && t[0] == '0' && t[1] == 'o' && all_of(t.substr(2), is_octal)) {
        set_unsigned_or_float(node, t.substr(2), 8);
        return true;
    }
    if (t.size() > 2 && t[0] == '0' && t[1] == 'x' && all_of(t.substr(2), is_hex)) {
        set_unsigned_or_float(node, t.substr(2), 16);
        return true;
    }
    bool negative = !t.empty() && t[0] == '-';
    std::string_view digits = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? t.substr(1) : t;
    if (!all_of(digits, is_digit)) return false;
    uint64_t magnitude;
    bool fits = parse_digits(digits, 10, magnitude);
    if (!negative) {
        if (fits) {
            node.kind = Kind::Unsigned;
            node.unsigned_ = magnitude;
        } else {
            set_number(node, parse_double(t));
        }
    } else if (fits && magnitude == 0) {
        node.kind = Kind::Unsigned;
        node.unsigned_ = 0;
    } else if (fits && magnitude <= uint64_t{1} << 63) {
        node.kind = Kind::Signed;
        node.signed_ = static_cast<int64_t>(0 - magnitude);
    } else {
        set_number(node, parse_double(t));
    }
    return true;
}

// [-+]? ( "." [0-9]+ | [0-9]+ ( "." [0-9]* )? ) ( [eE] [-+]? [0-9]+ )?
bool is_core_float(std::string_view t) {
    size_t i = 0, n = t.size();
    if (i < n && (t[i] == '-' || t[i] == '+')) ++i;
    size_t int_digits = 0, frac_digits = 0;
    while (i < n && is_digit(t[i])) ++i, ++int_digits;
    if (i < n && t[i] == '.') {
        ++i;
        while (i < n && is_digit(t[i])) ++i, ++frac_digits;
    }
    if (int_digits == 0 && frac_digits == 0) return false;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '-' || t[i] == '+')) ++i;
        size_t exp_digits = 0;
        while (i < n && is_digit(t[i])) ++i, ++exp_digits;
        if (exp_digits == 0) return false;
    }
    return i == n;
}

bool resolve_special_float(std::string_view t, Node& node) {
    std::string_view body = t;
    double sign = 1;
    if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
        sign = body[0] == '-' ? -1 : 1;
        body.remove_prefix(1);
    }
    if (body == ".inf" || body == ".Inf" || body == ".INF") {
        set_float(node, sign * std::numeric_limits<double>::infinity());
        return true;
    }
    if (t == ".nan" || t == ".NaN" || t == ".NAN") {
        set_float(node, std::numeric_limits<double>::quiet_NaN());
        return true;
    }
    return false;
}

bool resolve_bool(std::string_view t, Node& node) {
    if (t == "true" || t == "True" || t == "TRUE") {
        node.kind = Kind::Bool;
        node.boolean = true;
        return true;
    }
    if (t == "false" || t == "False" || t == "FALSE") {
        node.kind = Kind::Bool;
        node.boolean = false;
        return true;
    }
    return false;
}

// The byte every core-schema null, boolean or number starts with ("~" for the empty text):
// ~ n N for nulls, t T f F for booleans, a digit - + . for numbers. Most texts are told apart
// by it alone.
inline char core_lead(std::string_view t) {
    return t.empty() ? '~' : t.front();
}
inline bool may_be_core(char first) {
    char lower = static_cast<char>(first | 0x20);
    return lower == 'n' || lower == 't' || lower == 'f' || is_digit(first) || first == '~' ||
           first == '-' || first == '+' || first == '.';
}

// The core-schema reading of a plain scalar: fills `node` and returns true when the text is
// null, a boolean or a number; false leaves it text.
bool resolve_core(std::string_view t, Node& node) {
    char first = core_lead(t);
    if (!may_be_core(first)) return false;
    if (first == '~' || (first | 0x20) == 'n') {
        if (!is_core_null(t)) return false;
        node.kind = Kind::Null;
        return true;
    }
    if (resolve_bool(t, node) || resolve_integer(t, node) || resolve_special_float(t, node)) {
        return true;
    }
    if (is_core_float(t)) {
        set_number(node, parse_double(t));
        return true;
    }
    return false;
}

// What went wrong while building; becomes a TextError at the position of `offset`.
struct Failure {
    std::string message;
    size_t offset = 0;
};

// The character at `i`, which is not plain ASCII: its length, or 0 with the error in `failure`.
size_t check_character(std::string_view s, size_t i, Failure& failure) {
    uint32_t cp = 0;
    size_t len = utf8::decode_at(s, i, cp);
    if (len == 0) {
        failure = Failure{"invalid UTF-8", i};
        return 0;
    }
    bool control = cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F && cp != 0x85);
    if (control || cp == 0xFFFE || cp == 0xFFFF) {
        static constexpr char HEX[] = "0123456789ABCDEF";
        failure = Failure{"invalid character U+", i};
        for (int shift = 12; shift >= 0; shift -= 4) {
            failure.message.push_back(HEX[(cp >> shift) & 15]);
        }
        return 0;
    }
    return len;
}

// Bytes that are not UTF-8 and control characters other than tab, line feed and carriage
// return are refused (YAML allows them only escaped).
bool check_characters(std::string_view s, Failure& failure) {
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        if ((c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\r') {
            ++i;
            continue;
        }
        size_t len = check_character(s, i, failure);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

// Byte offset of a 1-based line and a 1-based column counted in characters.
size_t offset_of_line_column(std::string_view src, int line, int column) {
    size_t pos = 0;
    for (int l = 1; l < line; ++l) {
        size_t nl = src.find('\n', pos);
        if (nl == std::string_view::npos) return src.size();
        pos = nl + 1;
    }
    for (int c = 1; c < column && pos < src.size() && src[pos] != '\n';) {
        ++pos;
        if (pos >= src.size() || (static_cast<unsigned char>(src[pos]) & 0xC0) != 0x80) ++c;
    }
    return pos;
}

std::string quoted(std::string_view text) {
    std::string out;
    append_quoted(out, text);
    return out;
}

// A tag as written: "!!int" for the core tags, "!name" for local ones, "!<uri>" otherwise.
std::string tag_display(fy_token* tag) {
    size_t hlen = 0, slen = 0;
    const char* handle = fy_tag_token_handle(tag, &hlen);
    const char* suffix = fy_tag_token_suffix(tag, &slen);
    std::string out;
    if (hlen == 0) {
        out = "!<";
        if (suffix) out.append(suffix, slen);
        out.push_back('>');
        return out;
    }
    out.assign(handle, hlen);
    if (suffix) out.append(suffix, slen);
    return out;
}

// An anchored value, kept as a copy of its nodes (texts stay in the document's buffer), so that
// later changes to the tree (merge keys) cannot move what an alias refers to.
struct Anchor {
    uint32_t start;  // into StreamReader::anchored_
    uint32_t span;
    uint32_t height;  // container levels in the subtree, 0 for a scalar
    // A scalar typed as something other than text: its text, which it stands for as a key.
    std::string text;
};

// Hash and equality of map keys by their text, through the document under construction. A
// sequence or mapping key is never the same key as another.
struct KeyHash {
    const Document* doc;
    size_t operator()(uint32_t index) const {
        return std::hash<std::string_view>{}(ValueRef(doc, index).as_text());
    }
};
struct KeyEqual {
    const Document* doc;
    bool operator()(uint32_t a, uint32_t b) const {
        ValueRef x(doc, a), y(doc, b);
        return !is_container_key(x.node()) && !is_container_key(y.node()) &&
               x.as_text() == y.as_text();
    }
};
using KeySet = std::unordered_set<uint32_t, KeyHash, KeyEqual>;

struct Frame {
    uint32_t index;       // the container's node
    uint32_t height = 1;  // container levels from here down
    bool is_map;
    bool expect_key;  // a map whose next scalar is a key
    bool has_merge = false;
    bool is_key = false;           // the content of a sequence or mapping key
    bool anchored = false;         // its anchor's name is the last on StreamReader::anchor_names_
    std::unique_ptr<KeySet> keys;  // for large maps
};

std::string_view token_text(fy_token* token) {
    size_t len = 0;
    const char* text = token ? fy_token_get_text(token, &len) : nullptr;
    return text ? std::string_view(text, len) : std::string_view();
}

// The last event that has marks, freed only once the next such event is handled: an event
// without marks (an empty scalar) stands where that one ended, read from it only then (most
// events never need it).
class MarkedEvent {
  public:
    explicit MarkedEvent(fy_parser* parser) : parser_(parser) {}
    ~MarkedEvent() { fy_parser_event_free(parser_, event_); }
    MarkedEvent(const MarkedEvent&) = delete;
    MarkedEvent& operator=(const MarkedEvent&) = delete;

    // Takes over `event`, whose marks are those of `token` (null when it has none).
    void handled(fy_event* event, fy_token* token) {
        if (!token) {
            fy_parser_event_free(parser_, event);
            return;
        }
        fy_parser_event_free(parser_, event_);
        event_ = event;
        token_ = token;
    }
    // Where the last marked event ended, or 0 when there is none.
    size_t end() const {
        const fy_mark* mark = token_ ? fy_token_end_mark(token_) : nullptr;
        return mark ? mark->input_pos : 0;
    }

  private:
    fy_parser* parser_;
    fy_event* event_ = nullptr;
    fy_token* token_ = nullptr;
};

// A block scalar without content whose header libfyaml 0.7.12 mis-reads (see
// StreamReader::content_past_parent). libfyaml is given the text with the header's indicator
// ("|" or ">") turned into a letter, which it reads as a plain scalar in the same place; that
// scalar is then read as the empty block scalar it stands for.
struct EmptyBlock {
    size_t indicator;  // offset of "|" or ">"
    bool literal;
    uint8_t header_size;   // the indicator and a chomping indicator after it: 1 or 2
    uint32_t kept_breaks;  // the line breaks a keep-chomped one keeps, 0 otherwise
};

// The letter that stands for an empty block scalar's indicator in the text libfyaml reads.
constexpr char EMPTY_BLOCK_STAND_IN = 'x';

// How many bytes libfyaml reads in all, over the tries that an empty block scalar it mis-reads
// takes (each is found by one try and read right by the next), at least the text twice.
constexpr uint64_t REREAD_BUDGET = uint64_t{64} << 20;

std::string depth_message(uint32_t max_depth) {
    return "nesting deeper than " + std::to_string(max_depth) + " levels";
}

class StreamReader {
  public:
    StreamReader(std::shared_ptr<const std::string> source, const YamlOptions& options)
        : source_(std::move(source)), options_(options) {
        max_nodes_ = options.max_nodes != 0
                         ? options.max_nodes
                         : std::max<uint64_t>(MIN_NODE_BUDGET, uint64_t{4} * source_->size());
    }

    bool read(std::vector<Document>& out, TextError& error);

  private:
    bool parse(fy_parser* parser, fy_diag* diag, std::vector<Document>& out);
    bool on_event(fy_event* event, MarkedEvent& marked, std::vector<Document>& out);
    // Where the event of `token` starts: its start mark, or where the last marked event ended.
    static size_t start_of(fy_token* token, const MarkedEvent& marked) {
        const fy_mark* mark = token ? fy_token_start_mark(token) : nullptr;
        return mark ? mark->input_pos : marked.end();
    }
    bool on_scalar(fy_event* event, const MarkedEvent& marked);
    bool content_past_parent(const fy_mark* start, std::string_view text) const;
    std::optional<EmptyBlock> empty_block_at(size_t content) const;
    const EmptyBlock* empty_block_of(size_t offset) const;
    bool parse_text(std::vector<Document>& out, TextError& error);
    void restart();
    bool on_alias(fy_event* event, size_t offset);
    bool on_start(fy_event* event, size_t offset, bool is_map);
    bool on_end();
    void start_document(size_t offset);
    void end_document();

    std::string_view scalar_text(fy_token* value, const fy_mark* start, fy_scalar_style style,
                                 bool& direct) const;
    bool expecting_key() const { return !frames_.empty() && frames_.back().expect_key; }
    bool scalar_node(fy_event* event, fy_scalar_style style, std::string_view text, Node& node,
                     size_t offset);
    // An untagged plain scalar: typed by the core schema, or text marked plain (a null
    // whatever its letter case) when the reading is untyped.
    void type_plain(std::string_view text, Node& node) const {
        if (options_.scalars == Scalars::Typed) {
            if (may_be_core(core_lead(text))) resolve_core(text, node);
        } else if (is_any_case_null(text)) {
            node.kind = Kind::Null;
        } else {
            node.flags = Flag::PLAIN;
        }
    }
    bool add_key(std::string_view text, size_t offset, bool merge, uint8_t flags);
    bool add_container_key(size_t offset, bool is_map);
    // Refuses a key that repeats an earlier key of its map: small maps compare it with each
    // earlier key, larger ones look it up in a hash set of their keys.
    bool check_repeat(Frame& frame, std::string_view key, uint32_t key_index, size_t offset);
    uint32_t next_key(uint32_t key) const;
    bool repeats_earlier_key(uint32_t map, uint32_t entries, std::string_view key) const;
    KeySet& key_set(Frame& frame, uint32_t entries);
    // Bookkeeping of the parent once a value (scalar, alias copy or container start) is placed.
    void value_added(uint32_t height) {
        if (frames_.empty()) return;
        Frame& parent = frames_.back();
        parent.height = std::max(parent.height, height + 1);
        if (parent.is_map) {
            parent.expect_key = true;
        } else {
            ++doc_.nodes()[parent.index].container.count;
        }
    }
    bool resolve_merges(Frame& frame);
    bool merge_from(ValueRef source, std::vector<Node>& out, uint32_t& count,
                    std::unordered_set<std::string_view>& taken, size_t offset);
    bool within_budget(uint64_t nodes, size_t offset) {
        return nodes <= max_nodes_ || over_budget(offset);
    }
    bool over_budget(size_t offset);
    // Appends `text` to the document's texts; returns where it starts.
    uint32_t append_text(std::string_view text);
    // A new node at the end of the document, written where it stays (a node built aside and
    // copied in would be read back whole right after its fields were stored one by one).
    Node& push_node(Kind kind, size_t offset) {
        Node& node = doc_.nodes().emplace_back();
        node.kind = kind;
        node.offset = static_cast<uint32_t>(offset);
        return node;
    }
    // Keeps a copy of the value at `index` under the anchor `name`, if it has one; false when
    // the copy would exceed the node budget.
    bool keep_anchor(std::string_view name, uint32_t index, uint32_t span, uint32_t height,
                     size_t offset, std::string_view text = {}) {
        return name.empty() || copy_anchored(name, index, span, height, offset, text);
    }
    bool copy_anchored(std::string_view name, uint32_t index, uint32_t span, uint32_t height,
                       size_t offset, std::string_view text = {});

    bool fail(std::string message, size_t offset) {
        failure_ = Failure{std::move(message), offset};
        return false;
    }
    void fill_error(TextError& error, const Failure& failure) const;
    Failure library_failure(fy_diag* diag, size_t last_offset) const;

    std::shared_ptr<const std::string> source_;
    YamlOptions options_;
    uint64_t max_nodes_;
    Document doc_;
    std::vector<Frame> frames_;
    std::vector<std::string> anchor_names_;  // of the open collections that have an anchor
    std::unordered_map<std::string, Anchor> anchors_;
    std::vector<Node> anchored_;
    Failure failure_;
    // Empty block scalars that libfyaml mis-reads, by the offset of their indicator (sorted),
    // and the text libfyaml reads in their stead; one found while reading, for the next try.
    std::vector<EmptyBlock> empty_blocks_;
    std::string rewritten_;
    std::optional<EmptyBlock> found_empty_block_;
};

uint32_t StreamReader::append_text(std::string_view text) {
    std::string& texts = doc_.texts();
    auto start = static_cast<uint32_t>(texts.size());
    texts.append(text);
    return start;
}

bool StreamReader::over_budget(size_t offset) {
    return fail(
        "document too large: aliases expand to more than " + std::to_string(max_nodes_) + " values",
        offset);
}

bool StreamReader::copy_anchored(std::string_view name, uint32_t index, uint32_t span,
                                 uint32_t height, size_t offset, std::string_view text) {
    // Copies count towards the budget as well, so nested anchors cannot grow memory unbounded.
    if (!within_budget(anchored_.size() + span, offset)) return false;
    auto start = static_cast<uint32_t>(anchored_.size());
    const std::vector<Node>& nodes = doc_.nodes();
    anchored_.insert(anchored_.end(), nodes.begin() + index, nodes.begin() + index + span);
    anchors_[std::string(name)] = Anchor{start, span, height, std::string(text)};
    return true;
}

// The key after the one at `key` in a map (the value after it spans its own nodes).
uint32_t StreamReader::next_key(uint32_t key) const {
    return key + 1 + span_of(doc_.nodes()[key + 1]);
}

bool StreamReader::check_repeat(Frame& frame, std::string_view key, uint32_t key_index,
                                size_t offset) {
    uint32_t entries = doc_.nodes()[frame.index].container.count;  // before this key
    bool repeat = entries < LINEAR_KEY_SCAN ? repeats_earlier_key(frame.index, entries, key)
                                            : !key_set(frame, entries).insert(key_index).second;
    return !repeat || fail("duplicate entry with key " + quoted(key), offset);
}

// Whether one of the first `entries` keys of the map at `map` has the text `key`.
bool StreamReader::repeats_earlier_key(uint32_t map, uint32_t entries, std::string_view key) const {
    for (uint32_t e = 0, k = map + 1; e < entries; ++e, k = next_key(k)) {
        if (!is_container_key(doc_.nodes()[k]) && ValueRef(&doc_, k).as_text() == key) return true;
    }
    return false;
}

// The hash set of a large map's keys, made from its first `entries` keys when first needed.
KeySet& StreamReader::key_set(Frame& frame, uint32_t entries) {
    if (!frame.keys) {
        frame.keys = std::make_unique<KeySet>(64, KeyHash{&doc_}, KeyEqual{&doc_});
        for (uint32_t e = 0, k = frame.index + 1; e < entries; ++e, k = next_key(k)) {
            frame.keys->insert(k);
        }
    }
    return *frame.keys;
}

bool StreamReader::add_key(std::string_view text, size_t offset, bool merge, uint8_t flags) {
    if (!within_budget(doc_.nodes().size() + 1, offset)) return false;
    Frame& frame = frames_.back();
    Node& node = push_node(Kind::Text, offset);
    node.flags = flags;
    node.text.start = append_text(text);
    node.text.size = static_cast<uint32_t>(text.size());
    auto key_index = static_cast<uint32_t>(doc_.nodes().size() - 1);
    if (!check_repeat(frame, text, key_index, offset)) return false;
    ++doc_.nodes()[frame.index].container.count;
    frame.expect_key = false;
    if (merge) frame.has_merge = true;
    return true;
}

// A key that is a sequence or a mapping. An untyped reading refuses it; a typed one keeps it as
// an empty text flagged with its kind, so that the record reader refuses it with the words it
// uses for any key of the wrong type, and a map skipped unread passes. Its content is read
// after the placeholder like any value (anchors in it stay for later aliases), then dropped.
bool StreamReader::add_container_key(size_t offset, bool is_map) {
    if (options_.scalars == Scalars::Untyped) return fail("mapping keys must be scalars", offset);
    if (!within_budget(doc_.nodes().size() + 1, offset)) return false;
    Frame& frame = frames_.back();
    Node& node = push_node(Kind::Text, offset);
    node.flags = is_map ? Flag::MAP_KEY : Flag::LIST_KEY;
    node.text.start = append_text({});
    node.text.size = 0;
    ++doc_.nodes()[frame.index].container.count;
    frame.expect_key = false;
    return true;
}

// Types a scalar by its style and tag. Core tags (!!str, !!null, !!bool, !!int, !!float) are
// honoured; any other tag is refused, since its meaning would be lost.
bool StreamReader::scalar_node(fy_event* event, fy_scalar_style style, std::string_view text,
                               Node& node, size_t offset) {
    bool plain = style == FYSS_PLAIN;
    bool typed = options_.scalars == Scalars::Typed;
    fy_token* tag = event->scalar.tag;
    node.kind = Kind::Text;
    if (!tag) {
        if (plain) type_plain(text, node);
        return true;
    }
    std::string_view tag_text = token_text(tag);
    if (tag_text == "!") return true;  // non-specific tag: a string
    if (const fy_mark* mark = fy_token_start_mark(tag)) offset = mark->input_pos;
    std::string_view name = tag_text.substr(0, CORE_TAG_PREFIX.size()) == CORE_TAG_PREFIX
                                ? tag_text.substr(CORE_TAG_PREFIX.size())
                                : std::string_view();
    if (name == "str") return true;
    if (name != "null" && name != "bool" && name != "int" && name != "float") {
        return fail("unsupported tag " + quoted(tag_display(tag)), offset);
    }
    Node resolved{};
    bool special = resolve_core(text, resolved);
    Kind kind = special ? resolved.kind : Kind::Text;
    bool is_int = kind == Kind::Unsigned || kind == Kind::Signed;
    bool fits = (name == "null" && (kind == Kind::Null || is_any_case_null(text))) ||
                (name == "bool" && kind == Kind::Bool) || (name == "int" && is_int) ||
                (name == "float" && (kind == Kind::Float || kind == Kind::OutOfRange || is_int));
    if (!fits) return fail("invalid value for tag " + quoted(tag_display(tag)), offset);
    if (name == "null") {
        node.kind = Kind::Null;
        return true;
    }
    if (!typed) return true;  // untyped reading keeps every other scalar as text
    if (name == "float" && kind == Kind::Unsigned) {
        set_float(resolved, static_cast<double>(resolved.unsigned_));
    } else if (name == "float" && kind == Kind::Signed) {
        set_float(resolved, static_cast<double>(resolved.signed_));
    }
    resolved.offset = node.offset;
    node = resolved;
    return true;
}

// The text of a scalar. A plain scalar on one line, or a quoted one on one line without
// escapes or doubled quotes, is its source bytes as they stand; anything else is folded and
// unescaped by libfyaml (which costs it an allocation). Whether the scalar stays on one line
// is told by its marks: libfyaml folds exactly at the breaks that its line count counts.
std::string_view StreamReader::scalar_text(fy_token* value, const fy_mark* start,
                                           fy_scalar_style style, bool& direct) const {
    direct = true;
    const fy_mark* end = value ? fy_token_end_mark(value) : nullptr;
    bool one_line = start && end && start->line == end->line;
    if (one_line && start->input_pos <= end->input_pos && end->input_pos <= source_->size()) {
        std::string_view raw(source_->data() + start->input_pos, end->input_pos - start->input_pos);
        auto holds = [&](char c) { return std::memchr(raw.data(), c, raw.size()) != nullptr; };
        if (style == FYSS_PLAIN) return raw;
        if (style == FYSS_SINGLE_QUOTED && !holds('\'')) return raw;
        if (style == FYSS_DOUBLE_QUOTED && !holds('\\')) return raw;
    }
    direct = false;
    return token_text(value);
}

bool valid_utf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        uint32_t cp;
        size_t len = utf8::decode_at(text, i, cp);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

// libfyaml 0.7.12 also mis-reads some block scalars (an empty one followed by a repeated key)
// and hands back a text that ends in bytes it never wrote. A literal or folded scalar only
// drops indentation and line breaks, or folds breaks into spaces: its words stand in its
// source in the same order, which a text holding other bytes fails.
bool words_in_source(std::string_view text, std::string_view source) {
    size_t from = 0;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ' || text[i] == '\n') {
            ++i;
            continue;
        }
        size_t end = std::min(text.find_first_of(" \n", i), text.size());
        size_t at = source.find(text.substr(i, end - i), from);
        if (at == std::string_view::npos) return false;
        from = at + (end - i);
        i = end;
    }
    return true;
}

// The source a block scalar's token spans, or an empty view where its marks are missing.
std::string_view token_source(fy_token* token, const std::string& source) {
    const fy_mark* start = token ? fy_token_start_mark(token) : nullptr;
    const fy_mark* end = token ? fy_token_end_mark(token) : nullptr;
    if (!start || !end || start->input_pos > end->input_pos || end->input_pos > source.size()) {
        return {};
    }
    return std::string_view(source).substr(start->input_pos, end->input_pos - start->input_pos);
}

// Where the line holding `offset` starts.
size_t line_start(std::string_view source, size_t offset) {
    size_t at = source.rfind('\n', offset == 0 ? 0 : offset - 1);
    return at == std::string_view::npos || offset == 0 ? 0 : at + 1;
}

// Whether a block scalar whose content starts at `content` (a line start) without an
// indentation indicator has its first non-empty line indented past `column`, as YAML asks of
// it (one without any such line passes).
bool indented_past(std::string_view source, size_t content, size_t column) {
    size_t header_end = content == 0 ? 0 : content - 1;
    std::string_view header = source.substr(0, header_end).substr(line_start(source, header_end));
    header = header.substr(0, header.find('#'));
    size_t indicator = header.find_last_of("|>");
    if (indicator == std::string_view::npos ||
        header.find_first_of("123456789", indicator) != std::string_view::npos) {
        return true;
    }
    for (size_t at = content; at < source.size();) {
        size_t spaces = at;
        while (spaces < source.size() && source[spaces] == ' ') ++spaces;
        if (spaces == source.size()) return true;
        if (source[spaces] != '\n' && source[spaces] != '\r') return spaces - at > column;
        at = source.find('\n', spaces);
        if (at == std::string_view::npos) return true;
        ++at;
    }
    return true;
}

// Whether a block scalar that starts on a line of its own is indented past the block collection
// it belongs to (see indented_past): a map's keys, whose column is that of the map's first
// entry (an anchor, a tag or a "?" may stand before a key's text), or a sequence's "-".
// libfyaml 0.7.12 takes the lines of the collection's next entries, at its own indentation,
// into an empty block scalar's text.
bool StreamReader::content_past_parent(const fy_mark* start, std::string_view text) const {
    if (text.empty() || !start || frames_.empty()) return true;
    std::string_view source = *source_;
    size_t content = start->input_pos;
    size_t parent = doc_.nodes()[frames_.back().index].offset;
    return content > source.size() || line_start(source, content) != content ||
           indented_past(source, content, parent - line_start(source, parent));
}

// The empty block scalar whose content would start at `content`, found in the source: its
// header is the line before, ending in "|" or ">" and a chomping indicator (then blanks and a
// comment), and the lines up to the next non-blank one hold spaces only. None where the text
// is anything else (libfyaml's reading is refused then).
std::optional<EmptyBlock> StreamReader::empty_block_at(size_t content) const {
    std::string_view source = *source_;
    if (content == 0 || content > source.size() || source[content - 1] != '\n') return {};
    size_t begin = line_start(source, content - 1);
    std::string_view header = source.substr(begin, content - 1 - begin);
    if (!header.empty() && header.back() == '\r') header.remove_suffix(1);
    size_t comment = header.find('#');
    if (comment != std::string_view::npos) {
        if (comment == 0 || (header[comment - 1] != ' ' && header[comment - 1] != '\t')) return {};
        header = header.substr(0, comment);
    }
    while (!header.empty() && (header.back() == ' ' || header.back() == '\t')) {
        header.remove_suffix(1);
    }
    bool keep = false;
    uint8_t header_size = 1;
    if (!header.empty() && (header.back() == '-' || header.back() == '+')) {
        keep = header.back() == '+';
        header.remove_suffix(1);
        header_size = 2;
    }
    if (header.empty() || (header.back() != '|' && header.back() != '>')) return {};
    bool literal = header.back() == '|';
    size_t indicator = begin + header.size() - 1;
    if (header.size() > 1 && header[header.size() - 2] != ' ' &&
        header[header.size() - 2] != '\t') {
        return {};
    }
    uint32_t breaks = 0;
    for (size_t at = content; at < source.size(); ++breaks) {
        size_t end = source.find_first_not_of(" \r", at);
        if (end == std::string_view::npos || source[end] != '\n') break;
        at = end + 1;
    }
    return EmptyBlock{indicator, literal, header_size, keep ? breaks : 0};
}

// The empty block scalar whose indicator stands at `offset`, if there is one.
const EmptyBlock* StreamReader::empty_block_of(size_t offset) const {
    auto found =
        std::lower_bound(empty_blocks_.begin(), empty_blocks_.end(), offset,
                         [](const EmptyBlock& block, size_t at) { return block.indicator < at; });
    return found != empty_blocks_.end() && found->indicator == offset ? &*found : nullptr;
}

bool StreamReader::on_scalar(fy_event* event, const MarkedEvent& marked) {
    fy_token* value = event->scalar.value;
    const fy_mark* start = value ? fy_token_start_mark(value) : nullptr;
    size_t offset = start ? start->input_pos : marked.end();
    // The mark of a quoted scalar is its first character inside the quotes.
    enum fy_scalar_style style = fy_token_scalar_style(value);
    bool direct;
    std::string_view text = scalar_text(value, start, style, direct);
    std::string kept_breaks;
    if (style == FYSS_PLAIN && !empty_blocks_.empty()) {
        if (const EmptyBlock* block = empty_block_of(offset)) {
            // The stand-in of an empty block scalar: read as that scalar, unless libfyaml took
            // the lines after it into it (they were no entries of the collection then).
            if (text.size() != block->header_size) {
                return fail("block scalar content must be indented past its key", offset);
            }
            style = block->literal ? FYSS_LITERAL : FYSS_FOLDED;
            kept_breaks.assign(block->kept_breaks, '\n');
            text = kept_breaks;
            direct = true;
        }
    }
    bool block = (style == FYSS_LITERAL || style == FYSS_FOLDED) && !direct;
    if (block) {
        // libfyaml 0.7.12 gives an empty block scalar that ends the text as one NUL byte
        // (which the input cannot hold).
        if (text == std::string_view("\0", 1)) text = {};
        if (!content_past_parent(start, text)) {
            // An empty block scalar followed by an entry of its collection (whatever text
            // libfyaml made of that entry): read again with its header standing in as a plain
            // scalar. Anything else stays refused.
            found_empty_block_ = empty_block_at(start->input_pos);
            return fail("block scalar content must be indented past its key", offset);
        }
    }
    // The input is valid UTF-8, so the text should be too; libfyaml 0.7.12 garbles some block
    // scalars (a header on a line of its own, indented by one), which is refused here.
    if (!direct && !valid_utf8(text)) return fail("scalar text is not valid UTF-8", offset);
    if (block && !words_in_source(text, token_source(value, *source_))) {
        return fail("block scalar text does not match the input", offset);
    }
    if ((style == FYSS_SINGLE_QUOTED || style == FYSS_DOUBLE_QUOTED) && offset > 0 &&
        (*source_)[offset - 1] == (style == FYSS_SINGLE_QUOTED ? '\'' : '"')) {
        --offset;
    }
    std::string_view anchor = token_text(event->scalar.anchor);
    fy_token* tag = event->scalar.tag;
    if (expecting_key()) {
        Node probe{};
        if (tag && !scalar_node(event, style, text, probe, offset)) return false;
        bool plain = !tag && style == FYSS_PLAIN;
        bool merge = plain && text == "<<";
        // Keys stay text; a typed reading marks the plain ones (and those tagged as a null,
        // boolean or number), so that a record reader can tell `1:` from `"1":`.
        bool typed_key =
            options_.scalars == Scalars::Typed && (plain || (tag && probe.kind != Kind::Text));
        if (!add_key(text, offset, merge, typed_key ? Flag::PLAIN : 0)) return false;
        return keep_anchor(anchor, static_cast<uint32_t>(doc_.nodes().size() - 1), 1, 0, offset);
    }
    if (!within_budget(doc_.nodes().size() + 1, offset)) return false;
    // Typed in place (a failure leaves the node behind, with the document it belongs to).
    Node& node = push_node(Kind::Text, offset);
    if (tag) {
        if (!scalar_node(event, style, text, node, offset)) return false;
    } else if (style == FYSS_PLAIN) {
        type_plain(text, node);
    }
    bool is_text = node.kind == Kind::Text;
    if (is_text) {
        node.text.start = append_text(text);
        node.text.size = static_cast<uint32_t>(text.size());
    }
    // A typed scalar keeps its text beside it, for an alias that stands for it as a key.
    if (!keep_anchor(anchor, static_cast<uint32_t>(doc_.nodes().size() - 1), 1, 0, offset,
                     is_text ? std::string_view() : text)) {
        return false;
    }
    value_added(0);
    return true;
}

bool StreamReader::on_alias(fy_event* event, size_t offset) {
    std::string_view name = token_text(event->alias.anchor);
    // The mark of an alias is its name; the value starts at the "*" before it.
    if (offset > 0 && (*source_)[offset - 1] == '*') --offset;
    auto found = anchors_.find(std::string(name));
    if (found == anchors_.end()) return fail("unknown alias " + quoted(name), offset);
    const Anchor& anchor = found->second;
    if (expecting_key()) {
        // The key the alias stands for, read as that key written out would be: a sequence or
        // mapping as its placeholder, a scalar as its text.
        const Node& key = anchored_[anchor.start];
        if (key.kind == Kind::List || key.kind == Kind::Map) {
            return add_container_key(offset, key.kind == Kind::Map);
        }
        if (key.kind != Kind::Text) {
            uint8_t flags = options_.scalars == Scalars::Typed ? Flag::PLAIN : 0;
            return add_key(anchor.text, offset, false, flags);
        }
        std::string_view text(doc_.texts().data() + key.text.start, key.text.size);
        return add_key(std::string(text), offset, false, key.flags & Flag::PLAIN);
    }
    if (frames_.size() + anchor.height > options_.max_depth) {
        return fail(depth_message(options_.max_depth), offset);
    }
    std::vector<Node>& nodes = doc_.nodes();
    if (!within_budget(nodes.size() + anchor.span, offset)) return false;
    auto first = static_cast<uint32_t>(nodes.size());
    nodes.insert(nodes.end(), anchored_.begin() + anchor.start,
                 anchored_.begin() + anchor.start + anchor.span);
    Node& copy = nodes[first];
    copy.offset = static_cast<uint32_t>(offset);
    if (options_.scalars == Scalars::Typed && copy.kind == Kind::Text &&
        (copy.flags & Flag::PLAIN)) {
        // The anchor was a plain key; as a value it takes its type.
        std::string text(doc_.texts(), copy.text.start, copy.text.size);
        copy.flags = 0;
        resolve_core(text, copy);
    }
    value_added(anchor.height);
    return true;
}

bool StreamReader::on_start(fy_event* event, size_t offset, bool is_map) {
    bool key = expecting_key();
    if (key && !add_container_key(offset, is_map)) return false;
    if (frames_.size() + 1 > options_.max_depth) {
        return fail(depth_message(options_.max_depth), offset);
    }
    fy_token* tag = is_map ? event->mapping_start.tag : event->sequence_start.tag;
    if (tag) {
        std::string_view text = token_text(tag);
        bool fits = text == "!" || (is_map && text == "tag:yaml.org,2002:map") ||
                    (!is_map && text == "tag:yaml.org,2002:seq");
        if (!fits) {
            const fy_mark* mark = fy_token_start_mark(tag);
            return fail("unsupported tag " + quoted(tag_display(tag)),
                        mark ? mark->input_pos : offset);
        }
    }
    if (!within_budget(doc_.nodes().size() + 1, offset)) return false;
    if (!key) value_added(0);
    push_node(is_map ? Kind::Map : Kind::List, offset);
    Frame& frame = frames_.emplace_back();
    frame.index = static_cast<uint32_t>(doc_.nodes().size() - 1);
    frame.is_map = is_map;
    frame.expect_key = is_map;
    frame.is_key = key;
    if (fy_token* anchor = is_map ? event->mapping_start.anchor : event->sequence_start.anchor) {
        anchor_names_.emplace_back(token_text(anchor));
        frame.anchored = true;
    }
    return true;
}

bool StreamReader::on_end() {
    Frame& frame = frames_.back();
    if (frame.has_merge && !resolve_merges(frame)) return false;
    std::vector<Node>& nodes = doc_.nodes();
    auto span = static_cast<uint32_t>(nodes.size() - frame.index);
    nodes[frame.index].container.span = span;
    if (frame.anchored) {
        if (!copy_anchored(anchor_names_.back(), frame.index, span, frame.height,
                           nodes[frame.index].offset)) {
            return false;
        }
        anchor_names_.pop_back();
    }
    uint32_t index = frame.index, height = frame.height;
    bool key = frame.is_key;
    frames_.pop_back();
    if (key) {
        nodes.resize(index);  // its placeholder stands for it
    } else if (!frames_.empty()) {
        frames_.back().height = std::max(frames_.back().height, height + 1);
    }
    return true;
}

// Appends the entries of a merged map whose keys are not taken yet.
bool StreamReader::merge_from(ValueRef source, std::vector<Node>& out, uint32_t& count,
                              std::unordered_set<std::string_view>& taken, size_t offset) {
    if (!source.is_map()) {
        return fail("merge key \"<<\" needs a mapping or a list of mappings", offset);
    }
    const std::vector<Node>& from = doc_.nodes();
    for (auto entry : source.entries()) {
        bool container_key = is_container_key(entry.key.node());
        if (!container_key && !taken.insert(entry.name()).second) continue;
        uint32_t end = entry.value.index() + span_of(entry.value.node());
        if (!within_budget(out.size() + (end - entry.key.index()), offset)) return false;
        out.insert(out.end(), from.begin() + entry.key.index(), from.begin() + end);
        ++count;
    }
    return true;
}

// Replaces the "<<" entry of the map that ends now by the entries of the mapping(s) it names,
// skipping keys the map has itself (wherever they stand) and keys an earlier merged mapping
// gave. A map holds at most one "<<" key, since a repeated key is refused.
bool StreamReader::resolve_merges(Frame& frame) {
    std::vector<Node>& nodes = doc_.nodes();
    nodes[frame.index].container.span = static_cast<uint32_t>(nodes.size() - frame.index);
    ValueRef map(&doc_, frame.index);
    std::unordered_set<std::string_view> taken;
    for (auto entry : map.entries()) {
        if (entry.name() != "<<" && !is_container_key(entry.key.node())) {
            taken.insert(entry.name());
        }
    }
    std::vector<Node> rebuilt;
    rebuilt.push_back(nodes[frame.index]);
    uint32_t count = 0;
    for (auto entry : map.entries()) {
        if (entry.name() == "<<") {
            size_t offset = entry.value.offset();
            if (!entry.value.is_list()) {
                if (!merge_from(entry.value, rebuilt, count, taken, offset)) return false;
                continue;
            }
            for (ValueRef item : entry.value.items()) {
                if (!merge_from(item, rebuilt, count, taken, offset)) return false;
            }
            continue;
        }
        uint32_t end = entry.value.index() + span_of(entry.value.node());
        rebuilt.insert(rebuilt.end(), nodes.begin() + entry.key.index(), nodes.begin() + end);
        ++count;
    }
    rebuilt[0].container.count = count;
    if (!within_budget(frame.index + rebuilt.size(), rebuilt[0].offset)) return false;
    nodes.resize(frame.index);
    nodes.insert(nodes.end(), rebuilt.begin(), rebuilt.end());
    frame.keys.reset();
    return true;
}

void StreamReader::fill_error(TextError& error, const Failure& failure) const {
    Document probe;
    probe.set_source(source_);
    size_t offset = std::min(failure.offset, source_->size());
    error.message = failure.message;
    error.position = probe.position_of(static_cast<uint32_t>(offset));
    error.excerpt = excerpt_at(*source_, offset);
}

// The parser's first error; where it gives no position, the end of the last event.
Failure StreamReader::library_failure(fy_diag* diag, size_t last_offset) const {
    void* iter = nullptr;
    fy_diag_error* first = fy_diag_errors_iterate(diag, &iter);
    if (!first) return Failure{"invalid YAML", last_offset};
    std::string message = first->msg ? first->msg : "invalid YAML";
    if (!message.empty() && message[0] >= 'A' && message[0] <= 'Z') message[0] |= 0x20;
    size_t offset = last_offset;
    const fy_mark* mark = first->fyt ? fy_token_start_mark(first->fyt) : nullptr;
    if (mark) {
        offset = mark->input_pos;
    } else if (first->line > 0) {
        offset = offset_of_line_column(*source_, first->line, first->column);
    }
    return Failure{std::move(message), offset};
}

// Room for the document is set aside from the size of the rest of the input (YAML spends some
// bytes on every value), so that the tree does not move while it grows; what is left over is
// given back at the end.
void StreamReader::start_document(size_t offset) {
    doc_ = Document{};
    doc_.set_source(source_);
    anchors_.clear();
    anchored_.clear();
    size_t rest = source_->size() - std::min(offset, source_->size());
    doc_.nodes().reserve(rest / 8 + 1);
    doc_.texts().reserve(rest / 2 + 1);
}

void StreamReader::end_document() {
    std::vector<Node>& nodes = doc_.nodes();
    if (nodes.capacity() > 1024 && nodes.capacity() > 2 * nodes.size()) nodes.shrink_to_fit();
    std::string& texts = doc_.texts();
    if (texts.capacity() > 4096 && texts.capacity() > 2 * texts.size()) texts.shrink_to_fit();
}

// Handles one event, then hands it to `marked`, which frees it (at once, or when the next
// marked event comes). The end of a collection or a document needs no position.
bool StreamReader::on_event(fy_event* event, MarkedEvent& marked, std::vector<Document>& out) {
    fy_token* token = nullptr;
    bool ok = true;
    switch (event->type) {
        case FYET_SCALAR:
            token = event->scalar.value;
            ok = on_scalar(event, marked);
            break;
        case FYET_MAPPING_START:
            token = event->mapping_start.mapping_start;
            ok = on_start(event, start_of(token, marked), true);
            break;
        case FYET_SEQUENCE_START:
            token = event->sequence_start.sequence_start;
            ok = on_start(event, start_of(token, marked), false);
            break;
        case FYET_MAPPING_END:
            token = event->mapping_end.mapping_end;
            ok = on_end();
            break;
        case FYET_SEQUENCE_END:
            token = event->sequence_end.sequence_end;
            ok = on_end();
            break;
        case FYET_ALIAS:
            token = event->alias.anchor;
            ok = on_alias(event, start_of(token, marked));
            break;
        case FYET_DOCUMENT_START:
            token = event->document_start.document_start;
            start_document(start_of(token, marked));
            break;
        case FYET_DOCUMENT_END:
            token = event->document_end.document_end;
            end_document();
            out.push_back(std::move(doc_));
            break;
        case FYET_STREAM_START:
            token = event->stream_start.stream_start;
            break;
        case FYET_STREAM_END:
            token = event->stream_end.stream_end;
            break;
        default:
            break;
    }
    marked.handled(event, token);
    return ok;
}

bool StreamReader::parse(fy_parser* parser, fy_diag* diag, std::vector<Document>& out) {
    MarkedEvent marked(parser);
    while (fy_event* event = fy_parser_parse(parser)) {
        if (!on_event(event, marked, out)) return false;
    }
    if (fy_parser_get_stream_error(parser) || fy_diag_got_error(diag)) {
        failure_ = library_failure(diag, marked.end());
        return false;
    }
    return true;
}

void ignore_diagnostic(fy_diag*, void*, const char*, size_t) {}

// libfyaml 0.7 leaves its indentation stack broken when it refuses a tab that indents a block
// entry ("? a: <tab>: ~"), and destroying the parser then crashes. Such a parser is left to the
// process exit: at most one parser per refused text, which ends the command anyway.
bool parser_left_broken(fy_diag* diag) {
    void* iter = nullptr;
    while (fy_diag_error* error = fy_diag_errors_iterate(diag, &iter)) {
        if (error->msg &&
            std::string_view(error->msg) == "cannot use tab for indentation of block entry")
            return true;
    }
    return false;
}

void abandon_parser(fy_parser* parser) {
#if ZINTH_LEAK_CHECKED
    __lsan_ignore_object(parser);  // what it holds is unreachable on purpose
#endif
    (void)parser;
}

bool StreamReader::read(std::vector<Document>& out, TextError& error) {
    const std::string& text = *source_;
    if (text.size() >= NO_OFFSET) {
        error = TextError{"input too large", {}, {}};
        return false;
    }
    Failure bad_character;
    if (!check_characters(text, bad_character)) {
        fill_error(error, bad_character);
        return false;
    }
    // Deep flow nesting is refused before libfyaml sees it (see yaml_flow_depth.cpp).
    size_t deep = detail::find_deep_flow(text, options_.max_depth);
    if (deep != detail::NO_DEEP_FLOW) {
        fill_error(error, Failure{depth_message(options_.max_depth), deep});
        return false;
    }
    // An empty block scalar that libfyaml mis-reads is found by one reading and read right by
    // the next, which has its header stand in as a plain scalar (see EmptyBlock).
    uint64_t budget = std::max<uint64_t>(REREAD_BUDGET, uint64_t{2} * text.size());
    for (uint64_t read_bytes = text.size();; read_bytes += text.size()) {
        if (parse_text(out, error)) return true;
        std::optional<EmptyBlock> block = std::exchange(found_empty_block_, std::nullopt);
        if (!block || read_bytes + text.size() > budget || empty_block_of(block->indicator)) {
            return false;
        }
        if (rewritten_.empty()) rewritten_ = text;
        rewritten_[block->indicator] = EMPTY_BLOCK_STAND_IN;
        empty_blocks_.insert(
            std::upper_bound(empty_blocks_.begin(), empty_blocks_.end(), block->indicator,
                             [](size_t at, const EmptyBlock& b) { return at < b.indicator; }),
            *block);
        restart();
        out.clear();
    }
}

void StreamReader::restart() {
    doc_ = Document{};
    frames_.clear();
    anchor_names_.clear();
    anchors_.clear();
    anchored_.clear();
    failure_ = Failure{};
}

// One reading of the text by libfyaml (with the stand-ins of the empty block scalars found so
// far); fills `error` when it fails.
bool StreamReader::parse_text(std::vector<Document>& out, TextError& error) {
    // Diagnostics are collected, never printed: the first error becomes the TextError.
    fy_diag_cfg diag_cfg;
    fy_diag_cfg_default(&diag_cfg);
    diag_cfg.fp = nullptr;
    diag_cfg.output_fn = ignore_diagnostic;
    diag_cfg.colorize = false;
    std::unique_ptr<fy_diag, void (*)(fy_diag*)> diag(fy_diag_create(&diag_cfg), fy_diag_destroy);
    if (!diag) {
        error = TextError{"cannot start the YAML parser", {}, {}};
        return false;
    }
    fy_diag_set_collect_errors(diag.get(), true);
    fy_parse_cfg cfg{};
    cfg.flags =
        static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2 | FYPCF_JSON_NONE);
    cfg.diag = diag.get();
    std::unique_ptr<fy_parser, void (*)(fy_parser*)> parser(fy_parser_create(&cfg),
                                                            fy_parser_destroy);
    const std::string& text = empty_blocks_.empty() ? *source_ : rewritten_;
    if (!parser || fy_parser_set_string(parser.get(), text.data(), text.size()) != 0) {
        error = TextError{"cannot start the YAML parser", {}, {}};
        return false;
    }
    if (!parse(parser.get(), diag.get(), out)) {
        if (parser_left_broken(diag.get())) abandon_parser(parser.release());
        fill_error(error, failure_);
        return false;
    }
    return true;
}

}  // namespace

// The source line of `offset` and a caret line under its column (tabs kept so the caret lines
// up; one blank per character otherwise).
std::string excerpt_at(std::string_view src, size_t offset) {
    offset = std::min(offset, src.size());
    size_t start = offset == 0 ? std::string_view::npos : src.rfind('\n', offset - 1);
    start = start == std::string_view::npos ? 0 : start + 1;
    size_t end = src.find('\n', start);
    if (end == std::string_view::npos) end = src.size();
    std::string_view line = src.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string out(line);
    out.push_back('\n');
    for (size_t i = start; i < offset && i < start + line.size(); ++i) {
        auto c = static_cast<unsigned char>(src[i]);
        if (c == '\t') {
            out.push_back('\t');
        } else if ((c & 0xC0) != 0x80) {
            out.push_back(' ');
        }
    }
    out.push_back('^');
    return out;
}

namespace {

bool read_stream(std::shared_ptr<const std::string> source, std::vector<Document>& out,
                 TextError& error, const YamlOptions& options) {
    out.clear();
    StreamReader reader(std::move(source), options);
    if (reader.read(out, error)) return true;
    out.clear();
    return false;
}

}  // namespace

bool read_yaml_stream(std::string text, std::vector<Document>& out, TextError& error,
                      YamlOptions options) {
    return read_stream(std::make_shared<const std::string>(std::move(text)), out, error, options);
}

bool read_yaml(std::string text, Document& out, TextError& error, YamlOptions options) {
    auto source = std::make_shared<const std::string>(std::move(text));
    std::vector<Document> documents;
    if (!read_stream(source, documents, error, options)) return false;
    if (documents.size() > 1) {
        uint32_t offset = documents[1].root().offset();
        error.message = "more than one document in the stream";
        error.position = documents[1].position_of(offset);
        error.excerpt = offset == NO_OFFSET ? std::string() : excerpt_at(*source, offset);
        return false;
    }
    if (documents.empty()) {
        out = Document{};
        out.set_source(source);
        Node node{};
        node.kind = Kind::Null;
        node.offset = NO_OFFSET;
        out.nodes().push_back(node);
        return true;
    }
    out = std::move(documents[0]);
    return true;
}

Kind resolve_plain_kind(std::string_view text, uint64_t* number) {
    Node node{};
    if (!resolve_core(text, node)) return Kind::Text;
    if (number && node.kind == Kind::Unsigned) *number = node.unsigned_;
    return node.kind;
}

Document resolve_plain_scalar(std::string_view text) {
    Node node{};
    node.offset = NO_OFFSET;
    Document doc;
    if (!resolve_core(text, node)) {
        node.kind = Kind::Text;
        node.text.start = 0;
        node.text.size = static_cast<uint32_t>(text.size());
        doc.texts().assign(text);
    }
    doc.nodes().push_back(node);
    return doc;
}

}  // namespace codec
