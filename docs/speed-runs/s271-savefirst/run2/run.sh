#!/bin/bash
# Alternating rounds, pinned to one core, base first in odd rounds: the same benchmark program
# with the start's library (0f343f55d, a copy in a folder laid out as the build's, by
# LD_LIBRARY_PATH) or this branch's.
CORE=${CORE:-3}
FD='BM_DocumentSave/|BM_DocumentResave/|BM_PlainSavePeer/|BM_PlainResavePeer/'
B=/work/wt/savefirst/build/run/bench/document_reopen_bench
OUT=/tmp/savefirst-times2
echo "start $(date -u +%H:%M:%S) $(cut -d' ' -f1-3 /proc/loadavg)" > $OUT/when.txt
for r in 1 2 3; do
  if [ $((r % 2)) = 1 ]; then order="base new"; else order="new base"; fi
  for w in $order; do
    L=/tmp/savefirst-$w-lib/program
    LD_LIBRARY_PATH=$L nice taskset -c $CORE $B \
      --benchmark_filter="$FD" --benchmark_repetitions=3 --benchmark_min_time=0.2 \
      --benchmark_format=json > $OUT/d.$w.$r.json 2> $OUT/d.$w.$r.err
    echo "$w $r $(date -u +%H:%M:%S) $(cut -d' ' -f1-3 /proc/loadavg)" >> $OUT/when.txt
  done
done
echo finished >> $OUT/when.txt
