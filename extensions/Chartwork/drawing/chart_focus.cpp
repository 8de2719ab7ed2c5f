#include "extensions/Chartwork/drawing/chart_focus.h"

#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/views/chart_container.h"

#include <algorithm>

CGFocus::CGFocus(IFocus* focus, CGContents* contents_, CView* view_, uint16_t mode_,
                 uint16_t flags_, CGView3DParam* params)
    : contents(contents_), view(view_), underlying(focus), cache(&ownCache), viewParams(params),
      mode(mode_), flags(flags_) {
    if (CGContainer* chartView = CGContainer::Of(view)) cache = chartView->ViewCache();
    if (contents) draws3D = (contents->DisplayFlags() & (kDisplay3DOneLayer | kDisplay3D)) != 0;
}

CGFocus::~CGFocus() = default;

void CGFocus::SetTryState(bool on) {
    tryState = on;
    if (on) hasExtent = false;
}

void CGFocus::RecordExtent(const TRect& r) {
    if (!tryState) return;
    if (!hasExtent) {
        extent = r;
        hasExtent = true;
        return;
    }
    // By its corners: a line's extent has no area and still counts.
    extent |= TPoint(r.left, r.top);
    extent |= TPoint(r.right, r.bottom);
}

namespace {

// Raises the side's margin to the overshoot plus the side's extra space, when the drawing went
// beyond that side and the margin is smaller; the side's overflow bit then goes on.
void Grow(Fixed overshoot, Fixed extra, Fixed* margin, uint32_t bit, uint32_t* word) {
    if (overshoot <= 0) return;
    const int64_t needed = int64_t(overshoot) + extra;
    const Fixed clamped = static_cast<Fixed>(std::min<int64_t>(needed, INT32_MAX));
    if (*margin >= clamped) return;
    *margin = clamped;
    *word |= bit;
}

// a - b without wrapping past the 32-bit range.
Fixed Over(Fixed a, Fixed b) {
    const int64_t d = int64_t(a) - b;
    return static_cast<Fixed>(std::clamp<int64_t>(d, INT32_MIN, INT32_MAX));
}

} // namespace

void CGFocus::CalcTryState() {
    if (!hasExtent) return;
    const TRect& area = cache->drawRect;
    TGLayoutExtras& e = cache->extras;
    uint32_t* word = &cache->layoutWord;
    Grow(Over(area.top, extent.top), e.extraTop, &e.marginTop, kCacheOverflowTop, word);
    Grow(Over(extent.bottom, area.bottom), e.extraBottom, &e.marginBottom, kCacheOverflowBottom,
         word);
    Grow(Over(area.left, extent.left), e.extraLeft, &e.marginLeft, kCacheOverflowLeft, word);
    Grow(Over(extent.right, area.right), e.extraRight, &e.marginRight, kCacheOverflowRight, word);
}
