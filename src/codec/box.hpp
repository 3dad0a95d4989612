// Box<T>: an owned child held through a pointer and copied deeply, so that recursive records
// (an expression holding expressions) are plain values.
//
// A box always holds a value: a default-constructed box reads as a default T. It takes its own
// allocation only when first changed (or built from a value), so that a record full of boxes
// costs nothing until they are filled; reading, writing, comparing and copying never meet a
// missing value.
//
// The deep copy, the destruction, the comparison and the default value are members defined
// out of class (not inline), so that a record family can compile them once: its header
// declares `extern template class codec::Box<T>;` for each boxed type of the family, and one
// .cpp of the family instantiates them with `template class codec::Box<T>;`. Every other unit
// then calls them instead of expanding a whole recursive tree of copies and destructors.
// Moves and the inline members only exchange pointers or call these.
#pragma once

#include <concepts>
#include <type_traits>
#include <utility>

namespace codec {

template <class T>
class Box {
  public:
    Box() = default;
    Box(T value) : ptr_(adopt(std::move(value))) {}
    // Built from anything that converts to T (a boxed text from a literal).
    template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, Box> &&
             !std::is_same_v<std::remove_cvref_t<U>, T> && std::is_convertible_v<U&&, T>)
        Box(U&& value)
        : ptr_(new T(std::forward<U>(value))) {}
    Box(const Box& other);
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
    ~Box();

    void swap(Box& other) noexcept { std::swap(ptr_, other.ptr_); }

    T& operator*() { return own(); }
    const T& operator*() const { return ptr_ ? *ptr_ : default_value(); }
    T* operator->() { return &own(); }
    const T* operator->() const { return &**this; }
    T* get() { return &own(); }
    const T* get() const { return &**this; }

    friend bool operator==(const Box& a, const Box& b) { return equal(a, b); }

  private:
    // Out of line: see the note at the top.
    static T* adopt(T&& value);
    static const T& default_value();
    static bool equal(const Box& a, const Box& b) requires std::equality_comparable<T>;

    T& own() {
        if (!ptr_) ptr_ = new T();
        return *ptr_;
    }

    T* ptr_ = nullptr;  // null until first changed: reads as default_value()
};

template <class T>
Box<T>::Box(const Box& other) : ptr_(other.ptr_ ? new T(*other.ptr_) : nullptr) {}

template <class T>
Box<T>::~Box() {
    delete ptr_;
}

template <class T>
T* Box<T>::adopt(T&& value) {
    return new T(std::move(value));
}

template <class T>
const T& Box<T>::default_value() {
    static const T value{};
    return value;
}

template <class T>
bool Box<T>::equal(const Box& a, const Box& b) requires std::equality_comparable<T> {
    return *a == *b;
}

}  // namespace codec
