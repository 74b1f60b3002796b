#!/usr/bin/env bash
# Builds Varnok and Qor for 64-bit Windows and packs them for deployment:
#   dist/varnok-<version>-win64.zip    the portable program folder
#   dist/varnok-<version>-setup.exe    the installer (NSIS)
#   dist/varnok-<version>-win64.msi    the MSI package (wixl)
#   dist/qor-<qor version>-win64.zip   the Qor library for developers
# Builds whatever is missing first (the Windows libraries once per machine).
# VARNOK_DIST names another output folder. With VARNOK_SIGN_PKCS12 (and
# VARNOK_SIGN_PASSWORD_FILE, VARNOK_SIGN_TIMESTAMP_URL) every program and
# library, the installer, its uninstaller and the MSI package are signed;
# scripts/sign-windows.sh says how.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/install-deps.sh
prefix=$(scripts/windows-deps.sh)
mkdir -p "${VARNOK_DIST:-dist}"
dist=$(cd "${VARNOK_DIST:-dist}" && pwd)
sign=()
if [ -n "${VARNOK_SIGN_PKCS12:-}" ]; then
  sign=(-DSIGN="$root/scripts/sign-windows.sh")
  echo "build-windows: signing with $VARNOK_SIGN_PKCS12" >&2
else
  echo "build-windows: VARNOK_SIGN_PKCS12 is not set: nothing is signed" >&2
fi

# VARNOK_WINDOWS_BUILD: an existing Release build tree of the same sources to
# take the programs from (the test script passes its own).
build=${VARNOK_WINDOWS_BUILD:-build/windows-release}
if [ -z "${VARNOK_WINDOWS_BUILD:-}" ]; then
  VARNOK_WINDOWS_PREFIX="$prefix" cmake --preset windows-release >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target varnok varnok-extract qor
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
build=$(cd "$build" && pwd)

stage_root="$build/stage"
name="varnok-$version-win64"
stage="$stage_root/$name"
rm -rf "$stage_root"
mkdir -p "$stage/platforms" "$stage/styles" "$stage/translations" "$stage/iit64"

# The programs, the Qt libraries and plugins they load, Qt's own Ukrainian
# texts; never the stand-in crypto library.
cp "$build/app/varnok.exe" "$build/tools/varnok-extract.exe" "$stage/"
cp "$prefix"/bin/Qt6{Core,Gui,Widgets}.dll "$stage/"
cp "$prefix/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$prefix/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
cp /usr/share/qt6/translations/qtbase_uk.qm "$stage/translations/"
x86_64-w64-mingw32-strip --strip-unneeded "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll
for text in readme-uk readme-en; do
  sed "s/@VERSION@/$version/" "packaging/windows/$text.txt" | sed 's/$/\r/' >"$stage/$text.txt"
done
sed 's/$/\r/' packaging/windows/iit64-readme.txt >"$stage/iit64/readme.txt"

# Every DLL a shipped file imports is shipped or is part of Windows.
missing=$(for f in "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll; do
  x86_64-w64-mingw32-objdump -p "$f" | sed -n 's/^\tDLL Name: //p'
done | sort -u | while read -r dll; do
  [ -e "$stage/$dll" ] && continue
  case "${dll,,}" in
    api-ms-win-*|kernel32.dll|user32.dll|gdi32.dll|shell32.dll|ole32.dll|oleaut32.dll|advapi32.dll|\
    comdlg32.dll|winmm.dll|ws2_32.dll|version.dll|netapi32.dll|userenv.dll|imm32.dll|shlwapi.dll|\
    uxtheme.dll|dwmapi.dll|msvcrt.dll|mpr.dll|setupapi.dll|winspool.drv|comctl32.dll|d3d9.dll|\
    dxgi.dll|d3d11.dll|dwrite.dll|d2d1.dll|wtsapi32.dll|authz.dll|crypt32.dll|secur32.dll|\
    opengl32.dll|rpcrt4.dll|bcrypt.dll|ntdll.dll|cfgmgr32.dll|shcore.dll) ;;
    *) echo "$dll" ;;
  esac
done)
if [ -n "$missing" ]; then
  echo "build-windows: shipped files import DLLs that are not shipped: $missing" >&2
  exit 1
fi

scripts/sign-windows.sh "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll

rm -f "$dist/$name.zip"
(cd "$stage_root" && cmake -E tar cf "$dist/$name.zip" --format=zip "$name")

# The installer installs exactly the staged files and its uninstaller removes
# exactly those.
files="$stage_root/files.nsh"
{
  echo '!ifdef INSTALL_FILES'
  (cd "$stage" && find . -type d | sort) | while read -r dir; do
    win=${dir#.}; win=${win//\//\\}
    echo "SetOutPath \"\$INSTDIR$win\""
    (cd "$stage/$dir" && find . -maxdepth 1 -type f | sort) | while read -r f; do
      echo "File \"$stage/${dir#./}/${f#./}\""
    done
  done
  echo 'SetOutPath "$INSTDIR"'
  echo '!endif'
  echo '!ifdef UNINSTALL_FILES'
  (cd "$stage" && find . -type f | sort) | while read -r f; do
    win=${f#./}; win=${win//\//\\}
    echo "Delete \"\$INSTDIR\\$win\""
  done
  (cd "$stage" && find . -mindepth 1 -type d | sort -r) | while read -r dir; do
    win=${dir#./}; win=${win//\//\\}
    echo "RMDir \"\$INSTDIR\\$win\""
  done
  echo '!endif'
} >"$files"
sed -i 's#/\./#/#g' "$files"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DFILES="$files" \
  -DICON="$root/app/resources/varnok.ico" "${sign[@]}" \
  -DOUTFILE="$dist/varnok-$version-setup.exe" packaging/windows/varnok.nsi

# The MSI package holds the same staged files.
scripts/package-msi.sh "$stage" "$version" "$dist/varnok-$version-win64.msi"
scripts/sign-windows.sh "$dist/varnok-$version-win64.msi"

# Qor for developers, as its install rules lay it out: the DLL, its header,
# the mingw import library, the .def file from which MSVC's lib.exe makes an
# import library, a pkg-config file and a CMake package.
qor_version=$(sed -n 's/^#define QOR_VERSION *"\(.*\)"/\1/p' qor/include/qor.h)
qor_name="qor-$qor_version-win64"
qor_stage="$stage_root/$qor_name"
cmake --install "$build/qor" --component qor --prefix "$qor_stage" --strip >/dev/null
sed -i 's/$/\r/' "$qor_stage/lib/qor.def"
scripts/sign-windows.sh "$qor_stage"/bin/*.dll
rm -f "$dist/$qor_name.zip"
(cd "$stage_root" && cmake -E tar cf "$dist/$qor_name.zip" --format=zip "$qor_name")

ls -l "$dist/$name.zip" "$dist/varnok-$version-setup.exe" "$dist/varnok-$version-win64.msi" "$dist/$qor_name.zip"
