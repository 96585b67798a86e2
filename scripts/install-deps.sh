#!/usr/bin/env bash
# Installs the Debian 12 packages of the tiers asked for. As root it runs apt-get itself;
# otherwise it prints the one command to run and fails when something is missing.
#
#   scripts/install-deps.sh [TIER...]
#
# Tiers (each make target asks for the ones it needs, so that a machine missing, say, the fuzz
# tools still builds and tests):
#   build    compiler, CMake, Ninja, Python and the libraries of the plug-in and qxhost
#   test     GoogleTest, OpenSSL for the stand-ins' certificates, Xvfb and a CJK font for the
#            window tests
#   fuzz     clang with libFuzzer and the sanitizer runtimes
#   windows  the mingw-w64 cross compilers, 32-bit Wine, the zh_CN.UTF-8 locale Wine takes its
#            code page from
#   bench    Google Benchmark and the peer JSON and regex libraries measured beside ours
# No tier given: build and test. XL_WITH_WINDOWS=1 and XL_WITH_BENCH=1 add the windows and the
# bench tier to whatever was asked for.
set -euo pipefail

tiers=("$@")
[ ${#tiers[@]} -eq 0 ] && tiers=(build test)
[ "${XL_WITH_WINDOWS:-0}" = 1 ] && tiers+=(windows)
[ "${XL_WITH_BENCH:-0}" = 1 ] && tiers+=(bench)

packages=()
need_zh_locale=0
for tier in "${tiers[@]}"; do
  case "$tier" in
    build)
      packages+=(build-essential cmake ninja-build pkg-config git python3
        libicu-dev libcurl4-openssl-dev libsodium-dev libgtk-3-dev) ;;
    test)
      packages+=(libgtest-dev libgmock-dev python3 openssl
        xvfb xauth x11-utils fonts-wqy-microhei imagemagick locales) ;;
    fuzz)
      packages+=(clang libclang-rt-14-dev) ;;
    windows)
      packages+=(mingw-w64 g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix wine wine32:i386
        util-linux locales)
      locale -a 2>/dev/null | grep -qix 'zh_CN.utf-\?8' || need_zh_locale=1 ;;
    bench)
      packages+=(libbenchmark-dev rapidjson-dev nlohmann-json3-dev libsimdjson-dev libpcre2-dev) ;;
    *)
      echo "install-deps.sh: unknown tier '$tier' (build, test, fuzz, windows, bench)" >&2
      exit 2 ;;
  esac
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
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
  echo "Missing packages (tiers: ${tiers[*]}). Run:" >&2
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
