// A data-view definition of 10,000 nodes read and written as JSON and as YAML, beside
// nlohmann::json's parse and dump of the same JSON text and libfyaml's bare event stream over
// the same YAML text, measured in one run; then the peak memory of one read from JSON.
#include <benchmark/benchmark.h>
#include <libfyaml.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "codec/codec.hpp"
#include "zinth_client/data_view.hpp"

namespace {

// With the ten kinds below, each kind appears 1,000 times.
constexpr size_t NODE_COUNT = 10000;

// Allocations through operator new while `counting` is set: what one read costs the allocator.
struct AllocationCount {
    // Off by default, so allocations outside the one measured stretch cost just a test of this
    // flag.
    bool counting = false;
    size_t count = 0;
    // Sum of the sizes asked for. Frees are not subtracted and the allocator's own rounding is not
    // included, so this is a running total and not the memory held.
    size_t bytes = 0;
};
// Initialized at compile time, so operator new can already consult it while other globals are
// being constructed. The counters are plain integers, so the counted stretch has to stay on one
// thread.
AllocationCount allocations;

}  // namespace

// Replaces the global operator new for the whole program. The standard array form ends up here
// too; memory that C code takes from malloc directly, and the forms for over-aligned types, are
// not counted.
void* operator new(size_t size) {
    if (allocations.counting) {
        ++allocations.count;
        allocations.bytes += size;
    }
    // A request for 0 bytes asks for 1, because malloc(0) may return null, which would be taken
    // for exhausted memory, while operator new has to return a real pointer.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
// Not inlined: seen together with a new-expression, free() would look like a mismatched release.
[[gnu::noinline]] void operator delete(void* memory) noexcept {
    // Matches the malloc in operator new above; free ignores a null pointer, as delete requires.
    std::free(memory);
}
// The form the compiler may call when it knows the size. It has to be replaced together with the
// other one so that both release through free.
[[gnu::noinline]] void operator delete(void* memory, size_t) noexcept {
    std::free(memory);
}

namespace {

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

// Reads the ten sample nodes through the codec itself, then repeats them in turn until there are
// NODE_COUNT. Without the samples there is nothing to measure, so a failure to read them prints
// the reason and aborts.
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
        // A copy, since each sample is used many times. Node 23 takes 23 % 10 = 3, the DerivedNode
        // sample.
        zinth_client::Node node = (*kinds)[i % kinds->size()];
        // Gives every node a different name. Names mentioned inside the specs, such as \"orders\",
        // stay as they are, so the definition is fit for reading and writing but its nodes do not
        // refer to each other.
        node.name = zinth_client::NodeName("node_" + std::to_string(i));
        definition.local_nodes.push_back(std::move(node));
    }
    return definition;
}

// The order of the members matters: they are initialized from top to bottom, and both texts are
// written from the definition.
struct Texts {
    zinth_client::DataViewDefinition definition = make_definition();
    std::string json = codec::write_json(definition);
    std::string yaml = codec::write_yaml(definition);
};

using Definition = zinth_client::DataViewDefinition;
using ReadResult = codec::Read<Definition>;

// Text to tree, tree to records, then the tree and the records freed, each a stage; `read`
// fills the tree from the text.
template <class ReadTree>
void read_records(benchmark::State& state, const std::string& source, codec::Path path,
                  ReadTree read_tree) {
    bench::Stages stages(state);
    bench::run_rounds(state, stages, [&] {
        std::string text = source;  // the reader takes its text over; the copy is not timed
        // Held by pointer so that the tree can be freed as a stage of its own, before the records.
        auto doc = std::make_unique<codec::Document>();
        stages.run("1_text_to_tree", [&] {
            if (!read_tree(std::move(text), *doc)) state.SkipWithError("text to tree failed");
        });
        // The result is kept outside the stage, so destroying it does not count as part of
        // reading. `path` has to fit the reader that filled the tree.
        ReadResult definition = stages.run(
            "2_tree_to_records", [&] { return codec::read<Definition>(doc->root(), {path}); });
        if (!definition) state.SkipWithError(definition.error().message.c_str());
        benchmark::DoNotOptimize(definition);
        // The tree goes while the records are still alive, so the records must not depend on it
        // when they are freed.
        stages.run("3_free_tree", [&] { doc.reset(); });
        // Putting an error in place of the value destroys the records at this point, inside a
        // stage; left to the end of the scope, their freeing would not be timed.
        stages.run("4_free_records", [&] { definition = std::unexpected(codec::ReadError{}); });
        stages.end_round();
    });
}

// Gives the reader the shape read_records expects: text and tree in, success out. The details in
// `error` are dropped, and the caller reports a message of its own.
bool json_tree(std::string text, codec::Document& doc) {
    codec::TextError error;
    return codec::read_json(std::move(text), doc, error);
}

// The same for YAML; read_tree_only calls it directly.
bool yaml_tree(std::string text, codec::Document& doc) {
    codec::TextError error;
    return codec::read_yaml(std::move(text), doc, error);
}

// A benchmark that reads a tree from `text` and frees it: our reader's first stage alone.
void read_tree_only(benchmark::State& state, const std::string& source) {
    // Reads with yaml_tree whatever it is given, so `source` has to be YAML. The first stage has
    // the same name as in read_records, which makes the two lines easy to compare in the figures.
    bench::Stages stages(state);
    bench::run_rounds(state, stages, [&] {
        std::string text = source;
        auto doc = std::make_unique<codec::Document>();
        stages.run("1_text_to_tree", [&] {
            if (!yaml_tree(std::move(text), *doc)) state.SkipWithError("text to tree failed");
        });
        stages.run("2_free_tree", [&] { doc.reset(); });
        stages.end_round();
    });
}

// The lambdas capture by reference and run long after this function has returned. That works
// because `texts` is itself a reference to the object in main, which has to live until the runs
// are over. The names must match those main looks up.
void register_benchmarks(const Texts& texts) {
    using bench::register_made_and_freed;
    // Changes the unit of the printed table alone: Recorder stores the unit with each time and
    // converts back to seconds.
    auto in_ms = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond); };
    in_ms(benchmark::RegisterBenchmark("json_read/ours_records", [&](benchmark::State& state) {
              // JsonText goes with json_tree, as YamlBuffered goes with yaml_tree below; the pairs
              // have to be kept together.
              read_records(state, texts.json, codec::Path::JsonText, json_tree);
          })->UseManualTime());
    // ordered_json keeps the keys in the order of the text, where plain nlohmann::json would sort
    // them.
    in_ms(register_made_and_freed("json_read/nlohmann", "1_parse",
                                  [&] { return nlohmann::ordered_json::parse(texts.json); }));
    // Writes straight from the records; no tree is made beforehand.
    in_ms(register_made_and_freed("json_write/ours", "1_write",
                                  [&] { return codec::write_json(texts.definition); }));
    // The peer's value is parsed in the untimed prepare step, so the parse does not weigh on the
    // time of its dump.
    in_ms(bench::register_prepared(
        "json_write/nlohmann", "1_dump", [&] { return nlohmann::ordered_json::parse(texts.json); },
        [](const nlohmann::ordered_json& value) { return value.dump(); }));
    in_ms(benchmark::RegisterBenchmark("yaml_read/ours_records", [&](benchmark::State& state) {
              read_records(state, texts.yaml, codec::Path::YamlBuffered, yaml_tree);
          })->UseManualTime());
    in_ms(benchmark::RegisterBenchmark("yaml_read/ours_tree", [&](benchmark::State& state) {
              read_tree_only(state, texts.yaml);
          })->UseManualTime());
    in_ms(register_made_and_freed("yaml_read/libfyaml_events", "1_events",
                                  [&] { return bench::libfyaml_events(texts.yaml); }));
    // Has no peer in this program, so it appears among the figures but not in the summary.
    in_ms(register_made_and_freed("yaml_write/ours", "1_write",
                                  [&] { return codec::write_yaml(texts.definition); }));
}

// Sizes of the model's records: what each node, expression and condition costs where it is held.
void print_layout() {
    using namespace zinth_client;
    // sizeof covers what a record holds in place. Texts and lists that it owns on the heap come on
    // top, and show in the allocation count at the end.
    std::printf(
        "record sizes (bytes): Node %zu, NodeSpec %zu, Expression %zu, Condition %zu, "
        "RuleSet %zu, PredicateValue %zu\n",
        sizeof(Node), sizeof(NodeSpec), sizeof(Expression), sizeof(Condition), sizeof(RuleSet),
        sizeof(PredicateValue));
    std::printf(
        "  kinds: SqlValueNode %zu, GraphQlArrayParam %zu, HttpValueNode %zu, DerivedNode "
        "%zu, Join %zu, Fork %zu, GroupBy %zu, Union %zu, Table %zu, Unpivot %zu\n",
        sizeof(SqlValueNode), sizeof(GraphQlArrayParam), sizeof(HttpValueNode), sizeof(DerivedNode),
        sizeof(Join), sizeof(Fork), sizeof(GroupBy), sizeof(Union), sizeof(Table), sizeof(Unpivot));
    std::printf("  parts: TableOperation %zu, Rule %zu, Aggregation %zu, NodeMetadata %zu\n",
                sizeof(TableOperation), sizeof(Rule), sizeof(Aggregation), sizeof(NodeMetadata));
}

}  // namespace

int main(int argc, char** argv) {
    print_layout();
    // Has to outlive the runs, as the benchmarks refer to it and do not copy it.
    const Texts texts;
    std::printf("data view of %zu nodes: %.2f MB as compact JSON, %.2f MB as YAML\n", NODE_COUNT,
                texts.json.size() / 1e6, texts.yaml.size() / 1e6);
    // Peak memory of reading the definition from JSON text as a program does it once: the text
    // handed over (it is read and then holds the tree's texts), fresh memory, tree and records
    // alive together at the peak. Then its two parts alone: the tree, and the records read from
    // a tree made beforehand.
    auto copy_text = [&] { return texts.json; };
    size_t peak = bench::peak_memory_of(copy_text, [](std::string& text) {
        // The result stays alive to the end of the measured function, so the peak covers complete
        // records.
        auto definition = codec::read_json_text<Definition>(std::move(text));
        benchmark::DoNotOptimize(definition);
    });
    // The same text handed over, but stopping at the tree.
    size_t tree_peak = bench::peak_memory_of(copy_text, [](std::string& text) {
        auto doc = std::make_unique<codec::Document>();
        json_tree(std::move(text), *doc);
        benchmark::DoNotOptimize(doc);
    });
    // Here the tree is made in the prepare step and so belongs to the baseline; the rise comes
    // from the records alone.
    size_t records_peak = bench::peak_memory_of(
        [&] {
            auto doc = std::make_unique<codec::Document>();
            json_tree(texts.json, *doc);
            return doc;
        },
        [](std::unique_ptr<codec::Document>& doc) {
            // The tree is passed by reference and stays alive throughout, as in a real read.
            auto definition = codec::read<Definition>(doc->root(), {codec::Path::JsonText});
            benchmark::DoNotOptimize(definition);
        });
    AllocationCount records_allocations;
    {
        auto doc = std::make_unique<codec::Document>();
        json_tree(texts.json, *doc);
        // Resets the counters and switches counting on in one assignment. It comes after the tree
        // is made, so the tree's allocations stay out.
        allocations = AllocationCount{true};
        auto definition = codec::read<Definition>(doc->root(), {codec::Path::JsonText});
        // Takes the totals and switches counting off in one step, before anything else can
        // allocate.
        records_allocations = std::exchange(allocations, AllocationCount{});
        benchmark::DoNotOptimize(definition);
    }
    // Expresses a size as a multiple of the JSON text: 5 MB for a text of 2 MB gives 2.5.
    auto times_text = [&](size_t bytes) {
        return static_cast<double>(bytes) / static_cast<double>(texts.json.size());
    };

    // Reads the command line, including the filter that run_apart consults, and so has to come
    // first.
    benchmark::Initialize(&argc, argv);
    register_benchmarks(texts);

    // Gives both the sizes for MB/s and, through its keys, the names to run; a benchmark missing
    // here would be registered but not run.
    std::map<std::string, size_t> bytes;
    for (const char* name :
         {"json_read/ours_records", "json_read/nlohmann", "json_write/ours", "json_write/nlohmann"})
        bytes[name] = texts.json.size();
    for (const char* name : {"yaml_read/ours_records", "yaml_read/ours_tree",
                             "yaml_read/libfyaml_events", "yaml_write/ours"})
        bytes[name] = texts.yaml.size();
    bench::Recorder recorder;
    // Each child inherits the texts and the registrations through fork, and hands back just its
    // figures.
    bench::run_apart(recorder, bench::names_of(bytes));
    recorder.print_figures(bytes);
    std::printf("\nsummary (throughput ours / peer; goal in brackets)\n");
    // Time of the peer over ours, or 0.00 when the filter left one of them out.
    std::printf("  json text to records / nlohmann parse:    %6.2f  [>= 10]\n",
                recorder.ratio("json_read/nlohmann", "json_read/ours_records"));
    std::printf("  json write / nlohmann dump:               %6.2f\n",
                recorder.ratio("json_write/nlohmann", "json_write/ours"));
    std::printf("  yaml text to records / libfyaml events:   %6.2f  [>= 0.6]\n",
                recorder.ratio("yaml_read/libfyaml_events", "yaml_read/ours_records"));
    // Uses the same peer time as the line above, so the gap between the two shows what making and
    // freeing the records costs.
    std::printf("  yaml text to tree / libfyaml events:      %6.2f  [>= 0.8]\n",
                recorder.ratio("yaml_read/libfyaml_events", "yaml_read/ours_tree"));
    // The text was in place before the baseline, so the rise leaves it out; adding 1 puts it back.
    // A rise of 2.5 x is 3.5 x with the text, the figure the limit of 4 applies to.
    std::printf(
        "  peak memory of json text to records:      %6.2f x text beyond the text, "
        "%.2f x with it  [< 4]\n",
        times_text(peak), times_text(peak) + 1);
    // Measured in separate child processes, so the two parts need not add up to the peak of the
    // whole read.
    std::printf("    of which the tree (texts over the text): %5.2f x, the records alone: %.2f x\n",
                times_text(tree_peak), times_text(records_peak));
    // Covers one read of the whole definition; divided by NODE_COUNT it gives the cost per node.
    std::printf("  allocations of the records stage: %zu, %.2f MB\n", records_allocations.count,
                static_cast<double>(records_allocations.bytes) / 1e6);
    benchmark::Shutdown();
    return 0;
}
