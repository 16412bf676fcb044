#!/bin/sh
# Counts, with callgrind, the instructions one mate search takes on each
# problem of a fixture directory, and their sum: the cost of solving every
# problem once. bench_solver repeats each search for a while, so the count
# of a whole run depends on the machine's speed; the count per search does
# not. Each problem is run on its own (a directory of its lengths line and
# problem file), and the inclusive cost of the calls of search_mate is
# divided by their number.
#
# Usage: bench/solver_instructions.sh BENCH_SOLVER [fixture dir]
set -eu
bench=$(realpath "$1")
dir=${2:-$(dirname "$0")/../../shared/fixtures}
work=$(mktemp -d /tmp/solver_instr.XXXXXX)
trap 'rm -rf "$work"' EXIT
total=0
while read -r name rest; do
  [ -n "$name" ] || continue
  rm -rf "$work/p"
  mkdir -p "$work/p/tsume"
  echo "$name $rest" >"$work/p/tsume/lengths.txt"
  cp "$dir/tsume/$name" "$work/p/tsume/"
  valgrind --tool=callgrind --callgrind-out-file="$work/out" "$bench" "$work/p" \
    >/dev/null 2>&1 || true
  # Sums the calls of search_mate and their inclusive instruction counts
  # over every call site (names are compressed: "(n) name" the first time
  # a function is named, as caller or as callee, "(n)" after).
  per=$(awk '
    /^c?fn=/ {
      s = substr($0, index($0, "=") + 1)
      if (match(s, /^\([0-9]+\)/)) {
        id = substr(s, 1, RLENGTH); rest = substr(s, RLENGTH + 2)
        if (rest != "") names[id] = rest
        s = names[id]
      }
      if ($0 ~ /^cfn=/) target = s
      next
    }
    /^calls=/ {
      split(substr($0, 7), f, " ")
      if (target ~ /^mox::search_mate\(/) { calls += f[1]; want = 1 }
      next
    }
    want { cost += $2; want = 0 }
    END { if (calls > 0) printf "%d\n", cost / calls; else print 0 }
  ' "$work/out")
  printf '%-14s %12d\n' "$name" "$per"
  total=$((total + per))
done <"$dir/tsume/lengths.txt"
printf '%-14s %12d\n' total "$total"
