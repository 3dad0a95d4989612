// Declaring records and enumerations once.
//
//   struct SortOptions { bool descending; bool nulls_last; bool maintain_order; };
//   template <> struct codec::Schema<SortOptions>
//       : codec::Record<SortOptions, "SortOptions",
//                       codec::F<"descending", &SortOptions::descending>,
//                       codec::F<"nulls_last", &SortOptions::nulls_last>,
//                       codec::F<"maintain_order", &SortOptions::maintain_order>> {};
//
//   enum class RoundMode { HalfAwayFromZero, HalfToEven };
//   template <> struct codec::Schema<RoundMode>
//       : codec::UnitEnum<RoundMode, "RoundMode", "HalfAwayFromZero", "HalfToEven"> {};
//
//   struct Expr { std::variant<expr::Literal, expr::Round, ...> value; };
//   template <> struct codec::Schema<expr::Round>
//       : codec::StructVariant<expr::Round, "Round", codec::F<"input", &expr::Round::input>, ...>
//       {};
//   template <> struct codec::Schema<Expr> : codec::Enum<Expr, "Expr"> {};
//
// Records are written as maps of all fields in declaration order and read from a map
// (unknown keys skipped) or from the list of their field values. Enumerations are tagged
// externally by the variant name.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>

#include "codec/schema.hpp"

namespace codec {

// A string usable as a template argument: the wire names of a declaration.
template <size_t N>
struct Name {
    char chars[N];
    constexpr Name(const char (&s)[N]) { std::copy_n(s, N, chars); }
    constexpr std::string_view view() const { return std::string_view(chars, N - 1); }
};

enum class Presence : uint8_t {
    Required,      // must be present; an optional<> member is Optional instead
    Optional,      // std::optional member: written as null when absent, missing reads as none
    SkipIfAbsent,  // std::optional member left out of the output when absent
    Default,       // missing reads as the member's default value
    Lenient,       // std::optional member: missing, null or of another type reads as none
};

template <class M>
struct MemberTraits;
template <class C, class M>
struct MemberTraits<M C::*> {
    using Class = C;
    using Type = M;
};

template <class M>
inline constexpr bool is_optional_v = false;
template <class M>
inline constexpr bool is_optional_v<std::optional<M>> = true;

template <Name WireName, auto Member, Presence P>
struct Field {
    using Type = typename MemberTraits<decltype(Member)>::Type;
    static constexpr std::string_view name = WireName.view();
    static constexpr Presence presence =
        (P == Presence::Required && is_optional_v<Type>) ? Presence::Optional : P;
    static constexpr bool required = presence == Presence::Required;

    template <class C>
    static auto& get(C& record) {
        return record.*Member;
    }
    template <class C>
    static bool written(const C& record) {
        if constexpr (presence == Presence::SkipIfAbsent) {
            return (record.*Member).has_value();
        } else {
            return true;
        }
    }
};

// A field; std::optional members are optional (null when absent) automatically.
template <Name N, auto M>
using F = Field<N, M, Presence::Required>;
// An optional field left out of the output when absent.
template <Name N, auto M>
using Skip = Field<N, M, Presence::SkipIfAbsent>;
// A field that reads as its default value when missing.
template <Name N, auto M>
using Def = Field<N, M, Presence::Default>;
// An optional field for answers from peers that may put anything there: a value that does
// not read as the member's type counts as absent instead of failing the record.
template <Name N, auto M>
using Lenient = Field<N, M, Presence::Lenient>;
// A field type derived from one of these may declare
// `static std::optional<ReadError> read(ValueRef, const ReadContext&, Record&)`: its value is
// then read through it instead of through the member type's schema.
// A field whose value must be of kind `K`, called `Words` in messages ("a map of contexts"),
// or null; null or missing reads as the member's default (an empty map, an absent option).
template <Name N, auto M, Kind K, Name Words>
struct Expect : Field<N, M, Presence::Default> {
    static constexpr Kind kind = K;
    static constexpr std::string_view words = Words.view();
};

// Declared as `static constexpr RecordReading reading{...}` in a record's schema: the record
// is read from a map only (never from the list of its field values), is called `expected`
// in messages, and a null reads as a record with no field given where `null_reads_empty`.
struct RecordReading {
    std::string_view expected;
    bool null_reads_empty = false;
};

namespace detail {

template <class... Fs>
constexpr std::array<std::string_view, sizeof...(Fs)> field_names() {
    return {Fs::name...};
}

// The index of `key` among a declaration's names, or names.size() when it is none of them.
constexpr size_t find_name(std::span<const std::string_view> names, std::string_view key) {
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == key) return i;
    }
    return names.size();
}

template <class T, class F>
std::optional<ReadError> read_member(ValueRef value, const ReadContext& ctx, T& out) {
    if constexpr (requires { F::read(value, ctx, out); }) {
        return F::read(value, ctx, out);
    } else {
        if constexpr (requires { F::words; }) {
            if (value.is_null()) {
                F::get(out) = typename F::Type{};
                return std::nullopt;
            }
            if (value.kind() != F::kind) return invalid_type(value, F::words, ctx);
        }
        if constexpr (F::presence == Presence::Lenient) {
            static_assert(is_optional_v<typename F::Type>, "a lenient field is a std::optional");
            if (read_into(value, ctx, F::get(out))) F::get(out).reset();
            return std::nullopt;
        } else {
            return read_into(value, ctx, F::get(out));
        }
    }
}

// A declaration's fields as the readers shared by every record see them: their names, and
// for each field its presence and the reader of its member.
using FieldReader = std::optional<ReadError> (*)(ValueRef, const ReadContext&, void* record);
struct FieldTable {
    std::span<const std::string_view> names;
    const FieldReader* readers;
    const Presence* presence;
};

// Reads the fields of a map into `record`.
std::optional<ReadError> read_fields_from_map(ValueRef map, const ReadContext& ctx, void* record,
                                              const FieldTable& fields);
// Reads the fields of a positional list into `record`, a record called `name` in messages.
std::optional<ReadError> read_fields_from_list(ValueRef list, const ReadContext& ctx, void* record,
                                               const FieldTable& fields, std::string_view name);

template <class T, class F>
std::optional<ReadError> read_field(ValueRef value, const ReadContext& ctx, void* record) {
    return read_member<T, F>(value, ctx, *static_cast<T*>(record));
}

template <class T, class... Fs>
struct FieldsOf {
    static_assert(sizeof...(Fs) <= 64, "the fields seen in a map are kept in one word");
    static constexpr std::array<std::string_view, sizeof...(Fs)> names{Fs::name...};
    static constexpr std::array<FieldReader, sizeof...(Fs)> readers{&read_field<T, Fs>...};
    static constexpr std::array<Presence, sizeof...(Fs)> presence{Fs::presence...};
};
template <class T, class... Fs>
inline constexpr FieldTable field_table{FieldsOf<T, Fs...>::names,
                                        FieldsOf<T, Fs...>::readers.data(),
                                        FieldsOf<T, Fs...>::presence.data()};

// The shape of a field's value: its type's, unless the field reads it through its own reader.
template <class T, class F>
constexpr const ReadShape* field_shape() {
    if constexpr (requires(ValueRef value, const ReadContext& ctx, T& out) {
                      F::read(value, ctx, out);
                  }) {
        return nullptr;
    } else {
        return read_shape_of<typename F::Type>;
    }
}

// A record read from a map: its declared keys, each with its value's shape (see ReadShape).
template <class T, class... Fs>
struct RecordShape {
    static constexpr std::array<const ReadShape*, sizeof...(Fs)> fields{field_shape<T, Fs>()...};
    static constexpr ReadShape shape{ReadShape::Form::Record, FieldsOf<T, Fs...>::names,
                                     fields.data()};
};

// Reads the fields of a map into `out`; shared by records and struct variants.
template <class T, class... Fs>
std::optional<ReadError> read_field_map(ValueRef map, const ReadContext& ctx, T& out) {
    return read_fields_from_map(map, ctx, &out, field_table<T, Fs...>);
}

// "struct Name with 3 elements": the expected length of a record's positional form. Built
// only for a message.
std::string with_elements(std::string_view what, size_t count, bool singular_one);

// Reads the list of a tuple variant's members, `Enum::Variant` in messages, into `variant`.
std::optional<ReadError> read_tuple_payload(ValueRef payload, const ReadContext& ctx, void* variant,
                                            const FieldReader* readers, size_t arity,
                                            std::string_view enum_name, std::string_view name);

template <class A, auto Member>
std::optional<ReadError> read_tuple_member(ValueRef value, const ReadContext& ctx, void* variant) {
    return read_into(value, ctx, static_cast<A*>(variant)->*Member);
}

// A declared field as the writer shared by every record sees it: its name, the writer of its
// member, and whether it is written (none: always).
struct FieldWriter {
    DeclaredName name;
    void (*write)(const void* record, Writer& out);
    bool (*written)(const void* record);
};

template <class T, class F>
void write_field(const void* record, Writer& out) {
    Schema<typename F::Type>::write(F::get(*static_cast<const T*>(record)), out);
}
template <class T, class F>
bool field_written(const void* record) {
    return F::written(*static_cast<const T*>(record));
}
template <class T, class... Fs>
inline constexpr std::array<FieldWriter, sizeof...(Fs)> field_writers{
    FieldWriter{Fs::name, &write_field<T, Fs>,
                Fs::presence == Presence::SkipIfAbsent ? &field_written<T, Fs> : nullptr}...};

// Writes the fields of `record` in declaration order, each under its name.
void write_fields(const void* record, Writer& out, const FieldWriter* fields, size_t count);
// How many of the fields of `record` are written.
size_t written_count(const void* record, const FieldWriter* fields, size_t count);

template <class T, class... Fs>
void write_fields(const T& value, Writer& out) {
    write_fields(&value, out, field_writers<T, Fs...>.data(), sizeof...(Fs));
}

template <class T, class... Fs>
size_t written_count(const T& value) {
    return written_count(&value, field_writers<T, Fs...>.data(), sizeof...(Fs));
}

}  // namespace detail

template <class T, Name RecordName, class... Fs>
struct Record {
    using Shaped = detail::RecordShape<T, Fs...>;
    static constexpr std::string_view name = RecordName.view();
    static constexpr std::array<std::string_view, sizeof...(Fs)> field_names =
        detail::field_names<Fs...>();

    static void write(const T& value, Writer& out) {
        out.begin_record(name, detail::written_count<T, Fs...>(value));
        detail::write_fields<T, Fs...>(value, out);
        out.end_record();
    }

    static void expecting(std::string& out) {
        if constexpr (requires { Schema<T>::reading; }) {
            out.append(Schema<T>::reading.expected);
        } else {
            out.append("struct ").append(name);
        }
    }

    static std::optional<ReadError> read_into(ValueRef v, const ReadContext& ctx, T& out) {
        if constexpr (requires { Schema<T>::reading; }) {
            constexpr RecordReading reading = Schema<T>::reading;
            if (v.is_map() || (v.is_null() && reading.null_reads_empty))
                return detail::read_field_map<T, Fs...>(v, ctx, out);
            return invalid_type(v, reading.expected, ctx);
        }
        if (v.is_map() || (v.is_null() && ctx.path == Path::YamlUntyped))
            return detail::read_field_map<T, Fs...>(v, ctx, out);
        if (v.is_list() && ctx.path != Path::YamlUntyped) {
            return detail::read_fields_from_list(v, ctx, &out, detail::field_table<T, Fs...>, name);
        }
        std::string expected;
        expecting(expected);
        return invalid_type(v, expected, ctx);
    }
    static Read<T> read(ValueRef v, const ReadContext& ctx, InPlaceRead = {}) {
        return read_by_into<T, Record>(v, ctx);
    }

    // Calls f(field name, member) for each field in declaration order.
    template <class R, class Fn>
    static void fields(R& value, Fn&& f) {
        (f(Fs::name, Fs::get(value)), ...);
    }
    template <class R, class Fn>
    static void children(R& value, Fn&& f) {
        (f(Fs::get(value)), ...);
    }
};

namespace detail {

// The variant an externally tagged value names: a bare name, or a one-key map from the name
// to its payload. The name is matched before the payload is looked at.
struct Tagged {
    size_t index;
    ValueRef tag;
    ValueRef payload;  // invalid when the value was a bare name
};

// Fills `out` (the tag found in place, not returned, which keeps this hot path free of copies)
// or gives the error. Every form of tag; read_tag below takes the common ones first.
template <size_t N>
[[gnu::noinline]] std::optional<ReadError> read_any_tag(
    ValueRef v, const std::array<std::string_view, N>& names, Tagged& out) {
    constexpr size_t count = N;
    out = Tagged{count, v, ValueRef()};
    if (v.is_map() && v.size() == 1) {
        auto entry = *v.entries().begin();
        out.tag = entry.key;
        out.payload = entry.value;
        uint64_t number = 0;
        switch (key_kind(entry.key, &number)) {
            case Kind::Text:
                break;
            case Kind::Unsigned:
                // A YAML key may name the variant by its index.
                if (number < count) {
                    out.index = static_cast<size_t>(number);
                    return std::nullopt;
                }
                return invalid_value(entry.key, found_words(entry.key),
                                     "variant index 0 <= i < " + std::to_string(count));
            default:
                return invalid_type(entry.key, "variant identifier");
        }
    } else if (v.is_map()) {
        return invalid_value(v, "map", "map with a single key");
    } else if (!v.is_text()) {
        return invalid_type(v, "string or map");
    }
    std::string_view name = out.tag.as_text();
    out.index = find_name(names, name);
    if (out.index < count) return std::nullopt;
    return unknown_variant(out.tag, name, names.data(), count);
}

// read_any_tag, with the forms of nearly every tag read inline: a declared name, bare or as the
// text key of a one-key map. Anything else, a failure included, goes through read_any_tag.
template <size_t N>
[[gnu::always_inline]] inline std::optional<ReadError> read_tag(
    ValueRef v, const std::array<std::string_view, N>& names, Tagged& out) {
    const Node& node = v.node();
    if (node.kind == Kind::Map && node.container.count == 1) {
        auto entry = *v.entries().begin();
        const Node& key = entry.key.node();
        if (key.kind == Kind::Text && (key.flags & Flag::PLAIN) == 0) {
            size_t at = find_name(names, entry.key.as_text());
            if (at < N) {
                out = Tagged{at, entry.key, entry.value};
                return std::nullopt;
            }
        }
    } else if (node.kind == Kind::Text) {
        size_t at = find_name(names, v.as_text());
        if (at < N) {
            out = Tagged{at, v, ValueRef()};
            return std::nullopt;
        }
    }
    return read_any_tag(v, names, out);
}

}  // namespace detail

// An enumeration whose variants carry no data, held as a C++ enum with values 0..K-1 in
// declaration order.
template <class E, Name EnumName, Name... Variants>
struct UnitEnum : detail::NoChildren {
    static constexpr std::string_view name = EnumName.view();
    static constexpr std::array<std::string_view, sizeof...(Variants)> variant_names = {
        Variants.view()...};

    static std::string_view variant_name(E value) {
        return variant_names[static_cast<size_t>(value)];
    }

    static void write(E value, Writer& out) {
        auto index = static_cast<uint32_t>(value);
        out.unit_variant(name, index, variant_names[index]);
    }

    static void expecting(std::string& out) { out += "string or map"; }

    static Read<E> read(ValueRef v, const ReadContext& ctx) {
        detail::Tagged tagged;
        if (auto error = detail::read_tag(v, variant_names, tagged))
            return std::unexpected(std::move(*error));
        if (tagged.payload.valid() && !detail::is_unit_payload(tagged.payload, ctx))
            return std::unexpected(invalid_type(tagged.payload, "unit"));
        return static_cast<E>(tagged.index);
    }
};

// Variant declarations of a data-carrying enumeration (see Enum below).
enum class Shape : uint8_t { Unit, Newtype, Tuple, Struct };

namespace detail {

// A variant schema of the templates below reads its payload in place (read_payload_into;
// its read_payload takes an InPlaceRead tag) unless a schema derived from it declares its own
// read_payload, which hides that one.
template <class S>
concept PayloadInPlace = requires(ValueRef payload, const ReadContext& ctx) {
    S::read_payload(payload, ctx, std::string_view(), InPlaceRead{});
};

// The returning form of a variant's read_payload_into.
template <class A, class S>
Read<A> read_payload_by_into(ValueRef payload, const ReadContext& ctx, std::string_view enum_name) {
    A out{};
    if (auto error = S::read_payload_into(payload, ctx, enum_name, out))
        return std::unexpected(std::move(*error));
    return out;
}

}  // namespace detail

template <class A, Name VariantName>
struct UnitVariant : detail::NoChildren {
    static constexpr Shape shape = Shape::Unit;
    static constexpr std::string_view name = VariantName.view();
    static constexpr size_t arity = 0;
    static void write_payload(std::string_view enum_name, uint32_t index, const A&, Writer& out) {
        out.unit_variant(enum_name, index, name);
    }
    static std::optional<ReadError> read_payload_into(ValueRef, const ReadContext&,
                                                      std::string_view, A&) {
        return std::nullopt;
    }
    static Read<A> read_payload(ValueRef, const ReadContext&, std::string_view, InPlaceRead = {}) {
        return A{};
    }
};

template <class A, Name VariantName, auto Member>
struct NewtypeVariant {
    using Type = typename MemberTraits<decltype(Member)>::Type;
    static constexpr Shape shape = Shape::Newtype;
    static constexpr std::string_view name = VariantName.view();
    static constexpr size_t arity = 1;
    static void write_payload(std::string_view enum_name, uint32_t index, const A& v, Writer& out) {
        out.begin_newtype_variant(enum_name, index, name);
        Schema<Type>::write(v.*Member, out);
        out.end_newtype_variant();
    }
    static std::optional<ReadError> read_payload_into(ValueRef payload, const ReadContext& ctx,
                                                      std::string_view, A& out) {
        return read_into(payload, ctx, out.*Member);
    }
    static Read<A> read_payload(ValueRef payload, const ReadContext& ctx,
                                std::string_view enum_name, InPlaceRead = {}) {
        return detail::read_payload_by_into<A, NewtypeVariant>(payload, ctx, enum_name);
    }
    template <class V, class F>
    static void children(V& v, F&& f) {
        f(v.*Member);
    }
};

template <class A, Name VariantName, auto... Members>
struct TupleVariant {
    static constexpr Shape shape = Shape::Tuple;
    static constexpr std::string_view name = VariantName.view();
    static constexpr size_t arity = sizeof...(Members);
    static constexpr std::array<detail::FieldReader, arity> member_readers{
        &detail::read_tuple_member<A, Members>...};
    static void write_payload(std::string_view enum_name, uint32_t index, const A& v, Writer& out) {
        out.begin_tuple_variant(enum_name, index, name, arity);
        (Schema<typename MemberTraits<decltype(Members)>::Type>::write(v.*Members, out), ...);
        out.end_tuple_variant();
    }
    static std::optional<ReadError> read_payload_into(ValueRef payload, const ReadContext& ctx,
                                                      std::string_view enum_name, A& out) {
        return detail::read_tuple_payload(payload, ctx, &out, member_readers.data(), arity,
                                          enum_name, name);
    }
    static Read<A> read_payload(ValueRef payload, const ReadContext& ctx,
                                std::string_view enum_name, InPlaceRead = {}) {
        return detail::read_payload_by_into<A, TupleVariant>(payload, ctx, enum_name);
    }
    template <class V, class F>
    static void children(V& v, F&& f) {
        (f(v.*Members), ...);
    }
};

template <class A, Name VariantName, class... Fs>
struct StructVariant {
    static constexpr Shape shape = Shape::Struct;
    static constexpr std::string_view name = VariantName.view();
    static constexpr size_t arity = sizeof...(Fs);
    static constexpr std::array<std::string_view, sizeof...(Fs)> field_names =
        detail::field_names<Fs...>();
    static void write_payload(std::string_view enum_name, uint32_t index, const A& v, Writer& out) {
        out.begin_struct_variant(enum_name, index, name, detail::written_count<A, Fs...>(v));
        detail::write_fields<A, Fs...>(v, out);
        out.end_struct_variant();
    }
    static std::optional<ReadError> read_payload_into(ValueRef payload, const ReadContext& ctx,
                                                      std::string_view, A& out) {
        if (!payload.is_map()) return invalid_type(payload, "struct variant");
        return detail::read_field_map<A, Fs...>(payload, ctx, out);
    }
    static Read<A> read_payload(ValueRef payload, const ReadContext& ctx,
                                std::string_view enum_name, InPlaceRead = {}) {
        return detail::read_payload_by_into<A, StructVariant>(payload, ctx, enum_name);
    }
    template <class R, class Fn>
    static void fields(R& value, Fn&& f) {
        (f(Fs::name, Fs::get(value)), ...);
    }
    template <class V, class F>
    static void children(V& v, F&& f) {
        (f(Fs::get(v)), ...);
    }
};

template <class V>
struct VariantTraits;
template <class... As>
struct VariantTraits<std::variant<As...>> {
    static constexpr std::array<std::string_view, sizeof...(As)> names = {Schema<As>::name...};
};

// An enumeration with data: T holds `value`, a std::variant whose alternatives, in
// declaration order, each have a UnitVariant, NewtypeVariant, TupleVariant or
// StructVariant schema.
template <class T, Name EnumName>
struct Enum {
    using Variant = decltype(T::value);
    static constexpr std::string_view name = EnumName.view();
    static constexpr auto variant_names = VariantTraits<Variant>::names;

    static std::string_view variant_name(const T& v) { return variant_names[v.value.index()]; }

    static void write(const T& v, Writer& out) {
        visit_held(v.value, [&](const auto& alt) {
            using A = std::decay_t<decltype(alt)>;
            Schema<A>::write_payload(name, static_cast<uint32_t>(v.value.index()), alt, out);
        });
    }

    static void expecting(std::string& out) { out += "string or map"; }

    // Reads the tag of `v`, then the payload of the alternative it names into `out`.
    static std::optional<ReadError> read_into(ValueRef v, const ReadContext& ctx, T& out) {
        detail::Tagged tagged;
        if (auto error = detail::read_tag(v, variant_names, tagged)) return error;
        return read_variant(tagged, ctx, out,
                            std::make_index_sequence<std::variant_size_v<Variant>>{});
    }
    static Read<T> read(ValueRef v, const ReadContext& ctx, InPlaceRead = {}) {
        return read_by_into<T, Enum>(v, ctx);
    }

    template <class V, class F>
    static void children(V& v, F&& f) {
        visit_held(v.value, [&](auto& alt) {
            using A = std::remove_const_t<std::remove_reference_t<decltype(alt)>>;
            Schema<A>::children(alt, f);
        });
    }

  private:
    template <size_t... I>
    static std::optional<ReadError> read_variant(const detail::Tagged& tagged,
                                                 const ReadContext& ctx, T& out,
                                                 std::index_sequence<I...>) {
        // The tag goes by reference: the three arguments stay in registers.
        using Reader = std::optional<ReadError> (*)(const detail::Tagged&, const ReadContext&, T&);
        static constexpr Reader readers[] = {&read_alternative<I>...};
        return readers[tagged.index](tagged, ctx, out);
    }

    template <size_t I>
    static std::optional<ReadError> read_alternative(const detail::Tagged& tagged,
                                                     const ReadContext& ctx, T& out) {
        ValueRef tag = tagged.tag;
        ValueRef payload = tagged.payload;
        using A = std::variant_alternative_t<I, Variant>;
        using S = Schema<A>;
        constexpr Shape shape = S::shape;
        bool absent = !payload.valid();
        if constexpr (shape == Shape::Unit) {
            if (!absent && !detail::is_unit_payload(payload, ctx))
                return invalid_type(payload, "unit");
        } else {
            constexpr const char* words = shape == Shape::Newtype ? "newtype variant"
                                          : shape == Shape::Tuple ? "tuple variant"
                                                                  : "struct variant";
            if (absent) return invalid_type_words(tag, "unit variant", words);
        }
        // Declaration-template variants fill the alternative in place; a variant schema
        // with its own read_payload is read through it.
        if constexpr (detail::PayloadInPlace<S>) {
            return S::read_payload_into(payload, ctx, name, out.value.template emplace<I>());
        } else {
            auto alt = S::read_payload(payload, ctx, name);
            if (!alt) return std::move(alt.error());
            out.value.template emplace<I>(std::move(*alt));
            return std::nullopt;
        }
    }
};

}  // namespace codec
