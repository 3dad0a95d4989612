#include "zinthctl/completion/candidates.hpp"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "zinth_commons/utf8.hpp"
#include "zinthctl/cli/table.hpp"
#include "zinthctl_config/store.hpp"

namespace zinthctl::completion {

bool usable_word(std::string_view word) {
    return zinth_commons::utf8::is_valid(word);
}

Candidates matching(std::span<const std::string_view> names, std::string_view word) {
    Candidates offered;
    for (const std::string_view name : names) {
        if (name.starts_with(word)) offered.push_back({std::string(name), ""});
    }
    return offered;
}

Candidates complete_config_keys(std::string_view word) {
    if (!usable_word(word)) return {};
    return matching(cli::CONFIG_KEYS, word);
}

Candidates context_names_of(const zinthctl_config::ZinthCtlConfig& config, std::string_view word) {
    Candidates offered;
    for (const auto& [name, context] : config.contexts) {
        if (name.starts_with(word)) offered.push_back({name, ""});
    }
    return offered;
}

Candidates complete_context_names(std::string_view word) {
    if (!usable_word(word)) return {};
    const auto config = zinthctl_config::load_config();
    if (!config) return {};
    return context_names_of(*config, word);
}

namespace {

// "~/" stands for the home folder when the folder is listed; the offered text keeps it.
std::filesystem::path folder_to_list(std::string_view folder_part,
                                     const std::filesystem::path& base) {
    if (folder_part.empty()) return base;
    if (folder_part.starts_with("~/")) {
        if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
            return std::filesystem::path(home) / std::string(folder_part.substr(2));
        }
    }
    const std::filesystem::path folder{std::string(folder_part)};
    return folder.is_absolute() ? folder : base / folder;
}

}  // namespace

Candidates complete_paths(std::string_view word, const std::filesystem::path& base,
                          bool offer_stdin) {
    Candidates offered;
    if (offer_stdin && word.empty()) offered.push_back({"-", "stdio"});
    const size_t slash = word.rfind('/');
    const std::string_view folder_part =
        slash == std::string_view::npos ? std::string_view{} : word.substr(0, slash + 1);
    const std::string_view rest = word.substr(folder_part.size());

    std::vector<std::pair<std::string, bool>> entries;  // name, is a folder
    std::error_code error;
    std::filesystem::directory_iterator it(folder_to_list(folder_part, base), error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::string name = it->path().filename().string();
        if (!name.starts_with(rest) || (name.starts_with('.') && !rest.starts_with('.'))) continue;
        std::error_code type_error;
        entries.emplace_back(std::move(name), it->is_directory(type_error));
    }
    std::ranges::sort(entries);
    for (const auto& [name, folder] : entries) {
        offered.push_back({std::string(folder_part) + name + (folder ? "/" : ""), ""});
    }
    return offered;
}

}  // namespace zinthctl::completion
