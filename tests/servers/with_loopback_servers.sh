#!/bin/sh
# with_loopback_servers.sh SOURCE_DIR COMMAND [ARGS...]
# Starts the HTTP tests' loopback servers (tests/servers/*.py) on the Linux side, where a program
# running under Wine cannot start them, runs COMMAND with XLPUSH_LOOPBACK describing them
# ("DIR HTTP HTTPS BADHOST PROXY SOCKS UNTRUSTED"), then stops them by their process ids.
set -eu
src=$1
shift
dir=$(mktemp -d /tmp/xlpush-http-XXXXXX)
mkdir -p "$dir/log"
printf '{}' >"$dir/script.json"
pids=""
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  for pid in $pids; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT INT TERM

# Each server prints one JSON line when it listens; it is left in $line. Not run in a subshell,
# so that the process ids reach the cleanup.
start() {
  name=$1
  shift
  mkfifo "$dir/$name.fifo"
  python3 "$src/tests/servers/$name.py" "$@" >"$dir/$name.fifo" &
  pids="$pids $!"
  read -r line <"$dir/$name.fifo" || line=""
  rm -f "$dir/$name.fifo"
}
member() { printf '%s' "$1" | sed -n "s/.*\"$2\": \([0-9]*\).*/\1/p"; }

start http_server --script "$dir/script.json" --log-dir "$dir/log" --cert-dir "$dir/certs"
info=$line
start http_proxy --log-dir "$dir/log"
proxy=$line
start socks5_proxy --log-dir "$dir/log"
socks=$line
export XLPUSH_LOOPBACK="$dir $(member "$info" http) $(member "$info" https) \
$(member "$info" badhost) $(member "$proxy" port) $(member "$socks" port) \
$(member "$info" untrusted)"
status=0
"$@" || status=$?
exit $status
