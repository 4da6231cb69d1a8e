#!/bin/sh
# Runs the fuzz targets built in BUILD_DIR for SECONDS each, every one with its seeds.
#   sh fuzz/run.sh BUILD_DIR SECONDS [--parallel=N]
# --parallel=N runs up to N targets at once (default 1).
# New inputs the fuzzer keeps go to BUILD_DIR/fuzz-corpus/<target>/ (the committed seeds stay as
# they are, and a later run goes on from what an earlier one kept), crashes and broken
# properties to BUILD_DIR/fuzz-findings/<target>/, the fuzzer's output to
# BUILD_DIR/fuzz-logs/<target>.log. Prints a line of executions and coverage per target, also
# written to BUILD_DIR/fuzz-logs/summary.txt, and exits non-zero when any target found something.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=$1
seconds=$2
shift 2
parallel=1
for a in "$@"; do
  case "$a" in
    --parallel=*) parallel=${a#--parallel=} ;;
    *)
      echo "run.sh: unknown argument $a" >&2
      exit 2
      ;;
  esac
done
case "$parallel" in '' | *[!0-9]* | 0)
  echo "run.sh: --parallel needs a positive number" >&2
  exit 2
  ;;
esac

# The readers, then the two properties.
targets="source_file object_file database help_file key_decoder asm_line disasm board config_file
import_source patch_note console_text stuck_bit symbol_file stop_condition shown_name
source_roundtrip disasm_reassemble"

# Every target built must be in the list: one left out would never run.
for built in "$build"/fuzz/fuzz_*; do
  [ -e "$built" ] || continue
  name=${built##*/fuzz_}
  case " $(echo $targets) " in
    *" $name "*) ;;
    *)
      echo "run.sh: fuzz_$name is built but not in the list of targets" >&2
      exit 2
      ;;
  esac
done

corpus_of() {
  case $1 in
    source_roundtrip) echo source_file ;;
    disasm_reassemble) echo disasm ;;
    *) echo "$1" ;;
  esac
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

logs="$build/fuzz-logs"
mkdir -p "$logs"

# Runs target $1 and writes its table line to $logs/$1.result.
run_one() {
  t=$1
  work="$build/fuzz-corpus/$t"
  found="$build/fuzz-findings/$t"
  log="$logs/$t.log"
  mkdir -p "$work" "$found"
  # A property target goes on after a broken property (in a child process), so that one run
  # collects every kind of input that breaks it.
  mode=""
  case $t in source_roundtrip | disasm_reassemble) mode="-fork=1 -ignore_crashes=1" ;; esac
  before=$(ls "$found" | wc -l)
  status=0
  # shellcheck disable=SC2086
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 $mode \
    -print_final_stats=1 -artifact_prefix="$found/" "$work" "$here/corpus/$(corpus_of "$t")" \
    >"$log" 2>&1 || status=$?
  new=$(($(ls "$found" | wc -l) - before))
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  [ -n "$execs" ] || execs=$(sed -n 's/^#\([0-9]*\):.*/\1/p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  [ -n "$rate" ] || rate=$(sed -n 's/.*exec\/s: \([0-9]*\).*/\1/p' "$log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  if [ "$status" -eq 0 ] && [ "$new" -eq 0 ]; then
    result=ok
  else
    result="FOUND $new input(s) (exit $status): see $log and $found/"
  fi
  printf '%-18s %8s %12s %8s %8s %7s  %s\n' "$t" "$seconds" "${execs:--}" "${rate:--}" \
    "${cov:--}" "${ft:--}" "$result" >"$logs/$t.result"
}

# Batches of up to $parallel targets at once.
batch=""
n=0
for t in $targets; do
  rm -f "$logs/$t.result"
  run_one "$t" &
  batch="$batch $!"
  n=$((n + 1))
  if [ "$n" -ge "$parallel" ]; then
    # shellcheck disable=SC2086
    wait $batch
    batch=""
    n=0
  fi
done
# shellcheck disable=SC2086
[ -z "$batch" ] || wait $batch

summary="$logs/summary.txt"
{
  printf '%-18s %8s %12s %8s %8s %7s  %s\n' target seconds executions exec/s cov ft result
  for t in $targets; do
    if [ -f "$logs/$t.result" ]; then cat "$logs/$t.result"; else echo "$t: no result"; fi
  done
} >"$summary"
cat "$summary"

failed=""
for t in $targets; do
  grep -q "^$t .* ok\$" "$logs/$t.result" 2>/dev/null || failed="$failed $t"
done
if [ -n "$failed" ]; then
  echo "fuzz: findings in:$failed" >&2
  for t in $failed; do
    echo "---- $t" >&2
    grep -E -A 30 '^kavri fuzz: |what\(\)|^==[0-9]+==|ERROR: libFuzzer|SUMMARY' \
      "$logs/$t.log" | head -n 60 >&2 || true
  done
  exit 1
fi
