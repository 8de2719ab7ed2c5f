#!/bin/bash
# Callgrind, one iteration, of the create and commit and of a new document's save, with the
# start's library and this branch's (the same programs).
B=/work/wt/writecost/build/run/bench
cd /tmp/wc-cg
for w in base new; do
  L=/tmp/wc-$w-lib/program
  for n in 1000 10000 100000; do
    LD_LIBRARY_PATH=$L nice valgrind --tool=callgrind --callgrind-out-file=cc.$w.$n.out \
      --toggle-collect='*WriteContainer*' $B/container_benchmark \
      --benchmark_filter="BM_ContainerCreateAndCommit/$n\$" --benchmark_min_time=0 > /dev/null 2> cc.$w.$n.err
    LD_LIBRARY_PATH=$L nice valgrind --tool=callgrind --callgrind-out-file=cm.$w.$n.out \
      --toggle-collect='cm::Commit*' $B/container_benchmark \
      --benchmark_filter="BM_ContainerCreateAndCommit/$n\$" --benchmark_min_time=0 > /dev/null 2> cm.$w.$n.err
    LD_LIBRARY_PATH=$L nice valgrind --tool=callgrind --callgrind-out-file=ds.$w.$n.out \
      --toggle-collect='CDocument::HandleSave*' $B/document_reopen_bench \
      --benchmark_filter="BM_DocumentSave/$n\$" --benchmark_min_time=0 > /dev/null 2> ds.$w.$n.err
    LD_LIBRARY_PATH=$L nice valgrind --tool=callgrind --callgrind-out-file=dr.$w.$n.out \
      --toggle-collect='CDocument::HandleSave*' $B/document_reopen_bench \
      --benchmark_filter="BM_DocumentResave/$n\$" --benchmark_min_time=0 > /dev/null 2> dr.$w.$n.err
  done
done
echo finished > done.txt
