#include "codec/shared_text.hpp"

#include <algorithm>
#include <array>

#include "codec/text_word.hpp"

namespace codec {

namespace {

uint64_t mix(uint64_t hash, uint64_t word) {
    uint64_t x = hash ^ word;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

__extension__ using Wide = unsigned __int128;

// The high and low halves of the full product folded together: one multiplication spreads
// both words over every bit of the result.
[[gnu::always_inline]] inline uint64_t fold(uint64_t a, uint64_t b) {
    Wide product = Wide{a} * b;
    return static_cast<uint64_t>(product >> 64) ^ static_cast<uint64_t>(product);
}

// Texts looked up here are mostly short names: read as at most two eight-byte words (the
// second overlapping the first where the text is shorter than 16); longer texts go on eight
// bytes at a time.
uint64_t hash_of(std::string_view text) {
    const char* p = text.data();
    size_t size = text.size();
    if (size <= 16) {
        // The common case: the one or two words the text fills, and its size.
        uint64_t first = detail::text_word(p, std::min<size_t>(size, 8));
        uint64_t last = size > 8 ? detail::text_word(p + size - 8, 8) : 0;
        return fold(first ^ 0x9E3779B97F4A7C15u, last ^ (size * 0xBF58476D1CE4E5B9u));
    }
    uint64_t hash = mix(size * 0x9E3779B97F4A7C15u, detail::text_word(p, 8));
    for (size_t at = 8; at < size; at += 8) {
        // The last word ends at the text's end, overlapping the one before.
        hash = mix(hash, detail::text_word(p + std::min(at, size - 8), 8));
    }
    return hash;
}

// Short texts are the common case: compared as the words the hash read, without a call.
[[gnu::always_inline]] inline bool same_text(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    size_t size = a.size();
    if (size > 16) return std::memcmp(a.data(), b.data(), size) == 0;
    if (size > 8) {
        return detail::text_word(a.data(), 8) == detail::text_word(b.data(), 8) &&
               detail::text_word(a.data() + size - 8, 8) ==
                   detail::text_word(b.data() + size - 8, 8);
    }
    return detail::text_word(a.data(), size) == detail::text_word(b.data(), size);
}

// A text's block carved from an arena: cells come in whole words, one size class per word
// count, so that each class is a type the arena can hand out.
template <size_t Bytes>
struct TextCell {
    alignas(std::atomic<size_t>) unsigned char bytes[Bytes];
};

constexpr size_t WORD = sizeof(size_t);

template <size_t Words>
void* carve_cell(BoxArena& arena) {
    return arena.allocate<TextCell<Words * WORD>>();
}

template <size_t... Words>
constexpr auto make_carvers(std::index_sequence<Words...>) {
    return std::array<void* (*)(BoxArena&), sizeof...(Words)>{&carve_cell<Words + 1>...};
}

// A text whose slot is not found within this many probes gets a copy of its own, so that
// texts made to collide cost a bounded time each instead of a growing one.
constexpr size_t MAX_PROBES = 32;

}  // namespace

SharedText SharedTextPool::get(std::string_view text) {
    if (text.empty()) return SharedText();
    if (used_ < MAX_TEXTS && 2 * (used_ + 1) > slots_.size()) grow();
    uint64_t hash = hash_of(text);
    size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    for (size_t probes = 0; probes < MAX_PROBES; ++probes, i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.text.get() == nullptr) {
            if (used_ == MAX_TEXTS) break;
            slot = Slot{hash, make(text), 0};
            slot.text.block_->refs.fetch_add(BIAS, std::memory_order_relaxed);
            ++used_;
            return hand_out(slot);
        }
        if (slot.hash == hash && same_text(slot.text.view(), text)) return hand_out(slot);
    }
    return make(text);
}

SharedText SharedTextPool::hand_out(Slot& slot) {
    ++slot.handed_out;
    return SharedText(slot.text.block_);
}

SharedTextPool::~SharedTextPool() {
    for (Slot& slot : slots_) {
        if (slot.text.get() != nullptr)
            slot.text.block_->refs.fetch_sub(BIAS - slot.handed_out, std::memory_order_acq_rel);
    }
}

SharedText SharedTextPool::make(std::string_view text) {
    using Header = SharedText::Header;
    if (text.size() > MAX_CARVED_SIZE) return SharedText(text);
    static constexpr auto CARVERS =
        make_carvers(std::make_index_sequence<(sizeof(Header) + MAX_CARVED_SIZE) / WORD>());
    size_t words = (sizeof(Header) + text.size() + WORD - 1) / WORD;
    void* memory = CARVERS[words - 1](arena_);
    auto* block = new (memory) Header{1, text.size(), true};
    std::memcpy(static_cast<char*>(memory) + sizeof(Header), text.data(), text.size());
    return SharedText(block);
}

void SharedTextPool::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_ = std::vector<Slot>(old.empty() ? 256 : 2 * old.size());
    size_t mask = slots_.size() - 1;
    for (Slot& slot : old) {
        if (slot.text.get() == nullptr) continue;
        size_t i = slot.hash & mask;
        while (slots_[i].text.get() != nullptr) i = (i + 1) & mask;
        slots_[i] = std::move(slot);
    }
}

}  // namespace codec
