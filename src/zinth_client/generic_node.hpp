// Node kinds beyond the builtin ones: their interface, the process-wide registry of their
// readers, and the writer that tags their written form with "type".
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "codec/debug.hpp"
#include "codec/read_error.hpp"
#include "codec/writer.hpp"
#include "zinth_client/names.hpp"
#include "zinth_client/walks.hpp"

namespace zinth_client {

struct Node;

// A registered node kind. The kind's reader is not part of the interface: it is the
// GenericNodeReader put into the registry under kind_name().
class GenericNodeSpec {
  public:
    virtual ~GenericNodeSpec() = default;

    // Turns the group held by the node `name` into builtin nodes.
    virtual std::vector<Node> expand_group(const NodeName& name) const = 0;
    // The debug text of the kind's record (single-line or alternate form, as `out` says).
    virtual void debug(codec::DebugWriter& out) const = 0;
    virtual void visit_value_node_refs(ValueNodeRefVisitorImmutable& visitor) const = 0;
    virtual void visit_value_node_refs_mut(ValueNodeRefVisitor& visitor) = 0;
    virtual std::unique_ptr<GenericNodeSpec> clone_box() const = 0;
    virtual std::type_index type() const = 0;
    // Writes the kind's own fields as one record (or any one value) into `out`.
    virtual void write_fields(codec::Writer& out) const = 0;
    // The text written under "type" and the name the kind's reader is registered under.
    virtual std::string_view kind_name() const = 0;
};

// Reads a kind from the in-memory JSON object of a node spec (without "type").
using GenericNodeReader =
    std::expected<std::unique_ptr<GenericNodeSpec>, codec::ReadError> (*)(codec::ValueRef object);

// Puts `kind` with its reader into the registry; a name already present takes the new reader.
// `kind` must live for the whole run.
void register_generic_node(std::string_view kind, GenericNodeReader reader);

// Registers every generic node kind this program knows. Called once at start-up, before the
// first node spec is read (static libraries may drop self-registering objects).
void register_builtin_generic_nodes();

// Reads a registered kind, or fails with the registry's messages.
std::expected<std::unique_ptr<GenericNodeSpec>, std::string> read_generic_node(
    std::string_view kind, codec::ValueRef object);

// Writes `spec` as one map: "type" with its kind name first, then what write_fields writes
// (a record's fields or a map's entries; a bare value under "value"; a variant's payload
// under the variant's name).
void write_tagged(const GenericNodeSpec& spec, codec::Writer& out);

namespace testing {
// Test hooks: the registry's poisoned state, and a scope that empties the registry and puts
// the previous entries back when it ends.
void set_registry_poisoned(bool poisoned);
class ScopedEmptyRegistry {
  public:
    ScopedEmptyRegistry();
    ~ScopedEmptyRegistry();
    ScopedEmptyRegistry(const ScopedEmptyRegistry&) = delete;
    ScopedEmptyRegistry& operator=(const ScopedEmptyRegistry&) = delete;

  private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};
}  // namespace testing

}  // namespace zinth_client
