/*
 * Writes and reads a column reference in its two shapes, comparing the parts to choose one on
 * output and testing the value's kind on input.
 */
#include "zinth_client/column_ref.hpp"

namespace codec {

void Schema<zinth_client::ValueNodeRef>::write(const Ref& v, Writer& out) {
    // An empty node does not survive a round trip: node "" with column "a" is written as "a" and
    // reads back with both parts "a".
    if (v.node.text() == v.column.text() || v.node.text().empty()) {
        out.text(v.column.text());
        return;
    }
    out.begin_list(2);
    out.text(v.node.text());
    out.text(v.column.text());
    out.end_list();
}

std::optional<ReadError> Schema<zinth_client::ValueNodeRef>::read_into(ValueRef v,
                                                                       const ReadContext&,
                                                                       Ref& out) {
    using zinth_client::ColumnName;
    using zinth_client::NodeName;
    if (v.is_text()) {
        out.node = NodeName(v.as_text());
        out.column = ColumnName::from(out.node);
        return std::nullopt;
    }
    if (v.is_list() && v.size() == 2) {
        auto it = v.items().begin();
        ValueRef node = *it;
        ++it;
        ValueRef column = *it;
        if (node.is_text() && column.is_text()) {
            out.node = NodeName(node.as_text());
            out.column = ColumnName(column.as_text());
            return std::nullopt;
        }
    }
    // Wrong kinds and wrong lengths all end here, with `out` untouched.
    return custom_error(v, std::string(zinth_client::UNTAGGED_REF_MESSAGE));
}

}  // namespace codec
