// A drawing view in a headless window and the application's queue, for tests of objects dragged
// out with the mouse: the gesture is posted as mouse messages to the window before the tool's
// mouse-down, the feedback goes to a stand-in overlay service, and what the tool posts is read
// from the queue.
#pragma once

#include "core/tests/program_registry.h"
#include "draw/tests/document_units.h"
#include "draw/tests/plain_focus_views.h"
#include "draw/tests/tools/overlay_stand_in.h"
#include "draw/tests/tools/rect_fixture.h"

#include "core/services/service_registry.h"
#include "core/tests/exception_expect.h"
#include "draw/drawings/draw_view.h"
#include "draw/tools/mouse_create.h"
#include "graphics/focus/focus_views.h"
#include "graphics/gdiplus/interactive_focus.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/tests/mouse/tracking_window.h"

#include <optional>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// A drawing view with a square grid of its own (none while the step is 0).
class TGridDrawView final : public CDrawView {
public:
    using CDrawView::CDrawView;
    using CDrawView::DoSelectorRectangle;
    using CDrawView::RotateObjects;
    TPoint MapToGrid(int32_t count, const TPoint* points, bool gridOnly) override {
        ++snaps;
        if (step == 0 || count != 1 || gridOnly)
            return CDrawView::MapToGrid(count, points, gridOnly);
        auto onGrid = [this](Fixed v) {
            return static_cast<Fixed>(std::lround(static_cast<double>(v) / step) * step) - v;
        };
        return TPoint(onGrid(points->x), onGrid(points->y));
    }
    // The focus the view hands out when asked for one (none while null).
    IFocus* CalcFocus(IFocus* start, uint16_t options) override {
        if (!given) return CDrawView::CalcFocus(start, options);
        given->AddRef();
        return given;
    }
    // The view's selection lives at this target when one is given.
    CContextTarget* TargetObject(uint16_t* flags) override {
        return target ? target : CDrawView::TargetObject(flags);
    }
    Fixed step = 0;
    int32_t snaps = 0;
    IFocus* given = nullptr;
    CContextTarget* target = nullptr;
};

class MouseCreate : public RectTools {
protected:
    void SetUp() override {
        RectTools::SetUp();
        main = new CThread(nullptr, kMainThreadPriority, 0);
        loom = new CLoom(main);
        main->Release();
        app = new CApplication;
        app->SetLoom(loom);
        app->MakeDispatchers();
        // A registry of the test's own, with the stand-in overlay service in it.
        ownRegistry.emplace();
        service = new XTestOverlayService(&log);
        host = std::make_unique<TTrackingWindow>(u"VorlanoMouseCreateTest", 300, 200);
        view = new TGridDrawView(contents);
        view->SetLocation({0, 0});
        view->SetSizeDirect({F(300), F(200)});
        host->window->AddSubView(view, nullptr, 0);
        gFocusViews = &views;
        focus = new Sorvex::Win::XGDIPlusInteractiveFocus(view, host->hwnd, nullptr, nullptr);
        units = std::make_unique<TDocumentUnits>(document);
    }
    void TearDown() override {
        units.reset();
        focus->Release();
        gFocusViews = formerViews;
        host.reset();
        view->Release();
        service->Release();
        ownRegistry.reset();
        app->MsgDispatcher()->FlushQueue();
        app->Release();
        loom->KillThreads();
        loom->Release();
        RectTools::TearDown();
    }

    void UseOverlayService() {
        TOwnServiceRegistry::Register(Sorvex::kViewOverlayServiceId, service);
    }
    void Post(uint32_t message, int32_t x, int32_t y, WPARAM w = 0) {
        PostMessageW(host->hwnd, message, w, At(x, y));
    }
    // The focus's references now (its own one included).
    int32_t FocusUses() {
        focus->AddRef();
        return focus->Release();
    }
    // The posted messages, in their order (the undo group's brackets left out).
    std::vector<TMsgQueueElement*> Posted() {
        std::vector<TMsgQueueElement*> out;
        for (TMsgQueueElement* e : Queued())
            if (e->kind == kElementMessage) out.push_back(e);
        return out;
    }
    std::vector<TMsgQueueElement*> Queued() {
        std::vector<TMsgQueueElement*> out;
        for (TMsgQueueElement* e = app->MsgDispatcher()->MainQueue()->First(); e;
             e = reinterpret_cast<TMsgQueueElement*>(e->link.next))
            out.push_back(e);
        return out;
    }
    // A drag in the focus fails with 0x80041018: the one overlay it made is removed and let
    // go, nothing is posted, and the focus keeps the references it had.
    void ExpectMissingAndReleased(CDrawContents* drawing, IFocus* on) {
        on->AddRef();
        const int32_t uses = on->Release();
        EXPECT_ERROR_STATUS(rectTool->MouseCreate(drawing, on, nullptr, kTrackLeftButton,
                                                  TPoint(F(10), F(10)), 0, false, nullptr),
                            kStatusMissing);
        EXPECT_EQ(log.made, 1);
        EXPECT_EQ(log.removed, 1);
        EXPECT_EQ(log.alive, 0);
        on->AddRef();
        EXPECT_EQ(on->Release(), uses);
        EXPECT_TRUE(Queued().empty());
    }
    int32_t Drag(CRectOrOvalDTool* tool, const TPoint& from, bool centred,
                 const TValue* parameters = nullptr) {
        return tool->MouseCreate(contents, focus, nullptr, kTrackLeftButton, from, 0, centred,
                                 parameters);
    }

    CThread* main = nullptr;
    CLoom* loom = nullptr;
    CApplication* app = nullptr;
    std::optional<TOwnServiceRegistry> ownRegistry;
    TOverlayLog log;
    XTestOverlayService* service = nullptr;
    std::unique_ptr<TTrackingWindow> host;
    TGridDrawView* view = nullptr;
    TPlainViews views;
    IFocusViews* formerViews = gFocusViews;
    Sorvex::Win::XGDIPlusInteractiveFocus* focus = nullptr;
    std::unique_ptr<TDocumentUnits> units;
};

} // namespace
