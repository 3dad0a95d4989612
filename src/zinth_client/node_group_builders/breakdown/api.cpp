#include "zinth_client/node_group_builders/breakdown/api.hpp"

#include "codec/compiled_impl.hpp"
#include "zinth_client/node.hpp"
#include "zinth_client/node_group_builders/breakdown/expansion.hpp"

namespace zinth_client::node_group_builders::breakdown {

std::vector<Node> Breakdown::expand_group(const NodeName& name) const {
    return breakdown::expand_group(*this, name);
}

void Breakdown::debug(codec::DebugWriter& out) const {
    out.value(*this);
}

// Attributes, then each aggregation's value and weight, then the filter, then the level
// operations in list order: the declaration order of the record.
void Breakdown::visit_value_node_refs(ValueNodeRefVisitorImmutable& visitor) const {
    visit_refs(*this, visitor);
}

void Breakdown::visit_value_node_refs_mut(ValueNodeRefVisitor& visitor) {
    visit_refs_mut(*this, visitor);
}

std::unique_ptr<GenericNodeSpec> Breakdown::clone_box() const {
    return std::make_unique<Breakdown>(*this);
}

std::type_index Breakdown::type() const {
    return typeid(Breakdown);
}

void Breakdown::write_fields(codec::Writer& out) const {
    codec::write(*this, out);
}

std::string_view Breakdown::kind_name() const {
    return BREAKDOWN_KIND;
}

std::expected<std::unique_ptr<GenericNodeSpec>, codec::ReadError> read_breakdown(
    codec::ValueRef object) {
    auto breakdown = codec::read<Breakdown>(object, codec::ReadContext{codec::Path::Tree});
    if (!breakdown) return std::unexpected(std::move(breakdown.error()));
    return std::make_unique<Breakdown>(std::move(*breakdown));
}

void breakdown_node_registration() {
    register_generic_node(BREAKDOWN_KIND, read_breakdown);
}

}  // namespace zinth_client::node_group_builders::breakdown

namespace codec {

using zinth_client::node_group_builders::breakdown::Breakdown;

// The writer and debug text of the record; its reader is in reader.cpp.
template void Compiled<Breakdown, DebugText::Yes>::write(const Breakdown&, Writer&);
template void Compiled<Breakdown, DebugText::Yes>::debug(const Breakdown&, DebugWriter&);

}  // namespace codec
