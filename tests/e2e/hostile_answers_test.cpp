// zinthctl against engine answers built to hurt the JSON reader: what a record does not read
// cannot fail the answer, a deeply nested answer costs less memory than a flat one, and a large
// answer costs a few times its size, however little of it is printed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/engine_support.hpp"

namespace e2e::resources {
namespace {

const std::string DECODING_FAILED = "Error: HTTP error: error decoding response body\n";

class HostileAnswers : public EngineTest {
  protected:
    // The answer the engine gives to `get tenants` for one stored tenant "acme", with `extra`
    // entries put first in the tenant's map.
    std::string tenants_answer(const std::string& extra) {
        std::string body = engine_.seed("GET", "/tenants", "").body;
        const std::string name = R"("name":"acme")";
        size_t at = body.find(name);
        EXPECT_NE(at, std::string::npos) << body;
        return body.insert(at, extra);
    }
    void answer_with(const std::string& body) {
        ASSERT_TRUE(set_option("body", body));
        ASSERT_TRUE(set_option("status", "200"));
    }
    // The peak resident size of zinthctl running `args`, in bytes. A small Python process
    // starts it and reports it: a child forked from this test would count this test's own
    // pages until it became zinthctl. Under AddressSanitizer, freed memory is given back at
    // once rather than held in quarantine, so that the peak is what the program holds.
    long peak_memory_of(const std::vector<std::string>& args) {
        RunOptions options;
        options.args = {"python3", "-c",
                        "import resource, subprocess, sys\n"
                        "subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, "
                        "stderr=subprocess.DEVNULL)\n"
                        "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n",
                        zinthctl_path().string()};
        options.args.insert(options.args.end(), args.begin(), args.end());
        options.env = environment(
            {{"HOME", home_.path().string()}, {"ASAN_OPTIONS", "quarantine_size_mb=0"}});
        const RunResult result = run("/usr/bin/env", options);
        EXPECT_EQ(result.status, 0) << result.err;
        return std::stol("0" + result.out) * 1024;
    }
};

TEST_F(HostileAnswers, NumbersBeyondADoubleUnderUndeclaredKeysAreSkipped) {
    seed_tenant("acme", "Acme Corp");
    const RunResult plain = zinthctl({"get", "tenants"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    for (const std::string& extra : std::vector<std::string>{
             R"("x":1e309,)", R"("x":[1e400],)", R"("x":{"y":-1e400},)",
             R"("x":1)" + std::string(400, '0') + ",", R"("x":[{"y":[2e308,-3e999]}],)"}) {
        answer_with(tenants_answer(extra));
        const RunResult result = zinthctl({"get", "tenants"});
        EXPECT_EQ(result.out, plain.out) << extra;
        EXPECT_EQ(result.err, "") << extra;
        EXPECT_EQ(result.status, 0) << extra;
    }
    // Where a record reads it, it fails the answer.
    answer_with(tenants_answer(R"("active":1e400,)"));
    const RunResult declared = zinthctl({"get", "tenants"});
    EXPECT_EQ(declared.out, "");
    EXPECT_EQ(declared.err, DECODING_FAILED);
    EXPECT_EQ(declared.status, 1);
}

// An error answer's details are never shown, and nothing in them can hide its code and
// message behind the raw body.
TEST_F(HostileAnswers, AnErrorsDetailsAreSkippedWhateverTheyHold) {
    const std::string error = R"({"error":{"code":"C","message":"conflict","details":)";
    std::string nested_maps = "1";
    for (int level = 0; level < 200; ++level) nested_maps = R"({"a":)" + nested_maps + "}";
    for (const std::string& details : std::vector<std::string>{
             R"({"n":1e400})", "[-1e999]", std::string(200, '[') + std::string(200, ']'),
             nested_maps, R"({"a":"b"})"}) {
        ASSERT_TRUE(set_option("status", "409"));
        ASSERT_TRUE(set_option("body", error + details + "}}"));
        const RunResult result = zinthctl({"get", "tenants"});
        EXPECT_EQ(result.out, "") << details;
        EXPECT_EQ(result.err, "Error: API error (409 C): conflict\n") << details.substr(0, 40);
        EXPECT_EQ(result.status, 1) << details;
    }
}

TEST_F(HostileAnswers, AnswersNestedPastTheBoundFailClearlyOrAreSkipped) {
    seed_tenant("acme", "Acme Corp");
    const RunResult plain = zinthctl({"get", "tenants"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const size_t levels = 100000;
    const std::string nested = std::string(levels, '[') + std::string(levels, ']');
    // Balanced under an undeclared key: skipped.
    answer_with(tenants_answer(R"("x":)" + nested + ","));
    const RunResult skipped = zinthctl({"get", "tenants"});
    EXPECT_EQ(skipped.out, plain.out);
    EXPECT_EQ(skipped.status, 0) << skipped.err;
    // Unclosed, broken deep inside, or where a value is read: the answer fails.
    for (const std::string& body :
         std::vector<std::string>{std::string(levels, '['), std::string(levels, '{'),
                                  tenants_answer(R"("x":)" + std::string(levels, '[') + "1,]" +
                                                 std::string(levels - 1, ']') + ","),
                                  tenants_answer(R"("x":)" + std::string(levels, '[') + "}" + ","),
                                  tenants_answer(R"("x":)" + std::string(levels / 2, '[') +
                                                 "{\"k\" 1}" + std::string(levels / 2, ']') + ","),
                                  "[" + nested + "]"}) {
        answer_with(body);
        const RunResult result = zinthctl({"get", "tenants"});
        EXPECT_EQ(result.out, "") << body.substr(0, 40);
        EXPECT_EQ(result.err, DECODING_FAILED) << body.substr(0, 40);
        EXPECT_EQ(result.status, 1) << body.substr(0, 40);
    }
}

// An answer nested past the bound, read or refused, takes less memory than a flat answer of
// its size (a list of tenants that are numbers: read whole, then refused).
TEST_F(HostileAnswers, AnAnswerNestedPastTheBoundTakesLessMemoryThanAFlatOne) {
    seed_tenant("acme", "Acme Corp");
    const size_t size = 8 << 20;
    std::string flat = R"({"items":[0)";
    while (flat.size() < size - 2) flat += ",0";
    answer_with(flat + "]}");
    const long flat_peak = peak_memory_of({"get", "tenants"});
    answer_with(
        tenants_answer(R"("x":)" + std::string(size / 2, '[') + std::string(size / 2, ']') + ","));
    EXPECT_LT(peak_memory_of({"get", "tenants"}), flat_peak);
    answer_with(std::string(size, '['));
    EXPECT_LT(peak_memory_of({"get", "tenants"}), flat_peak);
}

// A flat list of `bytes` bytes of one-digit numbers, the costliest JSON to keep as a tree (a
// node of sixteen bytes for every two).
std::string digits(size_t bytes) {
    std::string list = "[7";
    list.reserve(bytes + 2);
    while (list.size() < bytes) list += ",7";
    return list + "]";
}

// A history answer of one entry whose new value is `value`.
std::string history_answer(const std::string& value) {
    return R"({"items":[{"id":"6f1c2b3a-0000-4000-8000-000000000001","operation":"CREATE",)"
           R"("oldValue":null,"newValue":)" +
           value + R"(,"changedBy":"alice","createdAt":"2024-01-01T00:00:00Z"}],"totalCount":1})";
}

// A command's peak memory stays within a few times its answer's size: a table reads only what
// it prints (the rest is skipped unread, as an undeclared key's value is), and -o json and -o
// yaml print a generic value from its text as they write it. Each peak is taken beside that of
// the same command on a small answer of the same form, the program's own fixed cost.
TEST_F(HostileAnswers, ACommandsPeakMemoryIsAFewTimesItsAnswer) {
    seed_tenant("acme", "Acme Corp");
    const size_t size = 8 << 20;
    std::string tenants = R"({"items":[)";
    for (size_t i = 0; tenants.size() < size; ++i) {
        tenants += (i > 0 ? "," : "") + std::string(R"({"name":"tenant_)") + std::to_string(i) +
                   R"(","displayName":"Tenant )" + std::to_string(i) +
                   R"(","active":true,"createdAt":"2024-01-01T00:00:00Z",)"
                   R"("updatedAt":"2024-01-01T00:00:00Z","createdBy":"alice","updatedBy":"alice"})";
    }
    tenants += R"(],"totalCount":1})";
    std::string lists = R"([[])";
    while (lists.size() < size) lists += ",[]";
    lists += "]";
    const std::vector<std::string> history = {"history", "data-views", "v", "-t", "acme"};
    auto with = [](std::vector<std::string> args, std::vector<std::string> more) {
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    struct Case {
        std::string name;
        std::string small;  // a small answer of the same form
        std::string large;
        std::vector<std::string> args;
        size_t factor;
    };
    const std::vector<Case> cases = {
        {"history table", history_answer(digits(64)), history_answer(digits(size)), history, 4},
        {"history -o json", history_answer(digits(64)), history_answer(digits(size)),
         with({"-o", "json"}, history), 8},
        {"history -o yaml", history_answer(digits(64)), history_answer(digits(size)),
         with({"-o", "yaml"}, history), 8},
        {"lists under an undeclared key",
         tenants_answer(R"("x":[[]],)"),
         tenants_answer(R"("x":)" + lists + ","),
         {"get", "tenants"},
         4},
        {"a list of tenants", tenants_answer(""), tenants, {"get", "tenants"}, 4},
        {"a list of tenants -o json",
         tenants_answer(""),
         tenants,
         {"-o", "json", "get", "tenants"},
         8},
    };
    for (const Case& c : cases) {
        answer_with(c.small);
        const long fixed = peak_memory_of(c.args);
        answer_with(c.large);
        const long peak = peak_memory_of(c.args);
        EXPECT_LE(peak - fixed, static_cast<long>(c.factor * c.large.size()))
            << c.name << ": " << peak << " bytes at most, " << fixed << " for a small answer, "
            << c.large.size() << " bytes of answer";
    }
}

}  // namespace
}  // namespace e2e::resources
