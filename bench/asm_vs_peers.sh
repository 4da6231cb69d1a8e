#!/bin/sh
# Whole-process timing of `kavri asm` against GNU as (binutils-z80), z80asm and pasmo, and of
# `kavri disasm` against z80dasm, in the same run, with the ratios kavri / peer.
#   sh bench/asm_vs_peers.sh BUILD_DIR [RUNS] [ROUNDS]
#   sh bench/asm_vs_peers.sh --program LINES PREFIX   only writes the program (PREFIX.MSA, .asm, .s)
# Each round times RUNS runs of every command, one command after the other; the figure kept for
# a command is its best round (the machine is shared: the least disturbed round is the nearest
# to the program's own cost). CPU is user + system of the runs; wall is elapsed time.
# Every peer must produce the same bytes as kavri first: a check that cannot run fails.
set -eu
# Blocks of ten mixed instructions, each with a label, a backward and a forward reference and
# a comment; the same program as bench/asm_bench.cpp. Written in the fixed columns of a KAVRI
# source file (CR LF) and with colons and tabs for the peers (one text that GNU as, z80asm and
# pasmo all take; GNU as gets the origin from the linker instead of ORG). LINES lines in all.
program() {
  awk -v lines="$1" -v msa="$2.MSA" -v pas="$2.asm" -v gas="$2.s" 'BEGIN {
    n = 1
    printf "         ORG 100H\r\n" > msa; printf "\torg 100h\n" > pas
    blocks = int((lines - 2) / 10)
    for (i = 0; i < blocks; i++) {
      l = "L" i; nx = "L" (i + 1)
      split("LD HL," nx "|ADD A,(IX+5)|JR NZ," l "|CALL " nx "|LD (1234H),A|BIT 3,(HL)|DJNZ " l "|OUT (10H),A|PUSH BC", ins, "|")
      printf "%-9s%-13s;block %d\r\n", l, "LD A," (i % 256), i > msa
      printf "%s:\tLD A,%d\t;block %d\n", l, i % 256, i > pas; printf "%s:\tLD A,%d\t;block %d\n", l, i % 256, i > gas
      for (k = 1; k <= 9; k++) {
        printf "         %s\r\n", ins[k] > msa; printf "\t%s\n", ins[k] > pas; printf "\t%s\n", ins[k] > gas
      }
      n += 10
    }
    printf "L%d     NOP\r\n", blocks > msa; printf "L%d:\tNOP\n", blocks > pas; printf "L%d:\tNOP\n", blocks > gas; n++
    for (; n < lines; n++) { printf "         NOP\r\n" > msa; printf "\tNOP\n" > pas; printf "\tNOP\n" > gas }
  }'
}

if [ "${1:-}" = --program ]; then
  program "${2:?}" "${3:?}"
  exit 0
fi
build=${1:?usage: asm_vs_peers.sh BUILD_DIR [RUNS] [ROUNDS]}
runs=${2:-40}
rounds=${3:-5}
kavri="$build/shell/kavri"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "asm_vs_peers: $*" >&2
  exit 1
}
for tool in z80-unknown-coff-as z80-unknown-coff-ld z80-unknown-coff-objcopy z80asm pasmo \
  z80dasm; do
  command -v "$tool" >/dev/null || fail "$tool is missing (./kavri.sh bench installs it)"
done
[ -x "$kavri" ] || fail "$kavri is missing"

# Runs the command RUNS times; prints the wall and the CPU time per run in microseconds.
time_runs() {
  sh -c '
    runs=$1; shift
    start=$(date +%s%N)
    i=0
    while [ $i -lt "$runs" ]; do "$@" >/dev/null 2>&1 || exit 1; i=$((i + 1)); done
    end=$(date +%s%N)
    echo "wall $(((end - start) / 1000))"
    times' time_runs "$runs" "$@" |
    awk -v runs="$runs" '
      /^wall/ { wall = $2 }
      NR == 3 { split($1, u, /[ms]/); split($2, s, /[ms]/); cpu = (u[1] * 60 + u[2] + s[1] * 60 + s[2]) * 1e6 }
      END { printf "%d %d\n", wall / runs, cpu / runs }'
}

# Times the commands named c1..cN (their command lines in the variables cmd_c1...), ROUNDS
# rounds interleaved; sets best_wall_cK and best_cpu_cK.
race() {
  names=$*
  for c in $names; do eval "best_wall_$c=999999999 best_cpu_$c=999999999"; done
  r=0
  while [ $r -lt "$rounds" ]; do
    for c in $names; do
      eval "set -- \$cmd_$c"
      t=$(time_runs "$@") || fail "$c failed"
      w=${t% *}
      u=${t#* }
      eval "[ $w -lt \$best_wall_$c ] && best_wall_$c=$w; [ $u -lt \$best_cpu_$c ] && best_cpu_$c=$u" || true
    done
    r=$((r + 1))
  done
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

# Prints one line per command: wall and CPU per run and the ratio kavri / that command.
table() {
  kw=$1 kc=$2
  shift 2
  for c in "$@"; do
    eval "w=\$best_wall_$c u=\$best_cpu_$c label=\$name_$c"
    printf "  %-34s wall %6d us  cpu %6d us   kavri/this: wall %s  cpu %s\n" "$label" "$w" "$u" \
      "$(ratio "$kw" "$w")" "$(ratio "$kc" "$u")"
  done
}

for lines in 2999 300; do
  p="$work/p$lines"
  program "$lines" "$p"
  "$kavri" asm "$p.MSA" || fail "kavri asm failed"
  z80-unknown-coff-objcopy -I ihex -O binary "$p.A01" "$p.kavri.bin" || fail "cannot read kavri's object file"
  z80-unknown-coff-as -o "$p.o" "$p.s" || fail "GNU as failed"
  z80-unknown-coff-ld -Ttext=0x100 --oformat binary -o "$p.gas.bin" "$p.o" || fail "GNU ld failed"
  z80asm -o "$p.z80asm.bin" "$p.asm" || fail "z80asm failed"
  pasmo "$p.asm" "$p.pasmo.bin" || fail "pasmo failed"
  # Every object code must be the same before the times mean anything.
  for peer in gas z80asm pasmo; do
    cmp -s "$p.kavri.bin" "$p.$peer.bin" || fail "$lines lines: kavri and $peer produce different bytes"
  done
  cmd_kavri="$kavri asm $p.MSA" name_kavri="kavri asm (object, listing)"
  cmd_gas="z80-unknown-coff-as -o $p.o $p.s" name_gas="GNU as (object)"
  cmd_z80asm="z80asm -o $p.z80asm.bin $p.asm" name_z80asm="z80asm (binary)"
  cmd_pasmo="pasmo $p.asm $p.pasmo.bin" name_pasmo="pasmo (binary)"
  race kavri gas z80asm pasmo
  echo "assembling $lines lines ($(wc -c < "$p.kavri.bin") bytes), $runs runs x $rounds rounds, best round:"
  table "$best_wall_kavri" "$best_cpu_kavri" kavri gas z80asm pasmo
done

# Disassembly: the 2999-line program's bytes, as many as kavri disasm puts into its lines.
p="$work/p2999"
length=$(printf '%X' 5791)
"$kavri" disasm "$p.kavri.bin" 0 "$length" > "$work/dis.MSA" || fail "kavri disasm failed"
head -c 5791 "$p.kavri.bin" > "$p.kavri.bin.cut"
z80dasm -g 0 -o "$work/dis.asm" "$p.kavri.bin.cut" 2>/dev/null || fail "z80dasm failed"
# Both disassemblies must assemble back to the bytes they came from.
"$kavri" asm "$work/dis.MSA" || fail "kavri's disassembly does not assemble"
z80-unknown-coff-objcopy -I ihex -O binary "$work/dis.A01" "$work/dis.kavri.bin" || fail "cannot read the object file"
cmp -s "$work/dis.kavri.bin" "$p.kavri.bin.cut" || fail "kavri's disassembly does not give back the bytes"
z80asm -o "$work/dis.z80dasm.bin" "$work/dis.asm" || fail "z80dasm's disassembly does not assemble"
cmp -s "$work/dis.z80dasm.bin" "$p.kavri.bin.cut" || fail "z80dasm's disassembly does not give back the bytes"
cmd_kd="$kavri disasm $p.kavri.bin 0 $length" name_kd="kavri disasm"
cmd_zd="z80dasm -g 0 -o $work/dis.asm $p.kavri.bin.cut" name_zd="z80dasm"
race kd zd
echo "disassembling 5791 bytes, $runs runs x $rounds rounds, best round:"
table "$best_wall_kd" "$best_cpu_kd" kd zd
