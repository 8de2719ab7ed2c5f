/*
 * Draws, invalidates and measures the texts of a chart on behalf of a focus, carrying the style,
 * offset, colour and angle they share. The Draw and Invalidate methods pass the same position and
 * offset vector to the focus, so a text's offset must be set before either; without a focus they
 * do nothing and report success. GetTextBounds lays out a part of the module's small text in the
 * width WrapWidth chooses.
 */
#include "extensions/Chartwork/types/chart_text.h"

#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "word/small_text.h"

#include <algorithm>

namespace {

// The width a small text is laid out in when it has none of its own.
constexpr Fixed kTextUnbounded = 0x8000000;

} // namespace

TGText::TGText(CGFocus* focus_, int16_t textStyle_, int16_t numberFormat_, int16_t colour_,
               uint32_t flags_, int32_t angle_)
    : focus(focus_), textStyle(textStyle_), numberFormat(numberFormat_), colour(colour_),
      flags(flags_), angle(angle_) {
    matrix.SetRotZ(double(angle));
}

void TGText::SetTextStyle(int16_t style, const int16_t* format) {
    textStyle = style;
    if (format) numberFormat = *format;
}

// The direction's own length does not matter: the vector is scaled to the distance, which is
// 16.16, so 0x18000 gives a length of 1.5.
void TGText::SetOffsetDir(const TGVector& direction, Fixed distance) {
    offsetVector = direction;
    offsetVector.SetLength(double(distance) / 65536.0);
}

bool TGText::DrawString(const TGVector& at, CStr* text) {
    return !focus || focus->DrawText(at, &offsetVector, text, this);
}

bool TGText::DrawString(const TGVector& at, CStr* text, int32_t, int32_t) {
    return DrawString(at, text);
}

bool TGText::DrawSTIndex(const TGVector& at, int32_t index) {
    return !focus || focus->DrawText(at, &offsetVector, index, this);
}

bool TGText::DrawUnchangedST(const TGVector& at, int32_t index) {
    return DrawSTIndex(at, index);
}

bool TGText::DrawNumber(const TGVector& at, const double& number) {
    return !focus || focus->DrawText(at, &offsetVector, number, this, false);
}

bool TGText::InvalidateString(const TGVector& at, CStr* text) {
    return !focus || focus->InvalidateText(at, &offsetVector, text, this);
}

bool TGText::InvalidateSTIndex(const TGVector& at, int32_t index) {
    return !focus || focus->InvalidateText(at, &offsetVector, index, this);
}

bool TGText::InvalidateUnchangedST(const TGVector& at, int32_t index) {
    return InvalidateSTIndex(at, index);
}

bool TGText::InvalidateNumber(const TGVector& at, const double& number) {
    return !focus || focus->InvalidateText(at, &offsetVector, number, this, false);
}

// The centre is stored as 16.16 fractions of the text's size: a centreX of 0x8000 in a text 40
// wide gives 20.
void TGText::GetRotCenter(const double& w, const double& h, uint16_t, double* cx,
                          double* cy) const {
    *cx = w * (centreX / 65536.0);
    *cy = h * (centreY / 65536.0);
}

// The first width that applies wins: the axis length for a title, the set width, then a third of
// the container or, if that is empty, of the drawing rectangle. A container 300 wide wraps texts
// at 100.
Fixed TGText::WrapWidth() const {
    if ((flags & kTGTextTitle) && axisLength > 0) return axisLength;
    if (goodWidth > 0) return goodWidth;
    const TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    if (cache) {
        for (const TRect* r : {&cache->graphContainerRect, &cache->drawRect}) {
            const int64_t third = (int64_t(r->right) - r->left) / 3;
            if (third > 0) return static_cast<Fixed>(std::min<int64_t>(third, kTextUnbounded));
        }
    }
    return kTextUnbounded;
}

// Returns false, with the outputs untouched, when the part does not exist or has no characters.
bool TGText::GetTextBounds(int32_t index, TRect* bounds, uint16_t* how, TRect* frame) const {
    CGContents* contents = focus ? focus->Contents() : nullptr;
    CGModuleDocument* module = contents && index > 0 ? contents->ModuleDocument() : nullptr;
    CSmallText* small = module ? module->SmallText() : nullptr;
    const auto part = static_cast<uint32_t>(index);
    if (!small || !small->PartExists(part) || small->NumberOfChars(part) <= 0) return false;
    TRect area;
    int16_t lines = 0;
    const Fixed width = WrapWidth();
    module->GetSMMetrics(part, width, bounds, &area, &lines);
    if (how) *how = lines > 1 ? kCGTextBackground | kCGTextRotCenterOption : kCGTextBackground;
    if (frame) *frame = area;
    // The part is drawn in the frame it was laid out in, with room below so that its last
    // line is never handed on as an overflow.
    if (!focus->InTryState()) {
        // A trial run only measures, so the part's area is left alone then. Otherwise the frame's
        // height is added once more below: 10 to 30 becomes 10 to 50. The sum is made in 64 bits
        // and capped, since a large bottom would overflow.
        TRect room = area;
        room.bottom = static_cast<Fixed>(
            std::min<int64_t>(int64_t(room.bottom) + (int64_t(area.bottom) - area.top), INT32_MAX));
        module->AreaChange(part, focus->View(), &room);
    }
    return true;
}
