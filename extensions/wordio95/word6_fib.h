// The header of a Word 6 or Word 95 document: the 682 bytes at the start of its "WordDocument"
// stream, which give the format, the character counts of the text parts and, for every table of
// the document, the position (fc) and byte length (lcb) at which it is stored. The import reads
// and checks it before anything else; the export keeps its lengths in `Word6ExportFib`, lays the
// tables out on 512-byte pages from them and writes the header last, at position 0.
#pragma once

#include <cstddef>
#include <cstdint>

class TStream;

namespace Word6 {

// The module's failures.
constexpr int32_t kWord6ErrorNotWord6 = static_cast<int32_t>(0x81B3F018);
constexpr int32_t kWord6ErrorDamaged = static_cast<int32_t>(0x81B3F028);
constexpr int32_t kWord6ErrorResource = static_cast<int32_t>(0x81B3F038);
constexpr int32_t kWord6ErrorNoStream = static_cast<int32_t>(0x81B3F058);
constexpr int32_t kWord6ErrorEncrypted = static_cast<int32_t>(0x803548A8);

constexpr uint16_t kWord6Ident = 0xA5DC;
// Documents whose text keeps every character in two bytes.
constexpr uint16_t kWord6IdentWide = 0xA697;
// The oldest format the translator offers to open, and the oldest the reader accepts.
constexpr int16_t kWord6LeastRecognisedNFib = 99;
constexpr int16_t kWord6LeastNFib = 63;
constexpr int16_t kWord6ExportNFib = 103;
constexpr int16_t kWord6ExportLid = 0x409;
constexpr uint32_t kWord6ExportFcMin = 0x300;
constexpr uint16_t kWord6MacCharset = 0x100; // chse of documents in the Macintosh set

constexpr uint8_t kFibLowComplex = 0x04;
constexpr uint8_t kFibLowHasPic = 0x08;
constexpr uint8_t kFibHighEncrypted = 0x01;

constexpr uint32_t kWord6PageBytes = 512;
constexpr int32_t kWord6FibBytes = 682;

// Packed: every field stands at its offset in the stream (several 32-bit fields on 2-byte
// boundaries). Read and written field by field, never as a block.
#pragma pack(push, 1)
struct Word6Fib {
    uint16_t wIdent = 0;
    int16_t nFib = 0;
    int16_t nProduct = 0;
    int16_t lid = 0;
    int16_t pnNext = 0;
    uint8_t flagsLow = 0;
    uint8_t flagsHigh = 0;
    uint16_t nFibBack = 0;
    int32_t lKey = 0;
    uint8_t envr = 0;
    uint8_t reserved = 0;
    uint16_t chse = 0;
    uint16_t chseTables = 0;
    uint32_t fcMin = 0;
    uint32_t fcMac = 0;
    uint32_t cbMac = 0;
    uint32_t fcSpare0 = 0;
    uint32_t fcSpare1 = 0;
    uint32_t fcSpare2 = 0;
    uint32_t fcSpare3 = 0;
    uint32_t ccpText = 0;
    uint32_t ccpFtn = 0;
    uint32_t ccpHdd = 0;
    uint32_t ccpMcr = 0;
    uint32_t ccpAtn = 0;
    uint32_t ccpEdn = 0;
    uint32_t ccpTxbx = 0;
    uint32_t ccpHdrTxbx = 0;
    uint32_t ccpSpare2 = 0;
    uint32_t fcStshfOrig = 0;
    int32_t lcbStshfOrig = 0;
    uint32_t fcStshf = 0;
    int32_t lcbStshf = 0;
    uint32_t fcPlcffndRef = 0;
    int32_t lcbPlcffndRef = 0;
    uint32_t fcPlcffndTxt = 0;
    int32_t lcbPlcffndTxt = 0;
    uint32_t fcPlcfandRef = 0;
    int32_t lcbPlcfandRef = 0;
    uint32_t fcPlcfandTxt = 0;
    int32_t lcbPlcfandTxt = 0;
    uint32_t fcPlcfsed = 0;
    int32_t lcbPlcfsed = 0;
    uint32_t fcPlcfpad = 0;
    int32_t lcbPlcfpad = 0;
    uint32_t fcPlcfphe = 0;
    int32_t lcbPlcfphe = 0;
    uint32_t fcSttbfglsy = 0;
    int32_t lcbSttbfglsy = 0;
    uint32_t fcPlcfglsy = 0;
    int32_t lcbPlcfglsy = 0;
    uint32_t fcPlcfhdd = 0;
    int32_t lcbPlcfhdd = 0;
    uint32_t fcPlcfbteChpx = 0;
    int32_t lcbPlcfbteChpx = 0;
    uint32_t fcPlcfbtePapx = 0;
    int32_t lcbPlcfbtePapx = 0;
    uint32_t fcPlcfsea = 0;
    int32_t lcbPlcfsea = 0;
    uint32_t fcSttbfffn = 0;
    int32_t lcbSttbfffn = 0;
    uint32_t fcPlcffldMom = 0;
    int32_t lcbPlcffldMom = 0;
    uint32_t fcPlcffldHdr = 0;
    int32_t lcbPlcffldHdr = 0;
    uint32_t fcPlcffldFtn = 0;
    int32_t lcbPlcffldFtn = 0;
    uint32_t fcPlcffldAtn = 0;
    int32_t lcbPlcffldAtn = 0;
    uint32_t fcPlcffldMcr = 0;
    int32_t lcbPlcffldMcr = 0;
    uint32_t fcSttbfbkmk = 0;
    int32_t lcbSttbfbkmk = 0;
    uint32_t fcPlcfbkf = 0;
    int32_t lcbPlcfbkf = 0;
    uint32_t fcPlcfbkl = 0;
    int32_t lcbPlcfbkl = 0;
    uint32_t fcCmds = 0;
    int32_t lcbCmds = 0;
    uint32_t fcPlcmcr = 0;
    int32_t lcbPlcmcr = 0;
    uint32_t fcSttbfmcr = 0;
    int32_t lcbSttbfmcr = 0;
    uint32_t fcPrDrvr = 0;
    int32_t lcbPrDrvr = 0;
    uint32_t fcPrEnvPort = 0;
    int32_t lcbPrEnvPort = 0;
    uint32_t fcPrEnvLand = 0;
    int32_t lcbPrEnvLand = 0;
    uint32_t fcWss = 0;
    int32_t lcbWss = 0;
    uint32_t fcDop = 0;
    int32_t lcbDop = 0;
    uint32_t fcSttbfAssoc = 0;
    int32_t lcbSttbfAssoc = 0;
    uint32_t fcClx = 0;
    int32_t lcbClx = 0;
    uint32_t fcPlcfpgdFtn = 0;
    int32_t lcbPlcfpgdFtn = 0;
    uint32_t fcAutosaveSource = 0;
    int32_t lcbAutosaveSource = 0;
    uint32_t fcGrpStAtnOwners = 0;
    int32_t lcbGrpStAtnOwners = 0;
    uint32_t fcSttbfAtnbkmk = 0;
    int32_t lcbSttbfAtnbkmk = 0;
    uint16_t wSpare4Fib = 0;
    uint16_t pnChpFirst = 0;
    uint16_t pnPapFirst = 0;
    uint16_t cpnBteChp = 0;
    uint16_t cpnBtePap = 0;
    uint32_t fcPlcfdoaMom = 0;
    int32_t lcbPlcfdoaMom = 0;
    uint32_t fcPlcfdoaHdr = 0;
    int32_t lcbPlcfdoaHdr = 0;
    uint32_t fcUnused1 = 0;
    int32_t lcbUnused1 = 0;
    uint32_t fcUnused2 = 0;
    int32_t lcbUnused2 = 0;
    uint32_t fcPlcfAtnbkf = 0;
    int32_t lcbPlcfAtnbkf = 0;
    uint32_t fcPlcfAtnbkl = 0;
    int32_t lcbPlcfAtnbkl = 0;
    uint32_t fcPms = 0;
    int32_t lcbPms = 0;
    uint32_t fcFormFldSttbf = 0;
    int32_t lcbFormFldSttbf = 0;
    uint32_t fcPlcfendRef = 0;
    int32_t lcbPlcfendRef = 0;
    uint32_t fcPlcfendTxt = 0;
    int32_t lcbPlcfendTxt = 0;
    uint32_t fcPlcffldEdn = 0;
    int32_t lcbPlcffldEdn = 0;
    uint32_t fcPlcfpgdEdn = 0;
    int32_t lcbPlcfpgdEdn = 0;
    uint32_t fcUnused3 = 0;
    int32_t lcbUnused3 = 0;
    uint32_t fcSttbfRMark = 0;
    int32_t lcbSttbfRMark = 0;
    uint32_t fcSttbfCaption = 0;
    int32_t lcbSttbfCaption = 0;
    uint32_t fcSttbfAutoCaption = 0;
    int32_t lcbSttbfAutoCaption = 0;
    uint32_t fcPlcfwkb = 0;
    int32_t lcbPlcfwkb = 0;
    uint32_t fcUnused4 = 0;
    int32_t lcbUnused4 = 0;
    uint32_t fcPlcftxbxTxt = 0;
    int32_t lcbPlcftxbxTxt = 0;
    uint32_t fcPlcffldTxbx = 0;
    int32_t lcbPlcffldTxbx = 0;
    uint32_t fcPlcfHdrtxbxTxt = 0;
    int32_t lcbPlcfHdrtxbxTxt = 0;
    uint32_t fcPlcffldHdrTxbx = 0;
    int32_t lcbPlcffldHdrTxbx = 0;
    uint32_t fcStwUser = 0;
    int32_t lcbStwUser = 0;
    uint32_t fcSttbttmbd = 0;
    int32_t lcbSttbttmbd = 0;
    uint32_t fcUnused5 = 0;
    int32_t lcbUnused5 = 0;
    uint32_t fcPgdMother = 0;
    int32_t lcbPgdMother = 0;
    uint32_t fcBkdMother = 0;
    int32_t lcbBkdMother = 0;
    uint32_t fcPgdFtn = 0;
    int32_t lcbPgdFtn = 0;
    uint32_t fcBkdFtn = 0;
    int32_t lcbBkdFtn = 0;
    uint32_t fcPgdEdn = 0;
    int32_t lcbPgdEdn = 0;
    uint32_t fcBkdEdn = 0;
    int32_t lcbBkdEdn = 0;
    uint32_t fcSttbfIntlFld = 0;
    int32_t lcbSttbfIntlFld = 0;
    uint32_t fcRouteSlip = 0;
    int32_t lcbRouteSlip = 0;
    uint32_t fcSttbSavedBy = 0;
    int32_t lcbSttbSavedBy = 0;
    uint32_t fcSttbFnm = 0;
    int32_t lcbSttbFnm = 0;

    // Reads the 682 bytes at the stream's position; nothing is checked. A shorter stream ends
    // with the stream's end-of-data error.
    void Read(TStream& stream);
    // Writes every field at position 0 onwards; returns 682.
    int32_t Write(TStream& stream) const;

    bool Complex() const { return (flagsLow & kFibLowComplex) != 0; }
    bool Encrypted() const { return (flagsHigh & kFibHighEncrypted) != 0; }
};
#pragma pack(pop)
static_assert(sizeof(Word6Fib) == kWord6FibBytes);
static_assert(offsetof(Word6Fib, fcMin) == 0x18 && offsetof(Word6Fib, fcStshfOrig) == 0x58 &&
              offsetof(Word6Fib, fcDop) == 0x150 && offsetof(Word6Fib, wSpare4Fib) == 0x188 &&
              offsetof(Word6Fib, fcPlcfdoaMom) == 0x192 && offsetof(Word6Fib, lcbSttbFnm) == 0x2A6);

// The checks the import runs on a header it has read, in their order; the first that fails
// throws: no text, an encrypted document, a format older than the reader knows, and text or its
// end at or past the document's end.
void CheckWord6Fib(const Word6Fib& fib);
// Whether the text is located through the piece table (at fcClx) rather than read as one run of
// characters from fcMin.
bool Word6TextHasPieces(const Word6Fib& fib);
// Whether the stream starts as a document the translator offers to open: wIdent 0xA5DC and nFib
// 99 or later. Any error while reading answers no.
bool RecognizeWord6Stream(TStream& stream);

// The header as the export keeps it: the header and the lengths of the parts written so far,
// from which the layout pass computes the position of every table.
struct Word6ExportFib {
    Word6Fib fib;
    uint32_t textLength = 0;
    uint32_t footnoteTextLength = 0;
    uint32_t sectionCount = 1;
    uint8_t hasPictures = 0;
    uint32_t pictureBlockLength = 0;
    uint16_t chpxPageCount = 0;
    uint32_t chpxFirstPageFc = 0;
    uint16_t papxPageCount = 0;
    uint32_t papxFirstPageFc = 0;
    uint32_t styleSheetLength = 0;
    uint32_t footnoteRefTableLength = 0;
    uint32_t footnoteTextTableLength = 0;
    uint32_t sectionPropertyLength = 0;
    uint32_t chpxBinTableLength = 0;
    uint32_t papxBinTableLength = 0;
    uint32_t fontTableLength = 0;
    uint32_t printerDriverLength = 0;
    uint32_t dopLength = 0;

    // All zero, sectionCount 1, the export defaults and one layout pass.
    Word6ExportFib();
    // The export's header values; every other header field 0. The lengths are kept.
    void SetDefaults();
    // Recomputes every position and derived length from the current lengths.
    void UpdateLayout();
};

} // namespace Word6
