// The two ways JSON text is read into declared values, for tests that compare them: through
// the value tree, and straight from the text.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "codec/codec.hpp"

namespace test {

// Text to tree, then tree to value, as JSON text is read when the direct read gives nothing.
template <class T>
std::optional<T> read_by_tree(const std::string& text) {
    codec::Document doc;
    codec::TextError error;
    if (!codec::read_json(text, doc, error)) return std::nullopt;
    auto value = codec::read<T>(doc.root(), codec::ReadContext{codec::Path::JsonText});
    if (!value) return std::nullopt;
    return std::move(*value);
}

// The direct read as the program makes it: one pool of texts and one arena of boxes.
template <class T>
std::optional<T> read_direct(const std::string& text) {
    codec::SharedTextPool pool;
    codec::BoxArena boxes;
    codec::ReadContext ctx{codec::Path::JsonText};
    ctx.shared_texts = &pool;
    ctx.boxes = &boxes;
    return codec::read_json_direct<T>(text, ctx);
}

}  // namespace test
