// Reads arbitrary bytes with the forward JSON cursor and with the tree reader, which must agree:
// whatever the cursor skips whole the tree reader reads, and whatever the tree reader reads
// the cursor skips, unless it holds a number that only rounds to zero (left to the tree).
// Walking the cursor along the tree read, every token must give the tree's value: the same
// texts, the same number kinds and bits, keys refused only where they hold an escape or a
// byte beyond ASCII.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "codec/json.hpp"
#include "codec/json_cursor.hpp"

namespace {

using codec::JsonCursor;
using codec::Kind;
using codec::ValueRef;
using Step = JsonCursor::Step;

void check(bool ok) {
    if (!ok) std::abort();
}

// Whether `value` is a number written with a digit other than zero that reads as zero: the one
// number form the cursor may leave to the tree reader (too small for a double, it rounds to
// zero there).
bool rounds_to_zero(ValueRef value, std::string_view source) {
    if (value.kind() != Kind::Float || value.as_float() != 0) return false;
    for (size_t at = value.offset(); at < source.size(); ++at) {
        char c = source[at];
        if (c >= '1' && c <= '9') return true;
        if (c != '-' && c != '.' && c != '0') return false;  // the exponent, or the end
    }
    return false;
}

// Whether some number under `value` rounds to zero.
bool holds_rounded_zero(ValueRef value, std::string_view source) {
    if (rounds_to_zero(value, source)) return true;
    if (value.is_list()) {
        for (ValueRef item : value.items())
            if (holds_rounded_zero(item, source)) return true;
    } else if (value.is_map()) {
        for (auto entry : value.entries())
            if (holds_rounded_zero(entry.value, source)) return true;
    }
    return false;
}

// Whether the key written at `offset` (its opening quote) in `source` is one the cursor leaves
// to the tree reader: it holds an escape or a byte beyond ASCII.
bool key_left_to_tree(std::string_view source, uint32_t offset) {
    for (size_t at = offset + 1; at < source.size() && source[at] != '"'; ++at) {
        auto c = static_cast<unsigned char>(source[at]);
        if (c == '\\' || c >= 0x80) return true;
    }
    return false;
}

bool same_number(const JsonCursor::Number& number, ValueRef value) {
    if (number.kind != value.kind()) return false;
    switch (number.kind) {
        case Kind::Unsigned:
            return number.unsigned_ == value.as_unsigned();
        case Kind::Signed:
            return number.signed_ == value.as_signed();
        default: {
            double tree = value.as_float();
            return std::memcmp(&number.float_, &tree, sizeof tree) == 0;
        }
    }
}

// Walks the cursor over `value`; aborts where it reads another value, false where it gives
// up (on a key or a number it leaves to the tree reader).
bool mirror(JsonCursor& c, ValueRef value, std::string_view source) {
    char next = c.peek();
    switch (value.kind()) {
        case Kind::Null:
            check(next == 'n' && c.null());
            return true;
        case Kind::Bool: {
            bool read = !value.as_bool();
            check((next == 't' || next == 'f') && c.boolean(read) && read == value.as_bool());
            return true;
        }
        case Kind::Text: {
            std::string_view read;
            check(next == '"' && c.string(read) && read == value.as_text());
            return true;
        }
        case Kind::Unsigned:
        case Kind::Signed:
        case Kind::Float: {
            JsonCursor::Number number;
            check(next == '-' || (next >= '0' && next <= '9'));
            if (!c.number(number)) {
                check(rounds_to_zero(value, source));
                return false;
            }
            check(same_number(number, value));
            return true;
        }
        case Kind::List: {
            check(next == '[' && c.open('['));
            Step step = c.first(']');
            for (ValueRef item : value.items()) {
                check(step == Step::Item);
                if (!mirror(c, item, source)) return false;
                step = c.next(']');
            }
            check(step == Step::End);
            return true;
        }
        case Kind::Map: {
            check(next == '{' && c.open('{'));
            Step step = c.first('}');
            for (auto entry : value.entries()) {
                check(step == Step::Item);
                std::string_view key;
                if (!c.key(key)) {
                    check(key_left_to_tree(source, entry.key.offset()));
                    return false;
                }
                check(key == entry.name());
                if (!mirror(c, entry.value, source)) return false;
                step = c.next('}');
            }
            check(step == Step::End);
            return true;
        }
    }
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    JsonCursor skipping(text, codec::MAX_DEPTH);
    bool skipped = skipping.skip() && skipping.at_end();
    codec::Document doc;
    codec::TextError error;
    bool read = codec::read_json(text, doc, error, codec::MAX_DEPTH);
    if (!read) {
        check(!skipped);
        return 0;
    }
    check(skipped || holds_rounded_zero(doc.root(), text));
    JsonCursor walking(text, codec::MAX_DEPTH);
    if (mirror(walking, doc.root(), text)) check(walking.at_end());
    return 0;
}
