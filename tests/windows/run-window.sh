#!/usr/bin/env bash
# tests/windows/run-window.sh VARNOK_EXE ENVELOPE EXPECTED_LISTS SCREENSHOT_DIR
# Runs the Windows program under Wine on a virtual X display with Qt's real
# windows platform plugin, and goes through the wizard as a user would with
# the mouse and the keyboard: names the plain envelope, Next, Next, names an
# output folder (its name holding a comma, blanks and a semicolon), Next,
# "Завершити" (which opens that folder). Takes a
# screenshot of every step, and checks that the list files were written as
# expected and that the program ended.
# With VARNOK_SHORTCUT (a host path of a .lnk file) the program is started
# through that shortcut, as from the Start menu, and ENVELOPE may be a name
# relative to the shortcut's working folder; it is typed as given.
set -euo pipefail
exe=$1
envelope=$2
expected=$3
shots=$4
mkdir -p "$shots"
work=$(mktemp -d)
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  [ -n "${varnok:-}" ] && kill "$varnok" 2>/dev/null
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=$display
export LC_ALL=uk_UA.UTF-8 WINEDEBUG=-all
. "$(dirname "$0")/common.sh"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# A Wine session started earlier without the display would keep the program's
# windows from it: this one starts afresh.
/usr/lib/wine/wineserver -k 2>/dev/null || true
/usr/lib/wine/wineserver -w
varnok=""
if [ -n "${VARNOK_SHORTCUT:-}" ]; then
  /usr/lib/wine/wine64 start /unix "$VARNOK_SHORTCUT" >"$work/varnok.log" 2>&1
else
  /usr/lib/wine/wine64 "$exe" >"$work/varnok.log" 2>&1 &
  varnok=$!
fi
window=$(wait_for_window varnok.exe 120)
[ -n "$window" ] || { echo "FAIL: the window did not appear" >&2; cat "$work/varnok.log" >&2; exit 1; }
# Started by the shell, the program is known by its window.
[ -n "$varnok" ] || varnok=$(xdotool getwindowpid "$window")
sleep 2

# Controls are placed at fixed pixels in a 744 x 531 client area; whatever
# frame Wine draws around it sits on the left, right and bottom alike, and
# above it the title bar.
eval "$(xdotool getwindowgeometry --shell "$window")"
border=$(( (WIDTH - 744) / 2 ))
top=$(( HEIGHT - 531 - border ))
click() { # x y in the client area
  xdotool mousemove --window "$window" $((border + $1)) $((top + $2)) click 1
  sleep 0.7
}
type_text() { xdotool type --delay 5 -- "$1"; sleep 0.5; }
# The program's window alone; the whole screen once it has closed.
shot() { import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shots/$1.png"; }
screen() { import -window root "$shots/$1.png"; }
# Page controls sit at (200, 44) in the client area, the bottom band at 487.
next() { click 592 509; sleep 2; }

shot step1-start
click 324 184                      # the envelope file edit
case "$envelope" in
  /*) type_text "$(windows_path "$envelope")" ;;
  *) type_text "$envelope" ;;
esac
click 234 236                      # "файл не зашифровано"
shot step1
next
shot step2
next
# A name that explorer would split at the comma or the semicolon if it got it
# as an unquoted parameter line; beside it, the folder a split would open.
out="$work/out, december; 1"
mkdir -p "$out" "$work/out"
click 324 96                       # the output folder edit
type_text "$(windows_path "$out")"
shot step3
next
shot step4
next                               # "Завершити", with "Відкрити папку з файлами" checked

for _ in $(seq 40); do kill -0 "$varnok" 2>/dev/null || break; sleep 0.5; done
if kill -0 "$varnok" 2>/dev/null; then
  screen failure
  echo "FAIL: the program did not end after \"Завершити\" (screen in $shots/failure.png)" >&2
  exit 1
fi
varnok=""
# The folder was handed to the shell, which opened it in a window of its own.
explorer=$(wait_for_window explorer.exe 20)
[ -n "$explorer" ] || { echo "FAIL: no folder window after \"Завершити\"" >&2; exit 1; }
screen explorer
# Wine's folder window is titled with the folder's name.
title=$(xdotool getwindowname "$explorer")
[ "$title" = "$(basename "$out")" ] || { echo "FAIL: the folder window shows \"$title\", not \"$(basename "$out")\"" >&2; exit 1; }

if ! diff -r -x manifest.csv -x make-sample.sh -x signatures "$expected" "$out"; then
  echo "FAIL: the list files written differ from the lists packed into the envelope" >&2
  exit 1
fi
echo "ok: the wizard ran from step 1 to \"Завершити\" under Wine ($(ls "$out" | wc -l) lists written)"
