#!/usr/bin/env bash
# Installs from Debian's packages whatever the build and the tests need and the
# machine lacks, with apt-get: through sudo when not run as root. Safe to run
# again: installed packages are skipped. With no argument: what the program
# and its tests are built with. Each argument adds:
#   <package>      that Debian package;
#   npm:<folder>   that folder's npm packages, as its lock file pins them
#                  (npm ci, as the user who runs this script; Debian's npm
#                  first when there is no npm);
#   web            what the browser build and its tests need;
#   tests          what every test needs, so that none is skipped: web, and
#                  the tools of the tests of the man pages, the help page and
#                  the Debian package.
set -euo pipefail
cd "$(dirname "$0")/.."

# Chromium's setuid sandbox serves where a user may not make namespaces (a
# chroot, some distributions' defaults).
web=(emscripten librsvg2-bin brotli chromium-headless-shell chromium-sandbox npm:web)
tests=("${web[@]}" groff-base fonts-dejavu-core lintian dpkg-dev file npm:tests/browser)

wanted=(cmake make g++ libgtest-dev nlohmann-json3-dev tmux)
npm_folders=()
add() {
    case $1 in
    web | tests)
        local -n set=$1
        for item in "${set[@]}"; do add "$item"; done
        ;;
    npm:*) npm_folders+=("${1#npm:}") ;;
    *) wanted+=("$1") ;;
    esac
}
for argument in "$@"; do add "$argument"; done
if [ ${#npm_folders[@]} -gt 0 ] && ! command -v npm >/dev/null; then
    wanted+=(npm)
fi

installed() {
    [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]
}
missing=()
for package in "${wanted[@]}"; do
    installed "$package" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    as_root=()
    if [ "$(id -u)" != 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "installing ${missing[*]} needs root: run this as root, or install sudo" >&2
            exit 1
        fi
        as_root=(sudo)
    fi
    ${as_root[@]+"${as_root[@]}"} apt-get update -qq
    # A package this system's archive lacks (Ubuntu has no Chromium outside
    # snap) is left out, saying so: the tests that need it skip, naming it.
    # CI, which has them all, sets QLX_REQUIRE_TOOLS: there it is an error.
    available=()
    absent=()
    for package in "${missing[@]}"; do
        # (grep reads it all: with -q a closed pipe would fail the pipeline.)
        if apt-cache show --no-all-versions "$package" 2>/dev/null | grep '^Version:' >/dev/null; then
            available+=("$package")
        else
            absent+=("$package")
        fi
    done
    if [ ${#absent[@]} -gt 0 ]; then
        echo "not in this system's packages, left out: ${absent[*]}" >&2
        [ -z "${QLX_REQUIRE_TOOLS:-}" ] || exit 1
    fi
    if [ ${#available[@]} -gt 0 ]; then
        echo "installing with apt-get${as_root[*]:+ (through sudo)}: ${available[*]}"
        ${as_root[@]+"${as_root[@]}"} env DEBIAN_FRONTEND=noninteractive \
            apt-get install -y -qq --no-install-recommends "${available[@]}"
    fi
fi
for folder in ${npm_folders[@]+"${npm_folders[@]}"}; do
    if [ ! -d "$folder/node_modules" ] || [ "$folder/package-lock.json" -nt "$folder/node_modules" ]; then
        echo "installing npm packages in $folder"
        (cd "$folder" && npm ci --no-audit --no-fund --loglevel=error)
    fi
done
