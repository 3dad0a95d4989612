#include "e2e/completion_shells.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace e2e {

namespace fs = std::filesystem;

namespace {

// Each driver appends the candidates, NUL-terminated, to the file it is given.

constexpr std::string_view BASH_DRIVER =
    R"(# bash DRIVER SCRIPT OUT WORD...: completes the last WORD as
# bash's programmable completion would call the function (COMP_LINE from ZT_LINE when set),
# then reads each reply back as a word of a command line.
source "$1" || exit 3
out=$2
shift 2
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
COMP_LINE=${ZT_LINE-"$*"}
COMP_POINT=${#COMP_LINE}
_zinthctl zinthctl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}" 2>/dev/null
: > "$out"
for reply in "${COMPREPLY[@]}"; do
    eval "printf '%s\0' $reply" >> "$out"
done
)";

constexpr std::string_view ZSH_DRIVER =
    R"zsh(# zsh -f DRIVER SCRIPT WORK LINE [fpath]: types LINE and a tab
# into an interactive zsh (on a pseudo-terminal) that has loaded SCRIPT with compinit: sourced,
# or with "fpath" installed as packagers do, as the file _zinthctl in a folder on fpath that
# compinit autoloads. Every match the completion system adds goes to WORK/matches.
zmodload zsh/zpty || exit 3
script=$1 work=$2 line=$3 how=$4
if [[ $how == fpath ]]; then
    mkdir -p $work/functions && cp $script $work/functions/_zinthctl || exit 3
    load="fpath=(${(q)work}/functions \$fpath)"$'\n'"autoload -Uz compinit && compinit -u -D"
else
    load="autoload -Uz compinit && compinit -u -D"$'\n'"source ${(q)script}"
fi
cat > $work/inner.zsh <<INNER
PS2='' RPS1='' LISTMAX=100000
$load
compadd() {
    # The completion functions' own trial calls (-O, -A, -D) add nothing: not recorded.
    if [[ " \${(j: :)@[1,(i)--]} " == *' '-[OAD]' '* ]]; then
        builtin compadd "\$@"
        return
    fi
    local -a __matches
    builtin compadd -O __matches "\$@"
    (( \${#__matches} )) && print -rn -- "\${(pj:\\0:)__matches}"\$'\\0' >> ${(q)work}/matches
    builtin compadd "\$@"
}
PS1='READY> '
INNER
: > $work/matches
zpty z zsh -f -i
zpty -w z "source ${(q)work}/inner.zsh"
zpty -r z ignored '*READY> *'
zpty -w -n z "$line"$'\t'$'\C-u'
zpty -w z 'print DONE${:-}MARK'
zpty -r z ignored '*DONEMARK*'
zpty -d z
)zsh";

// Runs a completed line in any of the shells.
constexpr std::string_view RUN_DRIVER = R"zsh(# zsh -f DRIVER SHELL RC LINE SHOWN [SCREEN]: starts
# SHELL interactively on a pseudo-terminal and loads RC, which registers completion and sets
# the prompt "READY> ". Types LINE and a tab, waits until SHOWN (when given) appears (the
# completion is in the line), presses Enter, and waits for the command that follows to echo
# its mark. Everything the shell writes from the typed line on is appended to SCREEN.
zmodload zsh/zpty || exit 3
shell=$1 rc=$2 line=$3 shown=$4 screen=${5:-/dev/null}
case $shell in
    bash) zpty z bash --norc --noprofile -i ;;
    zsh) zpty z zsh -f -i ;;
    fish) zpty z fish --no-config -i ;;
    elvish) zpty z elvish -norc ;;
esac
if [[ $shell == elvish ]]; then
    zpty -w -n z "eval (slurp < $rc)"$'\r'
else
    zpty -w -n z "source $rc"$'\r'
fi
zpty -r z ignored '*READY> *'
zpty -w -n z "$line"$'\t'
if [[ -n $shown ]]; then
    zpty -r z ignored "*$shown*"
    print -rn -- "$ignored" >> $screen
fi
zpty -w -n z $'\r'
zpty -w -n z "echo DONE''MARK"$'\r'
zpty -r z ignored '*DONEMARK*'
print -rn -- "$ignored" >> $screen
zpty -d z
)zsh";

constexpr std::string_view FISH_DRIVER =
    R"(# fish DRIVER SCRIPT OUT LINE: completes LINE with fish's own
# completion machinery; reads each candidate back as fish would insert it (escaped).
source $argv[1]; or exit 3
printf '' > $argv[2]
for candidate in (complete --escape -C $argv[3])
    set -l word (string split -m 1 \t -- $candidate)[1]
    eval "printf '%s\0' $word" >> $argv[2]
end
)";

constexpr std::string_view ELVISH_DRIVER =
    R"(# elvish DRIVER SCRIPT OUT WORD...: loads SCRIPT with a
# stand-in for the line editor's namespace (only an interactive elvish has one) and asks the
# registered completer for the last WORD.
var script out @words = $@args
var edit = (ns [&completion:=(ns [&arg-completer=[&]])
                &complex-candidate~={|value &display=''| put $value }
                &complete-filename~={|word| put $word }])
eval (slurp < $script) &ns=(ns [&edit:=$edit])
print '' > $out
$edit[completion:][arg-completer][zinthctl] $@words | each {|value| print $value"\x00" >> $out }
)";

// The words of `line` split at single spaces; a trailing space gives an empty last word.
std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    size_t start = 0;
    for (size_t space = line.find(' '); space != std::string::npos; space = line.find(' ', start)) {
        words.push_back(line.substr(start, space - start));
        start = space + 1;
    }
    words.push_back(line.substr(start));
    return words;
}

// bash's COMP_WORDS: "=" (a word-break character) stands as a word of its own.
std::vector<std::string> bash_words_of(const std::string& line) {
    std::vector<std::string> words;
    for (const std::string& word : words_of(line)) {
        const size_t equals = word.find('=');
        if (!word.starts_with("--") || equals == std::string::npos) {
            words.push_back(word);
            continue;
        }
        words.push_back(word.substr(0, equals));
        words.emplace_back("=");
        if (equals + 1 < word.size()) words.push_back(word.substr(equals + 1));
    }
    return words;
}

}  // namespace

std::string shell_name(TestShell shell) {
    switch (shell) {
        case TestShell::Bash:
            return "bash";
        case TestShell::Zsh:
            return "zsh";
        case TestShell::Fish:
            return "fish";
        case TestShell::Elvish:
            return "elvish";
    }
    return "";
}

ShellWorld::ShellWorld()
    : home_(dir_.path() / "home"),
      workdir_(dir_.path() / "work"),
      program_(dir_.path() / "bin 'q' \"dq\" $(touch pwned-path) `touch pwned-tick`" / "zinthctl") {
    fs::create_directories(home_);
    fs::create_directories(workdir_);
    fs::create_directories(program_.parent_path());
    fs::create_symlink(zinthctl_path(), program_);
    write_file(dir_.path() / "driver.bash", std::string(BASH_DRIVER));
    write_file(dir_.path() / "driver.zsh", std::string(ZSH_DRIVER));
    write_file(dir_.path() / "driver.fish", std::string(FISH_DRIVER));
    write_file(dir_.path() / "driver.elv", std::string(ELVISH_DRIVER));
    write_file(dir_.path() / "driver-run.zsh", std::string(RUN_DRIVER));
    // The command a completed line runs: it records its arguments.
    const fs::path recorder = dir_.path() / "recorder" / "zinthctl";
    write_file(recorder,
               "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + (dir_.path() / "ran").string() + "'\n");
    fs::permissions(recorder, fs::perms::owner_all);
}

void ShellWorld::write_config(const std::string& yaml) const {
    write_file(home_ / ".zinthctl" / "config", yaml);
}

fs::path ShellWorld::script(TestShell shell, ScriptKind kind) const {
    RunOptions options;
    options.env = {{"HOME", home_.string()}, {"PATH", "/usr/bin:/bin"}};
    options.cwd = workdir_;
    if (kind == ScriptKind::Dynamic) {
        options.env["COMPLETE"] = shell_name(shell);
    } else {
        options.args = {"completions", shell_name(shell)};
    }
    const RunResult result = run(program_, options);
    EXPECT_EQ(result.status, 0) << result.err;
    const fs::path path = dir_.path() / ("script." + shell_name(shell));
    write_file(path, result.out);
    return path;
}

RunResult ShellWorld::run_shell(TestShell shell, const std::vector<std::string>& args,
                                const std::map<std::string, std::string>& env) const {
    RunOptions options;
    options.args = args;
    options.env = {{"HOME", home_.string()}, {"PATH", "/usr/bin:/bin"}, {"TERM", "dumb"}};
    for (const auto& [name, value] : env) options.env[name] = value;
    options.cwd = workdir_;
    // Generous: a shell that hangs is killed with everything it started.
    options.time_limit = std::chrono::seconds(60);
    const fs::path binary = fs::path("/usr/bin") / shell_name(shell);
    RunResult result = run(binary, options);
    EXPECT_FALSE(result.timed_out) << shell_name(shell) << " did not finish";
    EXPECT_EQ(result.status, 0) << shell_name(shell) << ": " << result.err;
    return result;
}

std::vector<std::string> ShellWorld::complete(TestShell shell, ScriptKind kind,
                                              const std::string& line,
                                              const std::map<std::string, std::string>& env) const {
    const fs::path loaded = script(shell, kind);
    const fs::path out = dir_.path() / "candidates";
    const std::string driver = (dir_.path() / "driver.").string();
    std::vector<std::string> args;
    std::map<std::string, std::string> shell_env = env;
    switch (shell) {
        case TestShell::Bash:
            args = {"--norc", "--noprofile", driver + "bash", loaded.string(), out.string()};
            for (std::string& word : bash_words_of(line)) args.push_back(std::move(word));
            shell_env["ZT_LINE"] = line;
            break;
        case TestShell::Zsh:
            args = {"-f", driver + "zsh", loaded.string(), dir_.path().string(), line};
            run_shell(shell, args, shell_env);
            return split_nul(read_file(dir_.path() / "matches"));
        case TestShell::Fish:
            args = {"--no-config", driver + "fish", loaded.string(), out.string(), line};
            break;
        case TestShell::Elvish:
            args = {"-norc", driver + "elv", loaded.string(), out.string()};
            for (std::string& word : words_of(line)) args.push_back(std::move(word));
            break;
    }
    run_shell(shell, args, shell_env);
    return split_nul(read_file(out));
}

std::vector<std::string> ShellWorld::complete_zsh_autoloaded(ScriptKind kind,
                                                             const std::string& line) const {
    const fs::path script_file = script(TestShell::Zsh, kind);
    run_shell(TestShell::Zsh,
              {"-f", (dir_.path() / "driver.zsh").string(), script_file.string(),
               dir_.path().string(), line, "fpath"},
              {});
    return split_nul(read_file(dir_.path() / "matches"));
}

std::vector<std::string> ShellWorld::complete_and_run(TestShell shell, const std::string& line,
                                                      const std::string& shown) const {
    // readline draws nothing while typed keys wait, yet completes before it reads the next
    // key: bash needs no wait, and gets none, as nothing would ever show.
    drive(shell, line, shell == TestShell::Bash ? "" : shown, "");
    return split_nul(read_file(dir_.path() / "ran"));
}

std::string ShellWorld::screen_of_listing(TestShell shell, const std::string& line,
                                          const std::string& shown) const {
    const fs::path screen = dir_.path() / "screen";
    write_file(screen, "");
    // bash lists the candidates on the second tab.
    drive(shell, shell == TestShell::Bash ? line + "\t" : line, shown, screen);
    return read_file(screen);
}

void ShellWorld::drive(TestShell shell, const std::string& line, const std::string& shown,
                       const fs::path& screen) const {
    const std::string loaded = script(shell, ScriptKind::Dynamic).string();
    std::string rc;
    switch (shell) {
        case TestShell::Bash:
            rc = "source " + loaded + "\nPS1='READY> '\n";
            break;
        case TestShell::Zsh:
            rc = "autoload -Uz compinit && compinit -u -D\nsource " + loaded + "\nPS1='READY> '\n";
            break;
        case TestShell::Fish:
            rc = "source " + loaded + "\nfunction fish_prompt; echo 'READY> '; end\n";
            break;
        case TestShell::Elvish:
            rc = "eval (slurp < " + loaded + ")\nset edit:prompt = { put 'READY> ' }\n";
            break;
    }
    const fs::path rc_file = dir_.path() / ("rc." + shell_name(shell));
    write_file(rc_file, rc);
    const fs::path ran = dir_.path() / "ran";
    fs::remove(ran);
    RunOptions options;
    options.args = {"-f",
                    (dir_.path() / "driver-run.zsh").string(),
                    shell_name(shell),
                    rc_file.string(),
                    line,
                    shown,
                    screen.string()};
    options.env = {{"HOME", home_.string()},
                   {"PATH", (dir_.path() / "recorder").string() + ":/usr/bin:/bin"},
                   {"TERM", "dumb"}};
    options.cwd = workdir_;
    options.time_limit = std::chrono::seconds(60);
    const RunResult result = run("/usr/bin/zsh", options);
    EXPECT_FALSE(result.timed_out) << shell_name(shell) << " did not finish";
    EXPECT_EQ(result.status, 0) << result.err;
}

std::vector<std::string> ShellWorld::stray_files() const {
    std::vector<std::string> found;
    for (const fs::path& folder : {workdir_, home_, dir_.path()}) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("pwned")) found.push_back(entry.path().string());
        }
    }
    return found;
}

}  // namespace e2e
