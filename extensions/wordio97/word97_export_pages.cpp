#include "extensions/wordio97/word97_export_pages.h"

#include "core/kernel/stream.h"
#include "extensions/wordio97/word_stream_writing.h"

namespace Word97 {

void CBinTable::Reset() {
    firstFcs.clear();
    pageNumbers.clear();
    lastFc = 0;
}

void CBinTable::Add(uint32_t firstFc, uint32_t endFc, uint32_t pageNumber) {
    firstFcs.push_back(firstFc);
    pageNumbers.push_back(pageNumber);
    lastFc = endFc;
}

int32_t CBinTable::Write(TStream* stream) const {
    for (const uint32_t fc : firstFcs)
        Put32(stream, fc);
    Put32(stream, lastFc);
    for (const uint32_t page : pageNumbers)
        Put32(stream, page);
    return Size();
}

template <class TDiff, int kMostRuns, int kEntryBytes>
void TWordExpPage<TDiff, kMostRuns, kEntryBytes>::Reset() {
    *this = TWordExpPage();
}

template <class TDiff, int kMostRuns, int kEntryBytes>
bool TWordExpPage<TDiff, kMostRuns, kEntryBytes>::TryAdd(const TDiff& exception,
                                                         uint32_t startFc, uint32_t endFc) {
    const int32_t size = exception.PageSize();
    // After the addition the boundaries and entries must stay below the lowest exception.
    const int32_t header = 4 * (crun + 2) + kEntryBytes * (crun + 1);
    if (crun >= kMostRuns || header >= free - size) return false;
    fcs[crun] = startFc;
    fcs[crun + 1] = endFc;
    exceptions.push_back(exception);
    free -= size;
    offsets[crun] = static_cast<uint8_t>(free / 2);
    ++crun;
    return true;
}

template <class TDiff, int kMostRuns, int kEntryBytes>
int32_t TWordExpPage<TDiff, kMostRuns, kEntryBytes>::Write(TStream* stream) const {
    for (int32_t i = 0; i <= crun; ++i)
        Put32(stream, fcs[i]);
    for (int32_t i = 0; i < crun; ++i) {
        stream->WriteByte(offsets[i]);
        for (int b = 1; b < kEntryBytes; ++b)
            stream->WriteByte(0);
    }
    int32_t at = 4 * (crun + 1) + kEntryBytes * crun;
    for (; at < free; ++at)
        stream->WriteByte(0);
    for (int32_t i = crun - 1; i >= 0; --i)
        at += exceptions[static_cast<size_t>(i)].WriteInPage(stream);
    stream->WriteByte(0);
    stream->WriteByte(static_cast<uint8_t>(crun));
    return at + 2;
}

template class TWordExpPage<TWordExpCharDiff, 72, 1>;
template class TWordExpPage<TWordExpParaDiff, 38, 13>;

bool TWordExpChpPage::TryAdd(CTextStyles* textStyles, CDrawStyleList* drawStyles,
                             uint32_t startFc, uint32_t endFc, int32_t paraStyleNumber,
                             int32_t charStyleNumber) {
    TWordExpCharDiff exception;
    exception.Compute(textStyles, drawStyles, paraStyleNumber, charStyleNumber);
    return TryAdd(exception, startFc, endFc);
}

bool TWordExpPapPage::TryAdd(CTextStyles* textStyles, CDrawStyleList* drawStyles,
                             uint32_t startFc, uint32_t endFc, int32_t paraStyleNumber,
                             uint16_t istd) {
    TWordExpParaDiff exception;
    exception.Compute(textStyles, drawStyles, paraStyleNumber, istd);
    return TryAdd(exception, startFc, endFc);
}

} // namespace Word97
