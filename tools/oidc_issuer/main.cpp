// oidc_issuer [--https CERT KEY] [--name value | --name=value | --switch ...]
// Prints the issuer URL as its first line on standard output, then serves until killed.
#include <cstdio>
#include <iostream>
#include <string>

#include "oidc_issuer/issuer.hpp"

int main(int argc, char** argv) {
    oidc_issuer::Options options;
    std::optional<std::string> cert, key;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (!arg.starts_with("--")) {
            std::cerr << "oidc_issuer: unexpected argument " << arg << "\n";
            return 2;
        }
        std::string name = arg.substr(2), value;
        if (size_t eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        } else if (name == "https" && i + 2 < argc) {
            cert = argv[++i];
            key = argv[++i];
            continue;
        } else if (i + 1 < argc && !std::string_view(argv[i + 1]).starts_with("--")) {
            value = argv[++i];
        }
        if (!options.set(name, value)) {
            std::cerr << "oidc_issuer: bad option --" << name << "\n";
            return 2;
        }
    }
    oidc_issuer::Issuer issuer(options, cert, key);
    if (!issuer.bind()) {
        std::cerr << "oidc_issuer: cannot listen on 127.0.0.1 (certificate or key unreadable?)\n";
        return 1;
    }
    std::cout << issuer.issuer_url() << std::endl;
    issuer.serve();
    return 0;
}
