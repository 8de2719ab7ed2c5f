/*
 * Draws a single line of text with a rule below it, within a container that can also hold other
 * views. Metrics supplies the line height and descent both to TitleShape, which places the text,
 * and to DesiredSizeSelf, which asks for the height. The shapes are rebuilt from the current size,
 * title and style at each Draw, so a change of title or size needs no more than an invalidation.
 */
#include "ui/views/controls/title_view.h"

#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/exception.h"
#include "core/kernel/script_services.h"
#include "core/strings/str.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/text_style_data.h"
#include "ui/views/controls/controls.h"
#include "ui/views/controls/static_text_wrap.h"
#include "ui/views/layout/layouter.h"

#include <cmath>
#include <cstdint>

TClass CTitleView::sClass(kCTitleViewClassTag, kCContainerClassTag, 0, &CTitleView::RegisterClass);

namespace {

// The container flag every title view is built with: it draws its own border pass.
constexpr uint16_t kTitleViewBuildFlags = kViewHasBorder;
constexpr Fixed kHalfPoint = kFixedOne / 2;
// The title's left inset and the room it leaves on both sides together.
constexpr Fixed kTitleInset = 4 * kFixedOne + kHalfPoint;
// With 4.5 points of inset on the left, 3.5 remain on the right; a view 100 points wide leaves 92
// for the text.
constexpr Fixed kTitleSideRoom = 8 * kFixedOne;
// The rule lies this far above the bottom edge.
constexpr Fixed kRuleRise = 2 * kFixedOne;

CObject* MakeTemplateTitleView(uintptr_t argument) {
    auto* message = reinterpret_cast<TMessage*>(argument);
    TMessage* record = ConstructionRecord(message);
    // Without a separate construction record the elements are read from the message itself.
    TMessage* from = record ? record : message;
    TempRef<CStr> title(AcquireTemplateText(from, kElemTemplateTitle));
    const auto style = static_cast<int16_t>(TemplateElement(from, kElemCtlTextStyle, 0));
    // The view is made without parent or bounds, so that its tag and frame are set before it
    // enters its superview. It copies the title, so the local reference can go at the end.
    TempRef<CTitleView> view(new CTitleView(nullptr, nullptr, nullptr, title.Get(), style, 0));
    view->SetTag(static_cast<uint32_t>(TemplateElement(from, kElemTemplateViewTag, 0)));
    TakeTemplateFrame(view.Get(), from);
    if (CView* super = TemplateSuperView(from)) super->AddSubView(view.Get(), nullptr, 0);
    return view.Forget();
}

} // namespace

void CTitleView::RegisterClass() {
    EnterControlMaker(kCTitleViewClassTag, &MakeTemplateTitleView);
}

CTitleView::CTitleView(const CObject* owner, CView* parent, const TRect* bounds, const CStr* text,
                       int16_t index, uint16_t flags)
    : CContainer(owner, nullptr, bounds, static_cast<uint16_t>(flags | kTitleViewBuildFlags)),
      styleIndex(index ? index : kTitleViewDefaultStyle) {
    SetViewFlags(kViewLayoutRoot, true);
    if (text) title = CStr::Create(*text);
    TStyleData* record = RStyle::GetDefaultCharStyle(styleIndex);
    style = RStyle(record);
    if (record) --record->useCount; // the handle holds it now
    // The base constructor got a null parent; the view enters the parent last, when its title and
    // style are ready.
    if (parent) parent->AddSubView(this, nullptr, 0);
}

CTitleView::~CTitleView() {
    if (title) title->Release();
}

void CTitleView::SetTitle(const CStr* text) {
    // The copy is made before the old string is released, so passing the view's own Title() works.
    CStr* next = text ? CStr::Create(*text) : nullptr;
    if (title) title->Release();
    title = next;
    InvalidateView(nullptr);
}

void CTitleView::Metrics(Fixed* lineHeight, Fixed* descent) const {
    // Without a metric of its font the style measures as the text wrapper does.
    Sorvex::TStaticTextWrap probe(CStr(u"x"), style.Record(), false, 0);
    probe.Wrap(0, Sorvex::kWrapFree, 0);
    *lineHeight = probe.LineHeight();
    *descent = probe.Height() > probe.Baseline() ? probe.Height() - probe.Baseline() : 0;
    // The wrapper's figures are already in both outputs, so this return and the one after a failed
    // metric still leave usable values.
    if (!style.Record()) return;
    TCharStyleMetric metric;
    try {
        style.CharStyleMetric(&metric);
    } catch (CException* x) {
        x->Release();
        return;
    }
    // Height and depth are replaced together or not at all, so that the two never come from
    // different sources.
    if (metric.values[kMetricHeight] > 0) {
        *lineHeight = metric.values[kMetricHeight];
        *descent = metric.values[kMetricDepth];
    }
}

Fixed CTitleView::LineHeight() const {
    Fixed l = 0, d = 0;
    Metrics(&l, &d);
    return l;
}

Fixed CTitleView::Descent() const {
    Fixed l = 0, d = 0;
    Metrics(&l, &d);
    return d;
}

RShape CTitleView::RuleShape() {
    const TPoint size = Size();
    TLine line;
    line.x0 = 0;
    line.y0 = line.y1 = size.y - kRuleRise;
    line.x1 = size.x;
    return RShape(&line, kShapeCopy);
}

RShape CTitleView::TitleShape() {
    if (!title || title->IsEmpty()) return RShape();
    Fixed l = 0, d = 0;
    Metrics(&l, &d);
    const TPoint size = Size();
    const Fixed room = size.x - kTitleSideRoom;
    // A view 8 points wide or narrower has no room for text and gets an empty shape, which Draw
    // skips.
    if (room <= 0) return RShape();
    // The title is cut to the room there is: a title wider than the view shows its start.
    std::u16string shown = title->ToUTF16();
    Sorvex::TStaticTextWrap measure(CStr(), style.Record(), false, 0);
    // Characters are dropped from the end until the rest fits, measured in the same style the
    // shape gets below.
    while (!shown.empty() && measure.Measure(shown) > room)
        shown.pop_back();
    if (shown.empty()) return RShape();
    // The line is centred in the space above the rule, then raised by the descent to reach the
    // baseline. For a height of 20, line height 12 and descent 3: (20 + 12 - 2) / 2 - 3 = 12.
    const TPoint anchor(kTitleInset, (size.y + l - kRuleRise) / 2 - d);
    RShape text;
    // The length is given in bytes, two for each UTF-16 unit: 5 units give 10.
    text.SetText(kEncodingUnicode, static_cast<int32_t>(shown.size() * 2), shown.data(), &anchor,
                 kShapeCopy);
    if (style.Record()) text.SetStyle(style.Record());
    return text;
}

void CTitleView::Draw(IFocus* focus, uint16_t pass) {
    if (focus && (pass & kPassAfter)) {
        RShape rule = RuleShape();
        focus->DrawShape(rule);
        RShape text = TitleShape();
        if (text.Record()) focus->DrawShape(text);
    }
    CView::Draw(focus, pass);
}

void CTitleView::DesiredSizeSelf(TLayoutPB* request) {
    // A title view with views of its own sizes to them; an empty one keeps its width.
    if (request->layouter || SubViewCount() > 0)
        CContainer::DesiredSizeSelf(request);
    else if (request->kindX != kLayoutPBFixed)
        request->desired.x = Size().x;
    // A fixed height is left alone; otherwise the height below replaces the one the container
    // worked out, even when there are sub-views.
    if (request->kindY == kLayoutPBFixed) return;
    const double l = LineHeight() / 65536.0;
    // The line height is rounded to whole points and 5 are added: 12.2 gives floor(15.7) + 2 = 17,
    // and 12.5 gives floor(16.0) + 2 = 18.
    request->desired.y = IntToFixed(static_cast<int32_t>(std::floor(l + 3.5)) + 2);
}

uint16_t CTitleView::DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) {
    const uint16_t answer = CContainer::DeltaNotification(changed, delta, layouter);
    if (changed == this && (delta & kDeltaResized)) {
        const TPoint size = Size();
        // The baseline and the rule both depend on the view's size, so a resize redraws everything
        // but a one-point edge. The base class's answer is returned unchanged.
        TRect inner(kFixedOne, kFixedOne, size.x - kFixedOne, size.y - kFixedOne);
        Invalidate(nullptr, &inner, 1);
    }
    return answer;
}
