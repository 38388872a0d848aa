#!/usr/bin/env bash
# Configures and builds everything, tests and benchmarks included, into the
# given build folder (default: build), warnings as errors. Further arguments
# go to cmake and override these defaults.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
bash scripts/setup.sh
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDOCVIEW_WERROR=ON -DDOCVIEW_TESTS=ON -DDOCVIEW_BENCHMARKS=ON "$@" >/dev/null
cmake --build "$dir" -j"${JOBS:-$(nproc)}"
