# bash completion for vuriduz, vuriduz-headless and vuriduz-gallery: the options as
# --help lists them, their values, and files or directories where a name is wanted.

# The options the program's own --help lists, so the two cannot disagree.
_vuriduz_options()
{
    "$1" --help 2>/dev/null | sed -n 's/^  \(--[a-z0-9-]*\).*/\1/p'
}

# Completes a monitor option's value; false for any other option.
_vuriduz_monitor_value()
{
    case $1 in
        --dots) COMPREPLY=($(compgen -W '8 9' -- "$cur")) ;;
        --aspect) COMPREPLY=($(compgen -W 'square 4:3 stretch' -- "$cur")) ;;
        --sauce-settings) COMPREPLY=($(compgen -W 'on off' -- "$cur")) ;;
        *) return 1 ;;
    esac
    return 0
}

# Whether the options are over: a "--" or the program's parameter before the word.
_vuriduz_options_ended()
{
    local i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --) return 0 ;;
            --dots | --aspect | --sauce-settings | --baud | --root | --cwd | --keys | \
                --dump | --screen | --image | --scale | --size | --ports | --wav | \
                --video | --vgm | --play-vgm | --limit)
                ((i++)) ;;
            --thumbnail) ((i += 3)) ;;
            -*) ;;
            *) return 0 ;;
        esac
    done
    return 1
}

_vuriduz()
{
    local cur prev words cword
    _init_completion -n : || return

    if ! _vuriduz_options_ended; then
        if _vuriduz_monitor_value "$prev"; then
            __ltrim_colon_completions "$cur"
            return
        fi
        case $prev in
            --baud)
                COMPREPLY=($(compgen -W '300 1200 2400 9600 14400 28800 33600 57600' -- "$cur"))
                return ;;
        esac
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "$(_vuriduz_options "$1")" -- "$cur"))
            return
        fi
    fi
    _filedir
}

_vuriduz_headless()
{
    local cur prev words cword
    _init_completion -n : || return

    if ! _vuriduz_options_ended; then
        # --thumbnail SIZE INPUT OUTPUT: a size a file manager asks for, then two files.
        if ((cword >= 2)) && [[ ${words[cword - 1]} == --thumbnail ]]; then
            COMPREPLY=($(compgen -W '128 256 512 1024' -- "$cur"))
            return
        fi
        if ((cword >= 3)) && [[ ${words[cword - 2]} == --thumbnail ||
            ${words[cword - 3]} == --thumbnail ]]; then
            _filedir
            return
        fi
        if _vuriduz_monitor_value "$prev"; then
            __ltrim_colon_completions "$cur"
            return
        fi
        case $prev in
            --root | --cwd)
                _filedir -d
                return ;;
            --ports | --wav | --vgm | --play-vgm)
                _filedir
                return ;;
            --video)
                _filedir '@(mkv|webm|mp4|png|gif)'
                return ;;
            --scale)
                COMPREPLY=($(compgen -W '1 2 3 4 5 6 7 8' -- "$cur"))
                return ;;
            --keys | --dump | --screen | --image | --size | --limit | --baud)
                return ;;
        esac
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "$(_vuriduz_options "$1")" -- "$cur"))
            return
        fi
    fi
    _filedir
}

# vuriduz-gallery SRC OUT [OPTIONS]: two directories, the options before or after them.
_vuriduz_gallery()
{
    local cur prev words cword
    _init_completion -s || return

    case $prev in
        --sauce-settings)
            COMPREPLY=($(compgen -W 'on off' -- "$cur"))
            return ;;
        --scale)
            COMPREPLY=($(compgen -W '1 2 3 4' -- "$cur"))
            return ;;
        --jobs | --thumb)
            return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_vuriduz_options "$1")" -- "$cur"))
        return
    fi
    _filedir -d
}

complete -F _vuriduz vuriduz
complete -F _vuriduz_headless vuriduz-headless
complete -F _vuriduz_gallery vuriduz-gallery
