#!/bin/bash
# Alternating rounds, pinned to one core, base first in odd rounds: the same benchmark programs
# with the start's library (1d083290a, a copy in a folder laid out as the build's, by
# LD_LIBRARY_PATH) or this branch's.
CORE=${CORE:-13}
FC='BM_ContainerCreateAndCommit/(10000|100000)$|BM_ContainerCreateAndCommitPeerFsync/(10000|100000)/'
FD='BM_DocumentSave/|BM_PlainSavePeer/|BM_PlainSavePeerFsync/'
BASE=/tmp/wc-base-lib/program
NEW=/tmp/wc-new-lib/program
OUT=/tmp/wc-times
echo "start $(date -u +%H:%M:%S) $(cut -d' ' -f1-3 /proc/loadavg)" > $OUT/when.txt
for r in 1 2 3; do
  if [ $((r % 2)) = 1 ]; then order="base new"; else order="new base"; fi
  for w in $order; do
    if [ $w = base ]; then L=$BASE; else L=$NEW; fi
    LD_LIBRARY_PATH=$L nice taskset -c $CORE build/run/bench/container_benchmark \
      --benchmark_filter="$FC" --benchmark_repetitions=3 --benchmark_min_time=0.2 \
      --benchmark_format=json > $OUT/c.$w.$r.json 2> $OUT/c.$w.$r.err
    LD_LIBRARY_PATH=$L nice taskset -c $CORE build/run/bench/document_reopen_bench \
      --benchmark_filter="$FD" --benchmark_repetitions=3 --benchmark_min_time=0.2 \
      --benchmark_format=json > $OUT/d.$w.$r.json 2> $OUT/d.$w.$r.err
    echo "$w $r $(date -u +%H:%M:%S) $(cut -d' ' -f1-3 /proc/loadavg)" >> $OUT/when.txt
  done
done
echo finished >> $OUT/when.txt
