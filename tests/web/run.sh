#!/bin/sh
# Runs site_test.mjs with node; exits 77 (a skip for CTest) without node,
# unless QLX_REQUIRE_TOOLS is set.
#   run.sh <site> <memory_screens> <qlx102> <folder for the screenshots>
if ! command -v node >/dev/null; then
    echo "SKIP: node is not installed"
    [ -n "${QLX_REQUIRE_TOOLS:-}" ] && exit 1
    exit 77
fi
exec node "$(dirname "$0")/site_test.mjs" "$@"
