#!/usr/bin/env bash
# Installs the Debian packages the project needs, when they are missing.
# As root it installs them with apt-get; otherwise it names what is missing.
#   setup.sh             everything: the programs, tests, benchmarks and fuzzing
#   setup.sh --programs  only what building the programs needs
set -euo pipefail

# Building the programs.
packages=(
  build-essential cmake ninja-build pkg-config
  libncurses-dev libsodium-dev nettle-dev libdeflate-dev
  libicu-dev libutf8proc-dev libfribidi-dev libpcre2-dev libcmark-gfm-dev libcmark-gfm-extensions-dev libxml2-dev
)
# The tests, benchmarks and fuzz targets.
if [ "${1:-}" != --programs ]; then
  packages+=(
    libvterm-dev libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-dev tmux less
  )
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
else
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
