/*
 * Rewrites a Word 6 document stream as the main, table and data streams the Word 97 reader takes.
 * A copy of the old bytes follows a zeroed area that becomes the new header, so text positions
 * mostly just shift. The header is read first and text converted next, because piece and run
 * positions depend on both; then each table is reshaped and named in the header by position and
 * length. Tables go to the table stream, pages of runs and section properties to the end of the
 * main stream, pictures to the data stream. Tables are parsed from the untouched input.
 */
#include "extensions/wordio95/word6_as_word97.h"

#include "extensions/wordio95/word6_fib.h"
#include "extensions/wordio95/word6_fkp.h"
#include "extensions/wordio95/word6_font_entry.h"
#include "extensions/wordio95/word6_sprm_translation.h"

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/unicode_conversion.h"
#include "text/encodings/script_manager.h"
#include "text/encodings/font_name_suffix.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace Word6 {

namespace {

using Word97::TWord97Streams;

// Where the Word 97 reader finds its header fields and table pairs.
constexpr uint32_t kFib97Bytes = 898;
constexpr uint16_t kWord97Ident = 0xA5EC;
constexpr uint32_t kFib97NFib = 0x02;
constexpr uint32_t kFib97Lid = 0x06;
constexpr uint32_t kFib97Flags = 0x0A;
constexpr uint32_t kFib97Chs = 0x14;
constexpr uint32_t kFib97ChsTables = 0x16;
constexpr uint32_t kFib97FcMin = 0x18;
constexpr uint32_t kFib97FcMac = 0x1C;
constexpr uint32_t kFib97CbMac = 0x40;
constexpr uint32_t kFib97Ccp = 0x4C;
constexpr uint32_t kFib97Stsh = 0xA2;
constexpr uint32_t kFib97FndRef = 0xAA;
constexpr uint32_t kFib97FndTxt = 0xB2;
constexpr uint32_t kFib97Sed = 0xCA;
constexpr uint32_t kFib97Hdd = 0xF2;
constexpr uint32_t kFib97BteChpx = 0xFA;
constexpr uint32_t kFib97BtePapx = 0x102;
constexpr uint32_t kFib97Ffn = 0x112;
constexpr uint32_t kFib97FldMom = 0x11A;
constexpr uint32_t kFib97FldHdr = 0x122;
constexpr uint32_t kFib97FldFtn = 0x12A;
constexpr uint32_t kFib97Dop = 0x192;
constexpr uint32_t kFib97Clx = 0x1A2;
constexpr uint32_t kFib97EndRef = 0x20A;
constexpr uint32_t kFib97EndTxt = 0x212;
constexpr uint32_t kFib97FldEdn = 0x21A;
constexpr uint16_t kFib97Complex = 0x0004;
// Marks a piece of 8-bit text. Such a piece stores twice its byte position with this bit set, so
// text at 0x800 is written as 0x40001000; 16-bit text stores the position itself.
constexpr uint32_t kFc8Bit = 0x40000000;

constexpr uint8_t kClxGrpprl = 1;
constexpr uint8_t kClxPieces = 2;
constexpr uint32_t kPcdBytes = 8;
constexpr uint32_t kWord6BteBytes = 6; // a 32-bit position and a 16-bit page number
// A 4-byte character position and a 12-byte descriptor for each section; one more position closes
// the table.
constexpr uint32_t kWord6SedEntryBytes = 16;
constexpr uint32_t kNoSepx = 0xFFFFFFFF;
constexpr uint32_t kPage = 512;
// The last byte of a page holds its run count, so it also bounds the property area from above.
constexpr int kRunCountAt = 511;
// With 1-byte entries, 101 runs take 4 * 102 + 101 = 509 bytes, which fits below the count byte;
// 102 runs would not.
constexpr int kMostCharRuns = 101;
constexpr int kMostParaRuns = 46;
// An offset byte and 12 bytes that stay zero here. A page holds at most 29 such runs: 4 * 30 + 13
// * 29 is 497 bytes, and a thirtieth run would bring it to 514.
constexpr size_t kWord97PapxEntryBytes = 13;
constexpr uint16_t kNFibWithStshiLength = 67;
constexpr uint16_t kOldStshiLength = 4;
// Nine 16-bit words, the size of the header array in WriteStyles.
constexpr uint16_t kWord97StshiLength = 18;
// The five 16-bit words that Style writes before the name; the two must change together.
constexpr uint16_t kWord97StdBaseLength = 10;
constexpr size_t kMostStyles = 4096;
constexpr size_t kFfnNameAt = 6;
// Keeps the entry's length byte in range: 64 characters give 39 + 2 * 65 = 169.
constexpr size_t kMostFontName = 64;
constexpr size_t kFfn97FixedBytes = 40;
constexpr uint16_t kMacCharset = 0x100;
constexpr uint8_t kMacUnitHigh = 16;
constexpr int kSgcParagraph = 1;
constexpr int kSgcCharacter = 2;
constexpr int kNoteSeparatorStories = 6;

// The Macintosh Roman characters of 0x80 to 0xFF.
constexpr char16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3,
    0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3,
    0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA,
    0x00BA, 0x2126, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE,
    0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// Joins the bytes itself, so it reads little-endian values at odd addresses and on a machine of
// either byte order.
uint16_t Get16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t Get32(const uint8_t* p) {
    return uint32_t(Get16(p)) | (uint32_t(Get16(p + 2)) << 16);
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, uint16_t(v));
    Put16(b, uint16_t(v >> 16));
}
// Overwrites in place and never grows the vector, so both bytes must already exist.
void Set16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    Set16(b, at, uint16_t(v));
    Set16(b, at + 2, uint16_t(v >> 16));
}
void PadTo(std::vector<uint8_t>& b, size_t multiple) {
    while (b.size() % multiple)
        b.push_back(0);
}

// One run of a bin table: its positions in the Word 97 stream and its stored properties.
struct TRun {
    // Positions already mapped by TextFc; `end` is the first one after the run.
    uint32_t fc = 0, end = 0;
    // When false, the page entry gets offset 0 and grpprl is not written. A paragraph with a style
    // but no modifiers has this true and grpprl empty.
    bool hasProperties = false;
    // Set for paragraph runs; it stays 0 for character runs.
    uint16_t istd = 0;
    std::vector<uint8_t> grpprl;
};

// The picture header: its fixed part up to the borders, which Word 97 stores in 32 bits each.
constexpr uint32_t kPicf6Bytes = 58;
// Ten bytes more than in Word 6: each of the four borders grows by 2 bytes, and 2 zero bytes close
// the header.
constexpr uint32_t kPicf97Bytes = 68;
constexpr uint32_t kPicfBordersAt = 46;
constexpr uint32_t kPicf6OriginAt = 54;
constexpr uint32_t kPicf97OriginAt = 62;
constexpr uint32_t kNoPicture = 0xFFFFFFFF;
// The pictures of a document lie in its stream, each once: their copies together take no more
// than twice the stream (and this slack), however often runs name them.
constexpr uint64_t kPictureSlackBytes = 0x10000;

// Holds the state of one conversion and serves for one Build, which moves the result out. It is
// also the picture lookup that ReadPageRuns hands to the translator of character properties, so
// the data stream can grow while runs are being read.
class TBuilder final : public IWord6PicturePlaces {
public:
    explicit TBuilder(const std::vector<uint8_t>& w6) : in(w6) {}

    // A picture of the Word 6 stream moves into the data stream with the header widened; one
    // whose header or data do not lie in the stream has no place.
    uint32_t PicturePlace(uint32_t fc) override {
        // A failure is remembered too, so a picture without a place is not examined again for the
        // next run that names it.
        if (const auto known = placed.find(fc); known != placed.end()) return known->second;
        uint32_t at = kNoPicture;
        if (Fits(fc, kPicf6Bytes)) {
            const uint8_t* picf = in.data() + fc;
            const uint32_t lcb = Get32(picf);
            const uint16_t cbHeader = Get16(picf + 4);
            // lcb counts the header as well, so it must not be below cbHeader, or the data length
            // would wrap round. A picture that would exceed the total budget is treated as one
            // without a place.
            if (cbHeader >= kPicf6Bytes && lcb >= cbHeader && Fits(fc, lcb) &&
                out.data.size() + lcb + kPicf97Bytes <= 2 * in.size() + kPictureSlackBytes) {
                PadTo(out.data, 2);
                at = uint32_t(out.data.size());
                // With lcb 1058 and a 58-byte header, 1000 bytes of data follow and the new total
                // is 1068. Header bytes beyond the first 58 are not carried over.
                const uint32_t data = lcb - cbHeader;
                Put32(out.data, data + kPicf97Bytes);
                Put16(out.data, uint16_t(kPicf97Bytes));
                // The two length fields take 6 bytes in both layouts, so the fields copied here
                // keep their offsets.
                out.data.insert(out.data.end(), picf + 6, picf + kPicfBordersAt);
                for (uint32_t side = 0; side < 4; ++side) {
                    uint16_t words[2];
                    Word6BorderAsWord97(Get16(picf + kPicfBordersAt + 2 * side), words);
                    Put16(out.data, words[0]);
                    Put16(out.data, words[1]);
                }
                out.data.insert(out.data.end(), picf + kPicf6OriginAt, picf + kPicf6OriginAt + 4);
                // The borders end at 62 and the origin at 66; this word brings the header to its
                // 68 bytes.
                Put16(out.data, 0);
                static_assert(kPicfBordersAt + 16 == kPicf97OriginAt);
                out.data.insert(out.data.end(), picf + cbHeader, picf + lcb);
            }
        }
        placed.emplace(fc, at);
        return at;
    }

    // The order matters. ReadHeader sets fib, wide and macText, on which the other steps rely;
    // WriteHeader needs the zeroed area to exist; WriteText sets textBase, which TextFc uses for
    // WritePieces and WriteBinTable. Steps that append to out.word must come before the closing
    // padding.
    TWord97Streams Build() {
        ReadHeader();
        out.word.assign(kWord6StreamShift, 0);
        out.word.insert(out.word.end(), in.begin(), in.end());
        out.hasTable0 = true;
        out.hasData = true;
        // 8-bit text is in its font's character set (a Macintosh document's is given in 16
        // bits, below).
        out.eightBitInFontCharset = !wide;
        WriteHeader();
        WriteText();
        WritePieces();
        WriteBinTable(false, fib.fcPlcfbteChpx, fib.lcbPlcfbteChpx, fib.cpnBteChp, kFib97BteChpx);
        WriteBinTable(true, fib.fcPlcfbtePapx, fib.lcbPlcfbtePapx, fib.cpnBtePap, kFib97BtePapx);
        WriteSections();
        // These tables are keyed by character positions, which count characters and not bytes, so
        // moving or widening the text does not change them.
        Copy(fib.fcPlcffldMom, fib.lcbPlcffldMom, kFib97FldMom);
        Copy(fib.fcPlcffldHdr, fib.lcbPlcffldHdr, kFib97FldHdr);
        Copy(fib.fcPlcffldFtn, fib.lcbPlcffldFtn, kFib97FldFtn);
        Copy(fib.fcPlcffldEdn, fib.lcbPlcffldEdn, kFib97FldEdn);
        Copy(fib.fcPlcffndRef, fib.lcbPlcffndRef, kFib97FndRef);
        Copy(fib.fcPlcffndTxt, fib.lcbPlcffndTxt, kFib97FndTxt);
        Copy(fib.fcPlcfendRef, fib.lcbPlcfendRef, kFib97EndRef);
        Copy(fib.fcPlcfendTxt, fib.lcbPlcfendTxt, kFib97EndTxt);
        WriteHeaderStories();
        Copy(fib.fcDop, fib.lcbDop, kFib97Dop);
        WriteFonts();
        WriteStyles();
        // The reader takes no page from the last 512 bytes of the stream.
        PadTo(out.word, kPage);
        out.word.resize(out.word.size() + kPage, 0);
        // Set last, when nothing more is appended to the stream.
        Set32(out.word, kFib97CbMac, uint32_t(out.word.size()));
        return std::move(out);
    }

private:
    // Whether [fc, fc + lcb) lies inside the Word 6 stream; a table of no length lies nowhere.
    bool Fits(uint64_t fc, int64_t lcb) const { return lcb > 0 && fc + uint64_t(lcb) <= in.size(); }
    // The table's bytes; one that reaches past the stream refuses the file.
    const uint8_t* Table(uint32_t fc, int32_t lcb) const {
        // A zero or negative length throws as well, so a caller that accepts a missing table has
        // to test lcb first.
        if (!Fits(fc, lcb)) ThrowError(kWord6ErrorDamaged);
        return in.data() + fc;
    }
    // fibAt is the first of two adjacent 32-bit fields, the position and then the length.
    void SetPair(uint32_t fibAt, uint32_t fc, uint32_t lcb) {
        Set32(out.word, fibAt, fc);
        Set32(out.word, fibAt + 4, lcb);
    }
    // Appends bytes to the table stream and names them in the header.
    void Place(uint32_t fibAt, const std::vector<uint8_t>& bytes) {
        // Padding comes before the position is taken, so each table starts at an even offset.
        PadTo(out.table0, 2);
        SetPair(fibAt, uint32_t(out.table0.size()), uint32_t(bytes.size()));
        out.table0.insert(out.table0.end(), bytes.begin(), bytes.end());
    }
    void Copy(uint32_t fc, int32_t lcb, uint32_t fibAt) {
        // A missing table leaves its header pair at the zeros Build filled in.
        if (lcb <= 0) return;
        const uint8_t* p = Table(fc, lcb);
        Place(fibAt, std::vector<uint8_t>(p, p + lcb));
    }
    uint32_t Shifted(uint32_t fc) const {
        // Compares before adding, so a huge fc cannot wrap round to a small position.
        if (fc > 0x3FFFFFFF - kWord6StreamShift) ThrowError(kWord6ErrorDamaged);
        return fc + kWord6StreamShift;
    }
    // Where the text at a Word 6 position lies in the Word 97 stream: shifted behind the header,
    // or, for 8-bit text of the Macintosh character set, in its 16-bit copy.
    uint32_t TextFc(uint32_t fc) const {
        if (!macText) return Shifted(fc);
        // Each old byte takes two in the copy: with fcMin 0x300 and textBase 0x3000, the byte at
        // 0x310 lies at 0x3020. Positions before fcMin map to textBase itself, so a run that lies
        // wholly there becomes empty and ReadPageRuns drops it.
        const uint64_t at = textBase + 2 * uint64_t(fc > fib.fcMin ? fc - fib.fcMin : 0);
        if (at > 0x3FFFFFFF) ThrowError(kWord6ErrorDamaged);
        return uint32_t(at);
    }
    // The reader decodes 8-bit text as Windows text: the text of a Macintosh document is given
    // to it in 16 bits, every byte from fcMin on as its character (bytes that are no text are
    // never read as such). A double-byte document's units whose high byte is 16 are Macintosh
    // characters, those whose high byte is 0 Windows ones, and the others Japanese characters
    // of two bytes, high byte first (kept as they are without a translator for them).
    void WriteText() {
        // The units are two bytes wide already, so they are converted where they lie and their
        // positions only shift. The loop runs to the end of the copied stream; table bytes it
        // alters do not matter, because tables are read from `in`.
        if (wide) {
            TJapaneseUnits japanese;
            for (size_t at = kWord6StreamShift + fib.fcMin; at + 1 < out.word.size(); at += 2) {
                const uint8_t low = out.word[at], high = out.word[at + 1];
                if (high != 0 && high != kMacUnitHigh) {
                    if (const char16_t c = japanese.Unit(high, low)) {
                        out.word[at] = uint8_t(c);
                        out.word[at + 1] = uint8_t(c >> 8);
                    }
                    continue;
                }
                // Below 0x80 both sets agree, so the high byte matters just for the upper half:
                // low byte 0x80 is 0x00C4 as a Macintosh character but the euro sign as a Windows
                // one.
                const char16_t c = low < 0x80             ? char16_t(low)
                                   : high == kMacUnitHigh ? kMacRomanHigh[low - 0x80]
                                                          : Word97::Cp1252Char(low);
                out.word[at] = uint8_t(c);
                out.word[at + 1] = uint8_t(c >> 8);
            }
            return;
        }
        if (!macText) return;
        PadTo(out.word, 2);
        textBase = uint32_t(out.word.size());
        // Tested against the whole input, a little more than the copy needs, before a byte is
        // added; later positions in the copy then stay within the limit TextFc checks.
        if (uint64_t(textBase) + 2 * uint64_t(in.size()) > 0x3FFFFFFF)
            ThrowError(kWord6ErrorDamaged);
        for (size_t at = fib.fcMin; at < in.size(); ++at)
            Put16(out.word, Char(in[at]));
    }

    // The Japanese characters of a double-byte document's units, through the translator of
    // the Unicode service; 0 when there is none or the unit is no character.
    class TJapaneseUnits {
    public:
        // The translator is looked up once, at the first unit that needs it. `tried` is set before
        // the attempt, so a failed lookup is not repeated for each character. Both bytes must be
        // consumed, or a match of the first byte alone would pass for the pair.
        char16_t Unit(uint8_t high, uint8_t low) {
            if (!tried) {
                tried = true;
                try {
                    // Shift-JIS, else the Windows Japanese code page, which holds it.
                    translator = Made(kWord6EncodingShiftJis);
                    if (!translator) {
                        const TWinEncodingInfo* windows =
                            CScriptManager::LookupWinCharSetId(kWord6ShiftJisCharset);
                        if (windows) translator = Made(windows->encoding);
                    }
                } catch (CException* e) {
                    e->Release(); // no Unicode service
                }
            }
            if (!translator) return 0;
            const uint8_t bytes[2] = {high, low};
            int32_t used = 0;
            const char16_t c = translator->TranslateToUnicode(0, bytes, 2, &used);
            return used == 2 ? c : 0;
        }

    private:
        // The manager's translator of the encoding, unless it falls back to another.
        static Sorvex::IScriptTranslator* Made(uint16_t encoding) {
            Sorvex::IScriptTranslator* made = CScriptManager::SlowGetScriptTranslator(encoding);
            return made && made->Encoding() == encoding ? made : nullptr;
        }
        bool tried = false;
        Sorvex::IScriptTranslator* translator = nullptr; // the manager's, not counted
    };

    // Serves font and style names as well as Macintosh text. It goes by the document's character
    // set even when the text is wide, since those names are stored in single bytes.
    char16_t Char(uint8_t byte) const {
        if (byte < 0x80) return byte;
        return fib.chse == kMacCharset ? kMacRomanHigh[byte - 0x80] : Word97::Cp1252Char(byte);
    }

    // The ident is tested before the full header length, so a short file of another kind is
    // reported as not Word 6, while a cut-off Word 6 file is reported as damaged.
    void ReadHeader() {
        if (in.size() < 2) ThrowError(kWord6ErrorNotWord6);
        const uint16_t ident = Get16(in.data());
        if (ident != kWord6Ident && ident != kWord6IdentWide) ThrowError(kWord6ErrorNotWord6);
        wide = ident == kWord6IdentWide;
        if (in.size() < size_t(kWord6FibBytes)) ThrowError(kWord6ErrorDamaged);
        TempRef<TStream> stream(new TPtrStream(in.data(), int32_t(in.size())));
        stream->SetSex(false);
        fib.Read(*stream.Get());
        CheckWord6Fib(fib);
        // A wide document is never macText, whatever its character set field says: its units carry
        // their own mark and are converted in place, so TextFc must only shift them.
        macText = !wide && fib.chse == kMacCharset;
    }

    void WriteHeader() {
        Set16(out.word, 0, kWord97Ident);
        Set16(out.word, kFib97NFib, kWord6AsWord97NFib);
        Set16(out.word, kFib97Lid, uint16_t(fib.lid));
        // Says that a piece table describes the text, which holds for each result because
        // WritePieces makes one even where the document had none. The flag that selects the other
        // table stream stays clear, so the reader looks in table0.
        Set16(out.word, kFib97Flags, kFib97Complex);
        Set16(out.word, kFib97Chs, fib.chse);
        Set16(out.word, kFib97ChsTables, fib.chseTables);
        Set32(out.word, kFib97FcMin, Shifted(fib.fcMin));
        Set32(out.word, kFib97FcMac, Shifted(fib.fcMac));
        // The eight story lengths lie side by side in the Word 97 header in this order, from 0x4C
        // on.
        const uint32_t ccp[8] = {fib.ccpText, fib.ccpFtn, fib.ccpHdd,  fib.ccpMcr,
                                 fib.ccpAtn,  fib.ccpEdn, fib.ccpTxbx, fib.ccpHdrTxbx};
        for (size_t i = 0; i < 8; ++i)
            Set32(out.word, kFib97Ccp + 4 * i, ccp[i]);
        static_assert(kFib97Bytes <= kWord6StreamShift);
    }

    // The piece table with the pieces' property groups; a piece's one-modifier property
    // becomes a group of its own.
    void WritePieces() {
        // A group's index is its place in this list. Stored groups keep their order and new ones
        // go to the end, so indexes already held in the pieces stay valid.
        std::vector<std::vector<uint8_t>> groups;
        std::vector<int32_t> cps;
        struct TPiece {
            uint32_t fc;
            uint16_t prm;
        };
        std::vector<TPiece> pieces;
        if (Word6TextHasPieces(fib)) {
            const uint8_t* clx = Table(fib.fcClx, fib.lcbClx);
            const uint32_t size = uint32_t(fib.lcbClx);
            uint32_t at = 0;
            while (at < size) {
                const uint8_t type = clx[at];
                if (type == kClxGrpprl) {
                    // A type byte and a 16-bit length come first. Lengths are compared with what
                    // remains after them, so the sum cannot overflow.
                    if (size - at < 3) ThrowError(kWord6ErrorDamaged);
                    const uint16_t length = Get16(clx + at + 1);
                    if (length > size - at - 3) ThrowError(kWord6ErrorDamaged);
                    groups.push_back(TranslateWord6Grpprl(clx + at + 3, length));
                    at += 3 + length;
                } else if (type == kClxPieces) {
                    if (size - at < 5) ThrowError(kWord6ErrorDamaged);
                    const uint32_t length = Get32(clx + at + 1);
                    if (length < 4 || length > size - at - 5) ThrowError(kWord6ErrorDamaged);
                    // n pieces have n + 1 positions and n descriptors: a length of 28 gives (28 -
                    // 4) / 12 = 2 pieces.
                    const uint32_t n = (length - 4) / (4 + kPcdBytes);
                    const uint8_t* plc = clx + at + 5;
                    // If the data holds more than one piece block, the last one counts.
                    cps.clear();
                    pieces.clear();
                    for (uint32_t i = 0; i <= n; ++i)
                        cps.push_back(int32_t(Get32(plc + 4 * i)));
                    for (uint32_t i = 0; i < n; ++i) {
                        const uint8_t* pcd = plc + 4 * (n + 1) + kPcdBytes * i;
                        pieces.push_back({Get32(pcd + 2), Get16(pcd + 6)});
                    }
                    at += 5 + length;
                } else {
                    ThrowError(kWord6ErrorDamaged);
                }
            }
        } else {
            // Without a piece table the text is one stretch from fcMin, so a single piece spans
            // the eight stories. The sum is made in 64 bits, because eight 32-bit lengths could
            // wrap, and must fit a signed character position.
            const uint64_t all = uint64_t(fib.ccpText) + fib.ccpFtn + fib.ccpHdd + fib.ccpMcr +
                                 fib.ccpAtn + fib.ccpEdn + fib.ccpTxbx + fib.ccpHdrTxbx;
            if (all > 0x7FFFFFF0) ThrowError(kWord6ErrorDamaged);
            cps = {0, int32_t(all)};
            pieces.push_back({fib.fcMin, 0});
        }
        std::vector<uint8_t> clx;
        std::vector<uint16_t> prms;
        for (const TPiece& piece : pieces) {
            uint16_t prm = 0;
            if (piece.prm & 1) {
                if ((piece.prm >> 1) < groups.size()) prm = piece.prm;
            } else if (const uint8_t isprm = uint8_t((piece.prm >> 1) & 0x7F)) {
                // Bits 1 to 7 hold the modifier and the high byte its value: prm 0x0142 gives 0x21
                // and 0x01. If three groups exist already, the new one has index 3 and the prm
                // becomes 7.
                const uint8_t one[2] = {isprm, uint8_t(piece.prm >> 8)};
                // A prm has 15 bits for the index; once they are used up, the piece goes without
                // its modifier.
                if (groups.size() < 0x7FFF) {
                    groups.push_back(TranslateWord6Grpprl(one, sizeof one));
                    prm = uint16_t(((groups.size() - 1) << 1) | 1);
                }
            }
            prms.push_back(prm);
        }
        for (const std::vector<uint8_t>& group : groups) {
            const size_t length = std::min<size_t>(group.size(), 0xFFFF);
            clx.push_back(kClxGrpprl);
            Put16(clx, uint16_t(length));
            clx.insert(clx.end(), group.begin(), group.begin() + ptrdiff_t(length));
        }
        clx.push_back(kClxPieces);
        Put32(clx, uint32_t(4 * cps.size() + kPcdBytes * pieces.size()));
        for (int32_t cp : cps)
            Put32(clx, uint32_t(cp));
        for (size_t i = 0; i < pieces.size(); ++i) {
            const uint32_t fc = TextFc(pieces[i].fc);
            Put16(clx, 0);
            Put32(clx, wide || macText ? fc : (fc * 2) | kFc8Bit);
            Put16(clx, prms[i]);
        }
        Place(kFib97Clx, clx);
    }

    // The page numbers of a bin table: those stored, and in a document without pieces those
    // the header counts beyond them, following the last one.
    std::vector<uint32_t> BinPages(uint32_t fc, int32_t lcb, uint16_t counted) const {
        std::vector<uint32_t> pages;
        if (lcb <= 0) return pages;
        const uint8_t* plc = Table(fc, lcb);
        // The smallest table with a page has 10 bytes: two positions and one page number.
        if (lcb < int32_t(4 + 4 + kWord6BteBytes - 4)) return pages;
        const uint32_t n = std::min<uint32_t>((uint32_t(lcb) - 4) / kWord6BteBytes, kMostBinPages);
        for (uint32_t i = 0; i < n; ++i)
            pages.push_back(Get16(plc + 4 * (n + 1) + 2 * i));
        const uint32_t inStream = uint32_t(in.size() / kPage);
        // With stored pages 5 and 6 and a count of 4, pages 7 and 8 are added, as long as they lie
        // in the stream. Without a stored page there is nothing to count on from.
        if (!fib.Complex() && counted > n && !pages.empty())
            for (uint32_t k = n; k < counted && pages.back() + 1 < inStream; ++k)
                pages.push_back(pages.back() + 1);
        return pages;
    }

    // The runs of one Word 6 page, their properties translated.
    void ReadPageRuns(bool paragraphs, const uint8_t* page, std::vector<TRun>& runs) {
        const int count = page[kRunCountAt];
        const int most = paragraphs ? kMostParaRuns : kMostCharRuns;
        // A page with an impossible count is passed over and the rest of the document is still
        // converted.
        if (count == 0 || count > most) return;
        for (int j = 0; j < count; ++j) {
            TRun run;
            run.fc = TextFc(Get32(page + 4 * j));
            run.end = TextFc(Get32(page + 4 * (j + 1)));
            // Keeps the list ascending and without overlap, across page borders too, as the pages
            // and their bin table need it. Empty runs and runs that start before the previous end
            // are dropped; gaps are allowed.
            if (run.end <= run.fc || (!runs.empty() && run.fc < runs.back().end)) continue;
            uint8_t grpprl[kFkpBytes];
            if (paragraphs) {
                Word6PapxPage papx;
                std::memcpy(papx.bytes, page, kFkpBytes);
                const int16_t length = papx.GrpprlLength(j);
                run.istd = papx.Istd(j);
                // A paragraph of a style and no modifiers of its own keeps its style.
                run.hasProperties = length != 0 || run.istd != 0;
                const int16_t got = papx.CopyGrpprl(j, length, grpprl);
                run.grpprl = TranslateWord6Grpprl(grpprl, size_t(got), kMostParagraphGrpprl);
            } else {
                Word6ChpxPage chpx;
                std::memcpy(chpx.bytes, page, kFkpBytes);
                const int16_t length = chpx.GrpprlLength(j);
                run.hasProperties = length > 0;
                const int16_t got = chpx.CopyGrpprl(j, length, grpprl);
                // Passing `this` lets the translator turn a picture's position into its place in
                // the data stream.
                run.grpprl = TranslateWord6Grpprl(grpprl, size_t(got), kMostRunGrpprl, this);
            }
            runs.push_back(std::move(run));
        }
    }

    // Writes the runs into Word 97 pages at the end of the document stream and their bin table.
    void WriteBinTable(bool paragraphs, uint32_t fc, int32_t lcb, uint16_t counted,
                       uint32_t fibAt) {
        // Runs are gathered from the old pages before a new one is written: translated properties
        // differ in size and paragraph entries are larger, so page borders fall elsewhere.
        std::vector<TRun> runs;
        for (uint32_t pn : BinPages(fc, lcb, counted)) {
            const uint64_t at = uint64_t(pn) * kPage;
            // A page outside the stream is skipped, whereas a table outside it refuses the file.
            if (at + kPage > in.size()) continue;
            ReadPageRuns(paragraphs, in.data() + at, runs);
        }
        if (runs.empty()) return;
        std::vector<uint32_t> firstFcs, pageNumbers;
        size_t next = 0;
        while (next < runs.size()) {
            PadTo(out.word, kPage);
            const size_t pageAt = out.word.size();
            out.word.resize(pageAt + kPage, 0);
            // Taken after the resize, which may move the buffer. Nothing may grow out.word while
            // this pointer is in use.
            uint8_t* page = out.word.data() + pageAt;
            const size_t entryBytes = paragraphs ? kWord97PapxEntryBytes : 1;
            size_t top = kRunCountAt; // properties are stored downwards from here
            int count = 0;
            const int most = paragraphs ? kMostParaRuns : kMostCharRuns;
            while (next < runs.size() && count < most) {
                const TRun& run = runs[next];
                // The front of the page with this run added: count + 2 positions and count + 1
                // entries. It grows upwards while the properties grow downwards, and the page is
                // full when the two would meet.
                const size_t header = 4 * size_t(count + 2) + entryBytes * size_t(count + 1);
                size_t need = 0;
                if (run.hasProperties)
                    need = paragraphs ? 4 + run.grpprl.size() + (run.grpprl.size() & 1)
                                      : (run.grpprl.size() + 2) & ~size_t(1);
                // The extra byte allows for rounding top down to an even position, which can take
                // one byte more than `need`.
                if (header + need + 1 > top) break;
                uint8_t offset = 0;
                if (run.hasProperties) {
                    // The entry's one byte counts in units of two, which lets it reach the whole
                    // page but requires an even start. A 5-byte character group needs 6 bytes, so
                    // in an empty page it goes to (511 - 6) & ~1 = 504 and the entry holds 252.
                    top = (top - need) & ~size_t(1);
                    offset = uint8_t(top / 2);
                    uint8_t* p = page + top;
                    if (paragraphs) {
                        const size_t padded = run.grpprl.size() + (run.grpprl.size() & 1);
                        p[0] = uint8_t((padded + 2) / 2);
                        p[1] = uint8_t(run.istd);
                        p[2] = uint8_t(run.istd >> 8);
                        std::copy(run.grpprl.begin(), run.grpprl.end(), p + 3);
                    } else {
                        p[0] = uint8_t(run.grpprl.size());
                        std::copy(run.grpprl.begin(), run.grpprl.end(), p + 1);
                    }
                }
                offsets[size_t(count)] = offset;
                fcs[size_t(count)] = run.fc;
                // The next run on the page overwrites this end with its own start, so a gap
                // between two runs falls to the first of them.
                fcs[size_t(count) + 1] = run.end;
                ++count;
                ++next;
            }
            // A run too large for an empty page keeps no properties.
            if (count == 0) {
                // The page is taken back and the same run tried again. Without properties it needs
                // no room beyond its entry and fits an empty page, so the loop always moves on.
                runs[next].hasProperties = false;
                out.word.resize(pageAt);
                continue;
            }
            // Where the entries start depends on the final count, which is why positions and
            // offsets were kept aside until now.
            for (int j = 0; j <= count; ++j) {
                const uint32_t v = fcs[size_t(j)];
                page[4 * j] = uint8_t(v);
                page[4 * j + 1] = uint8_t(v >> 8);
                page[4 * j + 2] = uint8_t(v >> 16);
                page[4 * j + 3] = uint8_t(v >> 24);
            }
            for (int j = 0; j < count; ++j)
                page[4 * (count + 1) + entryBytes * size_t(j)] = offsets[size_t(j)];
            page[kRunCountAt] = uint8_t(count);
            firstFcs.push_back(fcs[0]);
            // Counted from the start of the new stream, so the shift is already included.
            pageNumbers.push_back(uint32_t(pageAt / kPage));
            lastEnd = fcs[size_t(count)];
        }
        std::vector<uint8_t> plc;
        for (uint32_t first : firstFcs)
            Put32(plc, first);
        // n pages need n + 1 positions; the last one is the end of the last run.
        Put32(plc, lastEnd);
        for (uint32_t pn : pageNumbers)
            Put32(plc, pn);
        Place(fibAt, plc);
    }

    // Translates each section's properties, appends them to the main stream and writes a
    // descriptor that points there. The character positions are taken over unchanged.
    void WriteSections() {
        if (fib.lcbPlcfsed <= 0) return;
        const uint8_t* plc = Table(fib.fcPlcfsed, fib.lcbPlcfsed);
        if (fib.lcbPlcfsed < int32_t(4 + kWord6SedEntryBytes)) return;
        const uint32_t n = (uint32_t(fib.lcbPlcfsed) - 4) / kWord6SedEntryBytes;
        std::vector<uint8_t> table;
        for (uint32_t i = 0; i <= n; ++i)
            Put32(table, Get32(plc + 4 * i));
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* sed = plc + 4 * (n + 1) + 12 * i;
            uint32_t fcSepx = Get32(sed + 2);
            // A section without properties keeps this marker instead of a position.
            if (fcSepx != kNoSepx) {
                if (!Fits(fcSepx, 2)) ThrowError(kWord6ErrorDamaged);
                const uint16_t length = Get16(in.data() + fcSepx);
                // Fits refuses a length of 0, but a section may have an empty property block, so
                // that case is let through.
                if (length > 0 && !Fits(uint64_t(fcSepx) + 2, length))
                    ThrowError(kWord6ErrorDamaged);
                const std::vector<uint8_t> sprms =
                    TranslateWord6Grpprl(in.data() + fcSepx + 2, length, 0xFFFF);
                PadTo(out.word, 2);
                fcSepx = uint32_t(out.word.size());
                Put16(out.word, uint16_t(sprms.size()));
                out.word.insert(out.word.end(), sprms.begin(), sprms.end());
            }
            Put16(table, 0);
            Put32(table, fcSepx);
            Put16(table, 0);
            Put32(table, 0);
        }
        Place(kFib97Sed, table);
    }

    // The header stories: the Word 97 table opens with the six note separator stories, which a
    // Word 6 document keeps elsewhere; they are given here, empty, before the sections' stories.
    void WriteHeaderStories() {
        if (fib.lcbPlcfhdd <= 0) return;
        const uint8_t* plc = Table(fib.fcPlcfhdd, fib.lcbPlcfhdd);
        if (fib.lcbPlcfhdd < 4) return;
        std::vector<uint8_t> table;
        // Repeating the first position makes stories of no length: the positions 0, 10, 25 become
        // six zeros followed by 0, 10, 25.
        for (int i = 0; i < kNoteSeparatorStories; ++i)
            Put32(table, Get32(plc));
        // Trailing bytes that do not make up a whole position are left out.
        table.insert(table.end(), plc, plc + (fib.lcbPlcfhdd & ~3));
        Place(kFib97Hdd, table);
    }

    // The font table: each entry's fixed fields and its 8-bit name, as an entry with an
    // empty PANOSE and signature and a 16-bit name.
    void WriteFonts() {
        if (fib.lcbSttbfffn <= 0) return;
        const uint8_t* sttb = Table(fib.fcSttbfffn, fib.lcbSttbfffn);
        const uint32_t size = uint32_t(fib.lcbSttbfffn);
        if (size < 2) return;
        // The first word gives the size of the table, itself included, so the entries start at 2.
        const uint32_t total = std::min<uint32_t>(Get16(sttb), size);
        const TFontNameSuffixes suffixes = LoadWord6FontNameSuffixes();
        std::vector<uint8_t> entries;
        uint16_t count = 0;
        uint32_t at = 2;
        while (at < total && count < 0x7FFF) {
            // The length byte does not count itself, hence the 1.
            const uint32_t entry = uint32_t(sttb[at]) + 1;
            // A cut-off entry ends the table; the fonts before it keep their numbers.
            if (entry > total - at) break;
            std::string bytes;
            for (uint32_t i = kFfnNameAt; i < entry && bytes.size() < kMostFontName; ++i) {
                if (sttb[at + i] == 0) break;
                bytes.push_back(char(sttb[at + i]));
            }
            // A character-set word after the family ("Arial CE") is not part of the name the
            // font is found by.
            int32_t length = int32_t(bytes.size());
            StripFontNameSuffix(bytes.data(), &length, suffixes);
            std::u16string name;
            for (int32_t i = 0; i < length; ++i)
                name.push_back(Char(uint8_t(bytes[size_t(i)])));
            // An entry without a name keeps its place under a name the program has.
            if (name.empty()) name = u"Times New Roman";
            // An entry may end before these fields, in which case they are given as 0.
            const uint8_t flags = entry > 1 ? sttb[at + 1] : 0;
            const uint16_t weight = entry > 3 ? Get16(sttb + at + 2) : 0;
            const uint8_t chs = entry > 4 ? sttb[at + 4] : 0;
            // The length leaves out this byte itself: "Arial" gives 39 + 2 * 6 = 51 for an entry
            // of 52 bytes.
            entries.push_back(uint8_t(kFfn97FixedBytes - 1 + 2 * (name.size() + 1)));
            entries.push_back(flags);
            Put16(entries, weight);
            entries.push_back(chs);
            entries.push_back(0);
            // Six bytes of the entry are written by now; zeros fill the rest up to the name at 40.
            entries.resize(entries.size() + kFfn97FixedBytes - 6, 0);
            for (char16_t c : name)
                Put16(entries, c);
            Put16(entries, 0);
            ++count;
            at += entry;
        }
        std::vector<uint8_t> table;
        Put16(table, count);
        Put16(table, 0);
        table.insert(table.end(), entries.begin(), entries.end());
        Place(kFib97Ffn, table);
    }

    void WriteStyles() {
        if (fib.lcbStshf <= 0) return;
        const uint8_t* stsh = Table(fib.fcStshf, fib.lcbStshf);
        const size_t size = size_t(fib.lcbStshf);
        uint16_t cbStshi = kOldStshiLength;
        size_t at = 0;
        // Older files have no length word before the sheet's header, which then has a fixed 4
        // bytes.
        if (fib.nFib >= int16_t(kNFibWithStshiLength)) {
            if (size < 2) ThrowError(kWord6ErrorDamaged);
            cbStshi = Get16(stsh);
            at = 2;
        }
        if (at + cbStshi > size) ThrowError(kWord6ErrorDamaged);
        // Words the file's header does not reach stay 0, so nothing of the first style is mistaken
        // for a header field.
        uint16_t stshi[7] = {};
        for (size_t i = 0; i < 7 && 2 * i + 2 <= cbStshi; ++i)
            stshi[i] = Get16(stsh + at + 2 * i);
        const size_t cstd = std::min<size_t>(stshi[0], kMostStyles);
        const uint16_t baseLength = cbStshi >= 4 ? stshi[1] : 0;
        at += cbStshi;
        std::vector<uint8_t> sheet;
        Put16(sheet, kWord97StshiLength);
        // The second word must state the base size that Style writes, not the old baseLength. The
        // sheet's one default font number is repeated for the three that Word 97 keeps.
        const uint16_t header[9] = {
            uint16_t(cstd), kWord97StdBaseLength, 0, stshi[3], stshi[4], 0, stshi[6], stshi[6],
            stshi[6]};
        for (uint16_t v : header)
            Put16(sheet, v);
        for (size_t slot = 0; slot < cstd; ++slot) {
            if (at + 2 > size) ThrowError(kWord6ErrorDamaged);
            const size_t cbStd = Get16(stsh + at);
            if (cbStd > size - at - 2) ThrowError(kWord6ErrorDamaged);
            std::vector<uint8_t> std97 = Style(stsh + at, cbStd, baseLength);
            // An empty slot is still written, with length 0: styles are referred to by slot
            // number, and leaving one out would renumber those after it.
            Put16(sheet, uint16_t(std97.size()));
            sheet.insert(sheet.end(), std97.begin(), std97.end());
            PadTo(sheet, 2);
            // cbStd counts neither its own word nor the pad byte after an odd length.
            at += 2 + cbStd + (cbStd & 1);
        }
        Place(kFib97Stsh, sheet);
    }

    // One style description (from its cbStd word at `s`) in the Word 97 layout; an empty slot
    // stays empty.
    std::vector<uint8_t> Style(const uint8_t* s, size_t cbStd, uint16_t baseLength) const {
        std::vector<uint8_t> std97;
        if (cbStd == 0) return std97;
        // Offsets here include the cbStd word, so a description of 20 bytes ends at 22.
        const size_t end = 2 + cbStd; // relative to s
        uint16_t base[3] = {};
        for (size_t i = 0; i < 3 && 2 * i + 2 <= std::min<size_t>(baseLength, cbStd); ++i)
            base[i] = Get16(s + 2 + 2 * i);
        const int sgc = base[1] & 0x0F;
        const size_t nameAt = 2 + size_t(baseLength);
        // The name's length byte must lie inside the description before it is read; the next test
        // does the same for the characters.
        if (nameAt + 1 > end) ThrowError(kWord6ErrorDamaged);
        const size_t n = s[nameAt];
        if (nameAt + 1 + n > end) ThrowError(kWord6ErrorDamaged);
        std::u16string name;
        for (size_t i = 0; i < n; ++i)
            name.push_back(Char(s[nameAt + 1 + i]));
        // The exception blocks: one of a character style, two of a paragraph style.
        std::vector<std::vector<uint8_t>> upx;
        // The name is a length byte, n characters and a zero, padded to an even length. With
        // baseLength 8 and a 5-character name, the characters lie at 11 to 15, the zero at 16 and
        // the blocks start at 18.
        size_t upxAt = 4 + size_t(baseLength) + n + (n & 1);
        const int blocks = sgc == kSgcParagraph ? 2 : sgc == kSgcCharacter ? 1 : 0;
        for (int b = 0; b < blocks; ++b) {
            if (upxAt + 2 > end) break; // a style may end before its last block
            const size_t cb = Get16(s + upxAt);
            if (upxAt + 2 + cb > end) ThrowError(kWord6ErrorDamaged);
            const uint8_t* p = s + upxAt + 2;
            std::vector<uint8_t> block;
            // The first block of a paragraph style opens with a style number, which is no
            // modifier: it is carried over and the translation starts behind it.
            if (sgc == kSgcParagraph && b == 0) {
                Put16(block, cb >= 2 ? Get16(p) : 0);
                if (cb > 2) {
                    const std::vector<uint8_t> sprms =
                        TranslateWord6Grpprl(p + 2, cb - 2, kMostStyleGrpprl);
                    block.insert(block.end(), sprms.begin(), sprms.end());
                }
            } else {
                block = TranslateWord6Grpprl(p, cb, kMostStyleGrpprl);
            }
            upx.push_back(std::move(block));
            upxAt += 2 + cb + (cb & 1);
        }
        Put16(std97, base[0]);
        Put16(std97, base[1]);
        Put16(std97, uint16_t((base[2] & 0xFFF0) | uint16_t(blocks)));
        Put16(std97, 0);
        Put16(std97, 0);
        // Counts characters and leaves out the closing zero.
        Put16(std97, uint16_t(name.size()));
        for (char16_t c : name)
            Put16(std97, c);
        Put16(std97, 0);
        for (const std::vector<uint8_t>& block : upx) {
            PadTo(std97, 2);
            Put16(std97, uint16_t(block.size()));
            std97.insert(std97.end(), block.begin(), block.end());
        }
        return std97;
    }

    // A reference, so the caller's bytes must outlive the builder and stay unchanged until Build
    // returns.
    const std::vector<uint8_t>& in;
    TWord97Streams out;
    Word6Fib fib;
    // Text is stored in 16-bit units.
    bool wide = false;
    // Text is 8-bit Macintosh text, for which TextFc points into the widened copy.
    bool macText = false;
    uint32_t textBase = 0; // the 16-bit copy of a Macintosh document's text
    // Scratch space for the page being written, reused from page to page; entries past the current
    // count are left over from earlier ones.
    uint8_t offsets[kMostCharRuns + 1] = {};
    // One longer than offsets, as a page has one more position than runs.
    uint32_t fcs[kMostCharRuns + 2] = {};
    uint32_t lastEnd = 0;
    std::map<uint32_t, uint32_t> placed; // Word 6 position, data stream position
};

} // namespace

// Makes a new builder for each call, so nothing carries over between documents. Input that is not
// Word 6 or is damaged raises an exception and yields no partial result.
TWord97Streams Word6AsWord97Streams(const std::vector<uint8_t>& word6) {
    return TBuilder(word6).Build();
}

} // namespace Word6
