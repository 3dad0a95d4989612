// Shared by the benchmark programs: the same memory rules for every contender, stage timing
// that adds up to the whole, peak memory of one read, and the summary at the end of a run.
#pragma once

#include <benchmark/benchmark.h>
#include <libfyaml.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace bench {

// Times the stages of each round with a monotonic clock. A benchmark that uses it runs with
// UseManualTime(): the time of a round is the sum of its stages (nothing outside them is
// timed), so the stages add up to the whole by construction. Each stage is reported as a
// counter "s_<stage>" in seconds per round.
class Stages {
  public:
    explicit Stages(benchmark::State& state) : state_(state) {}
    Stages(const Stages&) = delete;
    Stages& operator=(const Stages&) = delete;
    ~Stages() {
        double rounds = static_cast<double>(state_.iterations());
        if (rounds == 0) return;
        for (const auto& [name, seconds] : totals_) state_.counters["s_" + name] = seconds / rounds;
    }

    // Runs f as the stage `name` of this round and returns what it returns.
    template <class F>
    decltype(auto) run(const char* name, F&& f) {
        Stop stop{*this, name, std::chrono::steady_clock::now()};
        return f();
    }

    // Ends the round: its time is the sum of its stages.
    void end_round() {
        if (!warming_up_) state_.SetIterationTime(round_);
        round_ = 0;
    }

    // Runs `round` once, untimed and uncounted.
    template <class Round>
    void warm_up(Round&& round) {
        warming_up_ = true;
        round();
        warming_up_ = false;
        totals_.clear();
        round_ = 0;
    }

  private:
    struct Stop {
        Stages& self;
        const char* name;
        std::chrono::steady_clock::time_point start;
        ~Stop() {
            auto elapsed = std::chrono::steady_clock::now() - start;
            double seconds = std::chrono::duration<double>(elapsed).count();
            self.totals_[name] += seconds;
            self.round_ += seconds;
        }
    };

    benchmark::State& state_;
    std::map<std::string, double> totals_;
    double round_ = 0;
    bool warming_up_ = false;
};

// Runs `round` once untimed, then once for each timed round. Every timed round, the first
// included, then works on memory that an earlier round of the same contender used and freed:
// a contender timed in one round (a slow peer) pays no more for fresh memory than one timed in
// many.
template <class Round>
void run_rounds(benchmark::State& state, Stages& stages, Round&& round) {
    stages.warm_up(round);
    for (auto _ : state) round();
}

// Registers a benchmark whose round makes a value from what `prepare` gave (the stage
// `make_stage`) and frees it (the stage "2_free"), timed by its stages. `prepare` runs when
// the benchmark starts, untimed, and what it gives lives only while the benchmark runs.
template <class Prepare, class Make>
benchmark::internal::Benchmark* register_prepared(const char* name, const char* make_stage,
                                                  Prepare prepare, Make make) {
    auto round = [prepare, make, make_stage](benchmark::State& state) mutable {
        auto prepared = prepare();
        Stages stages(state);
        run_rounds(state, stages, [&] {
            std::optional<std::invoke_result_t<Make&, decltype(prepared)&>> value;
            stages.run(make_stage, [&] { value.emplace(make(prepared)); });
            benchmark::DoNotOptimize(*value);
            stages.run("2_free", [&] { value.reset(); });
            stages.end_round();
        });
    };
    return benchmark::RegisterBenchmark(name, round)->UseManualTime();
}

// The same with nothing prepared.
template <class Make>
benchmark::internal::Benchmark* register_made_and_freed(const char* name, const char* make_stage,
                                                        Make make) {
    return register_prepared(
        name, make_stage, [] { return 0; }, [make](int&) mutable { return make(); });
}

// libfyaml's bare event stream over `yaml`, from parser creation to its destruction: the number
// of events, or 0 when the text does not parse.
inline size_t libfyaml_events(std::string_view yaml) {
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

// Keeps each benchmark's fastest round (--benchmark_repetitions: least disturbed by load) and
// that round's stage counters, for the summary.
class Recorder : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            double time = run.GetAdjustedRealTime();
            // Benchmarks timed by their stages carry "/manual_time" in their names.
            std::string name = run.run_name.str();
            if (auto at = name.rfind("/manual_time"); at != std::string::npos) name.erase(at);
            auto [it, fresh] = results_.emplace(name, Result{});
            if (!fresh && time >= it->second.time) continue;
            it->second.time = time;
            it->second.unit = run.time_unit;
            it->second.stages.clear();
            for (const auto& [name, counter] : run.counters) {
                if (name.rfind("s_", 0) == 0) it->second.stages.emplace_back(name, counter.value);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Seconds per round, or 0 when the benchmark did not run.
    double seconds(const std::string& name) const {
        auto it = results_.find(name);
        if (it == results_.end()) return 0;
        return it->second.time / benchmark::GetTimeUnitMultiplier(it->second.unit);
    }

    // Throughput of `ours` over that of `peer` (both over the same bytes).
    double ratio(const std::string& peer, const std::string& ours) const {
        double a = seconds(peer), b = seconds(ours);
        return a > 0 && b > 0 ? a / b : 0.0;
    }

    // One line per benchmark: time per round and MB/s, then its stages with their shares.
    void print_figures(const std::map<std::string, size_t>& bytes) const {
        std::printf("\nfigures (fastest round)\n");
        for (const auto& [name, result] : results_) {
            double s = seconds(name);
            auto b = bytes.find(name);
            double mbps = b == bytes.end() || s == 0 ? 0 : static_cast<double>(b->second) / s / 1e6;
            std::printf("  %-44s %9.2f ms  %8.1f MB/s\n", name.c_str(), s * 1e3, mbps);
            double sum = 0;
            for (const auto& [stage, seconds] : result.stages) sum += seconds;
            for (const auto& [stage, seconds] : result.stages) {
                std::printf("      %-40s %9.2f ms  %5.1f%%\n", stage.c_str() + 2, seconds * 1e3,
                            sum > 0 ? 100 * seconds / sum : 0.0);
            }
        }
    }

    // One line a benchmark: its name, seconds per round, then each stage and its seconds, all
    // separated by tabs. What a child process hands back to run_apart.
    std::string lines() const {
        // Every digit a double holds: std::to_string would keep whole microseconds only.
        auto exact = [](double seconds) {
            char text[32];
            std::snprintf(text, sizeof text, "%.17g", seconds);
            return std::string(text);
        };
        std::string out;
        for (const auto& [name, result] : results_) {
            out += name + "\t" + exact(seconds(name));
            for (const auto& [stage, seconds] : result.stages)
                out += "\t" + stage + "\t" + exact(seconds);
            out += "\n";
        }
        return out;
    }
    void add_lines(std::string_view text) {
        while (!text.empty()) {
            std::string_view line = text.substr(0, text.find('\n'));
            text.remove_prefix(std::min(text.size(), line.size() + 1));
            std::vector<std::string> parts;
            for (size_t at = 0; at <= line.size();) {
                size_t tab = std::min(line.find('\t', at), line.size());
                parts.emplace_back(line.substr(at, tab - at));
                at = tab + 1;
            }
            if (parts.size() < 2 || parts.size() % 2 != 0) continue;
            Result& result = results_[parts[0]];
            result = Result{std::strtod(parts[1].c_str(), nullptr), benchmark::kSecond, {}};
            for (size_t i = 2; i + 1 < parts.size(); i += 2)
                result.stages.emplace_back(parts[i], std::strtod(parts[i + 1].c_str(), nullptr));
        }
    }

  private:
    struct Result {
        double time = 0;
        benchmark::TimeUnit unit = benchmark::kNanosecond;
        std::vector<std::pair<std::string, double>> stages;
    };
    std::map<std::string, Result> results_;
};

// The names a map of figures is keyed by.
template <class V>
std::vector<std::string> names_of(const std::map<std::string, V>& figures) {
    std::vector<std::string> names;
    for (const auto& [name, value] : figures) names.push_back(name);
    return names;
}

// Whether --benchmark_filter selects the benchmark `name`: all of them without a filter, those
// its regular expression finds, or with a leading '-' those it does not. A filter that is no
// regular expression ends the program with a message.
inline bool selected(const std::string& name) {
    std::string filter = benchmark::GetBenchmarkFilter();
    if (filter.empty() || filter == "all") return true;
    bool negated = filter[0] == '-';
    try {
        return std::regex_search(name, std::regex(filter.substr(negated ? 1 : 0))) != negated;
    } catch (const std::regex_error&) {
        std::fprintf(stderr, "--benchmark_filter: not a regular expression: %s\n", filter.c_str());
        std::exit(2);
    }
}

// Runs `work` in a child process forked from this one and gives back the text it returns, or
// nothing where the child could not start, failed, or did not hand its text over whole.
template <class Work>
std::optional<std::string> in_child(Work&& work) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    std::fflush(stdout);
    pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return std::nullopt;
    }
    if (child == 0) {
        close(fds[0]);
        std::string text = work();
        std::fflush(stdout);
        bool sent = write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        _exit(sent ? 0 : 1);
    }
    close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

// Runs each of `names` that the --benchmark_filter selects in a child process of its own and
// records its fastest round. Every contender then starts on the same heap, however the one
// before it left the allocator: many small free blocks left behind slow the next contender's
// allocations, and none left behind speed them up.
inline void run_apart(Recorder& recorder, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (!selected(name)) continue;
        auto lines = in_child([&] {
            Recorder own;
            benchmark::RunSpecifiedBenchmarks(&own, "^" + name + "(/manual_time)?$");
            return own.lines();
        });
        if (lines) recorder.add_lines(*lines);
    }
}

inline size_t resident_kb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    size_t field_size = std::char_traits<char>::length(field);
    while (std::getline(status, line)) {
        if (line.compare(0, field_size, field) == 0)
            return std::strtoul(line.c_str() + field_size, nullptr, 10);
    }
    return 0;
}

// The peak resident memory that `measure(prepare())` adds to the process, in bytes, measured in
// a child process so that memory kept by earlier rounds cannot hide it: the child prepares
// (what it prepares is not counted), resets the peak (VmHWM) to what is resident, measures,
// and reports the rise. Returns 0 where that is not possible.
template <class Prepare, class Measure>
size_t peak_memory_of(Prepare&& prepare, Measure&& measure) {
    auto reported = in_child([&] {
        auto state = prepare();
        std::ofstream("/proc/self/clear_refs") << "5";
        size_t before = resident_kb("VmRSS:");
        measure(state);
        size_t peak = resident_kb("VmHWM:");
        size_t rise = peak > before ? (peak - before) * 1024 : 0;
        return std::string(reinterpret_cast<const char*>(&rise), sizeof rise);
    });
    size_t rise = 0;
    if (reported && reported->size() == sizeof rise)
        std::memcpy(&rise, reported->data(), sizeof rise);
    return rise;
}

}  // namespace bench
