#include "zinthctl/completion/request.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <vector>

#include "zinth_commons/write_line.hpp"
#include "zinthctl/cli/table.hpp"
#include "zinthctl/completion/engine.hpp"
#include "zinthctl/completion/scripts.hpp"
#include "zinthctl/completion/value_completers.hpp"
#include "zinthctl/output/output.hpp"

namespace zinthctl::completion {

bool completion_requested(const Environment& env) {
    const auto value = env(COMPLETE_VARIABLE);
    return value && !value->empty() && *value != "0";
}

std::optional<cli::Shell> shell_named(std::string_view value) {
    const size_t slash = value.rfind('/');
    if (slash != std::string_view::npos) value.remove_prefix(slash + 1);
    return cli::shell_of(value.substr(0, value.find('.')));
}

namespace {

// `text` cut to at most `limit` bytes, never inside a UTF-8 sequence.
std::string_view cut(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace

std::string encode_answer(const Candidates& candidates) {
    std::string answer;
    size_t answered = 0;
    for (const Candidate& candidate : candidates) {
        if (answered == MAX_CANDIDATES) break;
        if (candidate.value.size() > MAX_VALUE_BYTES) continue;
        if (candidate.value.find('\0') != std::string::npos) continue;
        answer += candidate.value;
        answer += '\0';
        // Help texts are only shown; a NUL in one would end it early, never add a record.
        const std::string_view help = candidate.help;
        answer += cut(help.substr(0, help.find('\0')), MAX_HELP_BYTES);
        answer += '\0';
        ++answered;
    }
    return answer;
}

std::string unquote_word(std::string_view word) {
    std::string plain;
    char quote = 0;
    for (size_t i = 0; i < word.size(); ++i) {
        const char c = word[i];
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                plain += c;
        } else if (quote == '"') {
            if (c == '"') {
                quote = 0;
            } else if (c == '\\' && i + 1 < word.size() &&
                       std::string_view("$`\"\\").find(word[i + 1]) != std::string_view::npos) {
                plain += word[++i];
            } else {
                plain += c;
            }
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '\\' && i + 1 < word.size()) {
            plain += word[++i];
        } else {
            plain += c;
        }
    }
    return plain;
}

namespace {

// The program as the script must call it back: a path with a folder part is made absolute
// against the current folder (when that can be told), a bare name is found through PATH.
std::string callback_path(std::string_view program) {
    if (program.find('/') == std::string_view::npos) return std::string(program);
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(program, error);
    return error ? std::string(program) : absolute.string();
}

// The cursor word's index among `words`; the last word when unset or unreadable.
size_t cursor_index(const std::optional<std::string>& text, size_t word_count) {
    const size_t last = word_count == 0 ? 0 : word_count - 1;
    if (!text) return last;
    size_t index = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), index);
    if (error != std::errc{} || end != text->data() + text->size()) return last;
    return std::min(index, word_count);
}

std::filesystem::path current_folder() {
    std::error_code error;
    auto folder = std::filesystem::current_path(error);
    return error ? std::filesystem::path(".") : folder;
}

int write_answer(std::string_view answer) {
    if (auto written = output::write_stdout(answer); !written) {
        zinth_commons::write_line(std::cerr, "error: failed to write the completion answer: " +
                                                 written.error().text() + "\n");
        return 2;
    }
    return 0;
}

Candidates candidates_for(cli::Shell shell, std::span<const std::string> args,
                          const std::optional<std::string>& index_text, const Environment& env) {
    std::vector<std::string> words(args.begin() + 2, args.end());
    // bash and fish pass the words still quoted as typed.
    if (shell == cli::Shell::Bash || shell == cli::Shell::Fish) {
        for (std::string& word : words) word = unquote_word(word);
    }
    const size_t index = cursor_index(index_text, words.size());
    const cli::CommandSpec root = cli::command_table();
    // The flags the completers look up are read from the words as the program sees them.
    std::vector<std::string> line_args{args[0], args[1]};
    line_args.insert(line_args.end(), words.begin(), words.end());
    const LineContext line{line_args, env, current_folder()};
    return complete_words(root, words, index, [&](cli::Completer completer, std::string_view word) {
        return complete_value(completer, word, line);
    });
}

}  // namespace

std::optional<int> answer_completion_request(std::span<const std::string> args,
                                             const Environment& env) {
    if (!completion_requested(env)) return std::nullopt;
    const std::string requested = *env(COMPLETE_VARIABLE);
    const std::optional<std::string> index_text = env(INDEX_VARIABLE);
    // A token command started while completing must not answer as a completion itself.
    ::unsetenv(std::string(COMPLETE_VARIABLE).c_str());
    ::unsetenv(std::string(INDEX_VARIABLE).c_str());

    const auto shell = shell_named(requested);
    if (!shell) {
        std::cerr << fmt::format("error: unknown shell `{}`, expected one of: {}\n", requested,
                                 fmt::join(cli::SHELL_NAMES, ", "));
        return 2;
    }
    // No words after the separator (or no separator): the shell asks for the registration.
    if (args.size() <= 2 || args[1] != "--") {
        const std::string program = args.empty() ? std::string(cli::PROGRAM_NAME) : args[0];
        return write_answer(registration_script(*shell, callback_path(program)));
    }
    return write_answer(encode_answer(candidates_for(*shell, args, index_text, env)));
}

}  // namespace zinthctl::completion
