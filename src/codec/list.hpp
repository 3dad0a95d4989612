// List<T>: a list of values, used as std::vector is, whose elements a reader places in the
// BoxArena of its read: a list read from a text is one cell of that arena (of its length; read
// straight from the text, it takes room for the first few elements and gives back what it does
// not use) instead of an allocation of its own. Any other list (built, copied or grown past its
// room) has an allocation of its own. Written, read, walked and printed as a sequence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "codec/box.hpp"
#include "codec/debug.hpp"
#include "codec/json_direct.hpp"
#include "codec/schema.hpp"

namespace codec {

template <class T>
class List {
  public:
    using value_type = T;
    using size_type = size_t;
    using iterator = T*;
    using const_iterator = const T*;

    List() = default;
    List(std::initializer_list<T> items) { append_copies(items.begin(), items.size()); }
    List(std::vector<T> items) {
        reserve(items.size());
        for (T& item : items) emplace_back(std::move(item));
    }
    List(const List& other) { append_copies(other.data_, other.size_); }
    List(List&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    List& operator=(const List& other) {
        if (this != &other) List(other).swap(*this);
        return *this;
    }
    List& operator=(List&& other) noexcept {
        List(std::move(other)).swap(*this);
        return *this;
    }
    ~List() { drop(); }

    void swap(List& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }
    T& front() { return data_[0]; }
    const T& front() const { return data_[0]; }
    T& back() { return data_[size_ - 1]; }
    const T& back() const { return data_[size_ - 1]; }

    // Elements go first to last, the order in which a read lays out their memory.
    void clear() {
        for (size_t i = 0; i < size_; ++i) data_[i].~T();
        size_ = 0;
    }

    // Room for `count` elements in all; the elements move to a new allocation if need be.
    void reserve(size_t count) {
        if (count > capacity_) move_to(allocate_own(count), count);
    }
    // Room for exactly `count` elements of an empty list, from `arena` where one is given and
    // the room fits in a cell of it (readers, which know a list's length before they place it).
    void reserve_in(BoxArena* arena, size_t count) {
        if (arena == nullptr || !empty() || count <= capacity_) return reserve(count);
        void* room = arena->template allocate_array<T>(count);
        if (room == nullptr) return reserve(count);
        move_to(static_cast<T*>(room), count);
    }

    // Gives the room past the last element back to `arena`, where it came from (see
    // BoxArena::give_back); the list keeps room for its length alone.
    void shrink_in(BoxArena* arena) {
        if (arena == nullptr || size_ == capacity_ || detail::cell_block(data_) == nullptr) return;
        arena->give_back(reinterpret_cast<char*>(data_ + size_),
                         reinterpret_cast<char*>(data_ + capacity_));
        capacity_ = size_;
    }

    void push_back(const T& value) { emplace_back(value); }
    void push_back(T&& value) { emplace_back(std::move(value)); }
    template <class... Args>
    T& emplace_back(Args&&... args) {
        if (size_ == capacity_) {
            // Built before the elements move, as `args` may refer to one of them.
            T made(std::forward<Args>(args)...);
            reserve(capacity_ == 0 ? 4 : 2 * size_t{capacity_});
            return *::new (static_cast<void*>(data_ + size_++)) T(std::move(made));
        }
        T* made = ::new (static_cast<void*>(data_ + size_)) T(std::forward<Args>(args)...);
        ++size_;
        return *made;
    }

    friend bool operator==(const List& a, const List& b) {
        if (a.size_ != b.size_) return false;
        for (size_t i = 0; i < a.size_; ++i)
            if (!(a.data_[i] == b.data_[i])) return false;
        return true;
    }

  private:
    // Lengths are held in 32 bits, which keeps a list the size of two pointers.
    static constexpr size_t MAX_SIZE = std::numeric_limits<uint32_t>::max();

    static T* allocate_own(size_t count) {
        if (count > MAX_SIZE) throw std::length_error("list too long");
        return static_cast<T*>(detail::allocate_own_cell<T>(count * sizeof(T)));
    }
    // Releases the room of a list, whose elements are gone.
    static void release(T* room) noexcept {
        if (room != nullptr) detail::release_cell<T>(room);
    }

    // Moves the elements to `room`, of `count` places, and releases the old room.
    void move_to(T* room, size_t count) {
        for (size_t i = 0; i < size_; ++i) {
            ::new (static_cast<void*>(room + i)) T(std::move(data_[i]));
            data_[i].~T();
        }
        release(data_);
        data_ = room;
        capacity_ = static_cast<uint32_t>(count);
    }
    void append_copies(const T* items, size_t count) {
        reserve(count);
        for (size_t i = 0; i < count; ++i) emplace_back(items[i]);
    }
    void drop() noexcept {
        clear();
        release(data_);
        data_ = nullptr;
        capacity_ = 0;
    }

    T* data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
};

namespace detail {
template <class T>
inline constexpr bool is_vector_v<List<T>> = true;
}  // namespace detail

template <class T>
struct Schema<List<T>> : ListSchema<List<T>> {};

namespace direct {

template <class T>
struct Reader<List<T>> {
    static bool read(JsonCursor& c, const ReadContext& ctx, List<T>& out) {
        return read_list(c, ctx, out);
    }
};

}  // namespace direct

}  // namespace codec
