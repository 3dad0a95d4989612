// The breakdown node group: a hierarchy of levels over the rows of its input. Level 0 is the
// single root (the grand total); level k groups the rows by the first k attributes. Its
// expansion turns it into builtin nodes computing one row per node of that tree.
//
// Written inside a node spec as
//   {"type": "Breakdown", "attributes": [...], "value_nodes": [...], "filter": ...,
//    "node_id_separator": "..." | null, "level_operations": [[range | null, operation], ...]}
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "codec/compiled.hpp"
#include "codec/record.hpp"
#include "zinth_client/aggregation.hpp"
#include "zinth_client/column_ref.hpp"
#include "zinth_client/expressions.hpp"
#include "zinth_client/generic_node.hpp"
#include "zinth_client/kinds/table.hpp"

namespace zinth_client::node_group_builders::breakdown {

// The kind name under "type" and in the node-kind registry.
inline constexpr std::string_view BREAKDOWN_KIND = "Breakdown";

// Levels start <= k < end.
struct LevelRange {
    uint64_t start = 0;
    uint64_t end = 0;

    bool contains(uint64_t level) const { return start <= level && level < end; }
};

// A sort, filter or limit applied to the nodes of the selected levels; the payloads are
// those of the table operations of the same names.
struct LevelOperation {
    std::variant<table_op::Sort, table_op::Filter, table_op::Limit> value;
};

// An operation and the levels it acts on: every level when the range is absent.
using LevelOperationEntry = std::pair<std::optional<LevelRange>, LevelOperation>;

// Whether an entry's range selects `level`.
inline bool selects(const std::optional<LevelRange>& range, uint64_t level) {
    return !range || range->contains(level);
}

struct Breakdown final : GenericNodeSpec {
    // The level attributes, outermost first: attribute k (from 1) adds level k.
    std::vector<ValueNodeRef> attributes;
    // The aggregations computed for every tree node.
    std::vector<Aggregation> value_nodes;
    // Applied to the input rows before grouping; True keeps every row.
    Condition filter;
    // Placed between the parts of a node id; ":" when absent.
    std::optional<std::string> node_id_separator;
    std::vector<LevelOperationEntry> level_operations;

    std::vector<Node> expand_group(const NodeName& name) const override;
    void debug(codec::DebugWriter& out) const override;
    void visit_value_node_refs(ValueNodeRefVisitorImmutable& visitor) const override;
    void visit_value_node_refs_mut(ValueNodeRefVisitor& visitor) override;
    std::unique_ptr<GenericNodeSpec> clone_box() const override;
    std::type_index type() const override;
    void write_fields(codec::Writer& out) const override;
    std::string_view kind_name() const override;
};

// The reader the registry holds: a Breakdown from the node spec object without "type".
std::expected<std::unique_ptr<GenericNodeSpec>, codec::ReadError> read_breakdown(
    codec::ValueRef object);

// Enters "Breakdown" in the node-kind registry; called by register_builtin_generic_nodes.
void breakdown_node_registration();

}  // namespace zinth_client::node_group_builders::breakdown

#define BD zinth_client::node_group_builders::breakdown

namespace codec {

// A range is read from {"start", "end"} (no other key) or from the list [start, end].
template <>
struct Schema<BD::LevelRange> : Record<BD::LevelRange, "Range", F<"start", &BD::LevelRange::start>,
                                       F<"end", &BD::LevelRange::end>> {
    using Base = Record<BD::LevelRange, "Range", F<"start", &BD::LevelRange::start>,
                        F<"end", &BD::LevelRange::end>>;
    // Read through its own read (which checks the keys first): declaring it hides the base's
    // in-place read.

    static Read<BD::LevelRange> read(ValueRef v, const ReadContext& ctx) {
        if (v.is_map()) {
            for (auto entry : v.entries()) {
                std::string_view key = entry.name();
                if (key != "start" && key != "end")
                    return std::unexpected(
                        unknown_field(entry.key, key, field_names.data(), field_names.size()));
            }
        }
        return Base::read(v, ctx);
    }
};

template <>
struct Schema<BD::LevelOperation> : Enum<BD::LevelOperation, "LevelOperation"> {};

template <>
struct Declaration<BD::Breakdown>
    : Record<BD::Breakdown, "Breakdown", F<"attributes", &BD::Breakdown::attributes>,
             F<"value_nodes", &BD::Breakdown::value_nodes>, F<"filter", &BD::Breakdown::filter>,
             F<"node_id_separator", &BD::Breakdown::node_id_separator>,
             Def<"level_operations", &BD::Breakdown::level_operations>> {};
template <>
struct Schema<BD::Breakdown> : Compiled<BD::Breakdown, DebugText::Yes> {};

// Compiled once: the writer and debug text in api.cpp, the reader in reader.cpp.
extern template struct Compiled<BD::Breakdown, DebugText::Yes>;

}  // namespace codec

#undef BD
