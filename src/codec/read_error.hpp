// What a failed read of a declared type reports, and the words its messages are made of.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "codec/value.hpp"

namespace codec {

// Where the tree being read came from. The reading rules differ slightly between them.
enum class Path : uint8_t {
    // An in-memory JSON value: each map key once (a repeated key keeps its last value),
    // no positions in messages.
    Tree,
    // JSON text: a repeated field is "duplicate field", messages carry line and column.
    JsonText,
    // A YAML document whose plain scalars the reader types by YAML's own rules (manifests,
    // parameter files): records may also be lists of their fields.
    YamlTyped,
    // A YAML document read into a tree whose plain scalars stay untyped (configuration
    // files, calculation requests): records are mappings only, a null where a record is
    // expected reads as an empty mapping, plain scalars are typed by what is expected.
    YamlUntyped,
};

struct ReadContext {
    Path path = Path::Tree;
    // Options for hand-edited files that hold secrets (off by default):
    // a message names only the kind of a wrong value or key ("string", "sequence"), never
    // its text (honoured by the readers of records, texts, sequences and maps);
    bool conceal_values = false;
    // every key of a record or map must be text: any other (a null, or a YAML key that
    // reads as a number) is refused as "expected a string key".
    bool text_keys = false;
};

struct ReadError {
    std::string message;
    uint32_t offset = NO_OFFSET;  // of the value that failed, in the source text

    // The message, with " at line L column C" where the document knows the position.
    std::string describe(const Document& doc) const;
};

// The words that name a value found in the input: "null", "boolean `true`",
// "integer `5`", "floating point `2.0`", "string \"x\"", "sequence", "map".
std::string found_words(ValueRef value);

// "string \"...\"" escaping: quotes, backslashes and non-printing characters escaped.
void append_debug_quoted(std::string& out, std::string_view text);

ReadError invalid_type(ValueRef value, std::string_view expected);
// The same, naming only the kind of the value where `ctx` conceals values.
ReadError invalid_type(ValueRef value, std::string_view expected, const ReadContext& ctx);
// A kind alone: "null", "boolean", "integer", "floating point", "string", "sequence", "map".
std::string_view kind_words(Kind kind);
ReadError invalid_type_words(ValueRef at, std::string_view found, std::string_view expected);
ReadError invalid_value(ValueRef at, std::string_view found, std::string_view expected);
ReadError invalid_length(ValueRef at, size_t count, std::string_view expected);
ReadError missing_field(ValueRef at, std::string_view name);
ReadError duplicate_field(ValueRef at, std::string_view name);
ReadError custom_error(ValueRef at, std::string message);
// A positional list with more elements than the `declared` it takes: from JSON text the
// extra element is "trailing characters" (at that element), from a typed YAML document
// "invalid length <size>, expected <declared> elements in sequence", elsewhere
// "invalid length <size>, expected fewer elements in array".
ReadError too_many_elements(ValueRef list, size_t declared, const ReadContext& ctx);

// "`A`", "`A` or `B`", "one of `A`, `B`, `C`".
std::string expected_names(const std::string_view* names, size_t count);
ReadError unknown_variant(ValueRef at, std::string_view name, const std::string_view* names,
                          size_t count);
ReadError unknown_field(ValueRef at, std::string_view name, const std::string_view* names,
                        size_t count);

}  // namespace codec
