// Box<T>: an owned child held through a pointer, copied deeply. Lets recursive records
// (an expression holding expressions) be plain values.
//
// A box filled by a reader takes its memory from the BoxArena of that read; any other box has
// an allocation of its own. Either way the box owns its value alone: a copy allocates its own,
// a move moves the pointer, and destroying the box destroys the value and releases its memory.
// Nothing outside the box needs to know where that memory came from.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace codec {

namespace detail {

// The head of an arena block: the number of its cells still alive, plus a large bias while the
// arena still fills the block (see BoxArena).
struct alignas(16) BoxBlock {
    std::atomic<size_t> live;
    size_t bytes;  // the block's size, its header included
};

// Each cell holds, just before its value, the block it was carved from (null for a cell with
// an allocation of its own). `header` bytes precede the value: a pointer, or the value's
// alignment where that is larger, so that the value stays aligned.
template <class T>
inline constexpr size_t BOX_HEADER = alignof(T) > sizeof(BoxBlock*) ? alignof(T)
                                                                    : sizeof(BoxBlock*);

inline BoxBlock*& cell_block(void* value) {
    return *std::launder(
        reinterpret_cast<BoxBlock**>(static_cast<char*>(value) - sizeof(BoxBlock*)));
}

// A new block of `bytes` (BLOCK_BYTES or LARGE_BLOCK_BYTES), and the freeing of a block whose
// cells have all gone.
void* allocate_box_block(size_t bytes);
void free_box_block(BoxBlock* block) noexcept;

// Releases one cell of `block`; the last one alive (after the arena let go) frees the block.
inline void release_box_cell(BoxBlock* block) noexcept {
    if (block->live.fetch_sub(1, std::memory_order_acq_rel) == 1) free_box_block(block);
}

// The bytes from `at` to the next multiple of `align`.
inline size_t padding_to(const char* at, size_t align) {
    return (align - reinterpret_cast<uintptr_t>(at) % align) % align;
}

template <class T>
inline constexpr bool OVER_ALIGNED = alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__;

// A cell with an allocation of its own (no block recorded), with room for `bytes` of values
// of T after the header; returns where the values go.
template <class T>
void* allocate_own_cell(size_t bytes) {
    bytes += BOX_HEADER<T>;
    void* cell = OVER_ALIGNED<T> ? ::operator new(bytes, std::align_val_t(alignof(T)))
                                 : ::operator new(bytes);
    void* value = static_cast<char*>(cell) + BOX_HEADER<T>;
    cell_block(value) = nullptr;
    return value;
}

// Releases the cell of values of T (already destroyed, or never constructed) at `value`,
// carved from an arena or allocated on its own.
template <class T>
void release_cell(void* value) noexcept {
    if (BoxBlock* block = cell_block(value)) {
        release_box_cell(block);
        return;
    }
    void* cell = static_cast<char*>(value) - BOX_HEADER<T>;
    if constexpr (OVER_ALIGNED<T>) {
        ::operator delete(cell, std::align_val_t(alignof(T)));
    } else {
        ::operator delete(cell);
    }
}

}  // namespace detail

// Memory for the boxes of one read: blocks carved by bumping a pointer, so a tree of thousands
// of boxes costs a few large allocations instead of one each. Cells are never freed one by one
// and never reused: a block's memory returns to the system only once every cell carved from it
// is gone, so one long-lived part of a tree keeps its whole block alive. A block's count may
// fall on any thread (parts of a tree can be moved apart and destroyed anywhere), hence atomic.
// Room that a reader took and did not use (see give_back) is carved before the block goes on.
//
// While the arena fills a block, the block's count holds a bias larger than any number of cells
// it can hold, less the cells destroyed since; the arena counts the cells it hands out without
// touching the block. When the arena moves on (a full block, or the end of the read) it takes
// back the bias less the cells it handed out, so the count is then the number of cells alive.
class BoxArena {
  public:
    static constexpr size_t BLOCK_BYTES = 64 * 1024;
    // A value larger than this, or aligned beyond a block's guarantee, gets its own allocation.
    static constexpr size_t MAX_CELL_BYTES = BLOCK_BYTES / 16;
    static constexpr size_t BLOCK_ALIGN = alignof(detail::BoxBlock);
    // A read that fills this many blocks is a large one: its later blocks are large blocks,
    // aligned to their size and backed by huge pages where the system allows. A large tree then
    // spans a few pages instead of thousands, and walking it (reading, destroying) misses the
    // address translation cache far less. Smaller reads never take one.
    static constexpr size_t SMALL_BLOCKS = 32;
    static constexpr size_t LARGE_BLOCK_BYTES = 2 * 1024 * 1024;

    BoxArena() = default;
    BoxArena(const BoxArena&) = delete;
    BoxArena& operator=(const BoxArena&) = delete;
    ~BoxArena() { retire(); }

    // True when values of T are carved from blocks.
    template <class T>
    static constexpr bool fits() {
        return alignof(T) <= BLOCK_ALIGN && detail::BOX_HEADER<T> + sizeof(T) <= MAX_CELL_BYTES;
    }

    // Room for one T, its block already recorded before it; the caller constructs the value.
    template <class T>
    void* allocate() {
        static_assert(fits<T>());
        return carve<alignof(T)>(detail::BOX_HEADER<T>, sizeof(T));
    }

    // Room for `count` values of T in one cell, as allocate() gives for one; null where they
    // would not fit in a cell.
    template <class T>
    void* allocate_array(size_t count) {
        constexpr size_t header = detail::BOX_HEADER<T>;
        if (alignof(T) > BLOCK_ALIGN || count > (MAX_CELL_BYTES - header) / sizeof(T))
            return nullptr;
        return carve<alignof(T)>(header, count * sizeof(T));
    }

    // Takes back room from `from` to `to` that a cell of the block being filled will never use
    // (a list read shorter than the room it took): later cells may be carved from it, so the
    // room does not lie empty between cells that are read together. Room in an earlier block
    // stays unused.
    void give_back(char* from, char* to) {
        from += detail::padding_to(from, CELL_ALIGN);
        if (block_ == nullptr || from < reinterpret_cast<char*>(block_) || to > end_ ||
            to - from <= hole_end_ - hole_)
            return;
        hole_ = from;
        hole_end_ = to;
    }

  private:
    // More than the cells of any block.
    static constexpr size_t BIAS = LARGE_BLOCK_BYTES;
    static constexpr size_t CELL_ALIGN = sizeof(detail::BoxBlock*);

    // The bytes from `at` to the next multiple of Align.
    template <size_t Align>
    static size_t padding(const char* at) {
        if constexpr (Align <= CELL_ALIGN) {
            return 0;
        } else {
            return detail::padding_to(at, Align);
        }
    }

    // A cell of `header + bytes`, the value aligned to Align after the header.
    template <size_t Align>
    [[gnu::always_inline]] void* carve(size_t header, size_t bytes) {
        // Cells are whole multiples of a pointer's size, so each starts aligned for its header;
        // a value aligned beyond that starts at the next multiple of its alignment.
        size_t cell = (header + bytes + CELL_ALIGN - 1) / CELL_ALIGN * CELL_ALIGN;
        if (size_t pad = padding<Align>(hole_);
            static_cast<size_t>(hole_end_ - hole_) >= pad + cell) {
            char* value = hole_ + pad + header;
            hole_ += pad + cell;
            return hand_out(value);
        }
        size_t pad = padding<Align>(next_);
        if (static_cast<size_t>(end_ - next_) < pad + cell) {
            next_block();  // a new block starts aligned for any value it takes
            pad = 0;
        }
        char* value = next_ + pad + header;
        next_ += pad + cell;
        return hand_out(value);
    }
    // Counts the cell at `value` as handed out of block_ and records its block.
    [[gnu::always_inline]] void* hand_out(char* value) {
        ++handed_out_;
        detail::cell_block(value) = block_;
        return value;
    }
    void next_block();
    void retire() noexcept;

    detail::BoxBlock* block_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
    size_t handed_out_ = 0;  // cells of block_ handed out
    size_t blocks_ = 0;      // blocks this arena has filled
    char* hole_ = nullptr;   // room given back in block_, carved before next_
    char* hole_end_ = nullptr;
};

template <class T>
class Box {
  public:
    // An empty box exists only while a reader fills it; every finished value holds one.
    Box() = default;
    Box(T value) : ptr_(make_own(std::move(value))) {}
    // Built from anything that converts to T (a boxed text from a literal).
    template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, Box> &&
             !std::is_same_v<std::remove_cvref_t<U>, T> && std::is_convertible_v<U&&, T>)
        Box(U&& value)
        : ptr_(make_own(std::forward<U>(value))) {}
    Box(const Box& other) : ptr_(other.ptr_ ? make_own(*other.ptr_) : nullptr) {}
    Box(Box&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    Box& operator=(const Box& other) {
        Box(other).swap(*this);
        return *this;
    }
    Box& operator=(Box&& other) noexcept {
        Box(std::move(other)).swap(*this);
        return *this;
    }
    Box& operator=(T value) {
        Box(std::move(value)).swap(*this);
        return *this;
    }
    ~Box() { destroy(ptr_); }

    void swap(Box& other) noexcept { std::swap(ptr_, other.ptr_); }

    // Holds a new default value and returns it (readers fill it in place); its memory comes
    // from `arena` where one is given.
    T& emplace(BoxArena* arena = nullptr) {
        Box fresh;
        if constexpr (BoxArena::fits<T>()) {
            fresh.ptr_ = arena != nullptr ? make_in(*arena) : make_own();
        } else {
            fresh.ptr_ = make_own();
        }
        fresh.swap(*this);
        return *ptr_;
    }

    // Holds the value `make()` returns, built in place; its memory comes from `arena` where
    // one is given.
    template <class Make>
    T& emplace_from(BoxArena* arena, Make&& make) {
        Box fresh;
        if constexpr (BoxArena::fits<T>()) {
            fresh.ptr_ = arena != nullptr ? make_in(*arena, make) : make_own_from(make);
        } else {
            fresh.ptr_ = make_own_from(make);
        }
        fresh.swap(*this);
        return *ptr_;
    }

    T& operator*() { return *ptr_; }
    const T& operator*() const { return *ptr_; }
    T* operator->() { return ptr_; }
    const T* operator->() const { return ptr_; }
    T* get() { return ptr_; }
    const T* get() const { return ptr_; }

    friend bool operator==(const Box& a, const Box& b) {
        if (!a.ptr_ || !b.ptr_) return a.ptr_ == b.ptr_;
        return *a.ptr_ == *b.ptr_;
    }

  private:
    static void* allocate_own() { return detail::allocate_own_cell<T>(sizeof(T)); }
    // Releases the memory of a value already destroyed, or never constructed.
    static void release(void* value) noexcept { detail::release_cell<T>(value); }
    static void destroy(T* value) noexcept {
        if (value == nullptr) return;
        // The cells carved after this one in a read are its descendants, which its destructor
        // visits next: the lines that follow, fetched while this value's dispatch runs, are in
        // cache when reached. A prefetch never faults, wherever the box's memory came from.
        const char* at = reinterpret_cast<const char*>(value);
        for (size_t line = 2; line <= 8; line += 2) __builtin_prefetch(at + line * 64);
        value->~T();
        release(value);
    }

    // A value built from `args` in `memory`; the memory is released if construction throws.
    template <class... Args>
    static T* construct(void* memory, Args&&... args) {
        try {
            return ::new (memory) T(std::forward<Args>(args)...);
        } catch (...) {
            release(memory);
            throw;
        }
    }
    template <class... Args>
    static T* make_own(Args&&... args) {
        return construct(allocate_own(), std::forward<Args>(args)...);
    }
    static T* make_in(BoxArena& arena) { return construct(arena.template allocate<T>()); }
    template <class Make>
    static T* make_in(BoxArena& arena, Make& make) {
        return construct_from(arena.template allocate<T>(), make);
    }
    template <class Make>
    static T* make_own_from(Make& make) {
        return construct_from(allocate_own(), make);
    }
    // The value `make()` returns, built in `memory` (no copy or move); the memory is released
    // if that throws.
    template <class Make>
    static T* construct_from(void* memory, Make& make) {
        try {
            return ::new (memory) T(make());
        } catch (...) {
            release(memory);
            throw;
        }
    }

    T* ptr_ = nullptr;
};

}  // namespace codec
