#include "zinthctl_config/records.hpp"

namespace zinthctl_config::records {
namespace {

// A copy with every secret replaced by MASK; absent ones stay absent.
ZinthCtlConfig masked(const ZinthCtlConfig& config) {
    ZinthCtlConfig copy = config;
    for (auto& [name, context] : copy.contexts) {
        if (context.oidc && context.oidc->client_secret) context.oidc->client_secret = MASK;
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
