#!/usr/bin/env bash
# Installs what the browser build and its test need: Debian's Emscripten,
# rsvg-convert for the site's icons, brotli for its precompressed files and
# headless Chromium, and the site's npm
# packages (the terminal widget, the browser driver and Lighthouse) as
# web/package-lock.json pins them; apt-get through sudo when not root.
set -euo pipefail
cd "$(dirname "$0")/.."
bash .ci/install-deps.sh web
