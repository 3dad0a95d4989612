/*
 * Walks the words of a command line once, left to right, and matches each against the argument
 * table of the deepest command entered so far. Each step returns either nothing, to go on, or a
 * ParseReport that ends the parse at once, so the first help request or error met wins. After the
 * last word a closing pass settles the global values, then fills defaults and looks for missing
 * arguments from the deepest level back up to the root. The command path grows with each
 * subcommand and shrinks in that closing pass, so the usage text of an error names the command
 * being looked at.
 */
#include "zinthctl/cli/parser.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "zinth_commons/utf8.hpp"
#include "zinthctl/cli/render.hpp"
#include "zinthctl/cli/text.hpp"

namespace zinthctl::cli {

namespace utf8 = zinth_commons::utf8;

// An argument the level declares itself wins, with its last value when there are several. A global
// option's entry at the level is skipped on purpose: with `--tenant a get --tenant b`, asking at
// level 0 must give b, which is what `globals` holds. A level beyond the parsed path makes `at`
// throw.
std::optional<std::string> ParsedLine::value(size_t level, std::string_view id) const {
    const ParsedLevel& parsed = levels.at(level);
    const ArgSpec* arg = parsed.spec->find_arg(id);
    const auto own = parsed.values.find(id);
    if (arg != nullptr && !arg->global && own != parsed.values.end() && !own->second.empty()) {
        return own->second.back();
    }
    if (const auto it = globals.find(id); it != globals.end()) return it->second;
    return std::nullopt;
}

// Reads the level's own entries and does not fall back to `globals`, unlike `value`. The values
// come in the order they were given; an absent id gives an empty list.
std::vector<std::string> ParsedLine::all_values(size_t level, std::string_view id) const {
    const auto& own = levels.at(level).values;
    const auto it = own.find(id);
    return it == own.end() ? std::vector<std::string>{} : it->second;
}

// Presence of the key is the whole test, because a given flag is stored as one empty text.
bool ParsedLine::flag(size_t level, std::string_view id) const {
    return levels.at(level).values.contains(id);
}

namespace {

constexpr std::string_view INVALID_UTF8 = "invalid UTF-8 was detected in one or more arguments";

ParsedLevel level_of(const CommandSpec* spec) {
    ParsedLevel level;
    level.spec = spec;
    return level;
}

// Good for one run: `run` moves the result out and the closing pass takes the path apart. The
// words and the environment are held by view and reference, so both must outlive the parser. While
// words are read, `path_` and `line_.levels` grow together; `help_subcommand` extends the path
// alone, which is harmless because it ends in a report.
class Parser {
  public:
    Parser(const CommandSpec& root, std::span<const std::string> words, const Environment& env)
        : words_(words), env_(env) {
        path_.push_back(&root);
        line_.levels.push_back(level_of(&root));
    }

    std::expected<ParsedLine, ParseReport> run() {
        while (next_ < words_.size()) {
            // The index moves on before the word is handled, so inside a step `words_[next_]` is
            // the following word, which an option may take as its value.
            const std::string& word = words_[next_++];
            std::optional<ParseReport> report = take_word(word);
            if (report) return std::unexpected(std::move(*report));
        }
        if (auto report = finish()) return std::unexpected(std::move(*report));
        return std::move(line_);
    }

  private:
    const CommandSpec& current() const { return *path_.back(); }
    // A global option is stored at the level where it was typed; `resolve_globals` merges the
    // levels later.
    ParsedLevel& level() { return line_.levels.back(); }

    ParseReport error(UsageError usage_error) const {
        return ParseReport{render_error(usage_error, path_), 2};
    }
    ParseReport help() const { return ParseReport{render_help(path_, env_), 0}; }

    std::optional<ParseReport> take_word(const std::string& word) {
        // This test must come before the one for long options, or "--" would be read as an option
        // with an empty name. Only the first "--" is swallowed; a later one is a plain word.
        if (!options_ended_ && word == "--") {
            options_ended_ = true;
            return std::nullopt;
        }
        if (!options_ended_ && word.starts_with("--")) return take_long_option(word.substr(2));
        // The size test lets a lone "-" through as a plain word.
        if (!options_ended_ && word.size() > 1 && word.front() == '-') {
            return take_short_options(std::string_view(word).substr(1));
        }
        return take_plain_word(word);
    }

    // Splits at the first '=': "output=json" gives the name "output" and the value "json", while
    // "output=" gives an empty value, which is not the same as no value. Just the name is checked
    // for UTF-8 here; the value is checked when it is recorded.
    std::optional<ParseReport> take_long_option(std::string_view body) {
        const size_t equals = body.find('=');
        const std::string_view name = body.substr(0, equals);
        std::optional<std::string> attached;
        if (equals != std::string_view::npos) attached = std::string(body.substr(equals + 1));
        if (!utf8::is_valid(name)) return error({std::string(INVALID_UTF8)});
        // Decides later between help and an error: a required subcommand missing after any option
        // is an error, not a request for help.
        anything_given_ = true;
        if (name == "help") return help();
        // A command without a version does not know this option, so the name goes on to the lookup
        // like any other.
        if (name == "version" && !current().version.empty()) {
            return ParseReport{render_version(current()), 0};
        }
        const ArgSpec* arg = current().find_long(name);
        if (arg == nullptr) return unknown_option(fmt::format("--{}", name));
        if (!arg->takes_value()) {
            // A flag refuses even an empty attached value, as in "--yes=".
            if (attached) {
                return error(
                    {fmt::format("unexpected value '{}' for '{}' found; no more were expected",
                                 utf8::lossy(*attached), arg_display(*arg))});
            }
            return record(*arg, "");
        }
        return take_option_value(*arg, std::move(attached));
    }

    // Reads a cluster such as "-yojson" letter by letter: y is a flag and is recorded, o takes a
    // value and claims the rest, "json". "-o=json" gives the same value, and a bare "-o" looks to
    // the next word.
    std::optional<ParseReport> take_short_options(std::string_view letters) {
        anything_given_ = true;
        for (size_t i = 0; i < letters.size(); ++i) {
            const char letter = letters[i];
            if (letter == 'h') return help();
            if (letter == 'V' && !current().version.empty()) {
                return ParseReport{render_version(current()), 0};
            }
            const ArgSpec* arg = current().find_short(letter);
            if (arg == nullptr) {
                if (!utf8::is_valid(letters)) return error({std::string(INVALID_UTF8)});
                // Shows the cluster from the unknown letter on, so "-yxz" is reported as "-xz"
                // when y is known and x is not.
                return unknown_option(fmt::format("-{}", letters.substr(i)));
            }
            if (!arg->takes_value()) {
                if (auto report = record(*arg, "")) return report;
                continue;
            }
            std::string_view rest = letters.substr(i + 1);
            if (rest.starts_with('=')) rest.remove_prefix(1);
            std::optional<std::string> attached;
            // After the '=' is removed, "-o=" and "-o" both leave `rest` empty. Looking at the
            // original text again keeps the first as an explicit empty value.
            if (!rest.empty() || letters.substr(i + 1).starts_with('=')) {
                attached = std::string(rest);
            }
            return take_option_value(*arg, std::move(attached));
        }
        return std::nullopt;
    }

    std::optional<ParseReport> unknown_option(std::string shown) {
        // `--help` and `--version` are handled by the parser and not found in the table, so they
        // are added by hand as suggestions.
        std::vector<std::string> long_names{"--help"};
        for (const ArgSpec& arg : current().args) {
            if (!arg.is_positional()) long_names.push_back(fmt::format("--{}", arg.long_name));
        }
        if (!current().version.empty()) long_names.emplace_back("--version");
        // The views point into `long_names`, so they are taken once that list is complete; growing
        // it afterwards could leave them dangling.
        const std::vector<std::string_view> candidates(long_names.begin(), long_names.end());
        UsageError usage_error{fmt::format("unexpected argument '{}' found", utf8::lossy(shown))};
        if (shown.starts_with("--")) {
            if (auto similar = closest(shown, candidates)) {
                usage_error.tip = fmt::format("a similar argument exists: '{}'", *similar);
            }
        }
        return error(std::move(usage_error));
    }

    // Without an attached value the next word is taken, unless it starts with '-'. A lone "-" is
    // accepted, so `--file -` works, while a value such as "-5" has to be written with '='.
    std::optional<ParseReport> take_option_value(const ArgSpec& arg,
                                                 std::optional<std::string> attached) {
        if (!attached && next_ < words_.size()) {
            const std::string& candidate = words_[next_];
            if (candidate == "-" || !candidate.starts_with('-')) {
                attached = candidate;
                ++next_;
            }
        }
        if (!attached) return missing_value(arg);
        return record(arg, std::move(*attached));
    }

    ParseReport missing_value(const ArgSpec& arg) const {
        UsageError usage_error{
            fmt::format("a value is required for '{}' but none was supplied", arg_display(arg))};
        if (!arg.possible_values.empty()) {
            usage_error.details.push_back(possible_values_line(arg));
        }
        return error(std::move(usage_error));
    }

    static std::string possible_values_line(const ArgSpec& arg) {
        return fmt::format("[possible values: {}]", fmt::join(arg.possible_values, ", "));
    }

    // Checks a value by the argument's type; nothing when it is acceptable.
    std::optional<ParseReport> check_value(const ArgSpec& arg, const std::string& value) const {
        // Choices go first because their check handles invalid UTF-8 itself and can still show the
        // value and the allowed ones.
        if (arg.type == ValueType::Choice) return check_choice(arg, value);
        if (!utf8::is_valid(value)) return error({std::string(INVALID_UTF8)});
        if (arg.type == ValueType::Uuid && !parse_uuid(value)) {
            return error({fmt::format("invalid value '{}' for '{}': not a valid UUID", value,
                                      arg_display(arg))});
        }
        return std::nullopt;
    }

    std::optional<ParseReport> check_choice(const ArgSpec& arg, const std::string& value) const {
        if (utf8::is_valid(value) &&
            std::ranges::find(arg.possible_values, value) != arg.possible_values.end()) {
            return std::nullopt;
        }
        // An empty choice is reported as a missing value, since there is nothing useful to quote.
        if (value.empty()) return missing_value(arg);
        const std::string shown = utf8::lossy(value);
        UsageError usage_error{fmt::format("invalid value '{}' for '{}'", shown, arg_display(arg)),
                               {possible_values_line(arg)}};
        if (auto similar = closest(shown, arg.possible_values)) {
            usage_error.tip = fmt::format("a similar value exists: '{}'", *similar);
        }
        return error(std::move(usage_error));
    }

    // Stores one value at the current level. Repeats are judged per level: `get --tenant a
    // --tenant b` fails, `--tenant a get --tenant b` does not.
    std::optional<ParseReport> record(const ArgSpec& arg, std::string value) {
        // Creates the entry even before the checks; a failed check ends the parse, so in a
        // finished walk each key has at least one value. `resolve_globals` relies on that when it
        // calls `back()`.
        std::vector<std::string>& values = level().values[arg.id];
        if (!values.empty() && arg.kind != ArgKind::Multi) {
            return error(
                {fmt::format("the argument '{}' cannot be used multiple times", arg_display(arg))});
        }
        if (arg.takes_value()) {
            if (auto report = check_value(arg, value)) return report;
        }
        values.push_back(std::move(value));
        return std::nullopt;
    }

    std::optional<ParseReport> take_plain_word(const std::string& word) {
        // After "--" a word can no longer choose a subcommand and has to fit a positional.
        if (!options_ended_ && current().has_subcommands()) return enter_subcommand(word);
        const ArgSpec* slot = next_positional();
        if (slot == nullptr) {
            if (!utf8::is_valid(word)) return error({std::string(INVALID_UTF8)});
            return error({fmt::format("unexpected argument '{}' found", word)});
        }
        ++positionals_taken_;
        return record(*slot, word);
    }

    // Finds the first unfilled positional in table order. With KEY and VALUE declared and one
    // taken, KEY counts as 0 and is passed over, VALUE counts as 1 and matches. Options do not
    // advance `seen`. Null means that all slots are filled.
    const ArgSpec* next_positional() const {
        size_t seen = 0;
        for (const ArgSpec& arg : current().args) {
            if (arg.is_positional() && seen++ == positionals_taken_) return &arg;
        }
        return nullptr;
    }

    // Does not set `anything_given_`, so `get` with nothing after it still counts as empty and
    // shows its help.
    std::optional<ParseReport> enter_subcommand(const std::string& word) {
        if (!utf8::is_valid(word)) return error({std::string(INVALID_UTF8)});
        if (const CommandSpec* sub = current().find_subcommand(word)) {
            path_.push_back(sub);
            line_.levels.push_back(level_of(sub));
            // Positionals are counted per level, so the new command starts from its first slot.
            positionals_taken_ = 0;
            return std::nullopt;
        }
        if (word == "help") return help_subcommand();
        return unrecognized_subcommand(word);
    }

    ParseReport unrecognized_subcommand(std::string_view word) const {
        std::vector<std::string_view> names;
        // Hidden aliases are left out, so a tip does not reveal them.
        for (const CommandSpec& sub : current().subcommands) names.push_back(sub.name);
        UsageError usage_error{fmt::format("unrecognized subcommand '{}'", word)};
        if (auto similar = closest(word, names)) {
            usage_error.tip = fmt::format("a similar subcommand exists: '{}'", *similar);
        }
        return error(std::move(usage_error));
    }

    // `help [COMMAND]...`: the help of the named command, on standard output.
    ParseReport help_subcommand() {
        while (next_ < words_.size()) {
            const std::string& word = words_[next_++];
            if (word == "-h" || word == "--help" || word == "help") {
                return ParseReport{render_help_command_help(path_), 0};
            }
            if (!utf8::is_valid(word)) return error({std::string(INVALID_UTF8)});
            const CommandSpec* sub = current().find_subcommand(word);
            if (sub == nullptr) {
                if (word.starts_with('-')) {
                    return error({fmt::format("unexpected argument '{}' found", word)});
                }
                return unrecognized_subcommand(word);
            }
            // Just the path is extended, as the help page needs no values: `help get tenants` ends
            // with the page of `get tenants`.
            path_.push_back(sub);
        }
        return help();
    }

    // Environment fallbacks, defaults and the checks that need the whole line, deepest level
    // first.
    std::optional<ParseReport> finish() {
        // Has to come first: a variable that is set can turn `anything_given_` on, which
        // `finish_level` reads.
        if (auto report = resolve_globals()) return report;
        while (true) {
            if (auto report = finish_level()) return report;
            if (path_.size() == 1) break;
            path_.pop_back();
        }
        return std::nullopt;
    }

    std::optional<ParseReport> finish_level() {
        const CommandSpec& command = current();
        ParsedLevel& parsed = line_.levels[path_.size() - 1];
        // The levels stay while the path shrinks, so a shorter path means that a subcommand was
        // entered below this command.
        const bool has_chosen_subcommand = path_.size() < line_.levels.size();
        if (command.has_subcommands() && !has_chosen_subcommand && command.subcommand_required) {
            if (command.help_when_empty && !anything_given_) {
                // The same page as `--help`, but with status 2, which sends it to standard error.
                return ParseReport{render_help(path_, env_), 2};
            }
            return missing_subcommand();
        }
        std::vector<std::string> missing;
        for (const ArgSpec& arg : command.args) {
            if (arg.global) continue;
            // Defaults are filled in before the test for required arguments, so a default
            // satisfies it.
            if (!parsed.values.contains(arg.id) && !arg.default_value.empty()) {
                parsed.values[arg.id].emplace_back(arg.default_value);
            }
            if (arg.required && !parsed.values.contains(arg.id)) {
                missing.push_back(arg_display(arg));
            }
        }
        if (!missing.empty()) {
            // Lists all missing arguments of the level in one report.
            return error({"the following required arguments were not provided:", missing});
        }
        return std::nullopt;
    }

    ParseReport missing_subcommand() const {
        std::vector<std::string_view> names;
        for (const CommandSpec& sub : current().subcommands) names.push_back(sub.name);
        names.emplace_back("help");
        std::vector<std::string_view> words;
        for (const CommandSpec* command : path_) words.push_back(command->name);
        return error({fmt::format("'{}' requires a subcommand but one was not provided",
                                  fmt::join(words, " ")),
                      {fmt::format("[subcommands: {}]", fmt::join(names, ", "))}});
    }

    // Global values: the deepest command-line value, else the environment, else the default.
    // Any global environment variable that is set counts as something given.
    std::optional<ParseReport> resolve_globals() {
        for (const ArgSpec& arg : path_.front()->args) {
            if (!arg.global) continue;
            std::optional<std::string> value;
            // Levels run from the root down, so a deeper value overwrites a shallower one.
            for (const ParsedLevel& parsed : line_.levels) {
                const auto it = parsed.values.find(arg.id);
                if (it != parsed.values.end()) value = it->second.back();
            }
            if (!value && !arg.env.empty()) {
                value = env_(arg.env);
                if (value) {
                    anything_given_ = true;
                    if (auto report = check_value(arg, *value)) return report;
                }
            }
            if (!value && !arg.default_value.empty()) value = std::string(arg.default_value);
            // A global without any value gets no entry, which `value` reports as nothing.
            if (value) line_.globals.emplace(arg.id, std::move(*value));
        }
        return std::nullopt;
    }

    std::span<const std::string> words_;
    const Environment& env_;
    size_t next_ = 0;
    CommandPath path_;
    ParsedLine line_;
    size_t positionals_taken_ = 0;
    // Stays set for the rest of the line.
    bool options_ended_ = false;
    bool anything_given_ = false;
};

}  // namespace

std::expected<ParsedLine, ParseReport> parse_words(const CommandSpec& root,
                                                   std::span<const std::string> words,
                                                   const Environment& env) {
    // The result points into `root` for its specs and argument ids, but owns the values.
    return Parser(root, words, env).run();
}

}  // namespace zinthctl::cli
