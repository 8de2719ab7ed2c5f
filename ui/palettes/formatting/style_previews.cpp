/*
 * Both previews read their style afresh at each Draw, so no style pointer is kept from one drawing
 * to the next. ReadValue asks the view's own target or, without one, the modeless selection;
 * ShownStyle turns the answer (a token, an index into the document's list, or a style object) into
 * a style of the right class; Draw paints the background first and the style over it. A failed
 * read, an empty answer or a list that does not hold exactly one element gives a null style, and
 * then the background stands alone. The character preview's sample text is looked up once and then
 * kept.
 */
#include "ui/palettes/formatting/style_previews.h"

#include "components/commands/command.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "components/styles/style_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/list.h"
#include "core/lists/use_var_list.h"
#include "core/numeric/fixed_geometry.h"
#include "core/strings/string_list.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "graphics/values/text_style_data.h"
#include "runtime/application/actors/targeteer.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/font_descriptor.h"
#include "text/styles/text_style_ref.h"
#include "text/styles/text_styles.h"
#include "text/styles/ui_text_styles.h"

#include <algorithm>
#include <string>

// Both classes are registered directly under the control's class tag: CStylePreviewView, their C++
// base, has no tag of its own, so a run-time class test cannot ask for it.
TClass CDrawStyleView::sClass(kCDrawStyleViewClassTag, kCControlClassTag, 0,
                              &CDrawStyleView::RegisterClass);
TClass CTextStyleView::sClass(kCTextStyleViewClassTag, kCControlClassTag, 0,
                              &CTextStyleView::RegisterClass);

namespace {

constexpr uint16_t kPreviewControlFlags = 0x2100;
// The fill preview's sample text and the user-interface text style it is set in.
constexpr int16_t kSampleTextList = 3053;
constexpr int32_t kSampleTextIndex = 20;
constexpr int32_t kSampleUIStyle = 3;
// The line preview: its end inset, the end marks' length, and the gradient's colour.
constexpr Fixed kEndInset = IntToFixed(8);
constexpr Fixed kMarkLength = IntToFixed(4);
constexpr uint16_t kGradientGreen = 0x5555;
constexpr uint16_t kGradientBlue = 0xE5E5;
// The background: white as the screen shows it.
RInk White() {
    return RInk(TDirectColor(kColorRGB, 0xFFFF, 0xFFFF, 0xFFFF));
}
// Draw mode of a line and of a fill.
constexpr int16_t kDrawLineMode = 1;
constexpr int16_t kDrawFillMode = 3;
// A gradient running left to right.
constexpr uint16_t kGradientAcross = 0x4000;

// The focus's gradients (one reference), or null.
Sorvex::IFocusGradients* Gradients(IFocus* focus) {
    // The caller owns the reference; both Draw methods hold it in a TempRef, which also releases
    // it on their early returns.
    return static_cast<Sorvex::IFocusGradients*>(
        focus->AcquireInterface(Sorvex::kIID_IFocusGradients));
}

void FillRect(IFocus* focus, TRect r, const RInk& ink) {
    RShape shape(kShapeRect, &r, kShapeCopy);
    shape.SetFill(kFillPaint);
    // An ink without a record leaves the shape with the ink it was made with, instead of handing
    // SetInk a null record.
    if (ink.Record()) shape.SetInk(ink.Record());
    focus->DrawShape(shape);
}

void Gradient(Sorvex::IFocusGradients* gradients, TRect r, const RInk& from, const RInk& to) {
    RShape shape(kShapeRect, &r, kShapeCopy);
    shape.SetFill(kFillPaint);
    gradients->FillLinearGradient(shape, from, to, kGradientAcross);
}

void Mark(IFocus* focus, Fixed x0, Fixed y0, Fixed x1, Fixed y1) {
    TLine line{x0, y0, x1, y1};
    RShape shape(&line, kShapeCopy);
    shape.SetFill(kFillOpenFrame);
    shape.SetInk(kBlackInk.Record());
    focus->DrawShape(shape);
}

bool IsValueList(const TValue& value) {
    // A record is also of list kind but stands for one value, so it is kept whole and not
    // unpacked.
    return value.Kind() == kKindList && value.Type() != kTypeRecord;
}

// The value's first element for a list of one, else the value.
TValue Single(const TValue& value) {
    if (!IsValueList(value)) return value;
    // The downcast is valid because IsValueList has already checked the kind; keep that test ahead
    // of it.
    const auto* list = static_cast<const TValueList*>(static_cast<const TSimpleValue*>(&value));
    // An empty list and a list of two or more both give an empty value, which the ShownStyle
    // methods take as no style to show.
    if (list->ElementCount() != 1) return TValue();
    TempRef<TValue> first(list->NthElement(1));
    return first ? TValue(*first.Get()) : TValue();
}


} // namespace

// ---- the previews' common part ----

CStylePreviewView::CStylePreviewView(const CObject* owner, CView* container, const TRect* frame,
                                     uint32_t tag, CObject* targetObject, uint32_t property_,
                                     CCommand* follow)
    : CControl(owner, nullptr, frame, tag, 0, nullptr, nullptr, 0, kPreviewControlFlags, 0),
      property(property_) {
    // The Draw methods paint their content only in the pass with kPassAfter set and return early
    // from the others.
    SetStateA(kStateDrawsAfter, true);
    if (targetObject) {
        target.object = targetObject;
        target.Setup();
        target.object->AddObserver(this);
    }
    if (follow) SetCommand(follow);
    // The base class was given a null container so that the view joins its container last, with
    // its target and command already in place.
    if (container) container->AddSubView(this, nullptr, 0);
}

CStylePreviewView::~CStylePreviewView() {
    // This has to come before Dispose, while target.object can still be reached. The target was
    // given a plain pointer to this view, which must not stay registered once the view is gone.
    if (target.object) target.object->RemoveObserver(this);
    target.Dispose();
}

RInk CStylePreviewView::BackgroundInk() {
    return kWhiteInk;
}

void CStylePreviewView::Setup(uint16_t flags) {
    // The target (or the selection) changed: the preview shows it anew.
    CControl::Setup(flags);
    InvalidateView(nullptr);
}

CObject* CStylePreviewView::PreviewTarget() const {
    // The selection is asked for at each call and not stored, so a preview without its own target
    // follows it. The result may be null, and no reference is added for the caller.
    return target.object ? target.object : gModelessSelTargeteer.TargetObject();
}

bool CStylePreviewView::ReadValue(TValue* out) const {
    try {
        // A status of zero or more is not enough: an empty answer also counts as none, so callers
        // can use *out without testing it again.
        if (target.object) return target.GetProperty(property, out) >= 0 && !out->IsEmpty();
        CObject* selection = gModelessSelTargeteer.TargetObject();
        return selection && selection->GetProperty(property, out, nullptr, false) >= 0 &&
               !out->IsEmpty();
    } catch (CException* e) {
        // An exception from the target ends here as "no value", so a target that throws leaves a
        // bare background and does not break off the drawing.
        e->Release();
        return false;
    }
}

CMivoDocument* CStylePreviewView::TargetDocument() const {
    CObject* object = PreviewTarget();
    if (!object) return nullptr;
    // The target may itself be the document; otherwise it is asked for the property that names
    // one, and the answer's class is checked before the cast.
    if (object->IsA(kCMivoDocumentClassTag)) return static_cast<CMivoDocument*>(object);
    TValue document;
    try {
        if (object->GetProperty(kPropPreviewDocument, &document, nullptr, false) < 0)
            return nullptr;
    } catch (CException* e) {
        e->Release();
        return nullptr;
    }
    CObject* answer = document.ObjectPayload();
    return CObject::IsA(answer, kCMivoDocumentClassTag) ? static_cast<CMivoDocument*>(answer)
                                                          : nullptr;
}

// ---- the draw style preview ----

CDrawStyle* CDrawStyleView::ShownStyle() const {
    TValue answer;
    if (!ReadValue(&answer)) return nullptr;
    // A mixed selection shows none.
    if (IsValueList(answer)) {
        answer = Single(answer);
        if (answer.IsEmpty()) return nullptr;
    }
    CStyle* style = nullptr;
    if (answer.Type() == kTypeStyleToken || answer.Type() == kTypeToken) {
        style = CStyleList::ResolveToken(&answer);
    } else if (answer.Type() == kTypeDrawStyleIndex) {
        CMivoDocument* document = TargetDocument();
        CDrawStyleList* list = document ? document->DrawStyleList() : nullptr;
        const int32_t index = answer.GetInt32();
        // Style numbers start at 1. A number the list does not hold, or a target without a
        // document, leaves the style null.
        if (list && index > 0 && CList::ElementValid(list->Elements(), index)) style = list->StyleAt(index, 0);
    } else {
        CObject* object = answer.ObjectPayload();
        if (CObject::IsA(object, kCDrawStyleClassTag)) style = static_cast<CStyle*>(object);
    }
    // A token can resolve to a style of another class, so the class is checked once more here for
    // all three branches; IsA takes the null of a failed lookup too.
    return CObject::IsA(style, kCDrawStyleClassTag) ? static_cast<CDrawStyle*>(style) : nullptr;
}

void CDrawStyleView::Draw(IFocus* focus, uint16_t pass) {
    CControl::Draw(focus, pass);
    if (!focus || !(pass & kPassAfter)) return;
    const Fixed w = Size().x;
    const Fixed h = Size().y;
    FillRect(focus, TRect(0, 0, w, h), White());
    CDrawStyle* style = ShownStyle();
    if (!style) return;
    // TempRef takes over the reference added here and gives it back on return, so the style stays
    // alive through the drawing calls below.
    style->AddRef();
    TempRef<CDrawStyle> hold(style);
    if (style->Kind() == kCFillStyleClassTag) {
        // A sample text covered by the fill.
        CStr text;
        TStringList(kSampleTextList, nullptr).GetString(kSampleTextIndex, &text);
        RStyle textStyle(RStyle(UITextStyle(kSampleUIStyle)), true);
        textStyle.SetSize(h / 2);
        TPoint origin{0, 0};
        RShape sample(kShapeText);
        sample.SetText(&text, &origin);
        sample.SetStyle(textStyle.Record());
        sample.SetInk(kBlackInk.Record());
        TRect bounds;
        sample.LocalBounds(&bounds);
        // The text was measured at origin 0, so bounds.top is the distance from the baseline up to
        // its top, as a negative number. With h = 40, top = -15 and bottom = 5, y is (40 - 20) / 2
        // + 15 = 25, and the text runs from 10 to 30, centred in the height.
        origin = TPoint{(w - bounds.right + bounds.left) / 2,
                        (h - bounds.bottom + bounds.top) / 2 - bounds.top};
        sample.SetText(&text, &origin);
        focus->DrawShape(sample);
        TRect all(0, 0, w, h);
        RShape cover(kShapeRect, &all, kShapeCopy);
        // The fill goes on after the sample, so what shows of the text tells how far the fill
        // covers it.
        style->Draw(cover, kDrawFillMode, focus);
        return;
    }
    TempRef<Sorvex::IFocusGradients> gradients(Gradients(focus));
    if (gradients) {
        const RInk blue(TDirectColor(kColorRGB, 0, kGradientGreen, kGradientBlue, 0));
        // The tint covers the middle half: with w = 200 it rises from white at 50 to blue at 100
        // and falls back to white at 150. The outer quarters keep the white laid down above, as
        // does the whole view when the focus has no gradients.
        const Fixed quarter = w / 4;
        Gradient(gradients.Get(), TRect(quarter, 0, w / 2, h), White(), blue);
        Gradient(gradients.Get(), TRect(w / 2, 0, 3 * quarter, h), blue, White());
    }
    Fixed e = kEndInset;
    // The inset grows with the line, so a thick line keeps room at its ends. A width of 12 gives e
    // = 12, and in a view 100 wide the line runs from 12 to 88; widths below 8 keep the inset of
    // 8.
    TValue width;
    if (style->GetStyleProp(kLinePropWidth, &width, false) >= 0 && width.Type() == kTypeLineWidth)
        e = std::max(e, width.GetFixed());
    TLine line{e, h / 2, w - e, h / 2};
    RShape stroke(&line, kShapeCopy);
    style->Draw(stroke, kDrawLineMode, focus);
    // The two lower marks stand at the line's ends and so move with e, while the two side marks
    // stay at the edges at the line's height.
    Mark(focus, e, h - kMarkLength, e, h);
    Mark(focus, w - e, h - kMarkLength, w - e, h);
    Mark(focus, 0, h / 2, kMarkLength, h / 2);
    Mark(focus, w - kMarkLength, h / 2, w, h / 2);
}

// ---- the character style preview ----

CTextStyleView::CTextStyleView(const CObject* owner, CView* container, const TRect* frame,
                               uint32_t tag, CObject* targetObject, uint32_t property_,
                               CCommand* follow, const CStr* sample)
    : CStylePreviewView(owner, container, frame, tag, targetObject, property_, follow) {
    // A null sample leaves the text empty, as an empty one does; ShownText then looks for a text
    // itself.
    if (sample) sampleText = *sample;
}

CCharStyle* CTextStyleView::ShownStyle() const {
    TValue answer;
    if (!ReadValue(&answer)) return nullptr;
    if (IsValueList(answer)) {
        answer = Single(answer);
        if (answer.IsEmpty()) return nullptr;
    }
    CStyle* style = nullptr;
    if (answer.Type() == kTypeStyleToken || answer.Type() == kTypeToken) {
        style = CStyleList::ResolveToken(&answer);
    } else if (answer.Type() == kTypeTextStyleReference) {
        CMivoDocument* document = TargetDocument();
        CTextStyles* styles = document ? document->TextStyles() : nullptr;
        // The reference carries more than the index, so the other bits are masked off before the
        // number is used in the list.
        const int32_t index = static_cast<int32_t>(answer.GetInt32() & kStyleIndexMask);
        if (styles && index > 0 && CList::ElementValid(styles->Elements(), index))
            style = styles->StyleAt(index, 0);
    } else {
        CObject* object = answer.ObjectPayload();
        if (CObject::IsA(object, kCCharStyleClassTag)) style = static_cast<CStyle*>(object);
    }
    return CObject::IsA(style, kCCharStyleClassTag) ? static_cast<CCharStyle*>(style) : nullptr;
}

CStr CTextStyleView::ShownText(CCharStyle* style) {
    if (!sampleFetched && sampleText.IsEmpty()) {
        // Set before the attempt, so a lookup that throws or finds nothing is not repeated at the
        // next drawing.
        sampleFetched = true;
        TValue sample;
        try {
            CObject* object = PreviewTarget();
            bool have = object &&
                        object->GetProperty(kPropPreviewSampleText, &sample, nullptr, false) >= 0;
            // The document selection is asked only when the preview's target gives no answer. A
            // target that answers with an empty value ends the search, and the font name is shown.
            if (!have) {
                CObject* selection = gDocuSelTargeteer.TargetObject();
                have = selection && selection->GetProperty(kPropPreviewSampleText, &sample,
                                                           nullptr, false) >= 0;
            }
            if (have && !sample.IsEmpty()) {
                TempRef<CStr> text(sample.AcquireStr());
                if (text) sampleText = *text.Get();
            }
        } catch (CException* e) {
            e->Release();
        }
    }
    if (!sampleText.IsEmpty()) return sampleText;
    // The cast gives null when the style's list is not a CTextStyles, and the font name is then
    // looked up without one.
    CTextStyles* styles = dynamic_cast<CTextStyles*>(style->List());
    const std::u16string name = CFontDescriptor::CharStyleFontName(style, styles);
    return CStr(name.c_str());
}

void CTextStyleView::Draw(IFocus* focus, uint16_t pass) {
    CControl::Draw(focus, pass);
    if (!focus || !(pass & kPassAfter)) return;
    const Fixed w = Size().x;
    const Fixed h = Size().y;
    TempRef<Sorvex::IFocusGradients> gradients(Gradients(focus));
    if (gradients) {
        const RInk blue(TDirectColor(kColorRGB, 0, 0, 0xFFFF, 0));
        Gradient(gradients.Get(), TRect(0, 0, w, h), White(), blue);
    } else {
        FillRect(focus, TRect(0, 0, w, h), White());
    }
    CCharStyle* style = ShownStyle();
    if (!style) return;
    style->AddRef();
    TempRef<CCharStyle> hold(style);
    const TRCharProp* record = style->GetStyleInfo(0);
    if (!record) return;
    RStyle drawing(record->style, true);
    TCharStyleMetric metric;
    drawing.CharStyleMetric(&metric);
    // This centres the span from ascent to descent: with h = 40, ascent 15 and descent 5 the
    // baseline is at 25, and the text runs from 10 to 30.
    const Fixed baseline = (h + metric.values[kMetricAscent] - metric.values[kMetricDescent]) / 2;
    const CStr text = ShownText(style);
    TPoint origin{0, baseline};
    RShape shape(kShapeText);
    shape.SetText(&text, &origin);
    shape.SetStyle(drawing.Record());
    style->ApplyXtraStyles(shape);
    // Measured after the extra styles are applied, so that whatever they change in the shape
    // counts in the width.
    const Fixed width = shape.MeasureText(-1, nullptr);
    // Text wider than the view starts at the left edge and runs out on the right: w = 100 and a
    // width of 140 would give -20, which becomes 0. The shape then needs SetText again to take the
    // new origin.
    origin.x = std::max(Fixed{0}, (w - width) / 2);
    shape.SetText(&text, &origin);
    // No DrawShape follows: the text reaches the focus through this call.
    style->DrawXtraStyles(shape, focus, origin, true, nullptr, true);
}
