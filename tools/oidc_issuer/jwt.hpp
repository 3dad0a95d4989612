// Unsigned test tokens, shared by the stand-in issuer and the tests that read its tokens.
#pragma once

#include <string>
#include <string_view>

#include "zinth_commons/base64.hpp"

namespace oidc_issuer {

// "header.payload.signature": {"alg":"none","typ":"JWT"}, the payload, a dummy signature.
inline std::string unsigned_jwt(std::string_view payload_json) {
    using zinth_commons::base64::Alphabet;
    return zinth_commons::base64::encode(R"({"alg":"none","typ":"JWT"})", Alphabet::UrlSafe) + "." +
           zinth_commons::base64::encode(payload_json, Alphabet::UrlSafe) + ".c2lnbmF0dXJl";
}

}  // namespace oidc_issuer
