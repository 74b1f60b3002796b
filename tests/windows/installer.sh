#!/usr/bin/env bash
# tests/windows/installer.sh SETUP_EXE SCREENSHOT_DIR
# The installer under Wine, in a fresh Wine prefix as on a new PC: a silent
# per-machine install, the installed programs at work (varnok-extract.exe on
# the sample envelope, the window started from the Start-menu shortcut in the
# user's Documents, from step 1 to "Завершити"), then a silent
# uninstall that leaves nothing behind but the user's own files.
set -euo pipefail
setup=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shots=$2
here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(cd "$here/../.." && pwd)"
work=$(mktemp -d)
# Wine links the user's Documents to the home folder: here it is the test's.
export HOME="$work/home" WINEPREFIX="$work/prefix" WINEDEBUG=-all LC_ALL=uk_UA.UTF-8
mkdir -p "$HOME"
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
wine() { /usr/lib/wine/wine64 "$@"; }
. "$(dirname "$0")/common.sh"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
title="Декодування файлів зі списками на зарахування пенсій"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Varnok'

wine wineboot --init >/dev/null 2>&1
/usr/lib/wine/wineserver -w
drive_c="$WINEPREFIX/drive_c"
installed="$drive_c/Program Files/Varnok"
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$title.lnk"

wine "$setup" /S
/usr/lib/wine/wineserver -w
for file in varnok.exe varnok-extract.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll \
    platforms/qwindows.dll styles/qwindowsvistastyle.dll translations/qtbase_uk.qm \
    readme-uk.txt readme-en.txt iit64/readme.txt uninstall.exe; do
  [ -f "$installed/$file" ] || fail "not installed: $file"
done
[ -z "$(find "$installed/iit64" -iname 'EUSignCP*')" ] || fail "the installer put a crypto library into iit64"
[ -f "$shortcut" ] || fail "no Start-menu shortcut \"$title\""
wine reg query "$uninstall_key" /v UninstallString >"$work/reg.txt" 2>&1 ||
  fail "no entry in the list of installed programs"
grep -q 'uninstall.exe' "$work/reg.txt" || fail "the uninstall entry names no uninstaller"
echo "ok: silent install under Program Files"

# The installed command-line program, with no DLL from outside its folder.
mkdir -p "$work/extract"
if wine "$installed/varnok-extract.exe" "$(windows_path "$source_dir/examples/sample-envelope.xml")" \
    "$(windows_path "$work/extract")" >"$work/extract.out" 2>&1; then
  diff -r -x manifest.csv -x make-sample.sh -x signatures "$source_dir/examples/sample-lists" "$work/extract" \
    >/dev/null || fail "the installed varnok-extract.exe wrote other bytes than the lists"
  echo "ok: installed varnok-extract.exe decoded the sample"
else
  fail "installed varnok-extract.exe: $(cat "$work/extract.out")"
fi

# The installed window, started from the shortcut and driven through all
# four steps; it starts in the user's Documents, where the envelope is named
# without a folder. Wine's shell takes the shortcut by a name in ASCII.
cp "$source_dir/examples/sample-envelope.xml" "$HOME/"
cp "$shortcut" "$work/varnok.lnk"
VARNOK_SHORTCUT="$work/varnok.lnk" "$here/run-window.sh" "$installed/varnok.exe" sample-envelope.xml \
  "$source_dir/examples/sample-lists" "$shots" || fail "the installed window started from the shortcut"
rm -f "$HOME/sample-envelope.xml"

# What the user or the crypto library's installer put there stays.
echo "crypto library" >"$installed/iit64/EUSignCP.dll"
echo "notes" >"$installed/my-notes.txt"
wine "$installed/uninstall.exe" /S
/usr/lib/wine/wineserver -w
left=$(cd "$installed" 2>/dev/null && find . -type f | sort | tr '\n' ' ')
[ "$left" = "./iit64/EUSignCP.dll ./my-notes.txt " ] || fail "left after uninstall: $left"
[ ! -e "$shortcut" ] || fail "the Start-menu shortcut is left after uninstall"
if wine reg query "$uninstall_key" >/dev/null 2>&1; then fail "the uninstall entry is left"; fi
rm -rf "$installed"
echo "ok: silent uninstall removed what it installed, kept the user's files"

# Mass deployment into a folder of the administrator's choice.
wine "$setup" /S '/D=C:\Apps\Varnok'
/usr/lib/wine/wineserver -w
[ -f "$drive_c/Apps/Varnok/varnok.exe" ] || fail "/D= did not choose the folder"
wine "$drive_c/Apps/Varnok/uninstall.exe" /S
/usr/lib/wine/wineserver -w
[ ! -e "$drive_c/Apps/Varnok" ] || fail "the uninstall left $(find "$drive_c/Apps/Varnok")"
echo "ok: /D= installs into the given folder and uninstalls from it"

[ "$failures" -eq 0 ] || { echo "$failures installer check(s) failed" >&2; exit 1; }
