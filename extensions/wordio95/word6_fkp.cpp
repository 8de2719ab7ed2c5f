#include "extensions/wordio95/word6_fkp.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "extensions/wordio95/word6_fib.h"

#include <algorithm>
#include <cstring>

namespace Word6 {

namespace {

// The first byte after the run positions.
int EntriesStart(int runs) {
    return 4 * (runs + 1);
}

bool HasRun(int runs, int run) {
    return run >= 0 && run < kFkpNoRunIndex && run < runs;
}

} // namespace

void ReadFkpPage(TStream& stream, uint8_t* page) {
    if (stream.ReadMax(int32_t(kFkpBytes), page) != int32_t(kFkpBytes))
        ThrowError(kWord6ErrorDamaged);
}

int16_t Word6ChpxPage::GrpprlLength(int run) const {
    if (!HasRun(RunCount(), run)) return 0;
    const int entry = EntriesStart(RunCount()) + run;
    if (entry >= kFkpRunCountAt) return 0;
    const int at = 2 * bytes[entry];
    if (at == 0 || at >= kFkpRunCountAt) return 0;
    const int cb = bytes[at];
    // The grpprl lies at at + 1 .. at + cb, before the run count.
    if (at + cb >= kFkpRunCountAt) return 0;
    return int16_t(cb);
}

int16_t Word6ChpxPage::CopyGrpprl(int run, int16_t n, uint8_t* out) const {
    const int count = std::clamp<int>(n, 0, GrpprlLength(run));
    if (count > 0)
        std::memcpy(out, bytes + 2 * bytes[EntriesStart(RunCount()) + run] + 1, size_t(count));
    return int16_t(count);
}

int Word6PapxPage::PapxAt(int run) const {
    if (!HasRun(RunCount(), run)) return 0;
    const int entry = EntriesStart(RunCount()) + kPapxEntryBytes * run;
    if (entry >= kFkpRunCountAt) return 0;
    const int at = 2 * bytes[entry];
    if (at >= kFkpRunCountAt) return 0;
    return at;
}

int16_t Word6PapxPage::GrpprlLength(int run) const {
    const int at = PapxAt(run);
    if (at == 0) return 0;
    const int cw = bytes[at];
    if (cw == 0) return -2;
    // cw words from at + 1: the style index and the grpprl, before the run count.
    if (at + 2 * cw >= kFkpRunCountAt) return 0;
    return int16_t(2 * cw - 2);
}

uint16_t Word6PapxPage::Istd(int run) const {
    const int at = PapxAt(run);
    if (at == 0 || bytes[at] == 0 || at + 2 * bytes[at] >= kFkpRunCountAt) return 0;
    return uint16_t(bytes[at + 1] | (bytes[at + 2] << 8));
}

int16_t Word6PapxPage::CopyGrpprl(int run, int16_t n, uint8_t* out) const {
    const int count = std::clamp<int>(n, 0, std::max<int>(GrpprlLength(run), 0));
    if (count > 0) std::memcpy(out, bytes + PapxAt(run) + 3, size_t(count));
    return int16_t(count);
}

} // namespace Word6
