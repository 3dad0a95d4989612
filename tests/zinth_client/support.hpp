// The codec's read helpers for the data-view model, with "@" standing for a small expression
// in the JSON texts of read cases.
#pragma once

#include <string>

#include "codec/read_support.hpp"

namespace test {

using codec_test::error_of;
using codec_test::expect_round_trips;
using codec_test::read;
using codec_test::ReadCase;
using codec_test::reread;
using codec_test::tree;

inline std::string with_operand(std::string json) {
    static constexpr std::string_view OPERAND = R"({"RowNumber":{"offset":0}})";
    for (size_t at; (at = json.find('@')) != std::string::npos;) json.replace(at, 1, OPERAND);
    return json;
}

// Each case's texts with every @ written out.
template <class T>
void expect_reads(std::initializer_list<ReadCase> cases) {
    codec_test::expect_reads<T>(cases, with_operand);
}

}  // namespace test
