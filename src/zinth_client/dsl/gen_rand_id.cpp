/*
 * Draws name suffixes from a per-thread engine, or from a scripted source while one is installed.
 */
#include "zinth_client/dsl/gen_rand_id.hpp"

#include <random>

namespace zinth_client::dsl {

namespace {

constexpr std::string_view ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int ID_LENGTH = 7;

thread_local RandomSource* scripted_source = nullptr;

uint32_t draw() {
    if (scripted_source) return (*scripted_source)();
    thread_local std::mt19937 engine{std::random_device{}()};
    return static_cast<uint32_t>(engine());
}

}  // namespace

std::string gen_rand_id(std::string_view prefix) {
    std::string id(prefix);
    id.push_back('@');
    for (int i = 0; i < ID_LENGTH; ++i) {
        // The top 6 bits give 0 to 63; 62 and 63 are drawn again, which keeps all 62 characters
        // equally likely.
        uint32_t index = draw() >> 26;
        while (index >= ALPHABET.size()) index = draw() >> 26;
        id.push_back(ALPHABET[index]);
    }
    return id;
}

ScopedRandomSource::ScopedRandomSource(RandomSource source)
    : previous_(scripted_source), source_(std::move(source)) {
    // Points into this object, so nested scopes must end in reverse order.
    scripted_source = &source_;
}

ScopedRandomSource::~ScopedRandomSource() {
    scripted_source = previous_;
}

}  // namespace zinth_client::dsl
