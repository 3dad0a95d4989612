/*
 * Runs the JSON reader over a copy of the body and returns either the document or the reader's
 * description of the failure.
 */
#include "oidc_client/json_text.hpp"

#include "codec/json.hpp"

namespace oidc_client {

std::expected<codec::Document, std::string> parse_json(std::string_view body) {
    codec::Document document;
    codec::TextError error;
    if (!codec::read_json(std::string(body), document, error))
        return std::unexpected(error.describe());
    return document;
}

}  // namespace oidc_client
