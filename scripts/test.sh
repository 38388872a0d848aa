#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build
# No test may hang a run: each gets at most ten minutes.
ctest --test-dir build --output-on-failure --timeout 600 -j"${JOBS:-$(nproc)}"
