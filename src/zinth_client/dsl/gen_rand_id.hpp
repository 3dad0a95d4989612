// Generated names of the table-building layer: a prefix, "@" and 7 characters drawn from
// upper- and lower-case letters and digits.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zinth_client::dsl {

// A source of uniformly distributed 32-bit values.
using RandomSource = std::function<uint32_t()>;

std::string gen_rand_id(std::string_view prefix);

// Replaces the calling thread's random source while it lives (tests script the draws).
class ScopedRandomSource {
  public:
    explicit ScopedRandomSource(RandomSource source);
    ~ScopedRandomSource();
    ScopedRandomSource(const ScopedRandomSource&) = delete;
    ScopedRandomSource& operator=(const ScopedRandomSource&) = delete;

  private:
    RandomSource* previous_;
    RandomSource source_;
};

}  // namespace zinth_client::dsl
