#!/bin/sh
# Runs two moxsolve binaries over every mate problem of a fixture directory
# and compares, byte for byte, what each prints and the answer and proof
# files it writes. Used to show that a change of the solver's internals
# leaves its output as it was.
#
# Usage: bench/solver_same.sh OLD_MOXSOLVE NEW_MOXSOLVE [fixture dir]
set -eu
old=$(realpath "$1")
new=$(realpath "$2")
dir=${3:-$(dirname "$0")/../../shared/fixtures}
work=$(mktemp -d /tmp/solver_same.XXXXXX)
trap 'rm -rf "$work"' EXIT
differ=0
count=0
for problem in "$dir"/tsume/*.csa; do
  name=$(basename "$problem" .csa)
  for which in old new; do
    mkdir -p "$work/$which"
    cp "$problem" "$work/$which/q.csa"
    bin=$old
    [ "$which" = new ] && bin=$new
    (cd "$work/$which" && MOXSCREEN=headless "$bin" q.csa a.csa a.pcl </dev/null >out.txt 2>&1;
     echo "exit $?" >>out.txt) || true
  done
  for f in out.txt a.csa a.pcl; do
    if ! cmp -s "$work/old/$f" "$work/new/$f"; then
      echo "$name: $f differs"
      differ=$((differ + 1))
    fi
  done
  count=$((count + 1))
  rm -rf "$work/old" "$work/new"
done
echo "$count problems, $differ files differ"
[ "$differ" -eq 0 ]
