// Schema<T>: how a type is written and read. Built-in types are declared here; records and
// enumerations are declared once with the templates of record.hpp, and every service
// (writers, reader with its messages, child walks) follows from that declaration.
//
// A Schema<T> provides:
//   static void write(const T&, Writer&);
//   static std::expected<T, ReadError> read(ValueRef, const ReadContext&);
//   static void expecting(std::string&);           // words for "expected ..." messages
//   template <class F> static void children(T&, F&&);        // direct owned children
//   template <class F> static void children(const T&, F&&);
#pragma once

#include <concepts>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "codec/box.hpp"
#include "codec/read_error.hpp"
#include "codec/read_shape.hpp"
#include "codec/value.hpp"
#include "codec/writer.hpp"
#include "codec/yaml.hpp"

namespace codec {

template <class T>
struct Schema;

template <class T>
using Read = std::expected<T, ReadError>;

// A value of a type with a schema.
template <class T>
concept Declared = requires {
    sizeof(Schema<T>);
};

template <class T>
void write(const T& value, Writer& out) {
    Schema<T>::write(value, out);
}

// Reads a declared value.
template <class T>
Read<T> read(ValueRef value, const ReadContext& ctx = {}) {
    return Schema<T>::read(value, ctx);
}

// The schemas of the declaration templates (records, enumerations, options, boxes, lists,
// pairs) read in place: a value is filled where it will live instead of being returned and
// moved up through every level of nesting. They offer read_into, and their read takes an
// InPlaceRead tag (defaulted). A schema derived from one of them that declares its own read
// hides that read, and is then read through its own.
struct InPlaceRead {};

template <class T>
concept ReadsInPlace = requires(ValueRef value, const ReadContext& ctx) {
    Schema<T>::read(value, ctx, InPlaceRead{});
};

// Reads `value` into `out`, a freshly constructed T; on failure `out` is unspecified.
template <class T>
std::optional<ReadError> read_into(ValueRef value, const ReadContext& ctx, T& out) {
    if constexpr (ReadsInPlace<T>) {
        return Schema<T>::read_into(value, ctx, out);
    } else {
        auto read = Schema<T>::read(value, ctx);
        if (!read) return std::move(read.error());
        out = std::move(*read);
        return std::nullopt;
    }
}

// The returning form of read_into, for schemas that read in place.
template <class T, class S>
Read<T> read_by_into(ValueRef value, const ReadContext& ctx) {
    T out{};
    if (auto error = S::read_into(value, ctx, out)) return std::unexpected(std::move(*error));
    return out;
}

namespace detail {

// Reads a new value into a container: in place when T has a default value (`place()` constructs
// the default and returns it; generic, so that it is compiled only then), else read whole and
// handed to `put`.
template <class T, class Place, class Put>
std::optional<ReadError> read_new(ValueRef value, const ReadContext& ctx, Place place, Put put) {
    if constexpr (std::is_default_constructible_v<T>) {
        return read_into(value, ctx, place());
    } else {
        auto read = Schema<T>::read(value, ctx);
        if (!read) return std::move(read.error());
        put(std::move(*read));
        return std::nullopt;
    }
}

template <class V, class F, size_t I>
void call_held(V& v, F& f) {
    f(*std::get_if<I>(&v));
}
}  // namespace detail

// Calls f with the alternative the variant `v` holds, through a table of one plain function
// per alternative: the dispatch of std::visit, without its generic machinery, which is heavy to
// compile in every unit that visits.
template <class V, class F>
void visit_held(V& v, F&& f) {
    constexpr size_t N = std::variant_size_v<std::remove_const_t<V>>;
    // As std::visit does: a variant left valueless by a failed emplace has no alternative to
    // call, and its index would read past the table.
    if (v.valueless_by_exception()) throw std::bad_variant_access();
    [&]<size_t... I>(std::index_sequence<I...>) {
        static constexpr void (*calls[])(V&, F&) = {&detail::call_held<V, F, I>...};
        calls[v.index()](v, f);
    }
    (std::make_index_sequence<N>{});
}

// The shape of what a T reads of a JSON text (see ReadShape), or null where it reads it whole. A
// schema gives one through a member type `Shaped` with a static `shape`; optional values read
// their value's, lists their elements', anything else (boxes included, which breaks the cycles
// of recursive records) is read whole.
template <class T>
struct ReadShapeOf {
    static constexpr const ReadShape* value = nullptr;
};
template <class T>
requires requires {
    Schema<T>::Shaped::shape;
}
struct ReadShapeOf<T> {
    static constexpr const ReadShape* value = &Schema<T>::Shaped::shape;
};
template <class T>
struct ReadShapeOf<std::optional<T>> : ReadShapeOf<T> {};
template <class T>
struct ReadShapeOf<std::vector<T>> {
    static constexpr ReadShape list{ReadShape::Form::List, {}, nullptr, ReadShapeOf<T>::value};
    static constexpr const ReadShape* value = &list;
};
template <class T>
inline constexpr const ReadShape* read_shape_of = ReadShapeOf<T>::value;

template <class T>
std::string expecting() {
    std::string out;
    Schema<T>::expecting(out);
    return out;
}

// Calls f on each direct child of value (fields, elements, the payload of a variant).
template <class T, class F>
void for_each_child(T& value, F&& f) {
    Schema<std::remove_const_t<T>>::children(value, f);
}

namespace detail {

// In an untyped YAML read, plain scalars keep their text until the reader knows what it
// wants; anything but a text reader sees them typed by the core schema.
struct Typed {
    Document holder;
    ValueRef value;
};

inline bool needs_typing(ValueRef v) {
    return v.is_text() && v.plain();
}

inline Typed typed(ValueRef v) {
    Typed t;
    t.holder = resolve_plain_scalar(v.as_text());
    t.value = t.holder.root();
    return t;
}

template <class F>
auto with_typed(ValueRef v, F&& f) {
    if (needs_typing(v)) {
        Typed t = typed(v);
        auto result = f(t.value);
        if (!result) result.error().offset = v.offset();
        return result;
    }
    return f(v);
}

// The kind a plain key's text reads as (see key_kind). Out of line, so that the common case, a
// key that is text as it stands, stays small wherever key_kind is inlined.
[[gnu::noinline]] inline Kind plain_key_kind(std::string_view text, uint64_t* number) {
    // Only these start a core-schema null, boolean or number.
    if (!text.empty() &&
        std::string_view("-+.0123456789nNtTfF~").find(text.front()) == std::string_view::npos) {
        return Kind::Text;
    }
    return resolve_plain_kind(text, number);
}

// The kind of value a map key reads as. A plain key of a typed YAML document (`1`, `true`,
// `~`) takes its core-schema type, as a value would; any other key is text. `number` gets
// the value of an unsigned key.
[[gnu::always_inline]] inline Kind key_kind(ValueRef key, uint64_t* number = nullptr) {
    const Node& node = key.node();
    if (node.kind != Kind::Text || node.flags == 0) return node.kind;
    if (node.flags & Flag::LIST_KEY) return Kind::List;
    if (node.flags & Flag::MAP_KEY) return Kind::Map;
    return plain_key_kind(key.as_text(), number);
}

// A key that reads as no text, refused: "expected a string key" where the options want text
// keys, and named by the kind it reads as where they conceal values.
inline ReadError invalid_key(ValueRef key, std::string_view expected, const ReadContext& ctx) {
    if (ctx.text_keys) expected = "a string key";
    if (!ctx.conceal_values) return invalid_type(key, expected);
    return invalid_type_words(key, kind_words(key_kind(key)), expected);
}

// A map key that must be text: the error for one that reads as anything else.
inline std::optional<ReadError> non_text_key(ValueRef key, std::string_view expected,
                                             const ReadContext& ctx = {}) {
    if (key_kind(key) == Kind::Text) return std::nullopt;
    return invalid_key(key, expected, ctx);
}

// A typed YAML document takes an empty mapping where a unit is expected, as null.
inline bool is_unit_payload(ValueRef payload, const ReadContext& ctx) {
    return payload.is_null() ||
           (ctx.path == Path::YamlTyped && payload.is_map() && payload.size() == 0);
}

struct NoChildren {
    template <class T, class F>
    static void children(T&, F&&) {}
};

}  // namespace detail

namespace detail {

// A scalar read through its schema's read: every case but the common one, errors included.
template <class T>
[[gnu::noinline]] std::optional<ReadError> read_scalar_through_read(ValueRef v,
                                                                    const ReadContext& ctx,
                                                                    T& out) {
    auto read = Schema<T>::read(v, ctx);
    if (!read) return std::move(read.error());
    out = *read;
    return std::nullopt;
}

// Reads a scalar in place: `direct` takes the common case (a node of the expected kind and
// range) inline and gives true; anything else goes through the schema's read.
template <class T, class Direct>
[[gnu::always_inline]] inline std::optional<ReadError> read_scalar_into(ValueRef v,
                                                                        const ReadContext& ctx,
                                                                        T& out, Direct direct) {
    if (direct(v.node(), out)) return std::nullopt;
    return read_scalar_through_read(v, ctx, out);
}

// read_scalar_into for a scalar that a node of kind K holds as it is, in its member Held.
template <Kind K, auto Held, class T>
std::optional<ReadError> read_held_scalar_into(ValueRef v, const ReadContext& ctx, T& out) {
    return read_scalar_into(v, ctx, out, [](const Node& node, T& out) {
        if (node.kind != K) return false;
        out = node.*Held;
        return true;
    });
}

}  // namespace detail

template <>
struct Schema<bool> : detail::NoChildren {
    static void write(bool v, Writer& out) { out.boolean(v); }
    static void expecting(std::string& out) { out += "a boolean"; }
    static std::optional<ReadError> read_into(ValueRef v, const ReadContext& ctx, bool& out) {
        return detail::read_held_scalar_into<Kind::Bool, &Node::boolean>(v, ctx, out);
    }
    static Read<bool> read(ValueRef v, const ReadContext&, InPlaceRead = {}) {
        return detail::with_typed(v, [](ValueRef t) -> Read<bool> {
            if (t.kind() != Kind::Bool) return std::unexpected(invalid_type(t, "a boolean"));
            return t.as_bool();
        });
    }
};

template <class I>
constexpr const char* integer_name() {
    if constexpr (std::is_same_v<I, uint8_t>) return "u8";
    if constexpr (std::is_same_v<I, uint16_t>) return "u16";
    if constexpr (std::is_same_v<I, uint32_t>) return "u32";
    if constexpr (std::is_same_v<I, uint64_t>) return "u64";
    if constexpr (std::is_same_v<I, int8_t>) return "i8";
    if constexpr (std::is_same_v<I, int16_t>) return "i16";
    if constexpr (std::is_same_v<I, int32_t>) return "i32";
    if constexpr (std::is_same_v<I, int64_t>) return "i64";
}

template <class I>
requires(std::is_integral_v<I> && !std::is_same_v<I, bool> &&
         !std::is_same_v<I, char>) struct Schema<I> : detail::NoChildren {
    static void write(I v, Writer& out) {
        if constexpr (std::is_signed_v<I>) {
            out.signed_integer(v);
        } else {
            out.unsigned_integer(v);
        }
    }
    static void expecting(std::string& out) { out += integer_name<I>(); }
    static std::optional<ReadError> read_into(ValueRef v, const ReadContext& ctx, I& out) {
        return detail::read_scalar_into(v, ctx, out, [](const Node& node, I& out) {
            if (node.kind != Kind::Unsigned ||
                node.unsigned_ > static_cast<uint64_t>(std::numeric_limits<I>::max()))
                return false;
            out = static_cast<I>(node.unsigned_);
            return true;
        });
    }
    static Read<I> read(ValueRef v, const ReadContext&, InPlaceRead = {}) {
        return detail::with_typed(v, [](ValueRef t) -> Read<I> {
            const char* name = integer_name<I>();
            if (t.kind() == Kind::Unsigned) {
                uint64_t n = t.as_unsigned();
                if (n > static_cast<uint64_t>(std::numeric_limits<I>::max()))
                    return std::unexpected(invalid_value(t, found_words(t), name));
                return static_cast<I>(n);
            }
            if (t.kind() == Kind::Signed) {
                int64_t n = t.as_signed();
                if (std::is_unsigned_v<I> ||
                    n < static_cast<int64_t>(std::numeric_limits<I>::min()))
                    return std::unexpected(invalid_value(t, found_words(t), name));
                return static_cast<I>(n);
            }
            return std::unexpected(invalid_type(t, name));
        });
    }
};

template <>
struct Schema<double> : detail::NoChildren {
    static void write(double v, Writer& out) { out.floating(v); }
    static void expecting(std::string& out) { out += "f64"; }
    static std::optional<ReadError> read_into(ValueRef v, const ReadContext& ctx, double& out) {
        return detail::read_held_scalar_into<Kind::Float, &Node::float_>(v, ctx, out);
    }
    static Read<double> read(ValueRef v, const ReadContext&, InPlaceRead = {}) {
        return detail::with_typed(v, [](ValueRef t) -> Read<double> {
            switch (t.kind()) {
                case Kind::Float:
                    return t.as_float();
                case Kind::Unsigned:
                    return static_cast<double>(t.as_unsigned());
                case Kind::Signed:
                    return static_cast<double>(t.as_signed());
                default:
                    return std::unexpected(invalid_type(t, "f64"));
            }
        });
    }
};

template <>
struct Schema<std::string> : detail::NoChildren {
    static void write(const std::string& v, Writer& out) { out.text(v); }
    static void expecting(std::string& out) { out += "a string"; }
    static std::optional<ReadError> read_into(ValueRef v, const ReadContext& ctx,
                                              std::string& out) {
        if (!v.is_text()) return invalid_type(v, "a string", ctx);
        out.assign(v.as_text());
        return std::nullopt;
    }
    static Read<std::string> read(ValueRef v, const ReadContext& ctx, InPlaceRead = {}) {
        return read_by_into<std::string, Schema>(v, ctx);
    }
};

// What every optional holder of a T shares: written as null when absent, and its value its one
// child when present.
template <class O, class T>
struct OptionalSchema {
    static void write(const O& v, Writer& out) {
        if (v) {
            Schema<T>::write(*v, out);
        } else {
            out.null();
        }
    }
    static void expecting(std::string& out) { out += "option"; }
    template <class P, class F>
    static void children(P& v, F&& f) {
        if (v) f(*v);
    }
};

template <class T>
struct Schema<std::optional<T>> : OptionalSchema<std::optional<T>, T> {
    static std::optional<ReadError> read_into(ValueRef v, const ReadContext& ctx,
                                              std::optional<T>& out) {
        if (v.is_null()) {
            out.reset();
            return std::nullopt;
        }
        return detail::read_new<T>(
            v, ctx, [&](auto&&... args) -> T& { return out.emplace(args...); },
            [&](T&& value) { out.emplace(std::move(value)); });
    }
    static Read<std::optional<T>> read(ValueRef v, const ReadContext& ctx, InPlaceRead = {}) {
        return read_by_into<std::optional<T>, Schema>(v, ctx);
    }
};

template <class T>
struct Schema<Box<T>> {
    static void write(const Box<T>& v, Writer& out) { Schema<T>::write(*v, out); }
    static void expecting(std::string& out) { Schema<T>::expecting(out); }
    static std::optional<ReadError> read_into(ValueRef v, const ReadContext& ctx, Box<T>& out) {
        // Readers fill a fresh default value.
        out = T{};
        return codec::read_into(v, ctx, *out);
    }
    static Read<Box<T>> read(ValueRef v, const ReadContext& ctx, InPlaceRead = {}) {
        return read_by_into<Box<T>, Schema>(v, ctx);
    }
    template <class B, class F>
    static void children(B& v, F&& f) {
        f(*v);
    }
};

// A list type used as std::vector is (std::vector itself, or a type derived from it).
template <class L>
struct ListSchema {
    using T = typename L::value_type;
    static void write(const L& v, Writer& out) {
        out.begin_list(v.size());
        for (const T& item : v) Schema<T>::write(item, out);
        out.end_list();
    }
    static void expecting(std::string& out) { out += "a sequence"; }
    static std::optional<ReadError> read_into(ValueRef v, const ReadContext& ctx, L& out) {
        if (!v.is_list()) return invalid_type(v, "a sequence", ctx);
        // The tree knows the length: one allocation, elements filled where they stay.
        out.clear();
        out.reserve(v.size());
        for (ValueRef item : v.items()) {
            auto error = detail::read_new<T>(
                item, ctx, [&](auto&&... args) -> T& { return out.emplace_back(args...); },
                [&](T&& value) { out.push_back(std::move(value)); });
            if (error) return error;
        }
        return std::nullopt;
    }
    static Read<L> read(ValueRef v, const ReadContext& ctx, InPlaceRead = {}) {
        return read_by_into<L, Schema<L>>(v, ctx);
    }
    template <class V, class F>
    static void children(V& v, F&& f) {
        for (auto& item : v) f(item);
    }
};

template <class T>
struct Schema<std::vector<T>> : ListSchema<std::vector<T>> {};

template <class A, class B>
struct Schema<std::pair<A, B>> {
    static void write(const std::pair<A, B>& v, Writer& out) {
        out.begin_list(2);
        Schema<A>::write(v.first, out);
        Schema<B>::write(v.second, out);
        out.end_list();
    }
    static void expecting(std::string& out) { out += "a tuple of size 2"; }
    static std::optional<ReadError> read_into(ValueRef v, const ReadContext& ctx,
                                              std::pair<A, B>& out) {
        // Each element is read before the length is judged, so an element's error comes
        // before a short list's.
        if (!v.is_list()) return invalid_type(v, "a tuple of size 2");
        if (v.size() == 0) return invalid_length(v, 0, "a tuple of size 2");
        auto it = v.items().begin();
        if (auto error = codec::read_into(*it, ctx, out.first)) return error;
        if (v.size() == 1) return invalid_length(v, 1, "a tuple of size 2");
        ++it;
        if (auto error = codec::read_into(*it, ctx, out.second)) return error;
        if (v.size() > 2) return too_many_elements(v, 2, ctx);
        return std::nullopt;
    }
    static Read<std::pair<A, B>> read(ValueRef v, const ReadContext& ctx, InPlaceRead = {}) {
        return read_by_into<std::pair<A, B>, Schema>(v, ctx);
    }
    template <class P, class F>
    static void children(P& v, F&& f) {
        f(v.first);
        f(v.second);
    }
};

// A map from text keys (a YAML key that reads as no text is refused), written in ascending
// key order.
template <class T>
struct Schema<std::map<std::string, T>> {
    static void write(const std::map<std::string, T>& v, Writer& out) {
        out.begin_map(v.size());
        for (const auto& [k, item] : v) {
            out.key(k);
            Schema<T>::write(item, out);
        }
        out.end_map();
    }
    static void expecting(std::string& out) { out += "a map"; }
    static Read<std::map<std::string, T>> read(ValueRef v, const ReadContext& ctx) {
        if (!v.is_map()) return std::unexpected(invalid_type(v, "a map", ctx));
        std::map<std::string, T> out;
        for (auto entry : v.entries()) {
            if (auto error = detail::non_text_key(entry.key, "a string", ctx))
                return std::unexpected(std::move(*error));
            auto item = Schema<T>::read(entry.value, ctx);
            if (!item) return std::unexpected(std::move(item.error()));
            out.insert_or_assign(std::string(entry.name()), std::move(*item));
        }
        return out;
    }
    template <class M, class F>
    static void children(M& v, F&& f) {
        for (auto& entry : v) f(entry.second);
    }
};

}  // namespace codec
