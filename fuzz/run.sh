#!/bin/sh
# Runs the fuzz targets built in BUILD_DIR for SECONDS each, every one with its seeds.
#   sh fuzz/run.sh BUILD_DIR SECONDS [--properties]
# New inputs the fuzzer keeps go to BUILD_DIR/fuzz-corpus/<target>/ (the committed seeds stay as
# they are), crashes and broken properties to BUILD_DIR/fuzz-findings/<target>/, the fuzzer's
# output to BUILD_DIR/fuzz-logs/<target>.log. Prints a line of executions and coverage per
# target and exits non-zero when any target found something.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=$1
seconds=$2
properties=${3:-}

# The crash-only targets; the property targets join them with --properties.
targets="source_file object_file database help_file key_decoder asm_line disasm board"
if [ "$properties" = "--properties" ]; then
  targets="$targets source_roundtrip disasm_reassemble"
fi

corpus_of() {
  case $1 in
    source_roundtrip) echo source_file ;;
    disasm_reassemble) echo disasm ;;
    *) echo "$1" ;;
  esac
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

failed=""
printf '%-18s %12s %8s %8s %7s  %s\n' target executions exec/s cov ft result
for t in $targets; do
  work="$build/fuzz-corpus/$t"
  found="$build/fuzz-findings/$t"
  log="$build/fuzz-logs/$t.log"
  mkdir -p "$work" "$found" "$build/fuzz-logs"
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
    failed="$failed $t"
  fi
  printf '%-18s %12s %8s %8s %7s  %s\n' "$t" "${execs:--}" "${rate:--}" "${cov:--}" "${ft:--}" \
    "$result"
done
if [ -n "$failed" ]; then
  echo "fuzz: findings in:$failed" >&2
  for t in $failed; do
    echo "---- $t" >&2
    grep -E -A 30 '^kavri fuzz: |what\(\)|^==[0-9]+==|ERROR: libFuzzer|SUMMARY' \
      "$build/fuzz-logs/$t.log" | head -n 60 >&2 || true
  done
  exit 1
fi
