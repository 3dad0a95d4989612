// Reads arbitrary bytes as JSON; whatever reads must write as compact JSON that reads back
// and writes back to the same text, and to an equal tree where the program can write the tree
// (no value nested past the depth bound or number beyond a double, which are written as null
// and refused wherever a value is read), every key must find the last entry of
// its name (the document's own word on repeated keys decides how far a lookup goes), and every
// text written without escapes must read as it stands in the input (keys that recur share
// one copy, so a wrong share shows here).
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "codec/json.hpp"

namespace {

// Checks lookups in every map under `value`; true when some map repeats a key.
bool check_lookups(codec::ValueRef value) {
    bool repeats = false;
    if (value.is_list()) {
        for (codec::ValueRef item : value.items()) repeats |= check_lookups(item);
    } else if (value.is_map()) {
        repeats |= value.has_repeated_key();
        for (auto entry : value.entries()) {
            codec::ValueRef last;
            for (auto other : value.entries()) {
                if (other.name() == entry.name()) last = other.value;
            }
            if (value.find(entry.name()).index() != last.index()) std::abort();
            repeats |= check_lookups(entry.value);
        }
    }
    return repeats;
}

// The text of a string at `offset` in `source` where it has no escape, else nothing.
std::optional<std::string_view> plain_literal(std::string_view source, uint32_t offset) {
    size_t close = source.find('"', offset + 1);
    if (close == std::string_view::npos) std::abort();
    std::string_view inside = source.substr(offset + 1, close - offset - 1);
    if (inside.find('\\') != std::string_view::npos) return std::nullopt;
    return inside;
}

void check_texts(codec::ValueRef value, std::string_view source) {
    auto check = [&](codec::ValueRef text) {
        auto literal = plain_literal(source, text.offset());
        if (literal && *literal != text.as_text()) std::abort();
    };
    if (value.is_text()) check(value);
    if (value.is_list()) {
        for (codec::ValueRef item : value.items()) check_texts(item, source);
    } else if (value.is_map()) {
        for (auto entry : value.entries()) {
            check(entry.key);
            check_texts(entry.value, source);
        }
    }
}

// Whether the tree holds only values that are written as they were read.
bool writable(const codec::Document& doc) {
    for (const codec::Node& node : doc.nodes()) {
        if (node.kind == codec::Kind::Deep || node.kind == codec::Kind::OutOfRange) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    codec::Document doc;
    codec::TextError error;
    if (!codec::read_json(text, doc, error, 64)) {
        // A failure always says what and, within the text, where.
        if (error.message.empty() || !error.position.known()) std::abort();
        return 0;
    }
    if (check_lookups(doc.root()) == doc.exact_json()) std::abort();
    check_texts(doc.root(), text);
    std::string compact = codec::to_json(doc.root());
    codec::Document again;
    if (!codec::read_json(compact, again, error, 64)) std::abort();
    if (codec::to_json(again.root()) != compact) std::abort();
    std::string pretty = codec::to_json_pretty(doc.root());
    codec::Document from_pretty;
    if (!codec::read_json(pretty, from_pretty, error, 64)) std::abort();
    if (!codec::equal(again.root(), from_pretty.root())) std::abort();
    if (writable(doc) && !codec::equal(doc.root(), again.root())) std::abort();
    return 0;
}
