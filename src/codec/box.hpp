// Box<T>: an owned child held through a pointer, copied deeply. Lets recursive records
// (an expression holding expressions) be plain values.
#pragma once

#include <memory>
#include <utility>

namespace codec {

template <class T>
class Box {
  public:
    // An empty box exists only while a reader fills it; every finished value holds one.
    Box() = default;
    Box(T value) : ptr_(std::make_unique<T>(std::move(value))) {}
    Box(const Box& other) : ptr_(other.ptr_ ? std::make_unique<T>(*other.ptr_) : nullptr) {}
    Box(Box&&) noexcept = default;
    Box& operator=(const Box& other) {
        if (this != &other) ptr_ = other.ptr_ ? std::make_unique<T>(*other.ptr_) : nullptr;
        return *this;
    }
    Box& operator=(Box&&) noexcept = default;
    Box& operator=(T value) {
        ptr_ = std::make_unique<T>(std::move(value));
        return *this;
    }

    // Holds a new default value and returns it (readers fill it in place).
    T& emplace() {
        ptr_ = std::make_unique<T>();
        return *ptr_;
    }

    T& operator*() { return *ptr_; }
    const T& operator*() const { return *ptr_; }
    T* operator->() { return ptr_.get(); }
    const T* operator->() const { return ptr_.get(); }
    T* get() { return ptr_.get(); }
    const T* get() const { return ptr_.get(); }

    friend bool operator==(const Box& a, const Box& b) {
        if (!a.ptr_ || !b.ptr_) return a.ptr_ == b.ptr_;
        return *a.ptr_ == *b.ptr_;
    }

  private:
    std::unique_ptr<T> ptr_;
};

}  // namespace codec
