#!/bin/sh
# Builds the fuzz targets (preset `fuzz`) and runs every one of them, side by
# side, for the given number of seconds (60 by default), starting from the
# checked-in seed corpus. Prints each target's executions and findings, and
# exits non-zero when there is any finding.
#
#   fuzz/run.sh [seconds]
#
# QLX_FUZZ_BUILD_DIR overrides the build folder; QLX_FUZZ_OUT the folder that
# keeps the grown corpora, the logs and the reproducers of findings.
set -eu

seconds=${1:-60}
case $seconds in
    '' | *[!0-9]*) echo "usage: $0 [seconds]" >&2; exit 2 ;;
esac

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build_dir=${QLX_FUZZ_BUILD_DIR:-$source_dir/build/fuzz}
out=${QLX_FUZZ_OUT:-$build_dir/fuzz-runs}
targets="fuzz_item_reader fuzz_dialogue fuzz_console_writer fuzz_line_editor fuzz_vt_key_decoder fuzz_job_file"

cmake --preset fuzz -S "$source_dir" -B "$build_dir" >/dev/null
# shellcheck disable=SC2086 # one word per target
cmake --build "$build_dir" --target $targets

mkdir -p "$out"
out=$(cd "$out" && pwd)
for t in $targets; do
    # New inputs go to the first corpus folder, so the seeds stay as they are.
    mkdir -p "$out/$t/corpus"
    rm -f "$out/$t"/crash-* "$out/$t"/leak-* "$out/$t"/timeout-* "$out/$t"/oom-*
    (
        # The folders are absolute: a target may change its working folder.
        cd "$out/$t"
        "$build_dir/bin/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
            -print_final_stats=1 -artifact_prefix="$out/$t/" \
            "$out/$t/corpus" "$here/corpus/$t" >"$out/$t/log.txt" 2>&1 || true
    ) &
done
wait

findings=0
printf '%-22s %12s %10s  %s\n' target executions per-second findings
for t in $targets; do
    log=$out/$t/log.txt
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    found=$(find "$out/$t" -maxdepth 1 -type f \
        \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | sort)
    if [ -z "$runs" ] && [ -z "$found" ]; then
        # The target stopped without its final statistics: show why.
        found="(no statistics, see $log)"
    fi
    printf '%-22s %12s %10s  %s\n' "$t" "${runs:--}" "${rate:--}" "${found:-none}"
    if [ -n "$found" ]; then
        findings=$((findings + 1))
        grep -E '^(fuzz_[a-z_]+:|==[0-9]+==ERROR|SUMMARY)' "$log" | head -n 5 | sed 's/^/    /'
    fi
done
if [ "$findings" -ne 0 ]; then
    echo "Reproduce a finding with: $build_dir/bin/<target> <file>" >&2
    exit 1
fi
