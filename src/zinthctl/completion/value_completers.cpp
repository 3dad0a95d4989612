#include "zinthctl/completion/value_completers.hpp"

#include "zinthctl_config/resolve.hpp"
#include "zinthctl_config/store.hpp"

namespace zinthctl::completion {

namespace {

std::optional<std::string> utf8_variable(const Environment& env, std::string_view name) {
    auto value = env(name);
    if (!value || !usable_word(*value)) return std::nullopt;
    return value;
}

std::optional<zinthctl_config::ZinthCtlConfig> load_config() {
    const auto dir = zinthctl_config::config_dir();
    if (!dir) return std::nullopt;
    auto config = zinthctl_config::load_config_from(*dir);
    if (!config) return std::nullopt;
    return std::move(*config);
}

}  // namespace

std::optional<std::string> extract_arg(std::span<const std::string> args,
                                       std::string_view long_flag, std::string_view short_flag) {
    const std::string prefix = std::string(long_flag) + "=";
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!usable_word(arg)) continue;
        if (arg.starts_with(prefix)) return arg.substr(prefix.size());
        if (arg == long_flag || (!short_flag.empty() && arg == short_flag)) {
            if (i + 1 == args.size() || !usable_word(args[i + 1])) return std::nullopt;
            return args[i + 1];
        }
    }
    return std::nullopt;
}

std::optional<CompletionContext> resolve_context(const LineContext& line) {
    const auto config = load_config();
    if (!config) return std::nullopt;
    std::optional<std::string> name = extract_arg(line.args, "--context");
    if (!name) name = utf8_variable(line.env, "ZINTHCTL_CONTEXT");
    const auto resolved = zinthctl_config::resolve_context(name, *config);
    if (!resolved) return std::nullopt;
    return CompletionContext{resolved->name, resolved->settings->clone()};
}

std::optional<std::string> default_tenant(const LineContext& line) {
    if (auto tenant = extract_arg(line.args, "--tenant", "-t")) return tenant;
    if (auto tenant = utf8_variable(line.env, "ZINTHCTL_TENANT")) return tenant;
    const auto context = resolve_context(line);
    if (!context) return std::nullopt;
    return context->settings.default_tenant;
}

Candidates complete_value(cli::Completer completer, std::string_view word,
                          const LineContext& line) {
    switch (completer) {
        case cli::Completer::None:
            return {};
        case cli::Completer::Files:
            return complete_paths(word, line.folder, false);
        case cli::Completer::FilesOrStdin:
            return complete_paths(word, line.folder, true);
        case cli::Completer::ConfigKeys:
            return complete_config_keys(word);
        case cli::Completer::ContextNames:
            return complete_context_names(word);
        case cli::Completer::TenantNames:
        case cli::Completer::DataSourceNames:
        case cli::Completer::DataViewNames:
        case cli::Completer::OutputNames:
            return {};
    }
    return {};
}

}  // namespace zinthctl::completion
