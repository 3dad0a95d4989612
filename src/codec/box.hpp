// Box<T>: an owned child held through a pointer and copied deeply, so that recursive records
// (an expression holding expressions) are plain values.
//
// A box always holds a value: a default-constructed box reads as a default T. It takes its own
// allocation only when first changed (or built from a value), so that a record full of boxes
// costs nothing until they are filled; reading, writing, comparing and copying never meet a
// missing value.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace codec {

template <class T>
class Box {
  public:
    Box() = default;
    Box(T value) : ptr_(std::make_unique<T>(std::move(value))) {}
    // Built from anything that converts to T (a boxed text from a literal).
    template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, Box> &&
             !std::is_same_v<std::remove_cvref_t<U>, T> && std::is_convertible_v<U&&, T>)
        Box(U&& value)
        : ptr_(std::make_unique<T>(std::forward<U>(value))) {}
    Box(const Box& other) : ptr_(other.ptr_ ? std::make_unique<T>(*other.ptr_) : nullptr) {}
    Box(Box&& other) noexcept = default;
    Box& operator=(const Box& other) {
        Box(other).swap(*this);
        return *this;
    }
    Box& operator=(Box&& other) noexcept = default;
    Box& operator=(T value) {
        Box(std::move(value)).swap(*this);
        return *this;
    }
    ~Box() = default;

    void swap(Box& other) noexcept { ptr_.swap(other.ptr_); }

    // Holds the value `make()` returns, built in place (readers: an enumeration built holding
    // the alternative its tag names).
    template <class Make>
    T& emplace_from(Make&& make) {
        ptr_.reset(new T(make()));
        return *ptr_;
    }

    T& operator*() { return own(); }
    const T& operator*() const { return ptr_ ? *ptr_ : default_value(); }
    T* operator->() { return &own(); }
    const T* operator->() const { return &**this; }
    T* get() { return &own(); }
    const T* get() const { return &**this; }

    friend bool operator==(const Box& a, const Box& b) { return *a == *b; }

  private:
    static const T& default_value() {
        static const T value{};
        return value;
    }
    T& own() {
        if (!ptr_) ptr_ = std::make_unique<T>();
        return *ptr_;
    }

    std::unique_ptr<T> ptr_;  // null until first changed: reads as default_value()
};

}  // namespace codec
