#include "extensions/Spreadsheet/views/sp_ruler_resize.h"

#include "core/kernel/exception.h"
#include "core/kernel/script_services.h"
#include "core/kernel/temp_ref.h"
#include "draw/drawings/mouse_feedback.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/views/sp_ruler_handler.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/Spreadsheet/views/sp_view.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "text/styles/ui_text_styles.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/views/view.h"
#include "ui/views/view_overlay_interfaces.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int32_t kStatusResizeNoService = static_cast<int32_t>(0x80041018);
// The size text: user-interface style 15 on a white box a point larger, this far right of and
// below the pointer on the ruler and on the sheet.
constexpr int32_t kSizeTextStyle = 15;
constexpr Fixed kTextMargin = kFixedOne;
constexpr Fixed kRulerTextX = 4 * kFixedOne;
constexpr Fixed kViewTextX = 6 * kFixedOne;
constexpr Fixed kTextY = 12 * kFixedOne;
// The ruler's line is dotted; the sheet's a middle grey.
constexpr uint8_t kDottedPattern[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
constexpr uint16_t kViewLineGrey = 0x8000;

Fixed Along(const TPoint& p, bool rows) {
    return rows ? p.y : p.x;
}

// One line across a view where the boundary will go, and the line's size beside the pointer.
class TSpResizeFeedback : public Sorvex::IViewOverlayEvents {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid != Sorvex::IID_IViewOverlayEvents && iid != IID_IVLUnknown) return nullptr;
        AddRef();
        return this;
    }
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override {
        const int32_t n = --refs;
        if (n == 0) delete this;
        return n;
    }
    IFocus* AcquireOverlayFocus() override { return nullptr; }
    void DrawOverlay(IFocus* focus) override {
        if (!focus || lines.empty()) return;
        for (const RShape& line : lines)
            focus->DrawShape(line);
        if (!hasText) return;
        focus->DrawShape(background);
        focus->DrawShape(text);
    }

    void SetLines(const std::vector<TLine>& now) {
        lines.clear();
        for (TLine copy : now) {
            RShape line(&copy, kShapeCopy);
            line.SetFill(kFillOpenFrame);
            Style(line);
            lines.push_back(line);
        }
    }
    void SetText(const std::u16string& units, const TPoint& anchor) {
        hasText = !units.empty();
        if (!hasText) return;
        TPoint at = anchor;
        text = RShape(kEncodingUnicode, static_cast<int32_t>(units.size() * 2), units.data(), &at,
                      kShapeCopy);
        text.SetStyle(UITextStyle(kSizeTextStyle));
        TRect bounds(at.x, at.y, at.x, at.y);
        try {
            text.LocalBounds(&bounds);
        } catch (CException* e) {
            // Without the text's measure the box shrinks to the anchor.
            e->Release();
        }
        TRect box(bounds.left - kTextMargin, bounds.top - kTextMargin, bounds.right + kTextMargin,
                  bounds.bottom + kTextMargin);
        background = RShape(kShapeRect, &box, kShapeCopy);
        background.SetInk(kWhiteInk.Record());
    }

protected:
    virtual ~TSpResizeFeedback() = default;
    virtual void Style(RShape& shape) = 0;

private:
    int32_t refs = 1;
    bool hasText = false;
    std::vector<RShape> lines;
    RShape text, background;
};

// On the ruler: a dotted line across the label band.
class XSpRulerFeedback final : public TSpResizeFeedback {
    void Style(RShape& shape) override {
        shape.SetInk(kBlackInk.Record());
        shape.SetPattern(kDottedPattern);
    }
};

// On the sheet: a grey line across the shown cells.
class XSpInViewFeedback final : public TSpResizeFeedback {
    void Style(RShape& shape) override {
        RInk grey(TDirectColor(kColorGrey, kViewLineGrey));
        shape.SetInk(grey.Record());
    }
};

// The drag of a boundary takes equal shares for these modifier keys.
constexpr uint32_t kModResizeKey = 0x01645034;
constexpr uint32_t kModResizeUniform = 0x01645067;

Fixed ClampFixed(int64_t v) {
    return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// An overlay of a view for the length of a drag; it goes when the drag ends, also on an
// exception.
class TSpDragOverlay {
public:
    TSpDragOverlay(Sorvex::IViewOverlayService* service, CView* view, TSpResizeFeedback* painter) {
        IFocus* focus = view ? view->Focus(kFocusEvenHidden) : nullptr;
        if (!focus) return;
        try {
            overlay = static_cast<Sorvex::IViewOverlay*>(
                service->CreateOverlay(focus, painter, 0, false, Sorvex::IID_IViewOverlay));
        } catch (...) {
            focus->Release();
            throw;
        }
        focus->Release();
    }
    ~TSpDragOverlay() {
        if (!overlay) return;
        try {
            overlay->Remove();
        } catch (CException* e) {
            e->Release();
        }
        overlay->Release();
    }
    TSpDragOverlay(const TSpDragOverlay&) = delete;
    TSpDragOverlay& operator=(const TSpDragOverlay&) = delete;
    void Refresh() {
        if (overlay) overlay->Refresh();
    }

private:
    Sorvex::IViewOverlay* overlay = nullptr; // one reference
};

template <class T>
struct TFeedbackHold {
    T* painter = new T;
    ~TFeedbackHold() { painter->Release(); }
};

} // namespace

TSpRulerResize::TSpRulerResize(ISpRulerInformation* ruler, CSpView* pane_, int16_t index_)
    : info(ruler), pane(pane_), index(index_), rows(ruler->MeasuresRows()) {
    pane->EnsureGeometry();
    boundary = pane->CachedOffset(index, rows);
    if (CSpContents* sheet = pane->Sheet(); sheet && index > 1)
        oldSize = sheet->GetWidth(static_cast<int16_t>(index - 1), rows);
    const TRect shown = pane->Bounds();
    const TPoint extent = pane->SheetExtent();
    lower = rows ? shown.top : shown.left;
    upper = lower + Along(extent, rows);
    beforeSum = oldSize;
    TakeBlock();
}

void TSpRulerResize::TakeBlock() {
    CSpContents* sheet = pane->Sheet();
    CMivoSel* window = pane->WindowSel();
    if (!sheet || index <= kSpFirstLine || !CObject::IsA(window, kCSpSelectionClassTag)) return;
    const auto* selection = static_cast<CSpSelection*>(window);
    // The block: the selected ranges of the pane's plane, along the ruler's axis.
    const int16_t plane = pane->Plane() > 0 ? pane->Plane() : 1;
    const TRangeList& ranges = selection->Ranges();
    int decided = 0;
    int16_t first = kSpEndLine, end = 0;
    int32_t onPlane = 0;
    for (int32_t i = 0; i < selection->RangeCount(); ++i) {
        T3DRange r = ranges.At(i);
        r.ValidateColRow();
        if (plane < r.planeStart || plane >= r.planeEnd) continue;
        ++onPlane;
        const int16_t s = rows ? r.rowStart : r.colStart;
        const int16_t e = rows ? r.rowEnd : r.colEnd;
        first = std::min(first, s);
        end = std::max(end, e);
        if (!decided && index >= s && index <= e) decided = index == s ? 3 : index == e ? 1 : 2;
    }
    state = decided;
    if (onPlane != 1 || selection->RangeCount() != 1 || end - first < 2 ||
        (state != 1 && state != 2))
        return;
    blockFirst = first;
    blockEnd = end;
    // The sums over the whole block (hidden lines count nothing), the entries for the lines
    // the pane shows.
    beforeSum = sheet->CellDistance(first, index, rows);
    afterSum = sheet->CellDistance(index, end, rows);
    beforeCount = index - first;
    afterCount = end - index;
    const T2DRange cached = pane->CacheRange();
    const int16_t shownStart = rows ? cached.rowStart : cached.colStart;
    const int16_t shownEnd = rows ? cached.rowEnd : cached.colEnd;
    const int16_t from = std::clamp<int16_t>(first, shownStart, static_cast<int16_t>(shownEnd - 1));
    const int16_t to = std::clamp<int16_t>(end, static_cast<int16_t>(shownStart + 1), shownEnd);
    for (int16_t i = from; i < to; ++i)
        entries.push_back({pane->CachedOffset(i, rows),
                           ClampFixed(sheet->CellDistance(i, static_cast<int16_t>(i + 1), rows)),
                           i >= index});
    if (entries.size() < 2 && !(entries.size() == 1 && state == 1)) {
        entries.clear();
        beforeSum = oldSize;
        afterSum = 0;
        return;
    }
    singleLine = false;
}

bool TSpRulerResize::Uniform(uint8_t modifiers) const {
    if (singleLine) return true;
    if (!gApplication) return false;
    uint32_t meanings[4] = {};
    const int32_t found = gApplication->LookupModifications(kModResizeKey, modifiers, 0, meanings);
    return std::find(meanings, meanings + std::clamp<int32_t>(found, 0, 4), kModResizeUniform) !=
           meanings + std::clamp<int32_t>(found, 0, 4);
}

std::vector<Fixed> TSpRulerResize::PreviewPositions(Fixed change, bool uniform) const {
    if (singleLine) return {boundary + change};
    // Each line's share: an equal one, or in proportion to its size, the lines before the
    // boundary taking the change and those after giving it back.
    const int32_t count = beforeCount + afterCount;
    const double d = static_cast<double>(change);
    const double grow = beforeSum != 0 ? d / static_cast<double>(beforeSum) : d;
    const double shrink = afterSum != 0 ? -d / static_cast<double>(afterSum) : -d;
    std::vector<Fixed> positions;
    int64_t at = entries.front().start;
    for (size_t i = 0; i < entries.size(); ++i) {
        const TEntry& e = entries[i];
        const double share = uniform ? (count ? d / count : d)
                                     : static_cast<double>(e.size) * (e.after ? shrink : grow);
        at += e.size + static_cast<int64_t>(std::llround(share));
        // The block's own end moves only when it is the boundary dragged or all lines grow.
        if (i + 1 < entries.size() || state == 1 || uniform) positions.push_back(ClampFixed(at));
    }
    return positions;
}

Fixed TSpRulerResize::RulerToPane(Fixed along) const {
    TPoint p = rows ? TPoint(0, along) : TPoint(along, 0);
    if (CView* ruler = info->RulerView(); ruler && pane->Window() && ruler->Window())
        ruler->TransformPoints(&p, pane, 1);
    return Along(p, rows);
}

Fixed TSpRulerResize::PaneToRuler(Fixed position) const {
    TPoint p = rows ? TPoint(0, position) : TPoint(position, 0);
    if (CView* ruler = info->RulerView(); ruler && pane->Window() && ruler->Window())
        pane->TransformPoints(&p, ruler, 1);
    return Along(p, rows);
}

Fixed TSpRulerResize::PositionFor(Fixed along, bool uniform) const {
    const Fixed at = RulerToPane(along) - grab;
    // The lines before cannot become negative, nor those after it of a proportional block;
    // the boundary stays inside the shown part.
    const Fixed least = std::max(ClampFixed(int64_t{boundary} - beforeSum), lower);
    Fixed most = upper;
    if (!singleLine && !uniform && afterSum > 0)
        most = std::min(most, ClampFixed(int64_t{boundary} + afterSum));
    return std::clamp(at, least, std::max(least, most));
}

void TSpRulerResize::Commit(Fixed change, bool uniform) {
    CSpContents* sheet = pane->Sheet();
    if (!sheet || change == 0 || index <= kSpFirstLine) return;
    TUndoGroup group;
    if (singleLine) {
        sheet->PostMsgChangeRowColumnWith(static_cast<int16_t>(index - 1), change, rows);
        return;
    }
    sheet->PostMsgResizeBlock(blockFirst, blockEnd, static_cast<int16_t>(index - blockFirst),
                              change, uniform, rows);
}

void TSpRulerResize::Track(const TPoint& where, uint8_t modifiers, TEventData* event) {
    CView* ruler = info->RulerView();
    // The leading edge of the sheet has no line before it.
    if (!ruler || index <= kSpFirstLine) return;
    TempRef<Sorvex::IViewOverlayService> service(Sorvex::AcquireViewOverlayService());
    if (!service) ThrowError(kStatusResizeNoService);
    TCreationUnits units(pane);
    TFeedbackHold<XSpRulerFeedback> onRuler;
    TFeedbackHold<XSpInViewFeedback> onSheet;
    TSpDragOverlay rulerOverlay(service.Get(), ruler, onRuler.painter);
    TSpDragOverlay sheetOverlay(service.Get(), pane, onSheet.painter);
    const TRect band = [&] {
        const TPoint extent = info->RulerExtent();
        const Fixed start = info->LabelBandStart();
        return info->IsVertical() ? TRect(start, 0, extent.x, extent.y)
                                  : TRect(0, start, extent.x, extent.y);
    }();
    const TRect shown = pane->Bounds();
    bool uniform = Uniform(modifiers);
    const auto show = [&](Fixed position, const TPoint& mouse) {
        std::vector<TLine> onBand, across;
        for (const Fixed at : PreviewPositions(ChangeAt(position), uniform)) {
            const Fixed r = PaneToRuler(at);
            onBand.push_back(info->IsVertical() ? TLine{band.left, r, band.right, r}
                                                : TLine{r, band.top, r, band.bottom});
            across.push_back(rows ? TLine{shown.left, at, shown.right, at}
                                  : TLine{at, shown.top, at, shown.bottom});
        }
        onRuler.painter->SetLines(onBand);
        onSheet.painter->SetLines(across);
        TPoint at = mouse;
        if (pane->Window() && ruler->Window()) ruler->TransformPoints(&at, pane, 1);
        // The pointer lies on the ruler, outside the sheet: the text keeps inside it.
        (rows ? at.x : at.y) = std::max(rows ? at.x : at.y, rows ? shown.left : shown.top);
        // The new size shows while one line changes.
        const std::u16string size =
            units.CanLabel() && across.size() == 1
                ? units.Length(rows ? kSpMeasureRows : kSpMeasureColumns, SizeAt(position))
                : std::u16string();
        onSheet.painter->SetText(size, TPoint(at.x + kViewTextX, at.y + kTextY));
        onRuler.painter->SetText(std::u16string(), TPoint(at.x + kRulerTextX, at.y + kTextY));
        rulerOverlay.Refresh();
        sheetOverlay.Refresh();
    };
    TempRef<CMouseTracker> tracker(
        new CMouseTracker(ruler, kTrackLeftButton, where, modifiers, 0, event));
    // The boundary moves with the pointer from where it was grabbed.
    grab = RulerToPane(Along(where, rows)) - boundary;
    Fixed position = PositionFor(Along(where, rows), uniform);
    show(position, where);
    for (;;) {
        const uint16_t change = tracker->WaitForChange();
        if (change & kTrackCancelled) {
            // A cancelled drag changes nothing; the line after the boundary is selected.
            if (CMivoSel* s = pane->WindowSel(); CObject::IsA(s, kCSpSelectionClassTag))
                static_cast<CSpSelection*>(s)->SelectTitleLine(
                    static_cast<int16_t>(rows ? -index : index));
            return;
        }
        if (change & (kTrackMoved | kTrackReleased)) {
            // The modifier keys held now decide between equal and proportional shares.
            uniform = Uniform(tracker->CurrentModifiers());
            position = PositionFor(Along(tracker->CurrentPoint(), rows), uniform);
            if (!(change & kTrackReleased)) show(position, tracker->CurrentPoint());
        }
        if (change & kTrackReleased) break;
    }
    Commit(ChangeAt(position), uniform);
    ruler->InvalidateView(nullptr);
}
