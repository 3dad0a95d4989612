// Records with their copies, moves and destruction defined once, out of line, in one .cpp.
//
// Inline, every unit that copies or destroys a record that holds a std::variant `value` of its
// alternatives would expand its variant's visits and every alternative's members, down a
// recursive tree. Such a record is built from one of its alternatives by a constructor instead
// of aggregate initialisation:
//
//   struct Expression {
//       using Variant = std::variant<...>;
//       Variant value;
//       ZINTH_VARIANT_RECORD_MEMBERS(Expression);
//   };
//
// A record that holds a list of a type it only names (DataViewDefinition's local nodes) takes
// ZINTH_RECORD_MEMBERS(T) instead, so that the units that hold one need not see that type.
// The one .cpp that compiles either kind has ZINTH_RECORD_MEMBER_DEFINITIONS(T).
#pragma once

#include <type_traits>
#include <utility>
#include <variant>

namespace zinth_client {

// Whether A is one of the alternatives of the variant V, or V itself.
template <class A, class V>
inline constexpr bool builds_variant_v = false;
template <class A, class... As>
inline constexpr bool builds_variant_v<A, std::variant<As...>> =
    std::is_same_v<A, std::variant<As...>> || (std::is_same_v<A, As> || ...);

// What the record T, with a member type Variant, is built from: one of the alternatives, or
// the Variant itself. Matched exactly, so that no conversion is looked for through the
// alternatives, which may hold T.
template <class A, class T>
concept AlternativeOf = (builds_variant_v<std::remove_cvref_t<A>, typename T::Variant>);

}  // namespace zinth_client

// The special members, declared only.
#define ZINTH_RECORD_MEMBERS(T)       \
    T();                              \
    T(const T& other);                \
    T(T&& other) noexcept;            \
    T& operator=(const T& other);     \
    T& operator=(T&& other) noexcept; \
    ~T()

// The constructors from an alternative (inline) and the special members (declared only).
#define ZINTH_VARIANT_RECORD_MEMBERS(T)                             \
    template <class A>                                              \
    requires ::zinth_client::AlternativeOf<A, T> T(A&& alternative) \
        : value(std::forward<A>(alternative)) {}                    \
    ZINTH_RECORD_MEMBERS(T)

// The special members ZINTH_RECORD_MEMBERS declares, in T's namespace.
#define ZINTH_RECORD_MEMBER_DEFINITIONS(T)         \
    T::T() = default;                              \
    T::T(const T& other) = default;                \
    T::T(T&& other) noexcept = default;            \
    T& T::operator=(const T& other) = default;     \
    T& T::operator=(T&& other) noexcept = default; \
    T::~T() = default
