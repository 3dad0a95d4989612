// Block-style YAML text from writer calls.
//
// Layout: two spaces a level, lists under a key indented, a map or list inside a list item
// starting on the dash's line ("- a: 1"), empty containers as "{}" and "[]", no document
// markers, a line break after every scalar. Each text gets the style that reads back as the
// same text under the core schema: plain where that is safe, a literal block for text with
// line breaks, a folded block for long plain-able text (when folding is on), otherwise quoted.
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "codec/nonprinting.hpp"
#include "codec/utf8.hpp"
#include "codec/yaml.hpp"

namespace codec {
namespace {

constexpr size_t FOLD_ABOVE = 80;  // characters of plain-able text written as a folded block
// Implicit keys are limited to 1024 characters; longer ones use the explicit "? " form.
constexpr size_t IMPLICIT_KEY_LIMIT = 1000;
constexpr std::string_view INDICATORS = "-?:,[]{}#&*!|>'\"%@`";

// Characters that may stand unescaped in any scalar style. The bidirectional formatting
// characters may, but are escaped so that the text shown is the text held.
bool printable(uint32_t cp) {
    if (cp < 0x20 || cp == 0x7F) return false;
    if ((cp >= 0x80 && cp <= 0x9F) || detail::is_bidi_control(cp)) return false;
    if (cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF) {
        return false;
    }
    return true;
}

struct TextShape {
    bool valid_utf8 = true;
    bool all_printable = true;  // apart from line feeds and tabs
    bool has_newline = false;
    bool has_tab = false;
    size_t characters = 0;
};

TextShape shape_of(std::string_view text) {
    TextShape shape;
    for (size_t i = 0; i < text.size();) {
        uint32_t cp;
        size_t len = utf8::decode_at(text, i, cp);
        if (len == 0) {
            shape.valid_utf8 = false;
            shape.all_printable = false;
            ++i;
            continue;
        }
        if (cp == '\n') {
            shape.has_newline = true;
        } else if (cp == '\t') {
            shape.has_tab = true;
        } else if (!printable(cp)) {
            shape.all_printable = false;
        }
        ++shape.characters;
        i += len;
    }
    return shape;
}

bool equals_ignoring_case(std::string_view a, std::string_view lower) {
    if (a.size() != lower.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
        if (c != lower[i]) return false;
    }
    return true;
}

// Words that some YAML reader takes for null or a boolean in any letter case (the untyped
// reading takes "null" so, YAML 1.1 readers the others).
bool is_reserved_word(std::string_view text) {
    for (std::string_view word : {"null", "true", "false", "yes", "no", "on", "off", "y", "n"}) {
        if (equals_ignoring_case(text, word)) return true;
    }
    return false;
}

// Whether the text can be written without quotes and read back as the same text.
bool plain_safe(std::string_view text, const TextShape& shape) {
    if (text.empty() || !shape.all_printable || shape.has_newline || shape.has_tab) return false;
    if (INDICATORS.find(text.front()) != std::string_view::npos || text.front() == ' ') {
        return false;
    }
    if (text.back() == ' ' || text.back() == ':') return false;
    if (text.find(": ") != std::string_view::npos || text.find(" #") != std::string_view::npos) {
        return false;
    }
    if (text == "<<" || text.starts_with("...") || text == "~" || is_reserved_word(text)) {
        return false;
    }
    return resolve_plain_kind(text) == Kind::Text;
}

void append_single_quoted(std::string& out, std::string_view text) {
    out.push_back('\'');
    for (char c : text) {
        if (c == '\'') out.push_back('\'');
        out.push_back(c);
    }
    out.push_back('\'');
}

void append_escape(std::string& out, uint32_t cp) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    switch (cp) {
        case 0:
            out.append("\\0");
            return;
        case '\a':
            out.append("\\a");
            return;
        case '\b':
            out.append("\\b");
            return;
        case '\t':
            out.append("\\t");
            return;
        case '\n':
            out.append("\\n");
            return;
        case '\v':
            out.append("\\v");
            return;
        case '\f':
            out.append("\\f");
            return;
        case '\r':
            out.append("\\r");
            return;
        case 0x1B:
            out.append("\\e");
            return;
        case '"':
            out.append("\\\"");
            return;
        case '\\':
            out.append("\\\\");
            return;
        case 0x85:
            out.append("\\N");
            return;
        case 0x2028:
            out.append("\\L");
            return;
        case 0x2029:
            out.append("\\P");
            return;
        default:
            break;
    }
    if (cp <= 0xFF) {
        out.append("\\x");
        out.push_back(HEX[cp >> 4]);
        out.push_back(HEX[cp & 15]);
        return;
    }
    out.append("\\u");
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(HEX[(cp >> shift) & 15]);
}

// Double quotes with escapes for everything that cannot stand as it is. Bytes that are not
// UTF-8 cannot be written in YAML at all; they become U+FFFD.
void append_double_quoted(std::string& out, std::string_view text) {
    out.push_back('"');
    for (size_t i = 0; i < text.size();) {
        uint32_t cp;
        size_t len = utf8::decode_at(text, i, cp);
        if (len == 0) {
            out.append("\\uFFFD");
            ++i;
            continue;
        }
        if (printable(cp) && cp != '"' && cp != '\\') {
            out.append(text.substr(i, len));
        } else {
            append_escape(out, cp);
        }
        i += len;
    }
    out.push_back('"');
}

void append_quoted_scalar(std::string& out, std::string_view text, const TextShape& shape) {
    // libfyaml 0.7.12 misreads some single-quoted texts with doubled quotes, so a text
    // holding a single quote is double-quoted.
    if (shape.all_printable && !shape.has_newline && !shape.has_tab &&
        text.find('\'') == std::string_view::npos) {
        append_single_quoted(out, text);
    } else {
        append_double_quoted(out, text);
    }
}

std::string_view first_nonempty_line(std::string_view text) {
    size_t start = text.find_first_not_of('\n');
    if (start == std::string_view::npos) return {};
    return text.substr(start, text.find('\n', start) - start);
}

// A block scalar finds its indentation from its first line that is not empty; when that line
// starts with a blank, or there is none, the indentation must be given.
bool needs_indentation_indicator(std::string_view text) {
    std::string_view line = first_nonempty_line(text);
    return line.empty() || line.front() == ' ';
}

// A literal block holds the text exactly when every character is printable (tabs and line
// feeds aside) and no line ends in blanks, which a reader may take for indentation.
bool literal_safe(std::string_view text, const TextShape& shape) {
    if (!shape.all_printable || !shape.has_newline) return false;
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t')) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

struct YamlWriter::Impl {
    // Where a value goes: the document's root, after "key:" or after a list item's "-".
    enum class Place { Root, AfterKey, AfterDash };

    struct Frame {
        bool is_map;
        Place place;          // where the container itself stands
        uint32_t outer;       // indentation of the line holding the container's key or dash
        bool opened = false;  // a first entry or item has been written
        bool first_inline = false;
        uint32_t indent = 0;  // indentation of the entries or items
        uint32_t count = 0;
    };

    Impl(std::string& o, YamlWriterOptions opts) : out(o), options(opts) {}

    void indent_to(uint32_t n) { out.append(n, ' '); }

    // Writes what a container needs before its first entry or item.
    void open(Frame& frame) {
        if (frame.opened) return;
        frame.opened = true;
        switch (frame.place) {
            case Place::Root:
                frame.indent = 0;
                break;
            case Place::AfterKey:
                out.push_back('\n');
                frame.indent = frame.outer + 2;
                break;
            case Place::AfterDash:
                out.push_back(' ');
                frame.indent = frame.outer + 2;
                frame.first_inline = true;
                break;
        }
    }

    // Starts a new line for an entry or item of the top frame (unless it continues the line
    // of the dash that holds the container).
    void start_line(Frame& frame) {
        open(frame);
        if (!(frame.first_inline && frame.count == 0)) indent_to(frame.indent);
        ++frame.count;
    }

    // Positions a value and says where it stands; `outer` gets the indentation of its line.
    Place before_value(uint32_t& outer) {
        if (frames.empty()) {
            outer = 0;
            return Place::Root;
        }
        Frame& top = frames.back();
        if (top.is_map) {
            outer = top.indent;
            return Place::AfterKey;
        }
        start_line(top);
        out.push_back('-');
        outer = top.indent;
        return Place::AfterDash;
    }

    void scalar(std::string_view text) {
        uint32_t outer;
        Place place = before_value(outer);
        if (place != Place::Root) out.push_back(' ');
        out.append(text);
        out.push_back('\n');
    }

    void block_scalar(char style, std::string_view text) {
        uint32_t outer;
        Place place = before_value(outer);
        bool root = place == Place::Root;
        uint32_t content = root ? 2 : outer + 2;
        if (!root) out.push_back(' ');
        out.push_back(style);
        if (needs_indentation_indicator(text)) out.push_back('2');
        if (text.empty() || text.back() != '\n') {
            out.push_back('-');
        } else if (text.ends_with("\n\n") || first_nonempty_line(text).empty()) {
            // Trailing empty lines, or nothing but line breaks: only "keep" holds them.
            out.push_back('+');
        }
        out.push_back('\n');
        if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
        for (size_t start = 0; start <= text.size();) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            if (end > start) {
                indent_to(content);
                out.append(text.substr(start, end - start));
            }
            out.push_back('\n');
            start = end + 1;
        }
    }

    void text(std::string_view value) {
        TextShape shape = shape_of(value);
        if (plain_safe(value, shape)) {
            if (options.fold_long_text && shape.characters > FOLD_ABOVE) {
                block_scalar('>', value);
            } else {
                scalar(value);
            }
            return;
        }
        bool root = frames.empty();
        // At the root an indentation indicator would count from no parent; quote instead.
        if (literal_safe(value, shape) && !(root && needs_indentation_indicator(value))) {
            block_scalar('|', value);
            return;
        }
        std::string quoted;
        append_quoted_scalar(quoted, value, shape);
        scalar(quoted);
    }

    void key(std::string_view name) {
        Frame& top = frames.back();
        start_line(top);
        TextShape shape = shape_of(name);
        std::string written;
        if (plain_safe(name, shape)) {
            written = name;
        } else {
            append_quoted_scalar(written, name, shape);
        }
        if (written.size() > IMPLICIT_KEY_LIMIT) {
            out.append("? ");
            out.append(written);
            out.push_back('\n');
            indent_to(top.indent);
            out.push_back(':');
            return;
        }
        out.append(written);
        out.push_back(':');
    }

    void begin(bool is_map) {
        uint32_t outer;
        Place place = before_value(outer);
        frames.push_back(Frame{is_map, place, outer});
    }

    void end() {
        Frame frame = frames.back();
        frames.pop_back();
        if (frame.opened) return;
        if (frame.place != Place::Root) out.push_back(' ');
        out.append(frame.is_map ? "{}" : "[]");
        out.push_back('\n');
    }

    std::string& out;
    YamlWriterOptions options;
    std::vector<Frame> frames;
};

YamlWriter::YamlWriter(std::string& out, YamlWriterOptions options)
    : impl_(new Impl(out, options)) {}

YamlWriter::~YamlWriter() {
    delete impl_;
}

void YamlWriter::null() {
    impl_->scalar("null");
}
void YamlWriter::boolean(bool value) {
    impl_->scalar(value ? "true" : "false");
}
void YamlWriter::unsigned_integer(uint64_t value) {
    impl_->scalar(std::to_string(value));
}
void YamlWriter::signed_integer(int64_t value) {
    impl_->scalar(std::to_string(value));
}

void YamlWriter::floating(double value) {
    if (std::isnan(value)) return impl_->scalar(".nan");
    if (std::isinf(value)) return impl_->scalar(value < 0 ? "-.inf" : ".inf");
    std::string text;
    append_float(text, value);
    impl_->scalar(text);
}

void YamlWriter::text(std::string_view value) {
    impl_->text(value);
}
void YamlWriter::begin_list(size_t) {
    impl_->begin(false);
}
void YamlWriter::end_list() {
    impl_->end();
}
void YamlWriter::begin_map(size_t) {
    impl_->begin(true);
}
void YamlWriter::key(std::string_view name) {
    impl_->key(name);
}
void YamlWriter::end_map() {
    impl_->end();
}

std::string to_yaml(ValueRef value, YamlWriterOptions options) {
    std::string out;
    YamlWriter writer(out, options);
    write_value(value, writer);
    return out;
}

}  // namespace codec
