// Helpers shared by the zinthctl tests: the values of completion candidates, records read from
// JSON text, and a session over an in-memory configuration with captured streams.
#pragma once

#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "api_types/calculation.hpp"
#include "codec/codec.hpp"
#include "zinthctl/completion/candidates.hpp"
#include "zinthctl/session.hpp"
#include "zinthctl_config/types.hpp"

namespace zinthctl_test {

// The values of `candidates`, in order, without their help texts.
inline std::vector<std::string> values_of(const zinthctl::completion::Candidates& candidates) {
    std::vector<std::string> values;
    for (const zinthctl::completion::Candidate& candidate : candidates)
        values.push_back(candidate.value);
    return values;
}

// `json` read as a T; throws, naming the text and the reader's message, when it is not one.
template <class T>
T parsed(const std::string& json) {
    auto value = codec::read_json_text<T>(json);
    if (!value) throw std::runtime_error(json + ": " + value.error().message);
    return std::move(*value);
}

// A session over an in-memory configuration, with captured streams.
struct SessionFixture {
    std::istringstream in;
    std::ostringstream out, err;

    zinthctl::Session session(zinthctl_config::ZinthCtlConfig config,
                              zinthctl::ConnectionFlags flags,
                              zinthctl::SessionOptions options = {}) {
        return zinthctl::Session(std::move(config), std::move(flags),
                                 zinthctl::fixed_environment({}), zinthctl::Console{in, out, err},
                                 options);
    }
};

// A configuration whose one context, "dev", is the current one.
inline zinthctl_config::ZinthCtlConfig one_context(zinthctl_config::ContextConfig context) {
    zinthctl_config::ZinthCtlConfig config;
    config.contexts.emplace("dev", std::move(context));
    config.current_context = "dev";
    return config;
}

}  // namespace zinthctl_test
