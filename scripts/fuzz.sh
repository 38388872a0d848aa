#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, into build-fuzz) and runs each for a
# while on its own kept corpus, then reports how many inputs each ran.
#
#   scripts/fuzz.sh [SECONDS] [TARGET=SECONDS ...]
#
# SECONDS is the time per target (default 60); TARGET=SECONDS gives one
# target another time, 0 skips it. With FUZZ_RUNS=N each target runs N
# inputs instead, whatever the time. The corpus of each target is kept in
# FUZZ_CORPUS/<target> (default fuzz-corpus/), so that every run goes on
# from the last; an input that finds a fault is written to
# FUZZ_CORPUS/findings/ and the script ends with 1 after the last target.
# With FUZZ_JOBS=N (default 1) each target runs on N cores at once, in
# libFuzzer's fork mode: N processes share the corpus, a fault found by one
# ends the target, and the report counts the inputs of all N together.
# With FUZZ_LOGS=DIR the fuzzer's output for each target is kept in
# DIR/<target>.log (default: shown only when a fault is found).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
corpus=${FUZZ_CORPUS:-fuzz-corpus}
declare -A time_of=()
for override in "$@"; do time_of[${override%%=*}]=${override#*=}; done

# Each target with its own options: the longest input, a dictionary.
targets=(
  "image_fuzz -max_len=4096"
  "source_fuzz -max_len=4096 -dict=tests/fuzz/source.dict"
  "markdown_fuzz -max_len=4096 -dict=tests/fuzz/markdown.dict"
  "text_fuzz -max_len=4096"
  "key_decoder_fuzz -max_len=512 -dict=tests/fuzz/key_decoder.dict"
  "datafile_fuzz -max_len=256"
  "settings_fuzz -max_len=1024"
  "program_line_fuzz -max_len=512"
  "print_command_fuzz -max_len=512"
  "image_trailer_fuzz -max_len=512"
  "long_image_fuzz -max_len=4096"
  "utf8_image_fuzz -max_len=4096 -dict=tests/fuzz/utf8_image.dict"
)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DDOCVIEW_TESTS=ON -DDOCVIEW_FUZZ=ON -DDOCVIEW_WERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"${JOBS:-$(nproc)}" --target fuzz_targets

# Files the targets make for their inputs, removed at the end.
scratch=$(mktemp -d "$( [[ -d /dev/shm ]] && echo /dev/shm || echo "${TMPDIR:-/tmp}" )/docview-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export DOCVIEW_FUZZ_SCRATCH=$scratch

mkdir -p "$corpus/findings"
# The document samples start the source compiler's corpus.
mkdir -p "$corpus/source_fuzz"
cp -n documents/samples/*.docsrc "$corpus/source_fuzz/"
# A compressed long image (see long_image_fuzz.cpp): no edits, a document
# starting with Z, 300 lines filling two blocks.
mkdir -p "$corpus/long_image_fuzz"
[ -e "$corpus/long_image_fuzz/compressed" ] || {
  printf '\000Z\n#1Part one\n'
  for i in $(seq 1 298); do printf 'Line %d of the part, \006with\005 words %0*d\n' "$i" $((150 + i % 80)) 0; done
} >"$corpus/long_image_fuzz/compressed"
# The Markdown fixtures start the Markdown import's.
mkdir -p "$corpus/markdown_fuzz"
cp -n tests/tools/fixtures/*.md "$corpus/markdown_fuzz/"
# The UTF-8 decoder's seeds: its fixture of many scripts (a sound image) and
# the same marked damaged (byte 0 odd: any bytes).
mkdir -p "$corpus/utf8_image_fuzz"
[[ -e "$corpus/utf8_image_fuzz/seed-sound" ]] || { printf '\x00'; cat tests/tools/fixtures/unicode.md; } >"$corpus/utf8_image_fuzz/seed-sound"
[[ -e "$corpus/utf8_image_fuzz/seed-bad" ]] || { printf '\x01ab\xc0\xaf\n\xe6\x97\n\x1b\x07\xc4\x05\n'; cat tests/tools/fixtures/unicode.md; } >"$corpus/utf8_image_fuzz/seed-bad"

report=()
failed=0
for entry in "${targets[@]}"; do
  read -r target options <<<"$entry"
  time=${time_of[$target]:-$seconds}
  [[ $time == 0 ]] && continue
  mkdir -p "$corpus/$target"
  limit=(-max_total_time="$time")
  [[ -n ${FUZZ_RUNS:-} ]] && limit=(-runs="$FUZZ_RUNS")
  jobs=${FUZZ_JOBS:-1}
  [[ $jobs -gt 1 ]] && limit+=(-fork="$jobs")
  if [[ -n ${FUZZ_LOGS:-} ]]; then
    mkdir -p "$FUZZ_LOGS"
    log=$FUZZ_LOGS/$target.log
  else
    log=$(mktemp)
  fi
  echo "== $target"
  status=0
  # shellcheck disable=SC2086
  build-fuzz/bin/"$target" "${limit[@]}" $options -print_final_stats=1 \
    -artifact_prefix="$corpus/findings/$target-" "$corpus/$target" >"$log" 2>&1 || status=$?
  # One process prints its final stats; fork mode prints the running total
  # of all its processes on each line starting "#N:" and a rate per second.
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  if [[ $jobs -gt 1 ]]; then
    runs=$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$log" | tail -1)
    seconds_run=$(sed -n 's/^#[0-9]*: cov:.* time: \([0-9]*\)s.*/\1/p' "$log" | tail -1)
    [[ -n $runs && ${seconds_run:-0} -gt 0 ]] && rate="$((runs / seconds_run)) ($jobs jobs)"
  fi
  if [[ $status -ne 0 ]]; then
    failed=1
    tail -n 30 "$log"
    report+=("$(printf '%-20s FOUND A FAULT after %s inputs (see %s/findings/)' "$target" "${runs:-?}" "$corpus")")
  else
    report+=("$(printf '%-20s %12s inputs  %8s per second' "$target" "${runs:-?}" "${rate:-?}")")
  fi
  [[ -n ${FUZZ_LOGS:-} ]] || rm -f "$log"
done

echo "== inputs run per target"
printf '%s\n' "${report[@]}"
exit $failed
