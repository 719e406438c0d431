#!/usr/bin/env bash
# Builds one commit twice, from two clones in two folders of different
# names, one build after the other (so at two times), and compares the
# files each made: every one must be the same bytes. On a difference it says
# which file differs and where, with diffoscope when it is installed, else
# the first differing byte.
#
#   tests/packages/reproducible.sh SOURCE WORK FILE...
# SOURCE is a git checkout (its HEAD commit is built), WORK the scratch
# folder, each FILE a path inside a build folder (packages/SHA256SUMS).
set -euo pipefail
source_tree=$1
work=$2
shift 2
files=("$@")
fail() {
    echo "reproducible: $*" >&2
    exit 1
}

commit=$(git -C "$source_tree" rev-parse HEAD) || fail "$source_tree is no git checkout"
if [ -n "$(git -C "$source_tree" status --porcelain --untracked-files=no)" ]; then
    echo "reproducible: $source_tree has uncommitted changes; they are not built, commit $commit is"
fi
rm -rf "$work"
mkdir -p "$work"

# Different folder names and lengths: no path may reach the files.
trees=("$work/a/src" "$work/second-build/the-sources")
for tree in "${trees[@]}"; do
    start=$(date +%s)
    git clone -q --shared --no-checkout "$source_tree" "$tree"
    git -C "$tree" checkout -q "$commit"
    # The packages only: no tests, no web page.
    cmake -S "$tree" -B "$tree/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANEL_TESTS=OFF -DORVANEL_WEB=OFF \
        >"$tree.configure.log" 2>&1 || fail "configuring $tree failed: see $tree.configure.log"
    cmake --build "$tree/build" -j 2 --target packages >"$tree.build.log" 2>&1 ||
        fail "building $tree failed: see $tree.build.log"
    echo "reproducible: built $commit in $tree/build at $(date -u +%H:%M:%S) UTC in $(($(date +%s) - start)) s"
done

differ=0
for file in "${files[@]}"; do
    one=${trees[0]}/build/$file
    two=${trees[1]}/build/$file
    for made in "$one" "$two"; do
        [ -f "$made" ] || fail "$made was not made"
    done
    if cmp -s "$one" "$two"; then
        echo "reproducible: $file is the same in both builds ($(stat -c %s "$one") bytes)"
        continue
    fi
    differ=1
    echo "reproducible: $file DIFFERS: $(cmp "$one" "$two" | head -1)"
    if command -v diffoscope >/dev/null; then
        diffoscope --no-progress --max-report-size 200000 --text - "$one" "$two" | head -200 || true
    fi
done
if [ "$differ" -ne 0 ]; then
    fail "the two builds differ; both are kept in $work"
fi
rm -rf "$work"
echo "reproducible: both builds gave the same bytes in every file"
