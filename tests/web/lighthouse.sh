#!/bin/sh
# Runs lighthouse_test.mjs with node; exits 77 (a skip for CTest) without node,
# unless QLX_REQUIRE_TOOLS is set.
#   lighthouse.sh <site>
if ! command -v node >/dev/null; then
    echo "SKIP: node is not installed"
    [ -n "${QLX_REQUIRE_TOOLS:-}" ] && exit 1
    exit 77
fi
exec node "$(dirname "$0")/lighthouse_test.mjs" "$@"
