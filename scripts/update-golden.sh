#!/usr/bin/env bash
# Re-records the reviewed screens of every program that has a golden test:
# runs its passes and replaces golden/<program>/ with the new 1:1 screens, and
# golden/storyboards/<program>.png (shown in the README) with its storyboard.
# Review the pictures and `git status golden/` before committing them.
#   scripts/update-golden.sh BUILD_DIR
set -euo pipefail
build=${1:-build/host}
list="$build/golden-tests.txt"
[ -f "$list" ] || { echo "no $list: configure the host build first" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
while read -r prog passes; do
  [ -n "$prog" ] || continue
  echo "== $prog ($passes pass(es))"
  "$build/$prog" --passes "$passes" --out "$tmp/$prog" >/dev/null
  rm -rf "golden/$prog"
  mkdir -p "golden/$prog"
  find "$tmp/$prog/screens" -maxdepth 1 -name '*.png' ! -name '*@*' -exec cp {} "golden/$prog/" \;
  mkdir -p golden/storyboards
  cp "$tmp/$prog/storyboard.png" "golden/storyboards/$prog.png"
  echo "   $(ls "golden/$prog" | wc -l) screens in golden/$prog/, storyboard in golden/storyboards/$prog.png"
done < "$list"
echo "review the pictures, then commit golden/"
