/*
 * Shows a base character style with another font in place of its own, and passes measuring on to
 * the base style's metrics.
 */
#include "extensions/TPX/font_substitution_style.h"

#include "core/kernel/exception.h"
#include "graphics/typography/font_interfaces.h"

namespace TPX {

XFontSubstitutionStyleWrapper::XFontSubstitutionStyleWrapper(IBasicCharacterStyle* baseStyle,
                                                             IVLUnknown* substituteFont)
    : base(baseStyle), font(substituteFont) {
    // Checked before a reference is taken, because the destructor does not run after a constructor
    // throws.
    if (!base || !font) ThrowError(kStatusFontNoObject);
    base->AddRef();
    font->AddRef();
    // Stays null for a base style without metrics; the measuring methods then leave the caller's
    // output untouched.
    metrics = static_cast<IStyleMetrics*>(base->AcquireInterface(kIID_IStyleMetrics));
}

XFontSubstitutionStyleWrapper::~XFontSubstitutionStyleWrapper() {
    if (metrics) metrics->Release();
    font->Release();
    base->Release();
}

void XFontSubstitutionStyleWrapper::GetMetrics(int32_t* ascent, int32_t* descent,
                                               int32_t* lineHeight) {
    if (metrics) metrics->GetMetrics(ascent, descent, lineHeight);
}

void XFontSubstitutionStyleWrapper::MeasureText(const char16_t* text, uint32_t count,
                                                int32_t* widths) {
    if (metrics) metrics->MeasureText(text, count, widths);
}

} // namespace TPX
