#!/bin/bash
# Instructions of each measured call of measure_case.inc: $1 the tree (its build/run holds
# end_to_end_tests with the case included), $2 a label for the output files.
cd "$1/build/run" || exit 1
for f in MeasuredInsertFootnote MeasuredInsertSettle MeasuredKeystroke MeasuredKeySettle MeasuredSecondKey; do
  valgrind --tool=callgrind --callgrind-out-file=/tmp/cg-$2-$f.out --toggle-collect="*$f*" \
    ./tests/end_to_end_tests --gtest_filter='*MeasureFootnote*' > /dev/null 2>&1
  echo "$2 $f $(callgrind_annotate /tmp/cg-$2-$f.out 2>/dev/null | grep -m1 'PROGRAM TOTALS')"
done
