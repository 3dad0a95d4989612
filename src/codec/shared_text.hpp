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

namespace codec {

// Immutable text shared by every copy: one allocation holds the reference count, the size and
// the characters. The empty text needs no allocation.
class SharedText {
  public:
    SharedText() = default;
    explicit SharedText(std::string_view text) {
        if (text.empty()) return;
        void* memory = ::operator new(sizeof(Header) + text.size());
        block_ = new (memory) Header{1, text.size()};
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
        if (block_ && release()) {
            block_->~Header();
            ::operator delete(block_);
        }
    }
    void swap(SharedText& other) noexcept { std::swap(block_, other.block_); }

    std::string_view view() const {
        return block_ ? std::string_view(chars(), block_->size) : std::string_view();
    }
    // Identifies the shared buffer (null for the empty text).
    const void* get() const { return block_; }

  private:
    struct Header {
        std::atomic<size_t> refs;
        size_t size;
    };
    char* chars() const { return reinterpret_cast<char*>(block_ + 1); }
    // Drops this copy's reference; true when it was the last. The sole owner (most names read
    // from a document) needs no atomic update: no other copy exists to race with it.
    bool release() const {
        if (block_->refs.load(std::memory_order_acquire) == 1) return true;
        return block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1;
    }

    Header* block_ = nullptr;
};

// The texts of one read, each kept once: a reader of shared texts takes the copy of a text
// read before (one reference more) instead of allocating its own, so a name repeated across a
// document costs one allocation. Lives for one read; holds a reference to each text it keeps.
// It keeps the first MAX_TEXTS distinct texts (the names that recur are among the first ones
// seen): a small table stays in cache, and a text beyond them gets a copy of its own.
class SharedTextPool {
  public:
    static constexpr size_t MAX_TEXTS = 2048;

    SharedText get(std::string_view text);

  private:
    struct Slot {
        uint64_t hash = 0;
        SharedText text;  // empty for a free slot
    };
    void grow();

    std::vector<Slot> slots_;  // open addressing; a power of two, at most half full
    size_t used_ = 0;
};

}  // namespace codec
