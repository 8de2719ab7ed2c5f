#!/bin/bash
# The file a new document's save writes, with the start's library and this branch's (the same
# program), compared byte for byte but for the four bytes of the file's date (93 to 96). The
# shim below fixes the process number the document's name holds and keeps the file the
# benchmark would remove.
B=/work/wt/savefirst/build/run/bench/document_reopen_bench
K=/tmp/savefirst-keep
mkdir -p $K
cat > $K/shim.c <<'SHIM'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <sys/types.h>
/* getpid fixed so that the saved file's own name is the same from run to run; remove keeps
   the benchmark's saved file under KEEP_AS instead of deleting it. */
pid_t getpid(void) { return 42424; }
int remove(const char* path) {
    static int (*real)(const char*) = 0;
    if (!real) real = (int (*)(const char*))dlsym(RTLD_NEXT, "remove");
    const char* keep = getenv("KEEP_AS");
    if (keep && strstr(path, "vorlano_bench_") && access(path, F_OK) == 0) return rename(path, keep);
    return real(path);
}
SHIM
gcc -shared -fPIC -O2 -o $K/shim.so $K/shim.c -ldl || exit 1
for n in 1000 10000 100000; do
  for w in base new; do
    TMPDIR=$K KEEP_AS=$K/$w.$n.vld LD_PRELOAD=$K/shim.so LD_LIBRARY_PATH=/tmp/savefirst-$w-lib/program \
      $B --benchmark_filter="BM_DocumentSave/$n\$" --benchmark_min_time=0 > /dev/null 2>&1
  done
  echo $n $(stat -c %s $K/base.$n.vld $K/new.$n.vld) \
    "differing bytes outside the date: $(cmp -l $K/base.$n.vld $K/new.$n.vld | awk '$1<93 || $1>96' | wc -l)"
done
