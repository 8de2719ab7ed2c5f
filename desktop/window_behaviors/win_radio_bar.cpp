#include "desktop/window_behaviors/win_radio_bar.h"

#include "components/commands/command_interfaces.h"
#include "core/kernel/aggregation_interfaces.h"
#include "core/kernel/exception.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "desktop/window_behaviors/native_controls.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "graphics/values/text_style_data.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/views/controls/controls.h"
#include "ui/views/icon_interfaces.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/view.h"
#include "ui/views/view_hit_test.h"

TClass CWinRadioBar::sClass(kCWinRadioBarClassTag, kCViewBehaviorClassTag, 0,
                            &CWinRadioBar::RegisterClass);

namespace {

// The pass after the view's own drawing: the bar draws all of itself then.
constexpr uint16_t kRadioBarDrawPass = 0x4000;
// Each segment is this much wider than the widest icon; the classic frame adds as much.
constexpr int32_t kSegmentPadding = 4;
constexpr int32_t kClassicFrame = 4;
// The bar is this much higher than a line of its text style.
constexpr int32_t kBarTextPadding = 6;
// The inks of the classic look: the face, the frame, a chosen segment's frame, the separators.
constexpr int kFrameInk = 7;
constexpr int kChosenInk = 5;
constexpr int kSeparatorInk = 3;
// The state bits an item shows; 3 counts as not chosen.
constexpr int16_t kStateMask = 3;

void DrawRect(IFocus* focus, TRect r, const RInk& ink, int16_t fill) {
    RShape shape(kShapeRect, &r, kShapeCopy);
    shape.SetFill(fill);
    shape.SetInk(ink.Record());
    focus->DrawShape(shape);
}

} // namespace

void CWinRadioBar::RegisterClass() {
    EnterNativeControlMaker(kRadioBarImplTag, &MakeNativeControlMember<CWinRadioBar>);
}

CWinRadioBar::CWinRadioBar(const CObject* bar, IVLUnknown* outer_)
    : CJoinedViewBehavior(bar, kRadioBarDrawPass) {
    JoinAggregate(outer_, "CWinRadioBar");
}

CWinRadioBar::~CWinRadioBar() {
    CViewBehavior::Remove();
    ReleaseItems();
    if (target) target->Release();
}

IVLUnknown* CWinRadioBar::OwnInterface(const TGUID& iid) {
    if (iid == IID_IRadioBarImpl) {
        impl.AddRef();
        return &impl;
    }
    return nullptr;
}

void CWinRadioBar::ReleaseItems() {
    for (TItem& item : items)
        if (item.icon) item.icon->Release();
    items.clear();
}

bool CWinRadioBar::Init(CView* view, int16_t extraStates) {
    groupSize = static_cast<int16_t>(extraStates > 0 ? extraStates + 1 : 1);
    if (!view) return false;
    view->SetInvalidateMode(true, true);
    view->SetMouseMask(1);
    if (View() != view) AddTo(view);
    return true;
}

void CWinRadioBar::SetTarget(IVLUnknown* t, int32_t count) {
    ICommandPerform* next =
        t ? static_cast<ICommandPerform*>(t->AcquireInterface(IID_ICommandPerform)) : nullptr;
    if (target) target->Release();
    target = next;
    maxIconWidth = 0;
    ReleaseItems();
    if (count > 0) items.reserve(static_cast<size_t>(count));
    if (CView* view = View()) view->InvalidateView(nullptr);
}

void CWinRadioBar::AddItem(const TResSpec* icon) {
    TItem item;
    if (icon && icon->id != 0) {
        TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        if (!registry) ThrowError(kStatusMissing);
        TempRef<Sorvex::ISorvexIconService> service(static_cast<Sorvex::ISorvexIconService*>(
            registry->AcquireService(Sorvex::kIconServiceId, Sorvex::IID_ISorvexIconService)));
        if (!service) ThrowError(kStatusMissing);
        TResSpec picture = *icon;
        if (!picture.file && !picture.domain) picture.domain = BaseDomain();
        item.icon = static_cast<Sorvex::ISorvexIconModel*>(service->CreateIconModel(
            Sorvex::kSingleIconModel, &picture, nullptr, 0, Sorvex::IID_ISorvexIconModel));
        if (item.icon) {
            TPoint size;
            item.icon->GetSize(&size);
            const auto width = static_cast<int16_t>((size.x + 0x8000) >> 16);
            if (width > maxIconWidth) maxIconWidth = width;
        }
    }
    items.push_back(item);
}

void CWinRadioBar::SetItemState(int32_t index, int16_t state) {
    if (index < 1 || index > ItemCount()) return;
    int16_t next = static_cast<int16_t>(state & kStateMask);
    if (next == kStateMask) next = 0;
    TItem& item = items[static_cast<size_t>(index - 1)];
    if (item.itemState == next) return;
    item.itemState = next;
    if (CView* view = View()) view->InvalidateView(nullptr);
}

int16_t CWinRadioBar::ItemState(int32_t index) const {
    if (index < 1 || index > ItemCount()) return -1;
    return items[static_cast<size_t>(index - 1)].itemState;
}

Fixed CWinRadioBar::SegmentWidth() const {
    return IntToFixed(maxIconWidth + kSegmentPadding);
}

int32_t CWinRadioBar::ShownItem(int32_t segment) const {
    const int32_t first = segment * groupSize;
    for (int32_t i = first; i < first + groupSize && i < ItemCount(); ++i)
        if (items[static_cast<size_t>(i)].itemState & kStateMask) return i;
    return first;
}

int32_t CWinRadioBar::SegmentAt(const TPoint& where) const {
    CView* view = View();
    if (!view || where.y < 0 || where.y >= view->Size().y || where.x < 0) return -1;
    // The classic frame's left edge belongs to the first segment.
    const Fixed x = where.x - IntToFixed(kClassicFrame / 2);
    const int32_t s = x < 0 ? 0 : static_cast<int32_t>(x / SegmentWidth());
    return s < SegmentCount() ? s : -1;
}

int32_t CWinRadioBar::Choose(int32_t segment) {
    if (segment < 0 || segment >= SegmentCount()) return 0;
    int32_t chosen = ShownItem(segment);
    const int32_t first = segment * groupSize;
    if (groupSize > 1 && items[static_cast<size_t>(chosen)].itemState != 0)
        chosen = first + (chosen - first + 1) % groupSize;
    for (TItem& item : items)
        item.itemState = 0;
    items[static_cast<size_t>(chosen)].itemState = 1;
    if (CView* view = View()) view->InvalidateView(nullptr);
    if (target) {
        TempRef<ICommandPerform> hold(target);
        target->AddRef();
        target->Perform(View(), nullptr, static_cast<int16_t>(chosen + 1), 0);
    }
    return chosen + 1;
}

bool CWinRadioBar::DesiredSizeSelf(TLayoutPB* pb) {
    if (!pb) return true;
    CView* view = View();
    if (items.empty() && CObject::IsA(view, kCControlClassTag)) {
        // The bar's set-up fills the items.
        try {
            static_cast<CControl*>(view)->DoSetup(0);
        } catch (CException* x) {
            x->Release();
        }
    }
    if (pb->kindX != kLayoutPBFixed)
        pb->desired.x = SegmentCount() * SegmentWidth() + IntToFixed(kClassicFrame);
    if (pb->kindY != kLayoutPBFixed) {
        Fixed line = 0;
        if (CObject::IsA(view, kCControlClassTag)) {
            if (TStyleData* data = static_cast<CControl*>(view)->TextStyle()) {
                TCharStyleMetric metric;
                RStyle(data).CharStyleMetric(&metric);
                line = metric.values[kMetricHeight];
            }
        }
        pb->desired.y = (line + IntToFixed(kBarTextPadding) + 0xFFFF) & ~0xFFFF;
    }
    return true;
}

void CWinRadioBar::Draw(IFocus* focus, uint16_t pass) {
    if (!(pass & kRadioBarDrawPass)) return;
    if (!focus) ThrowError(kStatusMissing);
    CView* view = View();
    if (!view) return;
    const TRect bar(0, 0, view->Size().x, view->Size().y);
    DrawRect(focus, bar, kInkBtnFace, kFillPaint);
    DrawRect(focus, bar, kGrayInks[kFrameInk], kFillClosedFrame);
    const Fixed inset = IntToFixed(kClassicFrame / 2);
    TRect cell(inset, inset, inset + SegmentWidth(), bar.bottom - inset);
    for (int32_t s = 0; s < SegmentCount(); ++s) {
        const int32_t shown = ShownItem(s);
        bool lit = false;
        const int32_t first = s * groupSize;
        for (int32_t i = first; i < first + groupSize && i < ItemCount(); ++i) {
            const TItem& item = items[static_cast<size_t>(i)];
            if (item.itemState & kStateMask) lit = true;
            if (item.pressed) lit = !lit; // a press shows the opposite look
        }
        if (lit) {
            DrawRect(focus, cell, kGrayInks[0], kFillPaint);
            DrawRect(focus, cell, kGrayInks[kChosenInk], kFillClosedFrame);
        }
        if (s > 0) {
            const TRect line(cell.left, cell.top, cell.left + IntToFixed(1), cell.bottom);
            DrawRect(focus, line, kGrayInks[kSeparatorInk], kFillPaint);
        }
        if (Sorvex::ISorvexIconModel* icon = items[static_cast<size_t>(shown)].icon) {
            const TPoint centre((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
            icon->DrawAt(&centre, focus, Sorvex::kIconStateNormal);
        }
        cell.left = cell.right;
        cell.right += SegmentWidth();
    }
}

bool CWinRadioBar::DoHitTest(TViewHitTest* test, bool* isHit, bool*, bool* handled) {
    if (!test || test->message != kHitTestEveryView) return false;
    CView* view = View();
    const bool inside = view && test->point.x >= 0 && test->point.y >= 0 &&
                        test->point.x < view->Size().x && test->point.y < view->Size().y;
    if (isHit) *isHit = inside;
    if (!inside) return true;
    if (handled) *handled = true;
    hovered = static_cast<int16_t>(SegmentAt(test->point));
    if (test->rect) *test->rect = TRect(0, 0, view->Size().x, view->Size().y);
    return true;
}

int32_t CWinRadioBar::HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                                      uint8_t, int16_t, int32_t, CMouseCommand*,
                                      TEventData* event) {
    if (!(button & (1 | kTrackLeftButton))) return 0;
    CView* view = View();
    const int32_t segment = SegmentAt(where);
    if (!view || segment < 0) return 1;
    // The items may change while the mouse is tracked: the pressed one is found by its place.
    const size_t pressed = static_cast<size_t>(ShownItem(segment));
    const auto press = [&](bool on) {
        if (pressed < items.size()) items[pressed].pressed = on ? 1 : 0;
        view->InvalidateView(nullptr);
    };
    press(true);
    bool inside = true, chosen = false;
    try {
        TempRef<CMouseTracker> tracker(new CMouseTracker(
            view, kTrackLeftButton, where, static_cast<uint8_t>(modifiers), 0, event));
        tracker->NoAutoScrolling();
        for (;;) {
            const uint16_t changes = tracker->WaitForChange();
            if (changes & kTrackCancelled) break;
            if (changes & kTrackMoved) {
                const bool now = SegmentAt(tracker->CurrentPoint()) == segment;
                if (now != inside) {
                    inside = now;
                    press(inside);
                }
            }
            if (changes & (kTrackReleased | kTrackReleasedForever)) {
                chosen = inside;
                break;
            }
        }
    } catch (...) {
        press(false);
        throw;
    }
    press(false);
    if (chosen) Choose(segment);
    return 1;
}
