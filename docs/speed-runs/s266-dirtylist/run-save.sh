#!/bin/bash
# The core is CORE (13 unless set); the runs do not record which was used.
# BM_DocumentSave alone, alternating, pinned.
F='BM_DocumentSave/|BM_PlainSavePeer/'
BASE=/tmp/dirtylist-base/build/bench/document_reopen_bench
NEW=/work/wt/dirtylist/build/bench/bench/document_reopen_bench
for r in 1 2 3 4; do
  if [ $((r % 2)) = 1 ]; then order="base new"; else order="new base"; fi
  for w in $order; do
    if [ $w = base ]; then B=$BASE; else B=$NEW; fi
    nice taskset -c ${CORE:-13} $B --benchmark_filter="$F" --benchmark_repetitions=3 --benchmark_min_time=0.2 --benchmark_format=json > /tmp/dirtylist-times/s.$w.$r.json 2>/dev/null
    echo "s $w $r $(date -u +%H:%M:%S) $(cut -d' ' -f1-3 /proc/loadavg)" >> /tmp/dirtylist-times/when2.txt
  done
done
echo finished >> /tmp/dirtylist-times/when2.txt
