/*
 * Turns manifests into YAML or JSON text and YAML text back into manifests. Reading runs from
 * deserialize through the codec into Schema<Manifest>::read, which finds the kind, turns it into a
 * variant index and calls the reader of that alternative. Writing visits the alternative held and
 * puts its kind ahead of its fields. Reading relies on the kind names and the variant's
 * alternatives standing in the same order.
 */
#include "zinthctl/manifest/manifest.hpp"

#include <array>
#include <utility>

#include "zinth_commons/secret_codec.hpp"
#include "zinth_commons/utf8.hpp"

namespace zinthctl::manifest {

using zinth_commons::encryption::checked_write_json_pretty;
using zinth_commons::encryption::checked_write_yaml;

// The lambda spells out its reference return type because a deduced one would be a copy, leaving
// the caller with a dangling reference. The result lives only as long as this manifest.
const std::string& Manifest::name() const {
    return std::visit([](const auto& record) -> const std::string& { return record.name; }, value);
}

const std::string* Manifest::tenant() const {
    return std::visit(
        [](const auto& record) -> const std::string* {
            // TenantManifest has no tenant member, so the branch must be settled at compile time;
            // a plain if would not compile for that alternative.
            if constexpr (std::is_same_v<std::decay_t<decltype(record)>, TenantManifest>) {
                return nullptr;
            } else {
                return &record.tenant;
            }
        },
        value);
}

// Fails in two stages: text that is not YAML reports the parser's own position, while YAML of the
// wrong shape reports an offset that is converted to a position here. The byte-order mark goes
// first, so positions count from the text after it.
std::expected<Manifest, ReadFailure> deserialize(std::string_view document) {
    document.remove_prefix(zinth_commons::utf8::byte_order_mark_length(document));
    codec::Document doc;
    codec::TextError text_error;
    if (!codec::read_yaml(std::string(document), doc, text_error)) {
        return std::unexpected(ReadFailure{std::move(text_error.message), text_error.position,
                                           std::move(text_error.excerpt)});
    }
    auto manifest = codec::read<Manifest>(doc.root(), {codec::Path::YamlTyped});
    if (manifest) return std::move(*manifest);
    // A document of comments alone has no value to point at: its start stands for it.
    uint32_t offset = manifest.error().offset;
    if (offset == codec::NO_OFFSET) offset = 0;
    return std::unexpected(ReadFailure{std::move(manifest.error().message), doc.position_of(offset),
                                       codec::excerpt_at(doc.source(), offset)});
}

namespace {

std::expected<std::string, std::string> message_of(
    std::expected<std::string, zinth_commons::encryption::WriteError> written) {
    if (!written) return std::unexpected(std::move(written.error().message));
    return std::move(*written);
}

}  // namespace

std::expected<std::string, std::string> to_yaml(const Manifest& manifest) {
    return message_of(checked_write_yaml(manifest));
}

std::expected<std::string, std::string> to_json(const Manifest& manifest) {
    return message_of(checked_write_json_pretty(manifest));
}

std::expected<std::string, std::string> to_json(const std::vector<Manifest>& manifests) {
    return message_of(checked_write_json_pretty(manifests));
}

}  // namespace zinthctl::manifest

namespace codec {

using zinthctl::manifest::Manifest;

// The map size is given before the entries, so it must count the kind as well: a tenant's three
// fields make 4.
void Schema<Manifest>::write(const Manifest& value, Writer& out) {
    std::visit(
        [&](const auto& record) {
            using S = Schema<std::decay_t<decltype(record)>>;
            out.begin_map(1 + S::field_names.size());
            out.key("kind");
            out.text(value.kind());
            S::fields(record, [&](std::string_view name, const auto& member) {
                out.key(name);
                // Qualified because the member function write would otherwise hide the codec's.
                codec::write(member, out);
            });
            out.end_map();
        },
        value.value);
}

namespace {

// An index into these names is used directly as a variant index. The static_assert beside the
// variant compares only the counts, so a changed order would still compile and select the wrong
// reader.
constexpr auto KIND_NAMES =
    zinthctl::cli::RESOURCE_COLUMN<&zinthctl::cli::ResourceKindRow::manifest_kind>;

// The variant a "kind" value names.
Read<size_t> read_kind(ValueRef kind) {
    if (!kind.is_text()) return std::unexpected(invalid_type(kind, "variant identifier"));
    std::string_view name = kind.as_text();
    for (size_t i = 0; i < KIND_NAMES.size(); ++i) {
        // The match is exact and case-sensitive: "DataSource" gives 1, "datasource" is an unknown
        // variant.
        if (KIND_NAMES[i] == name) return i;
    }
    return std::unexpected(unknown_variant(kind, name, KIND_NAMES.data(), KIND_NAMES.size()));
}

// The record from the items after the kind: exactly its fields, in declaration order.
template <class R>
Read<R> read_positional(ValueRef list, const ReadContext& ctx) {
    using S = Schema<R>;
    constexpr size_t FIELDS = S::field_names.size();
    const std::string expected =
        "struct " + std::string(S::name) + " with " + std::to_string(FIELDS) + " elements";
    // The list holds at least the kind, since read() rejects an empty one; otherwise this unsigned
    // subtraction would wrap. [Tenant, a, A, true] gives 3.
    const uint32_t given = list.size() - 1;
    if (given > FIELDS) return std::unexpected(invalid_length(list, given, expected));
    R out{};
    auto it = list.items().begin();
    ++it;
    size_t index = 0;
    std::optional<ReadError> error;
    S::fields(out, [&](std::string_view, auto& member) {
        // The visitor cannot stop the walk over the fields, so after the first error the remaining
        // calls do nothing and that error is kept.
        if (error) return;
        // Too few items, even when the missing field is optional: [Tenant, a, A] has given = 2,
        // and the call for the third field fails with index 2. A bad value earlier in the list is
        // reported before the short length.
        if (index++ >= given) {
            error = invalid_length(list, given, expected);
            return;
        }
        auto value = codec::read<std::decay_t<decltype(member)>>(*it, ctx);
        ++it;
        if (!value) {
            error = std::move(value.error());
        } else {
            member = std::move(*value);
        }
    });
    if (error) return std::unexpected(std::move(*error));
    return out;
}

// A mapping goes whole to the record's own reader, with the "kind" entry still in it; only the
// list form needs the kind skipped by hand.
template <class R>
Read<Manifest> read_record(ValueRef value, const ReadContext& ctx) {
    auto record = value.is_list() ? read_positional<R>(value, ctx) : Schema<R>::read(value, ctx);
    if (!record) return std::unexpected(std::move(record.error()));
    return Manifest{std::move(*record)};
}

using ManifestVariant = decltype(Manifest::value);

// The readers of the alternatives, in the order of the variant.
template <size_t... I>
constexpr auto alternative_readers(std::index_sequence<I...>) {
    using ReadOne = Read<Manifest> (*)(ValueRef, const ReadContext&);
    // Each reader wraps its record in a Manifest, which gives them all one signature and lets them
    // share an array.
    return std::array<ReadOne, sizeof...(I)>{
        &read_record<std::variant_alternative_t<I, ManifestVariant>>...};
}

// The alternative at `index`, read from the value.
Read<Manifest> read_variant(size_t index, ValueRef value, const ReadContext& ctx) {
    // The lookup has no bounds check; the index must come from read_kind.
    static constexpr auto READERS =
        alternative_readers(std::make_index_sequence<std::variant_size_v<ManifestVariant>>());
    return READERS[index](value, ctx);
}

}  // namespace

Read<Manifest> Schema<Manifest>::read(ValueRef value, const ReadContext& ctx) {
    ValueRef kind;
    if (value.is_map()) {
        for (auto entry : value.entries()) {
            // The loop does not stop at a match, so a later "kind" entry would replace an earlier
            // one.
            if (entry.key.is_text() && entry.name() == "kind") kind = entry.value;
        }
    } else if (value.is_list()) {
        if (value.size() > 0) kind = *value.items().begin();
    } else {
        return std::unexpected(invalid_type(value, "internally tagged enum Manifest"));
    }
    // A mapping without the key and an empty list both end here, before any field is read.
    if (!kind.valid()) return std::unexpected(missing_field(value, "kind"));
    auto index = read_kind(kind);
    if (!index) return std::unexpected(std::move(index.error()));
    return read_variant(*index, value, ctx);
}

}  // namespace codec
