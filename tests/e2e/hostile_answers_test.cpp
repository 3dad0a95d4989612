// zinthctl against engine answers built to hurt the JSON reader: what a record does not read
// cannot fail the answer, and a deeply nested answer costs less memory than a flat one.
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
    // pages until it became zinthctl.
    long peak_memory_of(const std::vector<std::string>& args) {
        RunOptions options;
        options.args = {"python3", "-c",
                        "import resource, subprocess, sys\n"
                        "subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, "
                        "stderr=subprocess.DEVNULL)\n"
                        "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n",
                        zinthctl_path().string()};
        options.args.insert(options.args.end(), args.begin(), args.end());
        options.env = environment({{"HOME", home_.path().string()}});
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
// its size.
TEST_F(HostileAnswers, AnAnswerNestedPastTheBoundTakesLessMemoryThanAFlatOne) {
    seed_tenant("acme", "Acme Corp");
    const size_t size = 8 << 20;
    std::string flat = "[0";
    while (flat.size() < size - 1) flat += ",0";
    answer_with(tenants_answer(R"("x":)" + flat + "],"));
    const long flat_peak = peak_memory_of({"get", "tenants"});
    answer_with(
        tenants_answer(R"("x":)" + std::string(size / 2, '[') + std::string(size / 2, ']') + ","));
    EXPECT_LT(peak_memory_of({"get", "tenants"}), flat_peak);
    answer_with(std::string(size, '['));
    EXPECT_LT(peak_memory_of({"get", "tenants"}), flat_peak);
}

}  // namespace
}  // namespace e2e::resources
