/*
 * Writes and reads a secret as a text field. A redacting sink gets the placeholder before
 * written_text is even called; any other writer gets its text, or its failure goes to the sink.
 * Reading accepts text alone and passes it to read_text.
 */
#include "zinth_commons/secret_codec.hpp"

namespace codec {

void Schema<zinth_commons::encryption::EncryptedString>::write(const EncryptedString& value,
                                                               Writer& out) {
    using namespace zinth_commons::encryption;
    auto* sink = dynamic_cast<SecretSink*>(&out);
    if (sink && sink->redacts_secrets()) {
        out.text(REDACTED);
        return;
    }
    auto text = written_text(value);
    if (text) {
        out.text(*text);
        return;
    }
    if (!sink) stop_program("cannot write a secret field: " + text.error().message());
    sink->secret_write_failed(text.error().message());
    // Fills the field's place so the output keeps its shape; checked_write returns the failure
    // afterwards.
    out.null();
}

Read<zinth_commons::encryption::EncryptedString>
Schema<zinth_commons::encryption::EncryptedString>::read(ValueRef value, const ReadContext&) {
    if (!value.is_text()) {
        return std::unexpected(invalid_type_words(value, kind_words(value.kind()), "a string"));
    }
    auto secret = zinth_commons::encryption::read_text(std::string(value.as_text()));
    if (!secret) return std::unexpected(custom_error(value, secret.error().message()));
    return std::move(*secret);
}

}  // namespace codec
