// Reads arbitrary text as the commands read their input files: as the manifests of `apply -f`
// and as the calculation request of `calculate -f`, from JSON text and from YAML. Nothing may
// end the program, whatever the text holds; a text that does not read must give the message the
// command prints, not empty, and UTF-8 as the text it quotes is.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "api_types/calculation.hpp"
#include "zinth_commons/utf8.hpp"
#include "zinthctl/manifest/documents.hpp"

namespace {

void check_message(std::string_view message) {
    if (message.empty() || zinth_commons::utf8::validate(message)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // The commands refuse a text that is not UTF-8 before reading it.
    if (zinth_commons::utf8::validate(text)) return 0;

    size_t manifests = 0;
    auto read = zinthctl::manifest::read_manifests(
        text, [&](zinthctl::manifest::Manifest&&) { ++manifests; });
    if (!read) {
        check_message(read.error().text());
    } else if (manifests == 0) {
        std::abort();  // a reading that succeeds has read at least one document
    }

    auto from_json = api_types::read_calculation_json(text);
    if (!from_json) check_message(from_json.error().message);
    auto from_yaml = api_types::read_calculation_yaml(text);
    if (!from_yaml) check_message(from_yaml.error().message);
    return 0;
}

// libfyaml 0.7.12 loses a 2 KiB buffer on some malformed input (seen with its bare event loop);
// that is the library's and is not reported.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfyaml.so";
}
