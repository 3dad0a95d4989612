#include "codec/box.hpp"

namespace codec {

namespace detail {

void free_box_block(BoxBlock* block) noexcept {
    block->~BoxBlock();
    ::operator delete(block, std::align_val_t(BoxArena::BLOCK_ALIGN));
}

}  // namespace detail

void BoxArena::next_block() {
    retire();
    void* memory = ::operator new(BLOCK_BYTES, std::align_val_t(BLOCK_ALIGN));
    block_ = ::new (memory) detail::BoxBlock{BIAS};
    next_ = static_cast<char*>(memory) + sizeof(detail::BoxBlock);
    end_ = static_cast<char*>(memory) + BLOCK_BYTES;
    handed_out_ = 0;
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
}

}  // namespace codec
