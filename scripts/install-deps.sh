#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need. As root it runs apt-get
# itself; otherwise it prints the one command to run and fails when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git python3 openssl
  libgtest-dev libgmock-dev libbenchmark-dev
  libicu-dev libcurl4-openssl-dev libpcre2-dev libsodium-dev libgtk-3-dev
  xvfb xauth x11-utils fonts-wqy-microhei imagemagick locales
  clang libclang-rt-14-dev
)
if [ "${XL_WITH_WINDOWS:-0}" = 1 ]; then
  packages+=(mingw-w64 g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix wine wine32:i386
    util-linux)
fi
if [ "${XL_WITH_BENCH:-0}" = 1 ]; then
  packages+=(rapidjson-dev nlohmann-json3-dev libsimdjson-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# Wine takes its ANSI code page (936 for the GBK file names and profile files) from the locale.
need_zh_locale=0
if [ "${XL_WITH_WINDOWS:-0}" = 1 ] && ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf-\?8'; then
  need_zh_locale=1
fi
make_zh_locale() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing the zh_CN.UTF-8 locale. Run:" >&2
    echo "  sudo localedef -i zh_CN -f UTF-8 zh_CN.UTF-8" >&2
    exit 1
  fi
  localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
}
if [ ${#missing[@]} -eq 0 ]; then
  [ "$need_zh_locale" = 1 ] && make_zh_locale
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Run:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
if printf '%s\n' "${missing[@]}" | grep -q ':i386$'; then
  dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
[ "$need_zh_locale" = 1 ] && make_zh_locale
exit 0
