/*
 * Draws printer's marks in a border around the page: two lines at each corner, a registration
 * target beside each side and, if wanted, a page number above the top edge. AdornSize widens the
 * page's rectangle by the border, and AdornPage fills that space once the contents are drawn. The
 * mark sizes are chosen to fit the border exactly, so a longer mark needs a wider border. Small
 * helpers build the shapes, which go to the focus one by one; the trim rectangle, ink and label
 * helpers stand outside the class and can be called without a loop.
 */
#include "print/loops/cutmarks_loop.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "print/job/print_job.h"
#include "print/postscript/ps_notifiers.h"

TClass CCutmarksLoop::sClass(kCCutmarksLoopClassTag, kCPrintLoopClassTag, 0,
                             &CCutmarksLoop::RegisterClass);

namespace {

constexpr int16_t kListPrintTexts = 700;
// The record a font is looked up by.
constexpr uint32_t kRecordTypeFontLookup = 0x37040;
constexpr char kPageNumberFont[] = "Courier";

// The font the page number asks for, named by its family and its PostScript name.
class XFontNameLookup final : public TPX::IFontLookupInfo {
public:
    // The one name is stored under both the family and the PostScript tag, so a search by either
    // finds it.
    explicit XFontNameLookup(const char* name) : record(kRecordTypeFontLookup) {
        TempRef<CStr> text(new CStr(name));
        TValue value;
        value.AddToList(text.Get(), kCStrClassTag, true);
        record.SetElement(TPX::kNameFamily, &value, true);
        record.SetElement(TPX::kNamePostScript, &value, true);
    }
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        return iid == IID_IVLUnknown || iid == TPX::IID_IFontLookupInfo ? this : nullptr;
    }
    // Counting does nothing here, so no reference may be kept past the FindInstance call the
    // object is built for.
    int32_t AddRef() override { return 1; } // lives on the stack
    int32_t Release() override { return 1; }
    bool Has(uint32_t tag) override {
        TempRef<TValue> v(record.LookupElement(tag));
        return v.Get() != nullptr;
    }
    // With a null `out` this just tells whether the tag is present.
    bool GetValue(uint32_t tag, TValue* out) override {
        TempRef<TValue> v(record.LookupElement(tag));
        if (!v) return false;
        if (out) out->Set(v.Get(), true);
        return true;
    }
    // The record holds names alone, so every numeric question is answered as not given.
    bool GetShort(uint32_t, int16_t*) override { return false; }
    bool GetInteger(uint32_t, int32_t*) override { return false; }
    bool GetLong(uint32_t, int32_t*) override { return false; }
    CStr* GetName(uint32_t tag) override {
        TempRef<TValue> v(record.LookupElement(tag));
        return v ? v->AcquireStr() : nullptr;
    }

private:
    TRecord record;
};

RStyle HairlineStyle() {
    RStyle style;
    style.SetLineWidth(kCutmarkLineWidth);
    return style;
}

RShape Line(Fixed x0, Fixed y0, Fixed x1, Fixed y1, const RStyle& style, const RInk& ink) {
    TLine line{x0, y0, x1, y1};
    RShape shape(&line, kShapeCopy);
    shape.SetFill(kFillOpenFrame);
    shape.SetStyle(style.Record());
    shape.SetInk(ink.Record());
    return shape;
}

RShape Circle(Fixed x, Fixed y, Fixed radius, int16_t fill, const RStyle& style, const RInk& ink) {
    TRect box{x - radius, y - radius, x + radius, y + radius};
    RShape shape(kShapeOval, &box, kShapeCopy);
    shape.SetFill(fill);
    shape.SetStyle(style.Record());
    shape.SetInk(ink.Record());
    return shape;
}

// One registration target: crossing lines, an outlined and a filled circle, and a white cross
// cut into the filled circle.
RShape Target(Fixed x, Fixed y, const RStyle& style, const RInk& ink) {
    // White is the registration ink at tint 0. The white lines must follow the filled circle in
    // the list, or the circle would cover them; their half length of 3 points equals its radius,
    // so they span it exactly. The long lines reach 11 points from a centre 17 points out, that is
    // from 6 to 28 points off the trim edge, the same stretch as the corner lines.
    const RInk white = RegistrationInk(0);
    const Fixed longHalf = kTargetLongLine / 2;
    const Fixed shortHalf = kTargetShortLine / 2;
    RShape parts[] = {
        Line(x, y - longHalf, x, y + longHalf, style, ink),
        Line(x - longHalf, y, x + longHalf, y, style, ink),
        Circle(x, y, kTargetOuterRadius, kFillClosedFrame, style, ink),
        Circle(x, y, kTargetInnerRadius, kFillPaint, style, ink),
        Line(x, y - shortHalf, x, y + shortHalf, style, white),
        Line(x - shortHalf, y, x + shortHalf, y, style, white),
    };
    // The group is built from plain record pointers, so `parts` has to stay alive until the
    // constructor returns.
    TShapeData* records[6];
    for (int i = 0; i < 6; ++i)
        records[i] = parts[i].Record();
    return RShape(6, records, nullptr, nullptr, nullptr, 0);
}

} // namespace

RInk RegistrationInk(int32_t tint) {
    RInk ink;
    ink.SetRegistration(true);
    // A tint of 0 is a real tint and is set; kNoTint leaves the new ink's tint as it is.
    if (tint != kNoTint) ink.SetTint(tint);
    return ink;
}

TRect TrimRectOf(const CPrintJob* job) {
    const TPoint page = job->ClientPageSize();
    TRect trim(0, 0, page.x, page.y);
    TRect margins;
    bool userSet = false;
    job->PaperMargins(&margins, &userSet);
    if (userSet) {
        // All four margins are subtracted, so right and bottom margins must be negative for the
        // rectangle to grow. A page 600 points wide with margins.left 18 and margins.right -18
        // gives a trim from -18 to 618.
        trim.left -= margins.left;
        trim.top -= margins.top;
        trim.right -= margins.right;
        trim.bottom -= margins.bottom;
    }
    return trim;
}

void DrawMarkLabel(IFocus* focus, const CStr& text, Fixed centreX, const TRect& trim) {
    RStyle style = CCutmarksLoop::PageNumberStyle(focus);
    TCharStyleMetric metric;
    style.CharStyleMetric(&metric);
    // y grows downwards, so adding half the ascent puts the text's middle about level with the top
    // target's centre: with the trim top at 0 and an ascent of 6 points, the baseline is at -14.
    // The x of 0 is provisional, since the label must exist before its width can be measured.
    TPoint anchor{0, trim.top - kTargetDistance + metric.values[kMetricAscent] / 2};
    RShape label(&text, &anchor);
    const RInk ink = RegistrationInk(kNoTint);
    label.SetStyle(style.Record());
    label.SetInk(ink.Record());
    Fixed width = 0;
    try {
        width = label.MeasureText(0, nullptr);
    } catch (CException* e) {
        e->Release(); // a style without a measurable font: the text starts at the centre
    }
    anchor.x = centreX - width / 2;
    label.SetText(&text, &anchor);
    focus->DrawShape(label);
}

void CCutmarksLoop::AdornSize(uint16_t, TRect* adorn) {
    adorn->left -= kCutmarksBorder;
    adorn->top -= kCutmarksBorder;
    adorn->right += kCutmarksBorder;
    adorn->bottom += kCutmarksBorder;
}

TRect CCutmarksLoop::TrimRect() const {
    return TrimRectOf(Job());
}

RStyle CCutmarksLoop::PageNumberStyle(IFocus* focus) {
    // Each lookup below may come back empty, and every such case falls through to the fallback
    // style at the end, so a caller gets a usable style without checking for fonts.
    if (IsPostScriptFocus(focus)) {
        TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        if (registry && registry->IsServiceRegistered(TPX::kFontServiceId)) {
            TempRef<TPX::IFontService> fonts(static_cast<TPX::IFontService*>(
                registry->AcquireService(TPX::kFontServiceId, TPX::IID_IFontService)));
            TempRef<TPX::IFontInstanceCollection> collection(
                fonts ? static_cast<TPX::IFontInstanceCollection*>(
                            fonts->AcquireDefaultCollection(TPX::IID_IFontInstanceCollection))
                      : nullptr);
            if (collection) {
                XFontNameLookup lookup(kPageNumberFont);
                TempRef<IVLUnknown> font(collection->FindInstance(&lookup, TPX::IID_IFontInstance));
                if (font) {
                    RStyle style;
                    style.SetFontInstance(font.Get());
                    style.SetSize(kCutmarkFontSize);
                    return style;
                }
            }
        }
    }
    return RStyle::PrintableDefStyle(kCutmarkFallbackStyle);
}

void CCutmarksLoop::AdornPage(uint16_t flags, IFocus* focus) {
    // Calls without the drawn flag leave the page alone, so the marks are laid over finished
    // contents.
    if (!(flags & kAdornPageDrawn) || !focus) return;
    const TRect trim = TrimRect();
    const RInk ink = RegistrationInk(kNoTint);
    const RStyle hairline = HairlineStyle();
    // Corner marks, two lines at each corner pointing away from the page.
    const struct {
        Fixed x, y;
        int dx, dy;
    } corners[] = {
        {trim.left, trim.top, -1, -1},
        {trim.right, trim.top, 1, -1},
        {trim.left, trim.bottom, -1, 1},
        {trim.right, trim.bottom, 1, 1},
    };
    // The signs point away from the page. For a bottom right corner at (600, 800), the vertical
    // line runs from y 828 to 806 at x 600 and the horizontal one from x 628 to 606 at y 800,
    // leaving 6 points clear of the corner.
    for (const auto& c : corners) {
        focus->DrawShape(Line(c.x, c.y + kCutmarkLineOuter * c.dy, c.x,
                              c.y + kCutmarkLineInner * c.dy, hairline, ink));
        focus->DrawShape(Line(c.x + kCutmarkLineOuter * c.dx, c.y, c.x + kCutmarkLineInner * c.dx,
                              c.y, hairline, ink));
    }
    // Half the extent is added to the near edge because the trim need not start at 0 once margins
    // are applied.
    const Fixed midX = trim.left + (trim.right - trim.left) / 2;
    const Fixed midY = trim.top + (trim.bottom - trim.top) / 2;
    focus->DrawShape(Target(midX, trim.top - kTargetDistance, hairline, ink));
    focus->DrawShape(Target(trim.left - kTargetDistance, midY, hairline, ink));
    focus->DrawShape(Target(midX, trim.bottom + kTargetDistance, hairline, ink));
    focus->DrawShape(Target(trim.right + kTargetDistance, midY, hairline, ink));
    if (!withPageNumbers) return;
    TempRef<CStr> text(NewResGetVarString(kListPrintTexts, kTextCutmarkPageNumber, nullptr));
    // Without the text resource the page still has its lines and targets, as they are already
    // drawn.
    if (!text) return;
    const CStr number(static_cast<int32_t>(Job()->CurPageNumber()));
    text->ReplaceParam(&number, 0);
    // A quarter of the width keeps the text away from the top target: on a 600 point trim it is
    // centred at 150, the target at 300.
    DrawMarkLabel(focus, *text.Get(), trim.left + (trim.right - trim.left) / 4, trim);
}
