#!/bin/sh
# The simulated board against a bare libz80ex loop, in the same run:
#   sh bench/board_vs_bare.sh BUILD_DIR [SECONDS]
# Host instructions per T-state at pace 0 (valgrind's count of whole processes, two lengths of
# the same program, so that start-up cancels out), then a program at 4 MHz for SECONDS (default
# 3): the share of a core of the whole process against the same T-states on a bare loop. Both
# with and without Step Back's history of 10,000 steps, which the program has by default.
set -eu
build=${1:?usage: board_vs_bare.sh BUILD_DIR [SECONDS]}
seconds=${2:-3}
count="$build/bench/board_count"
[ -x "$count" ] || { echo "board_vs_bare: $count is missing" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "board_vs_bare: valgrind is missing" >&2; exit 1; }

# Instructions and T-states of one run: "INSTRUCTIONS TSTATES".
measure() {
  out=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$count" "$1" "$2" ${3:+"$3"} 2>&1) ||
    { echo "board_vs_bare: $1 $2 failed" >&2; exit 1; }
  i=$(printf '%s\n' "$out" | sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
  t=$(printf '%s\n' "$out" | sed -n 's/^T-states \([0-9]*\)$/\1/p')
  [ -n "$i" ] && [ -n "$t" ] || { echo "board_vs_bare: no count from $1 $2" >&2; exit 1; }
  echo "$i $t"
}
per_t() {
  a=$(measure "$1" 1 ${2:+"$2"})
  b=$(measure "$1" 3 ${2:+"$2"})
  echo "$a $b" | awk '{ printf "%.3f", ($3 - $1) / ($4 - $2) }'
}
bare=$(per_t bare)
board=$(per_t board)
history=$(per_t board 10000)
echo "host instructions per T-state at pace 0 (valgrind): board $board, bare libz80ex loop $bare," \
  "board/bare $(awk -v a="$board" -v b="$bare" 'BEGIN { printf "%.3f", a / b }') (goal <= 1.05)"
echo "the same with the history: $history," \
  "board/bare $(awk -v a="$history" -v b="$bare" 'BEGIN { printf "%.3f", a / b }')"
"$count" paced "$seconds"
"$count" paced "$seconds" 10000
