#!/bin/bash
# Writes the create benchmark's container with the start's library and the branch's and compares the
# files (10^3 and 10^5 values, with and without a data run). Run from the worktree after a Release build.
cat > /tmp/cc-writefile.cpp <<'EOF'
// Writes the create benchmark's container to a path given, to compare its bytes.
#include "storage/container/cm_api.h"
#include "storage/container/testing/cm_test_streams.h"
#include <cstdlib>
#include <cstdint>
int main(int argc, char** argv) {
    CMSession s = cmtest::NewSession();
    int objects = std::atoi(argv[2]);
    bool inRuns = argc > 3;
    CMContainer c = CMOpenNewContainer(s, argv[1], cmtest::kPlainFileType, kCMRecycleSpace, 0, 0, nullptr);
    if (inRuns) CMBeginDataRun(c);
    CMProperty p = CMDeclareProperty(c, "Varnholtia:ItemData");
    CMType t = CMDeclareType(c, "Varnholtia:ItemData:LoHi");
    unsigned char data[16];
    for (int i = 0; i < objects; ++i) {
        for (CMSize k = 0; k < 16; ++k) data[k] = uint8_t(i + k);
        CMObject o = CMCreateObject(c);
        CMValue v = CMNewValue(o, p, t);
        CMWriteValueData(v, data, 0, 16);
        CMReleaseValue(v);
        CMDropObject(o);
    }
    if (inRuns) CMEndDataRun(c);
    CMFinishContainer(c);
    CMDestroySession(s, 1);
}
EOF
g++ -std=c++20 -O2 -I. /tmp/cc-writefile.cpp -o /tmp/cc-writefile \
  build/run/lib/libvorlano_program_container_testing.a -Lbuild/run/program -lvorlano
for n in 1000 100000; do
  for w in base new; do
    L=/tmp/cc-base-lib/program; [ $w = new ] && L=/tmp/cc-new2/program
    LD_LIBRARY_PATH=$L /tmp/cc-writefile /tmp/cc-f.$w.$n.ctr $n
    LD_LIBRARY_PATH=$L /tmp/cc-writefile /tmp/cc-r.$w.$n.ctr $n runs
  done
  cmp /tmp/cc-f.base.$n.ctr /tmp/cc-f.new.$n.ctr && cmp /tmp/cc-r.base.$n.ctr /tmp/cc-r.new.$n.ctr && echo same $n
done
