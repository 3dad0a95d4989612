// Registration scripts of dynamic completion. Each hands the typed words and the cursor's
// word index to the program (see request.hpp for the protocol), reads the NUL-separated
// answer as data and gives the values to the shell as candidates, never as code.
#include <string>

#include "zinthctl/completion/scripts.hpp"

namespace zinthctl::completion {

namespace {

// "@PROGRAM@" in a template stands for the quoted path of the program.
std::string with_program(std::string_view script, std::string_view quoted_program) {
    constexpr std::string_view MARK = "@PROGRAM@";
    std::string text(script);
    for (size_t at = text.find(MARK); at != std::string::npos; at = text.find(MARK, at)) {
        text.replace(at, MARK.size(), quoted_program);
        // Searching resumes behind the inserted path. A path that itself contains the mark would
        // otherwise be found and replaced again, without end.
        at += quoted_program.size();
    }
    return text;
}

// For `zinthctl --name=va` bash gives the pieces zinthctl, --name, = and va. None of the last
// three is set off by a space, so they are glued and the program receives zinthctl and --name=va
// with index 1. Here text is va and prefix is --name=; the answer --name=val loses that prefix and
// val is inserted, since readline keeps what stands before it. The index is taken right after the
// piece under the cursor is added, because glued pieces make it smaller than COMP_CWORD.
constexpr std::string_view BASH =
    R"(# bash completion for zinthctl: the program offers the candidates itself.
_zinthctl() {
    local -a words=() answer=()
    local i pos=0 gap word cword=0 text prefix value
    # bash splits words at the characters of COMP_WORDBREAKS such as "=" and ":"; pieces that
    # touch in the line are glued back into the words the program receives.
    for ((i = 0; i < ${#COMP_WORDS[@]}; i++)); do
        word=${COMP_WORDS[i]}
        gap=0
        while [[ ${COMP_LINE:pos:1} == [[:space:]] ]]; do pos=$((pos + 1)); gap=1; done
        if ((i > 0 && gap == 0)) &&
            [[ $word == [$COMP_WORDBREAKS]* || ${COMP_WORDS[i-1]} == *[$COMP_WORDBREAKS] ]]; then
            words[-1]+=$word
        else
            words+=("$word")
        fi
        pos=$((pos + ${#word}))
        if ((i == COMP_CWORD)); then cword=$((${#words[@]} - 1)); fi
    done
    # readline replaces only the text after the last word-break character.
    text=${COMP_WORDS[COMP_CWORD]}
    [[ -z ${text//[$COMP_WORDBREAKS]/} ]] && text=
    prefix=${words[cword]%"$text"}
    mapfile -d '' answer < <(COMPLETE=bash ZINTHCTL_COMPLETE_INDEX=$cword @PROGRAM@ -- "${words[@]}" 2>/dev/null)
    COMPREPLY=()
    for ((i = 0; i + 1 < ${#answer[@]}; i += 2)); do
        value=${answer[i]#"$prefix"}
        # Quoted for the command line, unless the word already opened a quote. A leading "~/"
        # stays unquoted only for a path in the home folder that the user began with "~/":
        # any other name is inserted as it is, never as the home folder.
        if [[ $text != [\"\']* ]]; then
            if [[ $text == "~/"* && $value == "~/"* && -e $HOME/${value:2} ]]; then
                printf -v value '~/%q' "${value:2}"
            else
                printf -v value '%q' "$value"
            fi
        fi
        COMPREPLY+=("$value")
    done
    # A folder keeps the cursor behind its "/" so that the path can go on.
    if ((${#COMPREPLY[@]} == 1)) && [[ ${COMPREPLY[0]} == */ ]]; then compopt -o nospace; fi
}
complete -o nosort -F _zinthctl zinthctl
)";

// CURRENT counts from 1 and the protocol from 0, hence the subtraction. The Q flag strips the
// quoting here, as the program unquotes words just for bash and fish. The quoted expansion with @
// keeps empty fields, so a candidate without help still fills two places and the pairs stay
// aligned. Entries of shown and values match by position, so each value must add exactly one entry
// to both.
constexpr std::string_view ZSH = R"(#compdef zinthctl
# zsh completion for zinthctl: the program offers the candidates itself.
_zinthctl() {
    local -a answer values shown folders
    local i
    answer=("${(@0)$(COMPLETE=zsh ZINTHCTL_COMPLETE_INDEX=$((CURRENT - 1)) @PROGRAM@ -- "${(@Q)words}" 2>/dev/null)}")
    for ((i = 1; i + 1 <= ${#answer}; i += 2)); do
        if [[ ${answer[i]} == */ ]]; then
            folders+=("${answer[i]}")
        else
            values+=("${answer[i]}")
            # What is listed shows control characters visibly, never as terminal controls.
            if [[ -n ${answer[i+1]} ]]; then
                shown+=("${(V)answer[i]}  -- ${(V)answer[i+1]}")
            else
                shown+=("${(V)answer[i]}")
            fi
        fi
    done
    # Folders take no space behind them, so that the path can go on.
    (( ${#folders} )) && compadd -o nosort -S '' -a folders
    (( ${#values} )) && compadd -o nosort -l -d shown -a values
}
# Installed as _zinthctl on fpath, this file is autoloaded on the first completion: its body
# has just defined the functions and must complete now. Sourced, it registers them.
if [[ ${funcstack[1]-} == _zinthctl ]]; then
    _zinthctl "$@"
elif (( $+functions[compdef] )); then
    compdef _zinthctl zinthctl
fi
)";

// The word under the cursor comes last in the list, so its index is the count minus one.
// Candidates leave the function ended by NUL and are split there again, which keeps a name with a
// line break whole. Earlier completions of the command are erased first, and -k keeps the
// program's order.
constexpr std::string_view FISH =
    R"(# fish completion for zinthctl: the program offers the candidates itself.
function __zinthctl_candidates
    set -l words (commandline -opc) (commandline -ct | string unescape)
    set -l answer (COMPLETE=fish ZINTHCTL_COMPLETE_INDEX=(math (count $words) - 1) @PROGRAM@ -- $words 2>/dev/null | string split0)
    for i in (seq 1 2 (math (count $answer) - 1))
        set -l value $answer[$i]
        set -l help $answer[(math $i + 1)]
        # fish takes the text after a tab as the description: such a name cannot be offered.
        string match -q -- "*"\t"*" $value; and continue
        if test -n "$help"
            printf '%s\t%s\0' $value $help
        else
            printf '%s\0' $value
        end
    end
end
complete -c zinthctl -e
complete -c zinthctl -f -k -a '(__zinthctl_candidates | string split0)'
)";

// The two tmp assignments last until the function ends, so the variables do not stay in the
// session. The quoted path is just a string to elvish; external makes it a command. Fields are
// read in steps of two, value then help, and the help appears only in the display text.
constexpr std::string_view ELVISH =
    R"(# elvish completion for zinthctl: the program offers the candidates itself.
set edit:completion:arg-completer[zinthctl] = {|@words|
    tmp E:COMPLETE = elvish
    tmp E:ZINTHCTL_COMPLETE_INDEX = (to-string (- (count $words) 1))
    var answer = [((external @PROGRAM@) -- $@words 2>/dev/null | from-terminated "\x00")]
    range 0 (- (count $answer) 1) &step=2 | each {|i|
        var value help = $answer[$i] $answer[(+ $i 1)]
        if (eq $help '') {
            edit:complex-candidate $value
        } else {
            edit:complex-candidate $value &display=$value'  '$help
        }
    }
}
)";

// The index is settled by comparing offsets with the cursor. In `zinthctl  x` with the cursor at
// offset 9, the first word ends at 8 and x starts at 10, so an empty word is put between them and
// gets index 1. Output arrives as lines and is joined again before the split at NUL, which
// restores line breaks inside a value. The value stands in for missing help because
// CompletionResult refuses an empty tooltip. The finally block puts both variables back even when
// the call throws.
constexpr std::string_view POWERSHELL =
    R"(# PowerShell completion for zinthctl: the program offers the candidates itself.
Register-ArgumentCompleter -Native -CommandName zinthctl -ScriptBlock {
    param($wordToComplete, $commandAst, $cursorPosition)
    $words = [System.Collections.Generic.List[string]]::new()
    $index = -1
    foreach ($element in $commandAst.CommandElements) {
        if ($index -lt 0 -and $element.Extent.StartOffset -gt $cursorPosition) {
            $index = $words.Count
            $words.Add('')
        }
        if ($element -is [System.Management.Automation.Language.StringConstantExpressionAst]) {
            $words.Add($element.Value)
        } else {
            $words.Add($element.Extent.Text)
        }
        if ($index -lt 0 -and $element.Extent.EndOffset -ge $cursorPosition) {
            $index = $words.Count - 1
        }
    }
    if ($index -lt 0) {
        $index = $words.Count
        $words.Add('')
    }
    $saved = $env:COMPLETE, $env:ZINTHCTL_COMPLETE_INDEX
    $env:COMPLETE = 'powershell'
    $env:ZINTHCTL_COMPLETE_INDEX = "$index"
    try {
        # '--' quoted: PowerShell passes it on to the program as it is.
        $answer = (& @PROGRAM@ '--' @words 2>$null) -join "`n"
    } finally {
        $env:COMPLETE, $env:ZINTHCTL_COMPLETE_INDEX = $saved
    }
    $fields = $answer -split "`0"
    for ($i = 0; $i + 1 -lt $fields.Count; $i += 2) {
        $value = $fields[$i]
        $help = if ($fields[$i + 1]) { $fields[$i + 1] } else { $value }
        # A value is inserted as a literal: single-quoted unless it is a plain word.
        $text = if ($value -match '\A[\w./:@%+=,-]+\z') { $value } else { "'" + ($value -replace "['\u2018\u2019\u201A\u201B]", '$0$0') + "'" }
        [System.Management.Automation.CompletionResult]::new($text, $value, 'ParameterValue', $help)
    }
}
)";

}  // namespace

// The mark stands bare in the templates, so the path must be quoted here, by the rules of the
// shell that will read it. For bash, /opt/it's/zinthctl goes in as '/opt/it'\''s/zinthctl'.
std::string registration_script(cli::Shell shell, std::string_view program) {
    switch (shell) {
        case cli::Shell::Bash:
            return with_program(BASH, posix_quote(program));
        case cli::Shell::Zsh:
            return with_program(ZSH, posix_quote(program));
        case cli::Shell::Fish:
            return with_program(FISH, fish_quote(program));
        case cli::Shell::Elvish:
            return with_program(ELVISH, single_doubled_quote(program, shell));
        case cli::Shell::Powershell:
            return with_program(POWERSHELL, single_doubled_quote(program, shell));
    }
    // Reached only by a value outside the five enumerators. Without a default label, compilers
    // that check switches can report a shell that has no case.
    return {};
}

}  // namespace zinthctl::completion
