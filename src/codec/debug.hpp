// The debug text of declared values, in a single-line and a multi-line ("alternate") form.
//
// Records print as `Name { field: value, ... }`, tuple and newtype variants as `Name(a, b)`,
// unit variants as their bare name, lists as `[a, b]`, optional values as `None` or
// `Some(v)` and pairs as `(a, b)`. In the alternate form every field or element that a
// brace, parenthesis or bracket opens stands on its own line, four blanks deeper, followed
// by a comma; the closing mark stands on a line of its own.
//
// Everything follows from the schemas of record.hpp. A type that prints specially gives
// its Schema a hook:  static void debug(const T&, codec::DebugWriter&);
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "codec/box.hpp"
#include "codec/json.hpp"
#include "codec/record.hpp"
#include "codec/schema.hpp"

namespace codec {

class DebugWriter;

namespace detail {

template <class T>
concept HasDebugHook = requires(const T& v, DebugWriter& out) {
    Schema<T>::debug(v, out);
};

template <class T>
concept RecordSchema = requires {
    Schema<T>::field_names;
}
&&!requires {
    Schema<T>::shape;
};

template <class T>
concept DataEnumSchema = requires {
    typename Schema<T>::Variant;
};

template <class T>
concept UnitEnumSchema = !DataEnumSchema<T> && requires(const T& v) {
    Schema<T>::variant_name(v);
};

template <class T>
inline constexpr bool is_vector_v = false;
template <class T>
inline constexpr bool is_vector_v<std::vector<T>> = true;

template <class T>
inline constexpr bool is_pair_v = false;
template <class A, class B>
inline constexpr bool is_pair_v<std::pair<A, B>> = true;

template <class T>
inline constexpr bool is_box_v = false;
template <class T>
inline constexpr bool is_box_v<Box<T>> = true;

template <class T>
inline constexpr bool is_text_map_v = false;
template <class T>
inline constexpr bool is_text_map_v<std::map<std::string, T>> = true;

}  // namespace detail

// The shortest text that reads back to the same double, with at least one digit after the
// point; exponent form when the magnitude is at least 1e16 or below 1e-4 (not zero).
inline void append_debug_float(std::string& out, double value) {
    // "NaN", "inf" or "-inf", as every message names them.
    if (!std::isfinite(value)) return append_float(out, value);
    char buf[40];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    (void)ec;
    std::string_view sci(buf, static_cast<size_t>(end - buf));
    size_t e = sci.find('e');
    int exponent = 0;
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), exponent);
    bool negative = sci.front() == '-';
    std::string digits;
    for (char c : sci.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
        if (c != '.') digits.push_back(c);
    }
    if (negative) out.push_back('-');
    if (value != 0 && (exponent >= 16 || exponent < -4)) {
        out.push_back(digits[0]);
        if (digits.size() > 1) out.append(".").append(digits, 1);
        out.append("e").append(std::to_string(exponent));
        return;
    }
    if (value == 0) {
        out.append("0.0");
    } else if (exponent < 0) {
        out.append("0.").append(static_cast<size_t>(-exponent - 1), '0').append(digits);
    } else {
        auto point = static_cast<size_t>(exponent) + 1;
        if (digits.size() <= point) {
            out.append(digits).append(point - digits.size(), '0').append(".0");
        } else {
            out.append(digits, 0, point).append(".").append(digits, point);
        }
    }
}

class DebugWriter {
  public:
    DebugWriter(std::string& out, bool alternate) : out_(out), alternate_(alternate) {}

    bool alternate() const { return alternate_; }

    // Text written as it is (names, numbers, dates).
    void raw(std::string_view text) { out_.append(text); }
    // Text in double quotes with backslash escapes.
    void quoted(std::string_view text) { append_debug_quoted(out_, text); }

    // `Name { a: .., b: .. }`. fields(emit) calls emit(name, write) once per field, where
    // write() prints the field's value.
    template <class Each>
    void record(std::string_view name, Each&& fields) {
        out_.append(name);
        sequence(" {", "}", true, [&](auto&& item) {
            fields([&](std::string_view field, auto&& write) {
                item([&] {
                    out_.append(field).append(": ");
                    write();
                });
            });
        });
    }

    // `Name(a, b)`; an empty name gives a bare tuple `(a, b)`. items(emit) calls emit(write)
    // once per element.
    template <class Each>
    void tuple(std::string_view name, Each&& items) {
        out_.append(name);
        sequence("(", ")", false, items);
    }

    // `[a, b]`, or `[]` when empty.
    template <class Each>
    void list(Each&& items) {
        sequence("[", "]", false, items);
    }

    template <class T>
    void value(const T& v);
    // The text of `v` as its declaration gives it, past any debug hook of its own schema: for
    // the hook of a schema that only compiles the declared text elsewhere (codec/compiled.hpp).
    template <class T>
    void declared(const T& v);

  private:
    template <class Each>
    void sequence(std::string_view open, std::string_view close, bool spaced, Each&& items) {
        out_.append(open);
        bool any = false;
        ++depth_;
        items([&](auto&& write) {
            if (alternate_) {
                new_line();
            } else if (any) {
                out_.append(", ");
            } else if (spaced) {
                out_.push_back(' ');
            }
            any = true;
            write();
            if (alternate_) out_.push_back(',');
        });
        --depth_;
        if (any && alternate_) new_line();
        if (any && !alternate_ && spaced) out_.push_back(' ');
        out_.append(close);
    }

    void new_line() {
        out_.push_back('\n');
        out_.append(static_cast<size_t>(depth_) * 4, ' ');
    }

    template <class A>
    void variant_payload(const A& alt);

    std::string& out_;
    bool alternate_;
    uint32_t depth_ = 0;
};

template <class T>
void DebugWriter::value(const T& v) {
    if constexpr (detail::HasDebugHook<T>) {
        Schema<T>::debug(v, *this);
    } else {
        declared(v);
    }
}

template <class T>
void DebugWriter::declared(const T& v) {
    if constexpr (std::is_same_v<T, bool>) {
        out_.append(v ? "true" : "false");
    } else if constexpr (std::is_integral_v<T>) {
        out_.append(std::to_string(v));
    } else if constexpr (std::is_same_v<T, double>) {
        append_debug_float(out_, v);
    } else if constexpr (std::is_same_v<T, std::string>) {
        quoted(v);
    } else if constexpr (is_optional_v<T>) {
        if (!v) {
            out_.append("None");
        } else {
            tuple("Some", [&](auto&& item) { item([&] { value(*v); }); });
        }
    } else if constexpr (detail::is_box_v<T>) {
        value(*v);
    } else if constexpr (detail::is_vector_v<T>) {
        list([&](auto&& item) {
            for (const auto& element : v) item([&] { value(element); });
        });
    } else if constexpr (detail::is_pair_v<T>) {
        tuple("", [&](auto&& item) {
            item([&] { value(v.first); });
            item([&] { value(v.second); });
        });
    } else if constexpr (detail::is_text_map_v<T>) {
        sequence("{", "}", false, [&](auto&& item) {
            for (const auto& [key, element] : v) {
                item([&] {
                    quoted(key);
                    out_.append(": ");
                    value(element);
                });
            }
        });
    } else if constexpr (detail::RecordSchema<T>) {
        record(Schema<T>::name, [&](auto&& field) {
            Schema<T>::fields(v, [&](std::string_view name, const auto& member) {
                field(name, [&] { value(member); });
            });
        });
    } else if constexpr (detail::UnitEnumSchema<T>) {
        out_.append(Schema<T>::variant_name(v));
    } else if constexpr (detail::DataEnumSchema<T>) {
        visit_held(v.value, [&](const auto& alt) { variant_payload(alt); });
    } else {
        static_assert(sizeof(T) == 0, "no debug text for this type");
    }
}

template <class A>
void DebugWriter::variant_payload(const A& alt) {
    using S = Schema<A>;
    if constexpr (S::shape == Shape::Unit) {
        out_.append(S::name);
    } else if constexpr (S::shape == Shape::Struct) {
        record(S::name, [&](auto&& field) {
            S::fields(alt, [&](std::string_view name, const auto& member) {
                field(name, [&] { value(member); });
            });
        });
    } else {
        tuple(S::name, [&](auto&& item) {
            S::children(alt, [&](const auto& member) { item([&] { value(member); }); });
        });
    }
}

// The debug text of a declared value.
template <class T>
std::string debug_text(const T& value, bool alternate = false) {
    std::string out;
    DebugWriter writer(out, alternate);
    writer.value(value);
    return out;
}

}  // namespace codec
