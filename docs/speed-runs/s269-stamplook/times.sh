#!/bin/bash
# Pinned times, before (the base tree's build) and after (this branch's), three rounds alternating.
for round in 1 2 3; do
  for lib in before after; do
    if [ $lib = before ]; then T=/work/wt/stamplook-base; else T=/work/wt/stamplook; fi
    echo "$lib $round start $(date -u +%H:%M:%S) $(cat /proc/loadavg)" >> /tmp/stamplook-times/log
    (cd $T && nice taskset -c 13 build/run/bench/document_reopen_bench --benchmark_filter='BM_DocumentResaveAfterDelete/|BM_DocumentResave/|BM_DocumentSave/|BM_PlainResavePeer|BM_PlainSavePeer' --benchmark_repetitions=3 --benchmark_min_time=0.1 --benchmark_format=json > /tmp/stamplook-times/$lib-$round.json 2>/tmp/stamplook-times/$lib-$round.err)
  done
done
echo "done $(date -u +%H:%M:%S)" >> /tmp/stamplook-times/log
