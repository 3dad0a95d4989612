#include "codec/box.hpp"

#include <sys/mman.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define ZINTH_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZINTH_LEAK_CHECKED 1
#endif
#endif
#if ZINTH_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace codec {

namespace detail {

namespace {

constexpr size_t LARGE = BoxArena::LARGE_BLOCK_BYTES;

// A large block is a mapping of its own, aligned to its size: fresh memory, which the system
// can back with huge pages whatever the state of the heap.
void* map_large_block() {
    // Mapped with room to align, then trimmed to the aligned block.
    void* mapped =
        mmap(nullptr, 2 * LARGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    char* start = static_cast<char*>(mapped);
    char* block = start + padding_to(start, LARGE);
    if (block > start) munmap(start, static_cast<size_t>(block - start));
    munmap(block + LARGE, static_cast<size_t>(start + LARGE - block));
#ifdef MADV_HUGEPAGE
    // Advice only: where huge pages are off the block keeps ordinary pages.
    madvise(block, LARGE, MADV_HUGEPAGE);
#endif
#if ZINTH_LEAK_CHECKED
    // Values in the block may own heap memory: the leak checker must see what they point to.
    __lsan_register_root_region(block, LARGE);
#endif
    return block;
}

void unmap_large_block(void* block) noexcept {
#if ZINTH_LEAK_CHECKED
    __lsan_unregister_root_region(block, LARGE);
#endif
    munmap(block, LARGE);
}

// Large blocks freed and kept for the next large read, at most MAX_KEPT of them: a block mapped
// afresh costs page faults and the zeroing of its pages, a kept one is ready.
class KeptLargeBlocks {
  public:
    static constexpr size_t MAX_KEPT = 16;

    void* take() {
        std::lock_guard lock(mutex_);
        return count_ > 0 ? kept_[--count_] : nullptr;
    }
    // False when full: the caller unmaps the block.
    bool keep(void* block) noexcept {
        std::lock_guard lock(mutex_);
        if (count_ == MAX_KEPT) return false;
        kept_[count_++] = block;
        return true;
    }

  private:
    std::mutex mutex_;
    std::array<void*, MAX_KEPT> kept_{};
    size_t count_ = 0;
};

constinit KeptLargeBlocks kept_large_blocks;

}  // namespace

void* allocate_box_block(size_t bytes) {
    if (bytes != LARGE) return ::operator new(bytes, std::align_val_t(BoxArena::BLOCK_ALIGN));
    if (void* kept = kept_large_blocks.take()) return kept;
    return map_large_block();
}

void free_box_block(BoxBlock* block) noexcept {
    size_t bytes = block->bytes;
    block->~BoxBlock();
    if (bytes != LARGE) {
        ::operator delete(block, std::align_val_t(BoxArena::BLOCK_ALIGN));
    } else if (!kept_large_blocks.keep(block)) {
        unmap_large_block(block);
    }
}

}  // namespace detail

void BoxArena::next_block() {
    retire();  // no cells counted and no room given back from here on
    size_t bytes = blocks_ < SMALL_BLOCKS ? BLOCK_BYTES : LARGE_BLOCK_BYTES;
    void* memory = detail::allocate_box_block(bytes);
    ++blocks_;
    block_ = ::new (memory) detail::BoxBlock{BIAS, bytes};
    next_ = static_cast<char*>(memory) + sizeof(detail::BoxBlock);
    end_ = static_cast<char*>(memory) + bytes;
}

// Lets go of the block being filled: its count becomes the number of its cells alive, and the
// block goes now if none is.
void BoxArena::retire() noexcept {
    if (block_ == nullptr) return;
    size_t bias_left = BIAS - handed_out_;
    if (block_->live.fetch_sub(bias_left, std::memory_order_acq_rel) == bias_left)
        detail::free_box_block(block_);
    block_ = nullptr;
    next_ = end_ = nullptr;
    handed_out_ = 0;
    hole_ = hole_end_ = nullptr;
}

}  // namespace codec
