#!/usr/bin/env bash
# The main job on the embedded stand-ins.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/default
exec "$build/devhost/qxhost" --plugin "$build/libxlpush.so" info
