#!/usr/bin/env bash
# Installs what the browser build and its test need: Debian's Emscripten and
# headless Chromium, and the site's npm packages (the terminal widget and the
# browser driver) as web/package-lock.json pins them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash .ci/install-deps.sh emscripten chromium-headless-shell npm:web
