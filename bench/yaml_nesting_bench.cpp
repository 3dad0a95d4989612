// Peak memory of reading YAML made of nesting: deep runs that must be refused early, and
// wide or repeated flow collections that libfyaml holds whole. Prints the peak rise of one
// read against the input size, for our reader and for libfyaml's bare event stream.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.hpp"
#include "codec/yaml.hpp"

namespace {

std::string repeat_to(std::string_view piece, size_t size) {
    std::string out;
    out.reserve(size + piece.size());
    while (out.size() < size) out += piece;
    return out;
}

std::string wide_list(size_t size) {
    std::string out = "[" + repeat_to("0, ", size - 2);
    out += "0]";
    return out;
}

struct Shape {
    const char* name;
    std::string (*make)(size_t);
    size_t largest;  // libfyaml holds wide flow whole; keep those runs small
};

constexpr size_t MB = 1'000'000;

void report(const Shape& shape, size_t size, bool bare_parser) {
    std::printf("%-22s %-9s %6.1f MB  ", shape.name, bare_parser ? "libfyaml" : "reader",
                size / 1e6);
    std::fflush(stdout);
    size_t peak =
        bench::peak_memory_of([&] { return shape.make(size); },
                              [&](std::string& text) {
                                  if (bare_parser) {
                                      bench::libfyaml_events(text);
                                      return;
                                  }
                                  codec::Document doc;
                                  codec::TextError error;
                                  bool ok = codec::read_yaml(std::move(text), doc, error);
                                  // Printed by the measuring child process.
                                  std::printf("%-32s", ok ? "read" : error.message.c_str());
                                  std::fflush(stdout);
                              });
    if (bare_parser) std::printf("%-32s", "");
    std::printf("peak %8.1f MB  (%6.1f x input)\n", peak / 1e6,
                static_cast<double>(peak) / static_cast<double>(size));
}

}  // namespace

int main() {
    const std::vector<Shape> shapes = {
        {"unclosed [", [](size_t n) { return std::string(n, '['); }, 20 * MB},
        {"unclosed { a:", [](size_t n) { return repeat_to("{a: ", n); }, 20 * MB},
        {"unclosed [ per line", [](size_t n) { return repeat_to("[\n", n); }, 20 * MB},
        {"nested block lists", [](size_t n) { return repeat_to("- ", n); }, 20 * MB},
        {"wide flow list", wide_list, 1 * MB},
        {"repeated [[[[]]]]", [](size_t n) { return repeat_to("[[[[]]]]", n); }, 1 * MB},
    };
    for (const Shape& shape : shapes) {
        for (size_t size : {1 * MB, 20 * MB}) {
            if (size > shape.largest) continue;
            report(shape, size, false);
            if (size == MB) report(shape, size, true);
        }
    }
}
