// Immutable text shared by every copy, and the pool that keeps each text of one read once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/box.hpp"

namespace codec {

// Immutable text shared by every copy: one block holds the reference count, the size and the
// characters. The empty text needs no block. A block is an allocation of its own, or a cell
// carved from the arena of the read that made the text (see SharedTextPool); the last copy to
// go releases it either way.
class SharedText {
  public:
    SharedText() = default;
    explicit SharedText(std::string_view text) {
        if (text.empty()) return;
        void* memory = ::operator new(sizeof(Header) + text.size());
        block_ = new (memory) Header{1, text.size(), false};
        std::memcpy(chars(), text.data(), text.size());
    }
    SharedText(const SharedText& other) noexcept : block_(other.block_) {
        if (block_) block_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    SharedText(SharedText&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    SharedText& operator=(const SharedText& other) noexcept {
        SharedText(other).swap(*this);
        return *this;
    }
    SharedText& operator=(SharedText&& other) noexcept {
        SharedText(std::move(other)).swap(*this);
        return *this;
    }
    ~SharedText() {
        if (block_ && release()) free_block();
    }
    void swap(SharedText& other) noexcept { std::swap(block_, other.block_); }

    std::string_view view() const {
        return block_ ? std::string_view(chars(), block_->size) : std::string_view();
    }
    // Identifies the shared buffer (null for the empty text).
    const void* get() const { return block_; }

  private:
    friend class SharedTextPool;

    struct Header {
        std::atomic<size_t> refs;
        size_t size : 63;
        size_t carved : 1;  // a cell of a BoxArena rather than an allocation of its own
    };
    static_assert(alignof(Header) <= BoxArena::BLOCK_ALIGN);

    // Takes over a block made by the pool (one reference, counted by the pool or in the block).
    explicit SharedText(Header* block) : block_(block) {}

    char* chars() const { return reinterpret_cast<char*>(block_ + 1); }
    // Drops this copy's reference; true when it was the last. The sole owner (most names read
    // from a document) needs no atomic update: no other copy exists to race with it.
    bool release() const {
        if (block_->refs.load(std::memory_order_acquire) == 1) return true;
        return block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1;
    }
    void free_block() noexcept {
        bool carved = block_->carved;
        block_->~Header();
        if (carved) {
            detail::release_box_cell(detail::cell_block(block_));
        } else {
            ::operator delete(block_);
        }
    }

    Header* block_ = nullptr;
};

// The texts of one read, each kept once: a reader of shared texts takes the copy of a text
// read before (one reference more) instead of allocating its own, so a name repeated across a
// document costs one allocation. Lives for one read; holds a reference to each text it keeps.
//
// While the pool lives, each text it keeps counts a bias larger than any number of copies, and
// the pool counts the copies it hands out in its own table instead of in the shared count; when
// the pool goes it takes back the bias less the copies it handed out. Copies dropped meanwhile
// lower the biased count, which cannot reach zero.
// It keeps the first MAX_TEXTS distinct texts (the names that recur are among the first ones
// seen): a small table stays in cache, and a text beyond them gets a copy of its own. Short
// texts, kept or not, are carved from the pool's arena rather than allocated one by one.
class SharedTextPool {
  public:
    static constexpr size_t MAX_TEXTS = 2048;
    // Texts longer than this get an allocation of their own.
    static constexpr size_t MAX_CARVED_SIZE = 120;

    SharedTextPool() = default;
    SharedTextPool(const SharedTextPool&) = delete;
    SharedTextPool& operator=(const SharedTextPool&) = delete;
    ~SharedTextPool();

    SharedText get(std::string_view text);
    // A text that will not recur in this read (a node's own name, unique among its siblings):
    // made like a text the pool keeps, but neither looked up nor kept, so that it costs no
    // lookup and leaves the table to texts that do recur.
    SharedText unique(std::string_view text) { return text.empty() ? SharedText() : make(text); }

  private:
    static constexpr size_t BIAS = size_t{1} << 62;

    struct Slot {
        uint64_t hash = 0;
        SharedText text;        // empty for a free slot
        size_t handed_out = 0;  // copies of `text` handed out, not in its count
    };
    void grow();
    // A copy of the slot's text, counted in the slot.
    SharedText hand_out(Slot& slot);
    // A new text, carved from the arena where it is short enough.
    SharedText make(std::string_view text);

    // Declared before the table, so that the table's texts go first and the arena frees its
    // last block at most once, as it lets go of it.
    BoxArena arena_;
    std::vector<Slot> slots_;  // open addressing; a power of two, at most half full
    size_t used_ = 0;
};

}  // namespace codec
