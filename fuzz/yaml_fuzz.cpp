// Fuzzes the YAML reader in both scalar modes; whatever it reads must be written by the YAML
// writer as text that reads back (typed) to the same tree.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "codec/value.hpp"
#include "codec/yaml.hpp"

namespace {

// A sequence or mapping key stands in the tree without its content (see codec::Flag::LIST_KEY),
// and a number beyond a double is kept unconverted (codec::Kind::OutOfRange, written as null):
// a tree holding either cannot be written back as it was read.
bool written_as_read(const codec::Node& node) {
    return !codec::is_container_key(node) && node.kind != codec::Kind::OutOfRange;
}

void check_round_trip(const codec::Document& doc) {
    if (!std::all_of(doc.nodes().begin(), doc.nodes().end(), written_as_read)) return;
    std::string yaml = codec::to_yaml(doc.root());
    codec::Document back;
    codec::TextError error;
    if (!codec::read_yaml(yaml, back, error)) std::abort();
    if (!codec::equal(doc.root(), back.root())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    for (codec::Scalars scalars : {codec::Scalars::Typed, codec::Scalars::Untyped}) {
        codec::YamlOptions options;
        options.scalars = scalars;
        options.max_nodes = 200'000;  // keeps each run short; the bound itself is tested too
        std::vector<codec::Document> docs;
        codec::TextError error;
        if (!codec::read_yaml_stream(text, docs, error, options)) {
            if (error.message.empty()) std::abort();
            continue;
        }
        for (const codec::Document& doc : docs) check_round_trip(doc);
    }
    return 0;
}

// libfyaml 0.7.12 loses a 2 KiB buffer on some malformed input (seen with its bare event loop);
// that is the library's and is not reported.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfyaml.so";
}
