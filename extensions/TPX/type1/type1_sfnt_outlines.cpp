/*
 * Answers an sfnt font's outline questions from a Type 1 program stored in its 'TYP1' table. The
 * constructor parses that program once and copies out glyph records, names and encoding, so later
 * glyph queries work on these copies and not on the program. Line metrics come from 'HFMX' and
 * style bits from 'FNAM', each read through the table source when first asked for or on every
 * call. The horizontal metric object is made on demand, owned by the handler and counted through
 * it, so a caller holding the metric keeps the handler alive. Sending the font to PostScript
 * builds a separate font object that refers back to this handler.
 */
#include "extensions/TPX/type1/type1_sfnt_outlines.h"

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/psfonts/type1_font.h"
#include "extensions/TPX/psfonts/type1_ps_font.h"
#include "extensions/TPX/sfnt/sfnt_bytes.h"
#include "extensions/TPX/sfnt/tt_font_handler.h"
#include "extensions/TPX/type1/t1_font_handler.h"
#include "print/postscript/ps_font_manager.h"

#include <algorithm>
#include <limits>

namespace TPX {

using namespace Sfnt;

namespace {

constexpr uint32_t kTagTYP1 = TableTag("TYP1");
constexpr uint32_t kTagHFMX = TableTag("HFMX");
constexpr uint32_t kTagFNAM = TableTag("FNAM");
// Byte offsets into 'HFMX' of signed 16-bit values in font units.
constexpr uint32_t kHfmxAscentAt = 4;
constexpr uint32_t kHfmxDescentAt = 6;
constexpr uint32_t kHfmxLineGapAt = 8;
// 'FNAM': the entry count at 4, then count + 1 offsets from 6.
constexpr uint32_t kFnamCountAt = 4;
constexpr uint32_t kFnamOffsetsAt = 6;
constexpr uint32_t kFnamLeastLength = 8;
// The style bits of 'FNAM' as the sfnt readers give macStyle: underline (bit 2) moves to
// 0x8000; bits 0, 1, 3 to 6 stay, bit 7 goes.
constexpr uint16_t kStyleUnderlineIn = 0x0004;
constexpr uint16_t kStyleUnderlineOut = 0x8000;
constexpr uint16_t kStyleKept = 0x007B;
// A glyph number past the font's glyphs.
constexpr int32_t kStatusNoSuchGlyph = static_cast<int32_t>(0x800CE018);

} // namespace

// The line metrics of 'HFMX' beside the glyph metrics of the program. It belongs to the
// outline handler: its count is the handler's.
class Xtyp1OutlinesHandler::Ttyp1HFontMetric final : public IFontMetric {
public:
    Ttyp1HFontMetric(Xtyp1OutlinesHandler* owner, ITTTableDataAccess* source, double scale)
        : owner(owner), scale(scale) {
        // The table is needed only during construction: the three line values are scaled and
        // copied, so no reference to it is kept.
        TempRef<ITTTableData> table(RequireTable(source, kTagHFMX, kStatusFontTableMissing));
        const TTableBytes bytes = BytesOf(table.Get());
        if (bytes.length < kHfmxLeastLength) ThrowError(kStatusFontTableMalformed);
        ascent = float(bytes.S16At(kHfmxAscentAt) * scale);
        descent = float(bytes.S16At(kHfmxDescentAt) * scale);
        lineGap = float(bytes.S16At(kHfmxLineGapAt) * scale);
    }

    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid != IID_IVLUnknown && iid != IID_IFontMetric) return nullptr;
        AddRef();
        return this;
    }
    int32_t AddRef() override { return owner->AddRef(); }
    // Can destroy this metric too: when the last count goes, the handler deletes itself and its
    // destructor deletes the metric. Nothing here may touch a member after this call.
    int32_t Release() override { return owner->Release(); }

    bool IsVertical() override { return false; }
    void GetVerticalMetrics(float* a, float* d, float* g) override {
        if (a) *a = ascent;
        if (d) *d = descent;
        if (g) *g = lineGap;
    }
    float GetCaretSlope() override { return 0.0f; }
    bool IsFixedPitch() override { return owner->FixedPitch(); }
    float GetAdvance(uint16_t glyph) override {
        return float(owner->Record(glyph).advance * scale);
    }
    void GetHMetrics(uint16_t glyph, float* advance, float* leftBearing,
                     float* rightBearing) override {
        const XT1FontHandler::TGlyphRecord& r = owner->Record(glyph);
        if (advance) *advance = float(r.advance * scale);
        if (leftBearing) *leftBearing = float(r.leftBearing * scale);
        // The right bearing is the advance less xMax: an advance of 600 and an xMax of 550 leave
        // 50 units, or 0.05 at a scale of 1/1000.
        if (rightBearing) *rightBearing = float((r.advance - r.bounds[2]) * scale);
    }
    void GetGlyphBounds(uint16_t glyph, TGlyphBounds* out) override {
        if (!out) return;
        const XT1FontHandler::TGlyphRecord& r = owner->Record(glyph);
        out->left = float(r.bounds[0] * scale);
        out->bottom = float(r.bounds[1] * scale);
        out->right = float(r.bounds[2] * scale);
        out->top = float(r.bounds[3] * scale);
    }
    uint16_t GetLastLongMetric(float*) override { return 0; }

private:
    Xtyp1OutlinesHandler* owner;
    double scale;
    float ascent = 0, descent = 0, lineGap = 0;
};

ITTOutlinesHandler* CreateType1SfntOutlinesHandler(XTTFontHandler* handler,
                                                   ITTTableDataAccess* source) {
    return new Xtyp1OutlinesHandler(handler, source);
}

// The handler pointer is stored without taking a reference, and may be null; the registry is then
// chosen by the program's own handler.
Xtyp1OutlinesHandler::Xtyp1OutlinesHandler(XTTFontHandler* handler, ITTTableDataAccess* tables)
    : fontHandler(handler), source(tables) {
    TempRef<ITTTableData> table(RequireTable(source, kTagTYP1, kStatusFontTableMissing));
    const TTableBytes bytes = BytesOf(table.Get());
    if (bytes.length < kTyp1HeaderLength) ThrowError(kStatusFontTableMalformed);
    const uint32_t length = bytes.U32At(kTyp1ProgramLengthAt);
    // The length comes from the font, so it must fit both the bytes behind the header and the
    // signed 32-bit length that the stream takes.
    if (!bytes.Has(kTyp1HeaderLength, length) ||
        length > uint32_t(std::numeric_limits<int32_t>::max()))
        ThrowError(kStatusFontTableMalformed);
    // The program is read from the table's own bytes, held while it is read; only its glyphs'
    // names and metrics are kept, not the program with its charstrings.
    TPtrStream stream(bytes.data + kTyp1HeaderLength, int32_t(length));
    TempRef<XT1FontHandler> program(
        new XT1FontHandler(&stream, nullptr, nullptr, handler ? handler->NameRegistry() : nullptr));
    const uint16_t count = program->GetGlyphCount();
    records.reserve(count);
    nameAtoms.reserve(count);
    // Records and names are pushed in glyph order, so the glyph number is the index into both
    // vectors.
    for (uint16_t g = 0; g < count; ++g) {
        records.push_back(program->Record(g));
        nameAtoms.push_back(program->GetGlyphName(g));
    }
    // The glyph number is asked of the program, not taken from the loop position, so a name borne
    // by several glyphs resolves here as it does there. Atom 0 stands for no name and stays out of
    // the map.
    for (const uint32_t name : nameAtoms)
        if (name) glyphsByName.emplace(name, program->GetGlyphByName(name));
    fixedPitch = program->FixedPitch();
    encodingKind = program->EncodingKind();
    // A standard encoding is looked up when the font is sent.
    if (encodingKind == kType1EncodingCustom) program->GetEncoding(ownEncoding);
    registry = program->Registry();
    notdefAtom = registry->Intern(".notdef");
    // The reference is taken last because a constructor that throws never runs its destructor: a
    // fault in the steps above then leaves no count behind to release.
    source->AddRef();
}

Xtyp1OutlinesHandler::~Xtyp1OutlinesHandler() {
    // The metric holds no count of its own, so it is deleted directly and not released.
    delete metric;
    source->Release();
}

const XT1FontHandler::TGlyphRecord& Xtyp1OutlinesHandler::Record(uint16_t glyph) const {
    if (glyph >= records.size()) ThrowError(kStatusNoSuchGlyph);
    return records[glyph];
}

int32_t Xtyp1OutlinesHandler::Release() {
    const int32_t left = --refCount;
    if (left == 0) delete this;
    return left;
}

IVLUnknown* Xtyp1OutlinesHandler::AcquireInterface(const TGUID& iid) {
    IVLUnknown* found = nullptr;
    if (iid == IID_IVLUnknown)
        found = static_cast<ITTOutlinesHandler*>(this);
    else if (iid == IID_IGlyphNames)
        found = &glyphNames;
    // The count is taken on the handler itself for either interface, since the names face is a
    // member and not an object of its own.
    if (found) AddRef();
    return found;
}

void Xtyp1OutlinesHandler::GetEncoding(uint32_t names[256]) const {
    Type1EncodingNames(encodingKind, ownEncoding, registry, names);
}

uint16_t Xtyp1OutlinesHandler::GetGlyphCount() {
    return uint16_t(records.size());
}

uint16_t Xtyp1OutlinesHandler::GetUnitsPerEm() {
    return kType1UnitsPerEm;
}

TFontKind* Xtyp1OutlinesHandler::GetOutlineKind(TFontKind* out) {
    if (out) out->outlines = kOutlinesCubic;
    return out;
}

// Merges the style bytes of all records in all entries of 'FNAM'; a table that fails the checks
// gives 0, the plain style.
uint16_t Xtyp1OutlinesHandler::GetMacStyle() {
    TempRef<ITTTableData> table;
    table.Attach(source->GetTable(kTagFNAM));
    const TTableBytes bytes = BytesOf(table.Get());
    if (bytes.length <= kFnamLeastLength || bytes.U32At(0) != kFnamVersion) return 0;
    const uint32_t count = bytes.U16At(kFnamCountAt);
    // The count + 1 offsets end at 8 + 2 * count, and the table must go on past them: with 2
    // entries they fill bytes 6 to 11, so a length of 12 is still refused.
    if (count == 0 || uint64_t(kFnamLeastLength) + 2 * uint64_t(count) >= bytes.length) return 0;
    if (bytes.U16At(kFnamOffsetsAt + 2 * count) > bytes.length) return 0;
    uint16_t style = 0;
    for (uint32_t k = 0; k < count; ++k) {
        // The entry runs from its offset to the next; a record that would pass the entry's
        // (or the table's) end ends the walk through it.
        const uint32_t from = bytes.U16At(kFnamOffsetsAt + 2 * k);
        const uint32_t to =
            std::min<uint32_t>(bytes.U16At(kFnamOffsetsAt + 2 * (k + 1)), bytes.length);
        // A record is a style byte, a length byte and that many further bytes. One at 12 with
        // length 6 is followed by the next at 12 + 2 + 6 = 20. Since each step moves at least 2
        // bytes, the walk ends even on zero lengths.
        for (uint32_t at = from; at + 2 <= to;) {
            const uint32_t next = at + 2 + bytes.data[at + 1];
            if (next > to) break;
            style = uint16_t(style | bytes.data[at]);
            at = next;
        }
    }
    // Example: a merged style of 0x05 keeps bit 0 and moves bit 2, giving 0x8001.
    const uint16_t underline = (style & kStyleUnderlineIn) ? kStyleUnderlineOut : 0;
    return uint16_t((style & kStyleKept) | underline);
}

void Xtyp1OutlinesHandler::GetFontBounds(int16_t* xMin, int16_t* yMin, int16_t* xMax,
                                         int16_t* yMax) {
    if (!boundsKnown) {
        // The box starts inverted and so counts as empty, which makes the first glyph with an area
        // replace it whole.
        int16_t box[4] = {32767, 32767, -32768, -32768};
        const auto empty = [](const int16_t* b) { return b[0] >= b[2] || b[1] >= b[3]; };
        for (const XT1FontHandler::TGlyphRecord& record : records) {
            const int16_t* b = record.bounds;
            // Glyphs without area, such as a space, are skipped; their zero box would otherwise
            // pull the union to the origin. Boxes {50, 0, 450, 700} and {20, -200, 400, 500} join
            // to {20, -200, 450, 700}.
            if (empty(b)) continue;
            if (empty(box)) {
                std::copy(b, b + 4, box);
                continue;
            }
            box[0] = std::min(box[0], b[0]);
            box[1] = std::min(box[1], b[1]);
            box[2] = std::max(box[2], b[2]);
            box[3] = std::max(box[3], b[3]);
        }
        std::copy(box, box + 4, bounds);
        boundsKnown = true;
    }
    if (xMin) *xMin = bounds[0];
    if (yMin) *yMin = bounds[1];
    if (xMax) *xMax = bounds[2];
    if (yMax) *yMax = bounds[3];
}

IVLUnknown* Xtyp1OutlinesHandler::AcquireFontMetric(bool vertical, float, const TGUID& iid) {
    if (vertical) ThrowNotSupportedException();
    // The scale ignores the requested pixel size, so one metric serves all sizes: an advance of
    // 500 units reads 0.5. If 'HFMX' is refused, the constructor throws, the pointer stays null
    // and the next call tries again.
    if (!metric) metric = new Ttyp1HFontMetric(this, source, 1.0 / GetUnitsPerEm());
    return metric->AcquireInterface(iid);
}

IVLUnknown* Xtyp1OutlinesHandler::CreatePSFont(IVLUnknown* manager, uint32_t nameNumber,
                                               IVLUnknown* parent, bool, const TGUID& iid) {
    // Construction accepts a null font handler, but the PostScript font is built on it, so sending
    // fails here first.
    if (!fontHandler) ThrowError(kStatusMissingObject);
    TempRef<IPSFontManager> fonts;
    if (manager)
        fonts.Attach(static_cast<IPSFontManager*>(manager->AcquireInterface(IID_IPSFontManager)));
    TempRef<IPSFont> parentFont;
    if (parent) parentFont.Attach(static_cast<IPSFont*>(parent->AcquireInterface(IID_IPSFont)));
    TempRef<Xtyp1PSFont> font;
    font.Attach(new Xtyp1PSFont(fonts.Get(), nameNumber, parentFont.Get(),
                                AsFontHandler(fontHandler), this));
    // The caller gets a reference of its own; the one from creation is dropped when the temporary
    // goes.
    return font->AcquireInterface(iid);
}

uint32_t Xtyp1OutlinesHandler::XGlyphNamesFace::GetGlyphName(uint16_t glyph) {
    if (glyph >= owner->nameAtoms.size()) ThrowError(kStatusNoSuchGlyph);
    return owner->nameAtoms[glyph];
}

// An unknown name gives 0 instead of throwing. As 0 is also a valid index, the result alone does
// not tell an unknown name from glyph 0.
uint16_t Xtyp1OutlinesHandler::XGlyphNamesFace::GetGlyphByName(uint32_t name) {
    const auto found = owner->glyphsByName.find(name);
    return found == owner->glyphsByName.end() ? 0 : found->second;
}

} // namespace TPX
