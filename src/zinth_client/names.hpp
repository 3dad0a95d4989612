// Name types of the data-view model: each kind of name is its own type, so that one cannot be
// passed where another is expected. A name is immutable text in one shared buffer: copying a
// name never copies its characters. Any text is a valid name, the empty text included.
#pragma once

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "codec/debug.hpp"
#include "codec/schema.hpp"

namespace zinth_client {

// Immutable text shared by every copy: one allocation holds the reference count, the size and
// the characters. The empty text needs no allocation.
class SharedText {
  public:
    SharedText() = default;
    explicit SharedText(std::string_view text) {
        if (text.empty()) return;
        void* memory = ::operator new(sizeof(Header) + text.size());
        block_ = new (memory) Header{1, text.size()};
        std::memcpy(chars(), text.data(), text.size());
    }
    SharedText(const SharedText& other) noexcept : block_(other.block_) {
        if (block_) block_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    SharedText(SharedText&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    SharedText& operator=(const SharedText& other) noexcept {
        SharedText(other).swap(*this);
        return *this;
    }
    SharedText& operator=(SharedText&& other) noexcept {
        SharedText(std::move(other)).swap(*this);
        return *this;
    }
    ~SharedText() {
        if (block_ && release()) {
            block_->~Header();
            ::operator delete(block_);
        }
    }
    void swap(SharedText& other) noexcept { std::swap(block_, other.block_); }

    std::string_view view() const {
        return block_ ? std::string_view(chars(), block_->size) : std::string_view();
    }
    // Identifies the shared buffer (null for the empty text).
    const void* get() const { return block_; }

  private:
    struct Header {
        std::atomic<size_t> refs;
        size_t size;
    };
    char* chars() const { return reinterpret_cast<char*>(block_ + 1); }
    // Drops this copy's reference; true when it was the last. The sole owner (most names read
    // from a document) needs no atomic update: no other copy exists to race with it.
    bool release() const {
        if (block_->refs.load(std::memory_order_acquire) == 1) return true;
        return block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1;
    }

    Header* block_ = nullptr;
};

template <class Tag>
class SharedName {
  public:
    SharedName() = default;
    explicit SharedName(std::string_view text) : text_(text) {}
    explicit SharedName(const std::string& text) : text_(text) {}
    explicit SharedName(const char* text) : text_(std::string_view(text)) {}

    // A name of another kind sharing this one's buffer (ColumnName from NodeName).
    template <class Other>
    static SharedName from(SharedName<Other> other) {
        SharedName out;
        out.text_ = std::move(other).shared();
        return out;
    }

    std::string_view text() const { return text_.view(); }
    std::string into_string() const { return std::string(text_.view()); }
    const SharedText& shared() const& { return text_; }
    SharedText shared() && { return std::move(text_); }

    friend bool operator==(const SharedName& a, const SharedName& b) {
        return a.text() == b.text();
    }
    friend std::strong_ordering operator<=>(const SharedName& a, const SharedName& b) {
        return a.text() <=> b.text();
    }

  private:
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
    static Read<Self> read(ValueRef v, const ReadContext& ctx) {
        if (!v.is_text()) return std::unexpected(invalid_type(v, "a string", ctx));
        return Self(v.as_text());
    }
    static void debug(const Self& v, DebugWriter& out) {
        out.record(name, [&](auto&& field) { field("name", [&] { out.quoted(v.text()); }); });
    }
};
