// The graph container's hits and clicks: the chart part under the mouse is found by drawing the
// chart into a hit-testing focus; a click becomes a change of the chart's selection (the first
// click on a value selects its series, a later single click the value itself, once the
// double-click time has passed without a second click); the highlight layer shows the marks of
// what is selected.
#include "extensions/Chartwork/views/graph_container.h"

#include "extensions/Chartwork/drawing/rotate_tracker.h"

#include "components/commands/mouse_command.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/numeric/platform_wrappers.h"
#include "core/services/service_registry.h"
#include "core/services/timer_service.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/symbol_drawer.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/views/chart_container.h"
#include "extensions/Chartwork/views/section_sizing.h"
#include "graphics/focus/focus_interfaces.h"
#include "runtime/application/application.h"
#include "runtime/application/modification_values.h"
#include "ui/views/view_hit_test.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// A hit on a shape's outline (not its inside).
constexpr int32_t kHitOnOutline = 0x04;
// The plot area takes clicks this far around it.
constexpr Fixed kPlotHitMargin = 4 << 16;
// What a tracking object answers when it leaves the click to the selection rule.
constexpr int32_t kTrackDeclined = 0x8000;
constexpr double kMillisecond = 0.001;

// Whether the token names a text of its own that is edited in place: an axis's title.
bool EditableTextPart(const TToken& token) {
    TGSel sel;
    return CObject::IsA(token.Object(), kCGScalerClassTag) && TGSel::From(token.PartCode(), &sel) &&
           sel.part == kCgTextPartTag && sel.subIndex == kAxisSubTitle;
}

// The plot rectangle in the view's own coordinates, grown by the margin.
TRect PlotHitArea(CGGraphContainer* view) {
    TRect plot;
    view->SizeInfo(kCgSizePlot, &plot);
    const TPoint size = view->Size();
    TRect area(plot.left, plot.top, plot.right + size.x, plot.bottom + size.y);
    area.Validate();
    // The margins the layout gave the axes' labels and titles take clicks too.
    if (TGViewCache* cache = view->ChartView() ? view->ChartView()->ViewCache() : nullptr) {
        const TGLayoutExtras& m = cache->extras;
        area.left -= m.marginLeft;
        area.top -= m.marginTop;
        area.right += m.marginRight;
        area.bottom += m.marginBottom;
        // A chart that keeps its proportions (a ternary triangle, a pie) fills only part of the
        // room the layout gave its plot and draws its labels and titles in the rest without
        // needing a margin: that room takes clicks as well.
        CGContents* contents = view->Contents();
        if (contents && !contents->FreePlacement() && !cache->graphContainerRect.Empty())
            area |= cache->graphContainerRect - view->Location();
    }
    area.Inset(-kPlotHitMargin);
    return area;
}

// Calls the graph container back when the double-click time has passed. The container stops the
// timer (and so lets this go) before it goes itself.
class XPendingClickTimer final : public Sorvex::ITimerFunction {
public:
    explicit XPendingClickTimer(CGGraphContainer* view) : view(view) {}
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_IVLUnknown || iid == IID_ITimerFunction) {
            AddRef();
            return this;
        }
        return nullptr;
    }
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override {
        const int32_t left = --refs;
        if (left == 0) delete this;
        return left;
    }
    void Fire(Sorvex::ITimer*) override {
        if (view) view->TimerFired();
    }

private:
    ~XPendingClickTimer() = default;
    CGGraphContainer* view;
    int32_t refs = 1;
};

} // namespace

// ---- hits ----

bool CGGraphContainer::HitTest(const TPoint& point, uint8_t, TToken* token) {
    if (!token || !contents) return false;
    token->Dispose();
    TempRef<IFocus> focus;
    focus.Attach(Focus(0));
    bool found = false;
    THitDescription hit;
    if (focus && !busy) {
        TempRef<Sorvex::IFocusHitTest> hits(focus.Get(), Sorvex::kIID_IFocusHitTest);
        TPoint at = point;
        hits->BeginHitTest(&at, nullptr, 0, 0);
        try {
            DoDraw(focus.Get());
            found = hits->HasHit();
        } catch (...) {
            hits->EndHitTest(nullptr, nullptr, nullptr);
            throw;
        }
        hits->EndHitTest(&hit, token, nullptr);
    }
    if (!found || !token->Object()) {
        token->SetToken(contents->SelObject(), nullptr);
        return true;
    }
    if (hit.part & kHitOnOutline) {
        // A hit on an outline names the frame of the part.
        TGSel sel;
        if (!TGSel::From(token->PartCode(), &sel)) sel = TGSel{};
        if (sel.part == 0 || sel.element == 0) {
            sel.element = kCgFramePart;
            TValue* code = sel.NewValue();
            token->SetPartCode(code);
            code->Release();
        }
    }
    return true;
}

int32_t CGGraphContainer::HitToToken(TMessage*, const TValue* value, TToken* token) {
    if (value && token) *static_cast<TValue*>(token) = *value;
    return 0;
}

bool CGGraphContainer::DoHitTest(TViewHitTest* test, bool* hit, bool*) {
    if (!test) return false;
    const TRect area = PlotHitArea(this);
    const bool inside = area.Contains(test->point);
    if (!inside || !test->message || busy) return inside;
    if (test->rect) *test->rect = area;
    const uint32_t tool = test->tool ? test->tool->identity : 0;
    switch (test->message) {
    case kHitTestMouseDown:
        // The plot area always takes the mouse.
        *hit = true;
        if (test->tool && (tool == kCgCommandSizing || tool == kCgCommandRotation ||
                           tool == kCgCommandWholeChart))
            test->tool->accepted = true;
        break;
    case kHitTestEveryView: {
        *hit = true;
        if (test->result) {
            TToken found;
            if (HitTest(test->point, test->modifiers, &found)) {
                *test->result = found;
                test->unchanged = 0;
            }
        }
        if (test->tool && (tool == kCgCommandWholeChart || tool == kCgCommandRotation))
            test->tool->accepted = true;
        if (test->tool && tool == kCgCommandSizing) {
            // Over a handle of the plot area the cursor tells that it sizes.
            TPoint at = test->point;
            at.x += Location().x;
            at.y += Location().y;
            if (GetHandleHit(at, nullptr) > 0) {
                TValue cursor(kTypeCursorTag, kCursorOnSizeHandle);
                test->tool->answer = cursor;
                if (test->result) {
                    if (test->result->Type() != kTypeCursorTag ||
                        test->result->payload != kCursorOnSizeHandle)
                        test->unchanged = 0;
                    *test->result = cursor;
                }
            } else {
                test->tool->accepted = true;
            }
        }
        break;
    }
    default:
        return CView::DoHitTest(test, hit, nullptr) || inside;
    }
    return inside;
}

// ---- clicks ----

int32_t CGGraphContainer::HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                                          uint8_t clicks, int16_t part, int32_t extra,
                                          CMouseCommand* tool, TEventData* event) {
    AddRef(); // the view lives through the click, whatever the selection does
    TempRef<CGGraphContainer> hold(this);
    if (!contents) return 1;
    CGModuleDocument::StopEditOnClick(contents);
    const auto command = static_cast<uint32_t>(extra);
    const bool sizing = command == kCgCommandSizing;
    const bool rotation = command == kCgCommandRotation;
    const bool whole = command == kCgCommandWholeChart;
    TempRef<IFocus> focus;
    focus.Attach(Focus(0));
    if (!focus) return 1;
    // The chart's selection for the chart view, the window's from now on.
    if (chartView) chartView->AquireSel(kAquireSelMake);
    CGSelection* selection = contents->GetSelection(1, nullptr);
    if (!selection) return 1;
    selection->AddRef();
    TempRef<CGSelection> holdSelection(selection);
    const auto mods = static_cast<uint8_t>(modifiers);

    // 1. The token of the part under the point.
    TToken token;
    bool hitSomething = false;
    if (whole) {
        token.SetToken(contents->SelObject(), nullptr);
    } else {
        HitTest(where, mods, &token);
        hitSomething = token.Object() && token.Object() != contents->SelObject();
        if (sizing) {
            CGSelObject* object = CGSelObject::OfToken(token);
            TToken probe = token;
            if (!object || !object->SelTokenForNext(kSelMoveSingleValue, probe.PartCode(), &probe))
                token.SetToken(contents->SelObject(), nullptr);
        }
    }
    if (CGSelObject* object = CGSelObject::OfToken(token))
        object->SelTokenForNext(kSelMoveObject, token.PartCode(), &token);
    const int16_t count = (sizing || rotation || whole) ? 1 : clicks;
    const bool context = (button & kCgButtonsContext) != 0;

    // 2. The chart type, or a rotation, may track the mouse itself.
    // The chart type first (a pie pulls its segments out), then the part's own object (a
    // series moves its value labels); a press they decline, or a drag that moved nothing,
    // goes on as a click.
    bool tracked = false;
    if (!command && hitSomething && !context) {
        CGSelObject* object = CGSelObject::OfToken(token);
        CGType* type = contents->GetType();
        int32_t status = 0;
        if (type && static_cast<CGSelObject*>(type) != object)
            tracked = type->WantToTrack(this, focus.Get(), &token, where, contents, mods, count,
                                        &status, nullptr, 0, 1) &&
                      status != kTrackDeclined;
        status = 0;
        if (!tracked && object)
            tracked = object->WantToTrack(this, focus.Get(), &token, where, contents, mods, count,
                                          &status, nullptr, 0, 1) &&
                      status != kTrackDeclined;
    }
    // A 3D chart turns when it is dragged in the rotation mode, or from a point that hits no
    // part of it (a press the window system reported, so that the drag has a button to follow).
    if ((rotation || (event && !hitSomething && !sizing && !whole)) && !tracked && !context)
        tracked = RotateHelp(where, mods, count, event);

    if (!tracked) {
        // 3. The click key: on a selected part, on one not selected, inside a selected object.
        uint32_t key = kCgClickOnSelected;
        if (!selection->IndexOfToken(token)) {
            key = kCgClickOnUnselected;
            CGSelObject* object = CGSelObject::OfToken(token);
            TToken outer = token;
            if (object && object->SelTokenForNext(kSelMoveWiden, outer.PartCode(), &outer)) {
                const int32_t at = selection->IndexOfToken(outer);
                if (at > 0 && (mods != 0 || selection->Tokens().size() == 1))
                    key = kCgClickInsideSelected;
                int32_t status = 0;
                if (sizing &&
                    object->WantToTrack(this, focus.Get(), &outer, where, contents, mods, count,
                                        &status, &token, static_cast<uint32_t>(modifiers),
                                        static_cast<uint8_t>(button)) &&
                    status != kTrackDeclined) {
                    tracked = true;
                } else if (sizing) {
                    token = outer;
                    key = kCgClickOnSelected;
                } else {
                    object->SelTokenForNext(kSelMoveClicked, token.PartCode(), &token);
                }
                // The first click on a value selects its series.
                if (at == 0) token = outer;
            }
        }
        const std::vector<uint32_t> entries = ModificationValues(key, mods, count);
        if (!tracked && !(context && key == kCgClickInsideSelected)) {
            if (count > 1 && (button & kCgButtonMain)) {
                // 4. A double click: its action, and no waiting click.
                DropPendingClick();
                CGSelObject* object = CGSelObject::OfToken(token);
                if (!object) object = contents->SelObject();
                if (object) object->DoubleClickAction(this, selection);
            } else {
                // 5. A single click inside a selected object waits for the double-click time
                // (unless only single values are selected, or the click is modified).
                if (key == kCgClickInsideSelected && timer) {
                    DropPendingClick();
                } else if (key == kCgClickInsideSelected && !selection->OnlySingleValues() &&
                           mods == 0 && count == 1) {
                    DropPendingClick();
                    pending = new TPendingClick;
                    selection->AddRef();
                    pending->selection = selection;
                    pending->token = new TToken(token);
                    pending->count =
                        static_cast<int16_t>(std::min<size_t>(entries.size(), kCgPendingEntries));
                    std::copy_n(entries.begin(), pending->count, pending->entries);
                    if (!timerService) {
                        TempRef<ISorvexServiceRegistry> registry(
                            static_cast<ISorvexServiceRegistry*>(
                                AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
                        if (registry)
                            timerService = static_cast<Sorvex::ITimerService*>(
                                registry->AcquireService(kTimerServiceId, IID_ITimerService));
                        if (!timerService) {
                            DropPendingClick();
                            ThrowError(kStatusMissing);
                        }
                    }
                    auto* function = new XPendingClickTimer(this);
                    timer = timerService->CreateOneShotTimer(VHDoubleClickTicks() * kMillisecond,
                                                             function, IID_ITimer);
                    function->Release();
                    return 1;
                }
                // A click on a text part that is the whole selection edits it in place.
                if (key == kCgClickOnSelected && selection->Tokens().size() == 1 &&
                    EditableTextPart(token) &&
                    std::find(entries.begin(), entries.end(), kCgEntryCycle) == entries.end()) {
                    if (CGSelObject* object = CGSelObject::OfToken(token))
                        object->StartEditSession(this, token.PartCode(), focus.Get());
                } else {
                    CGContainer::ApplyClickToSelection(
                        selection, &token, static_cast<int16_t>(entries.size()), entries.data());
                }
            }
        }
    }
    // 6. Under the sizing command, unless a part tracked the mouse itself, the plot area is
    // moved or sized with its handles.
    if (sizing && !tracked && !context) {
        bool partTracked = false;
        if (CGSelObject* object = CGSelObject::OfToken(token))
            partTracked = object->WantToTrack(
                this, focus.Get(), &token, where, contents, mods, count, nullptr, &token,
                static_cast<uint32_t>(modifiers), static_cast<uint8_t>(button));
        if (!partTracked)
            CUserSizeableView::HandleMouseDown(button, where, modifiers, 1, part, extra, tool,
                                               event);
    }
    // 7. A context click shows the selection's menu at the point.
    if (context) selection->DoContextMenu(this, where, static_cast<uint16_t>(button));
    return 1;
}

bool CGGraphContainer::RotateHelp(const TPoint& point, uint8_t modifiers, int16_t clicks,
                                  TEventData* event) {
    if (!contents || !(contents->DisplayFlags() & (kDisplay3DOneLayer | kDisplay3D))) return false;
    TempRef<IFocus> focus;
    focus.Attach(Focus(0));
    if (!focus) return false;
    TGRotateTracker tracker;
    tracker.Setup(focus.Get(), contents, contents, point, this, kCgRotateInDocument, nullptr);
    const uint16_t answer = tracker.Track(point, modifiers, clicks, event);
    const bool moved = tracker.moved;
    tracker.Finish();
    // A drag that turned the chart consumed the click; a click that never moved selects.
    return answer == kCgRotateDone && moved;
}

void CGGraphContainer::TimerFired() {
    if (pending && timer) {
        TPendingClick* click = pending;
        pending = nullptr;
        CGContainer::ApplyClickToSelection(click->selection, click->token, click->count,
                                           click->entries);
        if (click->selection) click->selection->Release();
        if (click->token) click->token->Release();
        delete click;
    }
    DropPendingClick();
}

void CGGraphContainer::DropPendingClick() {
    if (timer) {
        timer->Invalidate();
        timer->Release();
        timer = nullptr;
    }
    if (!pending) return;
    if (pending->selection) pending->selection->Release();
    if (pending->token) pending->token->Release();
    delete pending;
    pending = nullptr;
}

// ---- the highlight layer ----

void CGGraphContainer::DrawHiliteLayer(IFocus* focus) {
    CGSelection* selection = contents ? contents->GetSelection(0, nullptr) : nullptr;
    if (!focus || !selection || selection->HiliteHidden() || selection->Tokens().empty()) return;
    std::unique_ptr<CGFocus> chart(AcquireChartFocus(focus));
    if (!chart) return;
    const uint16_t state = chart->ViewCache()->StateFlags();
    if (!(state & kCacheValid) || !(state & kCacheDrew)) return;
    TGShowHilitePB pb;
    pb.selection = selection;
    pb.focus = focus;
    pb.view = chartView;
    pb.which = kCgHiliteGraph;
    pb.hiliteKind = kCgHiliteOpaque;
    pb.chartFocus = chart.get();
    selection->DrawHilites(&pb);
    // While the chart sizes, the whole chart selected shows the plot area's handles.
    CgDrawSectionHandles(this, contents, contents->SelObject(), focus);
}
