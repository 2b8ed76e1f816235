# bash completion for plenq-zorvik
# Installed as share/bash-completion/completions/plenq-zorvik; works without the
# bash-completion package too (source it from ~/.bashrc).

_plenq_zorvik_words() {
    mapfile -t COMPREPLY < <(compgen -W "$1" -- "$2")
}

# Folders and the files a command takes (by their names' extension, in any case): .rtf for
# html and compress, .msg and .lzfu too for text and deencapsulate, .msg and .lzfu for
# decompress.
_plenq_zorvik_documents() {
    local name lower
    COMPREPLY=()
    while IFS= read -r name; do
        lower=${name,,}
        if [[ -d $name ]]; then
            COMPREPLY+=("$name")
        elif [[ ($lower == *.rtf && $2 != decompress) ||
                (($lower == *.msg || $lower == *.lzfu) &&
                 ($2 == text || $2 == deencapsulate || $2 == decompress)) ]]; then
            COMPREPLY+=("$name")
        fi
    done < <(compgen -f -- "$1")
    compopt -o filenames 2>/dev/null
}

_plenq_zorvik_files() {
    mapfile -t COMPREPLY < <(compgen -f -- "$1")
    compopt -o filenames 2>/dev/null
}

_plenq_zorvik() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    local command=${COMP_WORDS[1]}
    local common="-h --help -V --version"
    local batch="-o --output --out-dir -r --recursive -f --force -j --jobs --fail-fast
        -q --quiet -v --verbose --files-from --null --skip-existing --update --report"
    local convert="$batch --no-warn --encoding"

    if ((COMP_CWORD == 1)); then
        _plenq_zorvik_words "html html5 text decompress compress deencapsulate code128 ini help
            -h --help -V --version" "$cur"
        return
    fi
    case $command in
        html | html5 | text | decompress | compress | deencapsulate)
            case $prev in
                -o | --output | --css | --files-from | --report)
                    _plenq_zorvik_files "$cur"
                    return
                    ;;
                --out-dir)
                    mapfile -t COMPREPLY < <(compgen -d -- "$cur")
                    compopt -o filenames 2>/dev/null
                    return
                    ;;
                -j | --jobs)
                    COMPREPLY=()
                    return
                    ;;
                --encoding)
                    _plenq_zorvik_words "cp1252 utf-8" "$cur"
                    return
                    ;;
                --eol)
                    _plenq_zorvik_words "lf crlf" "$cur"
                    return
                    ;;
                --images)
                    _plenq_zorvik_words "none inline files" "$cur"
                    return
                    ;;
                --options)
                    _plenq_zorvik_words "+CR +F= -FF -ESC" "$cur"
                    compopt -o nospace 2>/dev/null
                    return
                    ;;
            esac
            if [[ $cur == -* ]]; then
                case $command in
                    html) _plenq_zorvik_words "$common $convert --options --standalone" "$cur" ;;
                    html5) _plenq_zorvik_words "$common $convert --standalone --images --css
                        --lenient --embedded" "$cur" ;;
                    text) _plenq_zorvik_words "$common $convert --eol --lenient --embedded" "$cur" ;;
                    decompress) _plenq_zorvik_words "$common $batch --lenient" "$cur" ;;
                    compress) _plenq_zorvik_words "$common $batch --no-warn" "$cur" ;;
                    deencapsulate)
                        _plenq_zorvik_words "$common $batch --no-warn --lenient --embedded" "$cur"
                        ;;
                esac
            else
                _plenq_zorvik_documents "$cur" "$command"
            fi
            ;;
        code128)
            [[ $cur == -* ]] && _plenq_zorvik_words "$common --codes" "$cur"
            ;;
        ini)
            if ((COMP_CWORD == 2)); then
                _plenq_zorvik_words "read write $common" "$cur"
            elif [[ $cur == -* ]]; then
                case ${COMP_WORDS[2]} in
                    read) _plenq_zorvik_words "$common --keys --sections" "$cur" ;;
                    write) _plenq_zorvik_words "$common --delete-key --delete-section" "$cur" ;;
                esac
            else
                _plenq_zorvik_files "$cur"
            fi
            ;;
        help)
            ((COMP_CWORD == 2)) &&
                _plenq_zorvik_words "html text decompress compress deencapsulate code128 ini" "$cur"
            ;;
    esac
}

complete -F _plenq_zorvik plenq-zorvik plenq-zorvik.exe
