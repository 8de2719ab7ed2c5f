#include "extensions/wordio97/word97_export_sections.h"

#include "core/kernel/stream.h"
#include "extensions/wordio97/word_stream_writing.h"
#include "extensions/wordio97/word97_export_diffs.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"

#include <algorithm>

namespace Word97 {

namespace {

constexpr uint16_t kSprmSBkc = 0x3009, kSprmSCcolumns = 0x500B, kSprmSDxaColumns = 0x900C,
                   kSprmSXaPage = 0xB01F, kSprmSYaPage = 0xB020;
// Page sizes a section can name, twips.
constexpr int32_t kLargestPageTwips = 31680;
constexpr uint8_t kBkcContinuous = 0;


} // namespace

bool TWordExpSectionDiff::Compute(CTextStyles* textStyles, int32_t paraStyleNumber,
                                  const TWordExpSectionDiff& previous) {
    Reset();
    CStyle* style = textStyles && paraStyleNumber >= 1 ? textStyles->StyleAt(paraStyleNumber, 0)
                                                       : nullptr;
    if (!style || !style->IsA(kCParaStyleClassTag)) {
        bkc = kBkcContinuous;
    } else {
        const TRParaProp* info = static_cast<CParaStyle*>(style)->GetStyleInfo(0);
        const int32_t columns = info ? std::max<int32_t>(1, info->columns) : 1;
        const int32_t gap = info ? WordExpTwips(info->columnGap) : 0;
        bkc = kBkcContinuous;
        set |= kSetBkc;
        cb += 3;
        if (columns - 1 != ccolM1) {
            ccolM1 = static_cast<uint16_t>(columns - 1);
            set |= kSetCcolM1;
            cb += 4;
        }
        if (gap != dxaColumns) {
            dxaColumns = std::clamp<int32_t>(gap, 0, 0x7FFF);
            set |= kSetDxaColumns;
            cb += 4;
        }
    }
    return ccolM1 != previous.ccolM1 || dxaColumns != previous.dxaColumns ||
           bkc != previous.bkc;
}

void TWordExpSectionDiff::SetPageSize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || (set & kSetPage)) return;
    xaPage = static_cast<uint16_t>(std::min(width, kLargestPageTwips));
    yaPage = static_cast<uint16_t>(std::min(height, kLargestPageTwips));
    set |= kSetPage;
    cb += 8;
}

int32_t TWordExpSectionDiff::Write(TStream* stream) const {
    Put16(stream, cb);
    if (set & kSetBkc) {
        Put16(stream, kSprmSBkc);
        stream->WriteByte(bkc);
    }
    if (set & kSetCcolM1) {
        Put16(stream, kSprmSCcolumns);
        Put16(stream, ccolM1);
    }
    if (set & kSetDxaColumns) {
        Put16(stream, kSprmSDxaColumns);
        Put16(stream, static_cast<uint16_t>(dxaColumns));
    }
    if (set & kSetPage) {
        Put16(stream, kSprmSXaPage);
        Put16(stream, xaPage);
        Put16(stream, kSprmSYaPage);
        Put16(stream, yaPage);
    }
    return 2 + cb;
}

void CSED::Reset() {
    cpStarts.clear();
    sepxPositions.clear();
    lastCp = 0;
}

void CSED::Add(int32_t cpStart, int32_t last, uint32_t fcSepx) {
    cpStarts.push_back(cpStart);
    sepxPositions.push_back(fcSepx);
    lastCp = last;
}

int32_t CSED::Write(TStream* stream) const {
    for (const int32_t cp : cpStarts)
        Put32(stream, static_cast<uint32_t>(cp));
    Put32(stream, static_cast<uint32_t>(lastCp));
    // Each descriptor: fn, fcSepx, fnMpr, fcMpr.
    for (const uint32_t fc : sepxPositions) {
        Put16(stream, 0);
        Put32(stream, fc);
        Put16(stream, 0);
        Put32(stream, 0);
    }
    return Size();
}

} // namespace Word97
