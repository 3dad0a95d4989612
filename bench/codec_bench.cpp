// Codec throughput beside peers, measured in one run over one generated document shaped like
// data-view definitions (nested maps, lists, texts, integers, floats), about 20 MB as compact
// JSON: our JSON read and write against nlohmann::json parse and dump and simdjson's DOM
// parse; our YAML read against libfyaml's bare event stream over the same document as YAML;
// and the memory of our read tree against the text size; and, as a guard against quadratic
// time, a map with a repeated key read into a JSON value at two sizes. Ends with a ratio
// summary.
#include <benchmark/benchmark.h>
#include <libfyaml.h>
#include <malloc.h>

#include <simdjson.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "bench_support.hpp"
#include "codec/json.hpp"
#include "codec/yaml.hpp"
#include "zinth_client/json_value.hpp"

namespace {

// Compact JSON size that make_corpus aims for, 20 x 1,048,576 = 20,971,520 bytes. It is turned
// into a number of views, so the real text lands near it and not exactly on it.
constexpr size_t TARGET_BYTES = 20u << 20;

// Writes data-view definitions: views of nodes whose specs hold expressions, sort keys,
// computed columns and literal numbers. Deterministic for a seed.
class DataViewGenerator {
  public:
    // The standard fixes the number sequence mt19937_64 gives for a seed, and pick reduces it by a
    // plain remainder instead of a library distribution, whose results may differ between standard
    // libraries.
    explicit DataViewGenerator(uint64_t seed) : random_(seed) {}

    // Writes one view as exactly one value. Each begin_map and begin_list is told its number of
    // entries before they are written, so a key added here also needs the 6 raised, and a random
    // length has to be drawn before its list is opened.
    void data_view(codec::Writer& out, uint32_t id) {
        // 3 to 8 nodes; kept in a variable because the list header and the loop below must agree.
        uint32_t nodes = 3 + pick(6);
        out.begin_map(6);
        out.key("name");
        out.text("view_" + std::to_string(id));
        out.key("description");
        // Two views in three get the text with quotes, so the writers have escapes to make and the
        // readers have escapes to undo.
        out.text(pick(3) == 0 ? "Revenue by region, net of returns" : "daily \"orders\" rollup");
        out.key("version");
        out.unsigned_integer(1 + pick(40));
        out.key("created_at");
        // The fixed digits keep the date valid for every draw: the month runs from 01 to 09 and
        // the day from 10 to 19. Draws of 3 and 7 give month 04, day 17.
        out.text("2026-0" + std::to_string(1 + pick(9)) + "-1" + std::to_string(pick(10)) +
                 "T08:30:00Z");
        out.key("tags");
        out.begin_list(2);
        out.text("finance");
        out.text(pick(2) ? "eu" : "us");
        out.end_list();
        out.key("nodes");
        out.begin_list(nodes);
        for (uint32_t i = 0; i < nodes; ++i) node(out, i);
        out.end_list();
        out.end_map();
    }

  private:
    // A number from 0 to n - 1; n must not be 0, as the remainder would be undefined. Each call
    // uses up one number of the shared sequence, so adding, removing or moving a call changes
    // everything generated after it.
    uint32_t pick(uint32_t n) { return static_cast<uint32_t>(random_() % n); }

    // The 8 is the length of NAMES and has to follow it: a longer list would leave names unused, a
    // shorter one would be read past its end.
    std::string column() {
        static const char* const NAMES[] = {"amount",   "region",     "order_id", "customer",
                                            "discount", "net_amount", "currency", "quantity"};
        return NAMES[pick(8)];
    }

    // Writes one node as a map of name, spec and metadata. Its size varies with the columns drawn
    // here and, far more, with the expressions nested under table_operations.
    void node(codec::Writer& out, uint32_t index) {
        out.begin_map(3);
        out.key("name");
        out.text("node_" + std::to_string(index));
        out.key("spec");
        out.begin_map(3);
        out.key("type");
        out.text("Table");
        out.key("value_nodes");
        // 2 to 5 column references, each of them one list entry whichever form column_ref chooses.
        uint32_t columns = 2 + pick(4);
        out.begin_list(columns);
        for (uint32_t i = 0; i < columns; ++i) column_ref(out);
        out.end_list();
        out.key("table_operations");
        // The 2 stands for the calls to sort and with_columns, which write one map apiece.
        out.begin_list(2);
        sort(out);
        with_columns(out);
        out.end_list();
        out.end_map();
        out.key("metadata");
        out.begin_map(2);
        out.key("exclude_from_output");
        out.boolean(pick(4) == 0);
        out.key("source");
        // Mixes texts and nulls under the same key, so a reader meets both kinds of value there.
        if (pick(2)) {
            out.text("warehouse");
        } else {
            out.null();
        }
        out.end_map();
        out.end_map();
    }

    // Writes a bare column name or an [\"orders\", column] pair with equal chance. Either way it
    // is a single value, which lets callers count it as one list entry or use it as the value of a
    // key.
    void column_ref(codec::Writer& out) {
        if (pick(2)) {
            out.text(column());
        } else {
            out.begin_list(2);
            out.text("orders");
            out.text(column());
            out.end_list();
        }
    }

    // Writes a map whose one key names the operation, around a list with one sort key.
    void sort(codec::Writer& out) {
        out.begin_map(1);
        out.key("Sort");
        out.begin_list(1);
        out.begin_map(3);
        out.key("by");
        expression(out, 0);
        out.key("descending");
        out.boolean(pick(2) == 1);
        out.key("nulls_last");
        out.boolean(true);
        out.end_map();
        out.end_list();
        out.end_map();
    }

    void with_columns(codec::Writer& out) {
        out.begin_map(1);
        out.key("WithColumns");
        // 1 to 3 computed columns, each a pair of a name and its expression.
        uint32_t n = 1 + pick(3);
        out.begin_list(n);
        for (uint32_t i = 0; i < n; ++i) {
            out.begin_list(2);
            // The index keeps the names within one list distinct even when column() draws the same
            // word twice, as in amount_0 and amount_1.
            out.text(column() + "_" + std::to_string(i));
            expression(out, 0);
            out.end_list();
        }
        out.end_list();
        out.end_map();
    }

    // Writes one expression as a map with a single key, calling itself for both sides of a binary
    // one. At depths 0 to 2 the five draws give a literal once, a column twice and a binary
    // expression twice. From depth 3 on only draws 0 to 2 are possible, which leaves out the
    // binary case and ends the recursion: a tree has at most 1 + 2 + 4 = 7 operators and 8 leaves.
    void expression(codec::Writer& out, int depth) {
        static const char* const OPS[] = {"Add", "Subtract", "Multiply", "Divide"};
        switch (depth > 2 ? pick(3) : pick(5)) {
            case 0:
                literal(out);
                break;
            case 1:
            case 2:
                out.begin_map(1);
                out.key("Column");
                column_ref(out);
                out.end_map();
                break;
            default:
                out.begin_map(1);
                out.key("BinaryExpression");
                out.begin_map(3);
                out.key("left");
                // The left side is written in full before the operator is drawn, so the random
                // sequence follows the order of the text.
                expression(out, depth + 1);
                out.key("op");
                out.text(OPS[pick(4)]);
                out.key("right");
                expression(out, depth + 1);
                out.end_map();
                out.end_map();
        }
    }

    // Writes a map holding a map with one entry, whose key tells the type of the value: integer,
    // float or text, each about a third of the time.
    void literal(codec::Writer& out) {
        out.begin_map(1);
        out.key("Literal");
        out.begin_map(1);
        switch (pick(3)) {
            case 0:
                out.key("Int");
                // From -1,000,000 to 999,999. The cast comes before the subtraction because pick
                // returns an unsigned 32-bit number: a draw of 0 would otherwise wrap around to
                // 4,293,967,296 instead of giving -1,000,000.
                out.signed_integer(static_cast<int64_t>(pick(2000000)) - 1000000);
                break;
            case 1:
                out.key("Dec");
                // From 0 to about 10,030. Dividing by 997 gives mostly fractions with no short
                // decimal form, so the float paths of the writers and readers work on long digit
                // strings.
                out.floating(static_cast<double>(random_() % 10000000) / 997.0);
                break;
            default:
                out.key("String");
                out.text("EUR");
        }
        out.end_map();
        out.end_map();
    }

    // One sequence runs through all the views a generator writes, so what a view holds depends on
    // the views before it.
    std::mt19937_64 random_;
};

// Builds the document directly as a tree: the builder is passed as the Writer the generator writes
// to, so no text has to be parsed first. As the seed is fixed, a smaller document holds the same
// leading views as a larger one.
codec::Document generate(size_t views) {
    codec::TreeBuilder builder;
    DataViewGenerator generator(2026);
    builder.begin_map(1);
    builder.key("data_views");
    builder.begin_list(views);
    for (size_t i = 0; i < views; ++i) generator.data_view(builder, static_cast<uint32_t>(i));
    builder.end_list();
    builder.end_map();
    return builder.finish();
}

// The same document in the three forms the contenders read. The registered benchmarks keep
// references to it, so it has to outlive their runs. The padded copy exists because simdjson may
// read some bytes past the end of its input.
struct Corpus {
    std::string json;
    std::string yaml;
    simdjson::padded_string padded;
};

// Bytes handed out by malloc at this moment. Large blocks are mapped separately and are missing
// from uordblks, so hblkhd is added; without it the biggest buffers of a tree would not show.
size_t heap_in_use() {
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Our reader into a fresh tree, which is freed inside the round: two stages.
template <class ReadTree>
void read_tree(benchmark::State& state, const std::string& source, ReadTree read) {
    bench::Stages stages(state);
    bench::run_rounds(state, stages, [&] {
        std::string text = source;  // the reader takes its text over; the copy is not timed
        // Held by pointer so that the tree can be destroyed inside a stage of its own below; a
        // plain local would be destroyed after end_round, untimed.
        auto doc = std::make_unique<codec::Document>();
        stages.run("1_text_to_tree", [&] {
            codec::TextError error;
            // A run marked with an error is skipped by Recorder, so it shows up as missing from
            // the figures and not as a fast read.
            if (!read(std::move(text), *doc, error)) state.SkipWithError("read failed");
        });
        // Makes the compiler treat the nodes as used, so that it cannot drop work whose result
        // nobody reads.
        benchmark::DoNotOptimize(doc->nodes().data());
        stages.run("2_free_tree", [&] { doc.reset(); });
        stages.end_round();
    });
}

// The names given here are looked up again in main, both to run the benchmarks and to form the
// ratios, so the two places have to change together. The lambdas refer to the corpus and do not
// copy it.
void register_json(const Corpus& corpus) {
    benchmark::RegisterBenchmark("json_read/ours", [&corpus](benchmark::State& state) {
        read_tree(state, corpus.json,
                  [](std::string text, codec::Document& doc, codec::TextError& error) {
                      return codec::read_json(std::move(text), doc, error);
                  });
    })->UseManualTime();
    bench::register_made_and_freed("json_read/nlohmann", "1_parse",
                                   [&corpus] { return nlohmann::json::parse(corpus.json); });
    // simdjson's parser keeps and reuses its buffers between documents; that is how it is
    // meant to be used, and its tree is only a view into them (nothing to free).
    benchmark::RegisterBenchmark("json_read/simdjson_dom", [&corpus](benchmark::State& state) {
        // Made outside the rounds, so its buffers first grow in the untimed warm-up round.
        simdjson::dom::parser parser;
        bench::Stages stages(state);
        bench::run_rounds(state, stages, [&] {
            stages.run("1_parse", [&] {
                simdjson::dom::element element;
                // get gives an error code, where zero means success, so the condition holds on
                // failure.
                if (parser.parse(corpus.padded).get(element)) state.SkipWithError("parse failed");
                benchmark::DoNotOptimize(element);
            });
            stages.end_round();
        });
    })->UseManualTime();
    // The tree is read in the untimed prepare step; timed are the writing and the freeing of the
    // text it returns.
    bench::register_prepared(
        "json_write/ours", "1_write",
        [&corpus] {
            codec::Document doc;
            codec::TextError error;
            codec::read_json(corpus.json, doc, error);
            return doc;
        },
        [](const codec::Document& doc) { return codec::to_json(doc.root()); });
    bench::register_prepared(
        "json_write/nlohmann", "1_dump", [&corpus] { return nlohmann::json::parse(corpus.json); },
        [](const nlohmann::json& value) { return value.dump(); });
}

// Both contenders read the same YAML text, but the peer yields just a number of events, so its
// \"2_free\" stage has next to nothing to do while ours frees a whole tree.
void register_yaml(const Corpus& corpus) {
    benchmark::RegisterBenchmark("yaml_read/ours", [&corpus](benchmark::State& state) {
        read_tree(state, corpus.yaml,
                  [](std::string text, codec::Document& doc, codec::TextError& error) {
                      return codec::read_yaml(std::move(text), doc, error);
                  });
    })->UseManualTime();
    bench::register_made_and_freed("yaml_read/libfyaml_events", "1_events",
                                   [&corpus] { return bench::libfyaml_events(corpus.yaml); });
}

// A JSON map of `keys` entries whose last key repeats the first, read into a JSON value (the
// free values of a data-view definition). Folding the repeat must stay linear in the keys: the
// summary compares 200k keys with 100k (2 linear, 4 quadratic).
std::string repeated_key_map(size_t keys) {
    // Writes keys + 1 members under `keys` distinct names: for 2 keys the text is
    // {\"key_0\":0,\"key_1\":1,\"key_0\":-1}.
    std::string text = "{";
    for (size_t i = 0; i < keys; ++i) {
        text += "\"key_" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    }
    // The loop leaves a comma after its last member, which is the one needed before the repeat.
    text += "\"key_0\":-1}";
    return text;
}

// The second size is twice the first; the summary in main takes them by position and its wording
// and limits assume that factor.
constexpr size_t REPEATED_KEYS[] = {100'000, 200'000};

// Registration and summary both build the name here, so they cannot drift apart. It counts whole
// thousands, 100,000 giving \"repeated_key_100k\", so two sizes within the same thousand would get
// the same name.
std::string repeated_key_name(size_t keys) {
    return "json_value/repeated_key_" + std::to_string(keys / 1000) + "k";
}

void register_repeated_key() {
    for (size_t keys : REPEATED_KEYS) {
        benchmark::RegisterBenchmark(repeated_key_name(keys).c_str(), [keys](
                                                                          benchmark::State& state) {
            // Built once per run, before the first round, so making the text is not timed.
            const std::string source = repeated_key_map(keys);
            bench::Stages stages(state);
            bench::run_rounds(state, stages, [&] {
                auto doc = std::make_unique<codec::Document>();
                stages.run("1_text_to_tree", [&] {
                    codec::TextError error;
                    if (!codec::read_json(source, *doc, error)) state.SkipWithError("read failed");
                });
                stages.run("2_tree_to_json_value", [&] {
                    auto value = zinth_client::JsonValue::from(doc->root());
                    // The text has keys + 1 members, so a size of exactly `keys` shows that the
                    // repeat was folded into one entry: 100,001 members become 100,000. The value
                    // is also destroyed inside this stage, and its freeing is part of the time.
                    if (!value || value->get().size() != keys) state.SkipWithError("wrong value");
                    benchmark::DoNotOptimize(value);
                });
                stages.end_round();
            });
        })->UseManualTime();
    }
}

// Bytes our tree keeps for a text: nodes, texts and the line index, as counted and as the
// allocator reports them (the latter includes reserved capacity never written).
double report_memory(const char* form, const std::string& source) {
    // The copy is made before the baseline is taken, so `held` is what the read adds beyond the
    // text handed over.
    std::string text = source;
    size_t before = heap_in_use();
    codec::Document doc;
    codec::TextError error;
    codec::read_json(std::move(text), doc, error);
    size_t held = heap_in_use() - before;
    // Sums the sizes in use and not the capacities, so this figure does not depend on how the
    // containers grow.
    size_t counted =
        doc.nodes().size() * sizeof(codec::Node) + doc.texts().size() + doc.line_index_bytes();
    double ratio = static_cast<double>(counted) / static_cast<double>(source.size());
    std::printf(
        "tree of %s JSON (%.1f MB): %zu nodes, %.1f MB texts; counted %.2f x text, "
        "allocated %.2f x text\n",
        form, source.size() / 1e6, doc.nodes().size(), doc.texts().size() / 1e6, ratio,
        static_cast<double>(held) / static_cast<double>(source.size()));
    // The counted ratio goes to the summary; the allocated one is just printed.
    return ratio;
}

// A failure is reported on stderr and the run goes on, as the benchmarks work from memory and do
// not need these files.
void save(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
    }
    if (file != nullptr) std::fclose(file);
}

Corpus make_corpus() {
    // Size the document from a small sample, then generate it whole.
    size_t sample_views = 200;
    // The sample has the same seed as the whole document and so measures its first 200 views, a
    // fair guess at the average size of a view.
    size_t sample_bytes = codec::to_json(generate(sample_views).root()).size();
    // Multiplying before dividing keeps the precision: if 200 views took 800,000 bytes, this would
    // give 20,971,520 x 200 / 800,000 = 5,242 views.
    codec::Document doc = generate(TARGET_BYTES * sample_views / sample_bytes);
    Corpus corpus;
    corpus.json = codec::to_json(doc.root());
    // Both texts come from one tree, so the JSON and YAML benchmarks read the same content.
    corpus.yaml = codec::to_yaml(doc.root());
    corpus.padded = simdjson::padded_string(corpus.json);
    return corpus;
}

}  // namespace

int main(int argc, char** argv) {
    // Lives until the end of main, as the benchmarks registered below refer to it.
    Corpus corpus = make_corpus();
    std::printf("document: %.1f MB as compact JSON, %.1f MB as YAML\n", corpus.json.size() / 1e6,
                corpus.yaml.size() / 1e6);
    // CODEC_BENCH_SAVE=<folder> keeps the generated texts, for profiling or other tools.
    if (const char* folder = std::getenv("CODEC_BENCH_SAVE")) {
        save(std::string(folder) + "/document.json", corpus.json);
        save(std::string(folder) + "/document.yaml", corpus.yaml);
    }
    double memory_ratio = report_memory("compact", corpus.json);
    double memory_ratio_indented = 0;
    {
        // This tree and the indented text made from it exist before report_memory takes its
        // baseline, so they do not enter its figure. The block frees the tree before the next
        // measurement.
        codec::Document doc;
        codec::TextError error;
        codec::read_json(corpus.json, doc, error);
        memory_ratio_indented = report_memory("indented", codec::to_json_pretty(doc.root()));
    }
    // The peak of one read as a program does it: the text handed over (it then holds the
    // tree's texts), fresh memory.
    size_t peak = bench::peak_memory_of([&] { return corpus.json; },
                                        [](std::string& text) {
                                            // The tree is local to the measured function and
                                            // therefore still alive when the read reaches its
                                            // peak.
                                            codec::Document doc;
                                            codec::TextError error;
                                            codec::read_json(std::move(text), doc, error);
                                            benchmark::DoNotOptimize(doc.nodes().data());
                                        });

    // Has to come before run_apart, which asks for the filter that is parsed from the command line
    // here.
    benchmark::Initialize(&argc, argv);
    register_json(corpus);
    register_yaml(corpus);
    register_repeated_key();

    // Serves twice: the sizes turn times into MB/s, and the keys are the names to run. A benchmark
    // registered above but left out here would not run.
    std::map<std::string, size_t> bytes;
    for (const char* name : {"json_read/ours", "json_read/nlohmann", "json_read/simdjson_dom",
                             "json_write/ours", "json_write/nlohmann"})
        bytes[name] = corpus.json.size();
    for (const char* name : {"yaml_read/ours", "yaml_read/libfyaml_events"})
        bytes[name] = corpus.yaml.size();
    std::vector<std::string> names = bench::names_of(bytes);
    // These have no entry in `bytes`, so their lines in the figures show 0.0 MB/s and the time is
    // what counts.
    for (size_t keys : REPEATED_KEYS) names.push_back(repeated_key_name(keys));
    bench::Recorder recorder;
    // The children are forked from this process and so inherit the corpus and the registered
    // benchmarks; everything has to be registered by now.
    bench::run_apart(recorder, names);
    recorder.print_figures(bytes);
    std::printf("\nsummary (throughput ours / peer; goal in brackets)\n");
    // A ratio is the peer's time over ours, so 200 ms against 20 ms gives 10. It prints as 0.00
    // when either of the two did not run, for example because the filter left it out.
    std::printf("  json read  / nlohmann parse:     %6.2f  [>= 10]\n",
                recorder.ratio("json_read/nlohmann", "json_read/ours"));
    std::printf("  json read  / simdjson dom parse: %6.2f  [>= 1/7 = 0.14]\n",
                recorder.ratio("json_read/simdjson_dom", "json_read/ours"));
    std::printf("  json write / nlohmann dump:      %6.2f  [>= 3]\n",
                recorder.ratio("json_write/nlohmann", "json_write/ours"));
    std::printf("  yaml read  / libfyaml events:    %6.2f  [>= 0.8]\n",
                recorder.ratio("yaml_read/libfyaml_events", "yaml_read/ours"));
    std::printf("  tree memory / text size:         %6.2f  [< 3] compact, %.2f indented\n",
                memory_ratio, memory_ratio_indented);
    // Zero here means that the child could not measure, or saw no rise.
    std::printf("  peak memory of json read:        %6.2f x text, beyond the text handed over\n",
                static_cast<double>(peak) / static_cast<double>(corpus.json.size()));
    double small = recorder.seconds(repeated_key_name(REPEATED_KEYS[0]));
    double large = recorder.seconds(repeated_key_name(REPEATED_KEYS[1]));
    // Times of 10 ms and 20 ms would give 2.00. The check on `small` avoids a division by zero
    // when the smaller size did not run.
    std::printf(
        "  repeated-key map, 200k / 100k:   %6.2f  [linear: 2, up to 3.5 on a busy machine; "
        "quadratic: 4 and seconds] (%.1f ms, %.1f ms)\n",
        small > 0 ? large / small : 0.0, small * 1e3, large * 1e3);
    benchmark::Shutdown();
    return 0;
}
