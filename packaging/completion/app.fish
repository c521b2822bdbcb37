# fish completion for app, autoloaded from the vendor folder when `app` is first completed.
# The -- keeps a word that starts with '-' (a flag being completed) from being read as an
# option of string join.
function __complete_app
    set -lx COMP_LINE (string join -- ' ' (commandline -o))
    test (commandline -ct) = ""
    and set COMP_LINE "$COMP_LINE "
    /usr/bin/app
end
complete -c app -a "(__complete_app)"

