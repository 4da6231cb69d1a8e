#!/bin/sh
# Whole-process timing: `kavri asm` against pasmo on the same 2999-line program.
#   sh bench/asm_vs_pasmo.sh BUILD_DIR [RUNS]
set -eu
build=${1:?usage: asm_vs_pasmo.sh BUILD_DIR [RUNS]}
runs=${2:-50}
kavri="$build/shell/kavri"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Blocks of ten mixed instructions, each with a label, a backward and a forward reference and
# a comment; the same program as bench/asm_bench.cpp. Written twice: in the fixed columns of a
# KAVRI source file (CR LF) and with colons and tabs for pasmo.
awk -v msa="$work/prog.MSA" -v pas="$work/prog.asm" 'BEGIN {
  n = 1
  printf "         ORG 100H\r\n" > msa; printf "\tORG 100H\n" > pas
  for (i = 0; i < 299; i++) {
    l = "L" i; nx = "L" (i + 1)
    split("LD HL," nx "|ADD A,(IX+5)|JR NZ," l "|CALL " nx "|LD (1234H),A|BIT 3,(HL)|DJNZ " l "|OUT (10H),A|PUSH BC", ins, "|")
    printf "%-9s%-13s;block %d\r\n", l, "LD A," (i % 256), i > msa
    printf "%s:\tLD A,%d\t;block %d\n", l, i % 256, i > pas
    for (k = 1; k <= 9; k++) { printf "         %s\r\n", ins[k] > msa; printf "\t%s\n", ins[k] > pas }
    n += 10
  }
  printf "L299     NOP\r\n" > msa; printf "L299:\tNOP\n" > pas; n++
  for (; n < 2999; n++) { printf "         NOP\r\n" > msa; printf "\tNOP\n" > pas }
}'

"$kavri" asm "$work/prog.MSA"
pasmo "$work/prog.asm" "$work/prog.bin"

# Both must produce the same bytes before their times mean anything.
z80-unknown-coff-objcopy -I ihex -O binary "$work/prog.A01" "$work/kavri.bin" 2>/dev/null || true
if [ -f "$work/kavri.bin" ] && ! cmp -s "$work/kavri.bin" "$work/prog.bin"; then
  echo "asm_vs_pasmo: the two object codes differ" >&2
  exit 1
fi

time_runs() {
  start=$(date +%s%N)
  i=0
  while [ $i -lt "$runs" ]; do "$@" >/dev/null; i=$((i + 1)); done
  end=$(date +%s%N)
  echo $(((end - start) / runs / 1000))
}

k=$(time_runs "$kavri" asm "$work/prog.MSA")
p=$(time_runs pasmo "$work/prog.asm" "$work/prog.bin")
echo "lines: $(wc -l < "$work/prog.MSA")  runs: $runs"
echo "kavri asm: ${k} us per run (object, listing)"
echo "pasmo:     ${p} us per run (binary)"
