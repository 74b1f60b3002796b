#!/usr/bin/env bash
# tests/windows/msi.sh MSI BUILD_DIR SCREENSHOT_DIR
# The MSI package under Wine, in a fresh Wine prefix as on a new PC, driven
# as an administrator's deployment drives it: msiexec /i … /qn, the installed
# programs at work (varnok-extract.exe on the sample envelope, the window
# started from the Start-menu shortcut in the user's Documents), an upgrade
# from a package of a lower version, a refused downgrade, INSTALLDIR=…, and
# msiexec /x … /qn, which leaves only the files that were not installed.
# BUILD_DIR is the Windows build whose staged folder made the package.
set -euo pipefail
msi=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
shots=$3
here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(cd "$here/../.." && pwd)"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
stage="$build/stage/varnok-$version-win64"
work=$(mktemp -d)
# Wine links the user's Documents to the home folder: here it is the test's.
export HOME="$work/home" WINEPREFIX="$work/prefix" WINEDEBUG=-all LC_ALL=uk_UA.UTF-8
mkdir -p "$HOME"
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
wine() { /usr/lib/wine/wine64 "$@"; }
. "$here/common.sh"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
title="Декодування файлів зі списками на зарахування пенсій"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

# msiexec ARGUMENTS...: runs msiexec and waits until it has finished.
msiexec() {
  local status=0
  wine msiexec "$@" || status=$?
  /usr/lib/wine/wineserver -w
  return "$status"
}
# The entries of the list of installed programs that are Varnok's, one
# "name|version|publisher" line each.
entries() {
  wine reg export "$uninstall_key" "$(windows_path "$work/uninstall.reg")" /y >/dev/null 2>&1 || return 0
  iconv -f UTF-16 -t UTF-8 "$work/uninstall.reg" | tr -d '\r' | awk -F'"' '
    /^\[/ { if (name != "") print name "|" version "|" publisher; name = version = publisher = "" }
    $2 == "DisplayName" { name = $4 }
    $2 == "DisplayVersion" { version = $4 }
    $2 == "Publisher" { publisher = $4 }
    END { if (name != "") print name "|" version "|" publisher }' | grep -F "$title" || true
}

wine wineboot --init >/dev/null 2>&1
/usr/lib/wine/wineserver -w
drive_c="$WINEPREFIX/drive_c"
installed="$drive_c/Program Files/Varnok"
documents="$HOME"
# The per-machine Start menu, or the user's where Wine puts it.
shortcut() {
  find "$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs" \
    "$drive_c/users/${USER:-$(id -un)}/AppData/Roaming/Microsoft/Windows/Start Menu/Programs" \
    -maxdepth 1 -name "$title.lnk" 2>/dev/null | head -1
}

# A package of a lower version, with an older text and a file that the new
# version no longer ships.
old_stage="$work/old-stage"
cp -r "$stage" "$old_stage"
echo "an older version" >"$old_stage/readme-en.txt"
echo "dropped in the new version" >"$old_stage/dropped.txt"
"$source_dir/scripts/package-msi.sh" "$old_stage" 0.9 "$work/varnok-0.9-win64.msi"
# Another build of this version: another product code, the same upgrade code.
"$source_dir/scripts/package-msi.sh" "$stage" "$version" "$work/varnok-rebuilt-win64.msi"

msiexec /i "$(windows_path "$work/varnok-0.9-win64.msi")" /qn || fail "the older package did not install"
grep -q "an older version" "$installed/readme-en.txt" || fail "the older package did not install its files"

# The upgrade: one entry, the new files, none of the old ones.
msiexec /i "$(windows_path "$msi")" /qn || fail "msiexec /i … /qn failed"
for file in varnok.exe varnok-extract.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll \
    platforms/qwindows.dll styles/qwindowsvistastyle.dll translations/qtbase_uk.qm \
    readme-uk.txt readme-en.txt iit64/readme.txt; do
  cmp -s "$stage/$file" "$installed/$file" || fail "not installed as built: $file"
done
[ ! -e "$installed/dropped.txt" ] || fail "the upgrade left a file of the older version"
[ -z "$(find "$installed/iit64" -iname 'EUSignCP*')" ] || fail "the package put a crypto library into iit64"
listed=$(entries)
[ "$listed" = "$title|$version|Varnok" ] ||
  fail "the list of installed programs shows, instead of one entry of version $version: ${listed:-nothing}"
echo "ok: msiexec /i … /qn upgraded version 0.9 in place (one entry, the new files)"

# Neither an older version nor another build of this one goes over it.
if msiexec /i "$(windows_path "$work/varnok-0.9-win64.msi")" /qn; then fail "the older version was installed over the newer"; fi
if msiexec /i "$(windows_path "$work/varnok-rebuilt-win64.msi")" /qn; then
  fail "another package of the same version was installed beside it"
fi
cmp -s "$stage/readme-en.txt" "$installed/readme-en.txt" || fail "a refused package changed the installed files"
[ "$(entries | wc -l)" -eq 1 ] || fail "a refused package added an entry: $(entries)"
echo "ok: the same or an older version is refused"

# The installed command-line program, with no DLL from outside its folder.
mkdir -p "$work/extract"
if wine "$installed/varnok-extract.exe" "$(windows_path "$source_dir/examples/sample-envelope.xml")" \
    "$(windows_path "$work/extract")" >"$work/extract.out" 2>&1; then
  if diff -r -x manifest.csv -x make-sample.sh -x signatures "$source_dir/examples/sample-lists" \
      "$work/extract" >/dev/null; then
    echo "ok: installed varnok-extract.exe decoded the sample"
  else
    fail "the installed varnok-extract.exe wrote other bytes than the lists"
  fi
else
  fail "installed varnok-extract.exe: $(cat "$work/extract.out")"
fi

# Started in the user's Documents, the program still finds the crypto library
# in its own iit64, and takes no DLL from the working folder: the files there
# under the library's and Qt's names are not libraries at all. The stand-in
# decrypts through its control file.
standin=$(find "$build/tools" -path '*/iit64/EUSignCP.dll' | head -1)
if [ -z "$standin" ]; then
  fail "no stand-in crypto library in $build/tools"
else
  cp "$standin" "$installed/iit64/EUSignCP.dll"
  mkdir -p "$documents/iit64"
  echo "not a library" >"$documents/iit64/EUSignCP.dll"
  echo "not a library" >"$documents/Qt6Core.dll"
  printf 'varnok-demo\n' >"$work/password.txt"
  cat >"$work/control.txt" <<EOF
keyfile=$(windows_path "$source_dir/examples/demo-key.p12")
passwordfile=$(windows_path "$work/password.txt")
develop.output=$(windows_path "$source_dir/examples/sample-envelope.xml")
log=$(windows_path "$work/crypto.log")
EOF
  mkdir -p "$work/encrypted"
  if (cd "$documents" && EUSTANDIN_CONTROL=$(windows_path "$work/control.txt") wine "$installed/varnok-extract.exe" \
      --encrypted "$(windows_path "$source_dir/examples/sample-envelope.enc")" \
      "$(windows_path "$work/encrypted")") >"$work/encrypted.out" 2>&1 &&
      grep -qx EUDevelopData "$work/crypto.log" &&
      diff -r -x manifest.csv -x make-sample.sh -x signatures -x data "$source_dir/examples/sample-lists" \
        "$work/encrypted" >/dev/null; then
    echo "ok: started in Documents, the installed program loaded the crypto library from its own iit64"
  else
    fail "the crypto library from the program's iit64, started in Documents: $(cat "$work/encrypted.out")"
  fi
  rm -rf "$documents/iit64" "$documents/Qt6Core.dll" "$installed/iit64/EUSignCP.dll"
fi

# The window from the Start-menu shortcut starts in the user's Documents: the
# envelope is named there without a folder.
link=$(shortcut)
if [ -z "$link" ]; then
  fail "no Start-menu shortcut \"$title\""
else
  cp "$source_dir/examples/sample-envelope.xml" "$documents/"
  # Wine's shell takes the shortcut by a name in ASCII.
  cp "$link" "$work/varnok.lnk"
  VARNOK_SHORTCUT="$work/varnok.lnk" "$here/run-window.sh" "$installed/varnok.exe" sample-envelope.xml \
    "$source_dir/examples/sample-lists" "$shots" || fail "the window started from the shortcut"
  rm -f "$documents/sample-envelope.xml"
fi

# What the administrator or the user put there stays.
echo "crypto library" >"$installed/iit64/EUSignCP.dll"
echo "notes" >"$installed/my-notes.txt"
msiexec /x "$(windows_path "$msi")" /qn || fail "msiexec /x … /qn failed"
left=$(cd "$installed" 2>/dev/null && find . -type f | sort | tr '\n' ' ')
[ "$left" = "./iit64/EUSignCP.dll ./my-notes.txt " ] || fail "left after uninstall: $left"
[ -z "$(shortcut)" ] || fail "the Start-menu shortcut is left after uninstall"
[ -z "$(entries)" ] || fail "the uninstall entry is left: $(entries)"
rm -rf "$installed"
echo "ok: msiexec /x … /qn removed what it installed, kept the administrator's and the user's files"

# Mass deployment into a folder of the administrator's choice.
msiexec /i "$(windows_path "$msi")" /qn 'INSTALLDIR=C:\Apps\Varnok' || fail "msiexec with INSTALLDIR failed"
[ -f "$drive_c/Apps/Varnok/varnok.exe" ] || fail "INSTALLDIR= did not choose the folder"
[ ! -e "$installed" ] || fail "INSTALLDIR= installed under Program Files all the same"
msiexec /x "$(windows_path "$msi")" /qn || fail "msiexec /x after INSTALLDIR= failed"
[ ! -e "$drive_c/Apps/Varnok" ] || fail "the uninstall left $(find "$drive_c/Apps/Varnok")"
echo "ok: INSTALLDIR= installs into the given folder and uninstalls from it"

[ "$failures" -eq 0 ] || { echo "$failures MSI check(s) failed" >&2; exit 1; }
