// libfyaml keeps every token of a flow collection that may still turn out to be an implicit key
// until that collection closes, a few hundred bytes a token. A run of unclosed "[" or "{" thus
// costs hundreds of times its size before the parser's events reach the reader's depth bound.
// This scan finds such nesting in one pass over the text, without allocating.
#include "codec/yaml_flow_depth.hpp"

#include <cstring>

namespace codec::detail {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool is_flow_indicator(char c) {
    return c == ',' || c == '[' || c == ']' || c == '{' || c == '}';
}

class FlowDepthScan {
  public:
    FlowDepthScan(std::string_view text, uint32_t max_depth) : s_(text), max_depth_(max_depth) {}

    size_t run() {
        start_line();
        while (i_ < s_.size()) {
            char c = s_[i_];
            if (size_t length = maybe_break(c) ? break_length(i_) : 0) {
                i_ += length;
                start_line();
            } else if (c == '#' && (i_ == line_ || is_space(s_[i_ - 1]))) {
                skip_comment();
            } else if (is_blank(c)) {
                ++i_;
            } else if (depth_ == 0 && !node_start_) {
                skip_block_content();
            } else if (depth_ > 0 ? !flow(c) : !block(c)) {
                return i_;
            }
        }
        return NO_DEEP_FLOW;
    }

  private:
    // Whether a line break may start with `c`.
    static bool maybe_break(char c) { return c == '\n' || c == '\r' || c == '\xE2'; }
    // Line breaks as libfyaml takes them: LF, CRLF, CR, and U+2028 and U+2029.
    size_t break_length(size_t at) const {
        if (at >= s_.size()) return 0;
        char c = s_[at];
        if (c == '\n') return 1;
        if (c == '\r') return s_.substr(at, 2) == "\r\n" ? 2 : 1;
        if (c != '\xE2') return 0;
        std::string_view three = s_.substr(at, 3);
        return three == "\xE2\x80\xA8" || three == "\xE2\x80\xA9" ? 3 : 0;
    }
    size_t line_end(size_t from) const {
        while (from < s_.size() && break_length(from) == 0) ++from;
        return from;
    }
    bool is_space(char c) const { return is_blank(c) || c == '\n' || c == '\r'; }
    bool space_at(size_t at) const {
        return at >= s_.size() || is_blank(s_[at]) || break_length(at) > 0;
    }
    bool space_after(size_t at) const { return space_at(at + 1); }
    size_t column() const { return i_ - line_; }

    // Indentation, document markers, and whether a plain scalar of the lines above goes on.
    void start_line() {
        line_ = i_;
        while (i_ < s_.size() && s_[i_] == ' ') ++i_;
        indent_ = static_cast<long>(i_ - line_);
        if (depth_ > 0 || blank_line()) return;
        if (document_marker()) {
            parent_col_ = -1;
            node_start_ = s_[i_] == '-';
            in_plain_ = false;
            i_ += 3;
            return;
        }
        if (in_plain_ && indent_ > parent_col_) {
            node_start_ = false;  // a continuation line of that plain scalar
            return;
        }
        in_plain_ = false;
        node_start_ = true;
        parent_col_ = indent_ - 1;
    }

    bool blank_line() const {
        size_t j = i_;
        while (j < s_.size() && is_blank(s_[j])) ++j;
        return j == s_.size() || break_length(j) > 0;
    }

    bool document_marker() const {
        if (indent_ != 0 || s_.size() - i_ < 3) return false;
        std::string_view three = s_.substr(i_, 3);
        return (three == "---" || three == "...") && space_after(i_ + 2);
    }

    void skip_comment() {
        i_ = line_end(i_);
        in_plain_ = false;  // a comment ends a plain scalar
    }

    // Block context: a flow collection, a quoted or block scalar begins only where a node
    // may begin; anything else there starts a plain scalar, which may hold brackets.
    bool block(char c) {
        bool indicator = (c == '-' || c == '?' || c == ':') && space_after(i_);
        if (indicator && node_start_) {
            parent_col_ = static_cast<long>(column());
            ++i_;
            return true;
        }
        if (indicator && c == ':') {  // after a key
            node_start_ = true;
            in_plain_ = false;
            parent_col_ = key_col_;
            ++i_;
            return true;
        }
        if (!node_start_) {
            ++i_;
            return true;
        }
        if (c == '&' || c == '!') {
            skip_property();
            return true;
        }
        if (c == '\xEF' &&
            s_.substr(i_, 3) == "\xEF\xBB\xBF") {  // a byte order mark before a document
            i_ += 3;
            return true;
        }
        key_col_ = static_cast<long>(column());
        if (c == '[' || c == '{') return open();
        node_start_ = false;
        if (c == '"' || c == '\'') {
            skip_quoted(c);
        } else if (c == '|' || c == '>') {
            skip_block_scalar();
        } else {
            in_plain_ = true;
            ++i_;
        }
        return true;
    }

    // Block context where no node may begin (within a plain scalar, or after one): only a
    // line break, a comment or a ":" ending a key changes anything, so the bytes up to the
    // next of those are passed in one run.
    void skip_block_content() {
        block(s_[i_]);
        if (node_start_) return;
        while (i_ < s_.size()) {
            char c = s_[i_];
            if (maybe_break(c) || c == '#' || c == ':') return;
            ++i_;
        }
    }

    // Flow context: plain scalars cannot hold flow indicators, so every bracket outside
    // quotes and comments counts. A quote starts a scalar only where a value may start.
    bool flow(char c) {
        if (c == '[' || c == '{') return open();
        ++i_;
        if (c == ']' || c == '}') {
            if (--depth_ == 0) node_start_ = false;
            value_start_ = false;
            json_key_ = true;
        } else if (c == ',') {
            value_start_ = true;
            json_key_ = false;
        } else if (c == ':') {
            // After a quoted key or a collection a value may follow the ":" directly.
            value_start_ = json_key_ || space_after(i_ - 1) || is_flow_indicator(s_[i_]);
            json_key_ = false;
        } else if ((c == '"' || c == '\'') && value_start_) {
            skip_quoted(c);
            value_start_ = false;
            json_key_ = true;
        } else if ((c == '&' || c == '!') && value_start_) {
            --i_;
            skip_property();
        } else if (!((c == '?' || c == '-') && space_after(i_ - 1) && value_start_)) {
            value_start_ = false;
            json_key_ = false;
        }
        return true;
    }

    bool open() {
        if (++depth_ > max_depth_) return false;
        ++i_;
        value_start_ = true;
        json_key_ = false;
        return true;
    }

    // An anchor or a tag: up to a space or a flow indicator (a verbatim tag to its ">").
    void skip_property() {
        if (s_.substr(i_, 2) == "!<") {
            size_t end = s_.find('>', i_);
            i_ = end == std::string_view::npos ? s_.size() : end + 1;
            return;
        }
        ++i_;
        while (!space_at(i_) && !is_flow_indicator(s_[i_])) ++i_;
    }

    void skip_quoted(char quote) {
        ++i_;
        while (i_ < s_.size()) {
            char c = s_[i_++];
            if (c == '\\' && quote == '"') {
                if (i_ < s_.size()) ++i_;
            } else if (c == quote) {
                if (quote == '\'' && i_ < s_.size() && s_[i_] == '\'') {
                    ++i_;  // a doubled quote
                } else {
                    return;
                }
            } else if (c == '\n') {
                line_ = i_;
            }
        }
    }

    // The header line, then every line blank or indented deeper than the parent node. Stops
    // at the line break before the first other line.
    void skip_block_scalar() {
        i_ = line_end(i_);
        while (i_ < s_.size()) {
            size_t next = i_ + break_length(i_);
            size_t j = next;
            while (j < s_.size() && s_[j] == ' ') ++j;
            size_t saved = i_;
            i_ = j;
            indent_ = static_cast<long>(j - next);
            bool content = blank_line() || (indent_ > parent_col_ && !document_marker());
            if (!content) {
                i_ = saved;
                return;
            }
            i_ = line_end(j);
        }
    }

    std::string_view s_;
    uint32_t max_depth_;
    size_t i_ = 0;
    size_t line_ = 0;  // where the current line starts
    long indent_ = 0;
    uint32_t depth_ = 0;
    // Block context.
    bool node_start_ = true;  // a node may begin here
    bool in_plain_ = false;   // inside a plain scalar, which may go on over lines
    long parent_col_ = -1;    // indentation of the node that holds what begins here
    long key_col_ = 0;        // column where the last node (a key, maybe) began
    // Flow context.
    bool value_start_ = false;  // a scalar may begin here
    bool json_key_ = false;     // just after a quoted scalar or a collection
};

// How often `c` occurs in `text`, counting no further than `cap`. memchr passes the bytes
// between two of them many at a time.
size_t count_up_to(std::string_view text, char c, size_t cap) {
    size_t seen = 0;
    const char* at = text.data();
    const char* end = at + text.size();
    while (seen < cap && at != end) {
        at = static_cast<const char*>(std::memchr(at, c, static_cast<size_t>(end - at)));
        if (at == nullptr) break;
        ++seen;
        ++at;
    }
    return seen;
}

}  // namespace

size_t find_deep_flow(std::string_view text, uint32_t max_depth) {
    // Flow depth only rises at "[" or "{": a text with no more of them than the bound cannot
    // go deeper, and most texts are passed by a quick count instead of the scan.
    const size_t bound = max_depth;
    size_t opening = count_up_to(text, '[', bound + 1);
    if (opening <= bound) opening += count_up_to(text, '{', bound + 1 - opening);
    if (opening <= bound) return NO_DEEP_FLOW;
    return FlowDepthScan(text, max_depth).run();
}

}  // namespace codec::detail
