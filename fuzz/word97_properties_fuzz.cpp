// Word 97 property data as a document file brings it: the first byte chooses what the rest is.
// 0 a character modifier list, applied on top of a reference record taken from the list too;
// 1 a paragraph, section and table modifier list, with the rest as the data stream of huge
// paragraph exceptions; 2 a style sheet of a table stream, with the version in the next two
// bytes; 3 a formatted disk page of runs and of paragraphs. Bad structure may throw the
// module's status; nothing may crash, hang or grow without bound.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "extensions/wordio97/sprm_table.h"
#include "extensions/wordio97/word_char_props.h"
#include "extensions/wordio97/word_para_props.h"
#include "extensions/wordio97/word_style_sheet.h"

namespace {

using namespace Word97;

void Characters(const uint8_t* data, size_t size) {
    CWordCharacterStyle style;
    const size_t half = size / 2;
    style.ApplySprms(uint16_t(half), data, nullptr);
    style.reference = style.current;
    style.current.Reset();
    style.ApplySprms(uint16_t(size - half), data + half, nullptr);
    TWordCharProps combined;
    combined.Reset();
    combined.Combine(style.reference, style.current);
    combined.Overlay(style.current);
}

void Paragraphs(const uint8_t* data, size_t size) {
    const size_t listSize = std::min<size_t>(size, 0xFFFF);
    TPtrStream dataStream(const_cast<uint8_t*>(data), int32_t(size), false);
    CWordParagraphStyle style;
    style.ApplySprms(uint16_t(listSize), data, &dataStream);
    CWordParagraphStyle derived;
    derived.ApplySprms(uint16_t(listSize / 2), data + listSize / 2, nullptr);
    derived.InheritFrom(style.props);
    if (style.props.tap.itcMac > kMaxCells || style.props.pap.itbdMac > kMaxTabs) __builtin_trap();
}

void StyleSheet(const uint8_t* data, size_t size) {
    if (size < 3) return;
    const uint16_t nFib = Get16(data);
    const int fonts = data[2];
    CWordStyleSheet sheet(data + 3, size - 3, nFib, 720, fonts, 0, 0);
    TWordParaProps para;
    TWordCharProps chp;
    para.Reset();
    chp.Reset();
    for (int istd = -1; istd <= int(sheet.SlotCount()) && istd < 64; ++istd) {
        (void)sheet.ParaStyleIndex(istd);
        (void)sheet.CharStyleIndex(istd);
        sheet.GetParaRecord(istd, para);
        sheet.GetCharRecord(istd, chp);
        sheet.GetCharRecordPlain(istd, chp);
    }
    sheet.GetCharRecord(kIstdNil, chp);
}

void Pages(const uint8_t* data, size_t size) {
    uint8_t page[kFkpSize] = {};
    std::memcpy(page, data, std::min(size, kFkpSize));
    uint8_t out[kFkpSize];
    for (int index = 0; index < 256; ++index) {
        const int chpx = ChpxLength(page, index);
        if (chpx < 0 || size_t(chpx) > kFkpSize) __builtin_trap();
        ChpxCopy(page, index, chpx, out);
        const int papx = PapxLength(page, index);
        if (papx < 0 || size_t(papx) > kFkpSize) __builtin_trap();
        PapxCopy(page, index, papx, out);
        (void)PapxIstd(page, index);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const uint8_t* rest = data + 1;
    const size_t restSize = size - 1;
    try {
        switch (data[0] & 3) {
        case 0:
            Characters(rest, std::min<size_t>(restSize, 0x1FFFE));
            break;
        case 1:
            Paragraphs(rest, restSize);
            break;
        case 2:
            StyleSheet(rest, restSize);
            break;
        default:
            Pages(rest, restSize);
            break;
        }
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
