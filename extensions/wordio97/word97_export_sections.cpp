/*
 * Turns the column settings of paragraph styles and the page of the layout into Word section
 * properties. WordExpPageSetupOf reads the page size and the body frame; Compute fills a section
 * from a style, SetPage adds the page, and Write puts out the modifiers that the flags in `set`
 * name. Compute starts with a reset, so SetPage has to come after it and before Write. The byte
 * count `cb` grows along with the flags and is written first, so the two must stay in step. CSED
 * gathers the position of each SEPX and writes the closing table.
 */
#include "extensions/wordio97/word97_export_sections.h"

#include "components/component_list/component_list.h"
#include "core/kernel/stream.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/lists/fixed_list.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_object.h"
#include "layout/chains/pipeline.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/pages.h"
#include "storage/documents/mivo_document.h"
#include "extensions/wordio97/word_stream_writing.h"
#include "extensions/wordio97/word97_export_diffs.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace Word97 {

namespace {

// The operand of sprmSBkc is one byte and that of the other two is two bytes, so with their
// opcodes they add 3 and 4 to cb.
constexpr uint16_t kSprmSBkc = 0x3009, kSprmSCcolumns = 0x500B, kSprmSDxaColumns = 0x900C;
// sprmSXaPage, sprmSYaPage, sprmSDxaLeft, sprmSDxaRight, sprmSDyaTop, sprmSDyaBottom.
constexpr uint16_t kPageSprms[6] = {0xB01F, 0xB020, 0xB021, 0xB022, 0x9023, 0x9024};
// Page sizes a section can name, twips.
constexpr int32_t kLargestPageTwips = 31680;
constexpr uint8_t kBkcContinuous = 0;

// 16.16 points (a difference of two may pass 32 bits) in twips, rounded, within 32 bits.
int32_t Twips(int64_t points) {
    // Half a unit is added before the shift to round to the nearest: 612 points, held as 612 x
    // 65536, give 12240. The clamp comes before the cast, so a very large value stops at the limit
    // and does not wrap round.
    return static_cast<int32_t>(
        std::clamp<int64_t>((points * 20 + 0x8000) >> 16, INT32_MIN, INT32_MAX));
}

// The frame at the head of a text chain; its contents frame (inside its border and inner
// margins) is where the text stands.
bool ChainHeadFrame(CObject* chain, TRect* frame) {
    if (!CObject::IsA(chain, kCPipelineClassTag)) return false;
    auto* pipeline = static_cast<CPipeline*>(chain);
    TAddress container;
    TToken token;
    if (pipeline->Head() < 1 || !pipeline->GetAt(pipeline->Head(), &container, nullptr, false) ||
        !pipeline->GetContainerToken(container, &token))
        return false;
    auto* drawing = dynamic_cast<CDrawContents*>(token.Object());
    const TValue* code = token.PartCode();
    if (!drawing || !code) return false;
    // A tenant's part names its container object without naming a part of it: the object's
    // index is what counts.
    int32_t index = 0;
    int16_t part = 0;
    uint16_t subPart = 0;
    drawing->ResolvePartCode(code, &index, &part, &subPart);
    TDrawObjHeader head{};
    if (index < 1 || !drawing->ObjectHead(index, &head)) return false;
    *frame = drawing->ContentsFrame(index, head);
    // A frame without area does not count, so BodyFrameOf goes on to the next chain.
    return frame->right > frame->left && frame->bottom > frame->top;
}

// The body of the layout: the frame its master pages start their chain in, or, in a layout
// without one, the frame that starts the first chain of the document (a new layout's frame).
bool BodyFrameOf(CComponentList* list, CPages* pages, TRect* frame) {
    CMasterPages* masters = pages->DocumentMasterPages();
    CFixedItemList* chains = masters ? masters->SubChains() : nullptr;
    for (int32_t i = 1; chains && i <= chains->Count(); ++i)
        if (ChainHeadFrame(TAddress(chains->At(i), 0).Object(), frame)) return true;
    for (int32_t i = 1; i <= list->Count(); ++i)
        if (list->ComponentValid(i) &&
            ChainHeadFrame(list->ComponentItemAt(i).ClusterHead(), frame))
            return true;
    return false;
}

// The upper limit of 31680 is below 32767, so the cast to 16 bits loses nothing.
int16_t MarginTwips(int32_t twips) {
    return static_cast<int16_t>(std::clamp<int32_t>(twips, 0, kLargestPageTwips));
}

} // namespace

TWordExpPageSetup WordExpPageSetupOf(CMivoDocument* document) {
    TWordExpPageSetup setup;
    auto* list = document ? dynamic_cast<CComponentList*>(document->ComponentList()) : nullptr;
    CPages* pages = nullptr;
    for (int32_t i = 1; list && !pages && i <= list->Count(); ++i)
        if (list->ComponentValid(i))
            pages = dynamic_cast<CPages*>(list->ComponentItemAt(i).ClusterHead());
    if (!pages) return setup;
    const TPoint size = pages->DefaultPageSize();
    // Without a usable size the setup stays at zero, which WriteWordExpPageSprms takes as no page
    // at all.
    if (size.x <= 0 || size.y <= 0) return setup;
    setup.width = std::min(Twips(size.x), kLargestPageTwips);
    setup.height = std::min(Twips(size.y), kLargestPageTwips);
    TRect body;
    if (!BodyFrameOf(list, pages, &body)) return setup;
    // A frame reaching past the page's edge leaves no margin there.
    setup.hasMargins = true;
    setup.left = MarginTwips(Twips(body.left));
    setup.top = MarginTwips(Twips(body.top));
    // Right and bottom are distances from the far edges: a page 612 points wide with a body ending
    // at 522 leaves 90 points, or 1800 twips.
    setup.right = MarginTwips(Twips(int64_t{size.x} - body.right));
    setup.bottom = MarginTwips(Twips(int64_t{size.y} - body.bottom));
    return setup;
}

// The flags mark what differs from the reset values, the answer what differs from `previous`.
// Three columns with a gap of 720 twips give ccolM1 2, dxaColumns 720 and cb 3 + 4 + 4 = 11.
// Against a freshly reset `previous` the answer is true whatever the style, since bkc is 0 here
// and 2 there.
bool TWordExpSectionDiff::Compute(CTextStyles* textStyles, int32_t paraStyleNumber,
                                  const TWordExpSectionDiff& previous) {
    Reset();
    CStyle* style =
        textStyles && paraStyleNumber >= 1 ? textStyles->StyleAt(paraStyleNumber, 0) : nullptr;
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
            // The operand is written as 16 bits; the clamp keeps it within 0 to 32767.
            dxaColumns = std::clamp<int32_t>(gap, 0, 0x7FFF);
            set |= kSetDxaColumns;
            cb += 4;
        }
    }
    return ccolM1 != previous.ccolM1 || dxaColumns != previous.dxaColumns || bkc != previous.bkc;
}

int32_t WriteWordExpPageSprms(TStream* stream, const TWordExpPageSetup& page,
                              const uint16_t (&opcodes)[6], int opcodeBytes) {
    if (page.width <= 0 || page.height <= 0) return 0;
    const int32_t values[6] = {page.width, page.height, page.left,
                               page.right, page.top,    page.bottom};
    const int count = page.hasMargins ? 6 : 2;
    // A null stream skips the loop but not the count, so SetPage learns the size from the same
    // code that later writes the bytes. With two-byte opcodes that is 6 x 4 = 24 with margins and
    // 2 x 4 = 8 without.
    for (int k = 0; stream && k < count; ++k) {
        if (opcodeBytes == 1)
            stream->WriteByte(static_cast<uint8_t>(opcodes[k]));
        else
            Put16(stream, opcodes[k]);
        Put16(stream, static_cast<uint16_t>(values[k]));
    }
    return count * (opcodeBytes + 2);
}

void TWordExpSectionDiff::SetPage(const TWordExpPageSetup& setup) {
    // A second call is ignored; otherwise the page's bytes would be counted twice in cb while
    // Write puts them out once.
    if (set & kSetPage) return;
    const int32_t bytes = WriteWordExpPageSprms(nullptr, setup, kPageSprms, 2);
    if (bytes == 0) return;
    page = setup;
    set |= kSetPage;
    // At most 3 + 4 + 4 + 24 = 35 bytes come together, well within the 8 bits of cb.
    cb = static_cast<uint8_t>(cb + bytes);
}

int32_t TWordExpSectionDiff::Write(TStream* stream) const {
    // cb leaves out its own two bytes. Each flag tested below has to match an amount added to cb
    // in Compute or SetPage, or a reader would lose its place.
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
    if (set & kSetPage) WriteWordExpPageSprms(stream, page, kPageSprms, 2);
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
    // Each call replaces the end, so sections have to be added in text order for the last one to
    // close the table.
    lastCp = last;
}

int32_t CSED::Write(TStream* stream) const {
    for (const int32_t cp : cpStarts)
        Put32(stream, static_cast<uint32_t>(cp));
    // There is one more position than sections: for two sections 3 x 4 bytes of positions and 2 x
    // 12 of descriptors make the 36 bytes of Size().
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
