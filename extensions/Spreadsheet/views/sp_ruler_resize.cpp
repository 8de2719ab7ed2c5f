#include "extensions/Spreadsheet/views/sp_ruler_resize.h"

#include "core/kernel/exception.h"
#include "core/services/service_registry.h"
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
#include "ui/mouse/mouse_tracker.h"
#include "ui/views/view.h"
#include "ui/views/view_overlay_interfaces.h"

#include <algorithm>
#include <string>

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
        if (!focus || !hasLine) return;
        focus->DrawShape(line);
        if (!hasText) return;
        focus->DrawShape(background);
        focus->DrawShape(text);
    }

    void SetLine(const TLine& l) {
        TLine copy = l;
        line = RShape(&copy, kShapeCopy);
        line.SetFill(kFillOpenFrame);
        Style(line);
        hasLine = true;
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
    bool hasLine = false;
    bool hasText = false;
    RShape line, text, background;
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

Fixed TSpRulerResize::PositionFor(Fixed along) const {
    const Fixed at = RulerToPane(along) - grab;
    // The line before cannot become negative; the boundary stays inside the shown part.
    const Fixed least = std::max(LowerLimit(), lower);
    return std::clamp(at, least, std::max(least, upper));
}

void TSpRulerResize::Commit(Fixed change) {
    CSpContents* sheet = pane->Sheet();
    if (!sheet || change == 0 || index <= kSpFirstLine) return;
    sheet->PostMsgChangeRowColumnWith(static_cast<int16_t>(index - 1), change, rows);
}

void TSpRulerResize::Track(const TPoint& where, uint8_t modifiers, TEventData* event) {
    CView* ruler = info->RulerView();
    // The leading edge of the sheet has no line before it.
    if (!ruler || index <= kSpFirstLine) return;
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    TempRef<Sorvex::IViewOverlayService> service(
        registry ? static_cast<Sorvex::IViewOverlayService*>(registry->AcquireService(
                       Sorvex::kViewOverlayServiceId, Sorvex::IID_IViewOverlayService))
                 : nullptr);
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
    const auto show = [&](Fixed position, const TPoint& mouse) {
        const Fixed r = PaneToRuler(position);
        onRuler.painter->SetLine(info->IsVertical() ? TLine{band.left, r, band.right, r}
                                                    : TLine{r, band.top, r, band.bottom});
        onSheet.painter->SetLine(rows ? TLine{shown.left, position, shown.right, position}
                                      : TLine{position, shown.top, position, shown.bottom});
        TPoint at = mouse;
        if (pane->Window() && ruler->Window()) ruler->TransformPoints(&at, pane, 1);
        // The pointer lies on the ruler, outside the sheet: the text keeps inside it.
        (rows ? at.x : at.y) = std::max(rows ? at.x : at.y, rows ? shown.left : shown.top);
        const std::u16string size =
            units.CanLabel()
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
    Fixed position = PositionFor(Along(where, rows));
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
            position = PositionFor(Along(tracker->CurrentPoint(), rows));
            if (!(change & kTrackReleased)) show(position, tracker->CurrentPoint());
        }
        if (change & kTrackReleased) break;
    }
    Commit(ChangeAt(position));
    ruler->InvalidateView(nullptr);
}
