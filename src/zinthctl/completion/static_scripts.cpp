// Static completion scripts, generated from the command table. Every script walks the typed
// words the same way: an option that takes a value skips the next word, a sub-command word
// moves one level down, any other word is the next positional. At the cursor it offers the
// values of the option just typed, the options (for a word beginning with "-"), the
// sub-commands, or the values of the next positional.
#include <fmt/format.h>

#include <string>
#include <vector>

#include "zinthctl/completion/scripts.hpp"
#include "zinthctl/completion/static_model.hpp"

namespace zinthctl::completion {

namespace {

using Lines = std::string;

// Adds no quoting of its own, so a caller that embeds the list as one string quotes the result.
// compgen -W splits it again at the blanks, which means no word may contain one.
std::string joined(const std::vector<std::string_view>& words) {
    return fmt::format("{}", fmt::join(words, " "));
}

// The views borrow from the command specs. Hidden aliases are left out on purpose: for_each_entry
// still accepts them when typed, but the bash script does not offer them.
std::vector<std::string_view> subcommand_names(const StaticNode& node) {
    std::vector<std::string_view> names;
    for (const cli::CommandSpec* sub : node.subcommands) names.push_back(sub->name);
    return names;
}

// Flattens the options, so one with a long and a short form adds two words. The views point into
// the strings of `node` and are valid only while it lives unchanged.
std::vector<std::string_view> option_forms(const StaticNode& node) {
    std::vector<std::string_view> forms;
    for (const StaticOption& option : node.options) {
        for (const std::string& form : option.forms) forms.push_back(form);
    }
    return forms;
}

// (path, word) pairs that lead one level down, hidden aliases included.
template <typename Emit>
void for_each_entry(const StaticNode& node, Emit emit) {
    for (const cli::CommandSpec* sub : node.subcommands) {
        // The path is built from the real name even for an alias, so both lead to the same node
        // and an alias needs no node of its own. A sub-command "get" under "zinthctl" leads to
        // "zinthctl get".
        const std::string next = node.path + " " + std::string(sub->name);
        emit(sub->name, next);
        for (const std::string_view alias : sub->hidden_aliases) emit(alias, next);
    }
}

// (key, values) of each option value and positional that a static script can complete;
// the key is an option form or "#n" for the n-th positional.
template <typename Emit>
void for_each_value_slot(const StaticNode& node, Emit emit) {
    for (const StaticOption& option : node.options) {
        // An option whose value is free text gets no slot. The scripts then find no entry for it
        // and offer nothing.
        if (!option.takes_value || option.values.empty()) continue;
        for (const std::string& form : option.forms) emit(form, option.values);
    }
    // The index counts from 0 and keeps its gaps: if the first positional has no values, the
    // second is still "#1". The walkers start their own counter at 0, so renumbering here would
    // shift the values to the wrong position.
    for (size_t i = 0; i < node.positionals.size(); ++i) {
        if (!node.positionals[i].empty()) emit(fmt::format("#{}", i), node.positionals[i]);
    }
}

// ---- bash and zsh ------------------------------------------------------------------------

// The case functions both scripts are built on: __zinthctl_enter (path and word to the path one
// level down, in REPLY), __zinthctl_node (a path's own variables, as `node_case` writes them)
// and __zinthctl_values (a path and an option form or "#n" to `value_action`).
template <typename NodeCase, typename ValueAction>
std::string posix_case_functions(const std::vector<StaticNode>& nodes, NodeCase node_case,
                                 ValueAction value_action) {
    // One pass over the nodes collects the clauses of three case statements, which are joined only
    // at the end. The two callbacks return shell code that is inserted as it stands, so they must
    // do their own quoting.
    Lines enter, node_cases, value_cases;
    for (const StaticNode& node : nodes) {
        for_each_entry(node, [&](std::string_view word, const std::string& next) {
            // Quoting the whole key makes it a literal pattern: the "|" inside does not separate
            // alternatives and the blanks of a deeper path stay part of it. The walker must build
            // its key in the same form, "$1|$2".
            enter +=
                fmt::format("        {}) REPLY={} ;;\n",
                            posix_quote(node.path + "|" + std::string(word)), posix_quote(next));
        });
        node_cases += node_case(node);
        for_each_value_slot(node, [&](const std::string& key, const StaticValues& values) {
            value_cases += fmt::format("        {}) {} ;;\n", posix_quote(node.path + "|" + key),
                                       value_action(values));
        });
    }
    // Doubled braces come out as single ones. The `return 1` for an unknown pair is what tells the
    // walker that a word is a positional and not a sub-command. The other two functions have no
    // default clause: for an unknown key __zinthctl_node leaves the variables as they were and
    // __zinthctl_values does nothing.
    return fmt::format(R"(__zinthctl_enter() {{
    case "$1|$2" in
{}        *) return 1 ;;
    esac
}}
__zinthctl_node() {{
    case $1 in
{}    esac
}}
__zinthctl_values() {{
    case "$1|$2" in
{}    esac
}}
)",
                       enter, node_cases, value_cases);
}

// " --a -b " for matching a word against `*" $word "*`.
std::string spaced(const std::vector<std::string>& forms) {
    // The blanks at both ends make the test match whole words: in " --output -o " the search for "
    // --out " fails, while " -o " is found even though it comes last.
    return posix_quote(fmt::format(" {} ", fmt::join(forms, " ")));
}

std::string bash_script(const std::vector<StaticNode>& nodes) {
    const std::string functions = posix_case_functions(
        nodes,
        [](const StaticNode& node) {
            // The clause assigns plain variables. They land in the locals of _zinthctl, because a
            // bash function sees the local variables of its caller.
            return fmt::format("        {}) subs={} opts={} valued={} ;;\n", posix_quote(node.path),
                               posix_quote(joined(subcommand_names(node))),
                               posix_quote(joined(option_forms(node))), spaced(valued_forms(node)));
        },
        [](const StaticValues& values) {
            // `compopt -o filenames` has bash treat the candidates as paths, for example by adding
            // a slash to a folder. The "--" keeps a current word that starts with a dash from
            // being read as an option of compgen.
            return values.files
                       ? std::string("compopt -o filenames; COMPREPLY=($(compgen -f -- \"$cur\"))")
                       : fmt::format("COMPREPLY=($(compgen -W {} -- \"$cur\"))",
                                     posix_quote(joined(values.words)));
        });
    // For "--output=js" the words are "--output", "=", "js": `prev` is "=", so the option is
    // fetched from two places back. With the cursor right after "=", `cur` is emptied so that all
    // values match. In the loop a "=" leaves `skip` set, so the word after it is the one skipped.
    // __zinthctl_node runs before each word is judged, since `valued` depends on the path, and
    // once more after the loop, since the last word may have changed the path. Going down a level
    // restarts the positional count.
    return fmt::format(R"(# bash completion for zinthctl, generated from its command table.
{}_zinthctl() {{
    local cur=${{COMP_WORDS[COMP_CWORD]}} prev=${{COMP_WORDS[COMP_CWORD-1]}} path=zinthctl
    local subs opts valued word REPLY i skip=0 positionals=0
    COMPREPLY=()
    # bash splits "--output=json" into "--output", "=", "json".
    if [[ $cur == = ]]; then
        cur=
    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        prev=${{COMP_WORDS[COMP_CWORD-2]}}
    fi
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${{COMP_WORDS[i]}}
        if ((skip)); then
            [[ $word == = ]] || skip=0
            continue
        fi
        __zinthctl_node "$path"
        case $word in
            -*) [[ $valued == *" $word "* ]] && skip=1 ;;
            *)
                if __zinthctl_enter "$path" "$word"; then
                    path=$REPLY
                    positionals=0
                else
                    positionals=$((positionals + 1))
                fi
                ;;
        esac
    done
    __zinthctl_node "$path"
    if [[ $valued == *" $prev "* ]]; then
        __zinthctl_values "$path" "$prev"
    elif [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$opts" -- "$cur"))
    elif [[ -n $subs ]]; then
        COMPREPLY=($(compgen -W "$subs" -- "$cur"))
    else
        __zinthctl_values "$path" "#$positionals"
    fi
    return 0
}}
complete -F _zinthctl zinthctl
)",
                       functions);
}

// ---- zsh --------------------------------------------------------------------------------

// "name:description" for _describe; a colon in the name must be escaped.
std::string described(std::string_view name, std::string_view help) {
    // The first unescaped colon ends the name, so "a:b" with the help "x: y" becomes "a\:b:x: y"
    // and the colon in the help needs no escape. The whole entry is quoted because it must stay a
    // single array element.
    std::string entry;
    for (const char c : name) {
        if (c == ':') entry += '\\';
        entry += c;
    }
    return posix_quote(fmt::format("{}:{}", entry, help));
}

std::string zsh_script(const std::vector<StaticNode>& nodes) {
    const std::string functions = posix_case_functions(
        nodes,
        [](const StaticNode& node) {
            // _describe takes the names of arrays, so unlike bash these are array literals of
            // entries that are already quoted. A node without sub-commands gives `subs=()`, whose
            // length 0 sends the script on to the positionals.
            std::vector<std::string> subs, opts;
            for (const cli::CommandSpec* sub : node.subcommands) {
                subs.push_back(described(sub->name, sub->about));
            }
            for (const StaticOption& option : node.options) {
                for (const std::string& form : option.forms) {
                    opts.push_back(described(form, option.help));
                }
            }
            return fmt::format(
                "        {})\n            subs=({})\n            opts=({})\n"
                "            valued={} ;;\n",
                posix_quote(node.path), fmt::join(subs, " "), fmt::join(opts, " "),
                spaced(valued_forms(node)));
        },
        [](const StaticValues& values) {
            // compadd compares the words with what is typed by itself, so the current word is not
            // passed as it is for compgen.
            return values.files ? std::string("_files")
                                : fmt::format("compadd -- {}", joined(values.words));
        });
    // The "#compdef" tag must stay the very first line, or compinit does not register the file.
    // The variable is `path_` because zsh ties `path` to PATH. Arrays start at 1, so the first
    // typed word is words[2]. zsh keeps "--output=js" as one word: the loop passes over such a
    // word without setting `skip`, and at the cursor `compset -P` takes "--output=" out of the
    // text to match, while `${cur%%=*}` gives "--output" as the key.
    return fmt::format(R"(#compdef zinthctl
# zsh completion for zinthctl, generated from its command table.
{}_zinthctl() {{
    local cur=${{words[CURRENT]}} prev=${{words[CURRENT-1]}} path_=zinthctl word REPLY valued
    local -a subs opts
    local i skip=0 positionals=0
    for ((i = 2; i < CURRENT; i++)); do
        word=${{words[i]}}
        if ((skip)); then
            skip=0
            continue
        fi
        __zinthctl_node $path_
        case $word in
            --*=*) ;;
            -*) [[ $valued == *" $word "* ]] && skip=1 ;;
            *)
                if __zinthctl_enter $path_ $word; then
                    path_=$REPLY
                    positionals=0
                else
                    positionals=$((positionals + 1))
                fi
                ;;
        esac
    done
    __zinthctl_node $path_
    if [[ $cur == --*=* ]]; then
        compset -P '*='
        __zinthctl_values $path_ ${{cur%%=*}}
    elif [[ $valued == *" $prev "* ]]; then
        __zinthctl_values $path_ $prev
    elif [[ $cur == -* ]]; then
        _describe -t options option opts
    elif (( ${{#subs}} )); then
        _describe -t commands command subs
    else
        __zinthctl_values $path_ "#$positionals"
    fi
}}
# Installed as _zinthctl on fpath, this file is autoloaded on the first completion: its body
# has just defined the functions and must complete now. Sourced, it registers them.
if [[ ${{funcstack[1]-}} == _zinthctl ]]; then
    _zinthctl "$@"
elif (( $+functions[compdef] )); then
    compdef _zinthctl zinthctl
fi
)",
                       functions);
}

// ---- fish -------------------------------------------------------------------------------

std::string fish_script(const std::vector<StaticNode>& nodes) {
    // fish gets two lookup functions for its walker and a flat list of `complete` lines, each
    // bound to one node by its condition.
    Lines enter, valued, completes;
    for (const StaticNode& node : nodes) {
        for_each_entry(node, [&](std::string_view word, const std::string& next) {
            enter += fmt::format("        case {}\n            echo {}\n",
                                 fish_quote(node.path + "|" + std::string(word)), fish_quote(next));
        });
        const std::vector<std::string> forms = valued_forms(node);
        // A node without such options gets no case, because printf without arguments would still
        // print one empty line. With no case the function prints nothing and `contains` fails as
        // it should.
        if (!forms.empty()) {
            std::vector<std::string> quoted;
            for (const std::string& form : forms) quoted.push_back(fish_quote(form));
            valued += fmt::format("        case {}\n            printf '%s\\n' {}\n",
                                  fish_quote(node.path), fmt::join(quoted, " "));
        }
        // Quoted twice: the inner quotes hand a path with blanks, such as "zinthctl get", to
        // __zinthctl_at as one argument, and the outer ones make the whole call the single
        // argument of -n.
        const std::string at = fish_quote(fmt::format("__zinthctl_at {}", fish_quote(node.path)));
        for (const cli::CommandSpec* sub : node.subcommands) {
            completes += fmt::format("complete -c zinthctl -n {} -a {} -d {}\n", at,
                                     fish_quote(sub->name), fish_quote(sub->about));
        }
        for (const StaticOption& option : node.options) {
            std::string line = fmt::format("complete -c zinthctl -n {}", at);
            for (const std::string& form : option.forms) {
                // fish wants the names without dashes: "--output" becomes `-l output` and "-o"
                // becomes `-s o`. All forms go on one line, so fish knows them as the same option.
                line += form.starts_with("--") ? fmt::format(" -l {}", fish_quote(form.substr(2)))
                                               : fmt::format(" -s {}", fish_quote(form.substr(1)));
            }
            // Both variants demand a value. -F turns file names back on against the global
            // `complete -f` of the script, and -x keeps them off, so that only the words given
            // with -a are offered.
            if (option.takes_value) line += option.values.files ? " -r -F" : " -x";
            if (!option.values.words.empty())
                line += fmt::format(" -a {}", fish_quote(joined(option.values.words)));
            completes += line + fmt::format(" -d {}\n", fish_quote(option.help));
        }
        // The position is not part of the condition and the fish walker keeps no count, so the
        // values of all positionals of a node are offered together. Words win over files when a
        // positional has both.
        for (const StaticValues& values : node.positionals) {
            if (!values.words.empty()) {
                completes += fmt::format("complete -c zinthctl -n {} -a {}\n", at,
                                         fish_quote(joined(values.words)));
            } else if (values.files) {
                completes += fmt::format("complete -c zinthctl -n {} -F\n", at);
            }
        }
    }
    // `commandline -opc` yields the words before the cursor without the one being typed, and
    // [2..-1] drops the program name. `set` keeps the status of the command inside it, so when
    // __zinthctl_enter returns 1 the `and` leaves the path unchanged. The erasing line comes
    // before the new entries, so loading the script again does not pile up duplicates.
    return fmt::format(R"(# fish completion for zinthctl, generated from its command table.
function __zinthctl_enter
    switch "$argv[1]|$argv[2]"
{}        case '*'
            return 1
    end
end
function __zinthctl_valued
    switch $argv[1]
{}    end
end
function __zinthctl_path
    set -l path zinthctl
    set -l skip 0
    for word in (commandline -opc)[2..-1]
        if test $skip = 1
            set skip 0
            continue
        end
        switch $word
            case '--*=*'
            case '-*'
                contains -- $word (__zinthctl_valued $path); and set skip 1
            case '*'
                set -l next (__zinthctl_enter $path $word); and set path $next
        end
    end
    echo $path
end
function __zinthctl_at
    test (__zinthctl_path) = $argv[1]
end
complete -c zinthctl -e
complete -c zinthctl -f
{})",
                       enter, valued, completes);
}

// ---- elvish and PowerShell: the table as data, one walker ----------------------------------

// How a language writes the tables: a map entry, a list, true, and the mark for file paths.
struct TableSyntax {
    // Selects the quoting rules that single_doubled_quote applies to keys and texts.
    cli::Shell shell;
    std::string_view entry;  // fmt pattern of one entry: key, then value
    std::string_view list;   // fmt pattern around the joined items
    std::string_view separator;
    std::string_view yes;
    // Must differ from every list the `list` pattern can give, since the walkers compare a value
    // with this mark to tell files from words.
    std::string_view files;
};

// The entries of the five tables the elvish and PowerShell walkers read.
struct Tables {
    // `enter` maps "path|word" to a path, `valued` maps "path|option" to true, and `values` maps
    // "path|option" or "path|#n" to a list or the file mark. `options` and `subs` map a path to
    // pairs of name and help.
    std::vector<std::string> enter, valued, values, options, subs;
};

Tables static_tables(const std::vector<StaticNode>& nodes, const TableSyntax& syntax) {
    const auto q = [&](std::string_view text) { return single_doubled_quote(text, syntax.shell); };
    const auto entry = [&](const std::string& key, const std::string& value) {
        // Only the key is quoted here; the value must already be written in the target language.
        // The pattern is known only at run time, hence fmt::runtime. With the elvish pattern, the
        // key zinthctl|get and a quoted path give &'zinthctl|get'='zinthctl get'.
        return fmt::format(fmt::runtime(syntax.entry), q(key), value);
    };
    const auto list = [&](const std::vector<std::string>& items) {
        return fmt::format(fmt::runtime(syntax.list), fmt::join(items, syntax.separator));
    };
    Tables tables;
    for (const StaticNode& node : nodes) {
        for_each_entry(node, [&](std::string_view word, const std::string& next) {
            tables.enter.push_back(entry(node.path + "|" + std::string(word), q(next)));
        });
        for (const std::string& form : valued_forms(node)) {
            // Used as a set: the walkers ask only whether the key exists, so the value carries no
            // meaning.
            tables.valued.push_back(entry(node.path + "|" + form, std::string(syntax.yes)));
        }
        for_each_value_slot(node, [&](const std::string& key, const StaticValues& slot) {
            std::vector<std::string> words;
            for (const std::string_view word : slot.words) words.push_back(q(word));
            // The file mark takes precedence, so words of a slot that also accepts files are
            // dropped in these two shells.
            tables.values.push_back(
                entry(node.path + "|" + key, slot.files ? std::string(syntax.files) : list(words)));
        });
        std::vector<std::string> options, subs;
        for (const StaticOption& option : node.options) {
            for (const std::string& form : option.forms) {
                options.push_back(list({q(form), q(option.help)}));
            }
        }
        for (const cli::CommandSpec* sub : node.subcommands) {
            subs.push_back(list({q(sub->name), q(sub->about)}));
        }
        // Both entries are written even when the lists are empty, because the walkers index these
        // tables by path without first asking whether the key exists.
        tables.options.push_back(entry(node.path, list(options)));
        tables.subs.push_back(entry(node.path, list(subs)));
    }
    return tables;
}

std::string elvish_script(const std::vector<StaticNode>& nodes) {
    // The values follow the field order of TableSyntax. Elvish separates list items with blanks,
    // and the empty text marks file paths.
    const Tables tables =
        static_tables(nodes, {cli::Shell::Elvish, "&{}={}", "[{}]", " ", "$true", "''"});
    const auto map = [](const std::vector<std::string>& entries) {
        return fmt::format("[\n    {}\n]", fmt::join(entries, "\n    "));
    };
    // $words[0] is the program and $words[-1] the word at the cursor, so [1..-1] walks what lies
    // between. For `zinthctl get -o` and an empty current word, $words[-2] is "-o" and, if that
    // takes a value, the slot becomes "zinthctl get|-o". The count must exceed 2, or $words[-2]
    // would be the program name. A word with "=" carries its own value and sets no skip.
    // Candidates are not filtered here, because elvish matches them against the typed text.
    return fmt::format(R"(# elvish completion for zinthctl, generated from its command table.
use str
var zinthctl-enter = {}
var zinthctl-valued = {}
# Values by "path|option" or "path|#n"; the empty text stands for file paths.
var zinthctl-values = {}
var zinthctl-options = {}
var zinthctl-subs = {}
set edit:completion:arg-completer[zinthctl] = {{|@words|
    var path = zinthctl
    var skip = $false
    var positionals = 0
    for word $words[1..-1] {{
        if $skip {{
            set skip = $false
        }} elif (str:has-prefix $word -) {{
            set skip = (and (not (str:contains $word =)) (has-key $zinthctl-valued $path'|'$word))
        }} elif (has-key $zinthctl-enter $path'|'$word) {{
            set path = $zinthctl-enter[$path'|'$word]
            set positionals = 0
        }} else {{
            set positionals = (+ $positionals 1)
        }}
    }}
    var cur = $words[-1]
    var slot = $path'|#'$positionals
    var after-option = (and (> (count $words) 2) (has-key $zinthctl-valued $path'|'$words[-2]))
    if $after-option {{
        set slot = $path'|'$words[-2]
    }}
    if (and (not $after-option) (str:has-prefix $cur -)) {{
        for o $zinthctl-options[$path] {{ edit:complex-candidate $o[0] &display=$o[0]'  '$o[1] }}
    }} elif (and (not $after-option) (> (count $zinthctl-subs[$path]) 0)) {{
        for s $zinthctl-subs[$path] {{ edit:complex-candidate $s[0] &display=$s[0]'  '$s[1] }}
    }} elif (has-key $zinthctl-values $slot) {{
        var offered = $zinthctl-values[$slot]
        if (eq $offered '') {{
            edit:complete-filename $cur
        }} else {{
            for v $offered {{ edit:complex-candidate $v }}
        }}
    }}
}}
)",
                       map(tables.enter), map(tables.valued), map(tables.values),
                       map(tables.options), map(tables.subs));
}

std::string powershell_script(const std::vector<StaticNode>& nodes) {
    const Tables tables =
        static_tables(nodes, {cli::Shell::Powershell, "{} = {}", "@({})", ", ", "$true", "$null"});
    // Line breaks separate the entries of a PowerShell hash table, so no other separator is
    // needed.
    const auto table = [](const std::vector<std::string>& entries) {
        return fmt::format("@{{\n        {}\n    }}", fmt::join(entries, "\n        "));
    };
    // Only words that end before the cursor count as typed. In "zinthctl get" with the cursor at
    // 12, "get" ends at 12 and is still being completed; after a blank the cursor is at 13 and
    // "get" counts. The previous word is therefore $words[-1], not [-2] as in elvish, and it stays
    // empty while only the program name is there. PowerShell does not filter native completions,
    // hence the StartsWith tests. The early returns keep options and sub-commands from being mixed
    // with slot values.
    return fmt::format(R"(# PowerShell completion for zinthctl, generated from its command table.
Register-ArgumentCompleter -Native -CommandName 'zinthctl' -ScriptBlock {{
    param($wordToComplete, $commandAst, $cursorPosition)
    $enter = {}
    $valued = {}
    # Values by "path|option" or "path|#n"; $null stands for file paths.
    $values = {}
    $options = {}
    $subs = {}
    $words = @($commandAst.CommandElements | Where-Object {{ $_.Extent.EndOffset -lt $cursorPosition }} | ForEach-Object {{ $_.Extent.Text }})
    $path = 'zinthctl'
    $skip = $false
    $positionals = 0
    foreach ($word in $words | Select-Object -Skip 1) {{
        if ($skip) {{
            $skip = $false
        }} elseif ($word.StartsWith('-')) {{
            $skip = -not $word.Contains('=') -and $valued.ContainsKey("$path|$word")
        }} elseif ($enter.ContainsKey("$path|$word")) {{
            $path = $enter["$path|$word"]
            $positionals = 0
        }} else {{
            $positionals++
        }}
    }}
    $slot = "$path|#$positionals"
    $previous = if ($words.Count -gt 1) {{ $words[-1] }} else {{ '' }}
    if ($valued.ContainsKey("$path|$previous")) {{
        $slot = "$path|$previous"
    }} elseif ($wordToComplete.StartsWith('-')) {{
        $options[$path] | Where-Object {{ $_[0].StartsWith($wordToComplete) }} | ForEach-Object {{
            [System.Management.Automation.CompletionResult]::new($_[0], $_[0], 'ParameterName', $_[1])
        }}
        return
    }} elseif ($subs[$path].Count -gt 0) {{
        $subs[$path] | Where-Object {{ $_[0].StartsWith($wordToComplete) }} | ForEach-Object {{
            [System.Management.Automation.CompletionResult]::new($_[0], $_[0], 'ParameterValue', $_[1])
        }}
        return
    }}
    if ($values.ContainsKey($slot)) {{
        if ($null -eq $values[$slot]) {{
            Get-ChildItem -Path "$wordToComplete*" -ErrorAction SilentlyContinue | ForEach-Object {{
                [System.Management.Automation.CompletionResult]::new($_.Name, $_.Name, 'ProviderItem', $_.Name)
            }}
        }} else {{
            $values[$slot] | Where-Object {{ $_.StartsWith($wordToComplete) }} | ForEach-Object {{
                [System.Management.Automation.CompletionResult]::new($_, $_, 'ParameterValue', $_)
            }}
        }}
    }}
}}
)",
                       table(tables.enter), table(tables.valued), table(tables.values),
                       table(tables.options), table(tables.subs));
}

}  // namespace

// The nodes are built once and keep pointers to the command specs, while the returned text owns
// all it holds. Each generator reads the same nodes, so a change in the table reaches all five
// shells.
std::string static_script(cli::Shell shell, const cli::CommandSpec& root) {
    const std::vector<StaticNode> nodes = static_nodes(root);
    switch (shell) {
        case cli::Shell::Bash:
            return bash_script(nodes);
        case cli::Shell::Zsh:
            return zsh_script(nodes);
        case cli::Shell::Fish:
            return fish_script(nodes);
        case cli::Shell::Elvish:
            return elvish_script(nodes);
        case cli::Shell::Powershell:
            return powershell_script(nodes);
    }
    // Reached only for a value outside the enumerators, which gives an empty script. Without a
    // default label the compiler can warn when a new shell lacks a case.
    return {};
}

}  // namespace zinthctl::completion
