#!/usr/bin/env bash
# `make golden` on a copy of one program's reviewed set: a stale second file
# of a screen's number is removed and a file whose time moved is renamed
# back; a second run on the result writes nothing (every file's bytes and
# modification time stay as they were), as `git status` would show.
#   update_golden_test.sh SOURCE_DIR BUILD_DIR WORK_DIR
set -euo pipefail
src=$1 build=$2 work=$3
prog=monosmall
rm -rf "$work"
mkdir -p "$work/golden/storyboards"
cp -r "$src/golden/$prog" "$work/golden/"
cp "$src/golden/storyboards/$prog.png" "$work/golden/storyboards/"
set -- "$work/golden/$prog"/001-*.png
first=$(basename "$1")
cp "$1" "$work/golden/$prog/${first%ms.png}1ms.png"          # a stale file beside screen 001
set -- "$work/golden/$prog"/002-*.png
moved=$(basename "$1")
mv "$1" "$work/golden/$prog/002-1ms.png"                     # screen 002 under another time
snapshot() { (cd "$work/golden" && find . -type f -printf '%p %T@ ' -exec md5sum {} \; | sort); }

(cd "$src" && scripts/update-golden.sh "$build" "$work/golden" "$prog") >"$work/first.log"
cat "$work/first.log"
grep -q "0 written, 1 renamed, 1 removed" "$work/first.log" || { echo "FAIL: the first update did otherwise"; exit 1; }
[ -f "$work/golden/$prog/$moved" ] && [ ! -f "$work/golden/$prog/002-1ms.png" ] || { echo "FAIL: $moved not renamed back"; exit 1; }
[ ! -f "$work/golden/$prog/${first%ms.png}1ms.png" ] || { echo "FAIL: the stale file is still there"; exit 1; }
cmp -s "$work/golden/$prog/$first" "$src/golden/$prog/$first" || { echo "FAIL: $first rewritten"; exit 1; }

before=$(snapshot)
(cd "$src" && scripts/update-golden.sh "$build" "$work/golden" "$prog") >"$work/second.log"
cat "$work/second.log"
grep -q "0 written, 0 renamed, 0 removed" "$work/second.log" || { echo "FAIL: the second update did something"; exit 1; }
grep -q "storyboard written" "$work/second.log" && { echo "FAIL: the storyboard was written again"; exit 1; }
[ "$(snapshot)" = "$before" ] || { echo "FAIL: the second update changed files"; diff <(echo "$before") <(snapshot); exit 1; }
echo "an update on an unchanged set writes nothing"
