// Name types of the data-view model: each kind of name is its own type, so that one cannot be
// passed where another is expected. A name is immutable text in one shared buffer: copying a
// name never copies its characters. Any text is a valid name, the empty text included.
#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "codec/debug.hpp"
#include "codec/schema.hpp"

namespace zinth_client {

// The text of a name: one immutable buffer, shared by every copy; null for the empty text.
using SharedText = std::shared_ptr<const std::string>;

template <class Tag>
class SharedName {
  public:
    SharedName() = default;
    explicit SharedName(std::string_view text) : text_(make(std::string(text))) {}
    explicit SharedName(std::string text) : text_(make(std::move(text))) {}
    explicit SharedName(const char* text) : SharedName(std::string_view(text)) {}

    // A name of another kind sharing this one's buffer (ColumnName from NodeName).
    template <class Other>
    static SharedName from(SharedName<Other> other) {
        SharedName out;
        out.text_ = std::move(other).shared();
        return out;
    }

    std::string_view text() const { return text_ ? std::string_view(*text_) : std::string_view(); }
    std::string into_string() const { return std::string(text()); }
    const SharedText& shared() const& { return text_; }
    SharedText shared() && { return std::move(text_); }

    friend bool operator==(const SharedName& a, const SharedName& b) {
        return a.text() == b.text();
    }
    friend std::strong_ordering operator<=>(const SharedName& a, const SharedName& b) {
        return a.text() <=> b.text();
    }

  private:
    static SharedText make(std::string text) {
        if (text.empty()) return nullptr;
        return std::make_shared<const std::string>(std::move(text));
    }

    SharedText text_;
};

struct NodeNameTag {
    static constexpr std::string_view NAME = "NodeName";
};
struct ColumnNameTag {
    static constexpr std::string_view NAME = "ColumnName";
};
struct DataViewNameTag {
    static constexpr std::string_view NAME = "DataViewName";
};
struct BranchIdTag {
    static constexpr std::string_view NAME = "BranchId";
};
struct DataSourceNameTag {
    static constexpr std::string_view NAME = "DataSourceName";
};

using NodeName = SharedName<NodeNameTag>;
using ColumnName = SharedName<ColumnNameTag>;
using DataViewName = SharedName<DataViewNameTag>;
using BranchId = SharedName<BranchIdTag>;
using DataSourceName = SharedName<DataSourceNameTag>;

namespace detail {

template <class Tag>
std::optional<codec::ReadError> read_name(codec::ValueRef v, const codec::ReadContext& ctx,
                                          SharedName<Tag>& out) {
    if (!v.is_text()) return codec::invalid_type(v, "a string", ctx);
    out = SharedName<Tag>(v.as_text());
    return std::nullopt;
}

}  // namespace detail

}  // namespace zinth_client

template <class Tag>
struct std::hash<zinth_client::SharedName<Tag>> {
    size_t operator()(const zinth_client::SharedName<Tag>& name) const noexcept {
        return std::hash<std::string_view>{}(name.text());
    }
};

// Written and read as a plain string; the debug text is `NodeName { name: "orders" }`.
template <class Tag>
struct codec::Schema<zinth_client::SharedName<Tag>> : codec::detail::NoChildren {
    using Self = zinth_client::SharedName<Tag>;
    static constexpr std::string_view name = Tag::NAME;

    static void write(const Self& v, Writer& out) { out.text(v.text()); }
    static void expecting(std::string& out) { out += "a string"; }
    // Read in place: names are the most frequent values of the model.
    static std::optional<ReadError> read_into(ValueRef v, const ReadContext& ctx, Self& out) {
        return zinth_client::detail::read_name(v, ctx, out);
    }
    static Read<Self> read(ValueRef v, const ReadContext& ctx, InPlaceRead = {}) {
        return read_by_into<Self, Schema>(v, ctx);
    }
    static void debug(const Self& v, DebugWriter& out) {
        out.record(name, [&](auto&& field) { field("name", [&] { out.quoted(v.text()); }); });
    }
};
