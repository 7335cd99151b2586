#!/bin/sh
# The memo file under SIGKILL: two runs at once in a fresh folder whose memo
# file already holds one block, a batch of 1000 calculations and one of 200
# through redirected standard input; the first is killed at a random moment
# while the second goes on to its end. Again and again. The system may stop a
# write between pages when the process is killed, so a kill can leave a block
# torn; the block that comes next, of the run that goes on or of a later run,
# takes such a block out before it appends. After both runs and one more
# calculation the memo file must hold only whole blocks: 41 lines ended by
# CR LF, the fixed lines as in a block of a finished run, every numbered line
# its label and a number text, and the block that was there before unchanged.
# A fragment of the killed run's block between the other run's blocks fails.
#
#   memo_kill_test.sh PROGRAM [KILLS]
#
# KILLS defaults to 100; runs that end before their kill do not count.
set -eu

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 PROGRAM [KILLS]" >&2
    exit 2
fi
case $1 in
    /*) program=$1 ;;
    *) program=$(pwd)/$1 ;;
esac
kills=${2:-100}
if [ ! -x "$program" ]; then
    echo "$0: $program is not an executable program" >&2
    exit 2
fi

started=$(date +%s)
work=$(mktemp -d "${TMPDIR:-/tmp}/qlx102-kill-XXXXXX")
keep_work=no
cleanup() {
    if [ "$keep_work" = no ]; then rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

memo=mc-qlx101.txt

# The batch: the help answer, then 1000 calculations over the five mixes with
# growing volumes, each but the last followed by C.
batch() {
    awk -v n="$1" 'BEGIN {
        printf "x\n"
        for (i = 1; i <= n; i++) printf "%d\n%g\n%s\n", i % 5 + 1, i / 8, (i < n ? "C" : "S")
    }'
}
batch 1000 >"$work/batch.txt"
# The run that goes on: shorter, so that the kill often falls before its end.
batch 200 >"$work/other.txt"

# A block of a finished run: the shape every block must have.
mkdir "$work/reference"
printf 'x\n2\n2.5\nS\n' >"$work/reference/one.txt"
(cd "$work/reference" && "$program" <one.txt >/dev/null)
reference=$work/reference/$memo
if [ "$(wc -l <"$reference")" -ne 41 ]; then
    echo "$0: a finished calculation did not leave one 41-line block" >&2
    exit 1
fi

# Prints the number of whole blocks, or the first fault found and fails.
check_memo() {
    file=$1
    if [ -s "$file" ] && [ "$(tail -c 2 "$file" | od -An -tx1 | tr -d ' \n')" != 0d0a ]; then
        echo "the file does not end with CR LF"
        return 1
    fi
    awk -v reference="$reference" '
        BEGIN {
            n = 0
            while ((getline line < reference) > 0) {
                fixed[n] = line
                # Lines 20 and 21 hold the data, 23 to 40 the results.
                numbered[n] = (n == 19 || n == 20 || (n >= 22 && n <= 39))
                if (numbered[n]) {
                    label[n] = line
                    sub(/=[^=]*$/, "=", label[n])
                }
                n++
            }
            if (n != 41) { print "reference block of " n " lines"; bad = 1; exit }
        }
        {
            k = (NR - 1) % 41
            if (substr($0, length($0), 1) != "\r") { fault("line without CR LF"); exit }
            if (!numbered[k]) {
                if ($0 != fixed[k]) { fault("fixed line differs"); exit }
                next
            }
            if (substr($0, 1, length(label[k])) != label[k]) { fault("label missing"); exit }
            number = substr($0, length(label[k]) + 1)
            if (number !~ /^( [0-9]|-[0-9]| inf\r$| nan\r$|-inf\r$|-nan\r$)/ ||
                number !~ /^[ -][0-9a-z.+-]*\r$/ || length(number) > 16) {
                fault("no number text after the label")
                exit
            }
        }
        function fault(what) {
            print what " at line " NR " (block " int((NR - 1) / 41) + 1 ")"
            bad = 1
        }
        END {
            if (bad) exit 1
            if (NR % 41 != 0) { print "torn block: " NR " lines"; exit 1 }
            print NR / 41
        }
    ' "$file"
}

# How long a whole batch takes here (the quickest of three), so that the
# kills fall inside one. Prints the milliseconds.
time_batch() {
    quickest=
    for _ in 1 2 3; do
        rm -rf "$work/timing"
        mkdir "$work/timing"
        begin=$(date +%s%N)
        (cd "$work/timing" && "$program" <"$1" >/dev/null)
        end=$(date +%s%N)
        ms=$(((end - begin) / 1000000 + 1))
        if [ -z "$quickest" ] || [ "$ms" -lt "$quickest" ]; then quickest=$ms; fi
    done
    whole=$(check_memo "$work/timing/$memo") || {
        echo "$0: a finished batch left a bad memo file: $whole" >&2
        exit 1
    }
    if [ "$whole" -ne "$2" ]; then
        echo "$0: a finished batch left $whole blocks, not $2" >&2
        exit 1
    fi
    rm -rf "$work/timing"
    echo "$quickest"
}
batch_ms=$(time_batch "$work/batch.txt" 1000)
other_ms=$(time_batch "$work/other.txt" 200)

# Random delays over the shorter batch's duration, in seconds, a few to spare
# for runs that end before their kill.
attempts=$((kills * 3))
awk -v n="$attempts" -v ms="$other_ms" -v seed="$$" 'BEGIN {
    srand(seed)
    for (i = 0; i < n; i++) printf "%.4f\n", rand() * ms / 1000
}' >"$work/delays.txt"

killed=0
finished=0
torn=0
fewest=
most=0
while read -r delay; do
    [ "$killed" -ge "$kills" ] && break
    run=$work/run
    rm -rf "$run"
    mkdir "$run"
    cp "$reference" "$run/$memo"
    (cd "$run" && exec "$program" <"$work/batch.txt" >/dev/null) &
    pid=$!
    (cd "$run" && exec "$program" <"$work/other.txt" >/dev/null) &
    other=$!
    sleep "$delay"
    if kill -KILL "$pid" 2>/dev/null; then
        status=0
        # The shell would report the killed job on its standard error.
        { wait "$pid"; } 2>/dev/null || status=$?
        if [ "$status" -eq 137 ]; then
            killed=$((killed + 1))
        else
            finished=$((finished + 1))
        fi
    else
        wait "$pid" || true
        finished=$((finished + 1))
    fi
    if ! wait "$other"; then
        keep_work=yes
        echo "FAIL after kill $killed, at ${delay} s: the run that went on failed" >&2
        exit 1
    fi
    if ! check_memo "$run/$memo" >/dev/null; then
        torn=$((torn + 1))
        # A killed write stops between pages: the repair relies on that.
        size=$(wc -c <"$run/$memo")
        if [ $((size % 4096)) -ne 0 ]; then
            keep_work=yes
            echo "FAIL after kill $killed, at ${delay} s: a torn memo of $size bytes," \
                "not a multiple of 4096; memo kept in $run/$memo" >&2
            exit 1
        fi
    fi
    (cd "$run" && "$program" <"$work/reference/one.txt" >/dev/null)
    if ! blocks=$(check_memo "$run/$memo"); then
        keep_work=yes
        echo "FAIL after kill $killed, at ${delay} s: $blocks (a fragment of the killed run's" \
            "block survived); memo kept in $run/$memo" >&2
        exit 1
    fi
    if ! head -c "$(wc -c <"$reference")" "$run/$memo" | cmp -s - "$reference"; then
        keep_work=yes
        echo "FAIL after kill $killed, at ${delay} s: the earlier block changed;" \
            "memo kept in $run/$memo" >&2
        exit 1
    fi
    # Those of the killed run: the reference, the other run's and the last are not.
    blocks=$((blocks - 202))
    if [ -z "$fewest" ] || [ "$blocks" -lt "$fewest" ]; then fewest=$blocks; fi
    if [ "$blocks" -gt "$most" ]; then most=$blocks; fi
done <"$work/delays.txt"

elapsed=$(($(date +%s) - started))
file_system=$(stat -f -c %T "$work" 2>/dev/null || echo unknown)
echo "memo kill test: $killed kills ($finished runs ended first), batch of 1000 in ${batch_ms} ms" \
    "beside one of 200 in ${other_ms} ms; blocks written before a kill: $fewest to $most;" \
    "torn blocks left at the end and taken out by the next run: $torn, each ending on a" \
    "4096-byte boundary (those between the other run's blocks are taken out unseen);" \
    "file system $file_system; ${elapsed} s"
if [ "$torn" -eq 0 ]; then
    echo "note: no kill tore a block in this run, so the repair was not exercised"
fi
if [ "$killed" -lt "$kills" ]; then
    echo "FAIL: only $killed of $kills runs were killed before they ended" >&2
    exit 1
fi
