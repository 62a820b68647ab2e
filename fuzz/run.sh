#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets (clang, AddressSanitizer + UBSan), replays every
# saved regression input, then fuzzes each target for a bounded time on its
# seeds. Fails on any crash, leak, sanitizer report, timeout or out-of-memory.
#
#   fuzz/run.sh                                   about 60 s per target
#   FUZZ_SECONDS=1800 fuzz/run.sh                 a long run: 30 min per target
#   FUZZ_TARGETS="fuzz_walk fuzz_decode_stream" fuzz/run.sh
#   FUZZ_PARALLEL=1 fuzz/run.sh                   one target at a time (default: one per core)
#
# Each target's corpus grows in fuzz-out/corpus/<target>/ and is kept from run
# to run, so later runs start where earlier ones stopped; the seeds are made
# afresh in fuzz-out/seeds/ by fuzz_make_seeds. Logs go to fuzz-out/logs/.
# A failing input lands in fuzz-out/artifacts/<target>/; replay it with
#   build-fuzz/fuzz/<target> fuzz-out/artifacts/<target>/crash-...
# and once its cause is fixed, copy it into fuzz/regressions/<target>/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
out=$root/fuzz-out
seconds=${FUZZ_SECONDS:-60}
parallel=${FUZZ_PARALLEL:-$(nproc)}
read -ra targets <<<"${FUZZ_TARGETS:-fuzz_decode_stream fuzz_differential fuzz_walk fuzz_walk_disk fuzz_api_read fuzz_round_trip fuzz_glob fuzz_json_string}"

# The seed corpus of each target, and the limits that make its failures
# visible. Fuzz inputs are at most 64 KiB, so no entry of the walk may need an
# allocation anywhere near the malloc limit: one that does was sized by a
# declared length instead of by what its stream holds.
corpus_of() {
    case $1 in
    fuzz_decode_stream | fuzz_differential) echo stream ;;
    fuzz_walk | fuzz_walk_disk | fuzz_api_read) echo archive ;;
    fuzz_round_trip) echo round_trip ;;
    fuzz_glob) echo glob ;;
    fuzz_json_string) echo name ;;
    *) echo "fuzz/run.sh: unknown target $1" >&2; exit 2 ;;
    esac
}
options_of() {
    case $1 in
    fuzz_round_trip) echo "-max_len=16384 -malloc_limit_mb=1024" ;;
    # The reference matcher's table grows with pattern times name.
    fuzz_glob) echo "-max_len=1024 -malloc_limit_mb=64" ;;
    *) echo "-max_len=65536 -malloc_limit_mb=64" ;;
    esac
}
COMMON_OPTIONS=(-timeout=10 -rss_limit_mb=2048 -print_final_stats=1)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}

echo "== fuzz targets: build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DUNCHUNK_FUZZ=ON -DUNCHUNK_TESTS=OFF -DUNCHUNK_WERROR=ON >/dev/null
cmake --build "$build" --target fuzz_make_seeds "${targets[@]}"
"$build/fuzz/fuzz_make_seeds" "$out/seeds"

failed=()
# A sanitizer report that did not end the process still fails the run.
log_is_clean() {
    ! grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|SUMMARY: ' "$1"
}

echo "== fuzz targets: regression inputs"
for target in "${targets[@]}"; do
    inputs=("$root/fuzz/regressions/$target"/*)
    [ -e "${inputs[0]}" ] || continue
    log=$out/logs/$target.regressions.log
    mkdir -p "$out/logs"
    read -ra options <<<"$(options_of "$target")"
    if "$build/fuzz/$target" "${options[@]}" "${COMMON_OPTIONS[@]}" "${inputs[@]}" >"$log" 2>&1 &&
        log_is_clean "$log"; then
        echo "$target: ${#inputs[@]} regression inputs pass"
    else
        echo "$target: regression inputs FAIL (log: $log)"
        tail -n 40 "$log"
        failed+=("$target (regressions)")
    fi
done

echo "== fuzz targets: $seconds s each, $parallel at a time"
run_target() { # target
    local target=$1
    local corpus=$out/corpus/$target artifacts=$out/artifacts/$target log=$out/logs/$target.log
    mkdir -p "$corpus" "$artifacts" "$out/tmp/$target" "$out/logs"
    local status=0 options
    read -ra options <<<"$(options_of "$target")"
    TMPDIR=$out/tmp/$target "$build/fuzz/$target" "${options[@]}" "${COMMON_OPTIONS[@]}" \
        -max_total_time="$seconds" -artifact_prefix="$artifacts/" \
        "$corpus" "$out/seeds/$(corpus_of "$target")" >"$log" 2>&1 || status=$?
    echo "$status" >"$out/logs/$target.status"
}
summary() { # target
    local log=$out/logs/$1.log
    local runs cov rss
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    cov=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | sed -n 's/.*\(cov: [0-9]* ft: [0-9]*\).*/\1/p')
    rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log")
    echo "$1: ${runs:-?} runs, ${cov:-cov: ?}, peak rss ${rss:-?} MB"
}

for target in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
    rm -f "$out/logs/$target.status"
    run_target "$target" &
done
wait
for target in "${targets[@]}"; do
    log=$out/logs/$target.log
    if [ "$(cat "$out/logs/$target.status" 2>/dev/null)" = 0 ] && log_is_clean "$log"; then
        summary "$target"
    else
        echo "$target: FAIL (log: $log, inputs: $out/artifacts/$target/)"
        tail -n 60 "$log"
        failed+=("$target")
    fi
done

# One closing line in the form test runners use: a target passes when its
# regression inputs and its fuzzing run both do.
total=${#targets[@]}
failed_targets=$(printf '%s\n' "${failed[@]}" | sed 's/ (regressions)$//' | sort -u | grep -c . || true)
[ ${#failed[@]} -eq 0 ] || echo "failed: ${failed[*]}"
echo "fuzz: $((total - failed_targets)) of $total targets clean"
[ ${#failed[@]} -eq 0 ]
