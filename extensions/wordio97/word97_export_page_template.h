// The members of the formatted disk page builder, for the writers that fill pages of their own
// exceptions (the Word 97 and the Word 6/95 export): each instantiates its page kinds once.
#pragma once

#include "core/kernel/stream.h"
#include "extensions/wordio97/word97_export_pages.h"
#include "extensions/wordio97/word_stream_writing.h"

namespace Word97 {

template <class TDiff, int kMostRuns, int kEntryBytes>
void TWordExpPage<TDiff, kMostRuns, kEntryBytes>::Reset() {
    *this = TWordExpPage();
}

template <class TDiff, int kMostRuns, int kEntryBytes>
bool TWordExpPage<TDiff, kMostRuns, kEntryBytes>::TryAdd(const TDiff& exception, uint32_t startFc,
                                                         uint32_t endFc) {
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

} // namespace Word97
