#include "codec/yaml_flow_depth.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace codec::detail {
namespace {

// The scan alone, with a small bound: where it stops, or that it lets the text through.
TEST(YamlFlowDepth, StopsAtTheFirstOpeningBeyondTheBound) {
    const std::pair<std::string, size_t> cases[] = {
        {"[[[[", 3},
        {"{{{{", 3},
        {"[\n[\n[\n[\n", 6},
        {"{a: {b: {c: {", 12},
        {"k: [[[[", 6},
        {"- - [[[[", 7},
        {"&a[[[[", 5},                  // a property ends at a flow indicator
        {"[it's, [[[", 9},              // a quote inside a plain scalar starts nothing
        {"[a]\n---\n[[[[", 11},         // a later document
        {"x: |\n  [[[[\ny: [[[[", 18},  // after a block scalar
        {"[\"a\\\"]\", [[[", 11},       // an escaped quote does not end the scalar
        {"['a'']', [[[", 11},           // nor does a doubled one
        {"{\"k\":[[[", 7},
        // Every line break libfyaml takes ends a comment, a block scalar's header or a line.
        {"a: x\r[[[[", 8},
        {"a: |\r[[[[", 8},
        {"# c\xE2\x80\xA8[[[[", 9},
        {"\xEF\xBB\xBF[[[[", 6},  // a value right after a quoted key
    };
    for (const auto& [text, offset] : cases) {
        EXPECT_EQ(find_deep_flow(text, 3), offset) << text;
    }
}

TEST(YamlFlowDepth, LetsThroughBracketsThatOpenNothing) {
    const std::string cases[] = {
        "[[[]]]\n[[[]]]\n",
        "k: [[[x]]]\n",  // no more openings than the bound: let through without a scan
        "a: \"[[[[\"\nb: '[[[['\n",
        "a: x[[[[\n",
        "a: some text\n  [[[[ goes on\n",
        "- - text\n    {{{{\n",
        "# [[[[\na: 1 # {{{{\n",
        "a: |\n  [[[[\n\n  {{{{\nb: >-\n   [[[[\n",
        "--- |\n[[[[\n...\n",
        "[\"[[[[\", '[[[[', {\"k\":\"[[[[\"}]\n",
        "[a, # [[[[\n b]\n",
        "a: |\r\n  [[[[\r\n\r\n  {{{{\r\nb: 1\r\n",
        "a: text\xE2\x80\xA8  [[[[\n",
    };
    for (const std::string& text : cases) {
        EXPECT_EQ(find_deep_flow(text, 3), NO_DEEP_FLOW) << text;
    }
}

}  // namespace
}  // namespace codec::detail
