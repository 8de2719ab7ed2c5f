#!/bin/bash
# usage: callgrind.sh <tag> <folder of libvorlano.so> <sizes...>; the benchmark program at /tmp/cc-bench
# callgrind one iteration of the create and commit: whole (WriteContainer) and commit (cm::Commit)
tag=$1; lib=$2; shift 2
cd /tmp/cc-cg
for n in "$@"; do
  LD_LIBRARY_PATH=$lib nice valgrind --tool=callgrind --dump-instr=yes --callgrind-out-file=$tag.$n.out \
    --toggle-collect='*WriteContainer*' /tmp/cc-bench --benchmark_filter="BM_ContainerCreateAndCommit/$n\$" --benchmark_min_time=0 >/dev/null 2>$tag.$n.err &
  LD_LIBRARY_PATH=$lib nice valgrind --tool=callgrind --callgrind-out-file=$tag.cm.$n.out \
    --toggle-collect='cm::Commit*' /tmp/cc-bench --benchmark_filter="BM_ContainerCreateAndCommit/$n\$" --benchmark_min_time=0 >/dev/null 2>$tag.cm.$n.err &
done
wait
for n in "$@"; do echo "$tag $n whole $(grep summary: $tag.$n.out | cut -d' ' -f2) commit $(grep summary: $tag.cm.$n.out | cut -d' ' -f2)"; done
