#!/usr/bin/env bash
# TAB completion from the Debian package's completion files, in real bash, zsh and fish on a
# terminal (tmux), for a user whose start-up files hold no hook: the home is set up as Debian sets
# up a new user's (/etc/skel/.bashrc, which loads bash-completion) and a .zshrc that runs compinit.
# The package's files are laid over the system folders (an overlay mount in a private mount
# namespace, so nothing outside this test sees them) and each shell finds them where it looks.
# zsh starts without a .zcompdump every time, so its first TAB is the one checked.
# Usage: check_completion.sh BUILD_DIR   (as root: the mounts need it)
set -euo pipefail

here="$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)"

if [[ ${1:-} == --inside ]]; then
  shift
  root="$1" work="$2"
  failures=0
  fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
  }

  # Each package folder is laid over its system folder; the system folder must exist, since the
  # shell's own package makes it and looks there.
  for dir in /usr/bin /usr/share/bash-completion/completions /usr/share/zsh/vendor-completions \
    /usr/share/fish/vendor_completions.d; do
    [[ -d $root$dir ]] || {
      fail "the package has no $dir"
      continue
    }
    [[ -d $dir ]] || {
      fail "$dir does not exist here: is the shell that looks there installed?"
      continue
    }
    mount -t overlay overlay -o "lowerdir=$root$dir:$dir" "$dir"
  done
  ((failures == 0)) || exit 1

  home="$work/home"
  mkdir -p -- "$home/.config/fish"
  cp -- /etc/skel/.bashrc "$home/.bashrc"
  grep -q '^ *\. /usr/share/bash-completion/bash_completion' "$home/.bashrc" ||
    fail "/etc/skel/.bashrc does not load bash-completion"
  printf '%s\n' 'autoload -Uz compinit && compinit' >"$home/.zshrc"
  mkdir -p -- "$home/empty"

  # A server of its own for each shell started: a server being killed may still hold a socket
  # that the next one would be started on.
  started=0
  tmux_() { tmux -S "$work/tmux.$started" -f /dev/null "$@"; }
  # Polls the pane for a line matching a pattern, for at most ten seconds.
  wait_for() {
    local pattern="$1" round
    for ((round = 0; round < 100; round++)); do
      tmux_ capture-pane -p -t t | grep -qE -- "$pattern" && return 0
      sleep 0.1
    done
    return 1
  }

  # Typed text, and the line that the first TAB must make of it. zsh adds no blank after a word
  # (-o nospace), bash and fish do; the patterns allow both.
  cases=(
    "app ins|app install ?$"
    "app up|app upgrade ?$"
    "app -autocomplete-i|app -autocomplete-install ?$"
    "app -autocomplete-u|app -autocomplete-uninstall ?$"
  )
  for shell in bash zsh fish; do
    for entry in "${cases[@]}"; do
      typed="${entry%%|*}" expected="${entry#*|}"
      rm -f -- "$home"/.zcompdump*
      started=$((started + 1))
      # In an empty folder: a shell also offers the files of its working folder, and a build
      # folder holds some whose names start as the commands do.
      tmux_ new-session -d -s t -x 160 -y 40 -c "$home/empty" \
        env -i HOME="$home" PATH=/usr/bin:/bin TERM=screen LANG=C.UTF-8 \
        XDG_CONFIG_HOME="$home/.config" "$shell" -i
      # The shell has read its start-up files once it runs a command: the output READYMARK
      # differs from the typed line, READY""MARK.
      tmux_ send-keys -t t -l 'echo READY""MARK'
      tmux_ send-keys -t t Enter
      if ! wait_for '^READYMARK$'; then
        fail "$shell did not start: $(tmux_ capture-pane -p -t t)"
      else
        tmux_ send-keys -t t -l "$typed"
        tmux_ send-keys -t t Tab
        wait_for "$expected" ||
          fail "$shell: '$typed' and TAB did not give '$expected'; the terminal shows:"$'\n'"$(tmux_ capture-pane -p -t t)"
      fi
      tmux_ kill-server 2>/dev/null || true
    done
  done
  ((failures == 0)) || exit 1
  echo "bash, zsh and fish complete app from the packaged files on the first TAB"
  exit 0
fi

if (($# != 1)); then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build="$(cd -- "$1" && pwd)"
for command in cpack dpkg-deb unshare mount tmux bash zsh fish; do
  command -v "$command" >/dev/null 2>&1 || {
    echo "FAIL: $command is not installed (scripts/test installs it)" >&2
    exit 1
  }
done
[[ -f /usr/share/bash-completion/bash_completion ]] || {
  echo "FAIL: bash-completion is not installed (scripts/test installs it)" >&2
  exit 1
}

# shellcheck source=tests/package/lib.sh
source "$here/lib.sh"
pack DEB "app_$(project_version "$build")_$(deb_arch_of "$build/app").deb"
dpkg-deb -x "$package" "$work/root"
unshare --mount --propagation private -- bash "$here/check_completion.sh" --inside "$work/root" "$work"
