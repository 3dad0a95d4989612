// Node aggregations: one aggregate over value columns of other nodes, held by group-by nodes
// and breakdown node groups. Holders visit the references themselves: the one reference of
// a plain variant, or `value` and then `weight`.
#pragma once

#include <variant>

#include "codec/record.hpp"
#include "zinth_client/column_ref.hpp"

namespace zinth_client {

namespace aggregation {
// `Tag` is only named, not defined, here: it makes Sum, Avg, Median and Unique distinct types
// although their one member is the same. Without it the variant would hold one type several times
// and the codec could not give each its own schema.
template <class Tag>
struct Plain {
    ValueNodeRef value;
};
// Same tagging as Plain, for the forms that pair each value with a weight from a second column
// reference.
template <class Tag>
struct Weighted {
    ValueNodeRef value;
    ValueNodeRef weight;
};
using Sum = Plain<struct SumTag>;
using Avg = Plain<struct AvgTag>;
using Median = Plain<struct MedianTag>;
using WeightedSum = Weighted<struct WeightedSumTag>;
using WeightedAvg = Weighted<struct WeightedAvgTag>;
using WeightedMedian = Weighted<struct WeightedMedianTag>;
using Unique = Plain<struct UniqueTag>;
}  // namespace aggregation

// A default-constructed Aggregation holds the first alternative, a Sum over an empty reference, so
// reordering the list changes that default.
struct Aggregation {
    std::variant<aggregation::Sum, aggregation::Avg, aggregation::Median, aggregation::WeightedSum,
                 aggregation::WeightedAvg, aggregation::WeightedMedian, aggregation::Unique>
        value;
};

}  // namespace zinth_client

namespace codec {

// The member pointer hands the codec the reference itself as the payload, with no field name
// around it; N is the variant's name.
template <class Tag, Name N>
struct PlainAggregationSchema : NewtypeVariant<zinth_client::aggregation::Plain<Tag>, N,
                                               &zinth_client::aggregation::Plain<Tag>::value> {};
// With two references a bare payload would be ambiguous, so both are named fields here.
template <class Tag, Name N>
struct WeightedAggregationSchema
    : StructVariant<zinth_client::aggregation::Weighted<Tag>, N,
                    F<"value", &zinth_client::aggregation::Weighted<Tag>::value>,
                    F<"weight", &zinth_client::aggregation::Weighted<Tag>::weight>> {};

// Tag and name are paired by hand in these specializations, and the tag must be the one used in
// the alias.
template <>
struct Schema<zinth_client::aggregation::Sum>
    : PlainAggregationSchema<zinth_client::aggregation::SumTag, "Sum"> {};
template <>
struct Schema<zinth_client::aggregation::Avg>
    : PlainAggregationSchema<zinth_client::aggregation::AvgTag, "Avg"> {};
template <>
struct Schema<zinth_client::aggregation::Median>
    : PlainAggregationSchema<zinth_client::aggregation::MedianTag, "Median"> {};
template <>
struct Schema<zinth_client::aggregation::WeightedSum>
    : WeightedAggregationSchema<zinth_client::aggregation::WeightedSumTag, "WeightedSum"> {};
template <>
struct Schema<zinth_client::aggregation::WeightedAvg>
    : WeightedAggregationSchema<zinth_client::aggregation::WeightedAvgTag, "WeightedAvg"> {};
template <>
struct Schema<zinth_client::aggregation::WeightedMedian>
    : WeightedAggregationSchema<zinth_client::aggregation::WeightedMedianTag, "WeightedMedian"> {};
template <>
struct Schema<zinth_client::aggregation::Unique>
    : PlainAggregationSchema<zinth_client::aggregation::UniqueTag, "Unique"> {};
// A new alternative needs an entry in the variant and a specialization like those above.
template <>
struct Schema<zinth_client::Aggregation> : Enum<zinth_client::Aggregation, "Aggregation"> {};

}  // namespace codec
