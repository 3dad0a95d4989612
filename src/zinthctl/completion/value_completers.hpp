// The value completers that the command table names, and how they find the context and the
// tenant at completion time: from the raw argument list, then the environment, then the
// configuration file. `--server`, `--token`, ZINTHCTL_SERVER and ZINTHCTL_TOKEN are never
// consulted while completing, and nothing here writes the configuration.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zinthctl/cli/table.hpp"
#include "zinthctl/completion/candidates.hpp"
#include "zinthctl/env.hpp"
#include "zinthctl_config/types.hpp"

namespace zinthctl::completion {

// What the completers may look at besides the word: the whole raw argument list of the
// process (program name, "--" and every typed word), the environment and the folder that
// relative paths start from.
struct LineContext {
    std::span<const std::string> args;
    const Environment& env;
    std::filesystem::path folder;
};

// The value of a flag in the raw argument list: the first argument that is `long_flag=VALUE`,
// or `long_flag` / `short_flag` followed by any argument, decides; nothing when none matches
// or the flag is the last argument. Arguments that are not UTF-8 match no form.
std::optional<std::string> extract_arg(std::span<const std::string> args,
                                       std::string_view long_flag,
                                       std::string_view short_flag = {});

// The context completion works with: --context on the line, else ZINTHCTL_CONTEXT, else the
// configuration's current or only context.
struct CompletionContext {
    std::string name;
    zinthctl_config::ContextConfig settings;
};
std::optional<CompletionContext> resolve_context(const LineContext& line);

// The tenant: --tenant/-t on the line, else ZINTHCTL_TENANT (an empty value counts), else the
// context's defaultTenant. Never taken from a token's claims.
std::optional<std::string> default_tenant(const LineContext& line);

// Candidates of one completer for `word`; no completer ever reports an error.
Candidates complete_value(cli::Completer completer, std::string_view word, const LineContext& line);

}  // namespace zinthctl::completion
