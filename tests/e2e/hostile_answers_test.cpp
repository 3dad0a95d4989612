// zinthctl against engine answers built to hurt the JSON reader: what a record does not read
// cannot fail the answer, and a deeply nested answer costs no more memory than a flat one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
    // Runs zinthctl as run_zinthctl does and gives its peak resident size in bytes.
    long peak_memory_of(const std::vector<std::string>& args) {
        std::vector<std::string> texts{zinthctl_path().string()};
        texts.insert(texts.end(), args.begin(), args.end());
        std::vector<std::string> env_texts;
        for (const auto& [name, value] : environment({{"HOME", home_.path().string()}}))
            env_texts.push_back(name + "=" + value);
        auto pointers = [](std::vector<std::string>& from) {
            std::vector<char*> out;
            for (std::string& text : from) out.push_back(text.data());
            out.push_back(nullptr);
            return out;
        };
        std::vector<char*> argv = pointers(texts), envp = pointers(env_texts);
        pid_t child = fork();
        if (child == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0), dup2(null, 1), dup2(null, 2);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        EXPECT_EQ(wait4(child, &status, 0, &usage), child);
        EXPECT_TRUE(WIFEXITED(status));
        return usage.ru_maxrss * 1024L;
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

// A nested answer costs less than ten times its size beyond what a small answer costs.
TEST_F(HostileAnswers, AnAnswerNestedPastTheBoundCostsLittleMemory) {
    seed_tenant("acme", "Acme Corp");
    answer_with("[]");
    const long small = peak_memory_of({"get", "tenants"});
    const std::string deep(8 << 20, '[');
    answer_with(deep);
    const long nested = peak_memory_of({"get", "tenants"});
    EXPECT_LT(nested - small, 10L * static_cast<long>(deep.size()))
        << "small answer: " << small << " bytes, nested: " << nested;
    answer_with(
        tenants_answer(R"("x":)" + std::string(4 << 20, '[') + std::string(4 << 20, ']') + ","));
    const long skipped = peak_memory_of({"get", "tenants"});
    EXPECT_LT(skipped - small, 10L * static_cast<long>(deep.size()))
        << "small answer: " << small << " bytes, nested: " << skipped;
}

}  // namespace
}  // namespace e2e::resources
