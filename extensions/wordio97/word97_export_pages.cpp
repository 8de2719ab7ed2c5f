/*
 * Builds the tables that lead a reader from a text position to the page with its formatting, and
 * fills those pages with runs. The two TryAdd methods compute a run's exception from its styles
 * and hand it to the page template, which takes it if there is room.
 */
#include "extensions/wordio97/word97_export_pages.h"
#include "extensions/wordio97/word97_export_page_template.h"

#include "core/kernel/stream.h"
#include "extensions/wordio97/word_stream_writing.h"

namespace Word97 {

void CBinTable::Reset() {
    firstFcs.clear();
    pageNumbers.clear();
    lastFc = 0;
}

// Only the newest end is kept, so pages must be added in text order, each starting where the one
// before ended.
void CBinTable::Add(uint32_t firstFc, uint32_t endFc, uint32_t pageNumber) {
    firstFcs.push_back(firstFc);
    pageNumbers.push_back(pageNumber);
    lastFc = endFc;
}

// Writes one more position than there are pages, then the page numbers, two or four bytes wide.
// Three pages with two-byte numbers take 6 * 3 + 4 = 22 bytes.
int32_t CBinTable::Write(TStream* stream, int32_t pageNumberBytes) const {
    for (const uint32_t fc : firstFcs)
        Put32(stream, fc);
    Put32(stream, lastFc);
    for (const uint32_t page : pageNumbers) {
        if (pageNumberBytes == 2)
            Put16(stream, static_cast<uint16_t>(page));
        else
            Put32(stream, page);
    }
    return (4 + pageNumberBytes) * Count() + 4;
}

// The template's members are defined outside the class header, so both page kinds are instantiated
// here. The numbers are the most runs a page takes and the bytes of each run's entry.
template class TWordExpPage<TWordExpCharDiff, 72, 1>;
template class TWordExpPage<TWordExpParaDiff, 38, 13>;

bool TWordExpChpPage::TryAdd(CTextStyles* textStyles, CDrawStyleList* drawStyles, uint32_t startFc,
                             uint32_t endFc, int32_t paraStyleNumber, int32_t charStyleNumber) {
    // No font table is passed, so these exceptions carry no font modifier.
    TWordExpCharDiff exception;
    exception.Compute(textStyles, drawStyles, paraStyleNumber, charStyleNumber);
    return TryAdd(exception, startFc, endFc);
}

bool TWordExpPapPage::TryAdd(CTextStyles* textStyles, CDrawStyleList* drawStyles, uint32_t startFc,
                             uint32_t endFc, int32_t paraStyleNumber, uint16_t istd) {
    TWordExpParaDiff exception;
    exception.Compute(textStyles, drawStyles, paraStyleNumber, istd);
    // On false the page is unchanged, and the same run can be offered to a fresh one.
    return TryAdd(exception, startFc, endFc);
}

} // namespace Word97
