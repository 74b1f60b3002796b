# Sourced by the Windows checks.

# A host path as the Windows programs under Wine see it: on drive Z:.
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

# wait_for_window CLASS TRIES: prints the first visible window of CLASS,
# looking every half second; nothing when none appeared.
wait_for_window() {
  local found=""
  for _ in $(seq "$2"); do
    found=$(xdotool search --onlyvisible --class "$1" 2>/dev/null | head -1 || true)
    [ -n "$found" ] && break
    sleep 0.5
  done
  printf '%s' "$found"
}
