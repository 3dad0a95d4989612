// Settings held by expressions: arithmetic operators, sort and window options, ranking and
// rounding options.
#pragma once

#include "codec/record.hpp"

namespace zinth_client {

enum class BinaryOperator { Add, Subtract, Multiply, Divide };

enum class WindowMapping { GroupsToRows, Explode };

// The initialisers serve values built in code. The schema below declares the fields with codec::F,
// not codec::Def, the form for keys that read as a default when missing.
struct SortOptions {
    bool descending = false;
    bool nulls_last = false;
    bool maintain_order = false;
};

enum class RankMethod { Average, Min, Max, Dense, Ordinal, Random };

struct RankOptions {
    RankMethod method = RankMethod::Average;
    bool descending = false;
};

enum class RoundMode { HalfAwayFromZero, HalfToEven };

}  // namespace zinth_client

// The strings stand for the enumerators by position, since no enumerator is passed with them:
// adding or moving an operator means the same change in both lists.
template <>
struct codec::Schema<zinth_client::BinaryOperator>
    : codec::UnitEnum<zinth_client::BinaryOperator, "BinaryOperator", "Add", "Subtract", "Multiply",
                      "Divide"> {};

template <>
struct codec::Schema<zinth_client::WindowMapping>
    : codec::UnitEnum<zinth_client::WindowMapping, "WindowMapping", "GroupsToRows", "Explode"> {};

// The key strings are independent of the member names: renaming a member leaves the text form
// alone, while changing a string changes what is read and written.
template <>
struct codec::Schema<zinth_client::SortOptions>
    : codec::Record<zinth_client::SortOptions, "SortOptions",
                    codec::F<"descending", &zinth_client::SortOptions::descending>,
                    codec::F<"nulls_last", &zinth_client::SortOptions::nulls_last>,
                    codec::F<"maintain_order", &zinth_client::SortOptions::maintain_order>> {};

// Must keep the enum's order, from Average at 0 to Random at 5.
template <>
struct codec::Schema<zinth_client::RankMethod>
    : codec::UnitEnum<zinth_client::RankMethod, "RankMethod", "Average", "Min", "Max", "Dense",
                      "Ordinal", "Random"> {};

// Holds a RankMethod, whose schema is specialised above, ahead of its use here.
template <>
struct codec::Schema<zinth_client::RankOptions>
    : codec::Record<zinth_client::RankOptions, "RankOptions",
                    codec::F<"method", &zinth_client::RankOptions::method>,
                    codec::F<"descending", &zinth_client::RankOptions::descending>> {};

template <>
struct codec::Schema<zinth_client::RoundMode>
    : codec::UnitEnum<zinth_client::RoundMode, "RoundMode", "HalfAwayFromZero", "HalfToEven"> {};
