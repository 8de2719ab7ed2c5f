/*
 * Makes the parts of an sfnt font when they are first asked for: the metric table, the glyph names
 * and, for glyf fonts, the outline table. Each is kept by the handler, which holds one reference
 * and hands out others through AcquireInterface. XTTOutlineMetric is made anew for each request
 * and turns font units into fractions of the em, using the shared metric table and, when given
 * one, the outline table. Methods that use the metric table directly must call PrepareMetrics
 * first.
 */
#include "extensions/TPX/sfnt/sfnt_outlines.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "extensions/TPX/sfnt/glyf_outlines.h"
#include "extensions/TPX/sfnt/metric_table.h"
#include "extensions/TPX/sfnt/post_table.h"
#include "extensions/TPX/psfonts/tt_base_ps_font.h"
#include "print/postscript/ps_font_manager.h"
#include "extensions/TPX/sfnt/sfnt_bytes.h"
#include "extensions/TPX/sfnt/tt_font_handler.h"

namespace TPX {

// The base constructor runs first and throws on a null source or a bad table, so the reference
// below is taken only once those checks have passed.
XSfntOutlinesHandler::XSfntOutlinesHandler(XTTFontHandler* handler, ITTTableDataAccess* tables)
    : XglyfCFFOutlinesHandlerBase(handler, tables), source(tables) {
    source->AddRef();
}

XSfntOutlinesHandler::~XSfntOutlinesHandler() {
    if (post) post->Release();
    source->Release();
}

IVLUnknown* XSfntOutlinesHandler::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IVLUnknown) {
        AddRef();
        return this;
    }
    return nullptr;
}

// Fills the base's pointer, which is null until this has run; the base destructor releases the
// table.
void XSfntOutlinesHandler::PrepareMetrics() {
    if (!metricTable) metricTable = new XTTMetricTable(source);
}

// The name object is made once and kept, and the caller gets a reference of its own. Without a
// 'post' table the result is null.
IVLUnknown* XSfntOutlinesHandler::AcquireGlyphNames(const TGUID& iid) {
    if (!post) {
        TempRef<ITTTableData> table(source->GetTable(TableTag("post")));
        if (!table) return nullptr;
        // The names of fonts without their own come through the handler's Unicode mapping.
        post = new XTTPost(AsFontHandler(fontHandler), source, numGlyphs,
                          fontHandler->NameRegistry());
    }
    return post->AcquireInterface(iid);
}

// Can be false while AcquireGlyphNames still gives an object: a version 3.0 table holds no names,
// but XTTPost makes them from Unicode values.
bool XSfntOutlinesHandler::HasGlyphNames() {
    return HasPostGlyphNames(source);
}

IVLUnknown* XSfntOutlinesHandler::AcquireFontMetric(bool vertical, float, const TGUID& iid) {
    if (vertical) return nullptr;
    PrepareMetrics();
    if (iid == IID_ITPXTTMetric) return metricTable->AcquireInterface(iid);
    TempRef<XTTOutlineMetric> metric;
    // The temporary takes over the new object's first reference and drops it on return, so an
    // interface handed to the caller is what keeps the metric alive.
    metric.Attach(new XTTOutlineMetric(metricTable, numGlyphs, unitsPerEm));
    return metric->AcquireInterface(iid);
}

XglyfOutlinesHandler::XglyfOutlinesHandler(XTTFontHandler* handler, ITTTableDataAccess* tables)
    : XSfntOutlinesHandler(handler, tables) {}

XglyfOutlinesHandler::~XglyfOutlinesHandler() {
    if (outlineTable) outlineTable->Release();
}

IVLUnknown* XglyfOutlinesHandler::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IGlyphData) {
        // The interface returned is a member of this handler, so the reference is counted on the
        // handler, which must live as long as the member is used.
        AddRef();
        return &glyphData;
    }
    return XSfntOutlinesHandler::AcquireInterface(iid);
}

TFontKind* XglyfOutlinesHandler::GetOutlineKind(TFontKind* out) {
    if (out) out->outlines = kOutlinesQuadratic;
    return out;
}

// Built on first need from the glyph count and location format that the base read, then shared by
// the metrics, AcquireTable and DecodeGlyph.
XglyfOutlineTable* XglyfOutlinesHandler::OutlineTable() {
    if (!outlineTable) outlineTable = new XglyfOutlineTable(numGlyphs, indexToLocFormat, source);
    return outlineTable;
}

IVLUnknown* XglyfOutlinesHandler::AcquireFontMetric(bool vertical, float, const TGUID& iid) {
    // Vertical metrics throw here, where the parent class returns null.
    if (vertical) ThrowNotSupportedException();
    PrepareMetrics();
    if (iid == IID_ITPXTTMetric) return metricTable->AcquireInterface(iid);
    TempRef<XTTOutlineMetric> metric;
    metric.Attach(new XTTOutlineMetric(metricTable, numGlyphs, unitsPerEm, OutlineTable()));
    return metric->AcquireInterface(iid);
}

IVLUnknown* XglyfOutlinesHandler::AcquireTable(uint32_t tag, const TGUID& iid) {
    if (tag != TableTag("glyf")) return nullptr;
    return OutlineTable()->AcquireInterface(iid);
}

void XglyfOutlinesHandler::DecodeGlyph(uint16_t glyph, IGlyphOutlineSink* sink) {
    // Needed before the next line, which passes the metric table pointer as it stands.
    PrepareMetrics();
    DecodeTrueTypeGlyph(OutlineTable(), metricTable, glyph, sink);
}

// With 2048 units per em a width of 1024 becomes 0.5. An em of 0 gives a scale of 0, so measures
// come out as 0 and nothing is divided by zero.
XTTOutlineMetric::XTTOutlineMetric(XTTMetricTable* metrics, uint16_t glyphs, uint16_t unitsPerEm,
                                   XglyfOutlineTable* glyf)
    : table(metrics), outlines(glyf), glyphCount(glyphs),
      scale(unitsPerEm ? 1.0 / unitsPerEm : 0.0) {
    table->AddRef();
    if (outlines) outlines->AddRef();
}

XTTOutlineMetric::~XTTOutlineMetric() {
    if (outlines) outlines->Release();
    table->Release();
}

void XTTOutlineMetric::GetVerticalMetrics(float* ascent, float* descent, float* lineGap) {
    if (ascent) *ascent = float(table->GetAscender() * scale);
    // The sign is turned, so a descender stored as -200 in an em of 1000 is reported as 0.2.
    if (descent) *descent = float(-table->GetDescender() * scale);
    if (lineGap) *lineGap = float(table->GetLineGap() * scale);
}

float XTTOutlineMetric::GetCaretSlope() {
    int16_t rise = 0;
    int16_t run = 0;
    table->GetCaretSlope(&rise, &run);
    // Horizontal run over vertical rise: rise 4 and run 1 give 0.25, an upright caret gives 0, and
    // so does a rise of 0.
    return rise ? float(double(run) / rise) : 0.0f;
}

bool XTTOutlineMetric::IsFixedPitch() {
    // A single long metric means that all glyphs share its advance.
    return table->GetNumberOfHMetrics() == 1;
}

float XTTOutlineMetric::GetAdvance(uint16_t glyph) {
    float advance = 0;
    GetHMetrics(glyph, &advance, nullptr, nullptr);
    return advance;
}

void XTTOutlineMetric::GetHMetrics(uint16_t glyph, float* advance, float* leftBearing,
                                   float* rightBearing) {
    // Checked before any output is written, so a throw leaves the caller's values alone. Each
    // output may be null, and the outline is consulted only when the right bearing is wanted.
    if (glyph >= glyphCount) ThrowError(Sfnt::kStatusOutOfRange);
    uint16_t width = 0;
    int16_t lsb = 0;
    table->GetHMetrics(glyph, &width, &lsb);
    if (advance) *advance = float(width * scale);
    if (leftBearing) *leftBearing = float(lsb * scale);
    if (rightBearing) {
        int16_t xMax = 0;
        if (outlines) outlines->GlyphBounds(glyph, nullptr, &xMax, nullptr, nullptr);
        *rightBearing = float((width - xMax) * scale);
    }
}

void XTTOutlineMetric::GetGlyphBounds(uint16_t glyph, TGlyphBounds* out) {
    if (!out) return;
    *out = TGlyphBounds();
    // Without outlines the caller gets the default bounds set above, and the glyph number is not
    // checked.
    if (!outlines) return;
    if (glyph >= glyphCount) ThrowError(Sfnt::kStatusOutOfRange);
    int16_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    outlines->GlyphBounds(glyph, &xMin, &xMax, &yMin, &yMax);
    out->left = float(xMin * scale);
    out->bottom = float(yMin * scale);
    out->right = float(xMax * scale);
    out->top = float(yMax * scale);
}

uint16_t XTTOutlineMetric::GetLastLongMetric(float* advance) {
    uint16_t width = 0;
    const uint16_t glyph = table->GetLastLongMetric(&width);
    // A result of 0 leaves the caller's advance unwritten.
    if (glyph && advance) *advance = float(width * scale);
    return glyph;
}

// A null manager gives null, but a manager or parent that lacks the needed interface throws. The
// parent is optional; without one the new font gets a null base.
IVLUnknown* XglyfOutlinesHandler::CreatePSFont(IVLUnknown* manager, uint32_t nameNumber,
                                              IVLUnknown* parent, bool subset, const TGUID& iid) {
    if (!manager) return nullptr;
    TempRef<IPSFontManager> fonts;
    fonts.Attach(static_cast<IPSFontManager*>(manager->AcquireInterface(IID_IPSFontManager)));
    if (!fonts) ThrowMissingInterface(IID_IPSFontManager);
    TempRef<IPSFont> base;
    if (parent) {
        base.Attach(static_cast<IPSFont*>(parent->AcquireInterface(IID_IPSFont)));
        if (!base) ThrowMissingInterface(IID_IPSFont);
    }
    TempRef<XTTBasePSFont> font;
    font.Attach(new XTTBasePSFont(fonts.Get(), nameNumber, base.Get(),
                                  static_cast<ITPXTrueTypeFont*>(FontHandler()), subset));
    return font->AcquireInterface(iid);
}

} // namespace TPX
