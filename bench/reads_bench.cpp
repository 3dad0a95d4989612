// The program's own reads, each beside a peer over the same text in one run:
//   api_answer   a list of data views as the engine answers it (JSON) into DataViewListResponse,
//                beside nlohmann-json's bare parse;
//   calculation  an 8 MB calculation request of derived nodes with rule sets (JSON) into
//                SingleCalculationRequest, and that request written as the body that is sent,
//                beside nlohmann-json's bare parse;
//   data_view    a 20 KB data view definition (JSON) into DataViewDefinition, beside
//                nlohmann-json's bare parse;
//   manifest     a multi-document manifest file (YAML) read into manifests as `apply` reads it,
//                beside libfyaml's bare event stream.
// Every text is made by the program's own writers from the program's own records; each is read
// once before the timing and a failed read ends the run. glibc's allocator runs at its defaults.
// Each benchmark reports its throughput (bytes_per_second) over the text it reads.
#include <benchmark/benchmark.h>
#include <libfyaml.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "api_types/calculation.hpp"
#include "api_types/records.hpp"
#include "codec/codec.hpp"
#include "zinth_client/data_view.hpp"
#include "zinth_client/node.hpp"
#include "zinthctl/manifest/documents.hpp"
#include "zinthctl/manifest/manifest.hpp"

namespace {

// One node of each builtin kind; the texts below repeat them under new names.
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

// A derived node whose rule set holds comparisons, connectives and nested expressions; `%d`
// marks where its number goes (the same shape as bench/calculate.py writes).
const char* const DERIVED_NODE =
    R"({"name":"derived_%d","spec":{"type":"DerivedNode","rule_set":{"rules":[)"
    R"({"condition":{"And":[{"Greater":[{"Value":{"Node":["orders","amount_%d"]}},{"Value":{"Int":10}}]},)"
    R"({"Not":{"IsEmpty":{"Value":{"Node":"region"}}}},)"
    R"({"StartsWith":[{"Value":{"Node":["orders","region"]}},"E",false]}]},)"
    R"("on_match":{"BinaryExpression":{"operator":"Multiply","left":{"Value":{"Node":["orders","amount_%d"]}},)"
    R"("right":{"Round":{"input":{"Value":{"Int":15}},"decimals":2,"round_mode":"HalfToEven"}}}},"priority":0},)"
    R"({"condition":{"Or":[{"Less":[{"Value":{"Node":"quantity"}},{"Value":{"Int":3}}]},"True"]},)"
    R"("on_match":{"Value":{"String":"small"}},"priority":1}],)"
    R"("default":{"Value":{"String":"none"}}},"depend_on":["orders"],"column_name":null}})";

[[noreturn]] void fail(std::string_view what, std::string_view message) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(message.size()), message.data());
    std::exit(1);
}

std::vector<zinth_client::Node> node_kinds() {
    auto kinds = codec::read_json_text<std::vector<zinth_client::Node>>(NODE_KINDS);
    if (!kinds) fail("node kinds", kinds.error().message);
    return std::move(*kinds);
}

// A definition of `nodes` nodes, the kinds in turn under numbered names.
zinth_client::DataViewDefinition definition_of(size_t nodes, std::string_view view) {
    static const std::vector<zinth_client::Node> kinds = node_kinds();
    zinth_client::DataViewDefinition definition;
    definition.source_name = zinth_client::DataSourceName("warehouse");
    definition.request = "select id, region, amount from orders";
    definition.view_name = zinth_client::DataViewName(view);
    for (size_t i = 0; i < nodes; ++i) {
        zinth_client::Node node = kinds[i % kinds.size()];
        node.name = zinth_client::NodeName("node_" + std::to_string(i));
        definition.local_nodes.push_back(std::move(node));
    }
    return definition;
}

// The engine's answer to listing data views: `views` views of 20 nodes each.
std::string api_answer_text(size_t views) {
    api_types::DataViewListResponse answer;
    for (size_t i = 0; i < views; ++i) {
        api_types::DataViewResponse view;
        view.name = "view_" + std::to_string(i);
        view.tenant = "bench";
        view.definition = definition_of(20, view.name);
        view.created_by = "alice@bench.example";
        view.updated_by = "bob@bench.example";
        answer.items.push_back(std::move(view));
    }
    answer.total_count = views;
    return codec::write_json(answer);
}

// A calculation request of about `size` bytes, written back by our writer so that it is in
// the form the program sends.
std::string calculation_text(size_t size) {
    std::string text = R"({"graph_nodes":[)";
    char node[2048];
    for (int i = 0; text.size() < size; ++i) {
        if (i > 0) text += ',';
        int n = std::snprintf(node, sizeof node, DERIVED_NODE, i, i % 17, i % 17);
        text.append(node, static_cast<size_t>(n));
    }
    text += R"(],"target_node_name":"derived_0","params":{"since":"2024-01-01"},"output":null})";
    auto request = api_types::read_calculation_json(text);
    if (!request) fail("calculation request", request.error().message);
    return api_types::write_calculation_json(*request);
}

// A manifest file of about `size` bytes as `get -o yaml` prints manifests: a tenant, then data
// views of 12 nodes each.
std::string manifest_text(size_t size) {
    using namespace zinthctl::manifest;
    std::vector<std::string> documents;
    size_t written = 0;
    auto add = [&](Manifest manifest) {
        auto yaml = to_yaml(manifest);
        if (!yaml) fail("manifest", yaml.error());
        written += yaml->size() + 4;
        documents.push_back(std::move(*yaml));
    };
    add(Manifest{TenantManifest{"bench", "Benchmark tenant", true}});
    for (size_t i = 0; written < size; ++i) {
        std::string name = "view_" + std::to_string(i);
        add(Manifest{DataViewManifest{name, "bench", definition_of(12, name)}});
    }
    return join_documents(documents);
}

struct Texts {
    std::string api_answer = api_answer_text(500);
    std::string calculation = calculation_text(8u << 20);
    std::string data_view = codec::write_json(definition_of(60, "orders"));
    std::string manifest = manifest_text(4u << 20);
};

// Reads `text` as the program reads an answer or a request file, through `read`: the codec's
// reader of a record, or the request's own reader.
template <class Read>
void read_json(benchmark::State& state, const std::string& text, Read read) {
    for (auto _ : state) {
        auto value = read(text);
        if (!value) state.SkipWithError(value.error().message.c_str());
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void nlohmann_parse(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        nlohmann::json value = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// What `calculate -f` does with the file's text: read it into the request and write the body.
void calculation_read_and_write(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto request = api_types::read_calculation_json(text);
        if (!request) {
            state.SkipWithError(request.error().message.c_str());
            break;
        }
        std::string body = api_types::write_calculation_json(*request);
        benchmark::DoNotOptimize(body);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The manifests of a file as `apply` reads them (every document into its manifest), counted.
size_t read_manifests(std::string_view text) {
    size_t count = 0;
    auto read =
        zinthctl::manifest::read_manifests(text, [&](zinthctl::manifest::Manifest&& manifest) {
            benchmark::DoNotOptimize(manifest);
            ++count;
        });
    return read ? count : 0;
}

// libfyaml's bare event stream over `yaml`: the number of events, or 0 when it does not parse.
size_t libfyaml_events(std::string_view yaml) {
    fy_parse_cfg config{};
    config.flags = FYPCF_QUIET;
    fy_parser* parser = fy_parser_create(&config);
    if (parser == nullptr) return 0;
    fy_parser_set_string(parser, yaml.data(), yaml.size());
    size_t count = 0;
    while (fy_event* event = fy_parser_parse(parser)) {
        ++count;
        fy_parser_event_free(parser, event);
    }
    if (fy_parser_get_stream_error(parser)) count = 0;
    fy_parser_destroy(parser);
    return count;
}

template <class Count>
void count_of(benchmark::State& state, const std::string& text, Count count) {
    for (auto _ : state) {
        if (count(text) == 0) {
            state.SkipWithError("the text did not read");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Ends the run when one of our reads fails: a benchmark of a failing read measures nothing.
void check(const Texts& texts) {
    if (auto answer = codec::read_json_text<api_types::DataViewListResponse>(texts.api_answer);
        !answer || answer->items.size() != 500)
        fail("api answer", answer ? "items lost" : answer.error().message);
    if (auto request = api_types::read_calculation_json(texts.calculation); !request)
        fail("calculation request", request.error().message);
    if (auto view = codec::read_json_text<zinth_client::DataViewDefinition>(texts.data_view);
        !view || view->local_nodes.size() != 60)
        fail("data view", view ? "nodes lost" : view.error().message);
    if (read_manifests(texts.manifest) < 2) fail("manifest", "no manifests read");
    if (libfyaml_events(texts.manifest) == 0) fail("manifest", "libfyaml refused it");
}

}  // namespace

int main(int argc, char** argv) {
    static const Texts texts;
    check(texts);
    std::printf(
        "texts: api answer %.2f MB, calculation %.2f MB, data view %.1f KB, manifest %.2f MB\n",
        texts.api_answer.size() / 1e6, texts.calculation.size() / 1e6, texts.data_view.size() / 1e3,
        texts.manifest.size() / 1e6);
    auto ms = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond); };
    ms(benchmark::RegisterBenchmark("api_answer/ours", [](benchmark::State& state) {
        read_json(state, texts.api_answer, codec::read_json_text<api_types::DataViewListResponse>);
    }));
    ms(benchmark::RegisterBenchmark("api_answer/nlohmann", [](benchmark::State& state) {
        nlohmann_parse(state, texts.api_answer);
    }));
    ms(benchmark::RegisterBenchmark("calculation/ours_read", [](benchmark::State& state) {
        read_json(state, texts.calculation, api_types::read_calculation_json);
    }));
    ms(benchmark::RegisterBenchmark("calculation/ours_read_and_write", [](benchmark::State& state) {
        calculation_read_and_write(state, texts.calculation);
    }));
    ms(benchmark::RegisterBenchmark("calculation/nlohmann", [](benchmark::State& state) {
        nlohmann_parse(state, texts.calculation);
    }));
    benchmark::RegisterBenchmark("data_view/ours", [](benchmark::State& state) {
        read_json(state, texts.data_view, codec::read_json_text<zinth_client::DataViewDefinition>);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("data_view/nlohmann", [](benchmark::State& state) {
        nlohmann_parse(state, texts.data_view);
    })->Unit(benchmark::kMicrosecond);
    ms(benchmark::RegisterBenchmark("manifest/ours", [](benchmark::State& state) {
        count_of(state, texts.manifest, read_manifests);
    }));
    ms(benchmark::RegisterBenchmark("manifest/libfyaml_events", [](benchmark::State& state) {
        count_of(state, texts.manifest, libfyaml_events);
    }));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
