#!/bin/sh
# measure's figures are split into the positional parameters on purpose.
# shellcheck disable=SC2046
#
# Builds the `bench` preset and measures qlx102 side by side with the floor, a
# program that makes exactly qlx102's system calls and formats nothing (its
# number texts were made when it was built):
#   - that both write the same bytes and make the same calls, in order;
#   - time per calculation against the floor, for a batch of the same answers
#     and one where every calculation has its own, as the median and quartiles
#     of per-round ratios over interleaved rounds pinned to one processor (the
#     processor time of each run, user and system: see measure.c);
#   - user-space instructions per calculation (callgrind), which do not drift
#     with the machine, and the misses of the number-text cache;
#   - start-up, from exec to the end of a run with empty input, against the
#     floor with empty input, both linked alike;
#   - peak resident memory of a 100,000-calculation batch, the size of the
#     program (as loaded, and its file as installed, stripped), and time and
#     instructions per calculation at 1,000, 10,000 and 100,000 calculations;
#   - the micro-benchmarks, terminal bytes and the large paste;
#   - when the browser build's site is there (cmake --workflow --preset web),
#     its load on a throttled phone (web_load.mjs).
# Each timed figure is taken twice: with LANG=C.UTF-8, as most systems set
# it, and with LC_ALL=C. The program sets its character-type locale from the
# environment, and so does the floor. Speed is only reported here, never
# asserted by a test; the exit status is 0 whether or not a target is met, and
# non-zero only when a measurement could not be made.
#
#   bench/run.sh
#
# QLX_BENCH_BUILD_DIR overrides the build folder; QLX_BENCH_CALCULATIONS the
# batch size (1000), QLX_BENCH_ROUNDS the timed rounds (41, at least 41),
# QLX_BENCH_CPU the processor the timed runs are pinned to (the last one);
# QLX_BENCH_GROWTH=0 leaves out the 100,000-calculation runs.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build_dir=${QLX_BENCH_BUILD_DIR:-$source_dir/build/bench}
calculations=${QLX_BENCH_CALCULATIONS:-1000}
rounds=${QLX_BENCH_ROUNDS:-41}
growth=${QLX_BENCH_GROWTH:-1}
for number in "$calculations" "$rounds"; do
    case $number in
        '' | *[!0-9]*) echo "QLX_BENCH_CALCULATIONS and QLX_BENCH_ROUNDS must be numbers" >&2; exit 2 ;;
    esac
done
if [ "$calculations" -lt 20 ] || [ "$rounds" -lt 41 ]; then
    echo "QLX_BENCH_CALCULATIONS must be at least 20, QLX_BENCH_ROUNDS at least 41" >&2
    exit 2
fi
small=$((calculations / 10))

# The script's own tools run in the C locale; the programs get the locales below.
c_tool() { LC_ALL=C "$@"; }
locales="C.UTF-8 C"
in_locale() { # locale command...
    locale=$1
    shift
    if [ "$locale" = C ]; then
        env LC_ALL=C "$@"
    else
        env -u LC_ALL -u LC_CTYPE LANG="$locale" "$@"
    fi
}
locale_name() { [ "$1" = C ] && echo "LC_ALL=C" || echo "LANG=$1"; }

cmake --preset bench -S "$source_dir" -B "$build_dir" >/dev/null
cmake --build "$build_dir" >/dev/null
bin=$build_dir/bin

work=$(mktemp -d "${TMPDIR:-/tmp}/qlx102-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/run" "$work/bin"
# The programs that are timed, copied alike: how long an exec takes depends on
# how its file was written (a linker's scattered writes leave it in the page
# cache otherwise than one copy does), so neither keeps its linker's file.
cp "$bin/qlx102" "$bin/floor" "$bin/minimal" "$work/bin/"
qlx=$work/bin/qlx102
exe=$work/bin

# A Debian package, installed when missing and when we may.
want_tool() {
    command -v "$1" >/dev/null 2>&1 && return 0
    if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
        echo "installing $1 from Debian" >&2
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$1" >/dev/null 2>&1 || true
    fi
    command -v "$1" >/dev/null 2>&1
}

for kind in same varied; do
    "$bin/batches" input "$kind" "$calculations" >"$work/$kind.txt"
    "$bin/batches" input "$kind" "$small" >"$work/$kind.small.txt"
done
: >"$work/empty.txt"
# The floor's argument names the batch whose number texts it copies.
floor_of() { [ "$1" = empty ] && echo "$exe/floor" || echo "$exe/floor $1"; }

ratio() { c_tool awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
verdict() { c_tool awk -v v="$1" -v t="$2" 'BEGIN { print (v <= t ? "met" : "MISSED") }'; }

echo "== Same work: standard output and memo of qlx102 and the floor"
for kind in same varied empty; do
    for p in qlx102 floor; do
        rm -rf "$work/$p" && mkdir "$work/$p"
        command=$qlx
        [ "$p" = floor ] && command=$(floor_of "$kind")
        # shellcheck disable=SC2086
        (cd "$work/$p" && $command <"$work/$kind.txt" >out.txt)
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
echo "== System calls: qlx102 and the floor, in order (strace -f)"
# The calls as strace shows them, without what differs from run to run.
ordered_calls() { # locale input output command...
    locale=$1 input=$2 output=$3
    shift 3
    (cd "$work/run" && rm -f mc-qlx101.txt &&
        in_locale "$locale" strace -f -o "$work/strace.raw" "$@" <"$input" >/dev/null)
    # A block's crash record is compared by its length: the floor's digests are stand-ins.
    c_tool sed -E 's/^[0-9]+ +//; s/0x[0-9a-f]+/ADDR/g; s/ +/ /g; /^execve\(/d;
        s/^(set_tid_address\(ADDR\)) = [0-9]+/\1/; s/^getrandom\("[^"]*"/getrandom(/;
        s/^readlink\("\/proc\/self\/exe", .*/readlink(self)/;
        s/^(fsetxattr\([0-9]+, "[^"]*", )"[^"]*"(\.\.\.)?/\1RECORD/' "$work/strace.raw" >"$output"
}
if want_tool strace; then
    for locale in $locales; do
        for kind in varied empty; do
            input=$work/$kind.txt
            [ "$kind" = varied ] && input=$work/varied.small.txt
            # shellcheck disable=SC2046
            ordered_calls "$locale" "$input" "$work/qlx102.calls" "$qlx"
            # shellcheck disable=SC2046
            ordered_calls "$locale" "$input" "$work/floor.calls" $(floor_of "$kind")
            total=$(wc -l <"$work/qlx102.calls")
            # The one call that tells the binaries apart: how much each
            # protects after relocation.
            differ=$(diff "$work/qlx102.calls" "$work/floor.calls" | c_tool grep -c '^[<>]' || true)
            relro=$(diff "$work/qlx102.calls" "$work/floor.calls" |
                c_tool grep '^[<>]' | c_tool grep -vc 'PROT_READ) = 0$' || true)
            what="$kind answers"
            [ "$kind" = varied ] && what="$small varied calculations"
            if [ "$relro" -eq 0 ]; then
                echo "$(locale_name "$locale"), $what: $total calls, the same in the same" \
                    "order (but for the size of the read-only-after-relocation area," \
                    "$((differ / 2)) call)"
            else
                echo "$(locale_name "$locale"), $kind answers: the calls differ:"
                diff "$work/qlx102.calls" "$work/floor.calls" | head -20
            fi
        done
    done
else
    echo "strace is not available: no system call comparison"
fi

# Per-round ratios of the time per calculation: each round runs the big and
# the small batch of both programs, interleaved. Prints the median and the
# quartiles of the ratios, and the median time per calculation of each.
per_calculation_times() { # locale kind
    in_locale "$1" "$bin/measure" "$rounds" "$work/run" \
        "$work/$2.txt $qlx" "$work/$2.small.txt $qlx" \
        "$work/$2.txt $(floor_of "$2")" "$work/$2.small.txt $(floor_of "$2")" |
        c_tool awk -v n="$calculations" -v m="$small" '
            $1 == "rss" { next }
            { q[NR] = ($1 - $2) / (n - m); f[NR] = ($3 - $4) / (n - m); r[NR] = q[NR] / f[NR] }
            function sort(a, count,   i, j, t) {
                for (i = 2; i <= count; i++)
                    for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
            }
            function at(a, count, p) { return a[int((count - 1) * p + 1.5)] }
            END {
                sort(r, NR); sort(q, NR); sort(f, NR)
                printf "%.3f %.3f %.3f %.2f %.2f\n", at(r, NR, 0.5), at(r, NR, 0.25),
                    at(r, NR, 0.75), at(q, NR, 0.5), at(f, NR, 0.5)
            }'
}

start_up_times() { # locale
    in_locale "$1" "$bin/measure" $((rounds * 10)) "$work/run" \
        "$work/empty.txt $qlx" "$work/empty.txt $exe/floor" "$work/empty.txt $exe/minimal" |
        c_tool awk '
            $1 == "rss" { next }
            { r[NR] = $1 / $2; q[NR] = $1; f[NR] = $2; z[NR] = $3 }
            function sort(a, count,   i, j, t) {
                for (i = 2; i <= count; i++)
                    for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
            }
            function at(a, count, p) { return a[int((count - 1) * p + 1.5)] }
            END {
                sort(r, NR); sort(q, NR); sort(f, NR); sort(z, NR)
                printf "%.3f %.3f %.3f %d %d %d\n", at(r, NR, 0.5), at(r, NR, 0.25),
                    at(r, NR, 0.75), at(q, NR, 0.5), at(f, NR, 0.5), at(z, NR, 0.5)
            }'
}

counter=none
want_tool valgrind && counter=callgrind
instructions() { # locale input command...
    locale=$1 input=$2
    shift 2
    (cd "$work/run" && rm -f mc-qlx101.txt &&
        in_locale "$locale" valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
            "$@" <"$input" >/dev/null 2>"$work/callgrind.log")
    c_tool sed -n 's/.*Collected : *//p' "$work/callgrind.log"
}
# The instructions of the last run spent on the crash record of the block in
# flight: its text and digests, and reading, setting and removing it.
record_instructions() {
    callgrind_annotate --inclusive=yes --threshold=100 "$work/callgrind.out" 2>/dev/null |
        c_tool awk '/crash_record_text|FileStream::(read|set|remove)_crash_record/ {
                gsub(",", "", $1); sum += $1 }
            END { print sum + 0 }'
}
per_calculation() { # big small n m
    c_tool awk -v big="$1" -v little="$2" -v n="$3" -v m="$4" \
        'BEGIN { printf "%.0f", (big - little) / (n - m) }'
}

for locale in $locales; do
    name=$(locale_name "$locale")
    tag=$(echo "$locale" | tr -c 'A-Za-z0-9\n' '_')
    for kind in same varied; do
        echo
        echo "== $name, batch of $kind answers: time per calculation against the floor" \
            "($rounds interleaved rounds of $calculations and $small calculations)"
        set -- $(per_calculation_times "$locale" "$kind")
        eval "time_${kind}_$tag=\"\$1 (\$2 to \$3)\""
        echo "ratio $1 (quartiles $2 to $3); qlx102 $4 us, floor $5 us per calculation (medians)"
        if [ "$counter" != none ]; then
            big=$(instructions "$locale" "$work/$kind.txt" "$qlx")
            big_record=$(record_instructions)
            little=$(instructions "$locale" "$work/$kind.small.txt" "$qlx")
            little_record=$(record_instructions)
            q=$(per_calculation "$big" "$little" "$calculations" "$small")
            r=$(per_calculation "$big_record" "$little_record" "$calculations" "$small")
            # shellcheck disable=SC2046
            f=$(per_calculation "$(instructions "$locale" "$work/$kind.txt" $(floor_of "$kind"))" \
                "$(instructions "$locale" "$work/$kind.small.txt" $(floor_of "$kind"))" \
                "$calculations" "$small")
            eval "instructions_${kind}_$tag=\$q floor_instructions_${kind}_$tag=\$f"
            eval "record_${kind}_$tag=\$r"
            echo "qlx102 $q, floor $f user-space instructions per calculation (callgrind);" \
                "of qlx102's, the record of the block in flight $r"
        fi
    done
    echo
    echo "== $name, start-up: exec to exit with empty input, against the floor with empty input"
    set -- $(start_up_times "$locale")
    eval "start_$tag=\"\$1 (\$2 to \$3)\""
    echo "ratio $1 (quartiles $2 to $3); qlx102 $4 us, floor $5 us, minimal C program $6 us" \
        "(medians of $((rounds * 10)) rounds, linked alike)"
    if [ "$counter" != none ]; then
        echo "qlx102 $(instructions "$locale" "$work/empty.txt" "$qlx"), floor" \
            "$(instructions "$locale" "$work/empty.txt" "$exe/floor") user-space instructions"
    fi
done

echo
echo "== Number-text cache: conversions per calculation (the program's cache, and one without limit)"
for kind in same varied; do
    echo "$kind answers: $("$bin/batches" misses "$kind" "$calculations" |
        c_tool awk '{ print $1 " (no cache avoids " $2 ")" }')"
done

echo
echo "== Growth: the varied batch at 1,000, 10,000 and 100,000 calculations (LANG=C.UTF-8)"
sizes="1000 10000"
[ "$growth" != 0 ] && sizes="$sizes 100000"
for n in $sizes; do
    "$bin/batches" input varied "$n" >"$work/growth.txt"
    set -- $(in_locale C.UTF-8 "$bin/measure" 5 "$work/run" "$work/growth.txt $qlx" |
        c_tool awk '$1 == "rss" { rss = $2; next } { t[NR] = $1 }
            END { for (i = 2; i <= NR; i++) for (j = i; j > 1 && t[j - 1] > t[j]; j--) { x = t[j]; t[j] = t[j - 1]; t[j - 1] = x }
                  print t[int((NR + 1) / 2)], rss }')
    line="$n calculations: $(c_tool awk -v t="$1" -v n="$n" 'BEGIN { printf "%.2f", t / n }') us"
    if [ "$counter" != none ]; then
        i=$(instructions C.UTF-8 "$work/growth.txt" "$qlx")
        line="$line, $(c_tool awk -v i="$i" -v n="$n" 'BEGIN { printf "%.0f", i / n }') instructions"
    fi
    echo "$line per calculation (start-up included), peak $2 KiB"
    rss_qlx=$2
done

echo
echo "== Peak memory and size"
set -- $(in_locale C.UTF-8 "$bin/measure" 3 "$work/run" "$work/growth.txt $qlx" \
    "$work/growth.txt $exe/floor varied" "$work/empty.txt $exe/minimal" | c_tool awk '$1 == "rss"')
rss_qlx=$2
echo "varied batch of $n calculations: qlx102 $2 KiB, floor $3 KiB, minimal C program $4 KiB"
file_bytes=$(wc -c <"$qlx")
set -- $(c_tool size "$qlx" | c_tool awk 'NR == 2 { print $1, $2, $3 }')
# The program as loaded: code, read-only data and data (the file adds its
# symbol table, which an installed program is stripped of).
binary_bytes=$(($1 + $2))
# As installed: `cmake --install --strip`, as the packages are made, leaves out
# the symbol table.
cmake --install "$build_dir" --strip --prefix "$work/install" >/dev/null
installed_bytes=$(wc -c <"$work/install/bin/qlx102")
echo "qlx102: $binary_bytes bytes loaded ($1 of code and read-only data, $2 of data," \
    "$3 of bss); the file $file_bytes bytes with its symbols, $installed_bytes as installed"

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

site=$source_dir/build/web/site
if [ -f "$site/index.html" ] && command -v node >/dev/null 2>&1; then
    echo
    echo "== The site on a throttled phone"
    node "$here/web_load.mjs" "$site" || echo "the site's load could not be measured" >&2
fi

echo
echo "== Summary (ratios: median and quartiles of per-round ratios)"
row() { printf '%-46s %-24s %-8s %s\n' "$1" "$2" "$3" "$4"; }
row measure figure target result
for locale in $locales; do
    name=$(locale_name "$locale")
    tag=$(echo "$locale" | tr -c 'A-Za-z0-9\n' '_')
    eval "v=\$time_varied_$tag s=\$time_same_$tag u=\$start_$tag"
    row "$name varied: time / floor" "$v" 1.05 "$(verdict "${v%% *}" 1.05)"
    row "$name same: time / floor" "$s" 1.03 "$(verdict "${s%% *}" 1.03)"
    row "$name start-up / floor" "$u" 1.05 "$(verdict "${u%% *}" 1.05)"
    if [ "$counter" != none ]; then
        eval "iv=\$instructions_varied_$tag is=\$instructions_same_$tag"
        eval "rv=\$record_varied_$tag rs=\$record_same_$tag"
        # The targets leave out the record of the block in flight, shown apart.
        row "$name varied: instructions - record" "$((iv - rv)) (+ $rv)" 8000 \
            "$(verdict $((iv - rv)) 8000)"
        row "$name same: instructions - record" "$((is - rs)) (+ $rs)" 6000 \
            "$(verdict $((is - rs)) 6000)"
    fi
done
row "peak memory, $n varied calculations (KiB)" "$rss_qlx" 1300 "$(verdict "$rss_qlx" 1300)"
row "static program, code and data (bytes)" "$binary_bytes" 1300000 "$(verdict "$binary_bytes" 1300000)"
row "static program file as installed (bytes)" "$installed_bytes" 1300000 \
    "$(verdict "$installed_bytes" 1300000)"
