#!/bin/bash
cd /work/wt/onepass
for pair in 1 2 3 4; do
  for lib in before after; do
    if [ $lib = before ]; then L=/tmp/onepass-before/program; else L=/work/wt/onepass/build/bench/program; fi
    LD_LIBRARY_PATH=$L taskset -c 12 build/bench/bench/document_reopen_bench --benchmark_filter='BM_DocumentSave/|BM_DocumentResave/|BM_PlainSavePeer|BM_PlainResavePeer' --benchmark_repetitions=3 --benchmark_min_time=0.1 --benchmark_format=json > /tmp/onepass-times/$lib-$pair.json 2>/tmp/onepass-times/$lib-$pair.err
    echo "$lib $pair $(date -u +%H:%M) $(cat /proc/loadavg)" >> /tmp/onepass-times/log
  done
done
echo done >> /tmp/onepass-times/log
