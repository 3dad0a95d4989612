#include "zinthctl_config/records.hpp"

namespace zinthctl_config::records {
namespace {

// The password of a URL's user-info ("scheme://user:password@host") replaced by MASK in
// place; the user name and the rest of the URL stay. A URL without a password is unchanged.
void mask_url_password(std::string& url) {
    size_t marker = url.find("://");
    size_t authority = marker == std::string::npos ? 0 : marker + 3;
    size_t end = url.find_first_of("/?#", authority);
    if (end == std::string::npos) end = url.size();
    std::string_view user_info = std::string_view(url).substr(authority, end - authority);
    size_t at = user_info.rfind('@');
    if (at == std::string_view::npos) return;
    size_t colon = user_info.substr(0, at).find(':');
    if (colon == std::string_view::npos) return;
    url.replace(authority + colon + 1, at - colon - 1, MASK);
}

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

void write_config(const ZinthCtlConfig& config, Form form, codec::Writer& out) {
    if (form == Form::Display) {
        codec::write(masked(config), out);
    } else {
        codec::write(config, out);
    }
}

}  // namespace zinthctl_config::records
