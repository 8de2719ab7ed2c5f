/*
 * Lays out, hit-tests and draws a button in a view, in a Mac or a Windows look. RecalcButtons
 * fills the shared list of item rectangles from titles and view size; ButtonRect, MarkRect,
 * HitRect, ItemAt and the drawing methods read that list, so it must be recalculated after a
 * change of size. Item numbers start at 1, while the list starts at 0. Draw picks the method for
 * the button's kind and look, then brings the selection outline up to date.
 */
#include "extensions/Button/view/button_view.h"

#include "components/kernel/containers.h"
#include "components/styles/draw_styles.h"
#include "core/kernel/class_list.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "extensions/Button/contents/button_contents.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "graphics/values/point_to_pixel.h"
#include "graphics/values/style.h"
#include "graphics/values/text_style_data.h"
#include "host/window/painting/classic_painter.h"
#include "text/styles/char_style.h"
#include "text/styles/ui_text_styles.h"
#include "ui/views/ants_interfaces.h"
#include "ui/views/layout/layouter.h"

#include <algorithm>

TClass CButtonView::sClass(kCButtonViewClassTag, kCMivoViewClassTag, 0,
                           &CButtonView::RegisterClass);

namespace {

// The view draws in the pass after its sub-views and has tool tips; the main button presses.
constexpr uint16_t kBtViewNeeds = 0x203;
constexpr uint8_t kBtViewMouseMask = 1;

// Lengths of the looks, in points.
constexpr Fixed kSpacing = IntToFixed(6);
constexpr Fixed kPushExtraWidth = IntToFixed(8);
constexpr Fixed kPushExtraHeight = IntToFixed(4);
constexpr Fixed kMarkExtraWidth = IntToFixed(16);
constexpr Fixed kTitleIndent = IntToFixed(16);
constexpr Fixed kSideInset = IntToFixed(2);
constexpr Fixed kPopupTitleIndent = IntToFixed(4);
constexpr Fixed kWinPopupTitleIndent = IntToFixed(3);
constexpr Fixed kMacShadowWidth = IntToFixed(2);
// The arrow of a pop-up menu: one character of the user-interface text style 24.
constexpr int32_t kArrowTextStyle = 24;
constexpr char16_t kArrowCharacter = 93;
// An unlimited length, for measuring.
constexpr Fixed kUnlimited = 0x7FFFFFFF;
// Greys of the Windows look.
constexpr uint16_t kFaceGrey = 0xC000;
constexpr uint16_t kShadowGrey = 0x8000;
// Windows colours the drop-down button uses.
constexpr int32_t kSysButtonFace = 15;
constexpr int32_t kSysButtonShadow = 16;
constexpr int32_t kSysButtonText = 18;
constexpr int32_t kSysButtonHighlight = 20;
constexpr int32_t kSysWindowFrame = 6;

RInk Grey(uint16_t level) {
    return RInk(TDirectColor(kColorRGB, level, level, level));
}

RInk SystemInk(int32_t index) {
    const uint32_t bgr = GetSysColor(index);
    // GetSysColor keeps red in the lowest byte, then green and blue. Multiplying by 0x101 spreads
    // 8 bits over 16 evenly: 0xFF becomes 0xFFFF and 0x80 becomes 0x8080.
    auto c = [](uint32_t v) { return uint16_t((v & 0xFF) * 0x101); };
    return RInk(TDirectColor(kColorRGB, c(bgr), c(bgr >> 8), c(bgr >> 16)));
}

RShape LineShape(Fixed x0, Fixed y0, Fixed x1, Fixed y1) {
    TLine line{x0, y0, x1, y1};
    RShape shape(&line, kShapeCopy);
    shape.SetFill(kFillOpenFrame);
    return shape;
}

// The arrow of a pop-up menu with its left end at `at`, and its width and character metric.
RShape ArrowShape(const TPoint& at, Fixed* width, TCharStyleMetric* metric) {
    RStyle style(UITextStyle(kArrowTextStyle));
    CStr text(std::u16string(1, kArrowCharacter).c_str());
    RShape arrow(&text, &at);
    arrow.SetStyle(style.Record());
    if (width) *width = arrow.MeasureText(0, nullptr);
    if (metric) style.CharStyleMetric(metric);
    return arrow;
}

TRect Inset(TRect r, Fixed dx, Fixed dy) {
    r.Inset(dx, dy);
    return r;
}

} // namespace

void CButtonView::RegisterClass() {
    // Views are never stored: the record has no constructor and no fields.
    gClassList->RegisterClass(&sClass, 0, sizeof(CButtonView), nullptr);
    RegisterMouseMessages();
}

CButtonView::CButtonView(CObject* home, CButtonContents* button, int16_t containerNumber,
                         const TRect& frame, int16_t layouter, CView* superView)
    : CMivoView(home, containerNumber), layouterId(layouter) {
    // Component and size must be set before RecalcButtons, which reads both. The view joins its
    // super-view last, when it is completely set up.
    SetShownComponent(button);
    SetViewFlags(kViewWantsMouseHits, true);
    SetLocation(TPoint(frame.left, frame.top));
    SetSizeDirect(TPoint(frame.right - frame.left, frame.bottom - frame.top));
    RecalcButtons();
    DeclareHINeeds(kBtViewNeeds, kBtViewMouseMask);
    if (superView) superView->AddSubView(this, nullptr, 0);
}

CButtonView::~CButtonView() {
    if (CButtonContents* button = Button()) button->RemoveView(this);
    UpdateAnts(kHiliteLevelNone);
}

CButtonContents* CButtonView::Button() const {
    CMivoComponent* shown = ShownComponent();
    return CObject::IsA(shown, kCButtonContentsClassTag) ? static_cast<CButtonContents*>(shown)
                                                         : nullptr;
}

TPoint CButtonView::DevicePixels(int32_t count) {
    return TPoint(Fixed(DevicePixelsToPoints(count, gPointToPixel.x)),
                  Fixed(DevicePixelsToPoints(count, gPointToPixel.y)));
}

bool CButtonView::FillsContainer() const {
    CButtonContents* button = Button();
    // A container number of 0 or less never fills, and its flags are not read.
    return button && ContainerNumber() > 0 &&
           CContainers::ReadContFlag(button->Containers(), ContainerNumber(), kContConnected);
}

// ---- items ----

TPoint CButtonView::TitleSize(int32_t n, Fixed* ascent, Fixed* averageWidth) {
    // Needs a button: callers check for one before asking for a title's size.
    TCharStyleMetric metric;
    const TPoint size = Button()->MeasureTitle(n, &metric);
    if (ascent) *ascent = metric.values[kMetricAscent];
    if (averageWidth) *averageWidth = metric.values[kMetricAverageWidth];
    return size;
}

// Without an argument this fits the items to the view and stores them. With one it measures the
// size the button would like, and the stored items end up as they were.
void CButtonView::RecalcButtons(TRect* measured) {
    CButtonContents* button = Button();
    const bool measuring = measured != nullptr;
    // When measuring, the unlimited lengths make the later cuts to the view's size have no effect.
    const Fixed viewWidth = measuring ? kUnlimited : Size().x;
    const Fixed viewHeight = measuring ? kUnlimited : Size().y;
    if (!measuring) {
        // A radio group has one rectangle per title, every other kind one (an invisible
        // button's is empty: it uses the whole view).
        items.assign(button ? 1 : 0, TRect());
    }
    if (!button) {
        if (measured) *measured = TRect();
        return;
    }
    const int16_t kind = button->Kind();
    if (kind == kBtKindRadio) {
        std::vector<TRect> kept;
        // ArrangeRadioItems writes straight into the items, so a measurement saves the current
        // ones and puts them back afterwards.
        if (measuring) kept = items;
        items.assign(size_t(std::max(1, button->TitleCount())), TRect());
        ArrangeRadioItems(viewWidth, viewHeight);
        if (measuring) {
            TRect all = items.front();
            for (const TRect& r : items)
                all = all | r;
            *measured = all;
            items = kept;
        }
        return;
    }
    // Kinds outside this range keep the single empty rectangle assigned above.
    if (kind < kBtKindPush || kind > kBtKindPopup) {
        if (measured) *measured = TRect();
        return;
    }
    TPoint size;
    if (kind == kBtKindPopup) {
        // The widest title, then room for the arrow.
        Fixed width = 0;
        Fixed height = 0;
        Fixed averageWidth = 0;
        int32_t last = 1;
        // Runs at least once, so a pop-up without titles is measured by title 1.
        for (int32_t n = 1; n <= std::max(1, button->TitleCount()); ++n) {
            Fixed average = 0;
            const TPoint text = TitleSize(n, nullptr, &average);
            last = n;
            if (text.x + kPushExtraWidth > width || n == 1) {
                width = text.x + kPushExtraWidth;
                height = std::max(text.y, BtPixelsToPoints(kBtPushMarkPixels));
            }
            averageWidth = average;
        }
        CStr lastTitle;
        button->Title(last, &lastTitle);
        Fixed arrowWidth = 0;
        TCharStyleMetric arrowMetric;
        ArrowShape(TPoint(), &arrowWidth, &arrowMetric);
        // At this point the average width is that of the last title; an empty last title takes the
        // arrow's instead.
        if (lastTitle.IsEmpty()) averageWidth = arrowMetric.values[kMetricAverageWidth];
        const Fixed scale = gPointToPixel.x;
        // Divides the arrow's width by the horizontal scale, rounding to nearest: 12 at a scale of
        // 1.5 gives 8. The product of two fixed numbers needs 64 bits, and a scale of 0 leaves the
        // width as it is.
        const Fixed arrowPoints =
            scale ? Fixed((int64_t(arrowWidth) * kFixedOne + scale / 2) / scale) : arrowWidth;
        size = TPoint(width + arrowPoints + averageWidth, height);
    } else {
        const TPoint text = TitleSize(1, nullptr, nullptr);
        const bool push = kind == kBtKindPush;
        // A title 30 by 12 points gives a push button of 38 by 16, while a title with a mark gives
        // 46 by 12. The next step raises the height to that of the mark if it is smaller.
        size.x = text.x + (push ? kPushExtraWidth : kMarkExtraWidth);
        size.y = push ? text.y + kPushExtraHeight : text.y;
        size.y = std::max(size.y, BtPixelsToPoints(push ? kBtPushMarkPixels : kBtSmallMarkPixels));
    }
    size.x = std::min(size.x, viewWidth);
    size.y = std::min(size.y, viewHeight);
    if (measuring) {
        *measured = TRect(0, 0, size.x, size.y);
        return;
    }
    // The single item: aligned across, centred down.
    Fixed x0 = (viewWidth - size.x) / 2;
    if (button->Alignment() == kBtAlignLeft) x0 = kSideInset;
    if (button->Alignment() == kBtAlignRight) x0 = viewWidth - kSideInset - size.x;
    const Fixed y0 = (viewHeight - size.y) / 2;
    items[0] = TRect(x0, y0, x0 + size.x, y0 + size.y);
}

// Expects the items to have one entry per title already: it takes the count from the list and only
// overwrites the rectangles.
void CButtonView::ArrangeRadioItems(Fixed viewWidth, Fixed viewHeight) {
    CButtonContents* button = Button();
    const int32_t count = int32_t(items.size());
    std::vector<TPoint> sizes(static_cast<size_t>(count));
    for (int32_t n = 0; n < count; ++n)
        sizes[size_t(n)] = button->ItemSize(n + 1);
    // Height always comes from the item itself; the width is passed in because balanced rows use
    // the column's width.
    auto place = [&](int32_t n, Fixed x, Fixed y, Fixed width) {
        items[size_t(n)] = TRect(x, y, x + width, y + sizes[size_t(n)].y);
    };
    // A layouter given to this view wins over the button's own; 0 means none was given.
    const int16_t id = layouterId ? layouterId : button->LayouterId();
    if (id == kBtLayouterColumn || id == kBtLayouterRow) {
        // One column or one row.
        const bool column = id == kBtLayouterColumn;
        Fixed x = kSpacing;
        Fixed y = kSpacing;
        for (int32_t n = 0; n < count; ++n) {
            place(n, x, y, sizes[size_t(n)].x);
            if (column)
                y = items[size_t(n)].bottom + kSpacing;
            else
                x = items[size_t(n)].right + kSpacing;
        }
        return;
    }
    if (id == kBtLayouterColumnsDown) {
        // Columns filled from the top.
        const Fixed step = sizes[0].y + kSpacing;
        // Rows are counted with the first item's height. In a view 100 points high with items of
        // 14, the step is 20 and (100 - 6) / 20 gives 4 rows. A view too low for one item still
        // gets 1, which also keeps the remainder below from dividing by 0.
        const int64_t rows = step > 0 ? std::max<int64_t>(1, (int64_t(viewHeight) - kSpacing) / step)
                                      : 1;
        Fixed x = kSpacing;
        Fixed y = kSpacing;
        Fixed widest = 0;
        for (int32_t n = 0; n < count; ++n) {
            place(n, x, y, sizes[size_t(n)].x);
            widest = std::max(widest, sizes[size_t(n)].x);
            y = items[size_t(n)].bottom + kSpacing;
            // The column is full: the next one starts to the right of its widest item, and the
            // width count begins again.
            if ((n + 1) % rows == 0) {
                x = x + widest + kSpacing;
                y = kSpacing;
                widest = 0;
            }
        }
        return;
    }
    // Automatic rows: as many columns as fit across, balanced so that every column is as wide
    // as its widest item.
    int64_t f = kSpacing;
    int32_t columns = count;
    for (int32_t n = 0; n < count; ++n) {
        if (f + sizes[size_t(n)].x > viewWidth) {
            // A first item wider than the view still gets a column, so the count never falls to 0.
            columns = std::max(1, n);
            f += kSpacing;
            break;
        }
        f += sizes[size_t(n)].x + kSpacing;
    }
    std::vector<Fixed> widths;
    for (;;) {
        // Every attempt starts again from the widths of the first row, since the items fall into
        // other columns when the count changes.
        widths.assign(size_t(columns), 0);
        for (int32_t c = 0; c < columns && c < count; ++c)
            widths[size_t(c)] = sizes[size_t(c)].x;
        // A single column needs no balancing; the placement below then gives each item its own
        // width.
        if (columns < 2) break;
        int64_t slack = int64_t(viewWidth) - f;
        bool fits = true;
        for (int32_t n = columns; n < count && fits; ++n) {
            // A reference, so a widened column counts for the rows below it. With items of 50, 60,
            // 40 and 70 in a view of 200, the fourth falls into column 0 and needs 20 more; the
            // slack is 200 - 180 = 20, so three columns fit, 70, 60 and 40 wide.
            Fixed& width = widths[size_t(n % columns)];
            if (sizes[size_t(n)].x <= width) continue;
            const int64_t need = int64_t(sizes[size_t(n)].x) - width;
            if (need > slack) {
                fits = false;
                break;
            }
            slack -= need;
            width = sizes[size_t(n)].x;
        }
        if (fits) break;
        f = f - sizes[size_t(columns - 1)].x + kSpacing;
        --columns;
    }
    Fixed x = kSpacing;
    Fixed y = kSpacing;
    for (int32_t n = 0; n < count; ++n) {
        const Fixed width = columns > 1 ? widths[size_t(n % columns)] : sizes[size_t(n)].x;
        place(n, x, y, width);
        x = items[size_t(n)].right + kSpacing;
        // The row is full; the next begins at the left, below the last item placed.
        if ((n + 1) % columns == 0) {
            x = kSpacing;
            y = items[size_t(n)].bottom + kSpacing;
        }
    }
}

TRect CButtonView::ButtonRect() {
    // A button that fills its container ignores the calculated item and takes the whole view less
    // two device pixels on each side.
    if (FillsContainer()) {
        const TPoint d = DevicePixels(2);
        return Inset(TRect(0, 0, Size().x, Size().y), d.x, d.y);
    }
    return items.empty() ? TRect() : items.front();
}

TRect CButtonView::MarkRect(int32_t item) {
    CButtonContents* button = Button();
    if (!button || item < 1 || item > int32_t(items.size())) return TRect();
    const TRect& r = items[size_t(item - 1)];
    const Fixed mark = button->MarkSize();
    // The mark sits at the item's left edge, centred down: a mark of 8 in an item from 10 to 22
    // starts at 12.
    const Fixed top = r.top + (r.bottom - r.top - mark) / 2;
    return TRect(r.left, top, r.left + mark, top + mark);
}

TRect CButtonView::HitRect(int32_t item) {
    CButtonContents* button = Button();
    if (!button) return TRect();
    switch (button->Kind()) {
    // The calculated item of an invisible button is empty, so the whole view stands in for it.
    case kBtKindInvisible:
        return TRect(0, 0, Size().x, Size().y);
    case kBtKindPush:
        return ButtonRect();
    default:
        return item >= 1 && item <= int32_t(items.size()) ? items[size_t(item - 1)] : TRect();
    }
}

int32_t CButtonView::ItemAt(const TPoint& point) {
    CButtonContents* button = Button();
    if (!button) return 0;
    const int16_t kind = button->Kind();
    const bool winPopup = kind == kBtKindPopup && button->Style() != kBtStyleMac;
    // These kinds react anywhere in the view, including the margin that ButtonRect leaves out. A
    // Mac pop-up that fills its container still goes by its item.
    if (kind == kBtKindInvisible ||
        ((kind == kBtKindPush || winPopup) && FillsContainer())) {
        const TRect all(0, 0, Size().x, Size().y);
        return all.Contains(point) ? 1 : 0;
    }
    // Where rectangles overlap, the lowest item number wins; 0 means that no item was hit.
    for (size_t n = 0; n < items.size(); ++n)
        if (items[n].Contains(point)) return int32_t(n + 1);
    return 0;
}

void CButtonView::DesiredSizeSelf(TLayoutPB* request) {
    CButtonContents* button = Button();
    // Only a radio group is arranged again here, at the view's current size; the request itself is
    // not filled in.
    if (button && button->Kind() == kBtKindRadio) ArrangeRadioItems(Size().x, Size().y);
    (void)request;
}

void CButtonView::ResizeSelf(Fixed left, Fixed top, Fixed right, Fixed bottom, uint16_t flags) {
    // The base sets the new size first, because RecalcButtons and SetupAntsBox both read it.
    CView::ResizeSelf(left, top, right, bottom, flags);
    RecalcButtons();
    if (ants) {
        TRect box;
        SetupAntsBox(&box);
        RShape shape(kShapeRect, &box, kShapeCopy);
        ants->SetShape(&shape, 1);
    }
}

// ---- drawing ----

void CButtonView::DrawShapeIn(IFocus* focus, RShape shape, int16_t fill, const RInk& ink,
                              Fixed width) {
    shape.SetFill(fill);
    shape.SetInk(ink.Record());
    RStyle style;
    style.SetLineWidth(width);
    shape.SetStyle(style.Record());
    CButtonContents* button = Button();
    // Shapes drawn through here follow the disabled state. The pop-up arrows go directly to the
    // focus and do not.
    if (button && (button->Flags() & kBtFlagDisabled)) shape.SetDisableLook();
    focus->DrawShape(shape);
}

// The position is the left end of the title's baseline. Without an ink the title keeps its own
// colour. The button must exist, as it is used unchecked.
void CButtonView::DrawTitle(IFocus* focus, int32_t n, Fixed x, Fixed baseline, const RInk* ink) {
    CButtonContents* button = Button();
    const TPoint anchor(x, baseline);
    RShape shape = button->TitleShape(n, anchor, nullptr);
    if (button->Flags() & kBtFlagDisabled) shape.SetDisableLook();
    if (ink) shape.SetInk(ink->Record());
    if (CCharStyle* style = button->CharStyle())
        style->DrawXtraStyles(shape, focus, anchor, true, nullptr, ink == nullptr);
    else
        focus->DrawShape(shape);
}

int32_t CButtonView::PopupTitle() const {
    CButtonContents* button = Button();
    if (!button) return 1;
    // The value is brought into the range of the titles: with three titles, 0 gives 1 and 5 gives
    // 3. Without titles the answer is 1.
    return std::clamp(button->Value(), 1, std::max(1, button->TitleCount()));
}

void CButtonView::DrawMacPushButton(IFocus* focus, bool pressed) {
    CButtonContents* button = Button();
    if (!button || !focus) return;
    const TRect r = ButtonRect();
    const Fixed height = r.bottom - r.top;
    // Both corner sizes are the button's full height, which rounds the ends completely.
    TRoundRect round{r, height, height};
    const RInk black(TDirectColor(kColorRGB, 0, 0, 0));
    Fixed ascent = 0;
    const TPoint text = TitleSize(1, &ascent, nullptr);
    const Fixed x = r.left + (r.right - r.left - text.x) / 2;
    const Fixed baseline = r.top + (height - text.y) / 2 + ascent;
    if (pressed) {
        // The filled shape goes first, or it would cover the title.
        DrawShapeIn(focus, RShape(&round, kShapeCopy), kFillPaint, black, 0);
        // The title stands out of the filled button: white for a black title, else its colour.
        bool blackTitle = true;
        if (CCharStyle* style = button->CharStyle()) {
            TempRef<CDrawStyle> colour;
            colour.Attach(style->AcquireDrawStyleToUse(kCharPropColor));
            RInk ink;
            if (colour && colour->GetInk(&ink)) {
                TDirectColor c;
                ink.GetColor(&c);
                blackTitle = c.IsBlack();
            }
        }
        const RInk white(TDirectColor(kColorRGB, 0xFFFF, 0xFFFF, 0xFFFF));
        DrawTitle(focus, 1, x, baseline, blackTitle ? &white : nullptr);
        return;
    }
    DrawTitle(focus, 1, x, baseline, nullptr);
    DrawShapeIn(focus, RShape(&round, kShapeCopy), kFillClosedFrame, black, 0);
}

void CButtonView::DrawWinPushButton(IFocus* focus, bool pressed) {
    CButtonContents* button = Button();
    if (!button || !focus) return;
    const TRect r = ButtonRect();
    TPoint device;
    GetDevicePointSize(&device);
    const Fixed dx = 2 * device.x;
    const Fixed dy = 2 * device.y;
    TRect face = r;
    // The order matters: the grey face lies at the bottom, the bevels over it and the black frame
    // over their outer edge.
    DrawShapeIn(focus, RShape(kShapeRect, &face, kShapeCopy), kFillPaint, Grey(kFaceGrey), 0);
    // One closed band two device points wide, up the left side and along the top. White here with
    // grey opposite looks raised; a pressed button has a grey band here and none opposite.
    const TPoint topLeft[] = {{r.left, r.bottom},          {r.left, r.top},
                              {r.right, r.top},            {r.right - dx, r.top + dy},
                              {r.left + dx, r.top + dy},   {r.left + dx, r.bottom - dy},
                              {r.left, r.bottom}};
    DrawShapeIn(focus, RShape::Polygon(topLeft, 7), kFillPaint,
                pressed ? Grey(kShadowGrey) : Grey(0xFFFF), 0);
    if (!pressed) {
        const TPoint bottomRight[] = {{r.left, r.bottom},         {r.right, r.bottom},
                                      {r.right, r.top},           {r.right - dx, r.top + dy},
                                      {r.right - dx, r.bottom - dy}, {r.left + dx, r.bottom - dy},
                                      {r.left, r.bottom}};
        DrawShapeIn(focus, RShape::Polygon(bottomRight, 7), kFillPaint, Grey(kShadowGrey), 0);
    }
    DrawShapeIn(focus, RShape(kShapeRect, &face, kShapeCopy), kFillClosedFrame, Grey(0), 0);
    Fixed ascent = 0;
    const TPoint text = TitleSize(1, &ascent, nullptr);
    Fixed x = r.left + (r.right - r.left - text.x) / 2;
    Fixed baseline = r.top + (r.bottom - r.top - text.y) / 2 + ascent;
    // The title moves one device point right and down with the pressed button.
    if (pressed) {
        x += device.x;
        baseline += device.y;
    }
    DrawTitle(focus, 1, x, baseline, nullptr);
}

void CButtonView::DrawRadioGroup(IFocus* focus) {
    CButtonContents* button = Button();
    const bool mac = button->Style() == kBtStyleMac;
    // The dot's distance from its ring is set in device pixels, so it looks alike at different
    // scales.
    const TPoint shrink = DevicePixels(mac ? 3 : 2);
    const RInk black(TDirectColor(kColorRGB, 0, 0, 0));
    for (int32_t n = 1; n <= int32_t(items.size()); ++n) {
        const TRect& r = items[size_t(n - 1)];
        Fixed ascent = 0;
        TitleSize(n, &ascent, nullptr);
        DrawTitle(focus, n, r.left + kTitleIndent, r.top + ascent, nullptr);
        TRect mark = MarkRect(n);
        DrawShapeIn(focus, RShape(kShapeOval, &mark, kShapeCopy), kFillClosedFrame, black, 0);
        if (n == button->Value()) {
            TRect dot = Inset(mark, shrink.x, shrink.y);
            DrawShapeIn(focus, RShape(kShapeOval, &dot, kShapeCopy), kFillClosedFrame, black, 0);
            DrawShapeIn(focus, RShape(kShapeOval, &dot, kShapeCopy), kFillPaint, black, 0);
        }
    }
}

void CButtonView::DrawCheckBox(IFocus* focus) {
    CButtonContents* button = Button();
    if (items.empty()) return;
    const TRect& r = items.front();
    Fixed ascent = 0;
    TitleSize(1, &ascent, nullptr);
    // The title starts as far in as RecalcButtons allows for with kMarkExtraWidth; both are 16
    // points and must change together.
    DrawTitle(focus, 1, r.left + kTitleIndent, r.top + ascent, nullptr);
    TRect box = MarkRect(1);
    const RInk black(TDirectColor(kColorRGB, 0, 0, 0));
    DrawShapeIn(focus, RShape(kShapeRect, &box, kShapeCopy), kFillClosedFrame, black, 0);
    // Any value but 0 counts as checked and draws both diagonals of the box.
    if (button->Value() != 0) {
        DrawShapeIn(focus, LineShape(box.left, box.top, box.right, box.bottom), kFillOpenFrame,
                    black, 0);
        DrawShapeIn(focus, LineShape(box.left, box.bottom, box.right, box.top), kFillOpenFrame,
                    black, 0);
    }
}

void CButtonView::DrawMacPopupMenu(IFocus* focus) {
    if (items.empty()) return;
    const TRect r = items.front();
    const RInk black(TDirectColor(kColorRGB, 0, 0, 0));
    const RInk white(TDirectColor(kColorRGB, 0xFFFF, 0xFFFF, 0xFFFF));
    // An open line along the bottom and right edges. It starts two points in from the left and
    // ends two below the top, so it reads as a shadow thrown down and right.
    const TPoint shadow[] = {{r.left + kFixedOne * 2, r.bottom + kFixedOne},
                             {r.right + kFixedOne, r.bottom + kFixedOne},
                             {r.right + kFixedOne, r.top + kFixedOne * 2}};
    RShape drop = RShape::Polygon(shadow, 3);
    DrawShapeIn(focus, drop, kFillOpenFrame, black, kMacShadowWidth);
    TRect frame = r;
    DrawShapeIn(focus, RShape(kShapeRect, &frame, kShapeCopy), kFillClosedFrame, white, 0);
    DrawShapeIn(focus, RShape(kShapeRect, &frame, kShapeCopy), kFillClosedFrame, black, 0);
    const int32_t title = PopupTitle();
    Fixed ascent = 0;
    Fixed average = 0;
    const TPoint text = TitleSize(title, &ascent, &average);
    const Fixed baseline = r.top + (r.bottom - r.top - text.y) / 2 + ascent;
    DrawTitle(focus, title, r.left + kPopupTitleIndent + average, baseline, nullptr);
    // A printed pop-up shows its title but no arrow.
    if (focus->IsPrinting()) return;
    Fixed width = 0;
    // Measured first, because the arrow is placed from the right edge; it shares the title's
    // baseline.
    ArrowShape(TPoint(), &width, nullptr);
    focus->DrawShape(ArrowShape(TPoint(r.right - width - kSideInset, baseline), nullptr, nullptr));
}

void CButtonView::DrawWinPopupMenu(IFocus* focus) {
    TRect r = ButtonRect();
    DrawShapeIn(focus, RShape(kShapeRect, &r, kShapeCopy), kFillClosedFrame,
                SystemInk(kSysWindowFrame), 0);
    // The drop-down button: a square at the right end with its bevels and the arrow.
    TPoint p;
    GetDevicePointSize(&p);
    TRect area = r;
    if (FillsContainer()) area.Inset(2 * p.x, 2 * p.y);
    // The left edge is set from the height, which makes the area square: 20 points high gives 20
    // points wide.
    area.left = area.right - (area.bottom - area.top);
    TRect face = area;
    DrawShapeIn(focus, RShape(kShapeRect, &face, kShapeCopy), kFillPaint,
                SystemInk(kSysButtonFace), 0);
    DrawShapeIn(focus, RShape(kShapeRect, &face, kShapeCopy), kFillClosedFrame,
                SystemInk(kSysWindowFrame), 0);
    // The top and left lines stop one device point short, leaving the corners to the second ink.
    auto bevel = [&](const TRect& b, const RInk& first, const RInk& second) {
        DrawShapeIn(focus, LineShape(b.left, b.top, b.right - p.x, b.top), kFillOpenFrame, first, 0);
        DrawShapeIn(focus, LineShape(b.left, b.top, b.left, b.bottom - p.y), kFillOpenFrame, first,
                    0);
        DrawShapeIn(focus, LineShape(b.right, b.top, b.right, b.bottom), kFillOpenFrame, second, 0);
        DrawShapeIn(focus, LineShape(b.left, b.bottom, b.right, b.bottom), kFillOpenFrame, second,
                    0);
    };
    // Two nested bevels, one and two device points inside the frame, give the raised edge.
    bevel(Inset(area, p.x, p.y), SystemInk(kSysButtonHighlight), SystemInk(kSysButtonShadow));
    bevel(Inset(area, 2 * p.x, 2 * p.y), SystemInk(kSysButtonFace), SystemInk(kSysButtonShadow));
    Fixed arrowWidth = 0;
    TCharStyleMetric arrowMetric;
    ArrowShape(TPoint(), &arrowWidth, &arrowMetric);
    // Centres the arrow in the square. The ascent is added because the shape is placed by its
    // baseline, not by its top.
    const TPoint at(area.left + (area.right - area.left - arrowWidth) / 2,
                    area.top + (area.bottom - area.top - arrowMetric.values[kMetricHeight]) / 2 +
                        arrowMetric.values[kMetricAscent]);
    RShape arrow = ArrowShape(at, nullptr, nullptr);
    arrow.SetInk(SystemInk(kSysButtonText).Record());
    focus->DrawShape(arrow);
    const int32_t title = PopupTitle();
    Fixed ascent = 0;
    const TPoint text = TitleSize(title, &ascent, nullptr);
    DrawTitle(focus, title, r.left + kWinPopupTitleIndent,
              r.top + (r.bottom - r.top - text.y) / 2 + ascent, nullptr);
}

void CButtonView::Draw(IFocus* focus, uint16_t pass) {
    // Passes without the after bit belong to the base; the button itself is drawn only in the pass
    // that has it.
    if (!(pass & kPassAfter)) {
        CView::Draw(focus, pass);
        return;
    }
    CButtonContents* button = Button();
    if (!focus || !button) return;
    // 0 means that no highlight has been worked out yet; the first drawing does so.
    if (hilite == 0) hilite = DesiredHilite();
    const bool mac = button->Style() == kBtStyleMac;
    switch (button->Kind()) {
    case kBtKindPush:
        if (mac)
            DrawMacPushButton(focus, false);
        else
            DrawWinPushButton(focus, false);
        break;
    case kBtKindRadio:
        DrawRadioGroup(focus);
        break;
    case kBtKindCheckBox:
        DrawCheckBox(focus);
        break;
    case kBtKindPopup:
        if (mac)
            DrawMacPopupMenu(focus);
        else
            DrawWinPopupMenu(focus);
        break;
    default:
        break;
    }
    UpdateAnts(hilite);
}

void CButtonView::TypeOrKindChanged() {
    TempRef<IFocus> focus;
    focus.Attach(Focus(0));
    if (focus) Display(focus.Get(), 0);
}

// ---- the selection outline ----

void CButtonView::SetupAntsBox(TRect* rect) {
    TPoint device;
    GetDevicePointSize(&device);
    *rect = Inset(TRect(0, 0, Size().x, Size().y), device.x, device.y);
}

void CButtonView::UpdateAnts(uint8_t mode) {
    TRect box;
    // The box is needed only when an outline will be shown; removing one passes an empty box.
    if (mode != kHiliteLevelNone) SetupAntsBox(&box);
    Sorvex::UpdateViewAnts(ants, this, mode, box);
}

void CButtonView::CheckHilite() {
    const uint8_t desired = DesiredHilite();
    if (desired == hilite) return;
    // Before the first drawing there is no outline to change, so the level is only remembered and
    // Draw puts the outline up.
    if (hilite != 0) UpdateAnts(desired);
    hilite = desired;
}
