#!/bin/sh
# Runs a Windows program under Wine: wine-run.sh PREFIX PROGRAM [ARGS...]
# A 32-bit prefix of its own, booted once (concurrent callers wait for the first boot), a Chinese
# locale so that the ANSI code page is 936, and no Wine debug output. The exit status is the
# program's.
set -eu
prefix=$1
shift
export WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=${WINEDEBUG:--all}
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
# No Mono or Gecko installer dialogs in a fresh prefix.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [ ! -f "$prefix/.xl-booted" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/.xl-booted" ]; then
      rm -rf "$prefix"
      wineboot -i >/dev/null 2>&1
      wineserver -w
      touch "$prefix/.xl-booted"
    fi
  ) 9>"$prefix.lock"
fi
exec wine "$@"
