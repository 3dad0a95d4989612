// A calculation file holding a breakdown node group: read as JSON or YAML, the node reaches
// the calculation endpoint unchanged in the compact request body.
#include <gtest/gtest.h>

#include "api_types/calculation.hpp"
#include "engine/engine.hpp"
#include "zinth_client/generic_node.hpp"
#include "zinth_client/node_test_support.hpp"
#include "zinthctl/api/client.hpp"

namespace {

using zinth_test::data_file;

// Keys in declaration order, the undeclared "comment" left out, every field written.
const std::string BODY =
    R"({"graph_nodes":[{"name":"amount","spec":{"type":"SqlValueNode","sql_projection":"amount",)"
    R"("data_view_name":"sales","data_type":"Float","column_name":null}},)"
    R"({"name":"by_region","spec":{"type":"Breakdown","attributes":["region",["geo","city"]],)"
    R"("value_nodes":[{"Sum":"amount"},{"WeightedAvg":{"value":"price","weight":"qty"}}],)"
    R"("filter":"True","node_id_separator":null,"level_operations":[)"
    R"([{"start":1,"end":2},{"Limit":{"offset":null,"limit":10}}],)"
    R"([null,{"Sort":[{"by":{"Value":{"Node":"amount"}},"descending":true,"nulls_last":true}]}]]},)"
    R"("metadata":{"exclude_from_output":false}}],)"
    R"("target_node_name":"by_region","params":{"year":2024},"output":null})";

// Registers the built-in generic nodes before each test reads a calculation. gtest runs SetUp once
// per test, so when the whole suite runs in one process the registration is repeated and has to
// bear that.
class BreakdownCalculation : public ::testing::Test {
  protected:
    void SetUp() override { zinth_client::register_builtin_generic_nodes(); }
};

// Both forms are compared with one fixed string, not just with each other, so a field lost by both
// readers would still show.
TEST_F(BreakdownCalculation, FileInEitherFormGivesTheSameCompactBody) {
    auto from_json = api_types::read_calculation_json(data_file("breakdown_calculation.json"));
    ASSERT_TRUE(from_json) << from_json.error().message;
    EXPECT_EQ(api_types::write_calculation_json(*from_json), BODY);

    auto from_yaml = api_types::read_calculation_yaml(data_file("breakdown_calculation.yaml"));
    ASSERT_TRUE(from_yaml) << from_yaml.error().message;
    EXPECT_EQ(api_types::write_calculation_json(*from_yaml), BODY);

    // The body reads back to itself.
    auto again = api_types::read_calculation_json(BODY);
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(api_types::write_calculation_json(*again), BODY);
}

TEST_F(BreakdownCalculation, BrokenBreakdownInTheFileNamesItsFault) {
    std::string text = data_file("breakdown_calculation.json");
    // The text must match the data file to the byte, including the space after the colon. If it is
    // not found, find gives npos and erase throws std::out_of_range, so reformatting the file
    // breaks this test before anything is read.
    const std::string filter = R"("filter": "True",)";
    text.erase(text.find(filter), filter.size());
    auto read = api_types::read_calculation_json(text);
    ASSERT_FALSE(read);
    // The prefix stops just before the line number, so the data file can gain or lose lines
    // without touching this check.
    EXPECT_TRUE(read.error().message.starts_with("missing field `filter` at line "))
        << read.error().message;
}

// Sends the calculation through the client to a running engine and then inspects the engine's own
// log. Starting from YAML shows that the file's form does not leak into the request: the logged
// body is still the compact JSON.
TEST_F(BreakdownCalculation, EngineReceivesTheBreakdownUnchanged) {
    engine::Engine engine;
    ASSERT_TRUE(engine.bind());
    engine.start();
    http::Client http;
    zinthctl::api::ZinthClient client(engine.base_url(), engine::test_token("alice"), http);

    auto request = api_types::read_calculation_yaml(data_file("breakdown_calculation.yaml"));
    ASSERT_TRUE(request) << request.error().message;
    auto answer = client.calculate_single(*request, "application/json", "t1");
    ASSERT_TRUE(answer) << answer.error().text();

    auto log = engine.log();
    // An assertion that stops the test, because the lines below index log[0]. It also proves that
    // one calculation makes exactly one request.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].path(), "/api/v1/calculate/single");
    EXPECT_EQ(log[0].header("Content-Type"), "application/json");
    EXPECT_EQ(log[0].body, BODY);
}

}  // namespace
