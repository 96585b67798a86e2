#!/bin/sh
# left_out_check.sh PROGRAM: the test main function reports a case that XLPUSH_LEFT_OUT names as
# skipped with its reason, without running it, runs the others, and ends the run with the skip
# exit code (77); without the variable the case runs (and fails).
set -u
program=$1
out=$(XLPUSH_LEFT_OUT="Other.Case:LeftOut.FailsUnlessLeftOut=needs a thing this build lacks|" \
  "$program" 2>&1)
status=$?
fail() { printf '%s\n%s\n' "$1" "$out"; exit 1; }
[ $status -eq 77 ] || fail "exit status $status, not 77"
printf '%s\n' "$out" | grep -q 'left out in this build: needs a thing this build lacks' ||
  fail "no reason given"
printf '%s\n' "$out" | grep -q '^\[  SKIPPED \] LeftOut.FailsUnlessLeftOut (' || fail "not skipped"
printf '%s\n' "$out" | grep -q 'ran although left out' && fail "the left-out case ran"
printf '%s\n' "$out" | grep -q '^\[       OK \] LeftOut.Runs (' || fail "the other case did not run"
out=$("$program" 2>&1)
status=$?
[ $status -ne 0 ] && [ $status -ne 77 ] || fail "without the variable: status $status"
echo "left-out cases are reported as skips"
