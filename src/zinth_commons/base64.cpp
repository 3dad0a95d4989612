/*
 * Turns bytes into base64 text and back, in an alphabet chosen per call. Encoding maps groups of
 * three bytes to four characters and finishes a tail of one or two bytes separately. Decoding
 * first checks the characters, then the length and padding, and then gathers bits into bytes, so
 * its last loop can index the value table without further tests. The tables are computed from the
 * alphabet strings at compile time, and calls share no mutable state.
 */
#include "zinth_commons/base64.hpp"

#include <array>

namespace zinth_commons::base64 {

namespace {

constexpr std::string_view STANDARD_CHARS =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view URL_SAFE_CHARS =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr uint8_t NOT_IN_ALPHABET = 0xFF;

std::string_view chars_of(Alphabet alphabet) {
    return alphabet == Alphabet::Standard ? STANDARD_CHARS : URL_SAFE_CHARS;
}

// Inverts an alphabet: for the standard one 'A' gives 0 and '/' gives 63. Other bytes keep 0xFF,
// which no 6-bit value can equal. The cast matters because char may be signed and would give a
// negative index.
constexpr std::array<uint8_t, 256> reverse_table(std::string_view chars) {
    std::array<uint8_t, 256> table{};
    table.fill(NOT_IN_ALPHABET);
    for (size_t i = 0; i < chars.size(); ++i) {
        table[static_cast<uint8_t>(chars[i])] = static_cast<uint8_t>(i);
    }
    return table;
}

constexpr std::array<uint8_t, 256> STANDARD_VALUES = reverse_table(STANDARD_CHARS);
constexpr std::array<uint8_t, 256> URL_SAFE_VALUES = reverse_table(URL_SAFE_CHARS);

const std::array<uint8_t, 256>& values_of(Alphabet alphabet) {
    return alphabet == Alphabet::Standard ? STANDARD_VALUES : URL_SAFE_VALUES;
}

std::unexpected<DecodeError> fail(DecodeError::Kind kind, size_t offset) {
    return std::unexpected(DecodeError{kind, offset});
}

// Splits the text into its data characters and checks the padding that follows them.
// Returns the number of data characters.
std::expected<size_t, DecodeError> data_length(std::string_view text, Alphabet alphabet) {
    size_t data = text.size();
    while (data > 0 && text[data - 1] == '=') --data;
    size_t padding = text.size() - data;
    size_t remainder = data % 4;
    // Four characters carry three bytes, so a tail of 2 or 3 characters holds 1 or 2 bytes, but a
    // single one has 6 bits, less than a byte. Here data is at least 1, so data - 1 cannot wrap.
    if (remainder == 1) return fail(DecodeError::Kind::InvalidLength, data - 1);
    if (alphabet == Alphabet::UrlSafe) {
        if (padding != 0) return fail(DecodeError::Kind::InvalidPadding, data);
        return data;
    }
    // "TQ" leaves remainder 2 and needs two pads, "TWE" leaves 3 and needs one; empty text needs
    // none.
    size_t needed = remainder == 0 ? 0 : 4 - remainder;
    if (padding != needed) return fail(DecodeError::Kind::InvalidPadding, data);
    return data;
}

}  // namespace

std::string encode(const uint8_t* data, size_t size, Alphabet alphabet) {
    std::string_view chars = chars_of(alphabet);
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        uint32_t group = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
        out.push_back(chars[(group >> 18) & 63]);
        out.push_back(chars[(group >> 12) & 63]);
        out.push_back(chars[(group >> 6) & 63]);
        out.push_back(chars[group & 63]);
    }
    size_t rest = size - i;
    if (rest == 0) return out;
    // The missing bytes count as zero bits, which decode insists on: the single byte 0x4D gives
    // indexes 19 and 16, so "TQ", then "==".
    uint32_t group = uint32_t{data[i]} << 16;
    if (rest == 2) group |= uint32_t{data[i + 1]} << 8;
    out.push_back(chars[(group >> 18) & 63]);
    out.push_back(chars[(group >> 12) & 63]);
    if (rest == 2) out.push_back(chars[(group >> 6) & 63]);
    if (alphabet == Alphabet::Standard) out.append(rest == 1 ? "==" : "=");
    return out;
}

std::string encode(std::string_view bytes, Alphabet alphabet) {
    return encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), alphabet);
}

std::expected<std::vector<uint8_t>, DecodeError> decode(std::string_view text, Alphabet alphabet) {
    const auto& values = values_of(alphabet);
    // A character outside the alphabet is reported first, wherever it stands.
    size_t first_pad = text.find('=');
    size_t scan_end = first_pad == std::string_view::npos ? text.size() : first_pad;
    for (size_t i = 0; i < scan_end; ++i) {
        if (values[static_cast<uint8_t>(text[i])] == NOT_IN_ALPHABET) {
            return fail(DecodeError::Kind::InvalidByte, i);
        }
    }
    // The error points at the first "=", not at what follows it: "TQ=a" fails at offset 2.
    for (size_t i = scan_end; i < text.size(); ++i) {
        if (text[i] != '=') return fail(DecodeError::Kind::InvalidByte, first_pad);
    }
    auto data = data_length(text, alphabet);
    if (!data) return std::unexpected(data.error());

    std::vector<uint8_t> out;
    out.reserve(*data * 3 / 4);
    uint32_t bits = 0;
    int held = 0;
    for (size_t i = 0; i < *data; ++i) {
        bits = (bits << 6) | values[static_cast<uint8_t>(text[i])];
        held += 6;
        if (held >= 8) {
            held -= 8;
            out.push_back(static_cast<uint8_t>(bits >> held));
            // Drops the bits already written, so at most 4 stay held and the shift cannot
            // overflow. For "TQ", 19 and 16 make 1232; 1232 >> 4 is 77 and the low 4 bits are 0.
            // "TR" would leave 1 and be refused below.
            bits &= (1u << held) - 1;
        }
    }
    if (bits != 0) return fail(DecodeError::Kind::InvalidLastSymbol, *data - 1);
    return out;
}

}  // namespace zinth_commons::base64
