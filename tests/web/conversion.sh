#!/bin/sh
# The conversion check of the native build and of the browser build (run
# under Node) must print the same. Exits 77 (a skip for CTest) when the
# browser build or node is missing, unless QLX_REQUIRE_TOOLS is set.
#   conversion.sh <native conversion_check> <browser build's conversion_check.js>
skip() {
    echo "SKIP: $1"
    [ -n "${QLX_REQUIRE_TOOLS:-}" ] && exit 1
    exit 77
}
command -v node >/dev/null || skip "node is not installed"
[ -f "$2" ] || skip "no $2 (cmake --workflow --preset web builds it)"
folder=$(mktemp -d) || exit 1
trap 'rm -rf "$folder"' EXIT
"$1" > "$folder/native" || exit 1
# Node 20's own fetch would take the module's .wasm path for an address.
node --no-experimental-fetch "$2" > "$folder/browser" || exit 1
if cmp -s "$folder/native" "$folder/browser"; then
    echo "the same $(wc -l < "$folder/native") conversions and number texts"
    exit 0
fi
echo "the browser build converts differently:"
diff "$folder/native" "$folder/browser" | head -20
exit 1
