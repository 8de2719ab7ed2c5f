#!/bin/bash
# Callgrind, one iteration, of a new document's save, the save after one change and the reopen,
# with the start's library and this branch's (the same program).
B=/work/wt/savefirst/build/run/bench/document_reopen_bench
cd /tmp/savefirst-cg2
one() { # lib name filter toggle...
  local w=$1 out=$2 f=$3; shift 3
  local L=/tmp/savefirst-$w-lib/program
  local t=(); for x in "$@"; do t+=(--toggle-collect="$x"); done
  LD_LIBRARY_PATH=$L nice valgrind --tool=callgrind --callgrind-out-file=$out.$w.out "${t[@]}" $B \
    --benchmark_filter="$f" --benchmark_min_time=0 > /dev/null 2> $out.$w.err
}
for n in 1000 10000 100000; do
  for w in base new; do
    one $w ds.$n "BM_DocumentSave/$n\$" 'CDocument::HandleSave*' &
    one $w dr.$n "BM_DocumentResave/$n\$" 'CDocument::HandleSave*' &
    one $w ro.$n "BM_DocumentReopen/$n\$" 'CMivoDocuTranslator::OpenFile*' '*CloseAndRelease*' &
  done
  wait
done
echo finished > done.txt
