#!/bin/bash
# Callgrind over HandleSave, one iteration, the same benchmark binary on the library before
# (main's bento_container, Release) and after (this branch's), swapped in by LD_LIBRARY_PATH.
cd /work/wt/onepass
run() { # lib bench size
  if [ $1 = before ]; then L=/tmp/onepass-before/program; else L=/work/wt/onepass/build/bench/program; fi
  LD_LIBRARY_PATH=$L nice valgrind --tool=callgrind --toggle-collect='CDocument::HandleSave*' \
    --callgrind-out-file=/tmp/onepass-cg/$1-$2-$3.out \
    build/bench/bench/document_reopen_bench --benchmark_filter="^$2/$3\$" --benchmark_min_time=0 \
    > /tmp/onepass-cg/$1-$2-$3.log 2>&1
  echo "$1 $2/$3 $(grep -m1 '^summary:' /tmp/onepass-cg/$1-$2-$3.out | cut -d' ' -f2)"
}
export -f run
for size in 1000 10000 100000; do for b in BM_DocumentSave BM_DocumentResaveHundredth; do
  for lib in before after; do echo "$lib $b $size"; done; done; done |
  xargs -P 4 -L 1 bash -c 'run "$@"' _
