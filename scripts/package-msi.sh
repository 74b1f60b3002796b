#!/usr/bin/env bash
# scripts/package-msi.sh STAGE VERSION OUT.msi
# Packs a staged program folder into the MSI package (packaging/windows/
# varnok.wxs) with wixl: every staged file one component under INSTALLDIR, so
# that the uninstall removes exactly those and folders only when empty.
set -euo pipefail
stage=$(cd "$1" && pwd)
version=$2
out=$3
root="$(cd "$(dirname "$0")/.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Identifiers from the relative path, so that they stay the same from one
# build to the next.
id() { printf '%s_%s' "$1" "$(printf '%s' "$2" | sha1sum | cut -c1-32)"; }
xml_escape() { sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' -e 's/"/\&quot;/g' <<<"$1"; }

# directory RELATIVE_DIR: the directory's components, then its sub-folders.
components=()
directory() {
  local dir=$1 path name file
  while IFS= read -r -d '' path; do
    file=${path#./}
    name=$(xml_escape "$(basename "$file")")
    local component
    component=$(id c "$file")
    components+=("$component")
    echo "<Component Id=\"$component\" Guid=\"*\" Win64=\"yes\">"
    echo "<File Id=\"$(id f "$file")\" Name=\"$name\" KeyPath=\"yes\" Source=\"stage/$(xml_escape "$file")\"/>"
    echo "</Component>"
  done < <(cd "$stage" && find "$dir" -mindepth 1 -maxdepth 1 -type f -print0 | sort -z)
  while IFS= read -r -d '' path; do
    file=${path#./}
    echo "<Directory Id=\"$(id d "$file")\" Name=\"$(xml_escape "$(basename "$file")")\">"
    directory "$path"
    echo "</Directory>"
  done < <(cd "$stage" && find "$dir" -mindepth 1 -maxdepth 1 -type d -print0 | sort -z)
}

{
  echo '<?xml version="1.0" encoding="utf-8"?>'
  echo '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi"><Fragment><DirectoryRef Id="INSTALLDIR">'
  directory .
  echo '</DirectoryRef><ComponentGroup Id="StagedFiles">'
  for component in "${components[@]}"; do echo "<ComponentRef Id=\"$component\"/>"; done
  echo '</ComponentGroup></Fragment></Wix>'
} >"$work/files.wxs"

# wixl takes only sources relative to the folder it runs in.
ln -s "$stage" "$work/stage"
cp "$root/app/resources/varnok.ico" "$root/packaging/windows/varnok.wxs" "$work/"
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
# wixl writes its texts in the ANSI code page that WINDOWS_LANGUAGE names
# (else the one of the build machine's locale): Ukrainian, code page 1251.
(cd "$work" && WINDOWS_LANGUAGE=uk wixl -a x64 -D Version="$version" -D Icon=varnok.ico -o "$out" varnok.wxs files.wxs)
