#!/bin/sh
# wine-run.sh PREFIX PROGRAM [ARGUMENTS...]
# Runs a Windows program under Wine with PREFIX's DLLs and Qt plugins found
# ("none" or empty: no prefix) and a Ukrainian locale (ANSI code page 1251).
# WINEPATH set by the caller is kept and searched first.
prefix=$1
shift
to_windows() { printf 'Z:%s' "$1" | tr / '\\'; }
if [ -n "$prefix" ] && [ "$prefix" != none ]; then
  WINEPATH="${WINEPATH:+$WINEPATH;}$(to_windows "$prefix/bin")"
  export WINEPATH
  : "${QT_PLUGIN_PATH:=$(to_windows "$prefix/plugins")}"
  export QT_PLUGIN_PATH
fi
# Wine keeps the host's QT_* variables from Windows programs; their names
# with WINE in front carry them across.
for name in $(env | sed -n 's/^\(QT_[A-Za-z0-9_]*\)=.*/\1/p'); do
  export "WINE$name=$(printenv "$name")"
done
export LC_ALL="${VARNOK_WINE_LOCALE:-uk_UA.UTF-8}"
export WINEDEBUG="${WINEDEBUG:--all}"
exec /usr/lib/wine/wine64 "$@"
