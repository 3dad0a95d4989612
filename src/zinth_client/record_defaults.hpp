// A record declaration whose positional form may end early: fields that read as a default
// when their key is missing (codec::Def) or that are left out when absent (codec::Skip) may
// also be left off at the end of the list form, and then take that same value. Its length
// messages say "element" for a record of one field.
#pragma once

#include <optional>
#include <string>

#include "codec/record.hpp"

namespace zinth_client {

namespace detail {

template <class T, class... Fs>
std::optional<codec::ReadError> read_list_with_defaults(codec::ValueRef list,
                                                        const codec::ReadContext& ctx, T& out,
                                                        std::string_view record_name) {
    constexpr size_t N = sizeof...(Fs);
    auto it = list.items().begin();
    uint32_t count = list.size();
    std::optional<codec::ReadError> error;
    bool ended = false;
    size_t i = 0;
    (
        [&] {
            if (error || ended) return;
            if (i >= count) {
                constexpr bool may_end = Fs::presence == codec::Presence::Default ||
                                         Fs::presence == codec::Presence::SkipIfAbsent;
                if (may_end) {
                    ended = true;
                } else {
                    error =
                        codec::invalid_length(list, count,
                                              codec::detail::with_elements(
                                                  "struct " + std::string(record_name), N, true));
                }
                return;
            }
            ++i;
            error = codec::read_into(*it, ctx, Fs::get(out));
            ++it;
        }(),
        ...);
    if (!error && count > N) error = codec::too_many_elements(list, N, ctx);
    return error;
}

}  // namespace detail

template <class T, codec::Name RecordName, class... Fs>
struct RecordWithDefaults : codec::Record<T, RecordName, Fs...> {
    using Base = codec::Record<T, RecordName, Fs...>;

    static std::optional<codec::ReadError> read_into(codec::ValueRef v,
                                                     const codec::ReadContext& ctx, T& out) {
        if (!v.is_list() || ctx.path == codec::Path::YamlUntyped)
            return Base::read_into(v, ctx, out);
        return detail::read_list_with_defaults<T, Fs...>(v, ctx, out, Base::name);
    }
    static codec::Read<T> read(codec::ValueRef v, const codec::ReadContext& ctx,
                               codec::InPlaceRead = {}) {
        return codec::read_by_into<T, RecordWithDefaults>(v, ctx);
    }
};

}  // namespace zinth_client
