/*
 * Turns one TrueType font into a PostScript font program, by repacking its tables into hex
 * strings, by converting its outlines to charstrings, or both. Setup gathers the font's
 * interfaces, UseGlyph collects the glyphs to keep, and Emit loads the tables, rebuilds them for a
 * subset and lets a TType1Font write the dictionary around them. The list of used glyphs fixes the
 * numbering shared by the rebuilt tables, the CharStrings entries and the composite references.
 * Setup and the glyph records must therefore come before Emit.
 */
#include "extensions/TPX/psfonts/tt_glyf_to_ps.h"

#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atoms.h"
#include "core/strings/str.h"
#include "graphics/typography/font_handler.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/module_services.h"
#include "extensions/TPX/psfonts/ps_font.h"
#include "extensions/TPX/psfonts/tt_type1_charstrings.h"
#include "extensions/TPX/sfnt/metric_table.h"
#include "extensions/TPX/sfnt/name_table.h"
#include "extensions/TPX/sfnt/post_table.h"
#include "extensions/TPX/tt_table_access.h"
#include "print/postscript/ps_focus_interfaces.h"
#include "print/postscript/ps_font_manager.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace TPX {

const std::array<uint32_t, kSfntsTableCount> kSfntsTags = {
    TableTag("cvt "), TableTag("fpgm"), TableTag("glyf"), TableTag("head"), TableTag("hhea"),
    TableTag("hmtx"), TableTag("loca"), TableTag("maxp"), TableTag("prep")};

namespace {

constexpr int32_t kStatusMissingObject = static_cast<int32_t>(0x80041018);
// The least lengths reach past the fields patched later: the long-metric count of 'hhea' is at 34
// and takes two bytes, hence 36, and the glyph count of 'maxp' ends at 6. CopyTable checks them,
// so the patches need no test.
constexpr uint32_t kHeadLeast = 54;
constexpr uint32_t kHheaLeast = 36;
constexpr uint32_t kMaxpLeast = 6;
constexpr size_t kHeadAdjustmentAt = 8;
constexpr size_t kHeadLocaFormatAt = 50;
constexpr size_t kMaxpGlyphCountAt = 4;
constexpr size_t kHheaLongMetricsAt = 34;
constexpr uint32_t kChecksumMagic = 0xB1B0AFBA;
// A short 'loca' keeps offsets halved in 16 bits, so the highest it can hold is 0x1FFFE; from
// 0x20000 bytes on the long form is needed.
constexpr uint32_t kLongLocaTotal = 0x20000;
constexpr uint32_t kOffsetTableSize = 12;
constexpr uint32_t kTableRecordSize = 16;
constexpr int32_t kCharStringsColumns = 78;
// Besides its name an entry takes a slash, a space, up to five digits and the five characters of "
// def ", 12 in all.
constexpr int32_t kCharStringsEntryExtra = 12;
// The charstring of the Euro sign of a 2048-unit font, kept as a resource.
constexpr uint32_t kResTypeType1Charstring = 0x54797031; // 'Typ1'
constexpr int16_t kEuroCharstringResource = 8364;
constexpr int32_t kEuroContours = 3;
constexpr uint16_t kEuroUnitsPerEm = 2048;
// 'name' IDs of the FontInfo entries.
constexpr uint16_t kNameCopyright = 0;
constexpr uint16_t kNameFamily = 1;
constexpr uint16_t kNameSubfamily = 2;
constexpr uint16_t kNameFull = 4;
constexpr uint16_t kNameTrademark = 7;
// Component flags walked by the subset.
constexpr uint16_t kArgWords = 0x0001;
constexpr uint16_t kScale = 0x0008;
constexpr uint16_t kMoreComponents = 0x0020;
constexpr uint16_t kXYScale = 0x0040;
constexpr uint16_t kTwoByTwo = 0x0080;

uint16_t Be16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}
uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
void Put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
void Push16(std::vector<uint8_t>* out, uint32_t v) {
    out->push_back(uint8_t(v >> 8));
    out->push_back(uint8_t(v));
}
void Push32(std::vector<uint8_t>* out, uint32_t v) {
    Push16(out, v >> 16);
    Push16(out, v & 0xFFFF);
}
void PadTo4(std::vector<uint8_t>* bytes) {
    bytes->resize((bytes->size() + 3) & ~size_t(3), 0);
}
// Adds big-endian words modulo 2^32. Bytes after the last whole word would be left out, so callers
// pad first.
uint32_t Checksum(const std::vector<uint8_t>& padded) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 3 < padded.size(); i += 4)
        sum += Be32(&padded[i]);
    return sum;
}

// The byte positions of the glyph ids of a composite glyph's components; malformed records
// throw.
std::vector<size_t> ComponentIdPositions(const uint8_t* data, int32_t length) {
    std::vector<size_t> positions;
    size_t at = 10;
    const size_t size = size_t(length);
    uint16_t flags = 0;
    do {
        if (at + 4 > size) ThrowError(kStatusRebuildTable);
        flags = Be16(data + at);
        positions.push_back(at + 2);
        // Flags and id take four bytes and the arguments two or four; a transform adds two, four
        // or eight. Word arguments with a 2 x 2 matrix make 16.
        size_t record = (flags & kArgWords) ? 8 : 6;
        if (flags & kScale)
            record += 2;
        else if (flags & kXYScale)
            record += 4;
        else if (flags & kTwoByTwo)
            record += 8;
        if (at + record > size) ThrowError(kStatusRebuildTable);
        at += record;
    } while (flags & kMoreComponents);
    return positions;
}

template <class T> T* Acquired(IVLUnknown* unknown, const TGUID& iid) {
    return unknown ? static_cast<T*>(unknown->AcquireInterface(iid)) : nullptr;
}

template <class T> void Drop(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

} // namespace

XTTglyfToPS::XTTglyfToPS() = default;

XTTglyfToPS::~XTTglyfToPS() {
    ReleaseTables();
    Drop(encoding);
    Drop(tables);
    Drop(handler);
    Drop(trueType);
    Drop(font);
    Drop(manager);
}

// The count starts at 1 for the creator, so the last holder finds 1 here and deletes; no member
// may be touched after that.
int32_t XTTglyfToPS::Release() {
    if (refCount == 1) {
        delete this;
        return 0;
    }
    return --refCount;
}

void XTTglyfToPS::ReleaseTables() {
    Drop(outlines);
    Drop(glyphNames);
    Drop(metrics);
}

void XTTglyfToPS::Setup(IPSFontManager* fontManager, IVLUnknown* fontObject, uint32_t name,
                        int32_t fontMode, uint16_t fontFlags) {
    // The new reference is taken before the old one is dropped, so passing the same manager again
    // cannot free it in between.
    if (fontManager) fontManager->AddRef();
    Drop(manager);
    manager = fontManager;
    psName = name;
    mode = fontMode;
    flags = fontFlags;
    // The registry given to SetNameRegistry is picked up here, so that call has to come before
    // Setup.
    names = ownNames ? ownNames : XPSStandardEncoding::Instance();
    euroName = names->Intern("Euro");
    nullName = names->Intern(".null");
    if (!fontObject) ThrowError(kStatusMissingObject);
    fontObject->AddRef();
    Drop(font);
    font = fontObject;
    Drop(handler);
    handler = Acquired<IFontHandler>(font, IID_IFontHandler);
    if (!handler) ThrowMissingInterface(IID_IFontHandler);
    Drop(trueType);
    trueType = Acquired<ITPXTrueTypeFont>(font, IID_ITPXTrueTypeFont);
    if (!trueType) ThrowMissingInterface(IID_ITPXTrueTypeFont);
    Drop(tables);
    tables = static_cast<ITTTableDataAccess*>(handler->AcquireTableAccess(IID_ITTTableDataAccess));
    if (!tables) ThrowError(kStatusMissingObject);
    glyphCount = handler->GetGlyphCount();
    unitsPerEm = handler->GetUnitsPerEm();
    // A table other than 'glyf' goes out as one unbroken piece, so its padded length must fit a
    // string: 65531 bytes pad to 65532, within 65533. 'glyf' is passed over because it can break
    // between glyphs.
    if ((mode == kTTModeType42 || mode == kTTModeBoth) && !Subsetting()) {
        for (uint32_t tag : kSfntsTags) {
            if (tag == TableTag("glyf")) continue;
            TempRef<ITTTableData> table;
            table.Attach(tables->GetTable(tag));
            int32_t length = 0;
            if (table) table->GetData(&length);
            if (length > kLargestWholeTable) {
                flags |= kTTFlagSubset;
                break;
            }
        }
    }
}

void XTTglyfToPS::SetEncoding(IPSFont* fontEncoding) {
    if (fontEncoding) fontEncoding->AddRef();
    Drop(encoding);
    encoding = fontEncoding;
}

// Appends the glyph unless it is there already, keeping the list and the map each other's inverse.
// If glyph 5 is recorded first, the list becomes 0, 1, 5 and its index is 2. RebuildSubset also
// calls this, for components.
void XTTglyfToPS::UseGlyph(uint16_t glyph) {
    if (indexOf.count(glyph)) return;
    if (used.empty()) {
        for (uint16_t first : {uint16_t(0), uint16_t(1)}) {
            indexOf.emplace(first, uint16_t(used.size()));
            used.push_back(first);
        }
        if (indexOf.count(glyph)) return;
    }
    indexOf.emplace(glyph, uint16_t(used.size()));
    used.push_back(glyph);
}

// A glyph that was not recorded answers 0, the same as glyph 0 itself.
uint16_t XTTglyfToPS::SubsetIndex(uint16_t glyph) const {
    const auto found = indexOf.find(glyph);
    return found == indexOf.end() ? 0 : found->second;
}

std::string XTTglyfToPS::NameText(uint32_t atom) const {
    std::string text;
    if (names && names->Atoms()) names->Atoms()->GetName(&text, atom);
    return text;
}

// Takes a private copy of a table so that its fields can be patched. The true length is kept
// beside the padded bytes: the directory states the former, checksum and output use the latter.
void XTTglyfToPS::CopyTable(uint32_t tag, TRebuiltTable slot, uint32_t least) {
    TempRef<ITTTableData> table;
    table.Attach(tables->GetTable(tag));
    if (!table) ThrowError(kStatusRebuildTable);
    int32_t length = 0;
    const uint8_t* data = table->GetData(&length);
    if (!data || length < 0 || uint32_t(length) < least) ThrowError(kStatusRebuildTable);
    TRebuilt& r = rebuilt[slot];
    r.bytes.assign(data, data + length);
    r.length = uint32_t(length);
    PadTo4(&r.bytes);
}

// The order matters: outlines and metrics are loaded first because RebuildSubset reads them,
// 'head' is copied before the subset sets its 'loca' format, and charstrings are added before the
// font is written.
void XTTglyfToPS::Emit(Sorvex::IPSFocus* focus) {
    if (!focus || !handler) ThrowError(kStatusMissingObject);
    if (used.size() < 1) flags &= uint16_t(~kTTFlagSubset);
    ReleaseTables();
    outlines = static_cast<ITPXTTGlyphOutline*>(
        trueType->AcquireTable(TableTag("glyf"), IID_ITPXTTGlyphOutline));
    if (!outlines) ThrowError(kStatusSfntsTooLarge);
    glyphNames = static_cast<IGlyphNames*>(handler->AcquireGlyphNames(IID_ITTPost));
    if (!glyphNames) ThrowError(kStatusMissingObject);
    metrics = static_cast<ITPXTTMetric*>(handler->AcquireFontMetric(false, 0, IID_ITPXTTMetric));
    if (!metrics) ThrowError(kStatusMissingObject);

    CopyTable(TableTag("head"), kRebuiltHead, kHeadLeast);
    // The checksum of 'head' is defined with this field at zero; WriteSfnts fills it in once the
    // sum of the whole font is known.
    Put32(&rebuilt[kRebuiltHead].bytes[kHeadAdjustmentAt], 0);
    // If the used glyphs have no outline data the flag goes off, and the later steps take the
    // whole font. In Type 1 output the flag stays and merely limits which glyphs are converted.
    if (Subsetting() && (mode == kTTModeType42 || mode == kTTModeBoth) && !RebuildSubset())
        flags &= uint16_t(~kTTFlagSubset);

    type1 = std::unique_ptr<TType1Font, void (*)(TType1Font*)>(
        new TType1Font(psName, names), [](TType1Font* f) { f->Release(); });
    TempRef<ITPXTTNames> nameTable;
    nameTable.Attach(static_cast<ITPXTTNames*>(trueType->AcquireNames(IID_ITPXTTNames)));
    // Failing to get the string atoms costs only the descriptive names: the pointer stays null and
    // nameAtom answers 0.
    Sorvex::IStringAtoms* strings = nullptr;
    try {
        strings = AcquireStringAtoms();
    } catch (CException* e) {
        e->Release();
    }
    auto nameAtom = [&](uint16_t id) -> uint32_t {
        if (!nameTable || !strings) return 0;
        CStr text;
        if (!nameTable->GetNameForLanguage(id, 0, &text) && !nameTable->GetName(id, &text))
            return 0;
        return text.IsEmpty() ? 0 : strings->Atomize(&text);
    };
    type1->SetFamilyName(nameAtom(kNameFamily));
    type1->SetWeight(nameAtom(kNameSubfamily));
    type1->SetFullName(nameAtom(kNameFull));
    uint32_t notice = nameAtom(kNameCopyright);
    if (!notice) notice = nameAtom(kNameTrademark);
    type1->SetNotice(notice);
    if (encoding)
        type1->SetEncodingWriter(encoding);
    else
        type1->SetEncodingKind(kType1EncodingStandard);

    if (mode == kTTModeType1 || mode == kTTModeBoth) ConvertToType1();
    if (mode == kTTModeType1)
        type1->WriteFont(focus);
    else if (mode == kTTModeType42)
        type1->WriteType42(this, focus);
    else
        type1->WriteType42WithType1Fallback(this, focus);
    type1.reset();
}

// Works in two passes, because the 'loca' format and the component numbers depend on the finished
// list. The first completes the list with composite parts and adds up the data; the second copies
// outlines and writes 'loca' and 'hmtx' in list order.
bool XTTglyfToPS::RebuildSubset() {
    uint16_t lastAdvance = 0;
    const uint16_t longMetrics = metrics->GetLastLongMetric(&lastAdvance);
    // First pass: components join the list, which the pass then reaches too.
    uint32_t total = 0;
    int32_t lastLong = -1;
    // The size is read again on each turn, so components of components are reached as well.
    for (size_t i = 0; i < used.size(); ++i) {
        const uint16_t g = used[i];
        if (g >= glyphCount) ThrowError(kStatusBadParameter);
        int32_t length = 0;
        const uint8_t* data = outlines->GetGlyphData(g, &length);
        // Strings break only between glyphs, so a glyph longer than one piece could not be
        // written.
        if (length > kLargestSfntsPiece) ThrowError(kStatusSfntsTooLarge);
        if (data && length >= 10 && int16_t(Be16(data)) < 0)
            for (size_t at : ComponentIdPositions(data, length))
                UseGlyph(Be16(data + at));
        total += uint32_t(std::max(length, 0));
        if (g < longMetrics) lastLong = int32_t(i);
    }
    if (total == 0) return false;
    const bool longLoca = total >= kLongLocaTotal;
    Put16(&rebuilt[kRebuiltHead].bytes[kHeadLocaFormatAt], longLoca ? 1 : 0);
    const uint32_t count = uint32_t(used.size());
    // Glyphs past the source's long metrics share one advance. After lastLong the list holds only
    // such glyphs, so one more full entry carries that advance and the rest need just a side
    // bearing. With 300 long metrics and glyphs 0, 1, 300, 301, 302, lastLong is 1 and h is min(5,
    // 3) = 3.
    const uint32_t h = longMetrics == 0 ? count : std::min<uint32_t>(count, uint32_t(lastLong + 2));
    CopyTable(TableTag("maxp"), kRebuiltMaxp, kMaxpLeast);
    Put16(&rebuilt[kRebuiltMaxp].bytes[kMaxpGlyphCountAt], count);
    CopyTable(TableTag("hhea"), kRebuiltHhea, kHheaLeast);
    Put16(&rebuilt[kRebuiltHhea].bytes[kHheaLongMetricsAt], h);

    std::vector<uint8_t> glyf, loca, hmtx;
    glyf.reserve(total);
    cuts.clear();
    uint32_t stretch = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t g = used[i];
        int32_t length = 0;
        const uint8_t* data = outlines->GetGlyphData(g, &length);
        const uint32_t start = uint32_t(glyf.size());
        if (longLoca)
            Push32(&loca, start);
        else
            Push16(&loca, start / 2);
        const uint32_t n = uint32_t(std::max(length, 0));
        // The glyph would overflow the string, so a cut is noted at its start. With glyphs of
        // 40000, 20000 and 10000 bytes, the third makes a cut at offset 60000 and begins a stretch
        // of 10000.
        if (stretch + n > uint32_t(kLargestSfntsPiece)) {
            cuts.push_back(start);
            stretch = 0;
        }
        stretch += n;
        if (data && n) {
            glyf.insert(glyf.end(), data, data + n);
            // Component ids still carry the font's numbering and are replaced in the copy. The
            // first pass has entered each of them, so the lookup finds them.
            if (n >= 10 && int16_t(Be16(data)) < 0)
                for (size_t at : ComponentIdPositions(data, length))
                    Put16(&glyf[start + at], SubsetIndex(Be16(data + at)));
        }
        uint16_t advance = 0;
        int16_t lsb = 0;
        metrics->GetHMetrics(g, &advance, &lsb);
        // The first h entries hold advance and bearing, the others the bearing alone, matching the
        // count put into 'hhea'.
        if (i < h) Push16(&hmtx, advance);
        Push16(&hmtx, uint16_t(lsb));
    }
    // 'loca' has one entry more than there are glyphs, so that the last glyph's length can be
    // derived too.
    const uint32_t end = uint32_t(glyf.size());
    if (longLoca)
        Push32(&loca, end);
    else
        Push16(&loca, end / 2);
    // The padding has to fit as well. A last stretch of 65532 bytes with two to pad comes to
    // 65534, so the table is cut at its end and the padding opens the next string.
    const uint32_t padding = ((end + 3) & ~3u) - end;
    if (stretch + padding > uint32_t(kLargestSfntsPiece)) cuts.push_back(end);
    // The length is noted before the bytes are moved away and padded.
    auto keep = [this](TRebuiltTable slot, std::vector<uint8_t>&& bytes) {
        TRebuilt& r = rebuilt[slot];
        r.length = uint32_t(bytes.size());
        r.bytes = std::move(bytes);
        PadTo4(&r.bytes);
    };
    keep(kRebuiltGlyf, std::move(glyf));
    keep(kRebuiltLoca, std::move(loca));
    keep(kRebuiltHmtx, std::move(hmtx));
    return true;
}

void XTTglyfToPS::ConvertToType1() {
    int16_t box[4] = {0, 0, 0, 0};
    trueType->GetFontBounds(&box[0], &box[1], &box[2], &box[3]);
    type1->SetUnitsPerEmAndBounds(unitsPerEm, box[0], box[1], box[2], box[3]);
    auto convert = [&](uint16_t g) {
        const uint32_t name = glyphNames->GetGlyphName(g);
        // Type 1 charstrings are looked up by name, so an unnamed glyph could not be reached.
        if (!name) return;
        std::vector<uint8_t> charstring;
        // The stored Euro is made for 2048 units, so it is used only at that scale and only for a
        // glyph with three contours. A composite Euro has a negative count and is converted like
        // other glyphs.
        if (name == euroName && unitsPerEm == kEuroUnitsPerEm &&
            TrueTypeContourCount(outlines, g) == kEuroContours) {
            // Without the resource (or its domain) the glyph is converted as any other.
            try {
                RItem item(AcquireDomainResource(ModuleDomain(), kResTypeType1Charstring,
                                                 kEuroCharstringResource));
                if (!item.IsEmpty() && item.Size() > 0) {
                    THandle handle;
                    item.Lock(&handle, false);
                    const auto* bytes = reinterpret_cast<const uint8_t*>(handle.Lock());
                    charstring.assign(bytes, bytes + item.Size());
                    item.Unlock(&handle);
                }
            } catch (CException* e) {
                // Cancelling must stop the download, so it is passed on; other exceptions of this
                // type are released and the glyph goes on.
                if (e->IsA(kCCancelExceptionClassTag)) throw;
                e->Release();
            }
        }
        if (charstring.empty())
            charstring = TrueTypeGlyphCharstring(outlines, metrics, glyphCount, g);
        type1->AddGlyph(name, charstring.data(), int32_t(charstring.size()));
    };
    if (Subsetting()) {
        for (size_t i = 0; i < used.size(); ++i)
            if (used[i] < glyphCount) convert(used[i]);
    } else {
        for (uint32_t g = 0; g < glyphCount; ++g)
            convert(uint16_t(g));
    }
}

// The font matrix is the identity, so the bounds must be in ems. The PostScript divides them by
// the units per em, which stays at the bottom of the stack until the last roll uses it up: with
// 2048 units, -1024 becomes -0.5.
void XTTglyfToPS::WriteType42Dictionary(Sorvex::IPSFocus* focus) {
    using Sorvex::kPSArgInt;
    int16_t box[4] = {0, 0, 0, 0};
    trueType->GetFontBounds(&box[0], &box[1], &box[2], &box[3]);
    focus->WriteFormatted("/FontType 42 def\n/FontMatrix[1 0 0 1 0 0]def\n/FontBBox[^0 ^1 1 index "
                          "div ^2 2 index div ^3 3 index div ^4 5 -1 roll div]cvx def\n",
                          kPSArgInt, int32_t{unitsPerEm}, kPSArgInt, int32_t{box[0]}, kPSArgInt,
                          int32_t{box[1]}, kPSArgInt, int32_t{box[2]}, kPSArgInt, int32_t{box[3]},
                          0u);
    WriteCharStrings(focus);
    WriteSfnts(focus);
}

// Maps names to indexes in the sfnts font. In a subset the index is the position in the used list,
// the numbering RebuildSubset gave the tables.
void XTTglyfToPS::WriteCharStrings(Sorvex::IPSFocus* focus) {
    using Sorvex::kPSArgInt;
    const bool subset = Subsetting();
    const uint32_t count = subset ? uint32_t(used.size()) : glyphCount;
    // The extra slot leaves room for a .notdef added at the end.
    focus->WriteFormatted("/CharStrings ^0 dict dup begin\n", kPSArgInt, int32_t(count + 1), 0u);
    bool notdefWritten = false;
    int32_t lastNull = -1;
    if (count == 0) {
        focus->WriteFormatted("/.notdef ^0 def ", kPSArgInt, 0, 0u);
        notdefWritten = true;
    }
    int32_t column = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t g = subset ? used[i] : uint16_t(i);
        const uint32_t name = g < glyphCount ? glyphNames->GetGlyphName(g) : 0;
        if (!name) continue;
        const std::string text = NameText(name);
        if (text.empty()) continue;
        const int32_t width = int32_t(text.size()) + kCharStringsEntryExtra;
        // A four-letter name counts 16, so four such entries fill 64 columns and a fifth, reaching
        // 80, moves to a new line.
        if (column + width > kCharStringsColumns) {
            focus->WriteText("\n");
            column = 0;
        }
        focus->WriteText("/");
        focus->WriteText(text.c_str());
        focus->WriteFormatted(" ^0 def ", kPSArgInt, int32_t(i), 0u);
        column += width;
        if (text == ".notdef") notdefWritten = true;
        // A .null glyph serves as .notdef if the font names none; the last one found wins, and
        // without one index 0 is taken.
        if (name == nullName) lastNull = int32_t(i);
    }
    if (!notdefWritten)
        focus->WriteFormatted("/.notdef ^0 def ", kPSArgInt, std::max(lastNull, 0), 0u);
    focus->WriteText("\nend readonly def\n");
}

// Hex encoding ends before the angle brackets so that they reach the output as PostScript text.
// The pad byte is not counted in stringBytes: a full string has 65533 bytes plus one, 65534.
void XTTglyfToPS::CloseString(Sorvex::IPSFocus* focus) {
    const char pad = 0;
    focus->WriteData(1, &pad);
    focus->EndEncodedData();
    focus->WriteText("><\n");
    focus->BeginEncodedData(Sorvex::kPSDataHex);
    stringBytes = 0;
}

// Writes bytes that must not be split. With 60000 bytes in the open string, a piece of 6000 would
// make 66000, so it starts a new string and stringBytes becomes 6000.
void XTTglyfToPS::WritePiece(Sorvex::IPSFocus* focus, const uint8_t* bytes, uint32_t count) {
    if (count == 0) return;
    if (uint64_t(stringBytes) + count < uint64_t(kLargestSfntsPiece) + 1) {
        stringBytes += int32_t(count);
    } else {
        if (count > uint32_t(kLargestSfntsPiece)) ThrowError(kStatusSfntsTooLarge);
        CloseString(focus);
        stringBytes = int32_t(count);
    }
    focus->WriteData(int32_t(count), reinterpret_cast<const char*>(bytes));
}

// Chooses the records and settles their lengths and checksums, builds the new directory, then
// sends the tables in the same order. Lengths must be final before the first byte goes out,
// because the offsets depend on them. Emit must have filled the copy of 'head' beforehand.
void XTTglyfToPS::WriteSfnts(Sorvex::IPSFocus* focus) {
    TempRef<ITTTableData> directory;
    directory.Attach(tables->GetTableDirectory());
    if (!directory) ThrowError(kStatusSfntsTooLarge);
    int32_t size = 0;
    const uint8_t* dir = directory->GetData(&size);
    if (!dir || size < int32_t(kOffsetTableSize)) ThrowError(kStatusSfntsTooLarge);
    const uint32_t recordCount = Be16(dir + 4);
    if (uint64_t(kOffsetTableSize) + uint64_t(recordCount) * kTableRecordSize > uint64_t(size))
        ThrowError(kStatusSfntsTooLarge);
    const bool subset = Subsetting();
    struct TKept {
        uint32_t tag;
        uint32_t checksum;
        uint32_t length;
        int32_t slot; // a rebuilt table, or -1
    };
    std::vector<TKept> kept;
    for (uint32_t r = 0; r < recordCount && kept.size() < kSfntsTags.size(); ++r) {
        const uint8_t* rec = dir + kOffsetTableSize + r * kTableRecordSize;
        // The tag is packed with its first character in the low byte, to match the TableTag
        // values, and is written back in that order.
        const uint32_t tag = uint32_t(rec[0]) | uint32_t(rec[1]) << 8 | uint32_t(rec[2]) << 16 |
                             uint32_t(rec[3]) << 24;
        if (std::find(kSfntsTags.begin(), kSfntsTags.end(), tag) == kSfntsTags.end()) continue;
        TKept k{tag, Be32(rec + 4), Be32(rec + 12), -1};
        if (tag == TableTag("head"))
            k.slot = kRebuiltHead;
        else if (subset && tag == TableTag("hhea"))
            k.slot = kRebuiltHhea;
        else if (subset && tag == TableTag("maxp"))
            k.slot = kRebuiltMaxp;
        else if (subset && tag == TableTag("glyf"))
            k.slot = kRebuiltGlyf;
        else if (subset && tag == TableTag("loca"))
            k.slot = kRebuiltLoca;
        else if (subset && tag == TableTag("hmtx"))
            k.slot = kRebuiltHmtx;
        // Patched tables need a fresh checksum over the padded bytes, while the directory states
        // the unpadded length.
        if (k.slot >= 0) {
            k.length = rebuilt[size_t(k.slot)].length;
            k.checksum = Checksum(rebuilt[size_t(k.slot)].bytes);
        } else if (tag == TableTag("glyf")) {
            k.length = outlines->GlyfLength();
            k.checksum = outlines->GlyfChecksum();
        } else {
            TempRef<ITTTableData> table;
            table.Attach(tables->GetTable(tag));
            int32_t length = 0;
            if (!table || !table->GetData(&length)) ThrowError(kStatusSfntsTooLarge);
            k.length = uint32_t(std::max(length, 0));
        }
        kept.push_back(k);
    }
    const uint32_t n = uint32_t(kept.size());
    std::vector<uint8_t> head;
    head.insert(head.end(), dir, dir + 4);
    // The search fields derive from the largest power of two not above n. Nine tables give power 8
    // and log 3, hence 128, 3 and 144 - 128 = 16.
    uint32_t power = 1, log = 0;
    while (power * 2 <= n) {
        power *= 2;
        ++log;
    }
    Push16(&head, n);
    Push16(&head, n ? 16 * power : 0);
    Push16(&head, n ? log : 0);
    Push16(&head, n ? 16 * n - 16 * power : 0);
    // Nine tables start at 12 + 16 * 9 = 156. Each offset then moves on by the padded length, as
    // the bytes sent are padded too.
    uint32_t offset = kOffsetTableSize + kTableRecordSize * n;
    uint32_t sum = 0;
    for (const TKept& k : kept) {
        head.push_back(uint8_t(k.tag));
        head.push_back(uint8_t(k.tag >> 8));
        head.push_back(uint8_t(k.tag >> 16));
        head.push_back(uint8_t(k.tag >> 24));
        Push32(&head, k.checksum);
        Push32(&head, offset);
        Push32(&head, k.length);
        offset += (k.length + 3) & ~3u;
        sum += k.checksum;
    }
    // The table sums and the directory's own sum make the sum of the whole font with the
    // adjustment at zero. The field is set after the checksum of 'head' was recorded and before
    // its bytes go out; the subtraction wraps modulo 2^32.
    sum += Checksum(head);
    Put32(&rebuilt[kRebuiltHead].bytes[kHeadAdjustmentAt], kChecksumMagic - sum);

    focus->WriteText("/sfnts[<\n");
    focus->BeginEncodedData(Sorvex::kPSDataHex);
    focus->WriteData(int32_t(head.size()), reinterpret_cast<const char*>(head.data()));
    // The directory already lies in the first string and counts toward its limit.
    stringBytes = int32_t(head.size());
    for (const TKept& k : kept) {
        if (k.tag == TableTag("glyf") && k.slot < 0) {
            uint32_t written = 0;
            for (uint32_t g = 0; g < glyphCount; ++g) {
                int32_t length = 0;
                const uint8_t* data = outlines->GetGlyphData(uint16_t(g), &length);
                if (length > kLargestSfntsPiece) ThrowError(kStatusSfntsTooLarge);
                if (data && length > 0) WritePiece(focus, data, uint32_t(length));
                written += uint32_t(std::max(length, 0));
            }
            // The next table's offset assumes padded data: after 10 bytes two zeros follow.
            const uint8_t zeros[4] = {0, 0, 0, 0};
            if (written % 4) WritePiece(focus, zeros, 4 - written % 4);
        } else if (k.tag == TableTag("glyf") && !cuts.empty()) {
            const std::vector<uint8_t>& bytes = rebuilt[kRebuiltGlyf].bytes;
            // Cuts are measured from the start of 'glyf', so the table begins in a fresh string.
            // With 70000 bytes and a cut at 60000, the remaining 10000 stay in an open string that
            // later tables may join.
            CloseString(focus);
            uint32_t from = 0;
            for (uint32_t cut : cuts) {
                focus->WriteData(int32_t(cut - from), reinterpret_cast<const char*>(&bytes[from]));
                CloseString(focus);
                from = cut;
            }
            const uint32_t rest = uint32_t(bytes.size()) - from;
            if (rest) focus->WriteData(int32_t(rest), reinterpret_cast<const char*>(&bytes[from]));
            stringBytes = int32_t(rest);
        } else if (k.slot >= 0) {
            // A subset 'glyf' without cuts comes here too: RebuildSubset made none because the
            // padded table fits one piece.
            const std::vector<uint8_t>& bytes = rebuilt[size_t(k.slot)].bytes;
            WritePiece(focus, bytes.data(), uint32_t(bytes.size()));
        } else {
            TempRef<ITTTableData> table;
            table.Attach(tables->GetTable(k.tag));
            int32_t length = 0;
            const uint8_t* data = table ? table->GetData(&length) : nullptr;
            if (!data) ThrowError(kStatusSfntsTooLarge);
            std::vector<uint8_t> bytes(data, data + std::max(length, 0));
            PadTo4(&bytes);
            WritePiece(focus, bytes.data(), uint32_t(bytes.size()));
        }
    }
    const char pad = 0;
    focus->WriteData(1, &pad);
    focus->EndEncodedData();
    focus->WriteText(">]def\n");
}

} // namespace TPX
