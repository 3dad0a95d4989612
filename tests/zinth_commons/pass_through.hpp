// Test programs that include this run in pass-through mode, as the program does: secrets
// are written and read as the text they hold.
#pragma once

#include <gtest/gtest.h>

#include "zinth_commons/encryption.hpp"

namespace zinth_commons::testing {

class PassThroughEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        zinth_commons::encryption::set_encryption_mode(
            zinth_commons::encryption::MODE_PASS_THROUGH);
    }
};

// One registration per test program, however many files include this.
inline const auto* const PASS_THROUGH =
    ::testing::AddGlobalTestEnvironment(new PassThroughEnvironment);

}  // namespace zinth_commons::testing
