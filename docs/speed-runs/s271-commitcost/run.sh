#!/bin/bash
# The start's library (0f343f55d) and the branch's, copies in folders laid out as the build's.
# The rounds given, the start's library and the branch's alternating (the start first in odd rounds),
# the same benchmark program, pinned to one core.
cd /tmp/cc-times
F='BM_ContainerCreateAndCommit/(10000|100000)$|BM_ContainerCreateAndCommitPeerFsync/(10000|100000)/real_time$|BM_ContainerReopenAndRead/(10000|100000)$|BM_ContainerReopenAndReadPeer/(10000|100000)$'
for r in "$@"; do
  if [ $((r % 2)) = 1 ]; then order="base new"; else order="new base"; fi
  for w in $order; do
    L=/tmp/cc-base-lib/program; [ $w = new ] && L=/tmp/cc-new2/program
    date -u +%H:%M:%S > when.$r.$w.txt; uptime >> when.$r.$w.txt
    LD_LIBRARY_PATH=$L taskset -c 9 /tmp/cc-bench --benchmark_filter="$F" --benchmark_repetitions=3 \
      --benchmark_min_time=0.2 --benchmark_format=json > run.$r.$w.json 2> run.$r.$w.err
  done
done
echo finished > done.txt
