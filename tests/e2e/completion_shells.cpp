/*
 * Drives real shells through the program's completion scripts and reads back what they offer or
 * run. The constructor fills a temporary directory with a home, a work folder, an oddly named link
 * to the program and one driver script per task. For candidates, script() prints the completion
 * script once, complete_lines() hands it to a driver through run_shell(), and the driver leaves
 * NUL-terminated results in files. For whole lines, drive() types into an interactive shell on a
 * pseudo-terminal, where a recorder stands in for the program and notes its arguments. These files
 * have fixed names and are cleared before each run, so calls on one object must not overlap.
 */
#include "e2e/completion_shells.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace e2e {

namespace fs = std::filesystem;

namespace {

// Each driver writes the candidates, NUL-terminated, to the file it is given.

constexpr std::string_view BASH_DRIVER =
    R"(# bash DRIVER SCRIPT [OUT LINE COUNT WORD...]...: for each group, completes the last of
# its COUNT WORDs as bash's programmable completion would call the function for LINE, then reads
# each reply back as a word of a command line into OUT.
source "$1" || exit 3
shift
while (($#)); do
    out=$1 COMP_LINE=$2 count=$3
    shift 3
    COMP_WORDS=("${@:1:count}")
    shift "$count"
    COMP_CWORD=$((count - 1))
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _zinthctl zinthctl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}" 2>/dev/null
    for reply in "${COMPREPLY[@]}"; do
        eval "printf '%s\0' $reply"
    done > "$out"
done
)";

// The `zsh` delimiter is needed because the script itself contains `)"`, which would end a plain
// raw string. INNER is an unquoted here-document: `$load` and the work path are filled in when it
// is written, while `\$` leaves a variable for the inner shell. PS1 is set last, so `READY> `
// appears only after completion is loaded. `DONE${:-}MARK` prints as DONEMARK but is not typed
// that way, so the terminal's echo of the command cannot be taken for its output.
constexpr std::string_view ZSH_DRIVER =
    R"zsh(# zsh -f DRIVER SCRIPT WORK HOW LINE...: starts an interactive zsh (on a
# pseudo-terminal) that loads SCRIPT with compinit, as HOW says: "source" (compinit starting
# from ~/.zcompdump, as a user's does), or "fpath" as packagers install it, the file _zinthctl
# in a folder on fpath that compinit finds without a dump and autoloads. Then
# types each LINE and a tab, and clears the line; every match the completion system adds for
# the Nth LINE goes to WORK/matches.N.
zmodload zsh/zpty || exit 3
script=$1 work=$2 how=$3
shift 3
if [[ $how == fpath ]]; then
    mkdir -p $work/functions && cp $script $work/functions/_zinthctl || exit 3
    load="fpath=(${(q)work}/functions \$fpath)"$'\n'"autoload -Uz compinit && compinit -u -D"
else
    load="autoload -Uz compinit && compinit -u"$'\n'"source ${(q)script}"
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
integer n=0
for line in "$@"; do
    zpty -w -n z "$line"$'\t'$'\C-u'
    zpty -w z 'print DONE${:-}MARK'
    # The line ran once its completion was over: the matches so far are all of this line's.
    # Wait for the next prompt too: zsh gives the terminal back to its line editor before it
    # draws one. A line typed sooner meets the terminal's own line editing, whose Ctrl-U
    # erases it before zsh has seen it.
    zpty -r z ignored '*DONEMARK*READY> *'
    mv $work/matches $work/matches.$((++n)) && : > $work/matches || exit 3
done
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

// Arguments after the script come in pairs. With two lines there are 5 arguments, so `i` is 2 and
// then 4: the output file is at `i` and its line at `i + 1`. fish puts a description after a tab,
// so the part before the first tab is kept, and `eval` undoes the escaping.
constexpr std::string_view FISH_DRIVER =
    R"(# fish DRIVER SCRIPT [OUT LINE]...: completes each LINE with fish's own
# completion machinery; reads each candidate back as fish would insert it (escaped) into OUT.
source $argv[1]; or exit 3
for i in (seq 2 2 (count $argv))
    for candidate in (complete --escape -C $argv[(math $i + 1)])
        set -l word (string split -m 1 \t -- $candidate)[1]
        eval "printf '%s\0' $word"
    end > $argv[$i]
end
)";

constexpr std::string_view ELVISH_DRIVER =
    R"(# elvish DRIVER SCRIPT [OUT COUNT WORD...]...: loads SCRIPT with
# a stand-in for the line editor's namespace (only an interactive elvish has one) and, for each
# group, asks the registered completer for the last of its COUNT WORDs, into OUT.
var script @rest = $@args
var edit = (ns [&completion:=(ns [&arg-completer=[&]])
                &complex-candidate~={|value &display=''| put $value }
                &complete-filename~={|word| put $word }])
eval (slurp < $script) &ns=(ns [&edit:=$edit])
while (> (count $rest) 0) {
    var out n = $rest[0] (num $rest[1])
    var words = $rest[2..(+ 2 $n)]
    set rest = $rest[(+ 2 $n)..]
    $edit[completion:][arg-completer][zinthctl] $@words | each {|value| print $value"\x00" } > $out
}
)";

// The words of `line` split at single spaces; a trailing space gives an empty last word.
std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    size_t start = 0;
    for (size_t space = line.find(' '); space != std::string::npos; space = line.find(' ', start)) {
        words.push_back(line.substr(start, space - start));
        start = space + 1;
    }
    // The text after the last space is added even when empty, so there is at least one word:
    // `zinthctl get ` gives `zinthctl`, `get` and an empty word, and an empty line gives one empty
    // word.
    words.push_back(line.substr(start));
    return words;
}

// bash's COMP_WORDS: "=" (a word-break character) stands as a word of its own.
std::vector<std::string> bash_words_of(const std::string& line) {
    std::vector<std::string> words;
    for (const std::string& word : words_of(line)) {
        const size_t equals = word.find('=');
        // Only long options are split. A word such as `a=b` stays whole here.
        if (!word.starts_with("--") || equals == std::string::npos) {
            words.push_back(word);
            continue;
        }
        words.push_back(word.substr(0, equals));
        words.emplace_back("=");
        // `--tenant=al` becomes `--tenant`, `=`, `al`, while `--tenant=` ends at the `=`, with no
        // empty word after it. The driver then completes the `=` word itself. A second `=` stays
        // inside the value.
        if (equals + 1 < word.size()) words.push_back(word.substr(equals + 1));
    }
    return words;
}

}  // namespace

// The name serves as the binary under /usr/bin, the value of `COMPLETE`, the argument of
// `completions`, a file suffix and a case label in the run driver, so one spelling has to suit
// them all.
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
    // Reached only by a value that is no enumerator. The switch has no default, so a compiler can
    // warn when a new shell is left out.
    return "";
}

// The program's folder name holds spaces, both kinds of quotes, `$(...)` and backticks. If a
// completion script put this path into a command without quoting it properly, the shell would run
// `touch` and leave a file that stray_files() finds. The three paths are built from `dir_`, which
// must therefore be declared before them.
ShellWorld::ShellWorld()
    : home_(dir_.path() / "home"),
      workdir_(dir_.path() / "work"),
      program_(dir_.path() / "bin 'q' \"dq\" $(touch pwned-path) `touch pwned-tick`" / "zinthctl") {
    fs::create_directories(home_);
    fs::create_directories(workdir_);
    fs::create_directories(program_.parent_path());
    fs::create_symlink(zinthctl_path(), program_);
    // zsh's completion system starts from the dump made with the build, as a user's starts
    // from the one its first run left, instead of reading each of its functions anew.
    if (fs::exists(ZSH_COMPLETION_DUMP)) fs::copy_file(ZSH_COMPLETION_DUMP, home_ / ".zcompdump");
    // complete_lines() builds these names from `driver.` and a suffix. The elvish one is `elv`,
    // not what shell_name() returns, so change both places together.
    write_file(dir_.path() / "driver.bash", std::string(BASH_DRIVER));
    write_file(dir_.path() / "driver.zsh", std::string(ZSH_DRIVER));
    write_file(dir_.path() / "driver.fish", std::string(FISH_DRIVER));
    write_file(dir_.path() / "driver.elv", std::string(ELVISH_DRIVER));
    write_file(dir_.path() / "driver-run.zsh", std::string(RUN_DRIVER));
    // The command a completed line runs: it records its arguments.
    const fs::path recorder = dir_.path() / "recorder" / "zinthctl";
    // `zinthctl get tenants` leaves `get` and `tenants`, each ended by a NUL, without the program
    // name. The redirection overwrites, so the file tells of the latest run only.
    write_file(recorder,
               "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + (dir_.path() / "ran").string() + "'\n");
    // Without the execute permission the shell could not run the recorder as a command.
    fs::permissions(recorder, fs::perms::owner_all);
}

void ShellWorld::write_config(const std::string& yaml) const {
    write_file(home_ / ".zinthctl" / "config", yaml);
}

// The file name joins kind and shell, as in `dynamic.zsh`, so the two kinds for one shell do not
// replace each other.
fs::path ShellWorld::script(TestShell shell, ScriptKind kind) const {
    const std::string name =
        (kind == ScriptKind::Dynamic ? "dynamic." : "static.") + shell_name(shell);
    const fs::path path = dir_.path() / name;
    // The script depends on the program and the shell alone: printed once for each.
    if (fs::exists(path)) return path;
    RunOptions options;
    options.env = {{"HOME", home_.string()}, {"PATH", "/usr/bin:/bin"}};
    options.cwd = workdir_;
    // A dynamic script is the answer to `COMPLETE` with no arguments, and it calls the program
    // back for candidates. A static one comes from the `completions` command.
    if (kind == ScriptKind::Dynamic) {
        options.env["COMPLETE"] = shell_name(shell);
    } else {
        options.args = {"completions", shell_name(shell)};
    }
    // The program is started by its oddly named path, which is the one a dynamic script has to
    // quote.
    const RunResult result = run(program_, options);
    EXPECT_EQ(result.status, 0) << result.err;
    write_file(path, result.out);
    return path;
}

RunResult ShellWorld::run_shell(TestShell shell, const std::vector<std::string>& args,
                                const std::map<std::string, std::string>& env) const {
    RunOptions options;
    options.args = args;
    options.env = {{"HOME", home_.string()}, {"PATH", "/usr/bin:/bin"}, {"TERM", "dumb"}};
    // Applied after the defaults, so a caller can replace HOME, PATH or TERM as well as add
    // variables.
    for (const auto& [name, value] : env) options.env[name] = value;
    options.cwd = workdir_;
    // Generous: a shell that hangs is killed with everything it started.
    options.time_limit = std::chrono::seconds(60);
    // The shell is taken from this fixed folder, whatever PATH the caller passes in `env`.
    const fs::path binary = fs::path("/usr/bin") / shell_name(shell);
    RunResult result = run(binary, options);
    EXPECT_FALSE(result.timed_out) << shell_name(shell) << " did not finish";
    EXPECT_EQ(result.status, 0) << shell_name(shell) << ": " << result.err;
    return result;
}

std::vector<std::string> ShellWorld::complete(TestShell shell, ScriptKind kind,
                                              const std::string& line,
                                              const std::map<std::string, std::string>& env) const {
    // One line goes in, so exactly one list comes back and `front()` is valid.
    return complete_lines(shell, kind, {line}, env).front();
}

// All lines are completed in a single shell process, which saves starting and loading it for each.
// The lists returned stand in the order of `lines`.
std::vector<std::vector<std::string>> ShellWorld::complete_lines(
    TestShell shell, ScriptKind kind, const std::vector<std::string>& lines,
    const std::map<std::string, std::string>& env) const {
    const fs::path loaded = script(shell, kind);
    const std::string driver = (dir_.path() / "driver.").string();
    std::vector<fs::path> outs;
    // Counting starts at 1 because zsh's driver raises its counter before naming a file: the first
    // line's matches are in `matches.1`.
    for (size_t i = 1; i <= lines.size(); ++i) {
        // zsh's driver names its files itself.
        outs.push_back(dir_.path() / ((shell == TestShell::Zsh ? "matches." : "candidates.") +
                                      std::to_string(i)));
        // A file left by an earlier call would otherwise be read as this call's answer if the
        // driver wrote none. Removing a missing file is no error.
        fs::remove(outs.back());
    }
    std::vector<std::string> args;
    switch (shell) {
        case TestShell::Bash:
            args = {"--norc", "--noprofile", driver + "bash", loaded.string()};
            for (size_t i = 0; i < lines.size(); ++i) {
                const std::vector<std::string> words = bash_words_of(lines[i]);
                // For `zinthctl get --tenant=a` the count is 5: `zinthctl`, `get`, `--tenant`,
                // `=`, `a`. The driver needs the unsplit line too, for COMP_LINE.
                args.insert(args.end(), {outs[i].string(), lines[i], std::to_string(words.size())});
                args.insert(args.end(), words.begin(), words.end());
            }
            break;
        case TestShell::Zsh:
            // The directory is passed as WORK, which is where the driver puts the `matches.N`
            // files. `source` makes compinit start from the dump in the home folder.
            args = {"-f", driver + "zsh", loaded.string(), dir_.path().string(), "source"};
            args.insert(args.end(), lines.begin(), lines.end());
            break;
        case TestShell::Fish:
            args = {"--no-config", driver + "fish", loaded.string()};
            // fish receives the line whole, as it does its own splitting.
            for (size_t i = 0; i < lines.size(); ++i)
                args.insert(args.end(), {outs[i].string(), lines[i]});
            break;
        case TestShell::Elvish:
            args = {"-norc", driver + "elv", loaded.string()};
            for (size_t i = 0; i < lines.size(); ++i) {
                // Here `--tenant=a` stays one word, unlike in bash.
                const std::vector<std::string> words = words_of(lines[i]);
                args.insert(args.end(), {outs[i].string(), std::to_string(words.size())});
                args.insert(args.end(), words.begin(), words.end());
            }
            break;
    }
    // The result is not needed: run_shell() has checked it, and the candidates arrive through the
    // files.
    run_shell(shell, args, env);
    std::vector<std::vector<std::string>> offered;
    for (const fs::path& out : outs) {
        EXPECT_TRUE(fs::exists(out)) << shell_name(shell) << " left no " << out;
        offered.push_back(split_nul(read_file(out)));
    }
    return offered;
}

// Tests the script as an autoloaded function. The driver copies it to a folder on fpath as
// `_zinthctl`, where compinit finds it by its `#compdef` line. The `matches.N` files are the ones
// complete_lines() uses for zsh, and each method reads its own before returning.
std::vector<std::vector<std::string>> ShellWorld::complete_zsh_autoloaded(
    ScriptKind kind, const std::vector<std::string>& lines) const {
    std::vector<std::string> args = {"-f", (dir_.path() / "driver.zsh").string(),
                                     script(TestShell::Zsh, kind).string(), dir_.path().string(),
                                     "fpath"};
    for (size_t i = 1; i <= lines.size(); ++i)
        fs::remove(dir_.path() / ("matches." + std::to_string(i)));
    args.insert(args.end(), lines.begin(), lines.end());
    run_shell(TestShell::Zsh, args, {});
    std::vector<std::vector<std::string>> offered;
    for (size_t i = 1; i <= lines.size(); ++i)
        offered.push_back(split_nul(read_file(dir_.path() / ("matches." + std::to_string(i)))));
    return offered;
}

// Returns the arguments the completed line ran with. If the tab turns `zinthctl get ten` into
// `zinthctl get tenants`, the result is `get` and `tenants`.
std::vector<std::string> ShellWorld::complete_and_run(TestShell shell, const std::string& line,
                                                      const std::string& shown) const {
    // readline draws nothing while typed keys wait, yet completes before it reads the next
    // key: bash needs no wait, and gets none, as nothing would ever show.
    drive(shell, line, shell == TestShell::Bash ? "" : shown, "");
    // The driver has by now seen the mark echoed by the following command, so the recorder has
    // finished writing. drive() removed any earlier `ran` before typing.
    return split_nul(read_file(dir_.path() / "ran"));
}

std::string ShellWorld::screen_of_listing(TestShell shell, const std::string& line,
                                          const std::string& shown) const {
    const fs::path screen = dir_.path() / "screen";
    // The driver appends to this file, so text from an earlier listing has to be emptied out
    // first.
    write_file(screen, "");
    // bash lists the candidates on the second tab.
    drive(shell, shell == TestShell::Bash ? line + "\t" : line, shown, screen);
    return read_file(screen);
}

// Shared by complete_and_run() and screen_of_listing(). An empty `shown` means no wait before
// Enter, and an empty `screen` makes the driver discard the output.
void ShellWorld::drive(TestShell shell, const std::string& line, const std::string& shown,
                       const fs::path& screen) const {
    const std::string loaded = script(shell, ScriptKind::Dynamic).string();
    // Each variant sets the prompt after loading the script. The driver starts typing when it sees
    // `READY> `, so setting it sooner could let a tab arrive before completion is registered. The
    // script path is inserted unquoted, so the temporary directory's own path must have no spaces
    // or special characters.
    std::string rc;
    switch (shell) {
        case TestShell::Bash:
            rc = "source " + loaded + "\nPS1='READY> '\n";
            break;
        case TestShell::Zsh:
            // compinit has to run first because it defines `compdef`, which the script calls to
            // register itself. With `-u` it does not stop to ask about folder ownership.
            rc = "autoload -Uz compinit && compinit -u\nsource " + loaded + "\nPS1='READY> '\n";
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
    // The driver reads these by position, so `shown` is passed even when empty; leaving it out
    // would make the screen file take its place.
    options.args = {"-f",
                    (dir_.path() / "driver-run.zsh").string(),
                    shell_name(shell),
                    rc_file.string(),
                    line,
                    shown,
                    screen.string()};
    // With the recorder's folder first, a typed `zinthctl` runs the recorder. Completion still
    // reaches the real program, because the dynamic script calls it by its full path.
    options.env = {{"HOME", home_.string()},
                   {"PATH", (dir_.path() / "recorder").string() + ":/usr/bin:/bin"},
                   {"TERM", "dumb"}};
    options.cwd = workdir_;
    // The driver waits for expected text without a limit of its own, so text that never appears
    // ends the run here.
    options.time_limit = std::chrono::seconds(60);
    // zsh runs the driver for every shell, since the pseudo-terminal comes from its `zpty` module.
    // The shell under test is started inside it.
    const RunResult result = run("/usr/bin/zsh", options);
    EXPECT_FALSE(result.timed_out) << shell_name(shell) << " did not finish";
    EXPECT_EQ(result.status, 0) << result.err;
}

std::vector<std::string> ShellWorld::stray_files() const {
    std::vector<std::string> found;
    // The iterator does not descend into subfolders, so each folder is listed by itself. The work
    // folder matters most: shells start there, and a `touch` with a relative name would leave its
    // file in it.
    for (const fs::path& folder : {workdir_, home_, dir_.path()}) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("pwned")) found.push_back(entry.path().string());
        }
    }
    return found;
}

}  // namespace e2e
