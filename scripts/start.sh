#!/usr/bin/env bash
# Builds the package (the programs, its documents and data file, nothing
# else) and starts it in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --programs
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDOCVIEW_WERROR=ON -DDOCVIEW_TESTS=OFF -DDOCVIEW_BENCHMARKS=OFF -DDOCVIEW_FUZZ=OFF >/dev/null
cmake --build build -j"${JOBS:-$(nproc)}" --target docview_package
cd build/package
exec ./launcher
