// Data-view definitions of 10,000 nodes read and written as JSON and as YAML, beside
// nlohmann::json's parse and dump of the same JSON text, measured in one run.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "codec/codec.hpp"
#include "zinth_client/data_view.hpp"

namespace {

constexpr size_t NODE_COUNT = 10000;

// One node of each builtin kind; the definition repeats them under new names.
const char* const NODE_KINDS = R"([
 {"name":"price","spec":{"type":"SqlValueNode","sql_projection":"price","data_view_name":"prices","data_type":"Float","column_name":null},"metadata":{"exclude_from_output":true,"source":"catalogue"}},
 {"name":"tags","spec":{"type":"GraphQlArrayParam","param_name":"ids","value":"v","data_view_name":"products","data_type":"String","column_name":"tag"}},
 {"name":"rate","spec":{"type":"HttpValueNode","params":{"currency":"EUR","at":[1,-2.5]},"data_view_name":"rates","data_type":"Float","column_name":"rate"}},
 {"name":"tier","spec":{"type":"DerivedNode","rule_set":{"rules":[{"condition":{"IsEmpty":{"Value":{"Node":["orders","amount"]}}},"on_match":{"Value":{"String":"none"}},"priority":1}],"default":{"Value":{"String":"some"}}},"depend_on":["orders"],"column_name":null}},
 {"name":"joined","spec":{"type":"Join","left":"orders","right":"customers","join_mode":"Left","join_on":[[{"Value":{"Node":"customer_id"}},{"Value":{"Node":["customers","id"]}}]],"suffix":"_right","left_branch_name":null,"right_branch_name":null}},
 {"name":"split","spec":{"type":"Fork","value_nodes":["amount",["orders","region"]]}},
 {"name":"totals","spec":{"type":"GroupBy","attributes":[["orders","region"]],"value_nodes":[{"Sum":["orders","amount"]},{"WeightedSum":{"value":"price","weight":"qty"}}],"filter":"True"}},
 {"name":"all","spec":{"type":"Union","inputs":["a","b"],"columns":null}},
 {"name":"orders","spec":{"type":"Table","value_nodes":[["src","amount"],"region"],"table_operations":[{"Sort":[{"by":{"Value":{"Node":"amount"}},"descending":true,"nulls_last":false}]},{"Limit":{"offset":5,"limit":10}},{"WithColumns":[["flag",{"Value":{"Bool":false}}]]},{"WithRowNumber":["row",null]}]}},
 {"name":"long","spec":{"type":"Unpivot","retained_columns":["id"],"column_mappings":[{"source":{"ByName":"q1"},"target_column":"value"},{"source":{"ByDataType":{"data_type":"Int","potential_sources":["q2",["t","q3"]]}},"target_column":"value"}],"write_unpivoted_column_name":"quarter","write_unpivoted_column_type":null,"attribute_index_name":null,"index_name":"idx"}}
])";

zinth_client::DataViewDefinition make_definition() {
    auto kinds = codec::read_json_text<std::vector<zinth_client::Node>>(NODE_KINDS);
    if (!kinds) {
        std::fprintf(stderr, "bad node kinds: %s\n", kinds.error().message.c_str());
        std::abort();
    }
    zinth_client::DataViewDefinition definition;
    definition.source_name = zinth_client::DataSourceName("warehouse");
    definition.request = "select * from orders";
    definition.view_name = zinth_client::DataViewName("orders");
    for (size_t i = 0; i < NODE_COUNT; ++i) {
        zinth_client::Node node = (*kinds)[i % kinds->size()];
        node.name = zinth_client::NodeName("node_" + std::to_string(i));
        definition.local_nodes.push_back(std::move(node));
    }
    return definition;
}

struct Texts {
    zinth_client::DataViewDefinition definition = make_definition();
    std::string json = codec::write_json(definition);
    std::string yaml = codec::write_yaml(definition);
};

const Texts& texts() {
    static const Texts instance;
    return instance;
}

void read_json_definition(benchmark::State& state) {
    for (auto _ : state) {
        auto definition = codec::read_json_text<zinth_client::DataViewDefinition>(texts().json);
        if (!definition) state.SkipWithError(definition.error().message.c_str());
        benchmark::DoNotOptimize(definition);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * texts().json.size()));
}

void write_json_definition(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(codec::write_json(texts().definition));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * texts().json.size()));
}

void read_yaml_definition(benchmark::State& state) {
    for (auto _ : state) {
        codec::Document doc;
        codec::TextError error;
        if (!codec::read_yaml(texts().yaml, doc, error)) state.SkipWithError(error.message.c_str());
        auto definition = codec::read<zinth_client::DataViewDefinition>(
            doc.root(), codec::ReadContext{codec::Path::YamlBuffered});
        if (!definition) state.SkipWithError(definition.error().message.c_str());
        benchmark::DoNotOptimize(definition);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * texts().yaml.size()));
}

void write_yaml_definition(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(codec::write_yaml(texts().definition));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * texts().yaml.size()));
}

void nlohmann_parse(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::ordered_json::parse(texts().json));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * texts().json.size()));
}

void nlohmann_dump(benchmark::State& state) {
    auto parsed = nlohmann::ordered_json::parse(texts().json);
    for (auto _ : state) benchmark::DoNotOptimize(parsed.dump());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * texts().json.size()));
}

}  // namespace

BENCHMARK(read_json_definition)->Unit(benchmark::kMillisecond);
BENCHMARK(nlohmann_parse)->Unit(benchmark::kMillisecond);
BENCHMARK(write_json_definition)->Unit(benchmark::kMillisecond);
BENCHMARK(nlohmann_dump)->Unit(benchmark::kMillisecond);
BENCHMARK(read_yaml_definition)->Unit(benchmark::kMillisecond);
BENCHMARK(write_yaml_definition)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
