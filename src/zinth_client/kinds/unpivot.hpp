// The unpivot node kind: turns columns into rows.
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "codec/box.hpp"
#include "codec/compiled.hpp"
#include "codec/record.hpp"
#include "zinth_client/column_ref.hpp"
#include "zinth_client/expressions.hpp"
#include "zinth_client/names.hpp"

namespace zinth_client {

namespace mapping_source {
// A source given by one column reference. Being the first alternative of the variant below, it is
// what a default-constructed ColumnMappingSource holds.
struct ByName {
    ValueNodeRef column;
};
// A source given by a data type together with an ordered list of candidate columns, where ByName
// has exactly one.
struct ByDataType {
    DataType data_type = DataType::Int;
    std::vector<ValueNodeRef> potential_sources;
};
}  // namespace mapping_source

// The struct gives the variant a type of its own, which the Schema specialization below is
// attached to.
struct ColumnMappingSource {
    std::variant<mapping_source::ByName, mapping_source::ByDataType> value;
};

struct ColumnMapping {
    ColumnMappingSource source;
    ColumnName target_column;
};

// The four names are independent optionals and both lists may be empty: the type permits every
// combination, so code that reads it has to cope with each name being absent.
struct Unpivot {
    std::vector<ValueNodeRef> retained_columns;
    std::vector<ColumnMapping> column_mappings;
    std::optional<ColumnName> write_unpivoted_column_name;
    std::optional<ColumnName> write_unpivoted_column_type;
    std::optional<ColumnName> attribute_index_name;
    std::optional<ColumnName> index_name;
};

}  // namespace zinth_client

// The column is registered without a field name, unlike the two fields of ByDataType. An explicit
// specialization has to be declared before any use that would instantiate it, so the alternatives
// come ahead of the enum and the records built on them.
template <>
struct codec::Schema<zinth_client::mapping_source::ByName>
    : codec::NewtypeVariant<zinth_client::mapping_source::ByName, "ByName",
                            &zinth_client::mapping_source::ByName::column> {};
template <>
struct codec::Schema<zinth_client::mapping_source::ByDataType>
    : codec::StructVariant<
          zinth_client::mapping_source::ByDataType, "ByDataType",
          codec::F<"data_type", &zinth_client::mapping_source::ByDataType::data_type>,
          codec::F<"potential_sources",
                   &zinth_client::mapping_source::ByDataType::potential_sources>> {};
// The alternatives are not repeated here; each has its own Schema specialization above.
template <>
struct codec::Schema<zinth_client::ColumnMappingSource>
    : codec::Enum<zinth_client::ColumnMappingSource, "ColumnMappingSource"> {};

template <>
struct codec::Schema<zinth_client::ColumnMapping>
    : codec::Record<zinth_client::ColumnMapping, "ColumnMapping",
                    codec::F<"source", &zinth_client::ColumnMapping::source>,
                    codec::F<"target_column", &zinth_client::ColumnMapping::target_column>> {};

// The quoted names are independent of the C++ identifiers: renaming a member leaves its string as
// it is, while editing a string changes the name the codec is given.
template <>
struct codec::Declaration<zinth_client::Unpivot>
    : codec::Record<zinth_client::Unpivot, "Unpivot",
                    codec::F<"retained_columns", &zinth_client::Unpivot::retained_columns>,
                    codec::F<"column_mappings", &zinth_client::Unpivot::column_mappings>,
                    codec::F<"write_unpivoted_column_name",
                             &zinth_client::Unpivot::write_unpivoted_column_name>,
                    codec::F<"write_unpivoted_column_type",
                             &zinth_client::Unpivot::write_unpivoted_column_type>,
                    codec::F<"attribute_index_name", &zinth_client::Unpivot::attribute_index_name>,
                    codec::F<"index_name", &zinth_client::Unpivot::index_name>> {};
template <>
struct codec::Schema<zinth_client::Unpivot> : codec::Compiled<zinth_client::Unpivot> {};

// Compiled once, in unpivot.cpp.
extern template struct codec::Compiled<zinth_client::Unpivot>;
// Its box (held by NodeSpec) is copied and destroyed once, in node_copies.cpp.
extern template class codec::Box<zinth_client::Unpivot>;
