#include "http/url.hpp"

#include <gtest/gtest.h>

namespace {

struct Case {
    std::string_view value;
    std::string_view segment;
};

TEST(PathSegment, KeepsUnreservedBytesAndEncodesEveryOther) {
    for (const Case& c : std::initializer_list<Case>{
             {"t1", "t1"},
             {"Az09-._~", "Az09-._~"},
             {"a/b", "a%2Fb"},
             {"a b", "a%20b"},
             {"what?x=1#frag", "what%3Fx%3D1%23frag"},
             {"100%", "100%25"},
             {"caf\xC3\xA9", "caf%C3%A9"},
             {"\x01\x7F\xFF", "%01%7F%FF"},
             {"+:@!$&'()*,;=", "%2B%3A%40%21%24%26%27%28%29%2A%2C%3B%3D"},
             {"a.b", "a.b"},
             {".hidden", ".hidden"},
             {"...x", "...x"},
             {"", ""},
         }) {
        EXPECT_EQ(http::path_segment(c.value), c.segment) << c.value;
    }
}

TEST(PathSegment, DotSegmentsCannotClimbThePath) {
    EXPECT_EQ(http::path_segment("."), "%2E");
    EXPECT_EQ(http::path_segment(".."), "%2E%2E");
    EXPECT_EQ(http::path_segment("..."), "%2E%2E%2E");
}

}  // namespace
