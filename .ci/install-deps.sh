#!/usr/bin/env bash
# Installs from Debian's packages whatever the build and the tests need and the
# machine lacks. Safe to run again: present packages are skipped. An argument
# "npm:<folder>" installs that folder's npm packages as its lock file pins them.
set -euo pipefail
wanted=(cmake make g++ libgtest-dev nlohmann-json3-dev tmux)
npm_folders=()
for argument in "$@"; do
    case $argument in
    npm:*) npm_folders+=("${argument#npm:}") ;;
    *) wanted+=("$argument") ;;
    esac
done
missing=()
for package in "${wanted[@]}"; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
for folder in ${npm_folders[@]+"${npm_folders[@]}"}; do
    if [ ! -d "$folder/node_modules" ] || [ "$folder/package-lock.json" -nt "$folder/node_modules" ]; then
        echo "installing npm packages in $folder"
        (cd "$folder" && npm ci --no-audit --no-fund --loglevel=error)
    fi
done
