#!/usr/bin/env bash
# The Windows program: cross-built with mingw-w64, run under Wine against the
# redirected end-to-end suite and in a Wine console inside tmux, then packed
# into its zip and its installer, which is installed, upgraded and removed
# again under Wine. The Wine prefix is made once and its server kept up, so
# that no run of the program pays for them.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

step_start=0
begin() {
    echo "== windows: $1"
    step_start=$EPOCHREALTIME
}
took() {
    awk -v a="$EPOCHREALTIME" -v b="$step_start" 'BEGIN { printf "   took %.1f s\n", a - b }'
}

begin "install mingw-w64, Wine and the installer's tools"
# wixl builds the installer and msiinfo (msitools) reads it; wrestool
# (icoutils) and python3 read the program file's resources and the shortcuts
# back; the installed shortcut is started
# in an X server in memory (xvfb) and typed into with xdotool.
bash .ci/install-deps.sh g++-mingw-w64-x86-64-posix wine64 wixl msitools icoutils python3 xvfb xdotool
took

begin "cross-build"
cmake --preset windows
cmake --build --preset windows
exe="$root/build/windows/bin/qlx102.exe"
took

# The Linux build's end-to-end suite drives the Windows program: that of the
# default preset, which CI has built already, or the build in QLX_LINUX_BUILD.
begin "end-to-end suite (Linux build)"
linux_build=${QLX_LINUX_BUILD:-}
if [ -z "$linux_build" ]; then
    linux_build=build/default
    [ -f "$linux_build/CMakeCache.txt" ] || cmake --preset default
fi
cmake --build "$linux_build" -j "$(nproc)" --target e2e_tests job_command_tests qlx102
e2e_tests="$linux_build/bin/e2e_tests"
job_command_tests="$linux_build/bin/job_command_tests"
linux_program="$(cd "$linux_build" && pwd)/bin/qlx102"
took

wine=$(command -v wine || command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
work=$(mktemp -d)
tmux_socket="qlx102-wine-$$"
xvfb=
cleanup() {
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    tmux -L "$tmux_socket" kill-server >/dev/null 2>&1 || true
    WINEPREFIX="$work/prefix" "$wineserver" -k >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all
# No Mono or Gecko: the program needs neither, and their installers would ask.
# No winemenubuilder: the installer's shortcuts stay in the prefix instead of
# being copied into the Linux desktop's menus.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
# Wine links the user's Documents (and Desktop and the rest) to the home
# folder: one of its own keeps what the installer makes there out of the real
# one.
export HOME="$work/home"
mkdir -p "$HOME"

begin "Wine prefix"
"$wine" wineboot -i >/dev/null 2>&1
"$wineserver" -w
# A server that stays up keeps Wine's start-up out of every later run.
"$wineserver" -p
# The first program to use the keyboard calls starts Wine's desktop process,
# which stays up holding that program's streams: a run whose output is read
# through a pipe would wait for it. Started here, it holds none.
"$wine" "$exe" </dev/null >/dev/null 2>&1
# A Windows desktop opens .html files in the browser; without Gecko the prefix
# lacks that association, which here leads to winebrowser and so to xdg-open.
"$wine" reg add 'HKCR\.html' /ve /d htmlfile /f >/dev/null 2>&1
took

# The unit and thread tests as Windows programs, on GoogleTest built here from
# the source that Debian's libgtest-dev ships. Test discovery at build time
# runs them through Wine too.
begin "unit and thread tests under Wine"
gtest_prefix="$root/build/mingw-gtest"
if [ ! -f "$gtest_prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
    cmake -S /usr/src/googletest -B build/mingw-gtest-build \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$gtest_prefix"
    cmake --build build/mingw-gtest-build -j "$(nproc)"
    cmake --install build/mingw-gtest-build
fi
cmake --preset windows-tests -DCMAKE_CROSSCOMPILING_EMULATOR="$wine"
cmake --build --preset windows-tests
for tests in unit_tests thread_tests; do
    "$wine" "build/windows-tests/bin/$tests.exe" --gtest_brief=1
done
took

begin "redirected end-to-end suite under Wine"
QLX102_PROGRAM="\"$wine\" \"$exe\"" "$e2e_tests"
took

begin "the job command under Wine"
QLX102_PROGRAM="\"$wine\" \"$exe\"" "$job_command_tests"
took

# A stand-in for the desktop's opener in DIR/bin: it puts the number of its
# arguments and each of them in DIR/opened.txt in one step (a rename), so that
# the file is never read half written.
stand_in_opener() { # dir
    mkdir -p "$1/bin"
    cat >"$1/bin/xdg-open" <<OPENER
#!/bin/sh
{ echo "\$#"; for a in "\$@"; do echo "\$a"; done; } >'$1/opened.part' && mv '$1/opened.part' '$1/opened.txt'
OPENER
    chmod +x "$1/bin/xdg-open"
}
# What the stand-in opener in DIR was given, once it has run (at most 10 s).
opened_by() { # dir
    for _ in $(seq 1 100); do
        [ -e "$1/opened.txt" ] && break
        sleep 0.1
    done
    cat "$1/opened.txt" 2>/dev/null || true
}

# The help answer of the program unpacked into a folder whose name is outside
# any ANSI code page and holds what cmd would parse: the page beside it opens
# through ShellExecuteW, and a missing page opens nothing.
begin "help page under Wine"
help_dir="$work/help"
odd="$help_dir/obra ж 中 & 100% ^ #' ç"
mkdir -p "$odd"
cp "$exe" build/windows/bin/ajuda.html "$odd/"
stand_in_opener "$help_dir"
run_help() { (cd "$help_dir" && printf 'a\n2\n2.5\nS\n' | PATH="$help_dir/bin:$PATH" "$wine" "$odd/qlx102.exe" >out.txt); }
run_help
opened=$(opened_by "$help_dir")
# winebrowser's own address for the page: one argument, the folder in UTF-8.
if [ "$(head -1 <<<"$opened")" != 1 ] || ! grep -q '^file://.*%D0%B6%20%E4%B8%AD.*%C3%A7/ajuda.html$' <<<"$opened"; then
    echo "help page under Wine: the answer opened '$opened'" >&2
    exit 1
fi
rm "$odd/ajuda.html" "$help_dir/opened.txt"
run_help
sleep 1
if [ -e "$help_dir/opened.txt" ] || ! grep -q 'Nscim= 17.2' "$help_dir/out.txt"; then
    echo "help page under Wine: a missing page opened something or stopped the dialogue" >&2
    exit 1
fi
echo "   help page under Wine passed"
took

# A console session: Wine gives the program a real Windows console on the
# terminal that tmux runs it in. Its screens are those of the same answers
# redirected, with the questions and the typed answers in their rows.
begin "console session under Wine in tmux"
redirected="$work/redirected"
mkdir -p "$redirected"
(cd "$redirected" && printf 'x\n2\n2.5\nS\n' | "$wine" "$exe" | tr -d '\r' > out)
intro_rows=$(grep -n '^ Dados:$' "$redirected/out" | head -1 | cut -d: -f1)
intro_rows=$((intro_rows - 2))
# The questions, in the order asked, as the tests' expected files hold them.
prompt() { sed -n "${1}p" "$root/tests/expected/prompts.txt"; }
help_prompt=$(prompt 1)
mix_prompt=$(prompt 2)
volume_prompt=$(prompt 3)
continue_prompt=$(prompt 4)
# The banner and the notes, wrapped at the console's width, under the help
# question: the start scrolls the first rows away.
{
    head -n "$intro_rows" "$redirected/out" | fold -w 80
    echo "$help_prompt"
} | tail -n 25 > "$work/help.screen"
# The report under the answers, and the continue question on the last row.
{
    echo
    echo " Dados:"
    echo "$mix_prompt 2"
    echo "$volume_prompt 2.5"
    grep -A 19 '^ Resultados:$' "$redirected/out"
    echo "$continue_prompt"
} > "$work/report.screen"

session="$work/session"
mkdir -p "$session"
tmux_run() { tmux -L "$tmux_socket" "$@"; }
screen() { tmux_run capture-pane -p -t qlx; }
cursor() { tmux_run display-message -p -t qlx '#{cursor_x},#{cursor_y}'; }
# Waits until the screen shows `file` with the cursor at `x,y`.
wait_for_screen() {
    for _ in $(seq 1 300); do
        if [ "$(screen)" = "$(sed 's/ *$//' "$1")" ] && [ "$(cursor)" = "$2" ]; then return 0; fi
        sleep 0.1
    done
    echo "console session: the screen is not $1 with the cursor at $2 but, at $(cursor):" >&2
    diff <(sed 's/ *$//' "$1") <(screen) >&2 || true
    return 1
}
wait_for_text() {
    for _ in $(seq 1 300); do
        if screen | grep -qF -- "$1"; then return 0; fi
        sleep 0.1
    done
    echo "console session: '$1' did not appear; the screen:" >&2
    screen >&2
    return 1
}
tmux_run new-session -d -x 80 -y 25 -s qlx \
    "cd '$session' && '$wine' '$exe'; echo \$? > '$session/status'; sleep 600"
wait_for_screen "$work/help.screen" "67,24"
tmux_run send-keys -t qlx x Enter
wait_for_text "$mix_prompt"
tmux_run send-keys -t qlx 2 Enter
wait_for_text "$volume_prompt"
# 2.5 typed with the editing keys, which Wine reports without the enhanced
# flag. tmux's own Home and End sequences are not ones Wine knows, so the
# plain CSI forms are sent instead.
home() { tmux_run send-keys -t qlx -H 1b 5b 48; }
end() { tmux_run send-keys -t qlx -H 1b 5b 46; }
# Esc clears what was typed; Wine reports the key without its character. The
# pause keeps the next key from being read as Alt with it.
tmux_run send-keys -t qlx 8 Escape
sleep 0.5
tmux_run send-keys -t qlx 5 Left .
home
tmux_run send-keys -t qlx 2
end
tmux_run send-keys -t qlx 9 BSpace Enter
wait_for_screen "$work/report.screen" "72,24"
tmux_run send-keys -t qlx s Enter
for _ in $(seq 1 300); do
    [ -s "$session/status" ] && break
    sleep 0.1
done
if [ "$(cat "$session/status" 2>/dev/null)" != 0 ]; then
    echo "console session: the program did not end with status 0" >&2
    screen >&2
    exit 1
fi
lines=$(wc -l < "$session/mc-qlx101.txt")
if [ "$lines" != 41 ]; then
    echo "console session: the memo has $lines lines, not 41" >&2
    exit 1
fi
cmp "$session/mc-qlx101.txt" "$redirected/mc-qlx101.txt"
echo "   console session passed"
took

begin "zip and installer"
cpack --preset windows
zip=$(ls build/windows/qlx102-*-win64.zip)
top=$(basename "$zip" .zip)
contents=$(cmake -E tar tf "$zip" | grep -v '/$' | sort)
wanted=$(printf '%s\n' "$top/LEIA-ME.txt" "$top/LICENSE.txt" "$top/ajuda.html" "$top/qlx102.exe" | sort)
if [ "$contents" != "$wanted" ]; then
    echo "$zip holds, instead of the four files in its folder $top/:" >&2
    echo "$contents" >&2
    exit 1
fi
unpacked="$work/zip"
mkdir -p "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$root/$zip")
for text in LEIA-ME.txt LICENSE.txt; do
    # Every line ends in CR LF, and no LF stands alone.
    if [ "$(grep -c $'\r$' "$unpacked/$top/$text")" != "$(wc -l < "$unpacked/$top/$text")" ]; then
        echo "$text in the zip does not end every line in CR LF" >&2
        exit 1
    fi
done
cmp "$unpacked/$top/ajuda.html" docs/ajuda.html
echo "   $zip"
took

# The installer under Wine, for the user alone: what it installs and where,
# the shortcuts read back from their files, the program's version details, a
# calculation from the shortcut's working folder, the help answer, a newer
# version over it, and the uninstall, which leaves the memos.
begin "installer under Wine: install"
msi=$(ls build/windows/qlx102-*-win64.msi)
version=${msi##*/qlx102-}
version=${version%-win64.msi}
fail() {
    echo "installer: $*" >&2
    exit 1
}
windows_env() { "$wine" cmd /c echo "%$1%" | tr -d '\r'; }
unix_path() { "$wine" winepath -u "$1" 2>/dev/null | tr -d '\r'; }
windows_path() { "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
msiexec() { "$wine" msiexec "$@" </dev/null >/dev/null 2>&1; }
# The installed programs list's entries of QLX102, per machine and per user.
uninstall_keys() {
    for hive in HKLM HKCU; do
        "$wine" reg query "$hive\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s 2>/dev/null || true
    done | tr -d '\r' | awk '/^HKEY/ { key = $0 } /^ +DisplayName +REG_SZ +QLX102$/ { print key }'
}
registry_value() {
    "$wine" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
# Makes the installer of another version from the same build.
installer_of() {
    cpack --config build/windows/CPackConfig.cmake -G External -B "$work/installer-$1" \
        -D CPACK_PACKAGE_VERSION="$1" -D CPACK_PACKAGE_FILE_NAME="qlx102-$1-win64" >/dev/null
    echo "$work/installer-$1/qlx102-$1-win64.msi"
}

local_app_data=$(windows_env LOCALAPPDATA)
profile=$(windows_env USERPROFILE)
install_dir="$local_app_data\\Programs\\QLX102"
menu="$(unix_path "$(windows_env APPDATA)")/Microsoft/Windows/Start Menu/Programs"
calculator_link="$menu/QLX102 - Calculo de concreto.lnk"
help_link="$menu/QLX102 - Ajuda.lnk"
installed="$(unix_path "$install_dir")"

# For the user alone, with no administrator's consent: no ALLUSERS, and the
# summary's word count says that no elevation is needed (8) besides the files
# being compressed (2). Windows asks for an administrator only otherwise.
! msiinfo export "$msi" Property | grep -q '^ALLUSERS' || fail "$msi sets ALLUSERS"
word_count=$(msiinfo suminfo "$msi" | sed -n 's/^Source: \([0-9]*\).*/\1/p')
[ "$word_count" = 10 ] || fail "$msi has the word count '$word_count', not 10"

msiexec /i "$(windows_path "$root/$msi")" /qn || fail "msiexec /i $msi failed"
[ "$(ls "$installed" | sort | tr '\n' ' ')" = "LEIA-ME.txt LICENSE.txt ajuda.html qlx102.exe " ] ||
    fail "$install_dir holds: $(ls "$installed" | tr '\n' ' ')"
cmp "$installed/qlx102.exe" "$unpacked/$top/qlx102.exe"
cmp "$installed/ajuda.html" docs/ajuda.html
cmp "$installed/LEIA-ME.txt" "$unpacked/$top/LEIA-ME.txt"
cmp "$installed/LICENSE.txt" "$unpacked/$top/LICENSE.txt"

# The program file's version details and icon, read back from Linux.
IFS=. read -r major minor patch <<<"$version"
expected_version="file version: $major.$minor.$patch.0
product version: $major.$minor.$patch.0
file type: application
041604B0 CompanyName: The qlx102 authors
041604B0 FileDescription: QLX102 - Calculo de materiais de concreto para pequenas obras
041604B0 FileVersion: $version
041604B0 InternalName: qlx102
041604B0 LegalCopyright: The qlx102 authors
041604B0 OriginalFilename: qlx102.exe
041604B0 ProductName: QLX102
041604B0 ProductVersion: $version
Translation: 0416 04B0"
fields=$(wrestool -x --raw -t16 "$installed/qlx102.exe" | python3 .ci/version_fields.py)
[ "$fields" = "$expected_version" ] ||
    fail "the version details differ: $(diff <(echo "$expected_version") <(echo "$fields"))"
# wrestool rebuilds the .ico from the icon resources, with some padding after.
wrestool -x -t14 "$installed/qlx102.exe" -o "$work/program.ico"
cmp -n "$(stat -c %s app/qlx102.ico)" "$work/program.ico" app/qlx102.ico

# The shortcuts, plain links to the installed files, with the same icon; the
# calculator's starts in Documents\QLX102.
link_field() { python3 .ci/lnk_fields.py "$1" | sed -n "s/^$2: //p"; }
[ "$(link_field "$calculator_link" target)" = "$install_dir\\qlx102.exe" ] ||
    fail "the calculator's shortcut: $(python3 .ci/lnk_fields.py "$calculator_link")"
[ "$(link_field "$help_link" target)" = "$install_dir\\ajuda.html" ] ||
    fail "the help page's shortcut: $(python3 .ci/lnk_fields.py "$help_link")"
memo_dir=$(link_field "$calculator_link" "working folder")
[ "$memo_dir" = "$profile\\Documents\\QLX102\\" ] || fail "the calculator starts in '$memo_dir'"
for link in "$calculator_link" "$help_link"; do
    [ "$(link_field "$link" advertised)" = no ] || fail "$link is advertised"
    cmp "$(unix_path "$(link_field "$link" icon)")" app/qlx102.ico
done
memos="$(unix_path "$memo_dir")"
[ -d "$memos" ] && [ -z "$(ls -A "$memos")" ] || fail "$memo_dir is not an empty folder"

# The installed programs list: one entry, with its publisher, version and help.
keys=$(uninstall_keys)
[ "$(wc -l <<<"$keys")" = 1 ] && [ -n "$keys" ] || fail "the installed programs list has: '$keys'"
[ "$(registry_value "$keys" Publisher)" = "The qlx102 authors" ] &&
    [ "$(registry_value "$keys" DisplayVersion)" = "$version" ] &&
    [ "$(registry_value "$keys" HelpLink)" = "$install_dir\\ajuda.html" ] ||
    fail "the entry $keys: $("$wine" reg query "$keys" | tr -d '\r')"

# A calculation from the shortcut's working folder: its memo there, byte for
# byte the Linux program's for the same answers.
answers='x\n2\n2.5\nS\n'
mkdir -p "$work/linux-memo"
(cd "$work/linux-memo" && printf "$answers" | "$linux_program" >/dev/null)
(cd "$memos" && printf "$answers" | "$wine" "$install_dir\\qlx102.exe" >/dev/null)
cmp "$memos/mc-qlx101.txt" "$work/linux-memo/mc-qlx101.txt"
took

# Started as from the Start menu, the calculator's shortcut opens the program
# in a console window of its own, in Documents\QLX102: a second memo there.
# The window needs a display (a program started from a shortcut never shares
# the terminal's console), here an X server in memory; the answers are typed
# into the window.
begin "installer under Wine: the calculator's shortcut started"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
# The limits below are generous on purpose: on a loaded machine Wine's first
# window can take many seconds, and a normal run never waits for them.
for _ in $(seq 1 600); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || fail "the X server in memory did not start"
display=":$(cat "$work/display")"
window='\\qlx102\.exe$'
# Wine's start now and then returns at once and starts nothing (no program
# process appears, seen about once in five clean runs); it is started again
# then, never while a calculator of an earlier try is running.
id=
for try in 1 2 3; do
    DISPLAY=$display "$wine" start "$(windows_path "$calculator_link")"
    id=$(DISPLAY=$display timeout 60 xdotool search --sync --name "$window" | head -1) && break
    id=
    ! pgrep -f 'QLX102\\qlx102\.exe' >/dev/null || break
    echo "   try $try: nothing started; starting the shortcut again"
done
[ -n "$id" ] || {
    echo "   windows on $display: $(DISPLAY=$display xdotool search --name . getwindowname %@ 2>&1 | tr '\n' ';')"
    fail "starting the calculator's shortcut opened no window"
}
DISPLAY=$display xdotool windowfocus --sync "$id" type --delay 20 $'x\n2\n2.5\n'
for _ in $(seq 1 1200); do
    [ "$(wc -l < "$memos/mc-qlx101.txt")" = 82 ] && break
    sleep 0.1
done
DISPLAY=$display xdotool type --delay 20 $'S\n'
for _ in $(seq 1 1200); do
    DISPLAY=$display xdotool search --name "$window" >/dev/null || break
    sleep 0.1
done
! DISPLAY=$display xdotool search --name "$window" >/dev/null || fail "the calculator's window stays open"
cat "$work/linux-memo/mc-qlx101.txt" "$work/linux-memo/mc-qlx101.txt" >"$work/memo"
cmp "$memos/mc-qlx101.txt" "$work/memo"
kill "$xvfb"
xvfb=
echo "   the shortcut's calculator wrote its memo in $memo_dir"
took

begin "installer under Wine: help, upgrade, uninstall"

# The help answer of the installed program opens the installed page.
installed_help="$work/installed-help"
stand_in_opener "$installed_help"
(cd "$installed_help" &&
    printf 'a\n2\n2.5\nS\n' | PATH="$installed_help/bin:$PATH" "$wine" "$install_dir\\qlx102.exe" >/dev/null)
opened=$(opened_by "$installed_help")
if [ "$(head -1 <<<"$opened")" != 1 ] || ! grep -q '^file://.*/AppData/Local/Programs/QLX102/ajuda.html$' <<<"$opened"; then
    fail "the installed program's help answer opened '$opened'"
fi

# A newer version replaces this one: one entry, of the newer version, and the
# memo as it was.
IFS=. read -r major minor patch <<<"$version"
newer=$major.$minor.$((patch + 1))
msiexec /i "$(windows_path "$(installer_of "$newer")")" /qn || fail "msiexec /i of $newer failed"
keys=$(uninstall_keys)
[ "$(wc -l <<<"$keys")" = 1 ] && [ "$(registry_value "$keys" DisplayVersion)" = "$newer" ] ||
    fail "after the upgrade to $newer the installed programs list has: '$keys'"
[ -f "$installed/qlx102.exe" ] && [ -f "$calculator_link" ] || fail "the upgrade lost the program or its shortcut"
# Packed a while after the zip, the newer installer still carries the very
# program file of the build: nothing stamps a copy with the time it was packed.
cmp "$installed/qlx102.exe" "$unpacked/$top/qlx102.exe"
cmp "$memos/mc-qlx101.txt" "$work/memo"

# The uninstall removes everything it installed and keeps the memo.
msiexec /x "{$(registry_value "$keys" UninstallString | sed 's/.*{//; s/}.*//')}" /qn ||
    fail "msiexec /x failed"
[ ! -e "$installed" ] && [ ! -e "$calculator_link" ] && [ ! -e "$help_link" ] ||
    fail "the uninstall left the program folder or a shortcut"
[ -z "$(uninstall_keys)" ] || fail "the uninstall left an entry in the installed programs list"
! "$wine" reg query 'HKCU\Software\qlx102' >/dev/null 2>&1 || fail "the uninstall left HKCU\\Software\\qlx102"
[ "$(ls -A "$memos")" = mc-qlx101.txt ] || fail "after the uninstall $memo_dir holds: $(ls -A "$memos")"
cmp "$memos/mc-qlx101.txt" "$work/memo"

# Without a memo, the uninstall takes the empty folder along too; with the
# same installer file, as the list's entry would.
rm "$memos/mc-qlx101.txt"
msiexec /i "$(windows_path "$root/$msi")" /qn || fail "msiexec /i $msi again failed"
msiexec /x "$(windows_path "$root/$msi")" /qn || fail "msiexec /x $msi failed"
[ ! -e "$memos" ] && [ ! -e "$installed" ] && [ -z "$(uninstall_keys)" ] ||
    fail "the uninstall with no memo left something behind"
echo "   $msi"
took
