#!/usr/bin/env bash
# Builds the package and starts it in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build
cd build/package
if [ -x ./launcher ]; then
  exec ./launcher
fi
# Until the launcher is part of the build: the furthest-built program.
for program in "$(printf 'FD\177LAW.EXE')" docview; do
  if [ -x "./$program" ]; then exec "./$program"; fi
done
echo "Nothing to start yet in build/package." >&2
exit 1
