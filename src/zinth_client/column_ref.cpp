#include "zinth_client/column_ref.hpp"

namespace codec {

void Schema<zinth_client::ValueNodeRef>::write(const Ref& v, Writer& out) {
    if (v.node.text() == v.column.text() || v.node.text().empty()) {
        out.text(v.column.text());
        return;
    }
    out.begin_list(2);
    out.text(v.node.text());
    out.text(v.column.text());
    out.end_list();
}

Read<zinth_client::ValueNodeRef> Schema<zinth_client::ValueNodeRef>::read(ValueRef v,
                                                                          const ReadContext& ctx) {
    if (v.is_text()) return Ref(zinth_client::NodeName(shared_text(v.as_text(), ctx)));
    if (v.is_list() && v.size() == 2) {
        auto it = v.items().begin();
        ValueRef node = *it;
        ++it;
        ValueRef column = *it;
        if (node.is_text() && column.is_text()) {
            return Ref(zinth_client::NodeName(shared_text(node.as_text(), ctx)),
                       zinth_client::ColumnName(shared_text(column.as_text(), ctx)));
        }
    }
    return std::unexpected(custom_error(v, std::string(zinth_client::UNTAGGED_REF_MESSAGE)));
}

}  // namespace codec
