#include "zinth_commons/redaction.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

#include "codec/json.hpp"
#include "codec/json_scan.hpp"
#include "codec/utf8.hpp"
#include "zinth_commons/utf8.hpp"

namespace zinth_commons {
namespace {

// The JSON string content of `text`, as a JSON writer escapes it.
std::string json_escaped(std::string_view text) {
    std::string quoted;
    codec::append_quoted(quoted, text);
    return quoted.substr(1, quoted.size() - 2);
}

// Every form in which a secret may come back: as sent, JSON-escaped (a request body echoed
// inside an answer) and escaped twice (that echo quoted once more). The longest go first,
// so no shorter form splits a longer one.
std::vector<std::string> secret_forms(const std::vector<std::string>& secrets) {
    std::vector<std::string> forms;
    for (const std::string& secret : secrets) {
        if (secret.empty()) continue;
        std::string once = json_escaped(secret);
        std::string twice = json_escaped(once);
        forms.push_back(secret);
        forms.push_back(std::move(once));
        forms.push_back(std::move(twice));
    }
    std::sort(forms.begin(), forms.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
    return forms;
}

// Replaces every occurrence of `form` in one pass over the text.
void replace_all(std::string& text, std::string_view form) {
    size_t at = text.find(form);
    if (at == std::string::npos) return;
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    for (; at != std::string::npos; at = text.find(form, from)) {
        out.append(text, from, at - from);
        out += REDACTED;
        from = at + form.size();
    }
    out.append(text, from);
    text = std::move(out);
}

// A byte that no UTF-8 text holds: a decoded reference to a character not known here, which
// stands for any one character of a secret.
constexpr char ANY_CHARACTER = '\xFF';
// JSON inside JSON inside an HTML page, and one more.
constexpr int DECODED_LAYERS = 4;

// The value of the `digits` hex digits at `at`, or nothing.
std::optional<uint32_t> hex_at(std::string_view text, size_t at, size_t digits) {
    if (at + digits > text.size()) return std::nullopt;
    uint32_t value = 0;
    for (size_t i = at; i < at + digits; ++i) {
        const int digit = codec::detail::hex_value(text[i]);
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return value;
}

// Appends the code point as UTF-8, or `raw` where it is one no text holds.
void append_code_point(std::string& out, uint32_t code_point, std::string_view raw) {
    if (code_point == 0 || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point < 0xE000)) {
        out += raw;
        return;
    }
    char bytes[4];
    out.append(bytes, codec::utf8::encode(bytes, code_point));
}

// A JSON string escape at `at` ("\n", "\/", "\u00e4", a surrogate pair) appended decoded;
// the bytes it took, or 0 where none stands.
size_t json_escape(std::string_view text, size_t at, std::string& out) {
    if (at + 1 >= text.size()) return 0;
    if (const char byte = codec::detail::simple_escape(text[at + 1])) {
        out += byte;
        return 2;
    }
    if (text[at + 1] != 'u') return 0;
    const auto unit = hex_at(text, at + 2, 4);
    if (!unit) return 0;
    uint32_t code_point = *unit;
    size_t used = 6;
    if (code_point >= 0xD800 && code_point < 0xDC00 && text.substr(at + 6, 2) == "\\u") {
        if (const auto low = hex_at(text, at + 8, 4); low && *low >= 0xDC00 && *low < 0xE000) {
            code_point = 0x10000 + ((code_point - 0xD800) << 10) + (*low - 0xDC00);
            used = 12;
        }
    }
    append_code_point(out, code_point, text.substr(at, used));
    return used;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// An HTML character reference at `at` ("&lt;", "&#47;", "&#x2F;") appended decoded; the bytes
// it took, or 0 where none stands. A named one other than the five of XML becomes
// ANY_CHARACTER.
size_t character_reference(std::string_view text, size_t at, std::string& out) {
    size_t i = at + 1;
    if (i < text.size() && text[i] == '#') {
        const bool hex = i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X');
        i += hex ? 2 : 1;
        const size_t digits = i;
        uint32_t code_point = 0;
        for (; i < text.size(); ++i) {
            const int digit = hex ? codec::detail::hex_value(text[i])
                                  : (codec::detail::is_digit(text[i]) ? text[i] - '0' : -1);
            if (digit < 0) break;
            // Past U+10FFFF it is no character; the value stops growing there.
            code_point = std::min<uint32_t>(code_point * (hex ? 16 : 10) + digit, 0x110000);
        }
        if (i == digits) return 0;
        if (i < text.size() && text[i] == ';') ++i;
        append_code_point(out, code_point, text.substr(at, i - at));
        return i - at;
    }
    const size_t name = i;
    while (i < text.size() && i - name < 32 && std::isalnum(static_cast<unsigned char>(text[i])))
        ++i;
    if (i == name || i >= text.size() || text[i] != ';') return 0;
    const std::string_view word = text.substr(name, i - name);
    char byte = ANY_CHARACTER;
    for (const auto& [entity, character] : {std::pair<std::string_view, char>{"lt", '<'},
                                            {"gt", '>'},
                                            {"amp", '&'},
                                            {"quot", '"'},
                                            {"apos", '\''}}) {
        if (equal_ignoring_ascii_case(word, entity)) byte = character;
    }
    out += byte;
    return i + 1 - at;
}

// The text with one layer of JSON string escapes and HTML character references decoded.
std::string decoded_once(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t used = 0;
        if (text[i] == '\\') used = json_escape(text, i, out);
        if (text[i] == '&') used = character_reference(text, i, out);
        if (used == 0) {
            out += text[i];
            used = 1;
        }
        i += used;
    }
    return out;
}

// The text with its percent-encoded bytes ("%2F") decoded.
std::string percent_decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = text[i] == '%' ? hex_at(text, i + 1, 2) : std::nullopt;
        out += byte ? static_cast<char>(*byte) : text[i];
        if (byte) i += 2;
    }
    return out;
}

// Where in the secret a match stands after an ANY_CHARACTER at byte `at`: past the character
// that starts there (one byte where none does).
size_t past_one_character(std::string_view secret, size_t at) {
    const auto character = zinth_commons::utf8::decode(secret.substr(at));
    return at + (character ? character->length : 1);
}

// Whether the text holds the secret, an ANY_CHARACTER standing for any one of its characters.
//
// A match without ANY_CHARACTER is a plain find. The others are tried from each start whose
// match could reach an ANY_CHARACTER: every text byte of a match takes at least one byte of
// the secret, so none starts a secret's length or more before one. A run of ANY_CHARACTERs
// that a match starts with is passed in one step (`after_run` holds where in the secret each
// run length leads), so a text made of such runs costs no more than its length.
bool holds(std::string_view text, std::string_view secret) {
    if (text.find(secret) != std::string_view::npos) return true;
    if (text.find(ANY_CHARACTER) == std::string_view::npos) return false;
    std::vector<size_t> after_run{0};
    while (after_run.back() < secret.size())
        after_run.push_back(past_one_character(secret, after_run.back()));

    size_t run_start = 0;  // the run of ANY_CHARACTERs last measured: [run_start, run_end)
    size_t run_end = 0;
    for (size_t start = 0; start < text.size(); ++start) {
        const size_t next = text.find(ANY_CHARACTER, start);
        if (next == std::string_view::npos) return false;
        if (next - start >= secret.size()) start = next + 1 - secret.size();
        size_t i = start;
        size_t j = 0;
        if (text[i] == ANY_CHARACTER) {
            if (i < run_start || i >= run_end) {
                run_start = i;
                run_end = text.find_first_not_of(ANY_CHARACTER, i);
                if (run_end == std::string_view::npos) run_end = text.size();
            }
            const size_t run = run_end - i;
            if (run >= after_run.size() - 1) return true;
            i = run_end;
            j = after_run[run];
        }
        while (j < secret.size() && i < text.size()) {
            if (text[i] == ANY_CHARACTER) {
                j = past_one_character(secret, j);
            } else if (text[i] == secret[j]) {
                ++j;
            } else {
                break;
            }
            ++i;
        }
        if (j >= secret.size()) return true;
    }
    return false;
}

bool holds_any(std::string_view text, const std::vector<std::string>& secrets) {
    return std::any_of(secrets.begin(), secrets.end(), [&](const std::string& secret) {
        return !secret.empty() && holds(text, secret);
    });
}

// Whether the text repeats a secret in a form other than those replaced in place: under JSON
// string escapes and HTML character references, one layer in another, or percent-encoded.
// A layer without '\\' or '&' has nothing more to decode, and one without '%' no percent form.
bool repeats_a_secret(std::string_view text, const std::vector<std::string>& secrets) {
    std::string decoded;
    std::string_view layer = text;
    for (int depth = 0;; ++depth) {
        if (holds_any(layer, secrets)) return true;
        if (layer.find('%') != std::string_view::npos && holds_any(percent_decoded(layer), secrets))
            return true;
        if (depth == DECODED_LAYERS || layer.find_first_of("\\&") == std::string_view::npos)
            return false;
        std::string next = decoded_once(layer);
        if (next == layer) return false;
        decoded = std::move(next);
        layer = decoded;
    }
}

}  // namespace

void redact(std::string& text, const std::vector<std::string>& secrets) {
    const std::vector<std::string> forms = secret_forms(secrets);
    if (forms.empty()) return;
    for (const std::string& form : forms) replace_all(text, form);
    if (repeats_a_secret(text, secrets)) text = WITHHELD;
}

}  // namespace zinth_commons
