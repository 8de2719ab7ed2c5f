#include "extensions/wordio95/word6_fib.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"

#include <cstring>

namespace Word6 {

namespace {

// The header as runs of like fields in file order: where each run starts, the width of its
// fields and how many there are.
struct TFieldRun {
    uint16_t offset;
    uint8_t width;
    uint8_t count;
};
constexpr TFieldRun kFibRuns[] = {
    {0x000, 2, 5},  // wIdent .. pnNext
    {0x00A, 1, 2},  // the two flag bytes
    {0x00C, 2, 1},  // nFibBack
    {0x00E, 4, 1},  // lKey
    {0x012, 1, 2},  // envr, reserved
    {0x014, 2, 2},  // chse, chseTables
    {0x018, 4, 92}, // fcMin .. lcbSttbfAtnbkmk
    {0x188, 2, 5},  // wSpare4Fib .. cpnBtePap
    {0x192, 4, 70}, // fcPlcfdoaMom .. lcbSttbFnm
};

constexpr uint32_t Pages(uint32_t bytes) {
    return bytes / kWord6PageBytes + (bytes % kWord6PageBytes ? 1 : 0);
}

// Bytes of a section table and of a bin table per entry, and their closing position.
constexpr uint32_t kSedEntryBytes = 16;
constexpr uint32_t kBinTableEntryBytes = 6;
constexpr uint32_t kTablePositionBytes = 4;
// The section properties stand after the text and its closing mark.
constexpr uint32_t kSectionGapBytes = 2;

} // namespace

void Word6Fib::Read(TStream& stream) {
    auto* bytes = reinterpret_cast<uint8_t*>(this);
    for (const TFieldRun& run : kFibRuns) {
        if (run.width == 1) {
            for (int i = 0; i < run.count; ++i)
                bytes[run.offset + i] = stream.ReadByte();
        } else {
            stream.ReadSexed(run.count, run.width, bytes + run.offset);
        }
    }
}

int32_t Word6Fib::Write(TStream& stream) const {
    stream.SetPos(0);
    const auto* bytes = reinterpret_cast<const uint8_t*>(this);
    for (const TFieldRun& run : kFibRuns) {
        for (int i = 0; i < run.count; ++i) {
            const uint8_t* at = bytes + run.offset + i * run.width;
            if (run.width == 1) {
                stream.WriteByte(*at);
            } else if (run.width == 2) {
                uint16_t v;
                std::memcpy(&v, at, sizeof v);
                stream << v;
            } else {
                uint32_t v;
                std::memcpy(&v, at, sizeof v);
                stream << v;
            }
        }
    }
    return kWord6FibBytes;
}

void CheckWord6Fib(const Word6Fib& fib) {
    if (fib.ccpText == 0) ThrowError(kWord6ErrorDamaged);
    if (fib.Encrypted()) ThrowError(kWord6ErrorEncrypted);
    if (fib.nFib < kWord6LeastNFib) ThrowError(kWord6ErrorDamaged);
    if (fib.fcMin >= fib.cbMac) ThrowError(kWord6ErrorDamaged);
    if (fib.fcMac >= fib.cbMac) ThrowError(kWord6ErrorDamaged);
}

bool Word6TextHasPieces(const Word6Fib& fib) {
    return fib.Complex() || fib.lcbClx > 0;
}

bool RecognizeWord6Stream(TStream& stream) {
    try {
        stream.SetSex(false);
        stream.SetPos(0);
        uint16_t ident = 0, nFib = 0;
        stream >> ident >> nFib;
        return ident == kWord6Ident && nFib >= uint16_t(kWord6LeastRecognisedNFib);
    } catch (CException* e) {
        e->Release(); // a stream too short or unreadable is no such document
        return false;
    }
}

Word6ExportFib::Word6ExportFib() {
    SetDefaults();
    UpdateLayout();
}

void Word6ExportFib::SetDefaults() {
    fib = Word6Fib{};
    fib.wIdent = kWord6Ident;
    fib.nFib = kWord6ExportNFib;
    fib.lid = kWord6ExportLid;
    fib.fcMin = kWord6ExportFcMin;
}

void Word6ExportFib::UpdateLayout() {
    Word6Fib& f = fib;
    uint32_t textEnd = f.fcMin + textLength;
    if (footnoteTextLength > 0) textEnd += footnoteTextLength + 1;
    const uint32_t sectionsEnd = textEnd + sectionPropertyLength + kSectionGapBytes;
    chpxFirstPageFc = kWord6PageBytes * (Pages(sectionsEnd) + Pages(pictureBlockLength));
    papxFirstPageFc = chpxFirstPageFc + kWord6PageBytes * chpxPageCount;
    const uint32_t tablesStart = papxFirstPageFc + kWord6PageBytes * papxPageCount;

    f.fcStshfOrig = f.fcStshf = tablesStart;
    f.lcbStshfOrig = f.lcbStshf = int32_t(styleSheetLength);
    f.fcPlcffndRef = f.fcStshf + styleSheetLength;
    f.lcbPlcffndRef = int32_t(footnoteRefTableLength);
    f.fcPlcffndTxt = f.fcPlcffndRef + footnoteRefTableLength;
    f.lcbPlcffndTxt = int32_t(footnoteTextTableLength);
    f.fcPlcfandRef = f.fcPlcfandTxt = f.fcPlcfsed = f.fcPlcffndTxt + footnoteTextTableLength;
    f.lcbPlcfsed = int32_t(kSedEntryBytes * sectionCount + kTablePositionBytes);
    chpxBinTableLength = kBinTableEntryBytes * chpxPageCount + kTablePositionBytes;
    papxBinTableLength = kBinTableEntryBytes * papxPageCount + kTablePositionBytes;
    f.fcPlcfpad = f.fcPlcfphe = f.fcSttbfglsy = f.fcPlcfglsy = f.fcPlcfhdd = f.fcPlcfbteChpx =
        f.fcPlcfsed + uint32_t(f.lcbPlcfsed);
    f.lcbPlcfbteChpx = int32_t(chpxBinTableLength);
    f.fcPlcfbtePapx = f.fcPlcfbteChpx + chpxBinTableLength;
    f.lcbPlcfbtePapx = int32_t(papxBinTableLength);
    f.fcPlcfsea = f.fcSttbfffn = f.fcPlcfbtePapx + papxBinTableLength;
    f.lcbSttbfffn = int32_t(fontTableLength);
    const uint32_t afterFonts = f.fcSttbfffn + fontTableLength;
    f.fcPlcffldMom = f.fcPlcffldHdr = f.fcPlcffldFtn = f.fcPlcffldAtn = f.fcPlcffldMcr =
        f.fcSttbfbkmk = f.fcPlcfbkf = f.fcPlcfbkl = f.fcCmds = f.fcPlcmcr = f.fcSttbfmcr =
            f.fcPrDrvr = afterFonts;
    f.lcbPrDrvr = int32_t(printerDriverLength);
    f.fcPrEnvPort = f.fcPrEnvLand = f.fcWss = f.fcDop = f.fcPrDrvr + printerDriverLength;
    f.lcbDop = int32_t(dopLength);
    f.fcMac = textEnd;
    f.cbMac = f.fcDop + dopLength;
    f.ccpText = textLength;
    f.ccpFtn = footnoteTextLength;
    f.cpnBteChp = chpxPageCount;
    f.cpnBtePap = papxPageCount;
    f.pnChpFirst = f.pnPapFirst = 0;
    f.fcSttbfAssoc = f.fcClx = f.fcPlcfpgdFtn = f.fcAutosaveSource = f.fcGrpStAtnOwners =
        f.fcSttbfAtnbkmk = 0;
    // Every fc from fcPlcfdoaMom to the end: the 35 pairs of the header's last run.
    auto* pairs = reinterpret_cast<uint8_t*>(&f) + offsetof(Word6Fib, fcPlcfdoaMom);
    for (size_t at = 0; at < kWord6FibBytes - offsetof(Word6Fib, fcPlcfdoaMom); at += 8)
        std::memset(pairs + at, 0, sizeof(uint32_t));
    if (hasPictures) f.flagsLow = kFibLowHasPic;
}

} // namespace Word6
