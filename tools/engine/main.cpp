// engine [--https CERT KEY] [--name value | --name=value | --switch ...]
// Prints the server URL as its first line on standard output, then serves until killed.
#include <iostream>

#include "engine/engine.hpp"

int main(int argc, char** argv) {
    auto command_line = standin::parse_command_line(argc, argv);
    if (!command_line) {
        std::cerr << "engine: " << command_line.error() << "\n";
        return 2;
    }
    engine::Engine engine(engine::Options{}, command_line->tls);
    return standin::run_program("engine", engine.server(), *command_line,
                                [&engine] { return engine.base_url(); });
}
