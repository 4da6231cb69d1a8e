#!/bin/sh
# The program on a pseudo-terminal against its peers, in the same run:
#   sh bench/ui_vs_peers.sh BUILD_DIR [RUNS]
# F9 (Compile) of the 2999-line program, key to screen, against `kavri asm` of the same file;
# start-up (`--version`, and the first frame) against vim -u NONE; the bytes one move of a
# pull-down's highlight sends against the about 130 the move needs at least.
set -eu
build=$(cd "${1:?usage: ui_vs_peers.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)
kavri="$build/shell/kavri"
pty="$build/bench/pty_bench"
for f in "$kavri" "$pty"; do [ -x "$f" ] || { echo "ui_vs_peers: $f is missing" >&2; exit 1; }; done
command -v vim >/dev/null || { echo "ui_vs_peers: vim is missing" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The median of a pty_bench line, or of wall times in microseconds on standard input.
median_of() { sed -n "s/^$1: median \([0-9]*\).*/\1/p"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
# Wall time of RUNS runs of a command, median, in microseconds.
wall_median() {
  i=0
  while [ $i -lt "$runs" ]; do
    s=$(date +%s%N)
    "$@" >/dev/null 2>&1 || { echo "ui_vs_peers: $* failed" >&2; exit 1; }
    e=$(date +%s%N)
    echo $(((e - s) / 1000))
    i=$((i + 1))
  done | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

sh "$here/asm_vs_peers.sh" --program 2999 "$work/P"
cd "$work"
out=$("$pty" f9 "$runs" "$kavri" P.MSA)
echo "$out"
f9=$(echo "$out" | median_of "F9, key to screen")
asm=$(wall_median "$kavri" asm P.MSA)
echo "F9 on 2999 lines, key to screen: $f9 us; kavri asm of the same file, wall: $asm us;" \
  "F9/asm $(ratio "$f9" "$asm") (goal <= 1.0)"

kv=$(wall_median "$kavri" --version)
vv=$(wall_median vim --version)
echo "--version, wall: kavri $kv us, vim $vv us, kavri/vim $(ratio "$kv" "$vv")"
kf=$("$pty" first-frame "$runs" "$kavri")
vf=$("$pty" first-frame "$runs" vim -u NONE)
echo "kavri $kf" | head -2
echo "vim $vf" | head -2
kw=$(echo "$kf" | median_of "first frame, wall")
vw=$(echo "$vf" | median_of "first frame, wall")
kc=$(echo "$kf" | median_of "first frame, processor time of the whole run (start, frame, end)")
vc=$(echo "$vf" | median_of "first frame, processor time of the whole run (start, frame, end)")
echo "first frame over a pty: wall kavri/vim $(ratio "$kw" "$vw"), processor time kavri/vim" \
  "$(ratio "$kc" "$vc") (goal <= 0.8)"
if command -v valgrind >/dev/null; then
  ki=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$kavri" --version 2>&1 |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
  vi=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null vim --version 2>&1 |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
  echo "--version, instructions (valgrind): kavri $ki, vim $vi, kavri/vim $(ratio "$ki" "$vi")"
  # The first frame under valgrind: start, the frame and the end on SIGTERM, counted whole.
  "$pty" first-frame 1 valgrind --tool=callgrind --callgrind-out-file=/dev/null \
    --log-file="$work/k.log" "$kavri" >/dev/null
  "$pty" first-frame 1 valgrind --tool=callgrind --callgrind-out-file=/dev/null \
    --log-file="$work/v.log" vim -u NONE >/dev/null
  ki=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/k.log")
  vi=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/v.log")
  echo "first frame, instructions of the whole run (valgrind): kavri $ki, vim $vi," \
    "kavri/vim $(ratio "$ki" "$vi") (goal <= 0.8)"
fi

out=$("$pty" menu 8 "$kavri")
echo "$out"
m=$(echo "$out" | median_of "pull-down highlight move")
echo "pull-down highlight move: $m bytes against about 130: $(ratio "$m" 130) (goal <= 1.1)"
