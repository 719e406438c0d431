#!/usr/bin/env bash
# Installs a build into a fresh prefix, moves the installed tree elsewhere,
# and checks what it holds: the program, the texture set, the launcher, the
# texture tool, the desktop entry and the icon; then starts the program
# through a link to the launcher on a virtual display and checks that it
# runs in its texture folder and found every texture.
#
#   packaging/install_test.sh BUILD
set -euo pipefail
build=$1
work=$(mktemp -d)
pid=
server=
cleanup() {
    [ -n "$pid" ] && kill -KILL -- "-$pid" 2>/dev/null || true
    [ -n "$server" ] && kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "install_test: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$work/first" >/dev/null
# Nothing in the tree may depend on where it was installed.
mv "$work/first" "$work/moved"
prefix=$work/moved

for file in lib/orvanel/orvanel bin/orvanel bin/qtx; do
    [ -x "$prefix/$file" ] || fail "$file is missing or not executable"
done
textures=$prefix/share/orvanel/textures
[ -s "$build/texture-names.txt" ] || fail "$build/texture-names.txt, the build's list of textures, is missing"
for name in $(cat "$build/texture-names.txt"); do
    "$prefix/bin/qtx" info "$textures/$name.qtx" >/dev/null 2>&1 || fail "$name.qtx is missing or would not load"
done

desktop=$prefix/share/applications/orvanel.desktop
[ "$(head -n 1 "$desktop")" = "[Desktop Entry]" ] || fail "orvanel.desktop has no [Desktop Entry] group"
for line in Type=Application Name=Orvanel Exec=orvanel Icon=orvanel Terminal=false; do
    grep -qx "$line" "$desktop" || fail "orvanel.desktop lacks $line"
done
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "orvanel.desktop does not validate"
fi

# A PNG signature, then the IHDR chunk with width and height 64.
icon=$prefix/share/icons/hicolor/64x64/apps/orvanel.png
header=$(od -An -tx1 -N24 "$icon" | tr -d ' \n')
[ "${header:0:16}" = 89504e470d0a1a0a ] || fail "the icon is no PNG"
[ "${header:24:8}" = 49484452 ] && [ "${header:32:16}" = 0000004000000040 ] || fail "the icon is not 64 by 64"

if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
    echo "install_test: no Xvfb or xdotool here: the launcher was not started"
    exit 0
fi
exec 3<> "$work/displayfd"
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 2>/dev/null &
server=$!
for _ in $(seq 100); do
    [ -s "$work/displayfd" ] && break
    sleep 0.1
done
export DISPLAY=:$(head -n 1 "$work/displayfd")
[ "$DISPLAY" != ":" ] || fail "Xvfb did not start"

# Through a link, from another folder, as a menu or a PATH would start it.
mkdir "$work/elsewhere"
ln -s "$prefix/bin/orvanel" "$work/elsewhere/orvanel"
cd "$work/elsewhere"
setsid ./orvanel </dev/null >"$work/out" 2>&1 &
pid=$!
timeout 20 xdotool search --sync --name '^Orvanel' >/dev/null || fail "the program's window did not appear"
sleep 1.5
kill -0 "$pid" 2>/dev/null || fail "the program ended at once: $(cat "$work/out")"
[ "$(readlink -f "/proc/$pid/cwd")" = "$(readlink -f "$textures")" ] || fail "the program runs in $(readlink -f "/proc/$pid/cwd"), not in its texture folder"
[ "$(readlink -f "/proc/$pid/exe")" = "$(readlink -f "$prefix/lib/orvanel/orvanel")" ] || fail "the launcher started $(readlink -f "/proc/$pid/exe")"
if xdotool search --name '^Error$' >/dev/null; then
    fail "the program showed an error box (missing textures?)"
fi
echo "install_test: the installed tree is complete and the launcher starts the program among its textures"
