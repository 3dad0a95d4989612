/*
 * Maps kind names to reader functions in one process-wide table, and writes a spec back as a
 * single map tagged with its kind. Reading looks the name up under a shared lock and runs the
 * reader it finds, while registration takes the same lock exclusively. A kind has to be registered
 * before it is read, otherwise the read returns an error listing the known names. Writing goes
 * through a wrapper that tracks nesting depth: the outermost value is reshaped to fit beside the
 * tag, and deeper values pass through unchanged.
 */
#include "zinth_client/generic_node.hpp"

#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "zinth_client/node_group_builders/breakdown/api.hpp"

namespace zinth_client {

namespace {

// The registry: a map behind a readers-writer lock. C++ locks cannot be poisoned, so the
// state that says a writer failed while holding the lock is kept beside them.
struct Registry {
    std::shared_mutex mutex;
    // Guarded by the mutex like the map. Once it is set, lookups return an error and registration
    // aborts.
    bool poisoned = false;
    std::unordered_map<std::string_view, GenericNodeReader> readers;
};

Registry& registry() {
    // Built on first use, so a registration made during another unit's static initialisation still
    // finds a constructed map.
    static Registry instance;
    return instance;
}

const char POISONED_READ[] =
    "Failed to acquire read lock on generic node registry: poisoned lock: another task failed "
    "inside";

// Walks the map, so the caller must hold the lock. The names come in no fixed order, and an empty
// registry gives "[]".
std::string unregistered(std::string_view kind, const Registry& reg) {
    std::string names;
    for (const auto& [name, reader] : reg.readers) {
        if (!names.empty()) names += ", ";
        names += name;
    }
    return "Node type variant '" + std::string(kind) + "' has not been registered. " +
           "Registered types are [" + names + "]";
}

}  // namespace

void register_generic_node(std::string_view kind, GenericNodeReader reader) {
    Registry& reg = registry();
    std::unique_lock lock(reg.mutex);
    if (reg.poisoned) std::abort();  // a writer failed inside: the registry cannot be trusted
    // For a name already present only the reader is replaced. The map keeps its first key view, so
    // the text behind that view must stay alive.
    reg.readers.insert_or_assign(kind, reader);
}

void register_builtin_generic_nodes() {
    // Each generic node kind adds its registration here.
    node_group_builders::breakdown::breakdown_node_registration();
}

std::expected<std::unique_ptr<GenericNodeSpec>, std::string> read_generic_node(
    std::string_view kind, codec::ValueRef object) {
    Registry& reg = registry();
    std::shared_lock lock(reg.mutex);
    if (reg.poisoned) return std::unexpected(POISONED_READ);
    auto found = reg.readers.find(kind);
    if (found == reg.readers.end()) return std::unexpected(unregistered(kind, reg));
    // The reader runs with the shared lock held, so it must not call register_generic_node, which
    // needs the same lock exclusively.
    auto spec = found->second(object);
    if (!spec) return std::unexpected(std::move(spec.error().message));
    return std::move(*spec);
}

namespace {

// Forwards a generic kind's writes to `out`, putting "type" with the kind name in front:
// the first value written opens the tagged map, and its end closes it.
class TaggingWriter final : public codec::Writer {
  public:
    TaggingWriter(codec::Writer& out, std::string_view kind) : out_(out), kind_(kind) {}

    // A kind that wrote nothing at all is written as "type" alone.
    void finish() {
        if (started_) return;
        open_tag(1);
        out_.end_map();
    }

    void null() override {
        // An outermost null leaves just the tag, as if nothing had been written; a nested null is
        // passed on.
        if (top()) return finish();
        out_.null();
    }
    void boolean(bool v) override {
        scalar([&] { out_.boolean(v); });
    }
    void unsigned_integer(uint64_t v) override {
        scalar([&] { out_.unsigned_integer(v); });
    }
    void signed_integer(int64_t v) override {
        scalar([&] { out_.signed_integer(v); });
    }
    void floating(double v) override {
        scalar([&] { out_.floating(v); });
    }
    void text(std::string_view v) override {
        scalar([&] { out_.text(v); });
    }

    void begin_list(size_t size) override {
        if (top()) open_value();
        ++depth_;
        out_.begin_list(size);
    }
    void end_list() override {
        out_.end_list();
        // Depth reaches zero only for an outermost list, which sits under "value", so the tagged
        // map around it is closed too.
        if (--depth_ == 0) out_.end_map();
    }
    void begin_map(size_t size) override {
        if (top()) return open_container(size);
        ++depth_;
        out_.begin_map(size);
    }
    void key(std::string_view name) override { out_.key(name); }
    void end_map() override {
        close_container([&] { out_.end_map(); });
    }

    void begin_record(std::string_view name, size_t fields) override {
        if (top()) return open_container(fields);
        ++depth_;
        out_.begin_record(name, fields);
    }
    void field(std::string_view name) override { out_.field(name); }
    void end_record() override {
        close_container([&] { out_.end_record(); });
    }

    void unit_variant(std::string_view e, uint32_t index, std::string_view variant) override {
        if (!top()) return out_.unit_variant(e, index, variant);
        open_tag(2);
        out_.key(variant);
        out_.null();
        out_.end_map();
    }
    void begin_newtype_variant(std::string_view e, uint32_t index,
                               std::string_view variant) override {
        ++depth_;
        // Depth was already raised, so 1 means the outermost value. Its variant name becomes a key
        // of the tagged map, and the matching end call closes that map instead of a variant.
        if (depth_ > 1) return out_.begin_newtype_variant(e, index, variant);
        open_tag(2);
        out_.key(variant);
    }
    void end_newtype_variant() override {
        if (--depth_ > 0) return out_.end_newtype_variant();
        out_.end_map();
    }
    void begin_tuple_variant(std::string_view e, uint32_t index, std::string_view variant,
                             size_t values) override {
        ++depth_;
        if (depth_ > 1) return out_.begin_tuple_variant(e, index, variant, values);
        open_tag(2);
        out_.key(variant);
        out_.begin_list(values);
    }
    void end_tuple_variant() override {
        if (--depth_ > 0) return out_.end_tuple_variant();
        out_.end_list();
        out_.end_map();
    }
    void begin_struct_variant(std::string_view e, uint32_t index, std::string_view variant,
                              size_t fields) override {
        ++depth_;
        if (depth_ > 1) return out_.begin_struct_variant(e, index, variant, fields);
        open_tag(2);
        out_.key(variant);
        out_.begin_map(fields);
    }
    void end_struct_variant() override {
        if (--depth_ > 0) return out_.end_struct_variant();
        out_.end_map();
        // The first end closes the map of fields, the second the tagged map around it.
        out_.end_map();
    }

  private:
    bool top() const { return depth_ == 0 && !started_; }

    void open_tag(size_t entries) {
        started_ = true;
        out_.begin_map(entries);
        out_.key("type");
        out_.text(kind_);
    }
    // A record or map: its entries follow "type" in the same map.
    void open_container(size_t entries) {
        // One extra entry for "type": a record of 2 fields opens a map of 3, and its own begin and
        // end are never forwarded.
        open_tag(entries + 1);
        ++depth_;
        merged_ = true;
    }
    // Any other value stands under "value".
    void open_value() {
        open_tag(2);
        out_.key("value");
    }
    template <class F>
    void scalar(F write) {
        // Must be taken before open_value, which sets started_ and so makes top() false; the
        // closing end_map depends on the earlier answer.
        bool wrap = top();
        if (wrap) open_value();
        write();
        if (wrap) out_.end_map();
    }
    template <class F>
    void close_container(F close) {
        --depth_;
        // A merged container shares the tagged map, so a single end_map closes both. Nested
        // containers get here with depth still above zero and close themselves.
        if (depth_ == 0 && merged_) {
            merged_ = false;
            out_.end_map();
            return;
        }
        close();
    }

    codec::Writer& out_;
    std::string_view kind_;
    size_t depth_ = 0;
    bool started_ = false;
    // True while the outermost record or map is open with its entries beside "type".
    bool merged_ = false;
};

}  // namespace

void write_tagged(const GenericNodeSpec& spec, codec::Writer& out) {
    TaggingWriter tagging(out, spec.kind_name());
    spec.write_fields(tagging);
    // Has an effect only if write_fields wrote nothing, so it must come last.
    tagging.finish();
}

namespace testing {

void set_registry_poisoned(bool poisoned) {
    Registry& reg = registry();
    std::unique_lock lock(reg.mutex);
    reg.poisoned = poisoned;
}

struct ScopedEmptyRegistry::Saved {
    std::unordered_map<std::string_view, GenericNodeReader> readers;
};

// Moves the entries out and leaves an empty map; the poisoned flag is not touched.
ScopedEmptyRegistry::ScopedEmptyRegistry() : saved_(std::make_unique<Saved>()) {
    Registry& reg = registry();
    std::unique_lock lock(reg.mutex);
    saved_->readers = std::exchange(reg.readers, {});
}

ScopedEmptyRegistry::~ScopedEmptyRegistry() {
    Registry& reg = registry();
    std::unique_lock lock(reg.mutex);
    // Kinds registered during the scope are dropped here. Nested scopes must end in reverse order
    // to bring back the right entries.
    reg.readers = std::move(saved_->readers);
}

}  // namespace testing

}  // namespace zinth_client
