#!/bin/sh
# measure's figures are split into the positional parameters on purpose.
# shellcheck disable=SC2046
#
# Builds the `bench` preset and measures, side by side in one run:
#   - the system calls of qlx102 and of the floor program for one batch, and
#     for a run with empty input;
#   - batch time and instructions per calculation, qlx102 against the floor
#     (the same system calls, no formatting or parsing), for a batch of the
#     same answers and one where every calculation has its own;
#   - start-up, from exec to the end of a run with empty input, against the
#     floor with empty input, both linked alike;
#   - peak resident memory of the varied batch against the floor;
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

# The batches: the help answer, then n calculations, going on until the last
# answer. "same": every one mix 2 with volume 2.5, so the program's cache of
# recent number texts answers most conversions; "varied": every calculation
# its own mix and volume, so that no figure rests on that cache.
batch() { # kind n file
    awk -v kind="$1" -v n="$2" 'BEGIN {
        printf "x\n"
        for (i = 1; i <= n; i++) {
            if (kind == "same") printf "2\n2.5\n"
            else printf "%d\n%.3f\n", i % 5 + 1, 0.25 + (i * 7919 % 100003) / 997
            printf "%s\n", (i < n ? "C" : "S")
        }
    }' >"$3"
}
for kind in same varied; do
    batch "$kind" "$calculations" "$work/$kind.txt"
    batch "$kind" "$small" "$work/$kind.small.txt"
done
: >"$work/empty.txt"

# The number texts of a batch as qlx102 prints them in its memo: the floor
# copies them instead of working them out.
number_texts() { # input output
    rm -rf "$work/texts" && mkdir "$work/texts"
    (cd "$work/texts" && "$qlx" <"$1" >/dev/null)
    awk '{
        k = (NR - 1) % 41
        if (k == 19 || k == 20 || (k >= 22 && k <= 39)) {
            sub(/\r$/, "")
            print substr($0, match($0, /=[^=]*$/) + 1)
        }
    }' "$work/texts/mc-qlx101.txt" >"$2"
}
for kind in same varied; do
    number_texts "$work/$kind.txt" "$work/$kind.texts"
    number_texts "$work/$kind.small.txt" "$work/$kind.small.texts"
done
: >"$work/empty.texts"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v v="$1" -v t="$2" 'BEGIN { print (v <= t ? "met" : "MISSED") }'; }

echo "== Same work: standard output and memo of qlx102 and the floor"
for kind in same varied empty; do
    for p in qlx102 floor; do
        rm -rf "$work/$p" && mkdir "$work/$p"
        args=
        [ "$p" = floor ] && args=$work/$kind.texts
        # shellcheck disable=SC2086
        (cd "$work/$p" && "$bin/$p" $args <"$work/$kind.txt" >out.txt)
    done
    if cmp -s "$work/qlx102/out.txt" "$work/floor/out.txt" &&
        { [ ! -f "$work/qlx102/mc-qlx101.txt" ] ||
            cmp -s "$work/qlx102/mc-qlx101.txt" "$work/floor/mc-qlx101.txt"; }; then
        echo "$kind answers: identical bytes ($(wc -c <"$work/qlx102/out.txt") on standard" \
            "output, $(cat "$work/qlx102/mc-qlx101.txt" 2>/dev/null | wc -c) in the memo)"
    else
        echo "the floor no longer writes what qlx102 writes for the $kind answers:" \
            "fix bench/floor.c" >&2
        exit 1
    fi
done

echo
echo "== System calls (strace -c -f): $calculations varied calculations, and per calculation"
syscalls() { # program args input output
    # shellcheck disable=SC2086
    (cd "$work/run" && rm -f mc-qlx101.txt &&
        strace -f -c -o "$work/strace.txt" "$1" $2 <"$3" >/dev/null)
    # name calls, from strace's table (the errors column may be empty)
    awk '$1 ~ /^[0-9.]+$/ && $NF != "total" { print $NF, $4 }' "$work/strace.txt" | sort >"$4"
}
if want_tool strace; then
    for p in qlx102 floor; do
        big_args= small_args= empty_args=
        if [ "$p" = floor ]; then
            big_args=$work/varied.texts small_args=$work/varied.small.texts
            empty_args=$work/empty.texts
        fi
        syscalls "$bin/$p" "$big_args" "$work/varied.txt" "$work/$p.big.calls"
        syscalls "$bin/$p" "$small_args" "$work/varied.small.txt" "$work/$p.small.calls"
        syscalls "$bin/$p" "$empty_args" "$work/empty.txt" "$work/$p.empty.calls"
        join -a 1 -a 2 -e 0 -o 0,1.2,2.2 "$work/$p.big.calls" "$work/$p.small.calls" \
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
    echo "start-up with empty input:"
    join -a 1 -a 2 -e 0 -o 0,1.2,2.2 "$work/qlx102.empty.calls" "$work/floor.empty.calls" |
        awk '{ d = $2 - $3; printf "  %-16s %5d %5d %5s\n", $1, $2, $3, (d ? d : "") }'
else
    echo "strace is not available: no system call comparison"
fi

per_calculation() { # big small
    awk -v big="$1" -v little="$2" -v n="$calculations" -v m="$small" \
        'BEGIN { printf "%.2f", (big - little) / (n - m) }'
}

counter=none
if command -v perf >/dev/null 2>&1 &&
    perf stat -x, -e instructions:u true 2>&1 >/dev/null | grep -q '^[0-9]'; then
    counter=perf
elif want_tool valgrind; then
    counter=callgrind
fi
instructions() { # program args input
    if [ "$counter" = perf ]; then
        # shellcheck disable=SC2086
        (cd "$work/run" && rm -f mc-qlx101.txt &&
            perf stat -x, -e instructions:u -o "$work/perf.txt" "$1" $2 <"$3" >/dev/null)
        awk -F, '$3 ~ /instructions/ { print $1 }' "$work/perf.txt"
    else
        # shellcheck disable=SC2086
        (cd "$work/run" && rm -f mc-qlx101.txt &&
            valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$1" $2 \
                <"$3" >/dev/null 2>"$work/callgrind.log")
        sed -n 's/.*Collected : *//p' "$work/callgrind.log"
    fi
}

for kind in same varied; do
    echo
    echo "== Batch of $kind answers: time and instructions per calculation" \
        "($rounds rounds of $calculations and of $small)"
    set -- $("$bin/measure" "$rounds" "$work/$kind.txt" "$work/run" "$qlx" \
        "$bin/floor $work/$kind.texts")
    qlx_big=$1
    floor_big=$5
    set -- $("$bin/measure" "$rounds" "$work/$kind.small.txt" "$work/run" "$qlx" \
        "$bin/floor $work/$kind.small.texts")
    qlx_small=$1
    floor_small=$5
    qlx_us=$(per_calculation "$qlx_big" "$qlx_small")
    floor_us=$(per_calculation "$floor_big" "$floor_small")
    eval "ratio_$kind=\$(ratio \"\$qlx_us\" \"\$floor_us\")"
    echo "qlx102 ${qlx_us} us, floor ${floor_us} us per calculation (medians of whole runs:" \
        "qlx102 ${qlx_big}/${qlx_small} us, floor ${floor_big}/${floor_small} us)"
    if [ "$counter" != none ]; then
        qlx_i=$(per_calculation "$(instructions "$qlx" "" "$work/$kind.txt")" \
            "$(instructions "$qlx" "" "$work/$kind.small.txt")")
        floor_i=$(per_calculation \
            "$(instructions "$bin/floor" "$work/$kind.texts" "$work/$kind.txt")" \
            "$(instructions "$bin/floor" "$work/$kind.small.texts" "$work/$kind.small.txt")")
        eval "instructions_$kind=\$qlx_i floor_instructions_$kind=\$floor_i"
        echo "qlx102 ${qlx_i}, floor ${floor_i} user-space instructions per calculation ($counter)"
    fi
done

echo
echo "== Start-up: exec to exit with empty input, against the floor with empty input"
set -- $("$bin/measure" 1000 "$work/empty.txt" "$work/run" "$qlx" \
    "$bin/floor $work/empty.texts" "$bin/minimal")
start_qlx=$1
start_floor=$5
start_min=$9
start_ratio=$(ratio "$start_qlx" "$start_floor")
echo "qlx102 ${start_qlx} us, floor ${start_floor} us, minimal C program ${start_min} us" \
    "(medians of 1000, linked alike)"

echo
echo "== Peak memory: the varied batch, against the floor (wait4 ru_maxrss)"
set -- $("$bin/measure" 5 "$work/varied.txt" "$work/run" "$qlx" \
    "$bin/floor $work/varied.texts" "$bin/minimal")
rss_qlx=$4
rss_floor=$8
rss_min=${12}
rss_extra=$((rss_qlx - rss_floor))
echo "qlx102 ${rss_qlx} KiB, floor ${rss_floor} KiB (its number texts loaded), minimal ${rss_min} KiB"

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

if [ -x "$bin/paste_memory" ]; then
    echo
    echo "== A large paste into a typed line: peak memory and time"
    "$bin/paste_memory" "$bin/qlx102" || [ $? -eq 1 ]
fi

echo
echo "== Summary"
printf '%-44s %10s %10s  %s\n' measure ratio target result
printf '%-44s %10s %10s  %s\n' "varied batch: time per calculation / floor" "$ratio_varied" \
    "1.10" "$(verdict "$ratio_varied" 1.10)"
printf '%-44s %10s %10s  %s\n' "same batch: time per calculation / floor" "$ratio_same" \
    "1.05" "$(verdict "$ratio_same" 1.05)"
if [ "$counter" != none ]; then
    printf '%-44s %10s %10s  %s\n' "varied batch: instructions / calculation" \
        "$instructions_varied" "-" "(floor $floor_instructions_varied)"
    printf '%-44s %10s %10s  %s\n' "same batch: instructions / calculation" \
        "$instructions_same" "-" "(floor $floor_instructions_same)"
fi
printf '%-44s %10s %10s  %s\n' "start-up / floor" "$start_ratio" "1.10" \
    "$(verdict "$start_ratio" 1.10)"
printf '%-44s %10s %10s  %s\n' "peak memory - floor (KiB)" "$rss_extra" "1024" \
    "$(verdict "$rss_extra" 1024)"
