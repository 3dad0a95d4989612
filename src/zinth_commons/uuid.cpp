/*
 * Converts between UUID text and 16 bytes. parse_uuid picks the form by length alone, checks and
 * strips the braces or prefix, and leaves the digits to read_digits, which gets an offset so that
 * positions in errors refer to the text as it was given. Failures come back as message strings,
 * with no partly filled value.
 */
#include "zinth_commons/uuid.hpp"

namespace zinth_commons {
namespace {

constexpr std::string_view URN_PREFIX = "urn:uuid:";
constexpr size_t HYPHENATED_LENGTH = 36;

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Indexes count from the start of the hyphenated form, after a brace or prefix has been cut off.
bool is_hyphen_place(size_t index) {
    return index == 8 || index == 13 || index == 18 || index == 23;
}

// `position` counts characters of the whole input from 1, as a person reads them.
std::string invalid_character(char found, size_t position) {
    // Control characters are shown as a hex escape so that they can't disturb the terminal: a tab
    // (0x09) appears as \x09.
    std::string shown = static_cast<unsigned char>(found) < 0x20 || found == 0x7f
                            ? std::string("\\x") + "0123456789abcdef"[(found >> 4) & 0xf] +
                                  "0123456789abcdef"[found & 0xf]
                            : std::string(1, found);
    return "invalid character: expected [0-9a-fA-F], found `" + shown + "` at " +
           std::to_string(position);
}

// Reads hex digits into the 16 bytes, skipping hyphens where `hyphenated` puts them;
// `offset` is where `text` starts in the whole input.
std::expected<Uuid, std::string> read_digits(std::string_view text, bool hyphenated,
                                             size_t offset) {
    // The bytes start at zero, which the OR below depends on.
    Uuid uuid;
    size_t nibble = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (hyphenated && is_hyphen_place(i)) {
            if (text[i] != '-')
                return std::unexpected("invalid group layout: expected `-` at " +
                                       std::to_string(offset + i + 1) + ", found `" +
                                       std::string(1, text[i]) + "`");
            continue;
        }
        int value = hex_value(text[i]);
        if (value < 0) return std::unexpected(invalid_character(text[i], offset + i + 1));
        // The first digit of a pair fills the high half and the second the low half: "a5" gives
        // 0xA0, then 0xA5. Callers pass 32 characters without hyphens or 36 with four hyphen
        // places, so nibble ends at 32 and the index stays within the 16 bytes.
        uuid.bytes[nibble / 2] |= static_cast<uint8_t>(nibble % 2 == 0 ? value << 4 : value);
        ++nibble;
    }
    return uuid;
}

}  // namespace

std::string Uuid::to_string() const {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    out.reserve(HYPHENATED_LENGTH);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens go before bytes 4, 6, 8 and 10, which puts them at text indexes 8, 13, 18 and
        // 23, where is_hyphen_place expects them.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += DIGITS[bytes[i] >> 4];
        out += DIGITS[bytes[i] & 0x0F];
    }
    return out;
}

std::expected<Uuid, std::string> parse_uuid(std::string_view text) {
    switch (text.size()) {
        case 32:
            // Without hyphen places, a "-" in this form is reported as an invalid character.
            return read_digits(text, false, 0);
        case HYPHENATED_LENGTH:
            return read_digits(text, true, 0);
        case HYPHENATED_LENGTH + 2:
            if (text.front() != '{' || text.back() != '}')
                return std::unexpected(std::string(
                    "invalid braces: expected the hyphenated form between `{` and `}`"));
            // The offset of 1 stands for the opening brace: a wrong first digit is reported at
            // position 2.
            return read_digits(text.substr(1, HYPHENATED_LENGTH), true, 1);
        case HYPHENATED_LENGTH + URN_PREFIX.size():
            if (!text.starts_with(URN_PREFIX))
                return std::unexpected(
                    std::string("invalid prefix: expected `urn:uuid:` before the hyphenated form"));
            // The prefix has 9 characters, so this case is length 45 and a wrong first digit is
            // reported at position 10.
            return read_digits(text.substr(URN_PREFIX.size()), true, URN_PREFIX.size());
        default:
            return std::unexpected("invalid length: expected 32, 36, 38 or 45 characters, found " +
                                   std::to_string(text.size()));
    }
}

}  // namespace zinth_commons
