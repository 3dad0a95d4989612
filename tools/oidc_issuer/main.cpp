// oidc_issuer [--https CERT KEY] [--name value | --name=value | --switch ...]
// Prints the issuer URL as its first line on standard output, then serves until killed.
#include <iostream>

#include "oidc_issuer/issuer.hpp"

int main(int argc, char** argv) {
    auto command_line = standin::parse_command_line(argc, argv);
    if (!command_line) {
        std::cerr << "oidc_issuer: " << command_line.error() << "\n";
        return 2;
    }
    oidc_issuer::Issuer issuer(oidc_issuer::Options{}, command_line->tls);
    return standin::run_program("oidc_issuer", issuer.server(), *command_line,
                                [&issuer] { return issuer.issuer_url(); });
}
