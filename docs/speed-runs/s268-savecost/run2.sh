#!/bin/bash
# Three more pairs of the new document's save alone (after the first set, whose third pair's
# base ran beside the whole test suite), five repetitions, pinned to core 12, base first in odd
# rounds.
F='BM_DocumentSave/|BM_PlainSavePeer/'
BENCH=build/bench/bench/document_reopen_bench
BASE=/tmp/savecost-before/program
NEW=build/bench/program
OUT=/tmp/savecost-times2
echo "start $(date -u +%H:%M:%S) $(cut -d' ' -f1-3 /proc/loadavg)" > $OUT/when.txt
for r in 1 2 3; do
  if [ $((r % 2)) = 1 ]; then order="base new"; else order="new base"; fi
  for w in $order; do
    if [ $w = base ]; then L=$BASE; else L=$NEW; fi
    TMPDIR=/tmp/savecost-tmp LD_LIBRARY_PATH=$L nice taskset -c 12 $BENCH --benchmark_filter="$F" \
      --benchmark_repetitions=5 --benchmark_min_time=0.2 --benchmark_format=json \
      > $OUT/$w.$r.json 2> $OUT/$w.$r.err
    echo "$w $r $(date -u +%H:%M:%S) $(cut -d' ' -f1-3 /proc/loadavg)" >> $OUT/when.txt
  done
done
echo finished >> $OUT/when.txt
