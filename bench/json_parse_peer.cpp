// The peer of bench/calculate.sh: nlohmann-json's bare parse of one JSON file, read whole.
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: json_parse_peer FILE\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    nlohmann::json value = nlohmann::json::parse(text);
    return value.is_object() ? 0 : 1;
}
