// The formatted disk pages (FKPs) of the Word 97 writer and their bin tables. A page of 512
// bytes holds the run boundaries (file positions), one entry per run pointing at its exception,
// and the exceptions from the page's end downwards; the bin table maps the first position of
// every page to the page's number (its file position / 512).
#pragma once

#include "extensions/wordio97/word97_export_diffs.h"

#include <cstdint>
#include <vector>

class CTextStyles;
class CDrawStyleList;
class TStream;

namespace Word97 {

constexpr int32_t kWordExpPageSize = 512;

class CBinTable {
public:
    void Reset();
    void Add(uint32_t firstFc, uint32_t endFc, uint32_t pageNumber);
    // The positions and then the page numbers, 32 bits each as Word 97 readers take them (16
    // bits for Word 6); answers the bytes written.
    int32_t Write(TStream* stream, int32_t pageNumberBytes = 4) const;
    int32_t Count() const { return static_cast<int32_t>(firstFcs.size()); }
    int32_t Size() const { return 8 * Count() + 4; }
    const std::vector<uint32_t>& FirstFcs() const { return firstFcs; }
    const std::vector<uint32_t>& PageNumbers() const { return pageNumbers; }
    uint32_t LastFc() const { return lastFc; }

private:
    std::vector<uint32_t> firstFcs;
    std::vector<uint32_t> pageNumbers;
    uint32_t lastFc = 0;
};

// One page being filled: `kMostRuns` runs at most, `kEntryBytes` bytes per run entry (the
// offset byte, and for paragraphs the twelve bytes of a paragraph height left zero).
template <class TDiff, int kMostRuns, int kEntryBytes>
class TWordExpPage {
public:
    void Reset();
    // Adds the run with its computed exception; false (and nothing changed) when the page is
    // full.
    bool TryAdd(const TDiff& exception, uint32_t startFc, uint32_t endFc);
    // Writes the 512 bytes of the page at the stream's position; answers them.
    int32_t Write(TStream* stream) const;
    int32_t Runs() const { return crun; }
    int32_t Free() const { return free; }

private:
    uint32_t fcs[kMostRuns + 1] = {};
    uint8_t offsets[kMostRuns] = {};
    std::vector<TDiff> exceptions;
    int32_t crun = 0;
    int32_t free = kWordExpPageSize - 2;
};

class TWordExpChpPage : public TWordExpPage<TWordExpCharDiff, 72, 1> {
public:
    using TWordExpPage::TryAdd;
    bool TryAdd(CTextStyles* textStyles, CDrawStyleList* drawStyles, uint32_t startFc,
                uint32_t endFc, int32_t paraStyleNumber, int32_t charStyleNumber);
};

class TWordExpPapPage : public TWordExpPage<TWordExpParaDiff, 38, 13> {
public:
    using TWordExpPage::TryAdd;
    bool TryAdd(CTextStyles* textStyles, CDrawStyleList* drawStyles, uint32_t startFc,
                uint32_t endFc, int32_t paraStyleNumber, uint16_t istd);
};

extern template class TWordExpPage<TWordExpCharDiff, 72, 1>;
extern template class TWordExpPage<TWordExpParaDiff, 38, 13>;

} // namespace Word97
