#include "zinth_client/json_value.hpp"

#include <unordered_map>
#include <vector>

#include "codec/json.hpp"
#include "codec/yaml.hpp"

namespace zinth_client {

namespace {

// A map that repeats a key (only JSON text does): each key once, at its first place, with its
// last value. The places are found through a hash map, so a long map costs linear time.
std::optional<codec::ReadError> copy_map_with_repeats(codec::ValueRef map, codec::Writer& out) {
    std::vector<std::pair<std::string_view, codec::ValueRef>> entries;
    entries.reserve(map.size());
    std::unordered_map<std::string_view, size_t> places;
    places.reserve(map.size());
    for (auto entry : map.entries()) {
        if (auto error = codec::detail::non_text_key(entry.key, "a string")) return error;
        auto [place, added] = places.try_emplace(entry.name(), entries.size());
        if (added) {
            entries.emplace_back(entry.name(), entry.value);
        } else {
            entries[place->second].second = entry.value;
        }
    }
    out.begin_map(entries.size());
    for (auto& [name, value] : entries) {
        out.key(name);
        if (auto error = copy_as_json(value, out)) return error;
    }
    out.end_map();
    return std::nullopt;
}

// Entries in their order; the first bad key or value, in that order, is the error.
std::optional<codec::ReadError> copy_map(codec::ValueRef map, codec::Writer& out) {
    if (map.has_repeated_key()) return copy_map_with_repeats(map, out);
    out.begin_map(map.size());
    for (auto entry : map.entries()) {
        if (auto error = codec::detail::non_text_key(entry.key, "a string")) return error;
        out.key(entry.name());
        if (auto error = copy_as_json(entry.value, out)) return error;
    }
    out.end_map();
    return std::nullopt;
}

// A node as the tree builder makes it: no position, no flags, a non-negative integer
// unsigned; texts appended to `texts`.
codec::Node built_node(const codec::Node& from, std::string_view source_texts, std::string& texts) {
    codec::Node node{};
    node.kind = from.kind;
    node.offset = codec::NO_OFFSET;
    switch (from.kind) {
        case codec::Kind::Null:
            break;
        case codec::Kind::Bool:
            node.boolean = from.boolean;
            break;
        case codec::Kind::Unsigned:
            node.unsigned_ = from.unsigned_;
            break;
        case codec::Kind::Signed:
            if (from.signed_ >= 0) {
                node.kind = codec::Kind::Unsigned;
                node.unsigned_ = static_cast<uint64_t>(from.signed_);
            } else {
                node.signed_ = from.signed_;
            }
            break;
        case codec::Kind::Float:
            node.float_ = from.float_;
            break;
        case codec::Kind::Text:
            node.text.start = static_cast<uint32_t>(texts.size());
            node.text.size = from.text.size;
            texts.append(source_texts.substr(from.text.start, from.text.size));
            break;
        case codec::Kind::List:
        case codec::Kind::Map:
        case codec::Kind::Deep:  // never copied: see copy_exact
        case codec::Kind::OutOfRange:
        case codec::Kind::JsonText:
            node.container = from.container;
            break;
    }
    return node;
}

// A value of a document that is exactly the JSON value it denotes (see
// Document::exact_json) is copied node by node: the tree builder would make the same nodes,
// one call and one reallocation at a time. None where the value holds a value nested too
// deeply or a number out of range, which the copy through the tree builder refuses, or a JSON
// text, which it unfolds.
std::optional<codec::Document> copy_exact(codec::ValueRef value) {
    const std::vector<codec::Node>& nodes = value.document()->nodes();
    std::string_view source_texts = value.document()->texts();
    size_t begin = value.index();
    size_t end = begin + codec::span_of(nodes[begin]);
    size_t text_bytes = 0;
    for (size_t i = begin; i < end; ++i) {
        if (nodes[i].kind == codec::Kind::Text) text_bytes += nodes[i].text.size;
        codec::Kind kind = nodes[i].kind;
        if (kind == codec::Kind::Deep || kind == codec::Kind::OutOfRange ||
            kind == codec::Kind::JsonText)
            return std::nullopt;
    }
    codec::Document doc;
    doc.nodes().reserve(end - begin);
    doc.texts().reserve(text_bytes);
    for (size_t i = begin; i < end; ++i)
        doc.nodes().push_back(built_node(nodes[i], source_texts, doc.texts()));
    return doc;
}

}  // namespace

std::optional<codec::ReadError> copy_as_json(codec::ValueRef value, codec::Writer& out) {
    switch (value.kind()) {
        case codec::Kind::Map:
            return copy_map(value, out);
        case codec::Kind::List:
            out.begin_list(value.size());
            for (codec::ValueRef item : value.items()) {
                if (auto error = copy_as_json(item, out)) return error;
            }
            out.end_list();
            return std::nullopt;
        case codec::Kind::Deep:
        case codec::Kind::OutOfRange:
            return codec::invalid_type(value, "any valid JSON value");
        case codec::Kind::JsonText:
            codec::write_json_text(value.as_text(), out);
            return std::nullopt;
        case codec::Kind::Text:
            if (value.plain()) {
                codec::Document typed = codec::resolve_plain_scalar(value.as_text());
                if (typed.root().kind() == codec::Kind::OutOfRange) {
                    return codec::invalid_type(value, "any valid JSON value");
                }
                codec::write_value(typed.root(), out);
                return std::nullopt;
            }
            [[fallthrough]];
        default:
            codec::write_value(value, out);
            return std::nullopt;
    }
}

JsonValue::JsonValue() {
    codec::TreeBuilder builder;
    builder.null();
    doc_ = builder.finish();
}

codec::Read<JsonValue> JsonValue::from(codec::ValueRef value) {
    // A JSON text is kept as it is: its tree would take many times its size.
    if (value.kind() == codec::Kind::JsonText) {
        codec::Document doc;
        std::string_view text = value.as_text();
        doc.texts().assign(text);
        codec::Node& node = doc.nodes().emplace_back();
        node = codec::Node{};
        node.kind = codec::Kind::JsonText;
        node.offset = codec::NO_OFFSET;
        node.text.start = 0;
        node.text.size = static_cast<uint32_t>(text.size());
        return JsonValue(std::move(doc));
    }
    if (value.document()->exact_json()) {
        if (auto copy = copy_exact(value)) return JsonValue(std::move(*copy));
    }
    codec::TreeBuilder builder;
    if (auto error = copy_as_json(value, builder)) return std::unexpected(std::move(*error));
    return JsonValue(builder.finish());
}

}  // namespace zinth_client
