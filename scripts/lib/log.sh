# shellcheck shell=bash
# The one way the scripts report a step whose words went to a log file rather than the screen.
#
# Usage: source scripts/lib/log.sh; some_step >"$log" 2>&1 || { fail_with_log "$log" "what failed"; exit 1; }

# fail_with_log LOG LINE...: writes LOG, then each LINE, to standard error, and returns 1.
fail_with_log() {
  local log="$1"
  shift
  cat -- "$log" >&2
  printf '%s\n' "$@" >&2
  return 1
}
