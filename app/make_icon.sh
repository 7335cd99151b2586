#!/usr/bin/env bash
# Makes app/qlx102.ico, the program's and its shortcuts' icon, from the web
# page's icon web/icon.svg: rendered at the sizes Windows picks from (the
# list, the Start menu, the desktop, Explorer's large views), the largest kept
# as PNG as Windows expects of 256 px. The icon is committed, since the
# rendering of the SVG's text depends on the fonts at hand; run this again
# after a change of the SVG, with librsvg2-bin, icoutils and fonts-dejavu-core.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
small=()
for size in 16 24 32 48 64; do
    rsvg-convert -w "$size" -h "$size" -o "$work/$size.png" web/icon.svg
    small+=("$work/$size.png")
done
rsvg-convert -w 256 -h 256 -o "$work/256.png" web/icon.svg
icotool -c -o app/qlx102.ico "${small[@]}" -r "$work/256.png"
icotool -l app/qlx102.ico
