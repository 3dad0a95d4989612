// Reading and writing a large expression tree, deep and wide, beside nlohmann::json over the
// same JSON text, in one run. Ours reads the text all the way into Expression records (tree,
// then records) and writes the records back to text; nlohmann parses the text into its own
// value and dumps a value that keeps the text's key order, which gives the same text as ours.
// A summary of ratios ends the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "bench_support.hpp"
#include "codec/codec.hpp"
#include "zinth_client/expressions.hpp"

namespace {

using namespace zinth_client;

constexpr size_t TARGET_BYTES = 16u << 20;
// Expression nesting of the deepest branches; each level is one or two JSON levels, so the
// text stays within the JSON reader's depth bound.
constexpr int MAX_DEPTH = 24;

// Random expressions of every kind, deterministic for a seed.
class ExpressionGenerator {
  public:
    explicit ExpressionGenerator(uint64_t seed) : random_(seed) {}

    Expression expression(int depth) {
        if (depth <= 0) return leaf();
        switch (pick(12)) {
            case 0:
                return leaf();
            case 1:
                return {expression::BinaryExpression{static_cast<BinaryOperator>(pick(4)),
                                                     expression(depth - 1), expression(depth - 1)}};
            case 2:
                return {expression::Null{expression(depth - 1)}};
            case 3:
                return {expression::Round{expression(depth - 1), pick(6),
                                          static_cast<RoundMode>(pick(2))}};
            case 4:
                return {
                    expression::Over{expression(depth - 1), list(depth - 3, 2),
                                     std::pair{list(depth - 3, 1), SortOptions{true, false, true}},
                                     WindowMapping::GroupsToRows}};
            case 5:
                return {expression::Coalesce{list(depth - 2, 3)}};
            case 6:
                return {expression::StringConcat{list(depth - 2, 3), ", ", pick(2) == 0}};
            case 7:
                return {expression::MathFn{MathFn{math_fn::Log{expression(depth - 1), 10.0}}}};
            case 8:
                return {expression::AggExpression{
                    AggExpression{agg::Count{expression(depth - 1), true}}}};
            case 9:
                return {expression::StringFn{StringFn{string_fn::ReplaceN{
                    expression(depth - 1), leaf(), leaf(), true, static_cast<int64_t>(pick(5))}}}};
            case 10:
                return {expression::Condition{condition(depth - 1)}};
            default:
                return {expression::RuleSet{rule_set(depth - 1)}};
        }
    }

  private:
    uint32_t pick(uint32_t n) { return static_cast<uint32_t>(random_() % n); }

    std::vector<Expression> list(int depth, uint32_t most) {
        std::vector<Expression> out;
        for (uint32_t i = 0, n = 1 + pick(most); i < n; ++i) out.push_back(expression(depth));
        return out;
    }

    Expression leaf() {
        static const char* const COLUMNS[] = {"amount",   "region",   "order_id", "customer",
                                              "discount", "currency", "quantity"};
        switch (pick(5)) {
            case 0:
                return {expression::Value{{literal::Int{static_cast<int64_t>(pick(100000))}}}};
            case 1:
                return {expression::Value{{literal::Dec{pick(1000) / 8.0}}}};
            case 2:
                return {expression::Value{{literal::String{"net \"sales\""}}}};
            case 3:
                return {expression::Value{{literal::Node{
                    ValueNodeRef(NodeName("orders"), ColumnName(COLUMNS[pick(7)]))}}}};
            default:
                return {expression::Value{{literal::Node{ValueNodeRef(COLUMNS[pick(7)])}}}};
        }
    }

    Condition condition(int depth) {
        if (depth <= 0) return {condition::True{}};
        switch (pick(4)) {
            case 0:
                return {condition::Equals{expression(depth - 1), leaf(), false}};
            case 1:
                return {condition::Contains{expression(depth - 1), "eu", true}};
            case 2:
                return {condition::And{{condition(depth - 1), condition(depth - 1)}}};
            default:
                return {condition::Not{condition(depth - 1)}};
        }
    }

    RuleSet rule_set(int depth) {
        RuleSet out;
        for (uint32_t i = 0, n = 1 + pick(3); i < n; ++i)
            out.rules.push_back(
                Rule{condition(depth - 1), expression(depth - 1), static_cast<int32_t>(pick(10))});
        out.default_ = expression(depth - 1);
        return out;
    }

    std::mt19937_64 random_;
};

// One wide StringConcat of deep expressions, grown until its text reaches the target size.
Expression make_expression() {
    ExpressionGenerator generator(7);
    expression::StringConcat all{{}, "|", false};
    size_t bytes = 0;
    while (bytes < TARGET_BYTES) {
        Expression e = generator.expression(MAX_DEPTH);
        bytes += codec::write_json(e).size();
        all.expressions.push_back(std::move(e));
    }
    return {std::move(all)};
}

void register_benchmarks(const Expression& expression, const std::string& json) {
    // Every contender's result is freed inside its round, as a stage of its own.
    // Ours reads as the program does: straight from the text where it can, else through the
    // tree (the second contender, which shows that path's stages).
    benchmark::RegisterBenchmark("expression_read/ours", [&json](benchmark::State& state) {
        bench::Stages stages(state);
        bench::run_rounds(state, stages, [&] {
            std::string text = json;
            auto value = stages.run("1_text_to_records", [&] {
                return codec::read_json_text<Expression>(std::move(text));
            });
            if (!value) state.SkipWithError(value.error().message.c_str());
            benchmark::DoNotOptimize(value);
            stages.run("2_free_records", [&] { value = std::unexpected(codec::TextReadError{}); });
            stages.end_round();
        });
    })->UseManualTime();
    benchmark::RegisterBenchmark("expression_read/ours_tree", [&json](benchmark::State& state) {
        bench::Stages stages(state);
        bench::run_rounds(state, stages, [&] {
            // The reader takes its text over; the copy for each round is not timed.
            std::string text = json;
            auto doc = std::make_unique<codec::Document>();
            codec::TextError error;
            stages.run("1_text_to_tree", [&] {
                if (!codec::read_json(std::move(text), *doc, error))
                    state.SkipWithError(error.message.c_str());
            });
            auto value = stages.run("2_tree_to_records", [&] {
                return codec::read<Expression>(doc->root(),
                                               codec::ReadContext{codec::Path::JsonText});
            });
            if (!value) state.SkipWithError(value.error().message.c_str());
            benchmark::DoNotOptimize(value);
            stages.run("3_free_tree", [&] { doc.reset(); });
            stages.run("4_free_records", [&] { value = std::unexpected(codec::ReadError{}); });
            stages.end_round();
        });
    })->UseManualTime();
    bench::register_made_and_freed("expression_read/nlohmann", "1_parse",
                                   [&json] { return nlohmann::json::parse(json); });
    bench::register_made_and_freed("expression_write/ours", "1_write",
                                   [&expression] { return codec::write_json(expression); });
    // The peer dumps a value that keeps its keys in text order, so both write the same text;
    // that is checked before the rounds.
    bench::register_prepared(
        "expression_write/nlohmann", "1_dump",
        [&json] {
            auto value = nlohmann::ordered_json::parse(json);
            if (value.dump() != json) {
                std::fprintf(stderr, "nlohmann writes a text other than ours\n");
                std::exit(1);
            }
            return value;
        },
        [](const nlohmann::ordered_json& value) { return value.dump(); });
}

}  // namespace

int main(int argc, char** argv) {
    const Expression expression = make_expression();
    const std::string json = codec::write_json(expression);
    std::printf("expression: %.1f MB as compact JSON, %zu top-level branches, depth up to %d\n",
                json.size() / 1e6,
                std::get<expression::StringConcat>(expression.value).expressions.size(), MAX_DEPTH);

    benchmark::Initialize(&argc, argv);
    register_benchmarks(expression, json);
    std::map<std::string, size_t> bytes;
    for (const char* name :
         {"expression_read/ours", "expression_read/ours_tree", "expression_read/nlohmann",
          "expression_write/ours", "expression_write/nlohmann"})
        bytes[name] = json.size();
    bench::Recorder recorder;
    bench::run_apart(recorder, bench::names_of(bytes));
    recorder.print_figures(bytes);
    std::printf("\nsummary (throughput ours / nlohmann; goal in brackets)\n");
    std::printf("  read text to records / nlohmann parse: %6.2f  [>= 10]\n",
                recorder.ratio("expression_read/nlohmann", "expression_read/ours"));
    std::printf("  write records to text / nlohmann dump: %6.2f\n",
                recorder.ratio("expression_write/nlohmann", "expression_write/ours"));
    benchmark::Shutdown();
    return 0;
}
