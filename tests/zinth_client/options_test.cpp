/*
 * Checks the JSON and debug forms of small option enums and structs. The Reading tests give
 * expect_reads rows that pair an input with either the JSON expected back or a message after
 * "error: ", so accepted alternative spellings are seen to collapse into one written form. The
 * other tests fix the compact, pretty and debug layouts and send values through a round trip.
 * Message texts are compared whole, so renaming or reordering a variant or field changes the
 * expectations here.
 */
#include <gtest/gtest.h>

#include "support.hpp"
#include "zinth_client/options.hpp"

namespace zinth_client {
namespace {

TEST(BinaryOperator, Reading) {
    // A variant may come as a bare string or as a map with that single key and a null value, and
    // both are written back as the bare string. Names are case-sensitive. An empty map and a map
    // with two keys fail with the same message, as neither names exactly one variant.
    test::expect_reads<BinaryOperator>({
        {R"("Divide")", R"("Divide")"},
        {R"({"Subtract":null})", R"("Subtract")"},
        {R"("add")",
         "error: unknown variant `add`, expected one of `Add`, `Subtract`, `Multiply`, `Divide`"},
        {R"({"Add":true})", "error: invalid type: boolean `true`, expected unit"},
        {"0", "error: invalid type: integer `0`, expected string or map"},
        {"{}", "error: invalid value: map, expected map with a single key"},
        {R"({"Add":null,"Divide":null})",
         "error: invalid value: map, expected map with a single key"},
    });
}

TEST(WindowMapping, Reading) {
    // With two variants the message joins them with "or", where longer lists use "one of". The
    // trailing space in "Explode " is not trimmed, so it makes an unknown name.
    test::expect_reads<WindowMapping>({
        {R"({"Explode":null})", R"("Explode")"},
        {R"("GroupsToRows")", R"("GroupsToRows")"},
        {R"("Explode ")",
         "error: unknown variant `Explode `, expected `GroupsToRows` or `Explode`"},
        {R"({"Explode":true})", "error: invalid type: boolean `true`, expected unit"},
        {"1", "error: invalid type: integer `1`, expected string or map"},
    });
}

TEST(SortOptions, Reading) {
    // Missing fields are reported in declaration order, one at a time. A wrong type is found while
    // values are being read, so "yes" for nulls_last is reported even though maintain_order is
    // missing too, and [true,1] complains about the 1 and not about its length. An array must hold
    // exactly three values, in the order descending, nulls_last, maintain_order.
    test::expect_reads<SortOptions>({
        {"[true,false,true]", R"({"descending":true,"nulls_last":false,"maintain_order":true})"},
        {R"({"maintain_order":true,"descending":false,"nulls_last":true,"propagate_nans":{"x":1}})",
         R"({"descending":false,"nulls_last":true,"maintain_order":true})"},
        {"{}", "error: missing field `descending`"},
        {R"({"descending":true})", "error: missing field `nulls_last`"},
        {R"({"descending":true,"nulls_last":true})", "error: missing field `maintain_order`"},
        {R"({"descending":true,"nulls_last":"yes"})",
         R"(error: invalid type: string "yes", expected a boolean)"},
        {"null", "error: invalid type: null, expected struct SortOptions"},
        {R"("x")", R"(error: invalid type: string "x", expected struct SortOptions)"},
        {"[]", "error: invalid length 0, expected struct SortOptions with 3 elements"},
        {"[true]", "error: invalid length 1, expected struct SortOptions with 3 elements"},
        {"[true,false]", "error: invalid length 2, expected struct SortOptions with 3 elements"},
        {"[true,false,true,false]", "error: invalid length 4, expected fewer elements in array"},
        {"[true,1]", "error: invalid type: integer `1`, expected a boolean"},
    });
}

TEST(SortOptions, WrittenForms) {
    // Nothing is set here, so this also checks that a default-constructed value has every flag
    // false.
    SortOptions all_false;
    EXPECT_EQ(codec::write_json(all_false),
              R"({"descending":false,"nulls_last":false,"maintain_order":false})");
    EXPECT_EQ(
        codec::write_json_pretty(all_false),
        "{\n  \"descending\": false,\n  \"nulls_last\": false,\n  \"maintain_order\": false\n}");
    // The second argument of debug_text selects the layout with one field per line, indented by
    // four spaces and with a comma after the last field. Pretty JSON uses two spaces and no final
    // comma.
    EXPECT_EQ(codec::debug_text(SortOptions{true, false, false}),
              "SortOptions { descending: true, nulls_last: false, maintain_order: false }");
    EXPECT_EQ(codec::debug_text(SortOptions{true, false, false}, true),
              "SortOptions {\n    descending: true,\n    nulls_last: false,\n    maintain_order: "
              "false,\n}");
    // Counts through all eight flag combinations, with bit 0 for descending, bit 1 for nulls_last
    // and bit 2 for maintain_order; 5, for example, gives true, false, true.
    for (int bits = 0; bits < 8; ++bits)
        test::expect_round_trips(SortOptions{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0});
}

TEST(RankMethod, Reading) {
    // The value beside a variant key must be null: even an empty map is refused, since the
    // variants carry no data.
    test::expect_reads<RankMethod>({
        {R"("Dense")", R"("Dense")"},
        {R"({"Dense":null})", R"("Dense")"},
        {R"({"Dense":1})", "error: invalid type: integer `1`, expected unit"},
        {R"({"Dense":{}})", "error: invalid type: map, expected unit"},
        {R"("dense")",
         "error: unknown variant `dense`, expected one of `Average`, `Min`, `Max`, `Dense`, "
         "`Ordinal`, `Random`"},
        {R"("DENSE")",
         "error: unknown variant `DENSE`, expected one of `Average`, `Min`, `Max`, `Dense`, "
         "`Ordinal`, `Random`"},
        {R"({"Min":null,"Max":null})", "error: invalid value: map, expected map with a single key"},
        {"2", "error: invalid type: integer `2`, expected string or map"},
    });
}

TEST(RoundMode, Reading) {
    // "HalfEven" is a near miss that must not be taken for HalfToEven.
    test::expect_reads<RoundMode>({
        {R"("HalfToEven")", R"("HalfToEven")"},
        {R"("HalfEven")",
         "error: unknown variant `HalfEven`, expected `HalfAwayFromZero` or `HalfToEven`"},
    });
}

TEST(RankOptions, Reading) {
    // A bare method name is no shorthand for the struct, and neither "true" nor 1 is converted to
    // a boolean. An error inside the method passes through unchanged, so "max" gives the same text
    // as a direct RankMethod read. Unknown keys such as seed are skipped along with their nested
    // values.
    test::expect_reads<RankOptions>({
        {R"({"descending":true})", "error: missing field `method`"},
        {R"({"method":"Max"})", "error: missing field `descending`"},
        {R"({"method":"Max","descending":true,"seed":[1,2]})",
         R"({"method":"Max","descending":true})"},
        {R"(["Max",false])", R"({"method":"Max","descending":false})"},
        {"[]", "error: invalid length 0, expected struct RankOptions with 2 elements"},
        {R"(["Max"])", "error: invalid length 1, expected struct RankOptions with 2 elements"},
        {R"(["Max",false,true])", "error: invalid length 3, expected fewer elements in array"},
        {R"(["max",false])",
         "error: unknown variant `max`, expected one of `Average`, `Min`, `Max`, `Dense`, "
         "`Ordinal`, `Random`"},
        {R"(["Max","false"])", R"(error: invalid type: string "false", expected a boolean)"},
        {R"("Average")", R"(error: invalid type: string "Average", expected struct RankOptions)"},
        {R"({"method":"Max","descending":"true"})",
         R"(error: invalid type: string "true", expected a boolean)"},
        {R"({"method":"Max","descending":1})",
         "error: invalid type: integer `1`, expected a boolean"},
    });
}

TEST(RankOptions, WrittenFormsAndDebug) {
    RankOptions options{RankMethod::Ordinal, true};
    EXPECT_EQ(codec::write_json(options), R"({"method":"Ordinal","descending":true})");
    // Debug text prints the variant name without quotes, where JSON writes it as a string.
    EXPECT_EQ(codec::debug_text(options), "RankOptions { method: Ordinal, descending: true }");
    EXPECT_EQ(codec::debug_text(options, true),
              "RankOptions {\n    method: Ordinal,\n    descending: true,\n}");
    // These lists are written out by hand, so a new enumerator gets no round trip until it is
    // added here.
    for (auto method : {RankMethod::Average, RankMethod::Min, RankMethod::Max, RankMethod::Dense,
                        RankMethod::Ordinal, RankMethod::Random}) {
        test::expect_round_trips(RankOptions{method, false});
        test::expect_round_trips(RankOptions{method, true});
    }
    for (auto mode : {RoundMode::HalfAwayFromZero, RoundMode::HalfToEven})
        test::expect_round_trips(mode);
    for (auto op : {BinaryOperator::Add, BinaryOperator::Subtract, BinaryOperator::Multiply,
                    BinaryOperator::Divide})
        test::expect_round_trips(op);
    for (auto m : {WindowMapping::GroupsToRows, WindowMapping::Explode})
        test::expect_round_trips(m);
    EXPECT_EQ(codec::debug_text(WindowMapping::GroupsToRows), "GroupsToRows");
    // A variant without data has nothing to break over lines, so the multi-line flag leaves its
    // text the same.
    EXPECT_EQ(codec::debug_text(BinaryOperator::Add, true), "Add");
}

}  // namespace
}  // namespace zinth_client
