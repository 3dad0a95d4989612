// The peer of bench/calculate.sh: nlohmann-json's bare parse of one JSON file, read whole in one
// call (so that the time is the parse's, not a slow way of reading the file).
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: json_parse_peer FILE\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
    if (!in) {
        std::cerr << "cannot open " << argv[1] << "\n";
        return 2;
    }
    std::string text(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0);
    if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 2;
    }
    nlohmann::json value = nlohmann::json::parse(text);
    return value.is_object() ? 0 : 1;
}
