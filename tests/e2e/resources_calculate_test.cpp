// `zinthctl calculate` against the stand-in engine: the calculation file, the parameter file
// and --set values in their order of precedence, the target override, the tenant header and
// every result format.
#include <gtest/gtest.h>

#include "e2e/engine_support.hpp"
#include "oidc_issuer/jwt.hpp"

namespace e2e::resources {
namespace {

// Both parameters are 1, so a test that overrides `a` also shows, through `b`, that the sources
// are merged and not exchanged for one another.
const std::string CALCULATION =
    R"({"graph_nodes":[],"target_node_name":"total","params":{"a":1,"b":1},"output":null})";

// Tests write their inputs with file(), run the command, and read back through sent_body() or
// log() what the engine received. The engine's answer repeats the target, tenant and parameters it
// was given, so the printed result is a second check of what was sent.
class Calculate : public EngineTest {
  protected:
    // A token naming no organization, so that no tenant is found unless one is given.
    void SetUp() override {
        // The base set-up runs first, so that the config written after it, with the other token,
        // is the one the command finds.
        EngineTest::SetUp();
        write_config(engine_.base_url(), "", oidc_issuer::unsigned_jwt(R"({"sub":"bob"})"));
    }
    // Returns the path as text, to be used both as an argument and inside the expected error
    // messages. The extension given in the name matters, because it decides whether the command
    // reads the file as JSON or YAML.
    std::string file(const std::string& name, const std::string& text) {
        const auto path = home_.path() / name;
        write_file(path, text);
        return path.string();
    }
    // The body of the one request the engine received.
    std::string sent_body() const {
        const auto entries = log();
        // Any count other than one yields a text such as "<2 requests>", which equals no expected
        // body. The comparison then fails and shows the count. A test that runs the command twice
        // can use this only if one of the runs sends nothing.
        return entries.size() == 1 ? entries[0].body
                                   : "<" + std::to_string(entries.size()) + " requests>";
    }
};

TEST_F(Calculate, ParametersTakeTheLastWordAndValuesReadAsJsonWhenTheyAreJson) {
    const std::string calc = file("calc.json", CALCULATION);
    const std::string params = file("params.yaml", "a: 2\nlist: [1, two]\n");
    // `a` is 1 in the calculation, 2 in the file and 3 in --set, and 3 is sent. A --set argument
    // is split at its first `=`, so `f=x=y` gives "x=y" and `=z` has an empty key. The value is
    // JSON if all of it parses: `10` is a number, `"q"` loses its quotes, and spaces around `[1,
    // 2]` do no harm. `alice` and `1 2` do not parse and are kept as strings.
    const RunResult result =
        zinthctl({"calculate", "-f",    calc,    "--params-file", params,    "--format", "json",
                  "--set",     "a=3",   "--set", "c=10",          "--set",   "d=true",   "--set",
                  "e=alice",   "--set", "f=x=y", "--set",         "g=\"q\"", "--set",    "h=1 2",
                  "--set",     "=z",    "--set", "i= [1, 2] "});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // The merged parameters are in key order, with the empty key first, while the calculation's
    // own fields stay in the order they have in the file.
    EXPECT_EQ(sent_body(),
              R"({"graph_nodes":[],"target_node_name":"total","params":{"":"z","a":3,"b":1,"c":10,)"
              R"("d":true,"e":"alice","f":"x=y","g":"q","h":"1 2","i":[1,2],"list":[1,"two"]},)"
              R"("output":null})");
    const auto request = log().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/v1/calculate/single");
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    // No tenant was given or found, so the header reads as empty and the answer below has null for
    // the tenant.
    EXPECT_EQ(request.header("X-Tenant-Id"), "");
    EXPECT_EQ(result.out, R"({"target":"total","tenant":null,"params":{"":"z","a":3,"b":1,"c":10,)"
                          R"("d":true,"e":"alice","f":"x=y","g":"q","h":"1 2","i":[1,2],)"
                          R"("list":[1,"two"]},"rows":[{"value":42}]})"
                          "\n");
}

TEST_F(Calculate, TheParameterFileOverridesTheCalculationFile) {
    const std::string calc = file("calc.json", CALCULATION);
    // The key is repeated on purpose: within the JSON file the last value wins, so 5 is sent, not
    // 2, and it replaces the 1 of the calculation. An ASSERT guards the run because its body is
    // examined next.
    const std::string params = file("p.json", R"({"a":2,"a":5})");
    ASSERT_EQ(zinthctl({"calculate", "-f", calc, "--params-file", params}).status, 0);
    EXPECT_EQ(
        sent_body(),
        R"({"graph_nodes":[],"target_node_name":"total","params":{"a":5,"b":1},"output":null})");
}

TEST_F(Calculate, EveryResultFormatAsksForItsTypeAndPrintsTheAnswerUnchanged) {
    const std::string calc = file("calc.yaml", "graph_nodes: []\ntarget_node_name: t\n");
    const struct {
        std::string format;
        std::string accept;
        std::string out;
    } cases[] = {
        {"table", "text/plain", "+---+\n| t |\n+---+\n| 42 |\n+---+\n"},
        {"csv", "text/csv", "t\n42\n"},
        {"parquet", "application/parquet", std::string("PAR1\xff\x00\x15\x04PAR1", 12)},
    };
    for (const auto& c : cases) {
        // Without this, log().at(0) would still be the request of the first format.
        clear_log();
        const RunResult result =
            zinthctl({"calculate", "-f", calc, "--format", c.format, "-t", "t1"});
        EXPECT_EQ(result.out, c.out) << c.format;
        EXPECT_EQ(result.status, 0) << result.err;
        const auto request = log().at(0);
        EXPECT_EQ(request.header("Accept"), c.accept);
        EXPECT_EQ(request.header("X-Tenant-Id"), "t1");
    }
}

TEST_F(Calculate, TextAnswersGetOneFinalLineFeedAndMustBeUtf8) {
    const std::string calc = file("calc.json", CALCULATION);
    const struct {
        std::string body;
        std::string out;
    } cases[] = {{"", "\n"}, {"a,b\n1,2\n", "a,b\n1,2\n"}, {"a,b\n1,2", "a,b\n1,2\n"}};
    // With a status and a body set, the engine gives that body in place of a calculated result.
    ASSERT_TRUE(set_option("status", "200"));
    for (const auto& c : cases) {
        ASSERT_TRUE(set_option("body", c.body));
        const RunResult result = zinthctl({"calculate", "-f", calc, "--format", "csv"});
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.status, 0);
    }
    // The bad byte follows two good ones, hence index 2. The answer is checked as a whole before
    // printing, so not even "ok" comes out.
    ASSERT_TRUE(set_option("body", "ok\xff"));
    const RunResult invalid = zinthctl({"calculate", "-f", calc});
    EXPECT_EQ(invalid.out, "");
    EXPECT_EQ(invalid.err,
              "Error: I/O error: invalid UTF-8 in response: invalid utf-8 sequence of 1 bytes from "
              "index 2\n");
    EXPECT_EQ(invalid.status, 1);
}

TEST_F(Calculate, StandardInputIsTriedAsJsonThenYamlAndTheTargetCanBeReplaced) {
    // The text is no JSON, so it is read as YAML. The replaced target shows both in the request
    // and in the column heading of the answer. The input has no `output`, yet the request sends it
    // as null.
    const RunResult yaml =
        zinthctl({"calculate", "-f", "-", "--target", "other", "--format", "csv"},
                 "graph_nodes: []\ntarget_node_name: t\nparams: {x: 1}\n");
    EXPECT_EQ(yaml.out, "other\n42\n");
    EXPECT_EQ(sent_body(),
              R"({"graph_nodes":[],"target_node_name":"other","params":{"x":1},"output":null})");

    // The bracket is never closed, so neither reader accepts the text, and the message names both
    // formats.
    const RunResult garbage = zinthctl({"calculate", "-f", "-"}, "[not: json");
    EXPECT_TRUE(
        garbage.err.starts_with("Error: I/O error: failed to parse stdin as JSON or YAML: "))
        << garbage.err;
    EXPECT_EQ(garbage.status, 1);
}

// A number beyond the range of a double is refused with its position wherever it is written,
// in JSON or YAML, and nothing is sent. Standard input that is JSON keeps the JSON reader's
// verdict: it is read as YAML only when it is no JSON at all.
TEST_F(Calculate, ANumberBeyondADoubleIsRefusedWithItsPositionAndNothingIsSent) {
    const std::string calc = file("calc.json", CALCULATION);
    const std::string yaml_params = file("p.yaml", "a: 1\np: 1e400\n");
    const std::string json_params = file("p.json", "{\"a\": 1,\n \"p\": [-1e400]}");
    // The largest double is about 1.7976931348623157e308. This literal lies more than half a step
    // above it, so it would round to infinity; it tests the edge, where 1e400 is far outside.
    const std::string yaml_calc = file(
        "c.yaml", "graph_nodes: []\ntarget_node_name: t\nparams:\n  p: 1.7976931348623159e308\n");
    const std::string json_stdin =
        R"({"graph_nodes":[],"target_node_name":"t","params":{"p":1e400}})";
    // Columns count from 1 and point at the first character of the number, a minus sign included:
    // in ` "p": [-1e400]` that is column 8. For --set the count starts at the value, not at the
    // key, so the column is 1. There the number is an error and does not fall back to being a
    // string, as `alice` does.
    const struct {
        std::vector<std::string> args;
        std::string in;
        std::string err;
    } cases[] = {
        {{"calculate", "-f", calc, "--params-file", yaml_params},
         "",
         "Error: I/O error: failed to parse params YAML from " + yaml_params +
             ": number out of range at line 2 column 4\n"},
        {{"calculate", "-f", calc, "--params-file", json_params},
         "",
         "Error: I/O error: failed to parse params JSON from " + json_params +
             ": number out of range at line 2 column 8\n"},
        {{"calculate", "-f", yaml_calc},
         "",
         "Error: I/O error: failed to parse YAML from " + yaml_calc +
             ": number out of range at line 4 column 6\n"},
        {{"calculate", "-f", "-"},
         json_stdin,
         "Error: I/O error: failed to parse JSON from stdin: number out of range at line 1 "
         "column 56\n"},
        {{"calculate", "-f", "-"},
         "graph_nodes: []\ntarget_node_name: t\nparams: {p: -1e400}\n",
         "Error: I/O error: failed to parse stdin as JSON or YAML: number out of range at line 3 "
         "column 13\n"},
        {{"calculate", "-f", calc, "--set", "p=1e400"},
         "",
         "Error: missing argument: invalid --set value: p=1e400 (number out of range at line 1 "
         "column 1)\n"},
    };
    for (const auto& c : cases) {
        const RunResult result = zinthctl(c.args, c.in);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.status, 1);
    }
    EXPECT_TRUE(requests().empty());
}

// JSON on standard input that the JSON reader refuses for what it holds gets the JSON reader's
// message, not the one of a second reading as YAML.
TEST_F(Calculate, StandardInputThatIsJsonGetsTheJsonReadersVerdict) {
    // Well-formed JSON with a field missing. The position is that of the object lacking the field,
    // which starts at the first character.
    const RunResult missing = zinthctl({"calculate", "-f", "-"}, R"({"graph_nodes": []})");
    EXPECT_EQ(missing.err,
              "Error: I/O error: failed to parse JSON from stdin: missing field `target_node_name` "
              "at line 1 column 1\n");
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(requests().empty());
    // A repeated key is JSON, read as JSON reads it (YAML would refuse it).
    const RunResult repeated = zinthctl(
        {"calculate", "-f", "-"},
        R"({"graph_nodes":[],"target_node_name":"t","params":{"a":1,"a":2},"output":null})");
    EXPECT_EQ(repeated.status, 0) << repeated.err;
    // Holds because the first run sent nothing: the log has one entry, with the last value of the
    // repeated key.
    EXPECT_EQ(sent_body(),
              R"({"graph_nodes":[],"target_node_name":"t","params":{"a":2},"output":null})");
}

TEST_F(Calculate, FileProblemsAreIoErrorsAndABadSetSendsNothing) {
    const std::string calc = file("calc.json", CALCULATION);
    // The extension is matched by case: `.YAML` is not taken for YAML, so this file goes to the
    // JSON reader and fails there.
    const std::string upper = file("calc.YAML", "graph_nodes: []\ntarget_node_name: t\n");
    // Valid JSON, but parameters must be an object, so an array is refused.
    const std::string bad_params = file("p.json", "[1]");
    const struct {
        std::vector<std::string> args;
        std::string err_start;
    } cases[] = {
        {{"calculate", "-f", "/nonexistent/c.json"},
         "Error: I/O error: failed to read /nonexistent/c.json: No such file or directory (os "
         "error 2)\n"},
        {{"calculate", "-f", upper}, "Error: I/O error: failed to parse JSON from " + upper + ": "},
        {{"calculate", "-f", calc, "--params-file", "/nonexistent/p.yaml"},
         "Error: I/O error: failed to read params file /nonexistent/p.yaml: No such file or "
         "directory (os error 2)\n"},
        {{"calculate", "-f", calc, "--params-file", bad_params},
         "Error: I/O error: failed to parse params JSON from " + bad_params + ": "},
        {{"calculate", "-f", calc, "--set", "a=1", "--set", "nokey"},
         "Error: missing argument: invalid --set format: nokey (expected key=value)\n"},
    };
    // Just the start is compared, since some of these messages go on with the parser's own detail.
    // In the last case a good --set precedes the bad one, and still nothing is sent.
    for (const auto& c : cases) {
        const RunResult result = zinthctl(c.args);
        EXPECT_TRUE(result.err.starts_with(c.err_start)) << result.err;
        EXPECT_EQ(result.status, 1);
    }
    EXPECT_TRUE(requests().empty());
}

}  // namespace
}  // namespace e2e::resources

namespace e2e::resources {
namespace {

TEST_F(Calculate, AResultThatCannotBeWrittenIsAnIoError) {
    const std::string calc = file("calc.json", CALCULATION);
    RunOptions options;
    options.args = {"calculate", "-f", calc, "--format", "parquet"};
    // The program is started directly here, so HOME has to lead it to the test's config.
    options.env = environment({{"HOME", home_.path().string()}});
    // Writing to /dev/full fails with error 28, as a full disk would. The calculation itself has
    // succeeded by then, so the failure can only be noticed when the result is written. Both
    // Parquet bytes and text are tried, and either must end in status 1 instead of a silent loss.
    options.stdout_mode = StdoutMode::DevFull;
    const RunResult result = run(zinthctl_path(), options);
    EXPECT_EQ(result.err, "Error: I/O error: No space left on device (os error 28)\n");
    EXPECT_EQ(result.status, 1);
    options.args = {"calculate", "-f", calc, "--format", "csv"};
    const RunResult text = run(zinthctl_path(), options);
    EXPECT_EQ(text.err, "Error: I/O error: No space left on device (os error 28)\n");
    EXPECT_EQ(text.status, 1);
}

// On a terminal no answer may drive the terminal: control characters are escaped but for the
// line feeds and tabs of the layout, and Parquet bytes are refused before anything is sent.
// Into a file or a pipe the same answer is written unchanged.
TEST_F(Calculate, OnATerminalControlCharactersAreEscapedAndParquetIsRefused) {
    const std::string calc = file("calc.json", CALCULATION);
    // The literal is split because a hex escape takes in every hex digit that follows: `\x07b` and
    // `\x9b2` would each be read as one escape. The text holds an escape sequence that sets a
    // terminal's title, a carriage return, and a C1 control in its two-byte UTF-8 form.
    const std::string body =
        "a\x1b]0;owned\x07"
        "b\tc\r\n\xc2\x9b"
        "2J\n";
    ASSERT_TRUE(set_option("status", "200"));
    ASSERT_TRUE(set_option("body", body));
    RunOptions options;
    options.env = environment({{"HOME", home_.path().string()}});
    for (const std::string format : {"table", "csv", "json"}) {
        options.args = {"calculate", "-f", calc, "--format", format};
        const RunResult shown = run_on_terminal(zinthctl_path(), options);
        // The tab and line feeds pass through as they are, while the carriage return becomes a
        // visible `\r`, since it could move the cursor back over text already shown.
        EXPECT_EQ(shown.out, "a\\u{1b}]0;owned\\u{7}b\tc\\r\n\\u{9b}2J\n") << format;
        EXPECT_EQ(shown.err, "") << format;
        EXPECT_EQ(shown.status, 0) << format;
        // The same arguments without a terminal give the raw body, so the escaping depends on
        // where the output goes and not on the format.
        EXPECT_EQ(run(zinthctl_path(), options).out, body) << format;
    }
    // The runs above have filled the log; it must be empty for the check that the refusal comes
    // before any request.
    clear_log();
    options.args = {"calculate", "-f", calc, "--format", "parquet"};
    const RunResult parquet = run_on_terminal(zinthctl_path(), options);
    EXPECT_EQ(parquet.out, "");
    EXPECT_EQ(parquet.err,
              "Error: I/O error: refusing to write Parquet data to a terminal; redirect standard "
              "output to a file\n");
    EXPECT_EQ(parquet.status, 1);
    EXPECT_TRUE(requests().empty());
    // Away from the terminal the same Parquet command is accepted and writes the bytes as
    // received.
    EXPECT_EQ(run(zinthctl_path(), options).out, body);
}

}  // namespace
}  // namespace e2e::resources
