#!/bin/sh
# The man pages, as the build configured them, format without a single groff
# warning and keep no placeholder of the configuration.
#   man_pages_test.sh <page>...
# Exits 77 (a skip for CTest) without groff, unless QLX_REQUIRE_TOOLS is set.
if ! command -v groff >/dev/null; then
    echo "SKIP: groff is not installed"
    [ -n "${QLX_REQUIRE_TOOLS:-}" ] && exit 1
    exit 77
fi
status=0
for page in "$@"; do
    warnings=$(groff -man -ww -z "$page" 2>&1; grep -n '@[A-Z_]*@' "$page")
    if [ -n "$warnings" ]; then
        echo "FAIL: $page"
        echo "$warnings"
        status=1
    else
        echo "ok   $page"
    fi
done
exit $status
