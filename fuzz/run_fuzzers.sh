#!/usr/bin/env bash
# Runs every fuzz binary of a fuzz build for a number of seconds each.
#   fuzz/run_fuzzers.sh BUILD_DIR SECONDS [PARALLEL] [TARGET...]
# Each target grows a working corpus in BUILD_DIR/corpus/<target> (seeded from fuzz/corpus/) and
# leaves what it finds in BUILD_DIR/artifacts/<target>/. Exits non-zero when any target found a
# crash, a leak, a hang or a failed property.
set -euo pipefail

build_dir=$1
seconds=${2:-60}
parallel=${3:-4}
shift 3 || shift $#
source_dir=$(cd "$(dirname "$0")/.." && pwd)

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in "$source_dir"/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

run_one() {
  local target=$1
  local corpus="$build_dir/corpus/$target" artifacts="$build_dir/artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  if "$build_dir/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 \
      -max_len=8192 -print_final_stats=1 -artifact_prefix="$artifacts/" \
      "$corpus" "$source_dir/fuzz/corpus/$target" >"$build_dir/$target.log" 2>&1; then
    echo "fuzz $target: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build_dir/$target.log" \
      | grep -o '[0-9]*$') runs in ${seconds}s, nothing found"
  else
    echo "fuzz $target: FOUND something, see $build_dir/$target.log and $artifacts/"
    return 1
  fi
}
export -f run_one
export build_dir seconds source_dir

# Each name reaches run_one as its argument, never as part of the shell code.
# shellcheck disable=SC2016  # $1 is for the inner shell
printf '%s\0' "${targets[@]}" | xargs -0 -P "$parallel" -n 1 bash -c 'run_one "$1"' run_one
