// OptionalBox<T>: an optional value held through a box, the size of one pointer wherever it is
// held; for a large member that is mostly absent. Used as std::optional<T> is, and written,
// read, walked and printed as one.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "codec/box.hpp"
#include "codec/json_direct.hpp"
#include "codec/record.hpp"
#include "codec/schema.hpp"

namespace codec {

template <class T>
class OptionalBox {
  public:
    OptionalBox() = default;
    OptionalBox(std::nullopt_t) {}
    OptionalBox(T value) : box_(std::move(value)) {}
    OptionalBox(std::optional<T> value) {
        if (value) box_ = std::move(*value);
    }
    // Built from anything that converts to T, or an option of it.
    template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, OptionalBox> &&
             !std::is_same_v<std::remove_cvref_t<U>, T> && std::is_convertible_v<U&&, T>)
        OptionalBox(U&& value)
        : box_(T(std::forward<U>(value))) {}
    template <class U>
    requires(!std::is_same_v<U, T> && std::is_convertible_v<U&&, T>)
        OptionalBox(std::optional<U> value) {
        if (value) box_ = T(std::move(*value));
    }

    OptionalBox& operator=(std::nullopt_t) {
        reset();
        return *this;
    }
    OptionalBox& operator=(T value) {
        box_ = std::move(value);
        return *this;
    }
    template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, OptionalBox> &&
             !std::is_same_v<std::remove_cvref_t<U>, T> &&
             std::is_convertible_v<U&&, T>) OptionalBox&
    operator=(U&& value) {
        box_ = T(std::forward<U>(value));
        return *this;
    }

    bool has_value() const { return box_.get() != nullptr; }
    explicit operator bool() const { return has_value(); }
    void reset() { box_ = Box<T>(); }

    T& operator*() { return *box_; }
    const T& operator*() const { return *box_; }
    T* operator->() { return box_.get(); }
    const T* operator->() const { return box_.get(); }

    // The box itself, which readers fill in place.
    Box<T>& box() { return box_; }

    friend bool operator==(const OptionalBox& a, const OptionalBox& b) { return a.box_ == b.box_; }

  private:
    Box<T> box_;  // empty when absent
};

template <class T>
struct Schema<OptionalBox<T>> : OptionalSchema<OptionalBox<T>, T> {
    static std::optional<ReadError> read_into(ValueRef v, const ReadContext& ctx,
                                              OptionalBox<T>& out) {
        if (v.is_null()) {
            out.reset();
            return std::nullopt;
        }
        return codec::read_into(v, ctx, out.box());
    }
    static Read<OptionalBox<T>> read(ValueRef v, const ReadContext& ctx, InPlaceRead = {}) {
        return read_by_into<OptionalBox<T>, Schema>(v, ctx);
    }
    static bool read_json(JsonCursor& c, const ReadContext& ctx, OptionalBox<T>& out) {
        if (c.peek() == 'n') {
            out.reset();
            return c.null();
        }
        return direct::read(c, ctx, out.box());
    }
};

// Counted as an optional member by record fields (a missing field reads as none) and debug text.
template <class T>
inline constexpr bool is_optional_v<OptionalBox<T>> = true;

}  // namespace codec
