#!/usr/bin/env bash
# Installs what the browser build and its tests need: Debian's Emscripten and
# headless Chromium, then the site's Node modules (the terminal widget and the
# browser driver) exactly as the lockfile pins them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash .ci/install-deps.sh emscripten chromium-headless-shell
npm ci --prefix web --no-audit --no-fund
