#!/bin/bash
# Callgrind over HandleSave, one iteration: before is the base tree's Release build
# (/work/wt/stamplook-base, the branch's start), after this branch's; the same benchmark source.
# Totals of every save of a run, then the resave after a deletion split by save (one dump after
# each HandleSave: .out.1 the first save, .2 the deletion's, .3 the timed one).
run() { # lib bench size
  if [ $1 = before ]; then T=/work/wt/stamplook-base; else T=/work/wt/stamplook; fi
  cd $T && nice valgrind --tool=callgrind --toggle-collect='CDocument::HandleSave*' \
    --callgrind-out-file=/tmp/stamplook-cg/$1-$2-$3.out \
    build/run/bench/document_reopen_bench --benchmark_filter="^$2/$3\$" --benchmark_min_time=0 \
    > /tmp/stamplook-cg/$1-$2-$3.log 2>&1
}
split() { # lib size
  if [ $1 = before ]; then T=/work/wt/stamplook-base; else T=/work/wt/stamplook; fi
  cd $T && nice valgrind --tool=callgrind --toggle-collect='CDocument::HandleSave*' \
    --dump-after='CDocument::HandleSave(*' --callgrind-out-file=/tmp/stamplook-cg/split/$1-$2.out \
    build/run/bench/document_reopen_bench --benchmark_filter="^BM_DocumentResaveAfterDelete/$2\$" \
    --benchmark_min_time=0 > /tmp/stamplook-cg/split/$1-$2.log 2>&1
}
export -f run split
mkdir -p /tmp/stamplook-cg/split
for size in 1000 10000 100000; do for b in BM_DocumentResaveAfterDelete BM_DocumentSave BM_DocumentResave BM_DocumentResaveHundredth; do
  for lib in before after; do echo "$lib $b $size"; done; done; done |
  xargs -P 4 -L 1 bash -c 'run "$@"' _
for size in 1000 10000 100000; do for lib in before after; do echo "$lib $size"; done; done |
  xargs -P 6 -L 1 bash -c 'split "$@"' _
