#!/bin/bash
# Alternating pairs, pinned to core 12, base first in odd rounds. The same benchmark program
# with the start's library (00c94e4e1, a copy in a folder laid out as the build's, by
# LD_LIBRARY_PATH) or this branch's.
F='BM_DocumentSave/|BM_DocumentResave/|BM_PlainSavePeer/|BM_PlainSavePeerFsync/|BM_PlainResavePeer/'
BENCH=build/bench/bench/document_reopen_bench
BASE=/tmp/savecost-before/program
NEW=build/bench/program
OUT=/tmp/savecost-times
echo "start $(date -u +%H:%M:%S) $(cut -d' ' -f1-3 /proc/loadavg)" > $OUT/when.txt
for r in 1 2 3 4; do
  if [ $((r % 2)) = 1 ]; then order="base new"; else order="new base"; fi
  for w in $order; do
    if [ $w = base ]; then L=$BASE; else L=$NEW; fi
    TMPDIR=/tmp/savecost-tmp LD_LIBRARY_PATH=$L nice taskset -c 12 $BENCH --benchmark_filter="$F" \
      --benchmark_repetitions=3 --benchmark_min_time=0.2 --benchmark_format=json \
      > $OUT/$w.$r.json 2> $OUT/$w.$r.err
    echo "$w $r $(date -u +%H:%M:%S) $(cut -d' ' -f1-3 /proc/loadavg)" >> $OUT/when.txt
  done
done
echo finished >> $OUT/when.txt
