// zinthctl against numbers that are not finite (YAML's .nan, .inf and -.inf, and 1e400, beyond a
// double) where a manifest or a calculation expects a text, an integer, a boolean or a kind:
// refused with the value's name and its place, exit 1, nothing sent, never a crash.
#include <gtest/gtest.h>

#include "e2e/engine_support.hpp"

namespace e2e::resources {
namespace {

const std::string PREFIX = "Error: manifest parse error: document 1: ";

// A data view whose filter compares with the literal `literal`, on line 21.
std::string view_with_literal(const std::string& literal) {
    return "kind: DataView\nname: v\ntenant: t\ndefinition:\n  source_type: PythonSqlConnector\n"
           "  source_name: w\n  request: r\n  view_name: v\n  params: []\n  joinables: {}\n"
           "  param_dependencies: {}\n  local_nodes:\n    - name: p\n      spec:\n"
           "        type: Table\n        value_nodes: [[o, id]]\n        table_operations:\n"
           "          - Filter:\n              Greater:\n                - Value: {Node: q}\n"
           "                - Value: {Int: " +
           literal + "}\n";
}

std::string snowflake_with_port(const std::string& port) {
    return "kind: DataSource\nname: ds\ntenant: t\nconfig:\n  snowflake:\n    connection:\n"
           "      account: a\n      warehouse: w\n      database: d\n      user: u\n"
           "      host: h\n      port: " +
           port + "\n";
}

struct ManifestCase {
    std::string manifest;
    // What follows PREFIX on standard error; for 1e400 only the place, with which the message
    // must end.
    std::string message;
    bool whole_message = true;
};

class HostileNumbers : public EngineTest {
  protected:
    std::string file(const std::string& name, const std::string& text) {
        const auto path = home_.path() / name;
        write_file(path, text);
        return path.string();
    }
};

TEST_F(HostileNumbers, ANonFiniteNumberWhereAManifestExpectsAnotherTypeIsRefused) {
    const ManifestCase cases[] = {
        {"kind: Tenant\nname: t\ndisplayName: d\nactive: .nan\n",
         "invalid type: floating point `NaN`, expected a boolean at line 4 column 9, near "
         "\"active: .nan\"\n"},
        {"kind: Tenant\nname: t\ndisplayName: d\nactive: .inf\n",
         "invalid type: floating point `inf`, expected a boolean at line 4 column 9, near "
         "\"active: .inf\"\n"},
        {"kind: Tenant\nname: -.inf\ndisplayName: d\n",
         "invalid type: floating point `-inf`, expected a string at line 2 column 7, near "
         "\"name: -.inf\"\n"},
        {"kind: .NaN\nname: t\ndisplayName: d\n",
         "invalid type: floating point `NaN`, expected variant identifier at line 1 column 7, "
         "near \"kind: .NaN\"\n"},
        {snowflake_with_port("-.inf"),
         "invalid type: floating point `-inf`, expected u16 at line 12 column 13, near \"port: "
         "-.inf\"\n"},
        {view_with_literal(".nan"),
         "Error deserializing Table: invalid type: floating point `NaN`, expected i64 at line 15 "
         "column 9, near \"type: Table\"\n"},
        {view_with_literal(".inf"),
         "Error deserializing Table: invalid type: floating point `inf`, expected i64 at line 15 "
         "column 9, near \"type: Table\"\n"},
        // Beyond a double: refused at its place.
        {"kind: Tenant\nname: t\ndisplayName: d\nactive: 1e400\n",
         " at line 4 column 9, near \"active: 1e400\"\n", false},
        {"kind: Tenant\nname: 1e400\ndisplayName: d\n",
         " at line 2 column 7, near \"name: 1e400\"\n", false},
        {"kind: -1e400\nname: t\ndisplayName: d\n", " at line 1 column 7, near \"kind: -1e400\"\n",
         false},
        {snowflake_with_port("1e400"), " at line 12 column 13, near \"port: 1e400\"\n", false},
    };
    for (const ManifestCase& c : cases) {
        const std::string path = file("m.yaml", c.manifest);
        for (const RunResult& result : {zinthctl({"apply", "--dry-run", "-f", path}),
                                        zinthctl({"apply", "--dry-run", "-f", "-"}, c.manifest),
                                        zinthctl({"apply", "-f", path})}) {
            EXPECT_EQ(result.signal, 0) << c.manifest;
            EXPECT_EQ(result.status, 1) << c.manifest << result.err;
            EXPECT_EQ(result.out, "") << c.manifest;
            if (c.whole_message) {
                EXPECT_EQ(result.err, PREFIX + c.message) << c.manifest;
            } else {
                EXPECT_TRUE(result.err.starts_with(PREFIX)) << result.err;
                EXPECT_TRUE(result.err.ends_with(c.message)) << result.err;
            }
        }
    }
    EXPECT_TRUE(requests().empty());
}

TEST_F(HostileNumbers, ANonFiniteNumberWhereACalculationExpectsAnIntegerIsRefused) {
    const std::string head =
        "graph_nodes:\n  - name: n\n    spec:\n      type: Table\n      value_nodes: [[o, id]]\n"
        "      table_operations:\n        - Filter:\n            Greater:\n"
        "              - Value: {Node: q}\n              - Value: {Int: ";
    const std::string tail = "}\ntarget_node_name: n\nparams: {}\noutput: null\n";
    struct Case {
        std::string literal;
        std::string found;  // empty: beyond a double, only that a place is named
    } cases[] = {{".nan", "`NaN`"}, {".inf", "`inf`"}, {"-.inf", "`-inf`"}, {"1e400", ""}};
    for (const Case& c : cases) {
        const std::string request = file("r.yaml", head + c.literal + tail);
        const RunResult result = zinthctl({"calculate", "-t", "acme", "-f", request});
        EXPECT_EQ(result.signal, 0) << c.literal;
        EXPECT_EQ(result.status, 1) << c.literal << result.err;
        EXPECT_EQ(result.out, "") << c.literal;
        const std::string failed = "Error: I/O error: failed to parse YAML from " + request + ": ";
        if (c.found.empty()) {
            EXPECT_TRUE(result.err.starts_with(failed)) << result.err;
            EXPECT_NE(result.err.find(" at line "), std::string::npos) << result.err;
        } else {
            EXPECT_EQ(result.err, failed +
                                      "Error deserializing Table: invalid type: floating point " +
                                      c.found + ", expected i64 at line 4 column 7\n")
                << c.literal;
        }
    }
    EXPECT_TRUE(requests().empty());
}

}  // namespace
}  // namespace e2e::resources
