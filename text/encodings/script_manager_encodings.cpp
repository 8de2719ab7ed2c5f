// The script manager's encodings: the supported list, the table of Windows encodings, and the
// translations that report what they consumed and lost, through the encoding's translator or,
// without the Unicode service, through the built-in tables of Mac Roman and Windows Western.
#include "text/encodings/script_manager.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/strings/unicode_conversion.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <cstring>
#include <iterator>

namespace {

// Lookups walk the rows in this order and return the first match, so a row's place decides which
// one wins. The closing row is recognised by its encoding before its other values are compared, so
// its character set 1 is never found: LookupWinCharSetId(1) gives null.
constexpr TWinEncodingInfo kWinEncodings[] = {
    {0x0200, 1252, 0, 0},
    {0x02EE, 1250, 238, 1},
    {0x02CC, 1251, 204, 2},
    {0x02A1, 1253, 161, 3},
    {0x02A2, 1254, 162, 4},
    {0x02B1, 1255, 177, 5},
    {0x02B2, 1256, 178, 6},
    {0x02BA, 1257, 186, 7},
    {0x02A3, 1258, 163, 8},
    {0x02DE, 874, 222, 16},
    {0xA280, 932, 128, 17},
    {0xA286, 936, 134, 18},
    {0xA281, 949, 129, 19},
    {0xA288, 950, 136, 20},
    {0x0282, 1361, 130, 21},
    {0x0400, 437, 254, 255},
    {0x0100, 10000, 77, 255},
    {0xA101, 10001, 78, 255},
    {0xA102, 10002, 79, 255},
    {0xA103, 10003, 80, 255},
    {0x0104, 10004, 81, 255},
    {0x0105, 10005, 82, 255},
    {0x0106, 10006, 83, 255},
    {0x0107, 10007, 84, 255},
    {0x0109, 0, 86, 255},
    {0x010A, 0, 87, 255},
    {0x010B, 0, 88, 255},
    {0x010C, 0, 89, 255},
    {0x010D, 0, 90, 255},
    {0x010E, 0, 91, 255},
    {0x010F, 0, 92, 255},
    {0x0110, 0, 93, 255},
    {0x0111, 0, 94, 255},
    {0x0115, 10021, 98, 255},
    {0xA119, 10008, 102, 255},
    {0x011D, 10029, 106, 255},
    {0x0122, 0, 111, 255},
    {0x0123, 0, 112, 255},
    {0x0124, 0, 113, 255},
    {0x0125, 0, 114, 255},
    {0x0126, 0, 115, 255},
    {0x012A, 10017, 119, 255},
    {kWinEncodingInfoEnd, 0, 1, 255},
};
// Rows with this index must be left out of the range mask, since shifting a 32-bit value by 255 is
// undefined.
constexpr uint8_t kNoFontSignatureBit = 255;

// The supported encodings: up to three and the ending 0.
uint16_t sSupported[4] = {};
// Zero means the list is not built yet. The list and its count are static, so all managers share
// them.
int32_t sSupportedCount = 0;

// Mac OS Roman at 0x80-0xFF, with 0xBD the ohm sign and 0xDB the euro sign.
constexpr char16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3,
    0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3,
    0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA,
    0x00BA, 0x2126, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x0394, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE,
    0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xE01E, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};
// Windows Western at 0x80-0x9F; the five bytes code page 1252 leaves free map to the C1
// characters of the same number.
constexpr char16_t kWesternHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
constexpr uint8_t kQuestionMark = '?';

// The reference taken for the question is dropped on return, and the answer is not kept, so each
// translation asks again.
bool UnicodeServicePresent() {
    TempRef<Sorvex::IUnicodeService> service(AcquireUnicodeInterface<Sorvex::IUnicodeService>());
    return service.Get() != nullptr;
}

// The encodings known without the Unicode service, exact values with their flags, by family.
constexpr uint16_t kKnownMacEncodings[] = {
    0x100, 0xA101, 0xA102, 0xA103, 0x104, 0x105,  0x106, 0x107, 0x109, 0x10A, 0x10B, 0x10C, 0x10D,
    0x10E, 0x10F,  0x110,  0x111,  0x115, 0xA119, 0x11D, 0x122, 0x123, 0x124, 0x125, 0x126};
// The values carry their flag bits, because the lookup compares the whole encoding and not its
// key.
constexpr uint16_t kKnownWindowsEncodings[] = {0x200, 0xA280, 0xA281, 0xA282, 0xA286, 0xA288, 0x2A1,
                                               0x2A2, 0x2B1,  0x2B2,  0x2BA,  0x2CC,  0x2EE};
constexpr uint16_t kKnownDosEncodings[] = {0x400, 0x6E1, 0x707, 0x752, 0x754, 0x757, 0x759,
                                           0x75C, 0x75D, 0x75F, 0x761, 0x762, 0x765};
constexpr uint16_t kProgramTableEncodings = 0x300;
constexpr uint16_t kProgramTableMissingSymbol = 154;

// The array's length comes from its type, so these lists need no count and no closing entry.
template <size_t N>
bool Lists(const uint16_t (&list)[N], uint16_t encoding) {
    return std::find(std::begin(list), std::end(list), encoding) != std::end(list);
}

// The key only picks the list; the match is then made on the full value. So 0x101 is not known,
// although the Mac list has 0xA101. Keys below 0x100 and from 0x300 to 0x3FF belong to no list and
// answer false.
bool KnownWithoutTheService(uint16_t encoding) {
    const uint16_t key = encoding & kEncodingKeyMask;
    if (key >= 0x100 && key <= 0x1FF) return Lists(kKnownMacEncodings, encoding);
    if (key >= 0x200 && key <= 0x2FF) return Lists(kKnownWindowsEncodings, encoding);
    if (key >= 0x400) return Lists(kKnownDosEncodings, encoding);
    return false;
}

// The built-in encodings of the program without the Unicode service.
bool HasBuiltInTable(uint16_t encoding) {
    return encoding == kEncodingMacRoman || encoding == kEncodingWinLatin1;
}

// HasBuiltInTable must have accepted the encoding first, because anything other than Mac Roman is
// read as Windows Western here. Byte 0x8E gives 0x00E9 in Mac Roman (entry 14 of the table); in
// Windows Western, 0x80 gives 0x20AC, while 0xE9 stands for itself.
char16_t BuiltInToUnicode(uint16_t encoding, uint8_t b) {
    if (encoding == kEncodingMacRoman) return b < 0x80 ? char16_t{b} : kMacRomanHigh[b - 0x80];
    return b >= 0x80 && b < 0xA0 ? kWesternHigh[b - 0x80] : char16_t{b};
}

// The reverse of BuiltInToUnicode under the same precondition, by a linear search of the same
// tables, so the two directions cannot drift apart. Each unit gives exactly one byte; a surrogate
// pair, being two units that neither table lists, becomes two question marks.
uint8_t BuiltInFromUnicode(uint16_t encoding, char16_t u) {
    if (u < 0x80) return static_cast<uint8_t>(u);
    if (encoding == kEncodingMacRoman) {
        for (int i = 0; i < 128; ++i)
            if (kMacRomanHigh[i] == u) return static_cast<uint8_t>(0x80 + i);
        return kQuestionMark;
    }
    // From 0xA0 to 0xFF Windows Western has the same numbers as UTF-16. Units from 0x80 to 0x9F go
    // on to the table, where 0x81 is found as itself but 0x80 is not, as that byte means the euro
    // sign.
    if (u >= 0xA0 && u <= 0xFF) return static_cast<uint8_t>(u);
    for (int i = 0; i < 32; ++i)
        if (kWesternHigh[i] == u) return static_cast<uint8_t>(0x80 + i);
    return kQuestionMark;
}

} // namespace

// Making a manager discards the shared list, so the next SupportedEncodings call builds it from
// the globals as they are then.
CScriptManager::CScriptManager() {
    sSupportedCount = 0;
}

// The order is default, system, Windows Latin-1, with no encoding entered twice. Default 0x2CC and
// system 0x100 give 0x2CC, 0x100, 0x200 and the closing 0, which fills all four places; when both
// globals are 0x200 the list has one entry.
void CScriptManager::SetupForScripts() {
    int32_t n = 0;
    sSupported[n++] = gDefaultEncoding;
    if (gDefaultEncoding == gSystemEncoding) {
        if (gDefaultEncoding != kEncodingWinLatin1) sSupported[n++] = kEncodingWinLatin1;
    } else {
        sSupported[n++] = gSystemEncoding;
        if (gDefaultEncoding != kEncodingWinLatin1 && gSystemEncoding != kEncodingWinLatin1)
            sSupported[n++] = kEncodingWinLatin1;
    }
    sSupported[n] = 0;
    sSupportedCount = n;
}

// The caller gets the static array itself, not a copy, so a later SetupForScripts changes what the
// pointer shows.
const uint16_t* CScriptManager::SupportedEncodings(int32_t* count) {
    if (sSupportedCount <= 0) SetupForScripts();
    if (count) *count = sSupportedCount;
    return sSupported;
}

const TWinEncodingInfo* CScriptManager::WinEncodingInfo() {
    return kWinEncodings;
}

const TWinEncodingInfo* CScriptManager::LookupWinCharSetId(uint8_t charSet) {
    for (const TWinEncodingInfo* row = kWinEncodings; row->encoding != kWinEncodingInfoEnd; ++row)
        if (row->charSet == charSet) return row;
    return nullptr;
}

const TWinEncodingInfo* CScriptManager::LookupWinCodePage(uint16_t codePage) {
    // Several rows have code page 0 to say they have none; without this test 0 would match the
    // first of them, 0x0109.
    if (codePage == 0) return nullptr;
    for (const TWinEncodingInfo* row = kWinEncodings; row->encoding != kWinEncodingInfoEnd; ++row)
        if (row->codePage == codePage) return row;
    return nullptr;
}

// The indices in the table are 0 to 8 and 16 to 21, so the result is 0x3F01FF.
uint32_t CScriptManager::SupportedCharSets() {
    uint32_t range = 0;
    for (const TWinEncodingInfo* row = kWinEncodings; row->encoding != kWinEncodingInfoEnd; ++row)
        if (row->index != kNoFontSignatureBit) range |= uint32_t{1} << row->index;
    return range;
}

int32_t CScriptManager::TranslateToUnicode(uint16_t encoding, const uint8_t* src, char16_t* dst,
                                           int32_t count, int32_t* consumed) const {
    int32_t used = 0;
    // Pointing at a local lets the code below write the count without testing for null each time.
    if (!consumed) consumed = &used;
    *consumed = 0;
    if (!src || count <= 0) return 0;
    if (encoding == kEncodingUnicode) {
        // An odd last byte is left unconsumed: 5 bytes give 2 units and a consumed count of 4.
        const int32_t units = count / 2;
        std::memcpy(dst, src, static_cast<size_t>(units) * 2);
        *consumed = units * 2;
        return units;
    }
    if (UnicodeServicePresent())
        return SlowGetScriptTranslator(encoding)->TranslateToUnicode(encoding, src, dst, count,
                                                                     consumed);
    // An encoding with a zero key stands for Windows Latin-1, as it does in the translator lookup.
    const uint16_t key = (encoding & kEncodingKeyMask) ? encoding : kEncodingWinLatin1;
    // The check comes before the loop, so an encoding without a table throws with nothing written
    // to dst.
    if (!HasBuiltInTable(key)) ThrowError(kStatusBadParameter);
    for (int32_t i = 0; i < count; ++i)
        dst[i] = BuiltInToUnicode(key, src[i]);
    *consumed = count;
    // Both built-in tables are single-byte, so units written and bytes consumed are the same
    // number, and dst needs room for count units.
    return count;
}

int32_t CScriptManager::TranslateFromUnicode(uint16_t encoding, const char16_t* src, uint8_t* dst,
                                             int32_t count, int32_t* lost) const {
    int32_t missing = 0;
    if (!lost) lost = &missing;
    *lost = 0;
    if (!src || count <= 0) return 0;
    if (encoding == kEncodingUnicode) {
        // Here count is in units while the result is in bytes, so dst must have room for twice the
        // count.
        std::memcpy(dst, src, static_cast<size_t>(count) * 2);
        return count * 2;
    }
    if (UnicodeServicePresent())
        return SlowGetScriptTranslator(encoding)->TranslateFromUnicode(src, dst, count, lost);
    const uint16_t key = (encoding & kEncodingKeyMask) ? encoding : kEncodingWinLatin1;
    if (!HasBuiltInTable(key)) ThrowError(kStatusBadParameter);
    for (int32_t i = 0; i < count; ++i)
        dst[i] = BuiltInFromUnicode(key, src[i]);
    // One byte was written for each unit, substitutes included.
    return count;
}

// The answers that need no service come first, then the flag combinations that are refused, and
// only then is a translator made. A change of order could send the program's own tables or a faked
// double-byte encoding to the service.
bool CScriptManager::HasEncoding(uint16_t encoding) const {
    if (encoding == kEncodingNone || encoding == kEncodingUnicode) return true;
    // The program's own UTF-8 is translated here, without a translator.
    if (encoding == kEncodingUTF8) return true;
    if ((encoding & kEncodingFamilyMask) == kProgramTableEncodings) return false;
    if (encoding & kEncodingFakedDoubleBit) return false;
    // The double-byte flag is accepted only together with the multi-byte flag.
    if ((encoding & kEncodingDoubleByteBit) && !(encoding & kEncodingMultiByteBit)) return false;
    // Without the service the answer comes from the fixed lists. They name more than
    // TranslateToUnicode can handle in that state, so true here does not promise a translation.
    if (!UnicodeServicePresent()) return KnownWithoutTheService(encoding);
    // A translator of its own, made for the question and released: the manager's cache keeps
    // only the translators that translate.
    TempRef<Sorvex::IScriptTranslatorEmulation> emulation(
        AcquireUnicodeInterface<Sorvex::IScriptTranslatorEmulation>());
    if (!emulation) return false;
    TempRef<Sorvex::IScriptTranslator> translator(
        emulation->MakeScriptTranslator(encoding & kEncodingKeyMask));
    if (!translator) return false;
    // The translator was asked for by key alone, so the flag is checked against it: a multi-byte
    // encoding given without its multi-byte bit is refused, and so is a single-byte one given with
    // it.
    return translator->SingleByte() == !(encoding & kEncodingMultiByteBit);
}

uint16_t CScriptManager::MissingCharSymbol(uint16_t encoding) {
    if (encoding == kEncodingUnicode) return 0;
    if (encoding == kEncodingNone) encoding = kEncodingWinLatin1;
    if (encoding == kProgramTableEncodings) return kProgramTableMissingSymbol;
    TempRef<Sorvex::IUnicodeConversion> conversion(
        AcquireUnicodeInterface<Sorvex::IUnicodeConversion>());
    if (!conversion) return kQuestionMark;
    // A failing converter must not stop the caller, so an exception ends as the question mark, and
    // the caught exception object is released here.
    try {
        TempRef<CStr> name(conversion->EncodingToConverterName(encoding));
        if (!name) return kQuestionMark;
        uint8_t bytes[4] = {};
        const int8_t n = conversion->SubstitutionBytes(name.Get(), bytes, sizeof bytes);
        // No substitution bytes gives 0, which differs from the question mark given when there is
        // no converter or no name.
        if (n <= 0) return 0;
        if (n == 1) return bytes[0];
        // The first byte goes into the high half: bytes 0x81 and 0x45 give 0x8145. Bytes after the
        // second are ignored.
        return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
    } catch (CException* e) {
        e->Release();
        return kQuestionMark;
    }
}

TEncodedText::~TEncodedText() {
    // The chain behind is deleted one segment after another, not by recursion.
    TEncodedText* rest = next;
    while (rest) {
        TEncodedText* after = rest->next;
        // Unlinking the segment before deleting it leaves its own destructor nothing to walk;
        // otherwise it would delete the segments this loop still holds.
        rest->next = nullptr;
        delete rest;
        rest = after;
    }
}

namespace {

constexpr int32_t kEncodeByRanges = 0;
constexpr int32_t kEncodeWhole = 1;
constexpr int32_t kEncodeByRuns = 2;
// Character range classes: neither, single-byte scripts, double-byte scripts, any encoding.
constexpr int32_t kRangeOther = 0;
constexpr int32_t kRangeSingleByte = 1;
constexpr int32_t kRangeDoubleByte = 2;
constexpr int32_t kRangeAny = 3;
// Class 0 is a real class, so an unopened run needs a value outside 0 to 3.
constexpr int32_t kNoRangeYet = -1;

// A null list gives an empty vector; callers then put gDefaultEncoding in its place.
std::vector<uint16_t> CandidateList(const uint16_t* candidates) {
    std::vector<uint16_t> list;
    for (const uint16_t* c = candidates; c && *c; ++c)
        list.push_back(*c);
    return list;
}

// Appends the segment of units in `encoding`, through the encoding's translator.
void AppendSegment(std::unique_ptr<TEncodedText>* head, TEncodedText** tail, uint16_t encoding,
                   const char16_t* units, int32_t count) {
    // An encoding without a translator of its own is written, and named, as the default one.
    Sorvex::IScriptTranslator* translator = CScriptManager::MakeScriptTranslator(encoding, false);
    // The encoding is changed along with the translator, so the segment's label always matches its
    // bytes. The second request allows the fallback and throws if that fails too.
    if (!translator) {
        encoding = gDefaultEncoding;
        translator = CScriptManager::MakeScriptTranslator(encoding, true);
    }
    auto segment = std::make_unique<TEncodedText>(encoding);
    segment->characterCount = count;
    // The buffer takes the translator's upper bound first and is cut to the bytes written
    // afterwards.
    segment->bytes.resize(static_cast<size_t>(translator->MaxDestBytesForString(count)));
    int32_t lost = 0;
    const int32_t n = translator->TranslateFromUnicode(units, segment->bytes.data(), count, &lost);
    segment->bytes.resize(static_cast<size_t>(n));
    // Ownership passes from the local pointer into the chain: head owns the first segment, and
    // each segment owns the next through its link. The tail pointer owns nothing.
    TEncodedText* added = segment.release();
    if (*tail)
        (*tail)->next = added;
    else
        head->reset(added);
    *tail = added;
}

// The characters a candidate loses, and how many from the start it holds; a candidate without
// a translator of its own holds nothing.
int32_t LostIn(uint16_t encoding, const char16_t* units, int32_t count) {
    Sorvex::IScriptTranslator* translator = CScriptManager::MakeScriptTranslator(encoding, false);
    // Counting the whole text as lost makes such a candidate rank no better than one that has a
    // translator.
    if (!translator) return count;
    int32_t lost = 0;
    // Only the loss is wanted; the byte count returned is dropped.
    translator->CountFromUnicode(units, count, &lost);
    return lost;
}
int32_t HeldBy(uint16_t encoding, const char16_t* units, int32_t count) {
    Sorvex::IScriptTranslator* translator = CScriptManager::MakeScriptTranslator(encoding, false);
    return translator ? translator->CodesAvailable(units, count) : 0;
}

// A missing table gives null and a damaged one throws; both become false, so EncodeText can answer
// null for either.
bool CharRangesReadable() {
    try {
        return CScriptManager::GetCharRanges() != nullptr;
    } catch (CException* e) {
        e->Release();
        return false;
    }
}

// The candidates of a run's working list that hold the character.
std::vector<uint16_t> Holding(const std::vector<uint16_t>& working, char16_t unit) {
    // The order of the working list is kept, so its front stays the caller's most preferred
    // candidate.
    std::vector<uint16_t> kept;
    for (uint16_t c : working)
        if (HeldBy(c, &unit, 1) >= 1) kept.push_back(c);
    return kept;
}

// Splits the units into runs of one character range class each, every run in the first
// candidate that holds all of it; neighbouring runs of one encoding make one segment.
void EncodeByRanges(std::unique_ptr<TEncodedText>* head, TEncodedText** tail,
                    const std::vector<uint16_t>& given, const char16_t* units, int32_t count) {
    uint16_t pending = 0; // the encoding of the segment not yet written
    int32_t pendingStart = 0;
    // Ends a run but delays writing it, so that neighbours can merge. Runs 0 to 3 and 3 to 5 in A,
    // then 5 to 9 in B: the third call writes 0 to 5 as one segment in A, and B waits from 5. An
    // empty run changes nothing.
    auto close = [&](uint16_t encoding, int32_t start, int32_t end) {
        if (end <= start) return;
        if (pending != 0 && encoding != pending) {
            AppendSegment(head, tail, pending, units + pendingStart, start - pendingStart);
            pendingStart = start;
        }
        pending = encoding;
    };
    // Holds the candidates that still fit the whole current run. It shrinks as the run grows and
    // is reset to the full list for the next one. The given list must not be empty, since its
    // front is used as the last resort.
    std::vector<uint16_t> working = given;
    int32_t runClass = kNoRangeYet;
    int32_t runStart = 0;
    for (int32_t at = 0; at < count;) {
        const char16_t unit = units[at];
        const int32_t range = CScriptManager::CharRange(unit);
        if (runClass == kNoRangeYet) {
            // First character of a run: class 1 drops the multi-byte candidates, class 2 the
            // single-byte ones, and classes 0 and 3 keep them all.
            std::vector<uint16_t> kept;
            for (uint16_t c : working) {
                const bool multiByte = (c & kEncodingMultiByteBit) != 0;
                if ((range == kRangeSingleByte && multiByte) ||
                    (range == kRangeDoubleByte && !multiByte))
                    continue;
                kept.push_back(c);
            }
            // A class 0 character is not tested against the candidates; its run is tied to the
            // first one.
            if (range != kRangeOther)
                kept = Holding(kept, unit);
            else if (!kept.empty() && kept.front() == given.front())
                kept.resize(1);
            if (kept.empty()) { // nothing holds it: a run of its own in the first candidate
                close(given.front(), runStart, at + 1);
                runStart = ++at;
                working = given;
                continue;
            }
            working = kept;
            // A run opened by a class 3 character goes on only with class 3. A letter after it
            // opens another run, which close joins to the first if both end in the same encoding.
            runClass = range;
            ++at;
            continue;
        }
        if (range == runClass || range == kRangeAny) {
            std::vector<uint16_t> kept = range == kRangeOther ? working : Holding(working, unit);
            // Even a character of the right class ends the run when no candidate holds it along
            // with all that came before.
            if (!kept.empty()) {
                working = kept;
                ++at;
                continue;
            }
        }
        // The character ends the run and starts the next one.
        close(working.front(), runStart, at);
        // The position is not advanced, so the same character is read again as the first of the
        // new run. That branch always moves on, so the loop ends.
        runStart = at;
        working = given;
        runClass = kNoRangeYet;
    }
    // If no run is open, runStart already equals count and this call does nothing. For an empty
    // text nothing is pending either, so the chain stays empty.
    close(runClass == kNoRangeYet ? given.front() : working.front(), runStart, count);
    if (pending != 0)
        AppendSegment(head, tail, pending, units + pendingStart, count - pendingStart);
}

} // namespace

// A text already in a supported encoding needs no conversion or, in faked double-byte form, just
// packing. Anything else goes to UTF-16 first and is then written out by mode. The caller owns the
// returned chain and must expect null.
TEncodedText* CScriptManager::EncodeText(const void* src, int32_t byteLength, uint16_t srcEncoding,
                                         const uint16_t* candidates, int32_t mode) {
    if (!src || byteLength < 0) ThrowError(kStatusBadParameter);
    const auto* bytes = static_cast<const uint8_t*>(src);
    int32_t supportedCount = 0;
    const uint16_t* supported = SupportedEncodings(&supportedCount);
    for (int32_t i = 0; i < supportedCount; ++i) {
        // Keys are compared without flags, so a faked double-byte source still finds its real
        // encoding.
        if ((supported[i] & kEncodingKeyMask) != (srcEncoding & kEncodingKeyMask)) continue;
        if (!(srcEncoding & kEncodingFakedDoubleBit)) return nullptr;
        auto segment = std::make_unique<TEncodedText>(supported[i]);
        int32_t pairs = byteLength / 2;
        // A pair never packs into more than its own two bytes, so this room suffices and all pairs
        // are consumed: 00 41 81 40 becomes 41 81 40, with a character count of 2.
        segment->bytes.resize(static_cast<size_t>(byteLength));
        const int32_t n =
            TranslateFromFakedDouble(bytes, &pairs, segment->bytes.data(), byteLength);
        segment->bytes.resize(static_cast<size_t>(n));
        segment->characterCount = pairs;
        return segment.release();
    }
    // Reached only when a real conversion is needed, so texts in a supported encoding work without
    // the service.
    if (!UnicodeServicePresent()) ThrowError(kStatusMissing);
    std::vector<char16_t> units;
    if (srcEncoding == kEncodingUnicode) {
        units.assign(reinterpret_cast<const char16_t*>(bytes),
                     reinterpret_cast<const char16_t*>(bytes) + byteLength / 2);
    } else {
        units.resize(static_cast<size_t>(byteLength));
        int32_t consumed = 0;
        const int32_t n =
            BuiltIn()->TranslateToUnicode(srcEncoding, bytes, units.data(), byteLength, &consumed);
        units.resize(static_cast<size_t>(n));
    }
    const auto count = static_cast<int32_t>(units.size());
    std::unique_ptr<TEncodedText> head;
    TEncodedText* tail = nullptr;
    const std::vector<uint16_t> list = CandidateList(candidates);
    // A single supported encoding leaves no choice, so the mode and the candidates are ignored.
    if (supportedCount <= 1) {
        AppendSegment(&head, &tail, gDefaultEncoding, units.data(), count);
        return head.release();
    }
    if (mode == kEncodeWhole) {
        uint16_t chosen = list.empty() ? gDefaultEncoding : list.front();
        // Starting at the maximum lets the first candidate in. The strict comparison keeps the
        // earlier one on a tie: losses of 3, 1 and 1 choose the second.
        int32_t fewest = INT32_MAX;
        for (uint16_t c : list) {
            const int32_t lost = LostIn(c, units.data(), count);
            if (lost < fewest) {
                fewest = lost;
                chosen = c;
            }
            if (lost == 0) break;
        }
        AppendSegment(&head, &tail, chosen, units.data(), count);
        return head.release();
    }
    if (mode == kEncodeByRuns) {
        int32_t runStart = 0;
        uint16_t runEncoding = 0;
        // Greedy: at each point the candidate holding the longest stretch wins, the earlier one on
        // a tie. If A holds 3 of 5 characters and B the last 2, the segments are 0 to 3 in A and 3
        // to 5 in B.
        for (int32_t at = 0; at < count;) {
            uint16_t best = 0;
            int32_t longest = 0;
            for (uint16_t c : list) {
                const int32_t n = HeldBy(c, units.data() + at, count - at);
                if (n > longest) {
                    longest = n;
                    best = c;
                }
                // This candidate holds all that is left, so no later one can do better.
                if (n == count - at) break;
            }
            if (longest == 0) { // no candidate holds it: it stays in the current run
                ++at;
                continue;
            }
            // A new segment starts only when the winner changes. Unheld characters skipped before
            // this point go to the segment being closed, or to the first one when no run has
            // begun.
            if (runEncoding != 0 && best != runEncoding) {
                AppendSegment(&head, &tail, runEncoding, units.data() + runStart, at - runStart);
                runStart = at;
            }
            runEncoding = best;
            at += longest;
        }
        // No candidate held a single character, or the text is empty; one segment is still
        // written.
        if (runEncoding == 0) runEncoding = list.empty() ? gDefaultEncoding : list.front();
        AppendSegment(&head, &tail, runEncoding, units.data() + runStart, count - runStart);
        return head.release();
    }
    if (mode == kEncodeByRanges) {
        if (!CharRangesReadable()) return nullptr;
        // The default encoding replaces an empty list, because EncodeByRanges needs at least one
        // candidate.
        EncodeByRanges(&head, &tail, list.empty() ? std::vector<uint16_t>{gDefaultEncoding} : list,
                       units.data(), count);
        return head.release();
    }
    return nullptr;
}

// The count is in pairs, so src must hold twice as many bytes. Each pair costs one byte, plus one
// when its first byte is not 0: pairs 00 41 and 81 40 need 3.
int32_t CScriptManager::CountFromFakedDouble(const uint8_t* src, int32_t count) {
    if (!src || count <= 0) return 0;
    int32_t bytes = count;
    for (int32_t i = 0; i < count; ++i)
        if (src[2 * i] != 0) ++bytes;
    return bytes;
}

int32_t CScriptManager::TranslateFromFakedDouble(const uint8_t* src, int32_t* count, uint8_t* dst,
                                                 int32_t byteLimit) {
    if (!src || !count) {
        if (count) *count = 0;
        return 0;
    }
    int32_t written = 0, pairs = 0;
    for (; pairs < *count; ++pairs) {
        const uint8_t first = src[2 * pairs], second = src[2 * pairs + 1];
        const int32_t need = first ? 2 : 1;
        // The room is checked for the whole character, so a double-byte one is never split. With a
        // limit of 2, the pairs 00 41 and 81 40 write just 41 and report one pair consumed; the
        // caller can go on from there.
        if (written + need > byteLimit) break;
        if (first) dst[written++] = first;
        dst[written++] = second;
    }
    *count = pairs;
    return written;
}
