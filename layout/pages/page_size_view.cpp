/*
 * Draws a small preview of a page lying on a grid of printer sheets, and lets the mouse move the
 * page or choose which sheets print. FindSetup locates the page setup state, and LayoutPreview
 * turns its sizes into a layout in view coordinates. Drawing and hit testing place things by the
 * stored displayed and displayedOffset, so a drag or AnimateTo can show positions in between. A
 * press goes from HandleMouseDown to PressAt, which decides between page and sheets; FaceDrag then
 * follows it until release, normalizes the tiling and animates to the result.
 */
#include "layout/pages/page_size_view.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "layout/pages/layout_page_setup.h"
#include "layout/pages/layout_print_handler.h"
#include "runtime/application/application.h"
#include "runtime/modification_tables/modification_table.h"
#include "ui/views/hierarchy_info.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/panels/panel.h"
#include "ui/views/view_hit_test.h"
#include "ui/views/windows/window.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

TClass CPageSizeView::sClass(kCPageSizeViewClassTag, kCControlClassTag, 0,
                             &CPageSizeView::RegisterClass);

namespace {

constexpr double kPoint = 65536.0;
// The size the view asks for, and the least it takes.
constexpr double kFreeWidth = 126.0, kFreeHeight = 155.0;
constexpr double kLeastWidth = 84.0, kLeastHeight = 103.0;
// A preview kept in the shape of a sheet: its height to its width.
constexpr double kSheetAspect = 80609.0 / 65536.0;
constexpr uint16_t kFlagNarrow = 0x08, kFlagLow = 0x10;
// The greys of the printed sheets and of the grid, and the page's frame.
constexpr uint16_t kSheetGrey = 0xC000;
constexpr uint16_t kGridGrey = 0x4000;
constexpr uint16_t kPaperWhite = 0xFFFF;
constexpr double kOutlineWidth = 2.0;
// Crop marks stand this far outside the page's corners.
constexpr double kCropFrom = 0.5, kCropTo = 6.5;
// The modification key of a press in the preview, and its meaning that chooses sheets even
// over the page.
constexpr uint32_t kModKeyPageSizePress = 0x014BE037;
constexpr uint32_t kModMeaningChooseSheets = 0x014BE047;

// Answers false without an application or a modification table, and then a press over the page
// moves the page.
bool ChoosesSheets(uint8_t modifiers) {
    if (!gApplication || !gApplication->Modifications()) return false;
    const int32_t records = gApplication->Modifications()->CountRecords(kModKeyPageSizePress);
    if (records <= 0) return false;
    std::vector<uint32_t> meanings(static_cast<size_t>(records));
    const int32_t found =
        gApplication->LookupModifications(kModKeyPageSizePress, modifiers, 1, meanings.data());
    // The lookup's answer is clamped to the room it was given, so a negative result leaves an
    // empty list and the vector never grows past what was filled.
    meanings.resize(static_cast<size_t>(std::clamp(found, 0, records)));
    return std::find(meanings.begin(), meanings.end(), kModMeaningChooseSheets) != meanings.end();
}

double Pts(Fixed f) {
    return f / kPoint;
}
// The clamp keeps the product within 32 bits: 32767 * 65536 is 2147418112, just under the largest
// signed value.
Fixed Fx(double points) {
    return static_cast<Fixed>(std::lround(std::clamp(points, -32767.0, 32767.0) * kPoint));
}

RInk Grey(uint16_t level) {
    return RInk(TDirectColor(kColorRGB, level, level, level));
}

// The line is a local, so the shape is made with kShapeCopy to outlive this call; Frame and Fill
// do the same with their rectangles.
RShape Line(double x0, double y0, double x1, double y1, const RInk& ink, double width) {
    TLine line{Fx(x0), Fx(y0), Fx(x1), Fx(y1)};
    RShape shape(&line, kShapeCopy);
    shape.SetFill(kFillOpenFrame);
    RStyle style;
    style.SetLineWidth(Fx(width));
    shape.SetStyle(style.Record());
    shape.SetInk(ink.Record());
    return shape;
}

RShape Frame(const TRect& r, const RInk& ink, double width) {
    TRect box = r;
    RShape shape(kShapeRect, &box, kShapeCopy);
    shape.SetFill(kFillClosedFrame);
    RStyle style;
    style.SetLineWidth(Fx(width));
    shape.SetStyle(style.Record());
    shape.SetInk(ink.Record());
    return shape;
}

RShape Fill(const TRect& r, const RInk& ink) {
    TRect box = r;
    RShape shape(kShapeRect, &box, kShapeCopy);
    shape.SetFill(kFillPaint);
    shape.SetInk(ink.Record());
    return shape;
}

// The page as the preview shows it: the paper while following it, else the page's own size,
// grown by the job's adornment with automatic paper.
TPoint ShownPage(TLayoutPageSetup* setup) {
    TPoint size = setup->FollowPaper() ? setup->PaperSize() : setup->PageSize();
    if (setup->AutomaticPaper()) {
        const TRect adorn = setup->Adornment();
        if (!adorn.Empty()) {
            // Only the adornment's width and height count, not its position: edges at -10 and 10
            // make the page 20 points wider.
            size.x += adorn.right - adorn.left;
            size.y += adorn.bottom - adorn.top;
        }
    }
    return size;
}

// A step between sheets: the printable length less the overlap (the paper when there is none).
double Step(Fixed printable, Fixed overlap, Fixed paper) {
    // With 576 points printable and an overlap of 18 the step is 558. An overlap as large as the
    // printable length would leave no step, so the paper's length stands in and divisions by the
    // step stay valid.
    const double s = Pts(printable) - Pts(overlap);
    return s > 0 ? s : Pts(paper);
}

// Builds the view from a template record whose address arrives as an integer. Without a record the
// view is still returned, with tag 0 and no frame or superview. The TempRef drops the view if a
// step throws; Forget hands the reference to the caller.
CObject* MakeTemplatePageSizeView(uintptr_t argument) {
    TMessage* record = ConstructionRecord(reinterpret_cast<TMessage*>(argument));
    TempRef<CPageSizeView> view(new CPageSizeView(nullptr, nullptr, nullptr, 0, nullptr));
    if (record) {
        view->SetTag(static_cast<uint32_t>(TemplateElement(record, kElemTemplateViewTag, 0)));
        TakeTemplateFrame(view.Get(), record);
        if (CView* super = TemplateSuperView(record)) super->AddSubView(view.Get(), nullptr, 0);
    }
    return view.Forget();
}

} // namespace

void CPageSizeView::RegisterClass() {
    EnterControlMaker(kCPageSizeViewClassTag, &MakeTemplatePageSizeView);
}

CPageSizeView::CPageSizeView(const CObject* owner, CView* superView, const TRect* frame,
                             uint32_t tag, CObject* target_)
    : CControl(owner, nullptr, frame, tag, 0, nullptr, nullptr, 0, 0, 0), targetObject(target_) {
    SetStateA(kStateDrawsBefore, true);
    DeclareHINeeds(66, 0);
    if (targetObject) {
        targetObject->AddRef();
    }
    // The view joins its superview last, once its own state and its target are set.
    if (superView) superView->AddSubView(this, nullptr, 0);
}

CPageSizeView::~CPageSizeView() {
    // The setup is told first, so that it does not go on referring to a view that is going away.
    // It is detached and not released, as the view holds no reference on it.
    if (setup) setup->DetachView(this);
    target.Dispose();
    if (targetObject) targetObject->Release();
}

// Takes a new state, or null for none, and shows it without animation. Offset and layout are
// stored together because drawing and hit testing read them as a pair.
void CPageSizeView::AttachSetup(TLayoutPageSetup* next) {
    setup = next;
    if (setup) {
        rememberedOffset = setup->TilingOffset();
        displayedOffset = rememberedOffset;
        displayed = LayoutPreview();
    }
    InvalidateView(nullptr);
}

void CPageSizeView::DetachSetup(TLayoutPageSetup* gone) {
    // A notice from a state other than the attached one is ignored, so it cannot cut off its
    // successor.
    if (gone != setup) return;
    setup = nullptr;
    InvalidateView(nullptr);
}

void CPageSizeView::Setup(uint16_t flags) {
    CControl::Setup(flags);
    FindSetup();
}

bool CPageSizeView::HasFeature(uint32_t feature) {
    return feature == kFeatureDrawsOwnFace || CControl::HasFeature(feature);
}

// Returns at once when a state is attached, so Setup, Draw and HandleMouseDown can all call it.
// Finding no state raises no error here: the view stays without one and a later call tries again.
void CPageSizeView::FindSetup() {
    if (setup) return;
    TValue answer;
    // The object given, else what the window shows (a page setup window's print handler),
    // else the panel's target.
    CObject* asked = targetObject;
    if (!asked)
        if (CView* window = GetWindow(); CObject::IsA(window, kCWindowClassTag))
            asked = static_cast<CWindow*>(window)->WindowData();
    if (asked) {
        if (asked->GetProperty(kPropLayoutPageSetup, &answer, nullptr, false) < 0) return;
    } else {
        if (CPanel* panel = Panel()) panel->GetPanelTarget(&target);
        if (target.GetProperty(kPropLayoutPageSetup, &answer) < 0) return;
    }
    // The payload is about to be read as a pointer, so its type has to be checked before the cast.
    // The member setup is not assigned here but in AttachSetup.
    if (answer.typeId != kTypeLayoutPageSetup || !answer.payload) return;
    // The state refreshes itself as it takes the view.
    reinterpret_cast<TLayoutPageSetup*>(answer.payload)->AttachView(this);
}

void CPageSizeView::HierachyChange(THierachyInfo* info, int32_t kind) {
    // The stored target came from the panel, so it is dropped when a panel entry changes in
    // another way than being added. A view given its own object does not use the panel's target,
    // so it skips this.
    if (info && kind != kHierachyAdded && !targetObject) {
        uint16_t cursor = 0;
        uint32_t recordTag = 0;
        CView* entry[2] = {nullptr, nullptr};
        while (info->Next(&cursor, &recordTag, entry, sizeof entry))
            if (recordTag == kHierachyRecordPanel) target.Dispose();
    }
    CControl::HierachyChange(info, kind);
}

uint16_t CPageSizeView::DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) {
    // The layout depends on the view's size, so it is worked out anew when the view itself
    // changes; changes of other views leave it alone.
    if (changed == this && setup) displayed = LayoutPreview();
    return CControl::DeltaNotification(changed, delta, layouter);
}

RShape CPageSizeView::GetViewShape(int16_t kind) {
    if (kind != 1 && kind != 2) return RShape();
    TRect frame(0, 0, Size().x, Size().y);
    RShape shape(kShapeRect, &frame, kShapeCopy);
    shape.SetFill(kFillClosedFrame);
    return shape;
}

// A request that is not free is held between the least and the free size: a width of 200 becomes
// 126, 100 stays, and 50 becomes 84.
void CPageSizeView::DesiredSizeSelf(TLayoutPB* request) {
    if (!request) return;
    request->desired.x = request->kindX == kLayoutPBFree
                             ? Fx(kFreeWidth)
                             : std::clamp(request->desired.x, Fx(kLeastWidth), Fx(kFreeWidth));
    request->desired.y = request->kindY == kLayoutPBFree
                             ? Fx(kFreeHeight)
                             : std::clamp(request->desired.y, Fx(kLeastHeight), Fx(kFreeHeight));
}

// False without a setup, so code that gets true may use setup without a null check. It also
// decides whether the preview is tiled: if not, LayoutPreview shows one sheet and PageOutline
// ignores the offset.
bool CPageSizeView::Editable() const {
    return setup && !setup->FollowPaper() && !setup->AutomaticPaper();
}

// ---- geometry ----

TRect CPageSizeView::PreviewRect() const {
    double width = Pts(Size().x), height = Pts(Size().y);
    // Left lies beyond right here; the callers test for this with Empty before they lay out or
    // draw.
    if (width <= 1 || height <= 1) return TRect(0x7FFFFFFF, 0x7FFFFFFF, INT32_MIN, INT32_MIN);
    const uint16_t flags = ControlFlags();
    // The width is limited first, so with both flags set the height follows the narrowed width. A
    // height of 123 brings the width down to about 100, the aspect being about 1.23.
    if (flags & kFlagNarrow) width = std::min(width, std::max(kLeastWidth, height / kSheetAspect));
    if (flags & kFlagLow) height = std::min(height, std::max(kLeastHeight, width * kSheetAspect));
    return TRect(0, 0, Fx(width - 1.0), Fx(height - 1.0));
}

// Fits the sheets and the page into the preview area. It reckons in points and turns the results
// into Fixed, with one scale for both directions so that proportions hold. Without a setup, an
// area or a paper size the default preview comes back, which is why DrawPreview tests paperX.
TPageSizePreview CPageSizeView::LayoutPreview() const {
    TPageSizePreview p;
    const TRect area = PreviewRect();
    if (!setup || area.Empty()) return p;
    const double paperW = Pts(setup->PaperSize().x), paperH = Pts(setup->PaperSize().y);
    if (!(paperW > 0) || !(paperH > 0)) return p;
    const TPoint page = ShownPage(setup);
    const double pageW = Pts(page.x), pageH = Pts(page.y);
    const bool tiled = Editable();
    const double overlap = tiled ? Pts(setup->Overlap()) : 0;
    const double sx =
        tiled ? Step(setup->PrintableWidth(), setup->Overlap(), setup->PaperSize().x) : paperW;
    const double sy =
        tiled ? Step(setup->PrintableHeight(), setup->Overlap(), setup->PaperSize().y) : paperH;
    const double ox = tiled ? Pts(setup->TilingOffset().x) : 0;
    const double oy = tiled ? Pts(setup->TilingOffset().y) : 0;
    // One more column (row) for every step by which the page reaches past the first sheet.
    const auto extra = [](double reach, double step) {
        // The tiny amount taken off keeps rounding noise from adding a sheet. With paper 612 wide,
        // a step of 540 and a page of 1000 at offset 0, the reach is 388, or 0.72 steps, which
        // gives one extra column; a reach of exactly 540 also gives one, not two.
        return reach > 0 && step > 0 ? static_cast<int16_t>(std::ceil(reach / step - 1e-9)) : 0;
    };
    if (tiled) {
        p.columns =
            static_cast<int16_t>(1 + std::clamp<int16_t>(extra(ox + pageW - paperW, sx), 0, 999));
        p.rows =
            static_cast<int16_t>(1 + std::clamp<int16_t>(extra(oy + pageH - paperH, sy), 0, 999));
        // The grid must also hold the chosen sheets, even those the page does not reach: first
        // column 2 with three across needs 2 + 3 - 1 = 4 columns.
        p.columns = std::max<int16_t>(
            p.columns, static_cast<int16_t>(setup->FirstColumn() + setup->SheetsAcross() - 1));
        p.rows = std::max<int16_t>(
            p.rows, static_cast<int16_t>(setup->FirstRow() + setup->SheetsDown() - 1));
    }
    const double areaW = Pts(area.right - area.left), areaH = Pts(area.bottom - area.top);
    // One cell more than the sheets need is reckoned each way, which leaves a margin. With one
    // sheet, an area of 125 by 154 and paper of 612 by 792, the cells are 62.5 by 77 and the
    // ratios 0.102 and 0.097; the smaller is taken so that both directions fit.
    const double cellW = areaW / (p.columns + 1), cellH = areaH / (p.rows + 1);
    const double scale = std::min(cellW / paperW, cellH / paperH);
    p.scale = Fx(scale);
    p.paperX = Fx(paperW * scale);
    p.paperY = Fx(paperH * scale);
    p.stepX = Fx(sx * scale);
    p.stepY = Fx(sy * scale);
    p.overlapX = p.overlapY = Fx(overlap * scale);
    // The printed sheets, from the grid's origin, less the part of the paper the printer
    // cannot print on.
    const int16_t firstColumn = tiled ? setup->FirstColumn() : 1;
    const int16_t firstRow = tiled ? setup->FirstRow() : 1;
    const int16_t across = tiled ? setup->SheetsAcross() : 1;
    const int16_t down = tiled ? setup->SheetsDown() : 1;
    const TRect paperArea = setup->PaperArea();
    // Columns and rows count from 1, and the last sheet takes its whole paper rather than a step.
    // In preview points, with step 40 and paper 45, two sheets from column 2 run from 40 to 40 +
    // 40 + 45 = 125.
    double left = (firstColumn - 1) * sx * scale, top = (firstRow - 1) * sy * scale;
    double right = left + (across - 1) * sx * scale + paperW * scale;
    double bottom = top + (down - 1) * sy * scale + paperH * scale;
    left += Pts(paperArea.left) * scale;
    top += Pts(paperArea.top) * scale;
    right += Pts(paperArea.right) * scale;
    bottom += Pts(paperArea.bottom) * scale;
    // The sheets and the page together stand in the middle of the preview.
    const double pl = ox * scale, pt = oy * scale;
    const double pr = pl + pageW * scale, pb = pt + pageH * scale;
    const double ul = std::min(left, pl), ut = std::min(top, pt);
    const double ur = std::max(right, pr), ub = std::max(bottom, pb);
    // The union's left edge is subtracted because it need not lie at the grid's origin. In an area
    // 125 wide, a union from -10 to 90 puts the origin at 12.5 + 10 = 22.5, which leaves 12.5 free
    // on both sides.
    const double gx = Pts(area.left) + (areaW - (ur - ul)) / 2 - ul;
    const double gy = Pts(area.top) + (areaH - (ub - ut)) / 2 - ut;
    p.gridOrigin = TPoint(Fx(gx), Fx(gy));
    p.sheets = TRect(Fx(gx + left), Fx(gy + top), Fx(gx + right), Fx(gy + bottom));
    return p;
}

// The offset is a parameter rather than read from the setup, so that an animation step can outline
// the page at a place the setup does not hold. It is in page points and gets scaled; the grid's
// origin is already in preview points.
TRect CPageSizeView::PageOutline(const TPageSizePreview& preview, const TPoint& offset) const {
    if (!setup) return TRect();
    const TPoint page = ShownPage(setup);
    const double scale = Pts(preview.scale);
    const double tiledX = Editable() ? Pts(offset.x) : 0, tiledY = Editable() ? Pts(offset.y) : 0;
    const double left = Pts(preview.gridOrigin.x) + tiledX * scale;
    const double top = Pts(preview.gridOrigin.y) + tiledY * scale;
    return TRect(Fx(left), Fx(top), Fx(left + Pts(page.x) * scale), Fx(top + Pts(page.y) * scale));
}

// ---- drawing ----

void CPageSizeView::DrawPreview(IFocus* focus, const TPageSizePreview& p, const TPoint& offset) {
    const TRect area = PreviewRect();
    if (area.Empty()) return;
    focus->DrawShape(Fill(area, Grey(kPaperWhite)));
    if (setup && p.paperX > 0) {
        // The printed sheets in a grey half-tone.
        static const uint8_t kHalf[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
        RShape sheets = Fill(p.sheets, Grey(kSheetGrey));
        sheets.SetPattern(kHalf);
        focus->DrawShape(sheets);
        // The cells' boundaries across the preview, and before each inner one the overlap.
        const double ax = Pts(area.left), ay = Pts(area.top);
        const double bx = Pts(area.right), by = Pts(area.bottom);
        const RInk grid = Grey(kGridGrey);
        const auto across = [&](double x) {
            if (x >= ax && x <= bx) focus->DrawShape(Line(x, ay, x, by, grid, 1.0));
        };
        const auto down = [&](double y) {
            if (y >= ay && y <= by) focus->DrawShape(Line(ax, y, bx, y, grid, 1.0));
        };
        const double gx = Pts(p.gridOrigin.x), gy = Pts(p.gridOrigin.y);
        const double sx = Pts(p.stepX), sy = Pts(p.stepY), ov = Pts(p.overlapX);
        // There is one more boundary than columns: the last closes the final sheet at its paper's
        // edge, as no step follows it. With two columns, step 40, paper 45 and overlap 5, the
        // lines stand at 0, 40, 45 and 85 from the origin.
        for (int16_t c = 0; c <= p.columns; ++c) {
            const double x =
                c < p.columns ? gx + c * sx : gx + (p.columns - 1) * sx + Pts(p.paperX);
            across(x);
            if (ov > 0 && c > 0 && c < p.columns) across(x + ov);
        }
        for (int16_t r = 0; r <= p.rows; ++r) {
            const double y = r < p.rows ? gy + r * sy : gy + (p.rows - 1) * sy + Pts(p.paperY);
            down(y);
            if (ov > 0 && r > 0 && r < p.rows) down(y + ov);
        }
        // The page's outline, and the crop marks at its corners.
        const TRect page = PageOutline(p, offset);
        focus->DrawShape(Frame(page, kBlackInk, kOutlineWidth));
        if (setup->CropMarks()) {
            const double l = Pts(page.left), t = Pts(page.top);
            const double r = Pts(page.right), b = Pts(page.bottom);
            for (const auto& [x, y, dx, dy] :
                 {std::array<double, 4>{l, t, -1, -1}, std::array<double, 4>{r, t, 1, -1},
                  std::array<double, 4>{l, b, -1, 1}, std::array<double, 4>{r, b, 1, 1}}) {
                focus->DrawShape(Line(x + dx * kCropFrom, y, x + dx * kCropTo, y, kBlackInk, 1.0));
                focus->DrawShape(Line(x, y + dy * kCropFrom, x, y + dy * kCropTo, kBlackInk, 1.0));
            }
        }
    }
    focus->DrawShape(Frame(area, kBlackInk, 1.0));
}

void CPageSizeView::Draw(IFocus* focus, uint16_t pass) {
    // A page setup window makes its print handler's state after its controls were set up.
    if (!setup && !inFind) {
        // Marks the search as running, so that a Draw reached from within FindSetup does not begin
        // another. It is cleared on the exception path too, or no later Draw would search again.
        inFind = true;
        try {
            FindSetup();
        } catch (...) {
            inFind = false;
            throw;
        }
        inFind = false;
    }
    CControl::Draw(focus, pass);
    if (!focus || !(pass & kPassBefore)) return;
    focus->SaveState();
    try {
        DrawPreview(focus, displayed, displayedOffset);
    } catch (...) {
        // Restored here as well, so that an exception does not leave the focus with an unmatched
        // saved state.
        focus->RestoreState();
        throw;
    }
    focus->RestoreState();
}

// Moves the picture from what is displayed to what the setup now says, holding up the calling
// thread while it runs. The local target is the layout to reach and hides the member of that name.
void CPageSizeView::AnimateTo(IFocus* given) {
    if (!setup) return;
    const TPageSizePreview target = LayoutPreview();
    const TPoint offset = setup->TilingOffset();
    IFocus* focus = given ? given : Focus(0);
    TempRef<IFocus> held;
    // Only a focus obtained here is held and released; one passed in stays the caller's.
    if (!given && focus) held.Attach(focus);
    if (focus && !PreviewRect().Empty()) {
        const TPageSizePreview from = displayed;
        const TPoint fromOffset = displayedOffset;
        const auto mix = [](Fixed a, Fixed b, int32_t step) {
            // Widened to 64 bits because the difference times the step can exceed 32. At the last
            // step the division comes out even and the value is exactly b.
            return static_cast<Fixed>(a + (int64_t{b} - a) * step / kPageSizeAnimationSteps);
        };
        for (int32_t step = 1; step <= kPageSizeAnimationSteps; ++step) {
            const auto began = std::chrono::steady_clock::now();
            // Paper size, steps and counts are the target's from the first frame; scale, origin,
            // sheets and offset are what move.
            TPageSizePreview now = target;
            now.scale = mix(from.scale, target.scale, step);
            now.gridOrigin = TPoint(mix(from.gridOrigin.x, target.gridOrigin.x, step),
                                    mix(from.gridOrigin.y, target.gridOrigin.y, step));
            now.sheets = TRect(mix(from.sheets.left, target.sheets.left, step),
                               mix(from.sheets.top, target.sheets.top, step),
                               mix(from.sheets.right, target.sheets.right, step),
                               mix(from.sheets.bottom, target.sheets.bottom, step));
            const TPoint at(mix(fromOffset.x, offset.x, step), mix(fromOffset.y, offset.y, step));
            focus->SaveState();
            try {
                DrawPreview(focus, now, at);
            } catch (...) {
                focus->RestoreState();
                throw;
            }
            focus->RestoreState();
            // A screen's focus shows each step at once.
            TempRef<Sorvex::IDisplayFocus> display(static_cast<Sorvex::IDisplayFocus*>(
                focus->AcquireInterface(Sorvex::kIID_IDisplayFocus)));
            if (display) display->FlushDisplay();
            // The wait is measured from the start of the step, so drawing time is part of it and
            // not added to it.
            std::this_thread::sleep_until(began +
                                          std::chrono::milliseconds(kPageSizeStepMilliseconds));
        }
    }
    // Set whether or not anything was animated, so later drawing and hit tests agree with the
    // setup. Without a focus the change shows through the invalidation instead.
    displayed = target;
    displayedOffset = offset;
    if (!focus) InvalidateView(nullptr);
}

// ---- the mouse ----

bool CPageSizeView::DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) {
    if (!test) return false;
    const TPoint& p = test->point;
    if (p.x < 0 || p.y < 0 || p.x > Size().x || p.y > Size().y) return false;
    if (test->rect) *test->rect = TRect(p.x, p.y, p.x, p.y);
    if (!Editable()) return CControl::DoHitTest(test, hit, goOn);
    if (test->message == kHitTestMouseDown) {
        *hit = true;
        *goOn = false;
        test->foundView = this;
        return true;
    }
    if (test->message == kHitTestEveryView) {
        *hit = true;
        const TRect page = PageOutline(displayed, displayedOffset);
        // The result is written, and unchanged cleared, only when the cursor is not already the
        // one for the page. With the modifier that chooses sheets a press would not move the page,
        // so that cursor is not offered.
        if (test->result && page.Contains(p) && !ChoosesSheets(test->modifiers) &&
            !(test->result->typeId == kTypeTag && test->result->payload == kCursorOverSetupPage)) {
            test->result->Set(kTypeTag, kCursorOverSetupPage);
            test->unchanged = 0;
        }
        return true;
    }
    return CControl::DoHitTest(test, hit, goOn);
}

// Gives the tiling offset for a page dragged by delta, in preview coordinates, from where it stood
// at start. The result is divided by the scale to return to page points: 4 preview points right of
// the grid's origin at scale 0.1 is an offset of 40.
TPoint CPageSizeView::DraggedOffset(const TPoint& start, const TPoint& delta) const {
    if (!setup || displayed.scale <= 0) return start;
    const TPageSizePreview& p = displayed;
    const TRect from = PageOutline(p, start);
    const double scale = Pts(p.scale);
    double l = Pts(from.left + delta.x), t = Pts(from.top + delta.y);
    const double w = Pts(from.right - from.left), h = Pts(from.bottom - from.top);
    const double snap = Pts(kPageSizeSnap);
    // Along one axis: the centre to the printed sheets' centre, else the near edge to the
    // first sheet's paper or printable edge, else the far edge to the last sheet's.
    const auto settle = [snap](double at, double size, double centre,
                               std::initializer_list<double> nears,
                               std::initializer_list<double> fars) {
        // The first match wins, and each axis settles by itself. The answer is always the near
        // edge, so a page 60 wide whose far edge snaps to 100 gives 40.
        if (std::fabs(at + size / 2 - centre) < snap) return centre - size / 2;
        for (double n : nears)
            if (std::fabs(at - n) < snap) return n;
        for (double f : fars)
            if (std::fabs(at + size - f) < snap) return f - size;
        return at;
    };
    const double gx = Pts(p.gridOrigin.x), gy = Pts(p.gridOrigin.y);
    const double firstX = gx + (setup->FirstColumn() - 1) * Pts(p.stepX);
    const double firstY = gy + (setup->FirstRow() - 1) * Pts(p.stepY);
    const double lastX = firstX + (setup->SheetsAcross() - 1) * Pts(p.stepX) + Pts(p.paperX);
    const double lastY = firstY + (setup->SheetsDown() - 1) * Pts(p.stepY) + Pts(p.paperY);
    l = settle(l, w, (Pts(p.sheets.left) + Pts(p.sheets.right)) / 2, {firstX, Pts(p.sheets.left)},
               {lastX, Pts(p.sheets.right)});
    t = settle(t, h, (Pts(p.sheets.top) + Pts(p.sheets.bottom)) / 2, {firstY, Pts(p.sheets.top)},
               {lastY, Pts(p.sheets.bottom)});
    return TPoint(Fx((l - gx) / scale), Fx((t - gy) / scale));
}

// Selects the block of sheets between two points, in whichever order they lie. Returns false when
// the choice stays the same, so that the caller redraws only for a new one.
bool CPageSizeView::ChooseSheets(const TPoint& a, const TPoint& b) {
    if (!setup || displayed.stepX <= 0 || displayed.stepY <= 0) return false;
    const TPageSizePreview& p = displayed;
    const auto cell = [](Fixed at, Fixed origin, Fixed step, int16_t count) {
        // A point outside the grid counts for the nearest edge sheet. With origin 20, step 40 and
        // three columns, 75 gives floor(1.375) + 1 = 2, while 10 gives 0, clamped to 1.
        const double i = std::floor((Pts(at) - Pts(origin)) / Pts(step));
        return static_cast<int16_t>(std::clamp<double>(i + 1, 1, count));
    };
    const int16_t c0 = cell(a.x, p.gridOrigin.x, p.stepX, p.columns);
    const int16_t c1 = cell(b.x, p.gridOrigin.x, p.stepX, p.columns);
    const int16_t r0 = cell(a.y, p.gridOrigin.y, p.stepY, p.rows);
    const int16_t r1 = cell(b.y, p.gridOrigin.y, p.stepY, p.rows);
    const int16_t column = std::min(c0, c1), row = std::min(r0, r1);
    const auto across = static_cast<int16_t>(std::max(c0, c1) - column + 1);
    const auto down = static_cast<int16_t>(std::max(r0, r1) - row + 1);
    if (column == setup->FirstColumn() && row == setup->FirstRow() &&
        across == setup->SheetsAcross() && down == setup->SheetsDown())
        return false;
    setup->SetSheets(column, row, across, down);
    // The grid stays as it is while the mouse chooses: only the printed sheets move.
    TPageSizePreview now = LayoutPreview();
    now.gridOrigin = displayed.gridOrigin;
    now.columns = displayed.columns;
    now.rows = displayed.rows;
    // The sheets were laid out around the fresh origin, so they are shifted to the kept one: with
    // 20 displayed and 15 fresh they move right by 5.
    const double dx = Pts(displayed.gridOrigin.x) - Pts(LayoutPreview().gridOrigin.x);
    const double dy = Pts(displayed.gridOrigin.y) - Pts(LayoutPreview().gridOrigin.y);
    now.sheets.Offset(Fx(dx), Fx(dy));
    displayed = now;
    return true;
}

void CPageSizeView::PressAt(const TPoint& where, uint32_t modifiers) {
    pressing = EPress::kNone;
    if (!Editable()) return;
    if (setup->AutomaticScale()) ThrowError(kStatusScaledNoTiling);
    const TPageSizePreview& p = displayed;
    const TRect grid(p.gridOrigin.x, p.gridOrigin.y,
                     p.gridOrigin.x + p.stepX * p.columns + p.overlapX,
                     p.gridOrigin.y + p.stepY * p.rows + p.overlapY);
    pressedAt = where;
    // Each drag step starts from this offset and the whole distance since the press, so snapping
    // does not build up from one step to the next.
    pressedOffset = setup->TilingOffset();
    // The page is tested before the grid because it lies over it. With the sheet-choosing modifier
    // the press falls through to the grid; outside both, pressing stays kNone and FaceDrag does
    // nothing.
    if (PageOutline(displayed, displayedOffset).Contains(where) &&
        !ChoosesSheets(static_cast<uint8_t>(modifiers)))
        pressing = EPress::kPage;
    else if (grid.Contains(where))
        pressing = EPress::kSheets;
}

// Returns true while the press goes on, and false once it is over or when it never took hold.
bool CPageSizeView::FaceDrag(const TPoint& where, bool released) {
    if (pressing == EPress::kNone || !setup) return false;
    if (setup->AutomaticScale()) {
        // Cleared before the throw, so a further call finds no press and returns false rather than
        // raising the error again.
        pressing = EPress::kNone;
        ThrowError(kStatusScaledNoTiling);
    }
    if (pressing == EPress::kPage) {
        const TPoint offset =
            DraggedOffset(pressedOffset, TPoint(where.x - pressedAt.x, where.y - pressedAt.y));
        if (!(offset == setup->TilingOffset())) {
            setup->SetTilingOffset(offset);
            displayedOffset = offset;
            InvalidateView(nullptr);
        }
    } else if (ChooseSheets(pressedAt, where)) {
        InvalidateView(nullptr);
    }
    if (!released) return true;
    // Let go: the tiling is brought into its normal form and the preview moves to it.
    pressing = EPress::kNone;
    setup->NormalizeTiling();
    // The animation starts from the dragged picture and aims at the setup's values, so it has to
    // come after NormalizeTiling.
    AnimateTo(nullptr);
    Changed(0, true);
    InvalidateView(nullptr);
    return false;
}

int32_t CPageSizeView::HandleMouseDown(int32_t, const TPoint& where, uint32_t modifiers, uint8_t,
                                       int16_t, int32_t, CMouseCommand*, TEventData*) {
    // A press may come before any Draw has found the state. If none is found now either, Editable
    // is false and the press is declined with 0.
    if (!setup) FindSetup();
    if (!Editable()) return 0;
    // The window follows the held button through FaceDrag until it is released.
    PressAt(where, modifiers);
    return 1;
}
