#!/usr/bin/env bash
# The Debian package, made from the deb preset into a scratch folder: lintian
# finds no error and no warning, the package holds what a user gets, and the
# program installed from it (dpkg -x into a scratch root whose name needs
# quoting) opens its installed help page.
#
#   deb_package_test.sh <source folder> <scratch folder>
#
# Exits 77 (a skip for CTest) when the Debian tools are missing, unless
# QLX_REQUIRE_TOOLS is set.
set -euo pipefail
source_dir=$1
scratch=$2

for tool in dpkg dpkg-deb dpkg-shlibdeps lintian cpack file; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (.ci/install-deps.sh brings it)"
        # CI has installed every tool: there a missing one is a failure.
        [ -n "${QLX_REQUIRE_TOOLS:-}" ] && exit 1
        exit 77
    fi
done

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$scratch"
mkdir -p "$scratch"
# A umask that leaves folders group-writable (Ubuntu's for its users): the
# package's folders are 0755 all the same.
umask 0002
build="$scratch/build"
(cd "$source_dir" && cmake --preset deb -B "$build" >/dev/null)
cmake --build "$build" -j "$(nproc)" >/dev/null
(cd "$build" && cpack -G DEB -B "$scratch/out" >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="$scratch/out/qlx102_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $deb"
echo "made $deb"

echo "== lintian"
lintian --allow-root --fail-on error,warning --display-info "$deb" || fail "lintian"

echo "== contents"
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for wanted in ./usr/bin/qlx102 ./usr/share/doc/qlx102/ajuda.html ./usr/share/doc/qlx102/copyright \
    ./usr/share/doc/qlx102/changelog.gz ./usr/share/doc/qlx102/README ./usr/share/man/man1/qlx102.1.gz \
    ./usr/share/man/pt_BR/man1/qlx102.1.gz ./usr/share/doc/qlx102/obra.md \
    ./usr/share/doc/qlx102/exemplo-obra.json; do
    grep -qxF "$wanted" <<<"$contents" || fail "the package lacks $wanted"
done
# The man pages name the page where the package puts it.
unpacked=$(mktemp -d)
dpkg-deb -x "$deb" "$unpacked"
for page in usr/share/man/man1/qlx102.1.gz usr/share/man/pt_BR/man1/qlx102.1.gz; do
    zcat "$unpacked/$page" | grep -qF '/usr/share/doc/qlx102/ajuda.html' ||
        fail "$page does not name /usr/share/doc/qlx102/ajuda.html"
done
# The README is the one for the person who installed the program, in both
# languages: how to start it, where the memo goes, the installed help page and
# the man page. The developers' README.md stays out.
grep -qxF ./usr/share/doc/qlx102/README.md <<<"$contents" && fail "the package holds the developers' README.md"
readme="$unpacked/usr/share/doc/qlx102/README"
for wanted in 'Como começar' 'How to start it' 'mc-qlx101.txt' '/usr/share/doc/qlx102/ajuda.html' \
    'man qlx102' 'man -L pt_BR' 'qlx102 --obra obra.json' '/usr/share/doc/qlx102/obra.md'; do
    grep -qF -- "$wanted" "$readme" || fail "the installed README does not say '$wanted'"
done
grep -q '@[A-Z_]*@' "$readme" && fail "the installed README keeps a placeholder: $(grep '@[A-Z_]*@' "$readme")"
rm -rf "$unpacked"
description=$(dpkg-deb -f "$deb" Description)
[ "$(wc -l <<<"$description")" -gt 3 ] || fail "no long description: $description"
dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "no dependency on the C library"

# The root's name needs quoting in a shell and percent-encoding in a URL.
root="$scratch/raiz com espaço & #?"
dpkg -x "$deb" "$root"
program="$root/usr/bin/qlx102"
kind=$(file -b "$program")
for wanted in "pie executable" "dynamically linked" "stripped"; do
    grep -q "$wanted" <<<"$kind" || fail "the program is not a $wanted: $kind"
done
grep -q "not stripped" <<<"$kind" && fail "the program is not stripped: $kind"

echo "== the installed program"
opener="$scratch/opener"
mkdir -p "$opener"
cat >"$opener/xdg-open" <<OPENER
#!/bin/sh
{ echo "\$#"; for a in "\$@"; do echo "\$a"; done; } > '$scratch/opened.part'
mv '$scratch/opened.part' '$scratch/opened.txt'
OPENER
chmod +x "$opener/xdg-open"
work="$scratch/work"
mkdir -p "$work"
(cd "$work" && printf 'A\n2\n2.5\nS\n' | PATH="$opener:$PATH" "$program" >out.txt)
grep -q "Nscim= 17.2" "$work/out.txt" || fail "no report: $(cat "$work/out.txt")"
[ "$(wc -l <"$work/mc-qlx101.txt")" = 41 ] || fail "the memo is not one 41-line block"
# The installed example job runs as the installed format page says: one
# more block for each of its two mixes.
(cd "$work" && "$program" --obra "$root/usr/share/doc/qlx102/exemplo-obra.json" >obra.txt) ||
    fail "the installed example job did not run"
grep -q '^LISTA DE COMPRA' "$work/obra.txt" || fail "no purchase list: $(cat "$work/obra.txt")"
[ "$(wc -l <"$work/mc-qlx101.txt")" = 123 ] || fail "the example job did not append two blocks"
for _ in $(seq 1 100); do
    [ -s "$scratch/opened.txt" ] && break
    sleep 0.05
done
# The scratch folder's own name, as a file:// address writes it.
url_path() {
    local LC_ALL=C text=$1 out="" c hex i
    for ((i = 0; i < ${#text}; i++)); do
        c=${text:i:1}
        case $c in
        [A-Za-z0-9._~/-]) out+=$c ;;
        *)
            printf -v hex '%%%02X' "'$c"
            out+=$hex
            ;;
        esac
    done
    printf '%s' "$out"
}
encoded_scratch=$(url_path "$scratch")
expected="1
file://$encoded_scratch/raiz%20com%20espa%C3%A7o%20%26%20%23%3F/usr/share/doc/qlx102/ajuda.html"
[ "$(cat "$scratch/opened.txt" 2>/dev/null)" = "$expected" ] ||
    fail "the help answer opened '$(cat "$scratch/opened.txt" 2>/dev/null)', not '$expected'"
cmp "$root/usr/share/doc/qlx102/ajuda.html" "$source_dir/docs/ajuda.html" || fail "a different page"
echo "the package passed"
