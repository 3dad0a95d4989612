// Completion as users meet it: the scripts zinthctl prints, loaded into the real shells
// (bash, zsh, fish, elvish), asked to complete partial command lines.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/support.hpp"

namespace e2e {

enum class TestShell { Bash, Zsh, Fish, Elvish };
enum class ScriptKind {
    Dynamic,  // COMPLETE=<shell> zinthctl: calls the program back
    Static,   // zinthctl completions <shell>: from the command table only
};

std::string shell_name(TestShell shell);

// A temporary world for one test: HOME with the configuration, an empty working folder that
// must stay empty (a name that ran as code would leave a file there), and zinthctl reached
// through a folder whose name holds quotes, `$(...)` and backticks.
class ShellWorld {
  public:
    ShellWorld();

    const std::filesystem::path& home() const { return home_; }
    const std::filesystem::path& workdir() const { return workdir_; }
    const std::filesystem::path& program() const { return program_; }
    void write_config(const std::string& yaml) const;

    // The script of `kind` for `shell` as the program installed here prints it (once).
    std::filesystem::path script(TestShell shell, ScriptKind kind) const;

    // Loads the script into `shell` and completes `line` (words separated by single spaces;
    // a trailing space asks for the next word). Yields the candidates as the shell would put
    // them on the command line and read them back. Extra environment for the shell in `env`.
    std::vector<std::string> complete(TestShell shell, ScriptKind kind, const std::string& line,
                                      const std::map<std::string, std::string>& env = {}) const;
    // As `complete` for each of `lines` in turn, all in one run of the shell (which loads the
    // script once, as a user's shell does); the candidates of each line in line order.
    std::vector<std::vector<std::string>> complete_lines(
        TestShell shell, ScriptKind kind, const std::vector<std::string>& lines,
        const std::map<std::string, std::string>& env = {}) const;

    // As `complete_lines` for zsh, with the script installed as packagers ship it: the file
    // _zinthctl in a folder on fpath, found by compinit in a fresh zsh and autoloaded on the
    // first tab, which completes the first of `lines`.
    std::vector<std::vector<std::string>> complete_zsh_autoloaded(
        ScriptKind kind, const std::vector<std::string>& lines) const;

    // Types `line` and a tab into an interactive `shell` on a pseudo-terminal, waits until
    // `shown` appears on the screen, and presses Enter: the completed line runs a stand-in
    // zinthctl that records its arguments, which are returned.
    std::vector<std::string> complete_and_run(TestShell shell, const std::string& line,
                                              const std::string& shown) const;

    // Types `line` and a tab (two in bash, which lists on the second) into an interactive
    // `shell`, waits until `shown` appears, and yields all the shell wrote to the terminal.
    std::string screen_of_listing(TestShell shell, const std::string& line,
                                  const std::string& shown) const;

    // The files any test's names could have created if a shell had run them.
    std::vector<std::string> stray_files() const;

  private:
    // Runs the pseudo-terminal driver; `screen`, when not empty, receives what was shown.
    void drive(TestShell shell, const std::string& line, const std::string& shown,
               const std::filesystem::path& screen) const;
    RunResult run_shell(TestShell shell, const std::vector<std::string>& args,
                        const std::map<std::string, std::string>& env) const;

    TempDir dir_;
    std::filesystem::path home_;
    std::filesystem::path workdir_;
    std::filesystem::path program_;
};

}  // namespace e2e
