#!/bin/bash
# Pinned times of the every-hundredth resave and its peer, before and after alternating.
cd /work/wt/onepass
for pair in 1 2 3; do
  for lib in before after; do
    if [ $lib = before ]; then L=/tmp/onepass-before/program; else L=/work/wt/onepass/build/bench/program; fi
    LD_LIBRARY_PATH=$L taskset -c 12 build/bench/bench/document_reopen_bench --benchmark_filter='BM_DocumentResaveHundredth/|BM_PlainResavePeer' --benchmark_repetitions=3 --benchmark_min_time=0.1 --benchmark_format=json > /tmp/onepass-times2/$lib-$pair.json 2>/tmp/onepass-times2/$lib-$pair.err
    echo "h $lib $pair $(date -u +%H:%M) $(cat /proc/loadavg)" >> /tmp/onepass-times2/log
  done
done
echo done >> /tmp/onepass-times2/log
