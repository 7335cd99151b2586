#!/bin/sh
# The page's job module against the native program, on the documented example
# and on a refused file. Exits 77 (a skip for CTest) when the browser build or
# node is missing, unless QLX_REQUIRE_TOOLS is set.
#   job_web_entry.sh <qlx102> <qlx102_job.js> <example job file>
skip() {
    echo "SKIP: $1"
    [ -n "${QLX_REQUIRE_TOOLS:-}" ] && exit 1
    exit 77
}
command -v node >/dev/null || skip "node is not installed"
[ -f "$2" ] || skip "no $2 (cmake --workflow --preset web builds it)"
here=$(dirname "$0")
folder=$(mktemp -d) || exit 1
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
"$1" --obra "$3" --json > native.json || exit 1
node --no-experimental-fetch "$here/job_web_entry.mjs" "$2" "$3" native.json || exit 1
printf '{"betoneira_l": 150, "pecas": [{"traco": 1, "forma": "volume", "volume_m3": 1}]}' > bad.json
"$1" --obra bad.json 2> refused.txt
[ $? -eq 2 ] || exit 1
node --no-experimental-fetch "$here/job_web_entry.mjs" "$2" bad.json --refused refused.txt
