#!/bin/sh
# Runs every benchmark of a Release build, each side by side with its peers, and prints the
# ratios: sh bench/run.sh BUILD_DIR
# The figures go to standard output; docs/PERFORMANCE.md records them.
set -eu
build=${1:?usage: run.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
for b in asm_bench board_bench debugger_bench terminal_bench; do
  if [ -x "$build/bench/$b" ]; then
    echo "== $b"
    "$build/bench/$b"
  fi
done
echo "== kavri asm against GNU as, z80asm and pasmo; kavri disasm against z80dasm"
sh "$here/asm_vs_peers.sh" "$build"
echo "== the board against a bare libz80ex loop"
sh "$here/board_vs_bare.sh" "$build"
echo "== F9, start-up and a pull-down move on a pseudo-terminal, against kavri asm and vim"
sh "$here/ui_vs_peers.sh" "$build"
