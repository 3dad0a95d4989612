#include "zinthctl_config/records.hpp"

#include <cctype>

namespace zinthctl_config::records {
namespace {

// A copy with every secret replaced by MASK; absent ones stay absent.
ZinthCtlConfig masked(const ZinthCtlConfig& config) {
    ZinthCtlConfig copy = config;
    for (auto& [name, context] : copy.contexts) {
        if (context.server) mask_url_password(*context.server);
        if (context.oidc) {
            mask_url_password(context.oidc->issuer);
            if (context.oidc->client_secret) context.oidc->client_secret = MASK;
        }
        if (context.auth && context.auth->token) context.auth->token = MASK;
    }
    return copy;
}

}  // namespace

// The password of a URL's user-info ("scheme://user:password@host") replaced by MASK in
// place; the user name and the rest of the URL stay. A URL without a password is unchanged.
// A password may hold "/", "?", "#", ":" or "@" as typed, so the user-info is taken to reach
// the last "@" (an "@" in a path or query goes with it), and the password to start at its
// first ":".
void mask_url_password(std::string& url) {
    const size_t at = url.rfind('@');
    if (at == std::string::npos) return;
    const size_t marker = url.find("://");
    const bool scheme = marker != std::string::npos && marker > 0 &&
                        std::isalpha(static_cast<unsigned char>(url[0])) &&
                        url.find_first_not_of(
                            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                            "0123456789+-.") == marker;
    const size_t colon = url.find(':', scheme ? marker + 3 : 0);
    if (colon >= at) return;
    url.replace(colon + 1, at - colon - 1, MASK);
}

void write_config(const ZinthCtlConfig& config, Form form, codec::Writer& out) {
    if (form == Form::Display) {
        codec::write(masked(config), out);
    } else {
        codec::write(config, out);
    }
}

}  // namespace zinthctl_config::records
