#!/usr/bin/env bash
# Re-records the reviewed screens of every program that has a golden test
# (or of the programs named): runs its passes against golden/<program>/ with
# --update-expected, which writes a file only where its pixels or its name
# changed, renames one that only moved, and removes one no screen matches;
# golden/storyboards/<program>.png (shown in the README) is replaced only
# when it differs. On an unchanged tree nothing is written. Review the
# pictures and `git status golden/` before committing them.
#   scripts/update-golden.sh BUILD_DIR [GOLDEN_DIR [PROGRAM...]]
set -euo pipefail
build=${1:-build/host}
golden=${2:-golden}
shift $(($# > 2 ? 2 : $#))
list="$build/golden-tests.txt"
[ -f "$list" ] || { echo "no $list: configure the host build first" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
while read -r prog passes; do
  [ -n "$prog" ] || continue
  if [ $# -gt 0 ] && [[ " $* " != *" $prog "* ]]; then continue; fi
  echo "== $prog ($passes pass(es))"
  if ! "$build/$prog" --passes "$passes" --out "$tmp/$prog" --expect-screens "$golden/$prog" --update-expected \
      >"$tmp/$prog.log"; then
    cat "$tmp/$prog.log"
    exit 1
  fi
  grep -E '^  updated ' "$tmp/$prog.log" | sed 's/^  updated /   /'
  mkdir -p "$golden/storyboards"
  if ! cmp -s "$tmp/$prog/storyboard.png" "$golden/storyboards/$prog.png"; then
    cp "$tmp/$prog/storyboard.png" "$golden/storyboards/$prog.png"
    echo "   storyboard written: $golden/storyboards/$prog.png"
  fi
done < "$list"
echo "review the pictures, then commit $golden/"
