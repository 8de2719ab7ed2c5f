#!/bin/bash
# The file a new document's save writes, with the start's library and this branch's (the same
# program), compared byte for byte but for the four bytes of the file's date (93 to 96). The
# shim (keep_shim.c: gcc -shared -fPIC -o shim.so keep_shim.c -ldl) fixes the process number
# the document's name holds and keeps the file the benchmark would remove.
B=/work/wt/savefirst/build/run/bench/document_reopen_bench
K=/tmp/savefirst-keep
for n in 1000 10000 100000; do
  for w in base new; do
    TMPDIR=$K KEEP_AS=$K/$w.$n.vld LD_PRELOAD=$K/shim.so LD_LIBRARY_PATH=/tmp/savefirst-$w-lib/program \
      $B --benchmark_filter="BM_DocumentSave/$n\$" --benchmark_min_time=0 > /dev/null 2>&1
  done
  echo $n $(stat -c %s $K/base.$n.vld $K/new.$n.vld) \
    "differing bytes outside the date: $(cmp -l $K/base.$n.vld $K/new.$n.vld | awk '$1<93 || $1>96' | wc -l)"
done
