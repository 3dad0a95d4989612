// zinthctl against hostile YAML: a sequence or mapping key at any position of a map, in a
// manifest given as a file or on standard input and in a parameter file, reads as it does
// anywhere else (skipped under a key nobody reads, refused by the record that reads it) and
// never ends the program.
#include <gtest/gtest.h>

#include "e2e/engine_support.hpp"

namespace e2e::resources {
namespace {

const std::string CALCULATION =
    R"({"graph_nodes":[],"target_node_name":"total","params":{},"output":null})";

// The positions around the one where a map starts finding repeated keys through a hash set.
const int POSITIONS[] = {1, 2, 15, 16, 17, 40};

// `position - 1` entries "kN: 1" indented by `indent`, the sequence key "? [a]" with its
// value, then one more key.
std::string map_with_sequence_key(int position, const std::string& indent) {
    std::string text;
    for (int k = 1; k < position; ++k) text += indent + "k" + std::to_string(k) + ": 1\n";
    return text + indent + "? [a]\n" + indent + ": b\n" + indent + "z: 1\n";
}

class HostileYaml : public EngineTest {
  protected:
    std::string file(const std::string& name, const std::string& text) {
        const auto path = home_.path() / name;
        write_file(path, text);
        return path.string();
    }
    // The same manifest through a file and through standard input; both must give `status`,
    // `out` and `err`.
    void expect_apply(const std::string& manifest, int status, const std::string& out,
                      const std::string& err, const std::string& trace) {
        const std::string path = file("m.yaml", manifest);
        for (const RunResult& result : {zinthctl({"apply", "--dry-run", "-f", path}),
                                        zinthctl({"apply", "--dry-run", "-f", "-"}, manifest)}) {
            EXPECT_EQ(result.signal, 0) << trace;
            EXPECT_EQ(result.status, status) << trace << "\n" << result.err;
            EXPECT_EQ(result.out, out) << trace;
            EXPECT_EQ(result.err, err) << trace;
        }
    }
};

TEST_F(HostileYaml, AContainerKeyUnderAKeyNobodyReadsIsSkippedAtAnyPosition) {
    for (int position : POSITIONS) {
        expect_apply(
            "kind: Tenant\nname: t\ndisplayName: d\nx:\n" + map_with_sequence_key(position, "  "),
            0, "Dry run \u2014 1 manifest(s) parsed:\n  tenant/t (create-or-update)\n", "",
            "position " + std::to_string(position));
    }
    EXPECT_TRUE(requests().empty());
}

TEST_F(HostileYaml, AContainerKeyOfAManifestIsRefusedAtAnyPosition) {
    for (int position : POSITIONS) {
        if (position == 1) continue;  // "kind" comes first
        // The key stands on line `position`.
        expect_apply("kind: Tenant\n" + map_with_sequence_key(position - 1, ""), 1, "",
                     "Error: manifest parse error: document 1: invalid type: sequence, expected "
                     "field identifier at line " +
                         std::to_string(position) + " column 3, near \"? [a]\"\n",
                     "position " + std::to_string(position));
    }
    EXPECT_TRUE(requests().empty());
}

TEST_F(HostileYaml, AContainerKeyOfAParameterFileIsRefusedAtAnyPosition) {
    const std::string calc = file("calc.json", CALCULATION);
    for (int position : POSITIONS) {
        const std::string params = file("x.yaml", map_with_sequence_key(position, ""));
        const RunResult result = zinthctl({"calculate", "-f", calc, "--params-file", params});
        const std::string trace = "position " + std::to_string(position);
        EXPECT_EQ(result.signal, 0) << trace;
        EXPECT_EQ(result.status, 1) << trace;
        EXPECT_EQ(result.out, "") << trace;
        EXPECT_EQ(result.err,
                  "Using tenant 'acme' from JWT (single organization)\n"
                  "Error: I/O error: failed to parse params YAML from " +
                      params + ": invalid type: sequence, expected a string at line " +
                      std::to_string(position) + " column 3\n")
            << trace;
    }
    EXPECT_TRUE(requests().empty());
}

// A keep-chomped block scalar that ends the file, or a document that "---" ends, is sent with
// every line break it keeps, as it is before another key.
TEST_F(HostileYaml, AKeepChompedBlockScalarEndingADocumentIsSentWithItsBreaks) {
    const struct {
        std::string text;
        std::string sent;  // the display name as JSON
    } cases[] = {
        {"displayName: |+\n  a\n\n\n", R"("a\n\n\n")"},
        {"displayName: |+\n  a\n", R"("a\n")"},
        {"displayName: >+\n  a\n  b\n\n", R"("a b\n\n")"},
    };
    int tenant = 0;
    for (const auto& c : cases) {
        for (const std::string& after : {std::string(), std::string("---\n")}) {
            clear_log();
            const std::string name = "t" + std::to_string(++tenant);
            const std::string manifest = "kind: Tenant\nname: " + name + "\n" + c.text + after;
            const RunResult result = zinthctl({"apply", "-f", file("m.yaml", manifest)});
            EXPECT_EQ(result.status, 0) << manifest << "\n" << result.err;
            EXPECT_EQ(requests(), (std::vector<std::string>{
                                      "GET /api/v1/admin/tenants/" + name,
                                      R"(POST /api/v1/admin/tenants {"name":")" + name +
                                          R"(","displayName":)" + c.sent + "}",
                                  }))
                << manifest;
        }
    }
}

// A parameter whose description is an empty block scalar, followed by another of its keys,
// is applied with the empty description and that key, whatever the block's header.
TEST_F(HostileYaml, AnEmptyBlockScalarBeforeASiblingKeyIsAppliedAsTheEmptyText) {
    seed_tenant("t1");
    int view = 0;
    for (const std::string header : {"|", ">", "|-", ">+"}) {
        const std::string name = "v" + std::to_string(++view);
        const std::string manifest =
            "kind: DataView\nname: " + name +
            "\ntenant: t1\ndefinition:\n"
            "  source_type: PythonSqlConnector\n  source_name: warehouse\n  request: select 1\n"
            "  view_name: v1\n  params:\n    - name: p\n      description: " +
            header + "\n      optional: true\n";
        clear_log();
        const RunResult result = zinthctl({"apply", "-f", file("m.yaml", manifest)});
        EXPECT_EQ(result.err, "") << header;
        EXPECT_EQ(result.status, 0) << header;
        const auto sent = requests();
        ASSERT_EQ(sent.size(), 2u) << header;
        EXPECT_NE(sent[1].find(R"("params":[{"name":"p","optional":true,"description":""}])"),
                  std::string::npos)
            << sent[1];
    }
}

// A number beyond the range of a double in a manifest is refused with its position, in the dry
// run and for real, and nothing is sent. Under a parameter, which may be a name or a definition,
// the refusal is the one of every definition that does not read, at the parameter.
TEST_F(HostileYaml, ANumberBeyondADoubleInAManifestIsRefusedWithItsPosition) {
    for (const std::string number : {"1e400", "-1e400", "1.7976931348623159e308"}) {
        const std::string manifest =
            "kind: DataView\nname: v1\ntenant: t1\ndefinition:\n"
            "  source_type: PythonSqlConnector\n  source_name: warehouse\n  request: select 1\n"
            "  view_name: v1\n  params:\n    - name: p\n      default: " +
            number + "\n";
        expect_apply(manifest, 1, "",
                     "Error: manifest parse error: document 1: data did not match any variant of "
                     "untagged enum ParamSpec at line 10 column 7, near \"- name: p\"\n",
                     number);
        const RunResult result = zinthctl({"apply", "-f", file("m.yaml", manifest)});
        EXPECT_EQ(result.status, 1) << number;
        // Where a value is read in place, the refusal names the number and its place.
        const std::string tenant =
            "kind: Tenant\nname: t1\ndisplayName: T\nactive: " + number + "\n";
        expect_apply(tenant, 1, "",
                     "Error: manifest parse error: document 1: number out of range at line 4 "
                     "column 9, near \"active: " +
                         number + "\"\n",
                     number);
    }
    EXPECT_TRUE(requests().empty());
}

}  // namespace
}  // namespace e2e::resources
