// Reading rules of the connector and output records that differ from the codec's
// defaults, by the path the tree came from.
//
// From JSON text, an externally tagged value is read as a streaming JSON reader would:
// a map must hold the variant name as its only key ("expected value" otherwise, reported
// where the reader stops), and a positional list longer than the record is "trailing
// characters". From a buffered YAML document, the same cases are "map with a single key",
// "string or map" and "expected N elements in sequence", and an unknown variant lists
// the declared names without backticks. Struct variants here may also be given as the
// list of their field values.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "codec/record.hpp"

namespace zinth_config::config_models::reading {

using codec::Name;
using codec::Read;
using codec::ReadContext;
using codec::ReadError;
using codec::ValueRef;

inline constexpr size_t NO_SKIP = SIZE_MAX;

bool from_json_text(const ReadContext& ctx);

// "unknown variant `x`, expected ..." in the wording of the path.
ReadError unknown_variant(ValueRef tag, const std::string_view* names, size_t count,
                          const ReadContext& ctx);

// Reads the list of a record's field values in declaration order. A list that ends before
// the field at `skippable` leaves that field at its default and goes on with the next one;
// a list that ends before any other field names that field's position, in the words
// `expecting_n()` gives (built only for that message).
template <class T, class... Fs, class ExpectingN>
std::optional<ReadError> read_field_list(ValueRef list, const ReadContext& ctx, T& out,
                                         ExpectingN expecting_n, size_t skippable) {
    constexpr size_t N = sizeof...(Fs);
    auto it = list.items().begin();
    size_t count = list.size();
    size_t used = 0;
    size_t position = 0;
    std::optional<ReadError> error;
    (
        [&] {
            size_t at = position++;
            if (error) return;
            if (used >= count) {
                if (at != skippable) error = codec::invalid_length(list, at, expecting_n());
                return;
            }
            auto value = codec::Schema<typename Fs::Type>::read(*it, ctx);
            ++it;
            ++used;
            if (!value) {
                error = std::move(value.error());
            } else {
                Fs::get(out) = std::move(*value);
            }
        }(),
        ...);
    if (!error && count > N) error = codec::too_many_elements(list, N, ctx);
    return error;
}

// A record read from a map or from the list of its field values.
template <class T, Name RecordName, size_t Skippable, class... Fs>
struct RecordWithList : codec::Record<T, RecordName, Fs...> {
    using Base = codec::Record<T, RecordName, Fs...>;

    static Read<T> read(ValueRef v, const ReadContext& ctx) {
        T out{};
        std::optional<ReadError> error;
        if (v.is_map()) {
            error = codec::detail::read_field_map<T, Fs...>(v, ctx, out);
        } else if (v.is_list()) {
            auto expecting_n = [] {
                return codec::detail::with_elements("struct " + std::string(Base::name),
                                                    sizeof...(Fs), false);
            };
            error = read_field_list<T, Fs...>(v, ctx, out, expecting_n, Skippable);
        } else {
            std::string expected;
            Base::expecting(expected);
            error = codec::invalid_type(v, expected);
        }
        if (error) return std::unexpected(std::move(*error));
        return out;
    }
};

template <class T, Name RecordName, class... Fs>
using Record = RecordWithList<T, RecordName, NO_SKIP, Fs...>;

// A struct variant that may also be given as the list of its field values. Messages name
// it by its declared name, "Enum::Variant", which differs from its written name.
template <class A, Name DeclaredName, Name VariantName, class... Fs>
struct StructVariant : codec::StructVariant<A, VariantName, Fs...> {
    using Base = codec::StructVariant<A, VariantName, Fs...>;

    static Read<A> read_payload(ValueRef payload, const ReadContext& ctx, std::string_view) {
        // The descriptions are built only for a message.
        auto qualified = [] { return "struct variant " + std::string(DeclaredName.view()); };
        A out{};
        std::optional<ReadError> error;
        if (payload.is_map()) {
            error = codec::detail::read_field_map<A, Fs...>(payload, ctx, out);
        } else if (payload.is_list()) {
            auto expecting_n = [&] {
                return codec::detail::with_elements(qualified(), sizeof...(Fs), false);
            };
            error = read_field_list<A, Fs...>(payload, ctx, out, expecting_n, NO_SKIP);
        } else {
            error =
                codec::invalid_type(payload, from_json_text(ctx) ? qualified() : "struct variant");
        }
        if (error) return std::unexpected(std::move(*error));
        return out;
    }
};

// The variant name and payload of an externally tagged value, or the error of its shape.
struct Tagged {
    ValueRef tag;
    ValueRef payload;  // invalid when the value is a bare name
    ValueRef extra;    // from JSON text: a second key, reported once the payload is read
};
Read<Tagged> split_tagged(ValueRef v, const ReadContext& ctx);

// An externally tagged enumeration (see codec::Enum) read by the rules of its path.
template <class T, Name EnumName>
struct Enum : codec::Enum<T, EnumName> {
    using Base = codec::Enum<T, EnumName>;
    using Variant = typename Base::Variant;

    static Read<T> read(ValueRef v, const ReadContext& ctx) {
        auto tagged = split_tagged(v, ctx);
        if (!tagged) return std::unexpected(std::move(tagged.error()));
        std::string_view tag_name = tagged->tag.as_text();
        const auto& names = Base::variant_names;
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] != tag_name) continue;
            auto value = read_variant(i, *tagged, ctx,
                                      std::make_index_sequence<std::variant_size_v<Variant>>{});
            if (value && tagged->extra.valid())
                return std::unexpected(codec::custom_error(tagged->extra, "expected value"));
            return value;
        }
        return std::unexpected(unknown_variant(tagged->tag, names.data(), names.size(), ctx));
    }

  private:
    template <size_t... I>
    static Read<T> read_variant(size_t index, const Tagged& tagged, const ReadContext& ctx,
                                std::index_sequence<I...>) {
        Read<T> result = std::unexpected(ReadError{});
        ((I == index
              ? (result = read_alternative<std::variant_alternative_t<I, Variant>>(tagged, ctx), 0)
              : 0),
         ...);
        return result;
    }

    template <class A>
    static Read<T> read_alternative(const Tagged& tagged, const ReadContext& ctx) {
        using S = codec::Schema<A>;
        static_assert(S::shape == codec::Shape::Newtype || S::shape == codec::Shape::Struct);
        if (!tagged.payload.valid()) {
            const char* words =
                S::shape == codec::Shape::Newtype ? "newtype variant" : "struct variant";
            return std::unexpected(codec::invalid_type_words(tagged.tag, "unit variant", words));
        }
        auto alt = S::read_payload(tagged.payload, ctx, Base::name);
        if (!alt) return std::unexpected(std::move(alt.error()));
        return T{std::move(*alt)};
    }
};

}  // namespace zinth_config::config_models::reading
