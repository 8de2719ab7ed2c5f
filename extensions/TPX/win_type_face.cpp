/*
 * Implements the faces of installed fonts: their names, styles, metrics, cache entries and GDI+
 * fonts, for TrueType, OpenType and Type 1. A face starts from its enumeration record and creates
 * a font handler when a request first needs one; the subclasses decide how the font file is opened
 * for it. Names are kept as atoms, filled either from the handler or from a cache entry. A cache
 * entry is written in two steps, PrepareCacheEntry for the names and then CompleteCacheEntry for
 * the Unicode coverage. Invalidate marks a face as removed, after which neither subclass creates a
 * new handler.
 */
#include "extensions/TPX/win_type_face.h"

#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atoms.h"
#include "core/strings/str.h"
#include "extensions/TPX/sfnt/font_encoding_mapper.h"
#include "extensions/TPX/font_family.h"
#include "extensions/TPX/module_services.h"
#include "extensions/TPX/pfb_stream.h"
#include "extensions/TPX/type1/t1_font_handler.h"
#include "extensions/TPX/sfnt/os2_table.h"
#include "extensions/TPX/sfnt/tt_font_handler.h"
#include "extensions/TPX/win_tt_table_access.h"
#include "host/fonts/font_file.h"
#include "host/graphics/graphics_text.h"

#include <algorithm>
#include <cmath>

namespace TPX {

namespace {

// The style bits of the enumeration's weight and slant.
constexpr int32_t kBoldEnumerationWeight = 600;
// The 'OS/2' table's tag as the table access takes tags.
constexpr uint32_t kTagOS2Table = TableTagOfHostTag(0x4F532F32);

uint32_t AtomOfText(const CStr& text) {
    return AcquireStringAtoms()->Atomize(&text);
}

uint32_t AtomOfUtf16(const std::u16string& text) {
    // An empty text gives atom 0, which the whole face code reads as "no name".
    if (text.empty()) return 0;
    // The length is passed in bytes, two for each UTF-16 unit.
    TempRef<CStr> string(
        CStr::Create(text.data(), static_cast<int32_t>(text.size() * 2), kStrEncodingUTF16));
    return AtomOfText(*string.Get());
}

// The text of an atom (empty for 0).
std::u16string TextOf(uint32_t atom) {
    if (!atom) return {};
    CStr text;
    return AcquireStringAtoms()->GetString(atom, &text) ? text.ToUTF16() : std::u16string();
}

// v × s + 0.5, truncated toward zero, as a 16.16 value.
Fixed FixedOf(double v, double s) {
    // A product of 2.5 gives 3 and one of -2.5 gives -2. The clamp comes before the cast because
    // converting a double outside the range of the integer type is undefined.
    const double scaled = std::trunc(v * s + 0.5);
    return static_cast<Fixed>(std::clamp(scaled, double(INT32_MIN), double(INT32_MAX)));
}

int32_t EnumerationStyleBits(const HostFonts::TFaceRecord& record) {
    int32_t bits = 0;
    // The bits come from the record's own weight and slant: a weight of 600 or more is bold, and
    // any slant but roman counts as italic.
    if (record.weight >= kBoldEnumerationWeight) bits |= kFontStyleBold;
    if (record.slant != HostFonts::kSlantRoman) bits |= kFontStyleItalic;
    return bits;
}

int16_t IconOf(const HostFonts::TFaceRecord& record) {
    switch (record.format) {
    case HostFonts::TFontFormat::kTrueType:
        return kIconTrueType;
    case HostFonts::TFontFormat::kCff:
        return kIconOpenType;
    default:
        return kIconType1;
    }
}

// The number of the name that a tag stands for, -1 for none.
int32_t NameNumberOfTag(uint32_t tag) {
    switch (tag) {
    case kNameFull:
        return kHandlerNameFull;
    case kNameFamily:
        return kHandlerNameFamily;
    case kNameStyle:
        return kHandlerNameStyle;
    case kNamePostScript:
        return kHandlerNamePostScript;
    case kNameUniqueIdentifier:
        return kHandlerNameUnique;
    default:
        // NameAtom turns this into atom 0.
        return -1;
    }
}

// The glyph of one code through a character map, whatever the size of its codes.
void MapOneCode(ITPXCMap* cmap, uint32_t code, uint16_t* glyph, int16_t* missing) {
    switch (cmap->GetCodeSize()) {
    case 1: {
        // A one-byte map cannot hold a larger code. The glyph is then left as the caller set it,
        // so the caller must start it at 0.
        if (code > 0xFF) return;
        const uint8_t byte = uint8_t(code);
        cmap->MapCodes(&byte, 1, glyph, 1, nullptr, 1, missing);
        return;
    }
    case 2: {
        // Keeps the low 16 bits only, so the caller must stop at 0xFFFF.
        const uint16_t narrow = uint16_t(code);
        cmap->MapCodes(&narrow, 1, glyph, 1, nullptr, 1, missing);
        return;
    }
    case 4:
        cmap->MapCodes(&code, 1, glyph, 1, nullptr, 1, missing);
        return;
    default:
        return;
    }
}

// The error text of a caught exception, which is let go: its own text, else "Unknown error"
// (also when the text itself cannot be had).
std::u16string TakeErrorText(CException* e) {
    std::u16string text;
    try {
        TempRef<CStr> own;
        own.Attach(e->ErrorText(nullptr, kAlertBare));
        if (own && own->ByteLength() > 0) text = own->ToUTF16();
    } catch (CException* inner) {
        // A failure while the text is fetched is let go as well, so that only the fallback text
        // comes out of it.
        inner->Release();
    }
    // This uses up the caller's exception: it must not be touched or thrown again afterwards.
    e->Release();
    return text.empty() ? std::u16string(kCacheUnknownErrorText) : text;
}

} // namespace

int32_t TypeFaceKindOf(const HostFonts::TFaceRecord& record) {
    return record.format == HostFonts::TFontFormat::kType1 ? kTypeFaceType1 : kTypeFaceTrueType;
}

XWinTypeFace* CreateTypeFace(uint32_t key, const HostFonts::TFaceRecord& record,
                             XWinFontService* service) {
    return CreateTypeFace(key, record, service, TypeFaceKindOf(record));
}

XWinTypeFace* CreateTypeFace(uint32_t key, const HostFonts::TFaceRecord& record,
                             XWinFontService* service, int32_t kind) {
    // TypeFaceKindOf yields one of the first two kinds; a caller that passes another kind itself
    // gets the plain base face.
    switch (kind) {
    case kTypeFaceTrueType:
        return new XWinTrueTypeFace(key, record, service);
    case kTypeFaceType1:
        return new XWinType1TypeFace(key, record, service);
    default:
        return new XWinTypeFace(key, record, service);
    }
}

// Takes what the enumeration already knows and opens no font file, so creating many faces stays
// cheap. The handler and the names follow on demand.
XWinTypeFace::XWinTypeFace(uint32_t key, const HostFonts::TFaceRecord& r, XWinFontService* s)
    : service(s), record(r), recordKey(key), weight(r.enumeration.weight),
      pitchAndFamily(r.enumeration.pitchAndFamily), charSet(r.enumeration.charSet),
      styleBits(EnumerationStyleBits(r)), icon(IconOf(r)) {}

XWinTypeFace::~XWinTypeFace() {
    ReleaseHandler();
}

void XWinTypeFace::ReleaseHandler() {
    if (handler) {
        // The field is cleared before the release, so that code run by the release finds no
        // handler rather than one that is going away.
        IVLUnknown* gone = handler;
        handler = nullptr;
        gone->Release();
    }
}

void XWinTypeFace::SetTypeFaceAtom() {
    // The face's own atom is its style name. LoadNames also takes a nonzero value as the sign that
    // the names are loaded, so this must run after the names are filled.
    typeFaceAtom = names[kHandlerNameStyle];
}

void XWinTypeFace::Invalidate() {
    // Drops everything that depends on the font file. The atoms stay, so a face whose names were
    // loaded can still tell them.
    ReleaseHandler();
    pendingEntry = nullptr; // the cache lets go of a removed face's entry
    gdiplusLooked = false;
    gdiplusFamily.clear();
    removed = true;
}

bool XWinTypeFace::EnsureHandler() {
    // CreateFontHandler may leave the handler null, as it does for a removed face, or may throw.
    // False therefore means "no handler", and errors in the font data pass through.
    if (!handler) CreateFontHandler();
    return handler != nullptr;
}

IVLUnknown* XWinTypeFace::AcquireFontHandler(const TGUID& iid) {
    // The handler is created at the first request and kept, so later requests only ask it for
    // another interface. The caller owns the reference it gets.
    if (!EnsureHandler()) ThrowError(kStatusNoFontHandler);
    return handler->AcquireInterface(iid);
}

IUnicodeMapping* XWinTypeFace::AcquireUnicodeMapping() {
    TempRef<IFontHandler> h;
    h.Attach(static_cast<IFontHandler*>(AcquireFontHandler(IID_IFontHandler)));
    if (!h) ThrowMissingInterface(IID_IFontHandler);
    try {
        // The caller owns the mapping. Null is an ordinary answer here, so each caller has to test
        // for it.
        return static_cast<IUnicodeMapping*>(h->AcquireUnicodeMapping(IID_IUnicodeMapping));
    } catch (CException* e) {
        // A font without a Unicode mapping answers none. Every exception is thrown as a plain
        // one: told apart by its class.
        if (!e->IsA(kCErrorExceptionClassTag) ||
            static_cast<CErrorException*>(e)->ErrorCode() != kStatusFontNoObject)
            throw;
        // The exception ends here, so its reference is released; the rethrow above passes the same
        // object on and must not release it.
        e->Release();
        return nullptr;
    }
}

void XWinTypeFace::LoadNames() {
    // A face without a style name passes this test again on each call and asks the handler once
    // more, but only for the names that are still 0.
    if (typeFaceAtom) return;
    TempRef<IFontHandler> h;
    h.Attach(static_cast<IFontHandler*>(AcquireFontHandler(IID_IFontHandler)));
    if (!h) return;
    constexpr int32_t kOrder[] = {kHandlerNameFamily, kHandlerNameStyle, kHandlerNameUnique,
                                  kHandlerNameFull, kHandlerNamePostScript};
    for (const int32_t number : kOrder) {
        // A name already known, for instance from the cache, is kept and not read again.
        if (names[size_t(number)]) continue;
        CStr text;
        if (h->GetName(number, 0, &text)) names[size_t(number)] = AtomOfText(text);
    }
    SetTypeFaceAtom();
}

// Reads the names from the font itself, unlike LoadNames, which keeps those it has. Each name
// found goes both into the entry and into the face's atoms.
void XWinTypeFace::WriteNamesToCache(TFontCacheEntry* entry) {
    if (!entry) ThrowError(kStatusFontNoObject);
    TempRef<IFontHandler> h;
    h.Attach(static_cast<IFontHandler*>(AcquireFontHandler(IID_IFontHandler)));
    if (!h) ThrowMissingInterface(IID_IFontHandler);
    for (int32_t number = 0; number < kCacheNameCount; ++number) {
        CStr text;
        // A name that the font lacks writes no key and leaves the atom as it was.
        if (!h->GetName(number, 0, &text)) continue;
        WriteCacheString(entry, kCacheNameKeys[number], &text);
        names[size_t(number)] = AtomOfText(text);
    }
    // Compares texts, not atoms. Atom 0 reads as an empty text, so an enumerated name counts as
    // different when the font has no such name, while an empty enumerated name never does.
    auto differs = [](const std::string& enumerated, uint32_t atom) {
        return !enumerated.empty() &&
               TempRef<CStr>(CStr::Create(enumerated.c_str()))->ToUTF16() != TextOf(atom);
    };
    auto write = [&](const char* key, const std::string& text) {
        TempRef<CStr> string(
            CStr::Create(text.data(), static_cast<int32_t>(text.size()), kStrEncodingUTF8));
        WriteCacheString(entry, key, string.Get());
    };
    const HostFonts::TEnumerationFields& e = record.enumeration;
    // The enumeration's names are stored only where they differ from the font's own. This has to
    // follow the loop above, which fills the atoms they are compared with.
    if (differs(e.fullName, names[kHandlerNameFull])) write(kCacheELFFullName, e.fullName);
    if (differs(e.styleName, names[kHandlerNameStyle])) write(kCacheELFStyleName, e.styleName);
    if (differs(e.faceName, names[kHandlerNameFamily])) write(kCacheLFFaceName, e.faceName);
    // The script, weight and pitch have no counterpart among the font's names and are written
    // without a comparison.
    write(kCacheELFScript, e.scriptName);
    entry->SetInteger(kCacheLFWeight, weight);
    entry->SetInteger(kCacheLFPitchAndFamily, pitchAndFamily);
    SetTypeFaceAtom();
}

void XWinTypeFace::WriteCoverageToCache(TFontCacheEntry* entry) {
    if (!entry) ThrowError(kStatusFontNoObject);
    TempRef<IUnicodeMapping> mapping;
    mapping.Attach(AcquireUnicodeMapping());
    // A font without a Unicode mapping leaves the entry and the known coverage untouched; this is
    // not an error.
    if (!mapping) return;
    uint32_t words[kCoverageWords] = {};
    mapping->GetUnicodeRanges(words);
    std::vector<int32_t> stored;
    for (int32_t i = 0; i < kCoverageWords; ++i) {
        coverage[size_t(i)] = words[i];
        // The entry holds signed integers, so the same 32 bits are stored: 0x80000000 becomes
        // -2147483648, and ReadFromCache casts it back.
        stored.push_back(static_cast<int32_t>(words[i]));
    }
    entry->Remove(kCacheUnicodeCoverage);
    entry->SetIntegers(kCacheUnicodeCoverage, std::move(stored));
    coverageKnown = true;
}

bool XWinTypeFace::ReadFromCache(const TFontCacheEntry* entry) {
    if (!entry) ThrowError(kStatusFontNoObject);
    // The names are collected apart and taken over only when all have passed, so a damaged entry
    // leaves the face's atoms unchanged.
    std::array<uint32_t, kCacheNameCount> read{};
    for (int32_t number = 0; number < kCacheNameCount; ++number) {
        const char* key = kCacheNameKeys[number];
        const std::u16string* text = entry->Text(key);
        // A name of another kind, or a face without a family or style name, is damage; a full
        // name is not needed: a font without one is listed under its enumeration's.
        const bool needed = number == kHandlerNameFamily || number == kHandlerNameStyle;
        // A null text with the key present means a value of another kind. A missing unique, full
        // or PostScript name is accepted and gives atom 0.
        if ((!text && entry->Has(key)) || (!text && needed)) {
            // The entry is const for reading, but damage is recorded in it.
            WriteCacheError(const_cast<TFontCacheEntry*>(entry), kCacheDamagedText);
            return false;
        }
        if (text) read[size_t(number)] = AtomOfUtf16(*text);
    }
    // Replaces all names at once, so a name that the entry lacks becomes 0 even if the face knew
    // it before.
    names = read;
    SetTypeFaceAtom();
    // The coverage is optional: when it is missing or has another number of words it is passed
    // over, and the result is still true.
    const std::vector<int32_t>* words = entry->Integers(kCacheUnicodeCoverage);
    if (words && words->size() == size_t(kCoverageWords)) {
        for (int32_t i = 0; i < kCoverageWords; ++i)
            coverage[size_t(i)] = static_cast<uint32_t>((*words)[size_t(i)]);
        coverageKnown = true;
    }
    return true;
}

// The first of the two steps. It returns false after writing an error text into the entry. The
// entry must stay alive until CompleteCacheEntry or Invalidate, because the face keeps a plain
// pointer to it.
bool XWinTypeFace::PrepareCacheEntry(TFontCacheEntry* entry, bool keepHandler) {
    if (!entry) ThrowError(kStatusFontNoObject);
    std::u16string error;
    try {
        if (EnsureHandler()) {
            WriteNamesToCache(entry);
            // Set only once the names are written, so a face that failed here has nothing pending
            // and the second step passes it over.
            pendingEntry = entry;
        } else {
            error = kCacheNoHandlerText;
        }
    } catch (CException* e) {
        // A cancellation is thrown as a plain exception: told apart by its class.
        if (e->IsA(kCCancelExceptionClassTag)) throw;
        // Any other failure becomes a text in the entry, so one bad font does not stop the
        // caller's run over the rest.
        error = TakeErrorText(e);
    }
    // Without keepHandler the handler is dropped after either outcome, so that a long run over
    // many faces does not hold all their fonts at once.
    if (!keepHandler) ReleaseHandler();
    if (!error.empty()) WriteCacheError(entry, error);
    return error.empty();
}

bool XWinTypeFace::CompleteCacheEntry(bool keepHandler) {
    // Nothing is pending when the first step failed, when this step has already run or when the
    // face was invalidated; that counts as success.
    if (!pendingEntry) return true;
    TFontCacheEntry* entry = pendingEntry;
    std::u16string error;
    try {
        // This reference lives only inside the try block, so it is gone before ReleaseHandler lets
        // go of the face's own.
        TempRef<IFontHandler> h;
        if (EnsureHandler())
            h.Attach(static_cast<IFontHandler*>(handler->AcquireInterface(IID_IFontHandler)));
        if (h) {
            h->Prepare();
            WriteCoverageToCache(entry);
        } else {
            error = kCacheNoHandlerText;
        }
    } catch (CException* e) {
        if (e->IsA(kCCancelExceptionClassTag)) {
            // A cancelled step is not taken up again: the pointer is cleared before the exception
            // goes on, so that it cannot outlast the entry.
            pendingEntry = nullptr;
            throw;
        }
        error = TakeErrorText(e);
    }
    if (!keepHandler) ReleaseHandler();
    if (!error.empty()) WriteCacheError(entry, error);
    pendingEntry = nullptr;
    return error.empty();
}

// Fills what holds for every kind of face; the subclasses call this first and then add the output
// precision. The height stays 0 for the caller to set.
void XWinTypeFace::FillLogFont(int32_t bits, LOGFONTW* out) {
    if (!out) ThrowError(kStatusFontNoObject);
    *out = LOGFONTW{};
    // The structure is cleared before this test, so a caller that catches the error finds blank
    // fields and not old ones.
    if (removed) ThrowError(kStatusTypeFaceRemoved);
    out->lfWeight = weight;
    // Only a face that is not bold itself is raised: a regular face of weight 400 asked for bold
    // gets kBoldLogicalWeight, while a bold face keeps its own weight.
    if ((bits & kFontStyleBold) && !(styleBits & kFontStyleBold) &&
        out->lfWeight < kBoldLogicalWeight)
        out->lfWeight = kBoldLogicalWeight;
    // Requested and own styles are joined, so an italic face stays italic even when the caller
    // does not ask for it.
    const int32_t all = bits | styleBits;
    out->lfItalic = (all & kFontStyleItalic) ? 1 : 0;
    out->lfUnderline = (all & kFontStyleUnderline) ? 1 : 0;
    out->lfPitchAndFamily = pitchAndFamily;
    out->lfCharSet = charSet;
    const std::u16string face =
        TempRef<CStr>(CStr::Create(record.enumeration.faceName.c_str()))->ToUTF16();
    // One unit is kept back for the closing zero; a longer name is cut.
    const size_t n = std::min(face.size(), size_t(kLFFaceSize - 1));
    std::copy_n(face.begin(), n, out->lfFaceName);
    out->lfFaceName[n] = 0;
}

void XWinTypeFace::ComputeSymbolFlag() {
    // The flag has three states: 0 is not yet computed, 1 is yes and 255 is no. Without an
    // override a face is never a symbol font.
    symbolFlag = 255;
}

bool XWinTypeFace::IsSymbolFont() {
    // Computed at the first question. For a TrueType face, AcquireSymbolMapping can change the
    // flag later, once it has seen the character map.
    if (symbolFlag == 0) ComputeSymbolFlag();
    return symbolFlag == 1;
}

bool XWinTypeFace::NeedsSymbolMapping() {
    if (symbolMappingFlag == 0) {
        // Starts from "no", which stays for a face of another character set or one without a
        // Unicode mapping.
        symbolMappingFlag = 255;
        if (charSet == kSymbolCharSet) {
            TempRef<IUnicodeMapping> mapping;
            mapping.Attach(AcquireUnicodeMapping());
            if (mapping) {
                constexpr uint16_t kFirst = 32;
                // Covers the codes 32 to 126, the printable ASCII characters.
                constexpr uint16_t kCount = 95;
                uint16_t chars[kCount];
                uint16_t glyphs[kCount];
                for (uint16_t i = 0; i < kCount; ++i)
                    chars[i] = uint16_t(kFirst + i);
                int16_t missing = 0;
                mapping->MapCharacters(chars, kCount, glyphs, nullptr, &missing);
                // One missing character is enough: the font then does not serve plain text through
                // its Unicode mapping, and its symbol codes are needed.
                if (missing != 0) symbolMappingFlag = 1;
            }
        }
    }
    return symbolMappingFlag == 1;
}

uint32_t XWinTypeFace::FamilyAtom() {
    // May create the handler, and so may throw, when the names are not loaded yet.
    LoadNames();
    return names[kHandlerNameFamily];
}

uint32_t XWinTypeFace::TypeFaceAtom() {
    LoadNames();
    return typeFaceAtom;
}

uint32_t XWinTypeFace::FullNameAtom() {
    return NameAtom(kNameFull, 0);
}

uint32_t XWinTypeFace::PostScriptNameAtom() {
    LoadNames();
    return names[kHandlerNamePostScript];
}

// The second argument is ignored. A tag that stands for no name gives 0, the same as a name the
// font lacks.
uint32_t XWinTypeFace::NameAtom(uint32_t tag, int32_t) {
    LoadNames();
    const int32_t number = NameNumberOfTag(tag);
    return number < 0 ? 0 : names[size_t(number)];
}

void XWinTypeFace::GetIcon(TResSpec* out) {
    if (!out) ThrowError(kStatusFontNoObject);
    *out = TResSpec{};
    out->id = icon;
    CDomain* domain = ModuleDomain();
    // The marker for an ended module is no real domain and is handed out as null.
    out->domain = domain == kModuleDomainEnded ? nullptr : domain;
}

int32_t XWinTypeFace::GetStyleBits(int32_t out[2]) {
    // The output is optional; its second word is set to 0.
    if (out) out[0] = styleBits, out[1] = 0;
    return styleBits;
}

// The handler's metrics are fractions of the em, so each is multiplied by the size in 16.16. At
// size 12 an ascender of 0.75 gives 9.0, a descent of 0.25 gives 3.0 and a gap of 0.5 gives 6.0:
// the line height is 18.0 and the line descent 6.0.
void XWinTypeFace::GetMetrics(float size, int32_t, TFontLineMetrics* out) {
    if (!out) ThrowError(kStatusFontNoObject);
    TempRef<IFontHandler> h;
    h.Attach(static_cast<IFontHandler*>(AcquireFontHandler(IID_IFontHandler)));
    if (!h) ThrowMissingInterface(IID_IFontHandler);
    TempRef<IFontMetric> metric;
    metric.Attach(static_cast<IFontMetric*>(h->AcquireFontMetric(false, 0, IID_IFontMetric)));
    if (!metric) ThrowMissingInterface(IID_IFontMetric);
    const double s = double(size) * kFixedOne;
    float ascender = 0;
    float descent = 0; // the metric's descent is a distance below the baseline
    float gap = 0;
    metric->GetVerticalMetrics(&ascender, &descent, &gap);
    out->ascent = FixedOf(ascender, s);
    out->descent = FixedOf(descent, s);
    const Fixed g = FixedOf(gap, s);
    // The gap is converted before the sum, so the line height is exactly the sum of the rounded
    // parts.
    out->lineHeight = out->ascent + out->descent + g;
    // Half of the gap goes below the descent; the other half is thereby left above the ascent.
    out->lineDescent = out->descent + g / 2;
    // One em, the size itself, serves until the advance of "M" is known. A font without a Unicode
    // mapping keeps this value and a figure width of 0.
    out->emWidth = FixedOf(1, s);
    out->figureWidth = 0;
    TempRef<IUnicodeMapping> mapping;
    mapping.Attach(AcquireUnicodeMapping());
    if (!mapping) return;
    const uint16_t em = u'M';
    uint16_t glyph = 0;
    int16_t missing = 0;
    // Glyph 0 is the missing-glyph shape, so its advance is not taken for that of "M".
    if (mapping->MapCharacters(&em, 1, &glyph, nullptr, &missing) == 1 && missing == 0 && glyph)
        out->emWidth = FixedOf(metric->GetAdvance(glyph), s);
    uint16_t digits[10];
    uint16_t digitGlyphs[10] = {};
    for (uint16_t i = 0; i < 10; ++i)
        digits[i] = uint16_t(u'0' + i);
    missing = 0;
    mapping->MapCharacters(digits, 10, digitGlyphs, nullptr, &missing);
    // The advance of "0" stands for all digits, but only if the font has all ten; otherwise the
    // figure width stays 0.
    if (missing == 0 && digitGlyphs[0])
        out->figureWidth = FixedOf(metric->GetAdvance(digitGlyphs[0]), s);
}

IVLUnknown* XWinTypeFace::AcquireFamily(const TGUID& iid) {
    // A face that belongs to no family answers null.
    return family ? family->AcquireInterface(iid) : nullptr;
}

void XWinTypeFace::Describe(IVLUnknown* target) {
    if (!target) ThrowError(kStatusFontNoObject);
    LoadNames();
    TempRef<Sorvex::ITaggedAccess> into;
    into.Attach(static_cast<Sorvex::ITaggedAccess*>(target->AcquireInterface(IID_ITaggedAccess)));
    if (!into) ThrowMissingInterface(IID_ITaggedAccess);
    const std::pair<uint32_t, int32_t> order[] = {{kNameFamily, kHandlerNameFamily},
                                                  {kNameStyle, kHandlerNameStyle},
                                                  {kNameUniqueIdentifier, kHandlerNameUnique},
                                                  {kNameFull, kHandlerNameFull},
                                                  {kNamePostScript, kHandlerNamePostScript}};
    for (const auto& [tag, number] : order) {
        const uint32_t atom = names[size_t(number)];
        // Names the face does not have are left out, so the target keeps whatever it held under
        // that tag.
        if (!atom) continue;
        CStr text;
        if (AcquireStringAtoms()->GetString(atom, &text)) into->SetString(tag, &text, 0);
    }
    const int32_t bits = styleBits;
    // Only the face's own bits are written, without styles that a caller might add.
    into->SetTypedData(kFontStyleBitsTag, kTypeStyleBitsWord, &bits, sizeof bits);
}

void XWinTypeFace::DescribeInto(TFontCacheEntry* entry) {
    if (!entry) ThrowError(kStatusFontNoObject);
    LoadNames();
    const std::pair<const char*, int32_t> order[] = {
        {kCacheFamilyName, kHandlerNameFamily},
        {kCacheStyleName, kHandlerNameStyle},
        {kCacheUniqueIdentifier, kHandlerNameUnique},
        {kCacheFullName, kHandlerNameFull},
        {kCachePostScriptName, kHandlerNamePostScript}};
    for (const auto& [key, number] : order) {
        const uint32_t atom = names[size_t(number)];
        CStr text;
        const bool known = atom && AcquireStringAtoms()->GetString(atom, &text);
        // A missing name is passed on as null and not skipped, unlike in Describe.
        WriteCacheString(entry, key, known ? &text : nullptr);
    }
    const std::pair<const char*, int32_t> flags[] = {{kCacheIsBold, kFontStyleBold},
                                                     {kCacheIsItalic, kFontStyleItalic},
                                                     {kCacheIsOutline, kFontStyleOutline},
                                                     {kCacheIsShadow, kFontStyleShadow}};
    for (const auto& [key, bit] : flags) {
        // A flag is either stored as true or removed, never stored as false, so a reused entry
        // keeps no flag from an earlier face.
        if (styleBits & bit)
            entry->SetBoolean(key, true);
        else
            entry->Remove(key);
    }
}

bool XWinTypeFace::IsEquivalent(IVLUnknown* other) {
    if (!other) return false;
    TempRef<IVLUnknown> face;
    face.Attach(other->AcquireInterface(IID_ITypeFace));
    // The simple case: the other object is this very face.
    if (face && face.Get() == static_cast<ITypeFace*>(this)) return true;
    TempRef<IFontInstance> instance;
    instance.Attach(static_cast<IFontInstance*>(other->AcquireInterface(IID_IFontInstance)));
    // Anything else must be a font instance, and its own font access then decides whether it
    // matches this face. Another object ends here with false.
    if (!instance) return false;
    TempRef<IFontAccess> access;
    access.Attach(static_cast<IFontAccess*>(other->AcquireInterface(IID_IFontAccess)));
    return access && access->IsEquivalent(static_cast<IFontAccess*>(this));
}

CStr* XWinTypeFace::GetName(CStr* into) {
    if (!into) return into;
    const uint32_t full = FullNameAtom();
    // A face without a full name, or an atom without a text, empties the string, so the caller's
    // old text does not remain.
    if (!full || !AcquireStringAtoms()->GetString(full, into)) *into = CStr();
    return into;
}

IVLUnknown* XWinTypeFace::AcquireTableDataAccess(const TGUID&) {
    // A plain face has no sfnt tables; the TrueType face overrides this.
    return nullptr;
}

void XWinTypeFace::AsText(CStr* out) {
    if (!out) ThrowError(kStatusFontNoObject);
    GetName(out);
}

TStyleMember XWinTypeFace::StyleMember() {
    TStyleMember member;
    member.face = static_cast<IFontAccess*>(this);
    member.styleName = NameAtom(kNameStyle, 0);
    member.styleBits = styleBits;
    // Points at a field of this face, so the member must not be used after the face is gone.
    member.kept = &styleClass;
    return member;
}

IVLUnknown* XWinTypeFace::AcquireKernPairs(const TGUID& iid) {
    TempRef<IFontHandler> h;
    h.Attach(static_cast<IFontHandler*>(AcquireFontHandler(IID_IFontHandler)));
    return h ? h->AcquireKerning(iid) : nullptr;
}

std::unique_ptr<HostGraphics::TFont> XWinTypeFace::CreateGdiplusFont(float size, int32_t) {
    return CreateGdiplusFontWithStyles(size, styleBits);
}

// Null means that GDI+ cannot draw this font, and the caller has to draw it another way; real GDI+
// failures throw. The family lookup is done once and kept until Invalidate, while the font itself
// is made anew for each call.
std::unique_ptr<HostGraphics::TFont> XWinTypeFace::CreateGdiplusFontWithStyles(float size,
                                                                               int32_t bits) {
    if (removed) ThrowError(kStatusTypeFaceRemoved);
    std::shared_ptr<const HostGraphics::TFontCollection> collection = gdiplusCollection;
    HostGraphics::TGraphicsStatus status = HostGraphics::TGraphicsStatus::kOk;
    // A face with a collection of its own uses that; the installed fonts are the fallback.
    if (!collection) collection = HostGraphics::TFontCollection::Installed(&status);
    if (!collection) Sorvex::Win::ThrowGDIStatus(static_cast<int32_t>(status));
    if (!gdiplusLooked) {
        std::string name;
        CStr text;
        if (const uint32_t atom = FamilyAtom();
            atom && AcquireStringAtoms()->GetString(atom, &text))
            name = text.ToUTF8();
        // Reset so that the switch below judges the lookup alone and not the earlier call for the
        // collection.
        status = HostGraphics::TGraphicsStatus::kOk;
        const bool found =
            !name.empty() && collection->Face(name, HostGraphics::kFontStyleRegular, &status);
        // Without a family name nothing was looked up, so the status is set to the matching "not
        // found" answer.
        if (name.empty()) status = HostGraphics::TGraphicsStatus::kFontFamilyNotFound;
        switch (status) {
        case HostGraphics::TGraphicsStatus::kOk: {
            // GDI+ draws quadratic (glyf) outlines only: not CFF, not Type 1.
            TempRef<IFontHandler> h;
            h.Attach(static_cast<IFontHandler*>(AcquireFontHandler(IID_IFontHandler)));
            TFontKind kind;
            // The name is kept only if all tests hold; an empty gdiplusFamily then records "not
            // usable".
            if (found && h && h->GetFontKind(&kind) && kind.outlines == 1) gdiplusFamily = name;
            break;
        }
        // These are settled answers, not errors, and they are remembered through the empty family
        // name.
        case HostGraphics::TGraphicsStatus::kFontFamilyNotFound:
        case HostGraphics::TGraphicsStatus::kFontStyleNotFound:
        case HostGraphics::TGraphicsStatus::kNotTrueTypeFont:
            break;
        default:
            Sorvex::Win::ThrowGDIStatus(static_cast<int32_t>(status));
        }
        // Reached only without a throw, so after an unexpected status the next call looks again.
        gdiplusLooked = true;
    }
    if (gdiplusFamily.empty()) return nullptr;
    // The style follows the caller's bits alone; CreateGdiplusFont passes the face's own bits.
    int32_t style = HostGraphics::kFontStyleRegular;
    if (bits & kFontStyleBold) style |= HostGraphics::kFontStyleBold;
    if (bits & kFontStyleItalic) style |= HostGraphics::kFontStyleItalic;
    std::unique_ptr<HostGraphics::TFont> font =
        HostGraphics::TFont::Create(*collection, gdiplusFamily, size, style, &status);
    if (!font) Sorvex::Win::ThrowGDIStatus(static_cast<int32_t>(status));
    return font;
}

// ---- TrueType and OpenType faces ----

XWinTrueTypeFace::~XWinTrueTypeFace() {
    if (symbolMapping) symbolMapping->Release();
}

void XWinTrueTypeFace::FillLogFont(int32_t bits, LOGFONTW* out) {
    XWinTypeFace::FillLogFont(bits, out);
    // Set after the base call, which clears the whole structure.
    out->lfOutPrecision = kOutTrueTypeOnly;
}

void XWinTrueTypeFace::ComputeSymbolFlag() {
    // A first answer from the character set alone, without opening the font.
    symbolFlag = charSet == kSymbolCharSet ? 1 : 255;
}

IVLUnknown* XWinTrueTypeFace::AcquireTableDataAccess(const TGUID& iid) {
    HostFonts::TFontStatus status = HostFonts::TFontStatus::kOk;
    // Opens the file again for each call and keeps no access in the face, so the caller's
    // reference alone decides how long it lives. A file that cannot be opened gives null.
    auto file = HostFonts::TFontFile::Open(record.file, record.index, &status);
    if (!file || file->Kind() != HostFonts::TFontFileKind::kSfnt) return nullptr;
    TempRef<XWinTTTableAccess> access;
    access.Attach(new XWinTTTableAccess(std::move(file)));
    return access->AcquireInterface(iid);
}

void XWinTrueTypeFace::CreateFontHandler() {
    // Leaves the handler null, which EnsureHandler reports as false. A file that does not open
    // throws below instead.
    if (removed) return;
    TempRef<ITTTableDataAccess> tables;
    tables.Attach(static_cast<ITTTableDataAccess*>(AcquireTableDataAccess(IID_ITTTableDataAccess)));
    if (!tables) ThrowError(kStatusFontNoObject);
    TempRef<XTTFontHandler> made;
    // The handler reads through the table access and is also given this face's font access.
    made.Attach(new XTTFontHandler(tables.Get(), static_cast<IFontAccess*>(this)));
    IVLUnknown* unknown = made->AcquireInterface(IID_IVLUnknown);
    if (!unknown) ThrowMissingInterface(IID_IVLUnknown);
    // Stored last, so a throw on the way leaves the handler null and a later request tries again.
    handler = unknown;
}

IVLUnknown* XWinTrueTypeFace::AcquireSymbolMapping(int32_t kind, const TGUID& iid) {
    // Built once, and only for a face with the symbol character set; other faces fall through to
    // null.
    if (!symbolMapping && charSet == kSymbolCharSet) {
        TempRef<ITPXTrueTypeFont> font;
        font.Attach(static_cast<ITPXTrueTypeFont*>(AcquireFontHandler(IID_ITPXTrueTypeFont)));
        TempRef<ITPXCMap> cmap;
        // Platform 3 with encoding 0 is the Windows symbol character map.
        if (font) cmap.Attach(static_cast<ITPXCMap*>(font->AcquireCMap(3, 0, 0, IID_ITPXCMap)));
        if (!cmap) {
            symbolFlag = 255;
        } else {
            // Default range, used when the font has no 'OS/2' table.
            uint32_t first = kSymbolFirstCode;
            int32_t count = kSymbolCodeCount;
            TempRef<ITTOS2Table> os2;
            os2.Attach(
                static_cast<ITTOS2Table*>(font->AcquireTable(kTagOS2Table, IID_ITTOS2Table)));
            if (os2) {
                first = os2->GetFirstCharIndex();
                // First 0xF020 and last 0xF0FF give a span of 224, which is then limited to
                // kSymbolCodeCount. A last code below the first gives 0 or less, so the loop does
                // not run and no mapping results.
                const int32_t span = int32_t(os2->GetLastCharIndex()) - int32_t(first) + 1;
                count = span < kSymbolCodeCount ? span : kSymbolCodeCount;
            }
            TempRef<IFontHandler> fontHandler;
            fontHandler.Attach(static_cast<IFontHandler*>(AcquireFontHandler(IID_IFontHandler)));
            if (!fontHandler) ThrowMissingInterface(IID_IFontHandler);
            TFontEncodingMapperBuilder builder(fontHandler.Get(), kSymbolMapperEncoding);
            for (int32_t i = 0; i < count; ++i) {
                const uint32_t code = first + uint32_t(i);
                // Codes past 16 bits would be cut in MapOneCode and meet the wrong glyph.
                if (code > 0xFFFF) break;
                uint16_t glyph = 0;
                int16_t missing = 0;
                MapOneCode(cmap.Get(), code, &glyph, &missing);
                // The first symbol code lands on byte 32 whatever its own value: index 0 gives 32,
                // index 223 gives 255, and index 224 wraps to 0.
                builder.AddCode(uint8_t((i + 32) % 256), glyph);
            }
            TempRef<XFontEncodingMapper> mapper(builder.TakeMapper());
            if (mapper && mapper->PairCount() > 0) {
                // The reference passes from the local holder to the field, and the destructor
                // releases it.
                symbolMapping = mapper.Forget();
                symbolFlag = 1;
            } else {
                // Without a single pair there is nothing to map. The flag turns to "no", and since
                // symbolMapping stays null the next call tries again.
                symbolFlag = 255;
            }
        }
    }
    if (!symbolMapping) return nullptr;
    switch (kind) {
    // Both code kinds get the same mapper, from codes to glyphs; the glyph kind gets its inverse.
    case kSymbolMappingCodes:
    case kSymbolMappingCodesOld:
        return symbolMapping->AcquireInterface(iid);
    case kSymbolMappingGlyphs:
        return symbolMapping->AcquireInverseMapper(iid);
    default:
        return nullptr;
    }
}

// ---- Type 1 faces ----

void XWinType1TypeFace::FillLogFont(int32_t bits, LOGFONTW* out) {
    XWinTypeFace::FillLogFont(bits, out);
    out->lfOutPrecision = kOutPostScriptOnly;
}

IVLUnknown* XWinType1TypeFace::AcquireInterface(const TGUID& iid) {
    // Adds the one interface that only Type 1 faces have. The cast selects that base, whose
    // address can differ from the object's, and the reference is counted for the caller.
    if (iid == IID_IPSTypeFace) {
        AddRef();
        return static_cast<IPSTypeFace*>(this);
    }
    return XWinTypeFace::AcquireInterface(iid);
}

CpfbStream* XWinType1TypeFace::OpenFontStream(int32_t) {
    // A removed face, a file that does not open and a file that is not Type 1 all answer null, so
    // the caller has to test the stream. The argument is ignored.
    if (removed) return nullptr;
    HostFonts::TFontStatus status = HostFonts::TFontStatus::kOk;
    auto file = HostFonts::TFontFile::Open(record.file, record.index, &status);
    if (!file || file->Kind() != HostFonts::TFontFileKind::kType1) return nullptr;
    return new CpfbStream(*file);
}

namespace {

// The font file of a Type 1 face as its handler keeps it, to give the program again for
// download: the handler holds the file, not the face that holds the handler.
class XType1FontFile final : public Sorvex::XBase<Sorvex::TInterfaceList<IPSTypeFace>> {
public:
    explicit XType1FontFile(std::shared_ptr<HostFonts::TFontFile> file) : file(std::move(file)) {}
    // Each call gives a new stream over the file already open, so this works without the face and
    // without opening the file again.
    CpfbStream* OpenFontStream(int32_t) override { return new CpfbStream(*file); }

private:
    std::shared_ptr<HostFonts::TFontFile> file;
};

} // namespace

void XWinType1TypeFace::CreateFontHandler() {
    // A face whose file does not open has no handler: the caller refuses with 0x8313A048. A
    // damaged program throws its own error.
    if (removed) return;
    HostFonts::TFontStatus status = HostFonts::TFontStatus::kOk;
    std::shared_ptr<HostFonts::TFontFile> file =
        HostFonts::TFontFile::Open(record.file, record.index, &status);
    if (!file || file->Kind() != HostFonts::TFontFileKind::kType1) return;
    TempRef<XType1FontFile> source;
    source.Attach(new XType1FontFile(file));
    TempRef<CpfbStream> stream;
    // The first stream comes from the same object that serves later downloads, so both read one
    // open file.
    stream.Attach(source->OpenFontStream(0));
    TempRef<XT1FontHandler> made;
    // The handler gets the stream to read the program now, and the source to ask for another
    // stream later.
    made.Attach(new XT1FontHandler(stream.Get(), source.Get()));
    IVLUnknown* unknown = made->AcquireInterface(IID_IVLUnknown);
    if (!unknown) ThrowMissingInterface(IID_IVLUnknown);
    // Set only when the handler is complete; a damaged program that throws above leaves it null.
    handler = unknown;
}

} // namespace TPX
