/*
 * Makes a TrueType font handler answer for a bold or shadowed variant of itself by enlarging its
 * metrics. XTTAlgoFontHandler passes requests to the handler it wraps and steps in for styled
 * handlers and font metrics. AcquireFontMetric fetches the plain metric and puts an XAlgoMetric
 * around it, which adds fixed amounts to advances and to the right and top bounds.
 */
#include "extensions/TPX/algo_styles.h"

#include "core/kernel/temp_ref.h"
#include "extensions/TPX/layouttables/advanced_typography.h"
#include "extensions/TPX/sfnt/tt_font_handler.h"

namespace TPX {

XAlgoMetric::XAlgoMetric(IFontMetric* w, const TAlgoMetricGrowth& g) : wrapped(w), growth(g) {
    wrapped->AddRef();
}

XAlgoMetric::~XAlgoMetric() {
    wrapped->Release();
}

float XAlgoMetric::GetAdvance(uint16_t glyph) {
    // The growth is in ems and the same for each glyph: in bold, an advance of 0.5 becomes 0.53.
    return wrapped->GetAdvance(glyph) + growth.advance;
}

void XAlgoMetric::GetHMetrics(uint16_t glyph, float* advance, float* leftBearing,
                              float* rightBearing) {
    wrapped->GetHMetrics(glyph, advance, leftBearing, rightBearing);
    if (advance) *advance += growth.advance;
}

void XAlgoMetric::GetGlyphBounds(uint16_t glyph, TGlyphBounds* out) {
    wrapped->GetGlyphBounds(glyph, out);
    if (!out) return;
    out->right += growth.right;
    out->top += growth.top;
}

uint16_t XAlgoMetric::GetLastLongMetric(float* advance) {
    const uint16_t last = wrapped->GetLastLongMetric(advance);
    if (advance) *advance += growth.advance;
    return last;
}

XTTAlgoFontHandler::XTTAlgoFontHandler(XTTFontHandler* wrapped, int32_t bits)
    : font(AsFontHandler(wrapped)), sfnt(wrapped), styleBits(bits) {
    font->AddRef();
}

XTTAlgoFontHandler::~XTTAlgoFontHandler() {
    font->Release();
}

int32_t XTTAlgoFontHandler::Release() {
    const int32_t left = --refCount;
    if (left == 0) delete this;
    return left;
}

IVLUnknown* XTTAlgoFontHandler::AcquireInterface(const TGUID& iid) {
    IVLUnknown* found = nullptr;
    if (iid == IID_IVLUnknown || iid == IID_IFontHandler)
        found = static_cast<IFontHandler*>(this);
    else if (iid == IID_ITPXTrueTypeFont)
        found = static_cast<ITPXTrueTypeFont*>(this);
    else if (iid == IID_IAdvancedTypography)
        return font->AcquireInterface(iid); // the wrapped font's layout tables serve
    // The layout-table answer has already returned with a reference from the wrapped font, so it
    // must not be counted here.
    if (found) AddRef();
    return found;
}

IVLUnknown* XTTAlgoFontHandler::AcquireStyledHandler(int32_t bits, const TGUID& iid) {
    if (bits == styleBits) return AcquireInterface(iid);
    return font->AcquireStyledHandler(bits, iid);
}

IVLUnknown* XTTAlgoFontHandler::AcquireFontMetric(bool vertical, float pixelsPerEm,
                                                  const TGUID& iid) {
    const bool shadow = (styleBits & kAlgoStyleShadow) != 0;
    // Outline cancels the growth for bold but not for shadow, which is tested by itself and wins
    // when both are set.
    const bool bold = (styleBits & kAlgoStyleBold) && !(styleBits & kAlgoStyleOutline);
    if (pixelsPerEm <= 0 && (shadow || bold)) {
        TempRef<IFontMetric> metric;
        metric.Attach(static_cast<IFontMetric*>(
            font->AcquireFontMetric(vertical, pixelsPerEm, IID_IFontMetric)));
        if (metric) {
            TempRef<XAlgoMetric> grown;
            if (shadow)
                grown.Attach(new XAlgoShadowMetric(metric.Get()));
            else
                grown.Attach(new XAlgoBoldMetric(metric.Get()));
            // The caller gets its own reference here, and grown lets go of its one at the end of
            // the scope. An interface the wrapper lacks falls through to the plain metric.
            if (IVLUnknown* answer = grown->AcquireInterface(iid)) return answer;
        }
    }
    return font->AcquireFontMetric(vertical, pixelsPerEm, iid);
}

} // namespace TPX
