#!/bin/bash
# (kept as run; the start's export was built in /tmp beside the branch)
# Alternating pairs, pinned to core 13, base first in odd rounds.
F='BM_DocumentSave/|BM_DocumentResave/|BM_PlainSavePeer/|BM_PlainResavePeer/'
BASE=/tmp/reclist-base/build/bench/bench/document_reopen_bench
NEW=/tmp/reclist-times/new_bench  # a copy of build/bench/bench/document_reopen_bench (same library)
for r in 1 2 3 4; do
  if [ $((r % 2)) = 1 ]; then order="base new"; else order="new base"; fi
  for w in $order; do
    if [ $w = base ]; then B=$BASE; else B=$NEW; fi
    nice taskset -c 13 $B --benchmark_filter="$F" --benchmark_repetitions=3 --benchmark_min_time=0.2 --benchmark_format=json > /tmp/reclist-times/$w.$r.json 2>/tmp/reclist-times/$w.$r.err
    echo "$w $r $(date -u +%H:%M:%S) $(cut -d' ' -f1-3 /proc/loadavg)" >> /tmp/reclist-times/when.txt
  done
done
echo finished >> /tmp/reclist-times/when.txt
