/*
 * Picks the closest known word for a mistyped one, and checks or repairs UTF-8. closest scores the
 * candidates with jaro and keeps the best. is_valid_utf8 and lossy_utf8 walk their text with
 * utf8_sequence_length, one sequence per step; where it returns 0 the first stops, while the
 * second asks invalid_prefix_length how much to replace.
 */
#include "zinthctl/cli/text.hpp"

#include <algorithm>
#include <vector>

namespace zinthctl::cli {

double jaro(std::string_view a, std::string_view b) {
    if (a.empty() && b.empty()) return 1.0;
    if (a.empty() || b.empty()) return 0.0;
    // Equal bytes count as a match only within this distance. Lengths up to 3 give 0; the test
    // before the subtraction keeps the unsigned value from wrapping when the longer string has one
    // byte.
    const size_t window =
        std::max(a.size(), b.size()) / 2 > 0 ? std::max(a.size(), b.size()) / 2 - 1 : 0;
    std::vector<bool> a_matched(a.size()), b_matched(b.size());
    size_t matches = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const size_t low = i > window ? i - window : 0;
        const size_t high = std::min(b.size(), i + window + 1);
        for (size_t j = low; j < high; ++j) {
            if (!b_matched[j] && a[i] == b[j]) {
                a_matched[i] = b_matched[j] = true;
                ++matches;
                break;
            }
        }
    }
    // Without a match the last term below would divide by zero.
    if (matches == 0) return 0.0;
    size_t transpositions = 0;
    // Both sides hold the same number of marks, so the inner search for the next one stays inside
    // b. "tabel" against "table" has window 1 and 5 matches, 2 of them out of order: (1 + 1 + (5 -
    // 1) / 5) / 3 = 0.93.
    for (size_t i = 0, j = 0; i < a.size(); ++i) {
        if (!a_matched[i]) continue;
        while (!b_matched[j]) ++j;
        if (a[i] != b[j]) ++transpositions;
        ++j;
    }
    const double m = static_cast<double>(matches);
    return (m / static_cast<double>(a.size()) + m / static_cast<double>(b.size()) +
            (m - static_cast<double>(transpositions) / 2.0) / m) /
           3.0;
}

std::optional<std::string_view> closest(std::string_view word,
                                        std::span<const std::string_view> candidates) {
    std::optional<std::string_view> best;
    // Starting at the threshold lets one strict comparison both reject a score of exactly 0.7 and
    // keep the earlier of two equals.
    double best_score = TIP_THRESHOLD;
    for (std::string_view candidate : candidates) {
        const double score = jaro(word, candidate);
        if (score > best_score) {
            best_score = score;
            best = candidate;
        }
    }
    // The view points into the candidate's own storage, which must outlive the result.
    return best;
}

namespace {

// Length of the valid UTF-8 sequence at the start of `text`, or 0 when it is invalid.
size_t utf8_sequence_length(std::string_view text) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    // Needs a non-empty text; both walking loops check that first.
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    size_t length = 0;
    // Range of the second byte, narrowed below for four lead bytes: E0 and F0 exclude overlong
    // forms, ED surrogates (ED A0 80 would be U+D800), F4 values above U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        // A stray continuation byte, C0, C1, or F5 and above.
        return 0;
    }
    if (text.size() < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

// Length of the maximal prefix of an invalid sequence, replaced by one U+FFFD.
size_t invalid_prefix_length(std::string_view text) {
    // The first byte counts whatever it is, so the caller's loop makes progress. Continuation
    // bytes follow, up to four bytes in all: E2 82 41 gives 2 and leaves 41 to be read as a
    // letter.
    size_t length = 1;
    while (length < text.size() && length < 4) {
        const auto next = static_cast<unsigned char>(text[length]);
        if (next < 0x80 || next > 0xBF) break;
        if (utf8_sequence_length(text.substr(0, length + 1)) != 0) break;
        ++length;
    }
    return length;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    while (!text.empty()) {
        const size_t length = utf8_sequence_length(text);
        if (length == 0) return false;
        text.remove_prefix(length);
    }
    return true;
}

std::string lossy_utf8(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        size_t length = utf8_sequence_length(text);
        if (length == 0) {
            length = invalid_prefix_length(text);
            out += "\xEF\xBF\xBD";
        } else {
            out += text.substr(0, length);
        }
        text.remove_prefix(length);
    }
    return out;
}

}  // namespace zinthctl::cli
