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

std::optional<std::string> string_member(codec::ValueRef object, std::string_view name) {
    if (!object.valid() || !object.is_map()) return std::nullopt;
    codec::ValueRef member = object.find(name);
    if (!member.valid() || !member.is_text()) return std::nullopt;
    return std::string(member.as_text());
}

std::optional<uint64_t> unsigned_member(codec::ValueRef object, std::string_view name) {
    if (!object.valid() || !object.is_map()) return std::nullopt;
    codec::ValueRef member = object.find(name);
    if (!member.valid() || member.kind() != codec::Kind::Unsigned) return std::nullopt;
    return member.as_unsigned();
}

}  // namespace oidc_client
