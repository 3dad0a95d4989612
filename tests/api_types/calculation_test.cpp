/*
 * Pins the text forms of SingleCalculationRequest: what the JSON and YAML readers accept, the
 * messages they refuse with, and the compact JSON the writer produces. The table tests pass each
 * text through a reader and then through outcome, which folds success and failure into one string.
 * Accepted input is compared after being written back, so those cases check reader and writer
 * together. The last two tests look at the writer itself: the order of params, and output that
 * does not depend on the size hint.
 */
#include "api_types/calculation.hpp"

#include <gtest/gtest.h>

#include "api_types/calculation_schema.hpp"
#include "connector_config/fixtures.hpp"
#include "zinth_commons/secret_codec.hpp"

namespace api_types {
namespace {

// Already in the writer's compact form and field order, so the same text serves as input and as
// expected output.
const std::string NODE = R"({"name":"a","spec":{"type":"Fork","value_nodes":[]}})";

// "ok" with the request written back, or the reader's message without its position.
std::string outcome(const std::expected<SingleCalculationRequest, codec::TextReadError>& read) {
    // The prefix keeps a written request from being mistaken for an error message.
    if (read) return "ok " + write_calculation_json(*read);
    return zinth_config::config_models::testing::without_position(read.error().message);
}

// `expected` is the whole string outcome returns, so an accepted text starts with "ok ".
struct Case {
    std::string text;
    std::string expected;
};

TEST(SingleCalculationRequest, JsonReaderAndCompactWriter) {
    // A repeated key inside params keeps its last value (k becomes 2), while a repeated field of
    // the record is refused. Unknown fields are dropped, and names are case-sensitive:
    // "Params":null passes as unknown, whereas "params":null is an error. The array form takes the
    // four fields by position; two and three elements both report length 3, so that number is not
    // always the count given.
    for (const Case& c : std::vector<Case>{
             {R"({"graph_nodes":[],"target_node_name":"t"})",
              R"(ok {"graph_nodes":[],"target_node_name":"t","params":{},"output":null})"},
             {" \n{\"graph_nodes\":[" + NODE +
                  R"(],"target_node_name":"a","params":{"b":1,"a":{"y":2,"x":[null]}},)"
                  R"("output":"o","other":[1]}  )",
              "ok {\"graph_nodes\":[" + NODE +
                  R"(],"target_node_name":"a","params":{"a":{"y":2,"x":[null]},"b":1},)"
                  R"("output":"o"})"},
             {R"({"graph_nodes":[],"target_node_name":"t","params":{"k":1,"k":2}})",
              R"(ok {"graph_nodes":[],"target_node_name":"t","params":{"k":2},"output":null})"},
             {R"({"graph_nodes":[],"target_node_name":"t","Params":null,"output":null})",
              R"(ok {"graph_nodes":[],"target_node_name":"t","params":{},"output":null})"},
             {R"([[],"t",{},null])",
              R"(ok {"graph_nodes":[],"target_node_name":"t","params":{},"output":null})"},
             {R"({"target_node_name":"t"})", "missing field `graph_nodes`"},
             {R"({"graph_nodes":[]})", "missing field `target_node_name`"},
             {R"({"graph_nodes":[],"target_node_name":"t","params":null})",
              "invalid type: null, expected a map"},
             {R"({"graph_nodes":[],"target_node_name":"t","params":{},"params":{}})",
              "duplicate field `params`"},
             {R"({"graph_nodes":[],"target_node_name":5})",
              "invalid type: integer `5`, expected a string"},
             {R"([])",
              "invalid length 0, expected struct SingleCalculationRequest with 4 elements"},
             {R"([[]])",
              "invalid length 1, expected struct SingleCalculationRequest with 4 elements"},
             {R"([[],"t"])",
              "invalid length 3, expected struct SingleCalculationRequest with 4 elements"},
             {R"([[],"t",{}])",
              "invalid length 3, expected struct SingleCalculationRequest with 4 elements"},
             {R"([[],"t",{},null,1])", "trailing characters"},
             {R"({"graph_nodes":[],"target_node_name":"t"} more)", "trailing characters"},
             {R"("t")", "invalid type: string \"t\", expected struct SingleCalculationRequest"},
             {"\xEF\xBB\xBF{\"graph_nodes\":[],\"target_node_name\":\"t\"}", "expected value"},
         }) {
        // EXPECT lets the remaining cases run after a mismatch, and the streamed input tells which
        // one failed.
        EXPECT_EQ(outcome(read_calculation_json(c.text)), c.expected) << c.text;
    }
}

TEST(SingleCalculationRequest, YamlReaderTakesAMappingOnly) {
    // YAML differs from JSON here: a null or valueless params reads as an empty map, a leading
    // byte order mark is accepted, and the positional sequence form is refused. An empty document
    // and "~" both act as a mapping without fields, so the first required field is reported
    // missing.
    for (const Case& c : std::vector<Case>{
             {"graph_nodes: []\ntarget_node_name: t\n",
              R"(ok {"graph_nodes":[],"target_node_name":"t","params":{},"output":null})"},
             {"\xEF\xBB\xBFgraph_nodes: []\ntarget_node_name: t\nparams:\noutput: ~\n",
              R"(ok {"graph_nodes":[],"target_node_name":"t","params":{},"output":null})"},
             {"graph_nodes: []\ntarget_node_name: t\nparams: null\n",
              R"(ok {"graph_nodes":[],"target_node_name":"t","params":{},"output":null})"},
             {"graph_nodes:\n- name: a\n  spec:\n    type: Fork\n    value_nodes: []\n"
              "target_node_name: a\nparams:\n  region: EU\n  limit: 10\n  flags: [true, 1.5]\n"
              "  nested: {x: null}\noutput: out\n",
              "ok {\"graph_nodes\":[" + NODE +
                  R"(],"target_node_name":"a","params":{"flags":[true,1.5],"limit":10,)"
                  R"("nested":{"x":null},"region":"EU"},"output":"out"})"},
             {"~\n", "missing field `graph_nodes`"},
             {"", "missing field `graph_nodes`"},
             {"graph_nodes: []\n", "missing field `target_node_name`"},
             {"- []\n- t\n- {}\n- null\n",
              "invalid type: sequence, expected struct SingleCalculationRequest"},
             {"graph_nodes: []\ntarget_node_name: t\nparams: [1]\n",
              "invalid type: sequence, expected a map"},
         }) {
        EXPECT_EQ(outcome(read_calculation_yaml(c.text)), c.expected) << c.text;
    }
}

TEST(SingleCalculationRequest, YamlRefusesASecondDocumentAndRepeatedKeys) {
    // The first document is complete by itself, so only what follows "---" can cause the refusal.
    EXPECT_FALSE(read_calculation_yaml("graph_nodes: []\ntarget_node_name: t\n---\na: 1\n"));
    EXPECT_FALSE(read_calculation_yaml("graph_nodes: []\ngraph_nodes: []\ntarget_node_name: t\n"));
}

TEST(SingleCalculationRequest, ParamsAreOrderedByBytes) {
    SingleCalculationRequest request;
    request.target_node_name = zinth_client::NodeName("t");
    // Inserted out of order on purpose. By unsigned bytes the order is B (0x42), a (0x61), b
    // (0x62), then 0xC3 0xA9; a signed comparison would put the last one first.
    for (std::string key : {"b", "a", "\xC3\xA9", "B"}) {
        auto value = codec::read_json_text<zinth_client::JsonValue>("\"" + key + "\"");
        // Must stop the test here, since the value is dereferenced next.
        ASSERT_TRUE(value);
        request.params.insert_or_assign(key, *value);
    }
    EXPECT_EQ(write_calculation_json(request),
              "{\"graph_nodes\":[],\"target_node_name\":\"t\",\"params\":{\"B\":\"B\",\"a\":\"a\","
              "\"b\":\"b\",\"\xC3\xA9\":\"\xC3\xA9\"},\"output\":null}");
}

// Whatever room the size hint makes, the body is the text the checked writer of any record
// writes, byte for byte: short and long texts (written in pieces), escapes, nested values.
TEST(SingleCalculationRequest, BodyIsTheSameWhateverTheSizeHint) {
    // Makes the body far longer than the smallest hints below.
    const std::string long_text(10000, 'x');
    auto read = read_calculation_json("{\"graph_nodes\":[" + NODE + "," + NODE +
                                      "],\"target_node_name\":\"a\",\"params\":{\"long\":\"" +
                                      long_text + "\",\"esc\":\"q\\\"\\n\\u00e9\"," +
                                      "\"n\":[1.5,-2,{\"k\":null}]},\"output\":\"o\"}");
    ASSERT_TRUE(read) << read.error().message;
    // The reference text comes from the general record writer, which takes no hint.
    auto expected = zinth_commons::encryption::checked_write_json(*read);
    ASSERT_TRUE(expected);
    // Shows that the long text survived, and so also that size() - 1 below cannot wrap around.
    ASSERT_GT(expected->size(), long_text.size());
    // Covers no room, far too little, one byte short, an exact fit, one byte spare and ample room;
    // the boundary sizes are where a growing or cut buffer would show.
    for (size_t hint : {size_t{0}, size_t{1}, expected->size() - 1, expected->size(),
                        expected->size() + 1, 8 * expected->size()}) {
        EXPECT_EQ(write_calculation_json(*read, hint), *expected) << hint;
    }
}

}  // namespace
}  // namespace api_types
