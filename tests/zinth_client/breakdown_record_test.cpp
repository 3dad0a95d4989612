// The breakdown node group as a record: reading with its messages, writing in every form,
// copies, walks and its registration as the generic node kind "Breakdown".
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "node_test_support.hpp"
#include "support.hpp"
#include "zinth_client/data_view.hpp"
#include "zinth_client/node.hpp"
#include "zinth_client/node_group_builders/breakdown/api.hpp"

namespace {

using codec::Path;
using zinth_client::Node;
using zinth_client::NodeSpec;
using zinth_client::ValueNodeRef;
using zinth_client::node_group_builders::breakdown::Breakdown;
using zinth_client::node_group_builders::breakdown::LevelRange;
using zinth_test::json;
using zinth_test::read_on;

// Fixture for the tests that read a breakdown through the node registry. The range test further
// down is a plain TEST because it uses no registry.
class BreakdownRecord : public ::testing::Test {
  protected:
    // Runs before each test of the fixture, so one process repeats the registration and it has to
    // tolerate that. Reading a NodeSpec looks the kind up by its "type"; with an empty registry
    // the read ends in the "has not been registered" message that the registration test expects.
    void SetUp() override { zinth_client::register_builtin_generic_nodes(); }
};

// A node spec of kind Breakdown with the given members after "type".
std::string spec(const std::string& members) {
    // The comma is added only when there are members, so an empty argument still gives valid JSON:
    // {"type":"Breakdown"}.
    return R"({"type":"Breakdown")" + (members.empty() ? "" : "," + members) + "}";
}

// The three fields the map form can't do without; leaving one out gives a "missing field" message.
// It carries no braces or outer commas, so that a case can append members that begin with a comma.
const std::string REQUIRED = R"("attributes":[],"value_nodes":[],"filter":"True")";

// The argument is pasted in as raw JSON, which lets a case pass null, a map or malformed entries
// where a list belongs.
std::string with_ops(const std::string& operations) {
    return spec(REQUIRED + R"(,"level_operations":)" + operations);
}

// The compact JSON of what the node spec reads as, or the reader's message.
std::string spec_result(const std::string& text) {
    // Success and failure both come back as one string, so a table row needs a single expected
    // text. Messages from the tree path carry no line or column, unlike those of the JSON text
    // read in the duplicate key test.
    auto read = read_on<NodeSpec>(Path::Tree, text);
    return read ? json(*read) : read.error();
}

// Each row is a spec and either its rewritten form or its message. What is written is normalized:
// left-out optional fields appear with their defaults and members come in a fixed order, so the
// expected text often differs from the input.
TEST_F(BreakdownRecord, NodeSpecsReadAsTheirWrittenFormOrFailWithTheirMessage) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // Defaults of the two optional fields: a null separator and an empty operation list, both
    // written out even when the input lacks them.
    const std::string minimal_written =
        spec(REQUIRED + R"(,"node_id_separator":null,"level_operations":[])");
    // Some rows fix less obvious rules. With attributes and filter both missing, attributes is
    // reported. An empty separator stays distinct from null. A range may be a pair or a map, so
    // [1,3] and {"end":3,"start":1} both become {"start":1,"end":3}. Unknown keys are dropped in
    // the record ("comment") and in Limit ("note") but refused in a range ("step"). Limit must fit
    // 32 unsigned bits: 4294967295 passes, 4294967296 fails, while offset may be negative.
    const std::vector<Case> cases = {
        {spec(REQUIRED), minimal_written},
        {spec(R"("comment":"kept out",)" + REQUIRED), minimal_written},
        {spec(R"("attributes":[],"value_nodes":[])"), "missing field `filter`"},
        {spec(R"("value_nodes":[])"), "missing field `attributes`"},
        {spec(R"("attributes":[],"filter":"True")"), "missing field `value_nodes`"},
        {spec(REQUIRED + R"(,"node_id_separator":"")"),
         spec(REQUIRED + R"(,"node_id_separator":"","level_operations":[])")},
        {spec(REQUIRED + R"(,"node_id_separator":5)"),
         "invalid type: integer `5`, expected a string"},
        {spec(R"("attributes":[5],"value_nodes":[],"filter":"True")"),
         std::string(zinth_client::UNTAGGED_REF_MESSAGE)},
        {spec(R"("attributes":[],"value_nodes":[{"Count":"a"}],"filter":"True")"),
         "unknown variant `Count`, expected one of `Sum`, `Avg`, `Median`, `WeightedSum`, "
         "`WeightedAvg`, `WeightedMedian`, `Unique`"},
        // Level operations and their ranges.
        {with_ops("null"), "invalid type: null, expected a sequence"},
        {with_ops(R"({"Sort":[]})"), "invalid type: map, expected a sequence"},
        {with_ops(R"(["x"])"), "invalid type: string \"x\", expected a tuple of size 2"},
        {with_ops(R"([[]])"), "invalid length 0, expected a tuple of size 2"},
        {with_ops(R"([[null]])"), "invalid length 1, expected a tuple of size 2"},
        {with_ops(R"([[null,{"Limit":{}},null]])"),
         "invalid length 3, expected fewer elements in array"},
        {with_ops(R"([[null,{"Limit":{}}]])"),
         spec(
             REQUIRED +
             R"(,"node_id_separator":null,"level_operations":[[null,{"Limit":{"offset":null,"limit":null}}]])")},
        {with_ops(R"([[[1,3],{"Sort":[]}]])"),
         spec(
             REQUIRED +
             R"(,"node_id_separator":null,"level_operations":[[{"start":1,"end":3},{"Sort":[]}]])")},
        {with_ops(R"([[{"end":3,"start":1},{"Filter":"True"}]])"),
         spec(
             REQUIRED +
             R"(,"node_id_separator":null,"level_operations":[[{"start":1,"end":3},{"Filter":"True"}]])")},
        {with_ops(R"([[{"start":1,"end":2,"step":1},{"Sort":[]}]])"),
         "unknown field `step`, expected `start` or `end`"},
        {with_ops(R"([[{"start":1},{"Sort":[]}]])"), "missing field `end`"},
        {with_ops(R"([[{"start":-1,"end":2},{"Sort":[]}]])"),
         "invalid value: integer `-1`, expected u64"},
        {with_ops(R"([[{"start":0.5,"end":2},{"Sort":[]}]])"),
         "invalid type: floating point `0.5`, expected u64"},
        {with_ops(R"([["1..3",{"Sort":[]}]])"),
         "invalid type: string \"1..3\", expected struct Range"},
        {with_ops(R"([[[1,2,3],{"Sort":[]}]])"),
         "invalid length 3, expected fewer elements in array"},
        {with_ops(R"([[null,{"Limit":[0,5]}]])"),
         "invalid type: sequence, expected struct variant"},
        {with_ops(R"([[null,"Limit"]])"), "invalid type: unit variant, expected struct variant"},
        {with_ops(R"([[null,"Sort"]])"), "invalid type: unit variant, expected newtype variant"},
        {with_ops(R"([[null,"Filter"]])"), "invalid type: unit variant, expected newtype variant"},
        {with_ops(R"([[null,{"Sort":[],"Filter":"True"}]])"),
         "invalid value: map, expected map with a single key"},
        {with_ops(R"([[null,{"Top":3}]])"),
         "unknown variant `Top`, expected one of `Sort`, `Filter`, `Limit`"},
        {with_ops(R"([[null,5]])"), "invalid type: integer `5`, expected string or map"},
        {with_ops(R"([[null,{"Limit":{"limit":4294967296}}]])"),
         "invalid value: integer `4294967296`, expected u32"},
        {with_ops(R"([[null,{"Limit":{"limit":4294967295,"offset":-3,"note":1}}]])"),
         spec(
             REQUIRED +
             R"(,"node_id_separator":null,"level_operations":[[null,{"Limit":{"offset":-3,"limit":4294967295}}]])")},
        {with_ops(R"([[null,{"Sort":[{"by":{"Value":{"Int":1}}}]}]])"),
         "missing field `descending`"},
    };
    // EXPECT keeps the loop going after a mismatch, and the streamed input tells which row failed.
    for (const auto& c : cases) EXPECT_EQ(spec_result(c.text), c.expected) << c.text;
}

// In list form fields go by position: attributes, value_nodes, filter, node_id_separator,
// level_operations. Only the last may be left off, so four elements read and three fail, although
// the map form lets the separator be absent too. The length message speaks of 5 elements all the
// same.
TEST_F(BreakdownRecord, ListFormTakesFourOrFiveFields) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {R"([[],[],"True",null])",
         R"({"attributes":[],"value_nodes":[],"filter":"True","node_id_separator":null,"level_operations":[]})"},
        {R"([["a"],[{"Sum":"a"}],"False","/",[[null,{"Filter":"True"}]]])",
         R"({"attributes":["a"],"value_nodes":[{"Sum":"a"}],"filter":"False","node_id_separator":"/","level_operations":[[null,{"Filter":"True"}]]})"},
        {R"([[],[],"True"])", "invalid length 3, expected struct Breakdown with 5 elements"},
        {R"([])", "invalid length 0, expected struct Breakdown with 5 elements"},
        {R"([[],[],"True",null,[],1])", "invalid length 6, expected fewer elements in array"},
        {R"("Breakdown")", "invalid type: string \"Breakdown\", expected struct Breakdown"},
        {R"(7)", "invalid type: integer `7`, expected struct Breakdown"},
    };
    for (const auto& c : cases) {
        // Reads the record type directly instead of through NodeSpec, so neither input nor output
        // has a "type" member.
        auto read = test::read<Breakdown>(c.text);
        EXPECT_EQ(read ? json(*read) : read.error().message, c.expected) << c.text;
    }
}

// Needs real JSON text, where a key can occur twice and has a position. The column counts from 1
// and points at the opening quote of the second key: in {"start":1,"start":2,"end":3} that is
// column 12.
TEST_F(BreakdownRecord, RepeatedKeyInJsonTextIsADuplicateField) {
    auto read = codec::read_json_text<Breakdown>(
        R"({"attributes":[],"value_nodes":[],"filter":"True","filter":"False"})");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, "duplicate field `filter` at line 1 column 51");
    auto range = codec::read_json_text<LevelRange>(R"({"start":1,"start":2,"end":3})");
    ASSERT_FALSE(range);
    EXPECT_EQ(range.error().message, "duplicate field `start` at line 1 column 12");
}

TEST(BreakdownLevelRange, EndIsExclusiveAndNoRangeSelectsEveryLevel) {
    using zinth_client::node_group_builders::breakdown::selects;
    struct Case {
        std::optional<LevelRange> range;
        uint64_t level;
        bool selected;
    };
    const std::vector<Case> cases = {
        {LevelRange{1, 3}, 0, false}, {LevelRange{1, 3}, 1, true},  {LevelRange{1, 3}, 2, true},
        {LevelRange{1, 3}, 3, false}, {LevelRange{0, 0}, 0, false}, {LevelRange{3, 1}, 2, false},
        {std::nullopt, 0, true},      {std::nullopt, 99, true},
    };
    for (const auto& c : cases) {
        // The range is optional, so the failure text tests it before reading its bounds.
        EXPECT_EQ(selects(c.range, c.level), c.selected)
            << (c.range ? std::to_string(c.range->start) + ".." + std::to_string(c.range->end)
                        : "none")
            << " level " << c.level;
    }
}

// A data view whose local nodes hold a breakdown with every kind of field and operation.
const std::string DATA_VIEW = "breakdown_data_view.json";

// The data file must already be in the writer's own form, with its member order, indentation and
// defaults, because reading and rewriting has to give back the same characters. A change to the
// written format means updating both the JSON and the YAML file.
TEST_F(BreakdownRecord, DataViewWithBreakdownWritesTheGoldenTextsAndReadsBackInEveryForm) {
    std::string indented = zinth_test::data_file(DATA_VIEW);
    auto definition = read_on<zinth_client::DataViewDefinition>(Path::JsonText, indented);
    ASSERT_TRUE(definition) << definition.error();
    // Fatal on purpose: the next line indexes the second node.
    ASSERT_EQ(definition->local_nodes.size(), 2u);
    EXPECT_EQ(zinth_client::kind_name(definition->local_nodes[1].spec), "Breakdown");

    // The pretty writer ends without a newline while the file has one, so it is added here. The
    // YAML text is compared as written.
    EXPECT_EQ(codec::write_json_pretty(*definition) + "\n", indented);
    EXPECT_EQ(codec::write_yaml(*definition), zinth_test::data_file("breakdown_data_view.yaml"));

    // Compact JSON serves as the yardstick for equality: two definitions count as the same when
    // they write the same compact text.
    const std::string compact = json(*definition);
    const std::string yaml = codec::write_yaml(*definition);
    // YAML goes through both of its read paths, since the same text has to give the same
    // definition on either.
    for (auto [path, text] :
         {std::pair{Path::JsonText, compact}, std::pair{Path::JsonText, indented},
          std::pair{Path::YamlTyped, yaml}, std::pair{Path::YamlUntyped, yaml}}) {
        auto back = read_on<zinth_client::DataViewDefinition>(path, text);
        ASSERT_TRUE(back) << back.error() << "\n" << text;
        EXPECT_EQ(json(*back), compact) << text;
    }
}

TEST_F(BreakdownRecord, DebugTextNamesTheRecordAndItsFiveFields) {
    auto read =
        read_on<NodeSpec>(Path::Tree, with_ops(R"([[{"start":1,"end":2},{"Limit":{"limit":3}}]])"));
    ASSERT_TRUE(read) << read.error();
    // The variant holds the breakdown behind the generic interface. The reference cast below
    // throws std::bad_cast if another type was built, which fails the test.
    const auto& generic = std::get<zinth_client::GenericSpec>(read->value).get();
    // Absent optionals print as None and present ones as Some(...). The offset was left out of the
    // input and therefore shows as None.
    EXPECT_EQ(codec::debug_text(dynamic_cast<const Breakdown&>(generic)),
              "Breakdown { attributes: [], value_nodes: [], filter: True, "
              "node_id_separator: None, level_operations: [(Some(Range { start: 1, end: 2 }), "
              "Limit { offset: None, limit: Some(3) })] }");
}

// Attribute references a1 a2, aggregations s and v/w, the filter's f, then the operations'
// g and h; the node part of each names its place in that order.
const std::string EVERY_REFERENCE = spec(
    R"("attributes":[["n1","a1"],["n2","a2"]],)"
    R"("value_nodes":[{"Sum":["n3","s"]},{"WeightedAvg":{"value":["n4","v"],"weight":["n5","w"]}}],)"
    R"("filter":{"Equals":[{"Value":{"Node":["n6","f"]}},{"Value":{"Int":1}},false]},)"
    R"("level_operations":[[null,{"Sort":[{"by":{"Value":{"Node":["n7","g"]}},"descending":true,"nulls_last":false}]}],)"
    R"([{"start":0,"end":1},{"Limit":{"offset":1,"limit":2}}],)"
    R"([null,{"Filter":{"IsEmpty":{"Value":{"Node":["n8","h"]}}}}]])");

// Pins the visiting order, not just the set of references. The node parts run from n1 to n8 in the
// expected order, so a swapped step shows up directly; within WeightedAvg the value comes before
// the weight. The Limit operation holds no reference and adds nothing.
TEST_F(BreakdownRecord, WalksHandOverAttributesAggregationsFilterThenOperations) {
    auto read = read_on<NodeSpec>(Path::Tree, EVERY_REFERENCE);
    ASSERT_TRUE(read) << read.error();
    std::vector<std::string> seen;
    zinth_client::for_each_ref(*read, [&](const ValueNodeRef& ref) {
        seen.push_back(std::string(ref.node.text()) + "." + std::string(ref.column.text()));
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"n1.a1", "n2.a2", "n3.s", "n4.v", "n5.w", "n6.f",
                                              "n7.g", "n8.h"}));

    // The same walk through the record's own visiting method instead of the helper; only the count
    // is checked, and the eight references are all different.
    zinth_client::DependencyCollector collected;
    std::get<zinth_client::GenericSpec>(read->value).get().visit_value_node_refs(collected);
    EXPECT_EQ(collected.refs.size(), 8u);
}

// Changes the copy and then looks at the source: if the two shared any part that holds a
// reference, the renaming would show in the original's JSON.
TEST_F(BreakdownRecord, CopiesAreDeepAndTheMutableWalkReachesEveryReference) {
    auto read = read_on<NodeSpec>(Path::Tree, EVERY_REFERENCE);
    ASSERT_TRUE(read) << read.error();
    // Taken as text before the copy is made, so later changes can't reach it.
    const std::string original = json(*read);
    NodeSpec copy = *read;
    zinth_client::NodeRefSwapper swapper(zinth_client::NodeName("moved"));
    std::get<zinth_client::GenericSpec>(copy.value).get().visit_value_node_refs_mut(swapper);

    EXPECT_EQ(json(*read), original);
    std::vector<std::string> nodes;
    zinth_client::for_each_ref(
        copy, [&](const ValueNodeRef& ref) { nodes.emplace_back(ref.node.text()); });
    // Eight entries, one per reference in the spec; one that the mutable walk missed would keep
    // its old name such as "n7".
    EXPECT_EQ(nodes, std::vector<std::string>(8, "moved"));
    auto& generic = std::get<zinth_client::GenericSpec>(copy.value).get();
    // The copy must keep its concrete type behind the generic interface, not only its contents.
    EXPECT_EQ(generic.type(), std::type_index(typeid(Breakdown)));
    EXPECT_EQ(generic.kind_name(), "Breakdown");
}

TEST_F(BreakdownRecord, RegistrationMakesTheKindReadableAndIsRepeatable) {
    {
        // Hides the kinds the fixture registered, so the first read fails and lists no types. The
        // braces limit its lifetime to these checks; the YAML read after them needs the kind to be
        // known again.
        zinth_client::testing::ScopedEmptyRegistry empty;
        EXPECT_EQ(spec_result(spec(REQUIRED)),
                  "Node type variant 'Breakdown' has not been registered. Registered types are []");
        zinth_client::node_group_builders::breakdown::breakdown_node_registration();
        // The second call is the repeatability check: it must neither fail nor make the kind
        // unreadable.
        zinth_client::node_group_builders::breakdown::breakdown_node_registration();
        EXPECT_NE(spec_result(spec(REQUIRED)).find(R"("type":"Breakdown")"), std::string::npos);
    }
    // The filter is quoted in the YAML because plain True can be taken as a boolean, while this
    // field is given as a string. The fields left out come back as null and [].
    auto node = read_on<Node>(Path::YamlTyped,
                              "name: totals\nspec:\n  type: Breakdown\n  attributes: [region]\n"
                              "  value_nodes: [{Sum: amount}]\n  filter: \"True\"\n");
    ASSERT_TRUE(node) << node.error();
    EXPECT_EQ(
        json(*node),
        R"({"name":"totals","spec":{"type":"Breakdown","attributes":["region"],"value_nodes":[{"Sum":"amount"}],"filter":"True","node_id_separator":null,"level_operations":[]}})");
}

// Texts a YAML reader would take for something else, or that need quoting.
const std::vector<std::string> AWKWARD_TEXTS = {
    "region", "",     " lead",  "trail ", "True", "null",        "~",         "1",
    "-2.5",   ".inf", "a: b",   "- x",    "#c",   "multi\nline", "tab\there", "ünï",
    "@",      "'q'",  "\"dq\"", "yes",    "0x1F", "[x]"};

// A breakdown built from `random`: every field filled with awkward but valid values.
std::string random_breakdown(std::mt19937& random) {
    // Both ends of the distribution are included, hence size() - 1. The list must not be empty, or
    // the bound would wrap around to the largest size_t.
    auto pick = [&](const std::vector<std::string>& from) {
        return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
    };
    // Writing the text as JSON adds the quotes and escapes, so entries with a newline, a tab or
    // quotes still give valid input.
    auto text = [&] { return codec::write_json(pick(AWKWARD_TEXTS)); };
    // Covers both spellings of a reference: a lone column, or a pair of node and column.
    auto ref = [&] { return random() % 2 ? text() : "[" + text() + "," + text() + "]"; };
    // The upper bound is included, so list(4, ...) gives zero to four items and empty lists occur
    // as well.
    auto count = [&](size_t most) {
        return std::uniform_int_distribution<size_t>(0, most)(random);
    };
    // The length is drawn once, before the loop; item is called anew for each element, so the
    // elements differ.
    auto list = [&](size_t most, auto item) {
        std::string out = "[";
        for (size_t i = 0, n = count(most); i < n; ++i) out += (i ? "," : "") + item();
        return out + "]";
    };
    // Includes the largest unsigned 32-bit value and both ends of the signed 64-bit range, where a
    // narrower type or a detour through floating point would lose digits.
    const std::vector<std::string> integers = {
        "0", "1", "-1", "4294967295", "9223372036854775807", "-9223372036854775808"};
    auto aggregation = [&] {
        const std::vector<std::string> plain = {"Sum", "Avg", "Median", "Unique"};
        const std::vector<std::string> weighted = {"WeightedSum", "WeightedAvg", "WeightedMedian"};
        if (random() % 2) return "{\"" + pick(plain) + "\":" + ref() + "}";
        return "{\"" + pick(weighted) + "\":{\"value\":" + ref() + ",\"weight\":" + ref() + "}}";
    };
    auto condition = [&] {
        return random() % 3 ? R"({"Greater":[{"Value":{"Node":)" + ref() +
                                  R"(}},{"Value":{"Int":)" + pick(integers) + "}}]}"
                            : std::string(R"("True")");
    };
    auto operation = [&] {
        std::string range = random() % 2 ? "null"
                                         : R"({"start":)" + std::to_string(random() % 5) +
                                               R"(,"end":)" + std::to_string(random()) + "}";
        std::string op;
        switch (random() % 3) {
            case 0:
                op = R"({"Sort":)" +
                     list(2,
                          [&] {
                              return R"({"by":{"Value":{"Node":)" + ref() + R"(}},"descending":)" +
                                     (random() % 2 ? "true" : "false") + R"(,"nulls_last":true})";
                          }) +
                     "}";
                break;
            case 1:
                op = R"({"Filter":)" + condition() + "}";
                break;
            default:
                // The limit is a raw draw from the 32-bit generator, at most 4294967295, which is
                // just the largest value the reader accepts. The offset is signed and may take the
                // 64-bit extremes.
                op = R"({"Limit":{"offset":)" + (random() % 3 ? pick(integers) : "null") +
                     R"(,"limit":)" + (random() % 3 ? std::to_string(random()) : "null") + "}}";
        }
        return "[" + range + "," + op + "]";
    };
    // The separator is null in about a quarter of the cases and an awkward text otherwise,
    // including the empty string, which must survive as distinct from null.
    return spec(R"("attributes":)" + list(4, ref) + R"(,"value_nodes":)" + list(3, aggregation) +
                R"(,"filter":)" + condition() + R"(,"node_id_separator":)" +
                (random() % 4 ? text() : "null") + R"(,"level_operations":)" + list(4, operation));
}

TEST_F(BreakdownRecord, GeneratedBreakdownsReadBackFromEveryWrittenForm) {
    // A fixed seed makes a failure repeatable with the same toolchain. The standard fixes the
    // engine's output but not the algorithm of uniform_int_distribution, so another standard
    // library may produce other texts.
    std::mt19937 random(20261216);
    for (int i = 0; i < 300; ++i) {
        std::string text = random_breakdown(random);
        auto read = read_on<NodeSpec>(Path::JsonText, text);
        // Stops at the first unreadable text and prints it, so the failing input can be copied
        // into a case of its own.
        ASSERT_TRUE(read) << read.error() << "\n" << text;
        // The comparison starts from what was read, not from the generated text, so it checks that
        // writing and reading again loses nothing.
        const std::string compact = json(*read);
        const std::string yaml = codec::write_yaml(*read);
        for (auto [path, written] :
             {std::pair{Path::JsonText, codec::write_json_pretty(*read)},
              std::pair{Path::YamlTyped, yaml}, std::pair{Path::YamlUntyped, yaml}}) {
            auto back = read_on<NodeSpec>(path, written);
            ASSERT_TRUE(back) << back.error() << "\n" << written;
            EXPECT_EQ(json(*back), compact) << written;
        }
    }
}

}  // namespace
