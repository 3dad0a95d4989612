#include "zinth_commons/utf8.hpp"

#include <cstdint>

namespace zinth_commons::utf8 {

namespace {

// The length of the sequence a lead byte starts, 0 when it cannot start one.
size_t sequence_length(uint8_t lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// The allowed range of the byte after the lead; narrower for the leads that would
// otherwise give overlong forms, surrogates or values beyond U+10FFFF.
bool second_byte_fits(uint8_t lead, uint8_t byte) {
    switch (lead) {
        case 0xE0:
            return byte >= 0xA0 && byte <= 0xBF;
        case 0xED:
            return byte >= 0x80 && byte <= 0x9F;
        case 0xF0:
            return byte >= 0x90 && byte <= 0xBF;
        case 0xF4:
            return byte >= 0x80 && byte <= 0x8F;
        default:
            return byte >= 0x80 && byte <= 0xBF;
    }
}

bool continuation(uint8_t byte) {
    return byte >= 0x80 && byte <= 0xBF;
}

}  // namespace

std::string Utf8Error::message() const {
    if (error_length) {
        return "invalid utf-8 sequence of " + std::to_string(*error_length) + " bytes from index " +
               std::to_string(valid_up_to);
    }
    return "incomplete utf-8 byte sequence from index " + std::to_string(valid_up_to);
}

std::optional<Utf8Error> validate(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        auto lead = static_cast<uint8_t>(bytes[i]);
        size_t length = sequence_length(lead);
        if (length == 0) return Utf8Error{i, 1};
        for (size_t k = 1; k < length; ++k) {
            if (i + k >= bytes.size()) return Utf8Error{i, std::nullopt};
            auto byte = static_cast<uint8_t>(bytes[i + k]);
            bool fits = k == 1 ? second_byte_fits(lead, byte) : continuation(byte);
            if (!fits) return Utf8Error{i, k};
        }
        i += length;
    }
    return std::nullopt;
}

}  // namespace zinth_commons::utf8
