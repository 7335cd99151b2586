#!/bin/sh
# measure's figures are split into the positional parameters on purpose.
# shellcheck disable=SC2046
#
# Builds the `bench` preset and measures, side by side in one run:
#   - the system calls of qlx102 and of the floor program for one batch;
#   - batch time and instructions per calculation, qlx102 against the floor
#     (the same system calls, no formatting or parsing);
#   - start-up, from exec to the end of a run with empty input, against a
#     minimal C program;
#   - peak resident memory of the batch against the minimal C program;
#   - the micro-benchmarks.
# and prints the ratios against their targets. Speed is only reported here,
# never asserted by a test; the exit status is 0 whether or not a target is
# met, and non-zero only when a measurement could not be made.
#
#   bench/run.sh
#
# QLX_BENCH_BUILD_DIR overrides the build folder; QLX_BENCH_CALCULATIONS the
# batch size (1000), QLX_BENCH_ROUNDS the timed rounds per program (30).
set -eu
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build_dir=${QLX_BENCH_BUILD_DIR:-$source_dir/build/bench}
calculations=${QLX_BENCH_CALCULATIONS:-1000}
rounds=${QLX_BENCH_ROUNDS:-30}
case $calculations in
    '' | *[!0-9]*) echo "QLX_BENCH_CALCULATIONS must be a number" >&2; exit 2 ;;
esac
if [ "$calculations" -lt 20 ]; then
    echo "QLX_BENCH_CALCULATIONS must be at least 20" >&2
    exit 2
fi
small=$((calculations / 10))

cmake --preset bench -S "$source_dir" -B "$build_dir" >/dev/null
cmake --build "$build_dir" >/dev/null
bin=$build_dir/bin
qlx=$bin/qlx102

work=$(mktemp -d "${TMPDIR:-/tmp}/qlx102-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/run"

# A Debian package, installed when missing and when we may.
want_tool() {
    command -v "$1" >/dev/null 2>&1 && return 0
    if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
        echo "installing $1 from Debian" >&2
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$1" >/dev/null 2>&1 || true
    fi
    command -v "$1" >/dev/null 2>&1
}

# The batch: the help answer, then n times mix 2 with volume 2.5, going on
# until the last answer.
batch() {
    awk -v n="$1" 'BEGIN {
        printf "x\n"
        for (i = 1; i <= n; i++) printf "2\n2.5\n%s\n", (i < n ? "C" : "S")
    }' >"$2"
}
batch "$calculations" "$work/batch.txt"
batch "$small" "$work/small.txt"
: >"$work/empty.txt"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
per_calculation() {
    awk -v big="$1" -v little="$2" -v n="$calculations" -v m="$small" \
        'BEGIN { printf "%.2f", (big - little) / (n - m) }'
}
verdict() { awk -v v="$1" -v t="$2" 'BEGIN { print (v <= t ? "met" : "MISSED") }'; }

echo "== Same work: standard output and memo of qlx102 and the floor"
for p in qlx102 floor; do
    mkdir "$work/$p"
    (cd "$work/$p" && "$bin/$p" "$calculations" <"$work/batch.txt" >out.txt)
done
if cmp -s "$work/qlx102/out.txt" "$work/floor/out.txt" &&
    cmp -s "$work/qlx102/mc-qlx101.txt" "$work/floor/mc-qlx101.txt"; then
    echo "identical bytes ($(wc -c <"$work/qlx102/out.txt") on standard output," \
        "$(wc -c <"$work/qlx102/mc-qlx101.txt") in the memo)"
else
    echo "the floor no longer writes what qlx102 writes: fix bench/floor.c" >&2
    exit 1
fi

echo
echo "== System calls (strace -c -f): whole run of $calculations calculations, and per calculation"
if want_tool strace; then
    for p in qlx102 floor; do
        for n in "$calculations" "$small"; do
            input=$work/batch.txt
            [ "$n" = "$small" ] && input=$work/small.txt
            rm -f "$work/$p/mc-qlx101.txt"
            (cd "$work/$p" && strace -f -c -o "$work/$p.$n.strace" "$bin/$p" "$n" \
                <"$input" >/dev/null)
            # name calls, from strace's table (the errors column may be empty)
            awk '$1 ~ /^[0-9.]+$/ && $NF != "total" { print $NF, $4 }' "$work/$p.$n.strace" |
                sort >"$work/$p.$n.calls"
        done
        join -a 1 -a 2 -e 0 -o 0,1.2,2.2 "$work/$p.$calculations.calls" "$work/$p.$small.calls" \
            >"$work/$p.calls"
    done
    printf '%-16s %9s %9s %6s   %-8s %-8s\n' syscall qlx102 floor extra \
        "qlx102/c" "floor/c"
    join -a 1 -a 2 -e 0 -o 0,1.2,1.3,2.2,2.3 "$work/qlx102.calls" "$work/floor.calls" |
        awk -v n="$calculations" -v m="$small" '
            function per(big, little) { return sprintf("%.2f", (big - little) / (n - m)) }
            {
                d = $2 - $4
                printf "%-16s %9d %9d %6s   %-8s %-8s\n", $1, $2, $4, (d ? d : ""),
                    per($2, $3), per($4, $5)
                q += $2; f += $4; qc += $2 - $3; fc += $4 - $5
            }
            END {
                printf "%-16s %9d %9d %6d   %-8.2f %-8.2f\n", "total", q, f, q - f,
                    qc / (n - m), fc / (n - m)
            }'
else
    echo "strace is not available: no system call comparison"
fi

echo
echo "== Batch: time per calculation ($rounds rounds of $calculations and of $small)"
set -- $("$bin/measure" "$rounds" "$work/batch.txt" "$work/run" "$qlx" "$bin/floor $calculations")
qlx_big=$1
floor_big=$5
set -- $("$bin/measure" "$rounds" "$work/small.txt" "$work/run" "$qlx" "$bin/floor $small")
qlx_small=$1
floor_small=$5
qlx_us=$(per_calculation "$qlx_big" "$qlx_small")
floor_us=$(per_calculation "$floor_big" "$floor_small")
batch_ratio=$(ratio "$qlx_us" "$floor_us")
echo "qlx102 ${qlx_us} us, floor ${floor_us} us per calculation (medians of whole runs:" \
    "qlx102 ${qlx_big}/${qlx_small} us, floor ${floor_big}/${floor_small} us)"

echo
echo "== Batch: instructions per calculation"
instructions() { # program size input
    if [ "$counter" = perf ]; then
        (cd "$work/run" && rm -f mc-qlx101.txt &&
            perf stat -x, -e instructions:u -o "$work/perf.txt" "$1" "$2" <"$3" >/dev/null)
        awk -F, '$3 ~ /instructions/ { print $1 }' "$work/perf.txt"
    else
        (cd "$work/run" && rm -f mc-qlx101.txt &&
            valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$1" "$2" \
                <"$3" >/dev/null 2>"$work/callgrind.log")
        sed -n 's/.*Collected : *//p' "$work/callgrind.log"
    fi
}
counter=none
if command -v perf >/dev/null 2>&1 &&
    perf stat -x, -e instructions:u true 2>&1 >/dev/null | grep -q '^[0-9]'; then
    counter=perf
elif want_tool valgrind; then
    counter=callgrind
fi
if [ "$counter" != none ]; then
    qlx_i=$(per_calculation "$(instructions "$qlx" "$calculations" "$work/batch.txt")" \
        "$(instructions "$qlx" "$small" "$work/small.txt")")
    floor_i=$(per_calculation "$(instructions "$bin/floor" "$calculations" "$work/batch.txt")" \
        "$(instructions "$bin/floor" "$small" "$work/small.txt")")
    echo "qlx102 ${qlx_i}, floor ${floor_i} user-space instructions per calculation ($counter)"
else
    echo "neither perf counters nor valgrind here: no instruction counts"
fi

echo
echo "== Start-up: exec to exit with empty input, against the minimal C program"
if want_tool hyperfine; then
    hyperfine -N --warmup 50 --runs 1000 --export-csv "$work/startup.csv" \
        "$qlx" "$bin/minimal" >/dev/null 2>&1
    # command,mean,stddev,median,user,system,min,max in seconds
    start_qlx=$(awk -F, 'NR == 2 { printf "%.0f", $4 * 1e6 }' "$work/startup.csv")
    start_min=$(awk -F, 'NR == 3 { printf "%.0f", $4 * 1e6 }' "$work/startup.csv")
    how="hyperfine, median of 1000"
else
    set -- $("$bin/measure" 1000 "$work/empty.txt" "$work/run" "$qlx" "$bin/minimal")
    start_qlx=$1
    start_min=$5
    how="measure, median of 1000"
fi
start_ratio=$(ratio "$start_qlx" "$start_min")
echo "qlx102 ${start_qlx} us, minimal ${start_min} us ($how)"

echo
echo "== Peak memory: the batch against the minimal C program (wait4 ru_maxrss)"
set -- $("$bin/measure" 5 "$work/batch.txt" "$work/run" "$qlx" "$bin/minimal")
rss_qlx=$4
rss_min=$8
rss_extra=$((rss_qlx - rss_min))
echo "qlx102 ${rss_qlx} KiB, minimal ${rss_min} KiB"

echo
echo "== Micro-benchmarks"
"$bin/micro_bench" --benchmark_min_time=0.2 2>/dev/null | sed -n '/^Benchmark/,$p'

if [ -x "$bin/terminal_bytes" ]; then
    echo
    echo "== Terminal output: bytes sent against characters changed"
    # Exit 1 means a figure missed its limit, which the summary shows; only a
    # session that could not run at all stops the benchmarks.
    "$bin/terminal_bytes" "$bin/qlx102" || [ $? -eq 1 ]
fi

echo
echo "== Summary"
printf '%-40s %10s %10s  %s\n' measure ratio target result
printf '%-40s %10s %10s  %s\n' "batch time per calculation / floor" "$batch_ratio" "1.15" \
    "$(verdict "$batch_ratio" 1.15)"
if [ "$counter" != none ]; then
    printf '%-40s %10s %10s  %s\n' "instructions per calculation / floor" \
        "$(ratio "$qlx_i" "$floor_i")" "-" "(reported)"
fi
printf '%-40s %10s %10s  %s\n' "start-up / minimal" "$start_ratio" "1.5" \
    "$(verdict "$start_ratio" 1.5)"
printf '%-40s %10s %10s  %s\n' "peak memory - minimal (KiB)" "$rss_extra" "1024" \
    "$(verdict "$rss_extra" 1024)"
