// Printed JSON against the stand-in engine: characters that a terminal acts on or that
// reorder the text shown reach the terminal escaped, and the escapes read back the same.
#include <gtest/gtest.h>

#include "codec/json.hpp"
#include "e2e/engine_support.hpp"

namespace e2e::resources {
namespace {

class JsonOutput : public EngineTest {};

// A display name holding a C1 control sequence introducer, a next-line control, a right-to-left
// override and a left-to-right isolate, beside ordinary non-ASCII text.
const std::string HOSTILE =
    "caf\xc3\xa9 \xc2\x9b"
    "31m\xc2\x85\xe2\x80\xae"
    "fdp.exe\xe2\x81\xa6x";
const std::string PRINTED = "caf\xc3\xa9 \\u009b31m\\u0085\\u202efdp.exe\\u2066x";

TEST_F(JsonOutput, C1ControlsAndBidirectionalFormattingAreEscaped) {
    seed_tenant("t1", HOSTILE);
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"get", "tenants", "t1"},
         "{\n  \"kind\": \"Tenant\",\n  \"name\": \"t1\",\n  \"displayName\": \"" + PRINTED +
             "\",\n  \"active\": true\n}\n"},
        {{"-o", "json", "get", "tenants", "t1"},
         "{\n  \"kind\": \"Tenant\",\n  \"name\": \"t1\",\n  \"displayName\": \"" + PRINTED +
             "\",\n  \"active\": true\n}\n"},
        {{"-o", "json", "get", "tenants"},
         "[\n  {\n    \"kind\": \"Tenant\",\n    \"name\": \"t1\",\n    \"displayName\": \"" +
             PRINTED + "\",\n    \"active\": true\n  }\n]\n"},
    };
    for (const auto& c : cases) {
        const RunResult result = zinthctl(c.args);
        EXPECT_EQ(result.out, c.out) << c.args.back();
        EXPECT_EQ(result.status, 0) << result.err;
        codec::Document printed;
        codec::TextError error;
        ASSERT_TRUE(codec::read_json(result.out, printed, error)) << error.describe();
        codec::ValueRef tenant = printed.root();
        if (tenant.is_list()) tenant = *tenant.items().begin();
        EXPECT_EQ(tenant.find("displayName").as_text(), HOSTILE);
    }
}

}  // namespace
}  // namespace e2e::resources
