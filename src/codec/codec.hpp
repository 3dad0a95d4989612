// Writing and reading declared values in every form.
#pragma once

#include <string>

#include "codec/json.hpp"
#include "codec/record.hpp"
#include "codec/schema.hpp"
#include "codec/yaml.hpp"

namespace codec {

// `capacity`, when the text's size can be told ahead, is reserved so that the text is written
// into one buffer rather than one that grows.
template <class T>
std::string write_json(const T& value, size_t capacity = 0) {
    std::string out;
    out.reserve(capacity);
    JsonWriter writer(out, false);
    write(value, writer);
    return out;
}

template <class T>
std::string write_json_pretty(const T& value) {
    std::string out;
    JsonWriter writer(out, true);
    write(value, writer);
    return out;
}

template <class T>
std::string write_yaml(const T& value) {
    std::string out;
    YamlWriter writer(out);
    write(value, writer);
    return out;
}

// A failure to read text into a declared value: either the text is not JSON/YAML, or its
// tree does not fit the type. `message` has the position appended where the path gives one.
struct TextReadError {
    std::string message;
    Position position;
    std::string excerpt;  // YAML only
    // The text was read as JSON or YAML; its tree does not fit the type (a reader that may take
    // the text in another form tries it only when this is false).
    bool in_tree = false;
};

// Reads JSON text: a repeated field is "duplicate field", every message gets
// " at line L column C". The tree keeps only what T reads (see ReadShape).
template <class T>
std::expected<T, TextReadError> read_json_text(std::string text) {
    Document doc;
    TextError text_error;
    if (!read_json(std::move(text), doc, text_error, MAX_DEPTH, read_shape_of<T>))
        return std::unexpected(TextReadError{text_error.describe(), text_error.position, {}});
    auto value = read<T>(doc.root(), ReadContext{Path::JsonText});
    if (!value)
        return std::unexpected(TextReadError{
            value.error().describe(doc), doc.position_of(value.error().offset), {}, true});
    return std::move(*value);
}

// Reads one YAML document. Typed: plain scalars are typed by YAML's rules (records may
// also be lists of their fields). Untyped: plain scalars are typed by what the record
// expects, records are mappings only, and a null where a record is expected is an empty
// mapping. Messages get " at line L column C" and the source excerpt.
template <class T>
std::expected<T, TextReadError> read_yaml_text(std::string text, Path path = Path::YamlTyped) {
    Document doc;
    TextError text_error;
    YamlOptions options;
    options.scalars = path == Path::YamlUntyped ? Scalars::Untyped : Scalars::Typed;
    if (!read_yaml(std::move(text), doc, text_error, options))
        return std::unexpected(
            TextReadError{text_error.describe(), text_error.position, text_error.excerpt});
    auto value = read<T>(doc.root(), ReadContext{path});
    if (!value) {
        uint32_t offset = value.error().offset;
        std::string excerpt =
            offset == NO_OFFSET ? std::string() : excerpt_at(doc.source(), offset);
        return std::unexpected(TextReadError{value.error().describe(doc), doc.position_of(offset),
                                             std::move(excerpt), true});
    }
    return std::move(*value);
}

}  // namespace codec
