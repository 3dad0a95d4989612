// Reading JSON text straight into declared values, without a value tree.
//
// The tree path reads the whole text into a tree, then the tree into records. For the usual
// shapes this reader does both in one pass: records from maps, enumerations by their external
// tag, boxes, lists, options, pairs, maps with text keys, scalars, and types whose schema
// declares
//   static bool read_json(JsonCursor&, const ReadContext&, T&);
// It gives up (returns false) on anything else: a schema with a reader of its own, a record
// written as a list, any error. The caller then reads the text through the tree, which gives
// the same value or the exact message; so every form here reads exactly as the tree path
// reads it, and it needs no message of its own.
#pragma once

#include <array>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "codec/json.hpp"
#include "codec/json_cursor.hpp"
#include "codec/record.hpp"
#include "codec/schema.hpp"

namespace codec {

namespace direct {

using Step = JsonCursor::Step;

template <class T>
struct Reader;

// Reads the value at the cursor into `out`, a freshly constructed T.
template <class T>
bool read(JsonCursor& c, const ReadContext& ctx, T& out) {
    return Reader<T>::read(c, ctx, out);
}

// The declaration template a schema derives from, found through its base class (declared only,
// for decltype); void for none.
template <class T, Name N, class... Fs>
Record<T, N, Fs...> declared_base(const Record<T, N, Fs...>*);
template <class T, Name N>
Enum<T, N> declared_base(const Enum<T, N>*);
template <class E, Name N, Name... Vs>
UnitEnum<E, N, Vs...> declared_base(const UnitEnum<E, N, Vs...>*);
template <class A, Name N>
UnitVariant<A, N> declared_base(const UnitVariant<A, N>*);
template <class A, Name N, auto M>
NewtypeVariant<A, N, M> declared_base(const NewtypeVariant<A, N, M>*);
template <class A, Name N, auto... Ms>
TupleVariant<A, N, Ms...> declared_base(const TupleVariant<A, N, Ms...>*);
template <class A, Name N, class... Fs>
StructVariant<A, N, Fs...> declared_base(const StructVariant<A, N, Fs...>*);
void declared_base(const void*);

template <class T>
using Base = decltype(declared_base(static_cast<const Schema<T>*>(nullptr)));

// Whether T's schema reads as its declaration template does: one that declares a reader of its
// own hides the template's, and is left to the tree path. Compared when read: the compiler
// does not take the addresses of two inline functions as constants.
template <class T>
bool reads_as_declared() {
    if constexpr (ReadsInPlace<T> && !std::is_void_v<Base<T>>) {
        return &Schema<T>::read_into == &Base<T>::read_into;
    } else {
        return false;
    }
}
template <class A>
bool payload_as_declared() {
    return &Schema<A>::read_payload_into == &Base<A>::read_payload_into;
}

template <class B>
inline constexpr bool is_enum_template = false;
template <class T, Name N>
inline constexpr bool is_enum_template<Enum<T, N>> = true;

// ----- records -----

template <class T, class F>
bool read_field(JsonCursor& c, const ReadContext& ctx, T& out) {
    if constexpr (requires(ValueRef v) { F::read(v, ctx, out); }) {
        return false;  // a field with a reader of its own
    } else if constexpr (requires { F::words; }) {
        // A field of one kind (a map or a list here), or null for its default.
        char next = c.peek();
        if (next == 'n') {
            if (!c.null()) return false;
            F::get(out) = typename F::Type{};
            return true;
        }
        Kind kind = next == '{' ? Kind::Map : next == '[' ? Kind::List : Kind::Null;
        return kind == F::kind && read(c, ctx, F::get(out));
    } else {
        // A lenient field that fails is left to the tree path, which reads it as absent.
        return read(c, ctx, F::get(out));
    }
}

// The fields of a map (the cursor at its '{'); shared by records and struct variants.
template <class T, class... Fs>
bool read_fields(JsonCursor& c, const ReadContext& ctx, T& out) {
    constexpr size_t N = sizeof...(Fs);
    constexpr const auto& index = detail::field_index<Fs...>;
    using FieldReader = bool (*)(JsonCursor&, const ReadContext&, T&);
    static constexpr FieldReader readers[N > 0 ? N : 1] = {&read_field<T, Fs>...};
    if (!c.open('{')) return false;
    std::array<bool, N> seen{};
    Step step = c.first('}');
    for (; step == Step::Item; step = c.next('}')) {
        std::string_view key;
        if (!c.key(key)) return false;
        size_t at = index.find(key);
        if (at == N) {
            if (!c.skip()) return false;  // an unknown key
            continue;
        }
        if (seen[at]) return false;  // a duplicate field
        seen[at] = true;
        if (!readers[at](c, ctx, out)) return false;
    }
    if (step != Step::End) return false;
    size_t i = 0;
    return ((seen[i++] || !Fs::required) && ...);
}

template <class T, Name N, class... Fs>
bool read_declared(JsonCursor& c, const ReadContext& ctx, T& out, const Record<T, N, Fs...>*) {
    // Only the map form: a list of field values, or a null read as an empty record, is left to
    // the tree path.
    return reads_as_declared<T>() && read_fields<T, Fs...>(c, ctx, out);
}

// ----- enumerations -----

template <class A, Name N>
bool read_payload(JsonCursor& c, const ReadContext&, A&, const UnitVariant<A, N>*) {
    return c.null();
}

template <class A, Name N, auto M>
bool read_payload(JsonCursor& c, const ReadContext& ctx, A& out, const NewtypeVariant<A, N, M>*) {
    return read(c, ctx, out.*M);
}

// A list of exactly one value for each of `members`, in order.
template <class... Ms>
bool read_list_of(JsonCursor& c, const ReadContext& ctx, Ms&... members) {
    if (!c.open('[')) return false;
    Step step = c.first(']');
    bool ok = ((step == Step::Item && read(c, ctx, members) && (step = c.next(']'), true)) && ...);
    return ok && step == Step::End;
}

template <class A, Name N, auto... Ms>
bool read_payload(JsonCursor& c, const ReadContext& ctx, A& out, const TupleVariant<A, N, Ms...>*) {
    return read_list_of(c, ctx, out.*Ms...);
}

template <class A, Name N, class... Fs>
bool read_payload(JsonCursor& c, const ReadContext& ctx, A& out,
                  const StructVariant<A, N, Fs...>*) {
    return read_fields<A, Fs...>(c, ctx, out);
}

template <class A>
bool read_payload(JsonCursor&, const ReadContext&, A&, const void*) {
    return false;  // a variant schema of its own: left to the tree path
}

// Whether alternative A may be read here: made in place by its declaration template. The
// schema's own reader is checked when read (see reads_as_declared).
template <class A>
inline constexpr bool direct_alternative =
    detail::PayloadInPlace<Schema<A>> && !std::is_void_v<Base<A>> &&
    std::is_default_constructible_v<A>;

// The payload of alternative I, read into what `emplace.template operator()<I>()` makes.
template <class T, size_t I, class Emplace>
bool read_alternative(JsonCursor& c, const ReadContext& ctx, Emplace& emplace) {
    using A = std::variant_alternative_t<I, decltype(T::value)>;
    if constexpr (!direct_alternative<A>) {
        return false;
    } else {
        return payload_as_declared<A>() && read_payload(c, ctx, emplace.template operator()<I>(),
                                                        static_cast<const Schema<A>*>(nullptr));
    }
}

// Alternative I named by a bare tag: only one without payload.
template <class T, size_t I, class Emplace>
bool read_bare(Emplace& emplace) {
    using A = std::variant_alternative_t<I, decltype(T::value)>;
    if constexpr (!direct_alternative<A> || Schema<A>::shape != Shape::Unit) {
        return false;
    } else {
        if (!payload_as_declared<A>()) return false;
        emplace.template operator()<I>();
        return true;
    }
}

// Reads an external tag: a bare text (`payload` false), or the one key of a map, the cursor
// then at the key's value (`payload` true). `at` is the tag's index in `index`.
template <size_t N>
[[gnu::always_inline]] inline bool read_tag(JsonCursor& c, const detail::NameIndex<N>& index,
                                            size_t& at, bool& payload) {
    std::string_view tag;
    payload = c.peek() != '"';
    bool read = payload ? c.open('{') && c.first('}') == Step::Item && c.key(tag) : c.string(tag);
    if (!read) return false;
    at = index.find(tag);
    return at < N;
}

// Reads an externally tagged value; `emplace.template operator()<I>()` makes alternative I and
// returns it.
template <class T, class Emplace, size_t... I>
bool read_tagged(JsonCursor& c, const ReadContext& ctx, Emplace&& emplace,
                 std::index_sequence<I...>) {
    using Bare = bool (*)(Emplace&);
    using Alternative = bool (*)(JsonCursor&, const ReadContext&, Emplace&);
    static constexpr Bare bare[] = {&read_bare<T, I, Emplace>...};
    static constexpr Alternative alternatives[] = {&read_alternative<T, I, Emplace>...};
    size_t at = 0;
    bool payload = false;
    if (!read_tag(c, Schema<T>::variant_index, at, payload)) return false;
    if (!payload) return bare[at](emplace);
    return alternatives[at](c, ctx, emplace) && c.next('}') == Step::End;
}

template <class T, class Emplace>
bool read_enum(JsonCursor& c, const ReadContext& ctx, Emplace&& emplace) {
    return read_tagged<T>(c, ctx, emplace,
                          std::make_index_sequence<std::variant_size_v<decltype(T::value)>>{});
}

template <class T, Name N>
bool read_declared(JsonCursor& c, const ReadContext& ctx, T& out, const Enum<T, N>*) {
    return reads_as_declared<T>() &&
           read_enum<T>(
               c, ctx, [&out]<size_t I>() -> auto& { return out.value.template emplace<I>(); });
}

template <class E, Name N, Name... Vs>
bool read_declared(JsonCursor& c, const ReadContext&, E& out, const UnitEnum<E, N, Vs...>*) {
    using B = UnitEnum<E, N, Vs...>;
    if (&Schema<E>::read != &B::read) return false;
    // A bare tag, or a map of the tag to null.
    size_t at = 0;
    bool payload = false;
    if (!read_tag(c, B::variant_index, at, payload) ||
        (payload && (!c.null() || c.next('}') != Step::End)))
        return false;
    out = static_cast<E>(at);
    return true;
}

template <class T>
bool read_declared(JsonCursor&, const ReadContext&, T&, const void*) {
    return false;  // no declaration template: left to the tree path
}

// Reads a new T into a container: `place(make)` constructs the T that `make()` returns where it
// will live and returns it. An enumeration is built holding the alternative its tag names.
template <class T, class Place>
bool read_new(JsonCursor& c, const ReadContext& ctx, Place&& place) {
    if constexpr (is_enum_template<Base<T>> && ReadsInPlace<T>) {
        if (!reads_as_declared<T>()) return false;
        using Variant = decltype(T::value);
        return read_enum<T>(
            c, ctx, [&place]<size_t I>() -> auto& {
                T& made = place([] { return T{Variant(std::in_place_index<I>)}; });
                return *std::get_if<I>(&made.value);
            });
    } else if constexpr (std::is_default_constructible_v<T>) {
        return read(c, ctx, place([] { return T{}; }));
    } else {
        return false;
    }
}

// ----- built-in types -----

template <class T>
struct Reader {
    static bool read(JsonCursor& c, const ReadContext& ctx, T& out) {
        if constexpr (requires { Schema<T>::read_json(c, ctx, out); }) {
            return Schema<T>::read_json(c, ctx, out);
        } else if constexpr (std::is_integral_v<T>) {
            // An integer in T's range.
            JsonCursor::Number number;
            if (!c.number(number)) return false;
            if (number.kind == Kind::Unsigned) {
                if (number.unsigned_ > static_cast<uint64_t>(std::numeric_limits<T>::max()))
                    return false;
                out = static_cast<T>(number.unsigned_);
                return true;
            }
            if constexpr (std::is_signed_v<T>) {
                if (number.kind == Kind::Signed &&
                    number.signed_ >= static_cast<int64_t>(std::numeric_limits<T>::min())) {
                    out = static_cast<T>(number.signed_);
                    return true;
                }
            }
            return false;
        } else {
            return read_declared(c, ctx, out, static_cast<const Schema<T>*>(nullptr));
        }
    }
};

template <>
struct Reader<bool> {
    static bool read(JsonCursor& c, const ReadContext&, bool& out) { return c.boolean(out); }
};

template <>
struct Reader<double> {
    static bool read(JsonCursor& c, const ReadContext&, double& out) {
        JsonCursor::Number number;
        if (!c.number(number)) return false;
        switch (number.kind) {
            case Kind::Float:
                out = number.float_;
                return true;
            case Kind::Unsigned:
                out = static_cast<double>(number.unsigned_);
                return true;
            default:
                out = static_cast<double>(number.signed_);
                return true;
        }
    }
};

template <>
struct Reader<std::string> {
    static bool read(JsonCursor& c, const ReadContext&, std::string& out) {
        std::string_view text;
        if (!c.string(text)) return false;
        out.assign(text);
        return true;
    }
};

template <class T>
struct Reader<std::optional<T>> {
    static bool read(JsonCursor& c, const ReadContext& ctx, std::optional<T>& out) {
        if (c.peek() == 'n') {
            out.reset();
            return c.null();
        }
        return read_new<T>(c, ctx,
                           [&](auto make) -> T& { return out.emplace(detail::MadeBy{make}); });
    }
};

template <class T>
struct Reader<Box<T>> {
    static bool read(JsonCursor& c, const ReadContext& ctx, Box<T>& out) {
        return read_new<T>(c, ctx,
                           [&](auto make) -> T& { return out.emplace_from(ctx.boxes, make); });
    }
};

// The first elements of a list, held in local room until the list's length is known.
template <class T, size_t N>
class FirstElements {
  public:
    FirstElements() = default;
    FirstElements(const FirstElements&) = delete;
    FirstElements& operator=(const FirstElements&) = delete;
    ~FirstElements() {
        for (size_t i = 0; i < size_; ++i) at(i).~T();
    }

    bool full() const { return size_ == N; }
    size_t size() const { return size_; }

    // Constructs the next element from what `make()` returns.
    template <class Make>
    T& place(Make& make) {
        T* made = ::new (static_cast<void*>(room_ + size_ * sizeof(T))) T(make());
        ++size_;
        return *made;
    }

    template <class L>
    void move_into(L& out) {
        for (size_t i = 0; i < size_; ++i) out.push_back(std::move(at(i)));
    }

  private:
    T& at(size_t i) { return *std::launder(reinterpret_cast<T*>(room_ + i * sizeof(T))); }

    alignas(T) unsigned char room_[N * sizeof(T)];
    size_t size_ = 0;
};

// Most lists of records are this short or shorter.
inline constexpr size_t FIRST_ELEMENTS = 4;

// Reads a list into `out` (a std::vector or a List).
template <class L>
bool read_list(JsonCursor& c, const ReadContext& ctx, L& out) {
    using T = typename L::value_type;
    if (!c.open('[')) return false;
    out.clear();
    Step step = c.first(']');
    if constexpr (requires { out.reserve_in(ctx.boxes, FIRST_ELEMENTS); }) {
        // Room for the first elements from the read's arena, where they are read in place; a
        // longer list moves to an allocation of its own as it grows, a shorter one gives the
        // room it did not use back to the arena when it ends.
        if (step == Step::Item) out.reserve_in(ctx.boxes, FIRST_ELEMENTS);
    } else {
        // A short list gets one allocation of its length: its elements are read into local
        // room first, then moved into place.
        FirstElements<T, FIRST_ELEMENTS> first;
        for (; step == Step::Item && !first.full(); step = c.next(']')) {
            if (!read_new<T>(c, ctx, [&](auto make) -> T& { return first.place(make); }))
                return false;
        }
        out.reserve(step == Step::End ? first.size() : 2 * FIRST_ELEMENTS);
        first.move_into(out);
    }
    for (; step == Step::Item; step = c.next(']')) {
        if (!read_new<T>(c, ctx,
                         [&](auto make) -> T& { return out.emplace_back(detail::MadeBy{make}); }))
            return false;
    }
    if constexpr (requires { out.shrink_in(ctx.boxes); }) out.shrink_in(ctx.boxes);
    return step == Step::End;
}

template <class T>
struct Reader<std::vector<T>> {
    static bool read(JsonCursor& c, const ReadContext& ctx, std::vector<T>& out) {
        return read_list(c, ctx, out);
    }
};

template <class A, class B>
struct Reader<std::pair<A, B>> {
    static bool read(JsonCursor& c, const ReadContext& ctx, std::pair<A, B>& out) {
        return read_list_of(c, ctx, out.first, out.second);
    }
};

template <class T>
struct Reader<std::map<std::string, T>> {
    static bool read(JsonCursor& c, const ReadContext& ctx, std::map<std::string, T>& out) {
        if constexpr (!std::is_default_constructible_v<T>) {
            return false;
        } else {
            if (!c.open('{')) return false;
            out.clear();
            Step step = c.first('}');
            for (; step == Step::Item; step = c.next('}')) {
                std::string_view key;
                if (!c.key(key)) return false;
                // A repeated key keeps its last value, as in the tree path.
                T item{};
                if (!direct::read(c, ctx, item)) return false;
                out.insert_or_assign(std::string(key), std::move(item));
            }
            return step == Step::End;
        }
    }
};

}  // namespace direct

// Reads JSON text straight into a T; nothing when the text is not read whole this way (see
// above), and the tree path must read it.
template <class T>
std::optional<T> read_json_direct(const std::string& text, const ReadContext& ctx) {
    std::optional<T> out;
    if (text.size() >= NO_OFFSET) return out;
    JsonCursor c(text, MAX_DEPTH);
    bool read = direct::read_new<T>(
        c, ctx, [&](auto make) -> T& { return out.emplace(detail::MadeBy{make}); });
    if (!read || !c.at_end()) out.reset();
    return out;
}

}  // namespace codec
