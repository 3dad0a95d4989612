#include "zinthctl/completion/engine.hpp"

#include <set>
#include <utility>
#include <vector>

namespace zinthctl::completion {

namespace {

using cli::ArgSpec;
using cli::CommandSpec;

// Where the words before the cursor leave the command line.
struct Position {
    const CommandSpec* command = nullptr;
    const ArgSpec* pending = nullptr;  // an option whose value is the word under the cursor
    size_t positionals = 0;            // positional words taken at this level
    bool options_ended = false;        // "--" was typed
    std::set<std::string_view> given;  // ids of the options given at this level
};

const ArgSpec* nth_positional(const CommandSpec& command, size_t n) {
    for (const ArgSpec& arg : command.args) {
        if (arg.is_positional() && n-- == 0) return &arg;
    }
    return nullptr;
}

// "-abc": flags a and b, then c; the first letter that takes a value takes the rest of the
// word, or the next word when the rest is empty.
void take_short_cluster(Position& at, std::string_view letters) {
    for (size_t i = 0; i < letters.size(); ++i) {
        const ArgSpec* arg = at.command->find_short(letters[i]);
        if (arg == nullptr) return;
        at.given.insert(arg->id);
        if (arg->takes_value()) {
            if (i + 1 == letters.size()) at.pending = arg;
            return;
        }
    }
}

void take_word(Position& at, std::string_view word) {
    if (at.pending != nullptr) {
        at.pending = nullptr;
        return;
    }
    if (!at.options_ended && word == "--") {
        at.options_ended = true;
        return;
    }
    if (!at.options_ended && word.starts_with("--")) {
        const size_t equals = word.find('=');
        const ArgSpec* arg = at.command->find_long(word.substr(2, equals - 2));
        if (arg == nullptr) return;
        at.given.insert(arg->id);
        if (arg->takes_value() && equals == std::string_view::npos) at.pending = arg;
        return;
    }
    if (!at.options_ended && word.size() > 1 && word.front() == '-') {
        take_short_cluster(at, word.substr(1));
        return;
    }
    if (!at.options_ended && at.command->has_subcommands()) {
        if (const CommandSpec* sub = at.command->find_subcommand(word)) {
            at.command = sub;
            at.positionals = 0;
            at.given.clear();
        }
        return;
    }
    ++at.positionals;
}

Candidates values_of(const ArgSpec& arg, std::string_view word, const ValueCompleter& values) {
    if (arg.type == cli::ValueType::Choice) return matching(arg.possible_values, word);
    if (arg.completer == cli::Completer::None) return {};
    return values(arg.completer, word);
}

// A word of its own that begins with "-" is read as an option, never as a value: a name such
// as "--server=..." offered there would change the command instead of naming something.
// "-" alone (standard input) is a value.
Candidates standalone_values(Candidates offered) {
    std::erase_if(offered, [](const Candidate& candidate) {
        return candidate.value.starts_with('-') && candidate.value != "-";
    });
    return offered;
}

void add_option(Candidates& offered, std::string text, std::string_view help,
                std::string_view word) {
    if (text.starts_with(word)) offered.push_back({std::move(text), std::string(help)});
}

// Long forms for "--..." and "-", short forms as well for "-" and "-x".
Candidates options_of(const Position& at, std::string_view word) {
    const bool shorts = !word.starts_with("--");
    Candidates offered;
    for (const ArgSpec& arg : at.command->args) {
        if (arg.is_positional()) continue;
        if (at.given.contains(arg.id) && arg.kind != cli::ArgKind::Multi) continue;
        add_option(offered, "--" + std::string(arg.long_name), arg.help, word);
        if (shorts && arg.short_name != 0) {
            add_option(offered, std::string{'-', arg.short_name}, arg.help, word);
        }
    }
    add_option(offered, "--help", "Print help", word);
    if (shorts) add_option(offered, "-h", "Print help", word);
    if (!at.command->version.empty()) {
        add_option(offered, "--version", "Print version", word);
        if (shorts) add_option(offered, "-V", "Print version", word);
    }
    return offered;
}

Candidates subcommands_of(const CommandSpec& command, std::string_view word) {
    Candidates offered;
    for (const CommandSpec& sub : command.subcommands) {
        if (sub.name.starts_with(word))
            offered.push_back({std::string(sub.name), std::string(sub.about)});
    }
    return offered;
}

// "--name=partial": the option's values, each written back behind "--name=".
Candidates attached_values(const Position& at, std::string_view word,
                           const ValueCompleter& values) {
    const size_t equals = word.find('=');
    const ArgSpec* arg = at.command->find_long(word.substr(2, equals - 2));
    if (arg == nullptr || !arg->takes_value()) return {};
    const std::string_view head = word.substr(0, equals + 1);
    Candidates offered = values_of(*arg, word.substr(equals + 1), values);
    for (Candidate& candidate : offered) candidate.value.insert(0, head);
    return offered;
}

}  // namespace

Candidates complete_words(const CommandSpec& root, std::span<const std::string> words, size_t index,
                          const ValueCompleter& values) {
    Position at;
    at.command = &root;
    for (size_t i = 1; i < index && i < words.size(); ++i) take_word(at, words[i]);
    const std::string_view word = index < words.size() ? std::string_view(words[index]) : "";

    if (at.pending != nullptr) return standalone_values(values_of(*at.pending, word, values));
    if (!at.options_ended && word.starts_with("--") && word.find('=') != std::string_view::npos) {
        return attached_values(at, word, values);
    }
    if (!at.options_ended && word.starts_with('-')) return options_of(at, word);
    if (!at.options_ended && at.command->has_subcommands()) {
        return subcommands_of(*at.command, word);
    }
    const ArgSpec* slot = nth_positional(*at.command, at.positionals);
    if (slot == nullptr) return {};
    // After "--" every word is a positional, whatever it begins with.
    Candidates offered = values_of(*slot, word, values);
    return at.options_ended ? offered : standalone_values(std::move(offered));
}

}  // namespace zinthctl::completion
