// Reading and writing helpers shared by the node-model tests.
#pragma once

#include <expected>
#include <fstream>
#include <sstream>
#include <string>

#include "codec/codec.hpp"
#include "codec/json.hpp"
#include "codec/yaml.hpp"

namespace zinth_test {

using codec::Path;

// Reads `text` on one input path. JSON text is used for the tree and JSON paths, YAML text
// for the two YAML paths. The error is the reader's message without a position.
template <class T>
std::expected<T, std::string> read_on(Path path, const std::string& text) {
    codec::Document doc;
    codec::TextError text_error;
    bool parsed = false;
    switch (path) {
        case Path::Tree:
        case Path::JsonText:
            parsed = codec::read_json(text, doc, text_error);
            break;
        case Path::YamlTyped:
            parsed = codec::read_yaml(text, doc, text_error);
            break;
        case Path::YamlUntyped:
            parsed = codec::read_yaml(text, doc, text_error, {codec::Scalars::Untyped});
            break;
    }
    if (!parsed) return std::unexpected("text error: " + text_error.message);
    auto value = codec::read<T>(doc.root(), codec::ReadContext{path});
    if (!value) return std::unexpected(value.error().message);
    return std::move(*value);
}

// The message of a failed read, or "ok".
template <class T>
std::string message_on(Path path, const std::string& text) {
    auto value = read_on<T>(path, text);
    return value ? std::string("ok") : value.error();
}

inline std::string json(const auto& value) {
    return codec::write_json(value);
}

inline std::string data_file(const std::string& name) {
    std::ifstream in(std::string(ZINTH_TEST_DATA) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace zinth_test
