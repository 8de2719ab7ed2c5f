/*
 * Answers questions about one sfnt font, either from its own table objects or by passing them to
 * the outline handler that the constructor picks from the tables present. The 'cmap' data, names,
 * Unicode mapping, kerning and layout objects are made on first request and kept until the handler
 * goes. Raw pointers into the 'cmap' data stay valid because the handler holds that table. The
 * record iterator and the device-width metric at the end take their own references to the tables
 * they read, so they can outlive the handler.
 */
#include "extensions/TPX/sfnt/tt_font_handler.h"

#include "core/kernel/exception.h"
#include "core/strings/str.h"
#include "extensions/TPX/algo_styles.h"
#include "extensions/TPX/cff/cff_outlines_handler.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/layouttables/advanced_typography.h"
#include "extensions/TPX/sfnt/cmap.h"
#include "extensions/TPX/sfnt/kerning.h"
#include "extensions/TPX/sfnt/name_table.h"
#include "extensions/TPX/sfnt/os2_table.h"
#include "extensions/TPX/sfnt/sfnt_bytes.h"
#include "extensions/TPX/sfnt/sfnt_outlines.h"
#include "extensions/TPX/sfnt/symbol_cmap.h"
#include "extensions/TPX/type1/type1_sfnt_outlines.h"

#include <algorithm>
#include <cstdio>

namespace TPX {

using namespace Sfnt;

namespace {

constexpr uint32_t kTagCMap = TableTag("cmap");
constexpr uint32_t kTagName = TableTag("name");
constexpr uint32_t kTagKern = TableTag("kern");
constexpr uint32_t kTagHdmx = TableTag("hdmx");
constexpr uint32_t kTagOS2 = TableTag("OS/2");
constexpr uint32_t kTagOTTO = TableTag("OTTO");
constexpr uint32_t kNeeded[] = {kTagCMap, kTagName};
constexpr uint32_t kSfntCommon[] = {TableTag("head"), TableTag("hhea"), TableTag("hmtx"),
                                    TableTag("maxp"), TableTag("post")};
constexpr uint32_t kGlyf[] = {TableTag("glyf"), TableTag("loca")};
constexpr uint32_t kCFF[] = {TableTag("CFF ")};
constexpr uint32_t kType1[] = {TableTag("TYP1"), TableTag("HFMX")};
constexpr uint32_t kBlend[] = {TableTag("BLND")};
constexpr uint32_t kGSUB[] = {TableTag("GSUB")};
// The 'cmap' record of a symbol font.
constexpr uint16_t kSymbolPlatform = 3;
constexpr uint16_t kSymbolEncoding = 0;

// The element count comes from the array's type, so a tag list can grow without a separate count
// to keep in step.
template <size_t N>
bool Has(ITTTableDataAccess* source, const uint32_t (&tags)[N]) {
    return source->HasTables(tags, int32_t(N));
}

} // namespace

IFontHandler* AsFontHandler(XTTFontHandler* handler) {
    return handler;
}

XTTFontHandler::XTTFontHandler(ITTTableDataAccess* tables, IVLUnknown*, TGlyphNameRegistry* names)
    : source(tables), registry(names) {
    if (!source) ThrowError(kStatusMissingObject);
    if (!Has(source, kNeeded)) ThrowError(kStatusFontTableMissing);
    // The order of the tests decides: 'glyf' with 'loca' wins over 'CFF ', and the Type 1 tables
    // count only when the common set is incomplete. A font with the whole common set but neither
    // outline format ends in the missing-table error below.
    if (Has(source, kSfntCommon)) {
        if (Has(source, kGlyf))
            outlines = new XglyfOutlinesHandler(this, source);
        else if (Has(source, kCFF))
            outlines = new XCFFOutlinesHandler(this, source);
    } else if (Has(source, kType1)) {
        if (Has(source, kBlend)) ThrowError(kStatusMultipleMasterType1);
        outlines = CreateType1SfntOutlinesHandler(this, source);
    }
    if (!outlines) ThrowError(kStatusFontTableMissing);
    glyphCount = outlines->GetGlyphCount();
    // Taken as the last step: a constructor that throws runs no destructor, so a reference taken
    // earlier would be left behind.
    source->AddRef();
}

// The objects made over the source go first and the source last. The layout part has no count of
// its own here and is deleted outright. The outline handler may still be held by a caller of
// AcquireGlyphData, so it is detached from this handler before its reference is dropped.
XTTFontHandler::~XTTFontHandler() {
    delete layout;
    outlines->DetachFontHandler();
    outlines->Release();
    if (kerning) kerning->Release();
    if (unicodeMapping) unicodeMapping->Release();
    if (names) names->Release();
    if (cmap) cmap->Release();
    source->Release();
}

// With a kerning object, a count falling from 2 to 1 means that no outside user is left. Releasing
// the kerning object then gives back its reference, which enters Release again with a count of 1
// and deletes the handler.
int32_t XTTFontHandler::Release() {
    if (refCount == 1) {
        delete this;
        return 0;
    }
    --refCount;
    if (refCount == 1 && kerning) {
        // Only the kerning object's reference is left.
        XTTKerning* last = kerning;
        // Cleared before the release, so that the destructor, which may run inside it, does not
        // release the kerning object a second time. No member may be read after that call.
        kerning = nullptr;
        last->Release();
        return 0;
    }
    return refCount;
}

IVLUnknown* XTTFontHandler::AcquireInterface(const TGUID& iid) {
    IVLUnknown* found = nullptr;
    // Both bases derive from IVLUnknown; always answering with the ITPXTrueTypeFont one gives the
    // object a single identity, whichever face is asked.
    if (iid == IID_IVLUnknown || iid == IID_ITPXTrueTypeFont)
        found = static_cast<ITPXTrueTypeFont*>(this);
    else if (iid == IID_IFontHandler)
        found = static_cast<IFontHandler*>(this);
    else if (iid == IID_IAdvancedTypography) {
        // Offered by fonts with OpenType or Apple layout tables. A font with both takes its
        // Apple metamorphosis when it has no OpenType substitution, else the OpenType tables.
        if (!layoutLookedFor) {
            // Set before the tables are examined, so there is one attempt: a font without layout
            // tables is not searched again, and after an error later requests get null.
            layoutLookedFor = true;
            IVLUnknown* self = static_cast<ITPXTrueTypeFont*>(this);
            const bool otServes = TOTLayoutAccess::Serves(source);
            const bool aatMorph = TAATAccess::HasMetamorphosis(source) && !Has(source, kGSUB);
            // With 'GSUB' present the first test fails even for a font with metamorphosis, and the
            // Apple tables are then used only if the OpenType access does not serve the font.
            if (aatMorph || (!otServes && TAATAccess::Serves(source)))
                layout = new TAATAccess(self, source, this);
            else if (otServes)
                layout = new TOTLayoutAccess(self, source, this);
        }
        found = layout;
    }
    // The reference counted is the handler's own, also for the layout part, which lives exactly as
    // long as the handler.
    if (found) AddRef();
    return found;
}

// Loads and checks the table once. Callers also rely on the side effect that `cmap` is set
// afterwards, since they hand it to MakeCMap; call this before using that member.
const uint8_t* XTTFontHandler::CMapData(uint32_t* length) {
    if (!cmapData) {
        TempRef<ITTTableData> table(RequireTable(source, kTagCMap, kStatusFontTableMissing));
        const TTableBytes bytes = BytesOf(table.Get());
        // Built only for its check. If it throws, the temporary reference frees the table and the
        // members stay unset, so the next call tries again.
        TCMapDirectory check(bytes); // version 0 or 1, else 0x8313A018
        cmap = table.Forget();
        cmapData = bytes.data;
        cmapLength = bytes.length;
    }
    if (length) *length = cmapLength;
    return cmapData;
}

XTTNameTable* XTTFontHandler::Names() {
    if (!names) names = new XTTNameTable(source);
    return names;
}

void XTTFontHandler::CreateUnicodeMapping() {
    if (unicodeMapping) return;
    uint32_t length = 0;
    const uint8_t* data = CMapData(&length);
    const TCMapDirectory directory(TTableBytes{data, length});
    const uint8_t* record = directory.ChooseUnicodeRecord();
    // Nothing is recorded here, so the mapping stays null and each later call searches the
    // directory again.
    if (!record) return;
    uint16_t language = 0;
    TempRef<IUnicodeMapping> plain;
    plain.Attach(static_cast<IUnicodeMapping*>(
        MakeCMap(record, glyphCount, cmap, &language, IID_IUnicodeMapping)));
    // The record's fields are big-endian: the bytes 00 03 00 00 give platform 3, encoding 0.
    const uint16_t platform = uint16_t(record[0] << 8 | record[1]);
    const uint16_t encoding = uint16_t(record[2] << 8 | record[3]);
    if (plain && platform == kSymbolPlatform && encoding == kSymbolEncoding &&
        outlines->HasGlyphNames()) {
        // A symbol font reaches its named glyphs by their standard Unicode values too; when
        // that cannot be made, the plain mapping serves.
        try {
            TempRef<IGlyphNames> glyphNames;
            glyphNames.Attach(
                static_cast<IGlyphNames*>(outlines->AcquireGlyphNames(IID_IGlyphNames)));
            if (glyphNames) {
                TempRef<XWinSymbolCMap> symbol;
                // The glyph names are atoms of the process-wide registry, as the 'post' reader
                // makes them.
                symbol.Attach(new XWinSymbolCMap(plain.Get(), glyphNames.Get()));
                // The symbol mapping copied the pairs in its constructor, so the plain one can be
                // replaced. This is the last step that matters: an error before it leaves `plain`
                // as it was.
                plain.Attach(static_cast<IUnicodeMapping*>(symbol.Forget()));
            }
        } catch (CException* e) {
            // A cancellation is thrown as a plain exception: told apart by its class.
            if (e->IsA(kCCancelExceptionClassTag)) throw;
            // Exceptions are reference counted; one that is swallowed must be released here.
            e->Release();
        }
    }
    unicodeMapping = plain.Forget();
}

void XTTFontHandler::Prepare() {
    CreateUnicodeMapping();
    // The same lack is reported differently by AcquireUnicodeMapping, which throws
    // kStatusMissingObject.
    if (!unicodeMapping) ThrowError(kStatusNoUnicodeMapping);
    outlines->PrepareMetrics();
}

IVLUnknown* XTTFontHandler::AcquireStyledHandler(int32_t styleBits, const TGUID& iid) {
    // Without style bits the handler itself is the answer, with a new reference.
    if (styleBits == 0) return AcquireInterface(iid);
    TempRef<XTTAlgoFontHandler> styled;
    styled.Attach(new XTTAlgoFontHandler(this, styleBits));
    // The caller's reference comes from AcquireInterface and the temporary one ends with this
    // scope, so an interface that is not offered frees the new object and returns null.
    return styled->AcquireInterface(iid);
}

TFontKind* XTTFontHandler::GetFontKind(TFontKind* out) {
    if (!out) return out;
    // The format follows the sfnt's own tag and not the chosen outline handler; any tag but 'OTTO'
    // counts as TrueType at this point. The outline handler then completes the result.
    out->format =
        source->GetFontFormat() == kTagOTTO ? kFontFormatOpenTypeCFF : kFontFormatTrueType;
    return outlines->GetOutlineKind(out);
}

uint16_t XTTFontHandler::GetMacStyle() {
    return outlines->GetMacStyle();
}

IVLUnknown* XTTFontHandler::AcquireTableAccess(const TGUID& iid) {
    return source->AcquireInterface(iid);
}

IVLUnknown* XTTFontHandler::AcquireUnicodeMapping(const TGUID& iid) {
    CreateUnicodeMapping();
    if (!unicodeMapping) ThrowError(kStatusMissingObject);
    return unicodeMapping->AcquireInterface(iid);
}

IVLUnknown* XTTFontHandler::AcquireGlyphNames(const TGUID& iid) {
    return outlines->AcquireGlyphNames(iid);
}

IVLUnknown* XTTFontHandler::AcquireGlyphData(const TGUID& iid) {
    return outlines->AcquireInterface(iid);
}

CStr* XTTFontHandler::GetName(int32_t kind, int32_t, CStr* out) {
    XTTNameTable* table = Names();
    switch (kind) {
    case kHandlerNameFull:
        return table->GetName(4, out);
    // Name 16 is the typographic family and name 1 the older family of at most four styles. A
    // light face may have "Sample Light" and "Regular" in names 1 and 2, but "Sample" and "Light"
    // in 16 and 17. Family and style fall back separately.
    case kHandlerNameFamily: {
        CStr* found = table->GetName(16, out);
        return found ? found : table->GetName(1, out);
    }
    case kHandlerNameStyle: {
        CStr* found = table->GetName(17, out);
        return found ? found : table->GetName(2, out);
    }
    case kHandlerNamePostScript:
        return table->GetName(6, out);
    case kHandlerNameUnique:
        return table->GetName(3, out);
    default:
        return nullptr;
    }
}

// Tries the PostScript name, then the full name, then a made-up one, and keeps the resulting atom;
// 0 stands for not yet made.
uint32_t XTTFontHandler::GetPostScriptName() {
    if (postScriptName) return postScriptName;
    CStr text;
    CStr* found = GetName(kHandlerNamePostScript, 0, &text);
    if (!found) found = GetName(kHandlerNameFull, 0, &text);
    std::string name;
    if (found) {
        const std::u16string safe = MakePostScriptName(text.ToUTF16());
        CStr converted;
        // The length is in bytes: 5 UTF-16 units are passed as 10.
        converted.Set(safe.data(), static_cast<int32_t>(safe.size() * 2), kStrEncodingUTF16);
        name = converted.ToUTF8();
    } else {
        char buffer[48];
        // The address keeps handlers that are alive together apart, but the name differs from run
        // to run and must not be stored as a lasting key.
        std::snprintf(buffer, sizeof buffer, "VL_TT_Font_%p", static_cast<void*>(this));
        name = buffer;
    }
    postScriptName = (registry ? registry : XPSStandardEncoding::Instance())->Intern(name);
    return postScriptName;
}

uint16_t XTTFontHandler::GetUnitsPerEm() {
    return outlines->GetUnitsPerEm();
}

// For a horizontal metric at a positive size, device widths from 'hdmx' are preferred. Every
// failure on that path (no usable table, no fitting record, an interface not offered) falls
// through to the outline metric at the end.
IVLUnknown* XTTFontHandler::AcquireFontMetric(bool vertical, float pixelsPerEm, const TGUID& iid) {
    if (pixelsPerEm > 0 && !vertical) {
        TempRef<ITTTableData> hdmx(source->GetTable(kTagHdmx));
        const TTableBytes bytes = BytesOf(hdmx.Get());
        const uint32_t records = bytes.U16At(2);
        const uint32_t recordSize = bytes.U32At(4);
        // A record needs at least its two leading bytes. The product is taken in 64 bits, since a
        // 16-bit count times a 32-bit size can overflow 32; once it is known to fit the table, the
        // 32-bit offsets in the loop cannot wrap.
        if (bytes.length >= kHdmxHeaderSize && recordSize >= 2 &&
            bytes.Has(kHdmxHeaderSize, uint64_t(records) * recordSize)) {
            int32_t best = kHdmxNoDifference;
            const uint8_t* chosen = nullptr;
            for (uint32_t i = 0; i < records; ++i) {
                const uint8_t* record = bytes.data + kHdmxHeaderSize + i * recordSize;
                const double difference = double(record[0]) - pixelsPerEm;
                // Picks the smallest record size not below the request. For 11.5 and records 16,
                // 12 and 11: 4.5 is taken (best becomes 4), 0.5 is taken (best 0), and -0.5 is
                // refused. Cutting off the fraction does no harm, as all differences from one
                // request share it.
                if (difference >= 0 && difference < best) {
                    best = int32_t(difference);
                    chosen = record;
                    if (difference == 0) break;
                }
            }
            if (chosen) {
                TempRef<IFontMetric> outline;
                outline.Attach(static_cast<IFontMetric*>(
                    outlines->AcquireFontMetric(false, 0, IID_IFontMetric)));
                if (outline) {
                    // Widths follow pixelSize and maxWidth, within the record.
                    TempRef<XhdmxMetricWrapper> wrapper;
                    // The count passed is the record's byte length less the two leading bytes,
                    // which may be more or less than the glyph count.
                    wrapper.Attach(new XhdmxMetricWrapper(outline.Get(), hdmx.Get(), chosen + 2,
                                                          recordSize - 2, glyphCount,
                                                          1.0 / pixelsPerEm));
                    if (IVLUnknown* result = wrapper->AcquireInterface(iid)) return result;
                }
            }
        }
    }
    return outlines->AcquireFontMetric(vertical, pixelsPerEm, iid);
}

IVLUnknown* XTTFontHandler::AcquireKerning(const TGUID& iid) {
    if (!kerningLookedFor) {
        // Set first, so a font without usable kerning is examined once and gets null from then on.
        kerningLookedFor = 1;
        const uint32_t tags[] = {kTagKern};
        if (source->HasTables(tags, 1)) {
            TempRef<ITTTableData> kern(source->GetTable(kTagKern));
            const uint16_t upem = GetUnitsPerEm();
            // A zero unitsPerEm gives the scale 0 instead of a division by zero; 1000 gives 0.001.
            // The handler passed here is what the kerning object keeps its reference to, the cycle
            // that Release breaks.
            kerning = MakeKerning(kern.Get(), upem ? 1.0 / upem : 0.0, this);
        }
    }
    return kerning ? kerning->AcquireInterface(iid) : nullptr;
}

IVLUnknown* XTTFontHandler::CreatePSFont(IVLUnknown* manager, uint32_t nameNumber,
                                         IVLUnknown* parent, bool subset, const TGUID& iid) {
    return outlines->CreatePSFont(manager, nameNumber, parent, subset, iid);
}

int32_t XTTFontHandler::GetFontRevision() {
    return outlines->GetFontRevision();
}
uint16_t XTTFontHandler::GetHeadFlags() {
    return outlines->GetHeadFlags();
}
void XTTFontHandler::GetFontBounds(int16_t* xMin, int16_t* yMin, int16_t* xMax, int16_t* yMax) {
    outlines->GetFontBounds(xMin, yMin, xMax, yMax);
}
uint16_t XTTFontHandler::GetLowestRecPPEM() {
    return outlines->GetLowestRecPPEM();
}
int32_t XTTFontHandler::GetFontDirectionHint() {
    return outlines->GetFontDirectionHint();
}

CStr* XTTFontHandler::GetName(uint16_t nameID, CStr* out) {
    return Names()->GetName(nameID, out);
}

CStr* XTTFontHandler::GetNameForLanguage(uint16_t nameID, uint16_t language, CStr* out) {
    return Names()->GetNameForLanguage(nameID, language, out);
}

IVLUnknown* XTTFontHandler::AcquireNames(const TGUID& iid) {
    return Names()->AcquireInterface(iid);
}

// Returns the first record that fits. Platform 0 with encoding 0xFFFF is a wildcard for any
// platform 0 record, so it also accepts, say, platform 0 with encoding 3.
IVLUnknown* XTTFontHandler::AcquireCMap(uint16_t platformID, uint16_t encodingID, uint16_t language,
                                        const TGUID& iid) {
    uint32_t length = 0;
    const uint8_t* data = CMapData(&length);
    const TCMapDirectory directory(TTableBytes{data, length});
    for (uint16_t i = 0; i < directory.Count(); ++i) {
        const uint16_t platform = directory.PlatformID(i);
        const uint16_t encoding = directory.EncodingID(i);
        const bool anyUnicode = platformID == 0 && encodingID == 0xFFFF && platform == 0;
        if (!anyUnicode && (platform != platformID || encoding != encodingID)) continue;
        uint16_t subtableLanguage = 0;
        IVLUnknown* map = MakeCMap(directory.Record(i), glyphCount, cmap, &subtableLanguage, iid);
        // The language counts only for platform 1, and it is known only once the subtable has been
        // opened. A map in another language is released and the search goes on; for other
        // platforms the first match is returned, even if it is null.
        if (platform != 1 || subtableLanguage == language) return map;
        if (map) map->Release();
    }
    return nullptr;
}

IVLUnknown* XTTFontHandler::AcquireCMapsIterator(const uint16_t* platformID,
                                                 const uint16_t* encodingID, const TGUID& iid) {
    uint32_t length = 0;
    const uint8_t* data = CMapData(&length);
    const TCMapDirectory directory(TTableBytes{data, length});
    std::vector<std::array<uint8_t, 8>> records;
    for (uint16_t i = 0; i < directory.Count(); ++i) {
        // A null pointer leaves that field unfiltered: platform 3 with a null encoding selects all
        // platform 3 records.
        if (platformID && directory.PlatformID(i) != *platformID) continue;
        if (encodingID && directory.EncodingID(i) != *encodingID) continue;
        std::array<uint8_t, 8> copy;
        std::copy_n(directory.Record(i), 8, copy.begin());
        records.push_back(copy);
    }
    TempRef<XCMapsIterator> iterator;
    iterator.Attach(new XCMapsIterator(glyphCount, cmap, std::move(records)));
    return iterator->AcquireInterface(iid);
}

IVLUnknown* XTTFontHandler::AcquireTable(uint32_t tag, const TGUID& iid) {
    // The outline handler is asked first; 'OS/2' is the one table made here, as a new object on
    // each call.
    if (IVLUnknown* found = outlines->AcquireTable(tag, iid)) return found;
    if (tag != kTagOS2) return nullptr;
    TempRef<ITTTableData> table(source->GetTable(tag));
    if (!table) return nullptr;
    TempRef<XTTOS2Table> os2;
    os2.Attach(new XTTOS2Table(table.Get()));
    return os2->AcquireInterface(iid);
}

XCMapsIterator::XCMapsIterator(uint16_t glyphs, ITTTableData* table,
                               std::vector<std::array<uint8_t, 8>> chosen)
    : glyphCount(glyphs), cmap(table), records(std::move(chosen)) {
    cmap->AddRef();
}

XCMapsIterator::~XCMapsIterator() {
    cmap->Release();
}

// With two records the calls give true, true, false, and then false until Reset. State 0 makes the
// next call start at the first record, which is why Reset need not touch `current`.
bool XCMapsIterator::Next(uint16_t* platformID, uint16_t* encodingID) {
    if (state == -1) return false;
    if (state == 0)
        current = 0;
    else
        ++current;
    if (current >= records.size()) {
        state = -1;
        return false;
    }
    state = 1;
    if (platformID) *platformID = U16(records[current].data());
    if (encodingID) *encodingID = U16(records[current].data() + 2);
    return true;
}

IVLUnknown* XCMapsIterator::AcquireCMap(const TGUID& iid) {
    // Only in state 1 does `current` name an existing record.
    if (state != 1) ThrowError(kStatusUnsupported);
    uint16_t language = 0;
    return MakeCMap(records[current].data(), glyphCount, cmap, &language, iid);
}

XhdmxMetricWrapper::XhdmxMetricWrapper(IFontMetric* wrapped, ITTTableData* table,
                                       const uint8_t* record, uint32_t count, uint16_t glyphs,
                                       double s)
    : metric(wrapped), scale(s), hdmx(table), glyphCount(glyphs), widths(record),
      widthCount(count) {
    metric->AddRef();
    // `widths` points into this table's data, so the table must be held as long as the wrapper
    // lives.
    hdmx->AddRef();
}

XhdmxMetricWrapper::~XhdmxMetricWrapper() {
    metric->Release();
    hdmx->Release();
}

// Turns a width in pixels into ems: 6 pixels at a request of 12 pixels per em give 6 * 1/12 = 0.5.
// The bound is the record's length, not the glyph count.
float XhdmxMetricWrapper::DeviceWidth(uint16_t glyph) const {
    return glyph < widthCount ? float(widths[glyph] * scale) : 0.0f;
}

float XhdmxMetricWrapper::GetAdvance(uint16_t glyph) {
    if (glyph >= glyphCount) ThrowError(kStatusOutOfRange);
    return DeviceWidth(glyph);
}

void XhdmxMetricWrapper::GetHMetrics(uint16_t glyph, float* advance, float* leftBearing,
                                     float* rightBearing) {
    if (glyph >= glyphCount) ThrowError(kStatusOutOfRange);
    metric->GetHMetrics(glyph, advance, leftBearing, rightBearing);
    // Overwrites the outline advance just written. The bearings remain outline values, so they
    // need not add up with the glyph's box to this advance.
    if (advance) *advance = DeviceWidth(glyph);
}

uint16_t XhdmxMetricWrapper::GetLastLongMetric(float* advance) {
    const uint16_t glyph = metric->GetLastLongMetric(advance);
    // The wrapped metric's advance is replaced by the device width of the same glyph; for glyph 0
    // it is left as it came.
    if (glyph && advance) *advance = DeviceWidth(glyph);
    return glyph;
}

} // namespace TPX
