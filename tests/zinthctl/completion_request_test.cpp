/*
 * Checks that the COMPLETE environment variable asks for completion unless it is unset, empty or
 * exactly "0".
 */
#include <gtest/gtest.h>

#include "zinthctl/completion/request.hpp"

namespace zinthctl::completion {
namespace {

TEST(CompletionRequest, OnlyANonEmptyValueOtherThanZeroAsks) {
    EXPECT_FALSE(completion_requested(fixed_environment({})));
    EXPECT_FALSE(completion_requested(fixed_environment({{"COMPLETE", ""}})));
    EXPECT_FALSE(completion_requested(fixed_environment({{"COMPLETE", "0"}})));
    EXPECT_TRUE(completion_requested(fixed_environment({{"COMPLETE", "bash"}})));
    // The value is compared as text, not as a number, so "00" still asks.
    EXPECT_TRUE(completion_requested(fixed_environment({{"COMPLETE", "00"}})));
}

}  // namespace
}  // namespace zinthctl::completion
