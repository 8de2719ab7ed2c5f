// The zero-point drags of the standard ruler controller, driven by mouse messages posted to a
// headless window: the released zero goes through the application's dispatcher to the window's
// zero-point properties and from there to the controller, as in a component's window, and each
// drag is one undo step of the window.
#include "core/tests/program_registry.h"
#include "ui/panes/std_ruler_controller.h"

#include "runtime/tests/dispatch_fixture.h"

#include "components/styles/ruler_desc.h"
#include "components/tests/styles/style_cluster_fixture.h"
#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/tests/exception_expect.h"
#include "ui/views/view_hit_test.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/services/service_registry.h"
#include "graphics/shapes/shape.h"
#include "core/tests/test_domain_list.h"
#include "graphics/values/point_to_pixel.h"
#include "host/messages/message_numbers.h"
#include "host/input/keyboard_state.h"
#include "host/input/virtual_keys.h"
#include "host/window/window_calls.h"
#include "runtime/application/undo/undo_behavior.h"
#include "ui/component_views/window_content.h"
#include "ui/panes/mivo_scroll_container.h"
#include "ui/panes/mivo_scrollables_container.h"
#include "ui/rulers/ruler.h"
#include "ui/rulers/ruler_setting.h"
#include "ui/scrolling/scroll_synchronizer.h"
#include "ui/tests/mouse/tracking_window.h"
#include "ui/tests/recording_focus.h"
#include "ui/views/view_interfaces.h"
#include "ui/views/view_overlay_interfaces.h"
#include "ui/views/container.h"

#include <optional>
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace std_ruler_drag_test {

constexpr Fixed FT(int32_t v) {
    return static_cast<Fixed>(v) << 16;
}

// The window, the view holding the panes (its size), and the breadth of rulers and corner.
constexpr int32_t kWidth = 300, kHeight = 200, kBand = 20;

LPARAM At(int32_t x, int32_t y) {
    return static_cast<LPARAM>((static_cast<uint32_t>(y) << 16) |
                               (static_cast<uint32_t>(x) & 0xFFFF));
}

// The window's drawing surface: the drags run in a focus of it.
class TZeroSurface final : public ISorvexViewFocus {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid != IID_ISorvexViewFocus) return nullptr;
        AddRef();
        return this;
    }
    int32_t AddRef() override { return 1; } // lives in the window
    int32_t Release() override { return 1; }
    bool IsFocusRoot() override { return true; }
    IFocus* CreateFocus(uint16_t) override {
        return new TRecordingFocus(TRect(0, 0, FT(kWidth), FT(kHeight)));
    }
    void ResetFocus(IFocus* focus, uint16_t) override {
        static_cast<TRecordingFocus*>(focus)->Reset(TRect(0, 0, FT(kWidth), FT(kHeight)));
    }
    void SetInvalidated(bool) override {}
    bool Invalidated() override { return false; }
    void SubViewNeedsUISupport(CView*) override {}
    bool MoveForScrolling(CView*, int32_t, int32_t) override { return false; }
};

// A window whose ruler properties are its ruler controller's, as a component window passes them
// on through its content; it counts the sets that reach it.
class CZeroWindow : public CWindow {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    // A message about a guide that reached the window: its tag, its direct object's part, and
    // the position its target names.
    struct TGuidePost {
        uint32_t tag;
        int32_t guide;
        int32_t position;
    };
    std::vector<TGuidePost> guidePosts;
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_ISorvexViewFocus) return surface.AcquireInterface(iid);
        return CWindow::AcquireInterface(iid);
    }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kPropDocument && out && shownDocument) {
            out->AddToList(shownDocument, kTypeObjectPtr, false);
            return 0;
        }
        const int32_t status =
            rulers ? rulers->GetProperty(tag, out, parameter, flag) : kStatusRefused;
        return status == kStatusRefused ? CWindow::GetProperty(tag, out, parameter, flag) : status;
    }
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        const int32_t status = rulers ? rulers->SetProperty(tag, value, parameter) : kStatusRefused;
        if (status == kStatusRefused) return CWindow::SetProperty(tag, value, parameter);
        ++sets;
        return status;
    }
    XMivoStdRulerController* rulers = nullptr; // not counted
    CObject* shownDocument = nullptr;          // the window's document, when it answers one
    int sets = 0;
    TZeroSurface surface;
};

// The messages a guide drag posts.
constexpr uint32_t kMsgMoveGuide = 0x7D0D4, kMsgCopyGuide = 0x7D0F4, kMsgDeleteGuide = 0x7D064;
constexpr uint32_t kMsgCreateGuide = 0x7D034;
constexpr uint32_t kElemGuideTarget = 0x7D037, kElemGuideClass = 0x7D047;
constexpr uint32_t kElemPosition = 0x7D017;
constexpr uint32_t kHitTestGuideHolder = 0x1452867;

int32_t PartOf(TMessage* message, uint32_t element) {
    TempRef<TValue> value(message->LookupElement(element));
    if (!value || !TToken::IsToken(value.Get())) return -1;
    const TValue* part = static_cast<const TToken*>(value.Get())->PartCode();
    return part ? static_cast<int32_t>(part->payload) : -1;
}

uintptr_t RecordGuidePost(CZeroWindow* self, TMessage* message) {
    self->guidePosts.push_back({message->MessageTag(), PartOf(message, kElemDirectObject),
                                PartOf(message, kElemGuideTarget)});
    return 0;
}

TClass CZeroWindow::sClass(0x7A5F142, kCWindowClassTag, 0, &CZeroWindow::RegisterClass);
void CZeroWindow::RegisterClass() {
    for (uint32_t tag : {kMsgMoveGuide, kMsgCopyGuide, kMsgDeleteGuide})
        RegisterMessageMethod(&sClass, tag, &RecordGuidePost);
}

// A view of the content that holds guides: it answers the guide hit test with itself as the
// selection, and keeps the guides it is asked to make (element class, position).
class CGuideHolder : public CView {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override {
        const bool inside = CView::DoHitTest(test, hit, goOn);
        if (inside && test->message == kHitTestGuideHolder) {
            *hit = true;
            if (test->result) test->result->AddToList(this, kTypeObjectPtr, false);
        }
        return inside;
    }
    std::vector<std::pair<uint32_t, int32_t>> made;
};

uintptr_t MakeGuide(CGuideHolder* self, TMessage* message) {
    TempRef<TValue> kind(message->LookupElement(kElemGuideClass));
    TempRef<TValue> position(message->LookupElement(kElemPosition));
    self->made.push_back(
        {kind ? kind->GetTag() : 0u, position ? static_cast<int32_t>(position->payload) : -1});
    return 0;
}

TClass CGuideHolder::sClass(0x7A5F242, kCViewClassTag, 0, &CGuideHolder::RegisterClass);
void CGuideHolder::RegisterClass() {
    RegisterMessageMethod(&sClass, kMsgCreateGuide, &MakeGuide);
}

// The pane's parts: its rulers registered with the controller, a content view holding a
// guide-holding view, and the controller as the view controller.
class XPaneFactory final
    : public Sorvex::XBase<Sorvex::TInterfaceList<IVLWindowContentViewFactory>> {
public:
    explicit XPaneFactory(XMivoStdRulerController* controller_) : controller(controller_) {}
    CView* CreateRuler(CView*, int32_t axis) override {
        return new CRuler(nullptr, static_cast<IVLRulerController*>(controller), axis);
    }
    CView* CreateRulerCorner(CView*) override { return nullptr; }
    CView* CreateBarView(CView*, int32_t) override { return nullptr; }
    CView* CreateContentView(CView*) override {
        auto* content = new CContainer;
        holder = new CGuideHolder;
        content->AddSubView(holder, nullptr, 0);
        holder->Release(); // the content's
        return content;
    }
    IVLUnknown* AcquireScrollSynchronizer(CView*, int32_t, const TGUID&) override {
        return nullptr;
    }
    IVLUnknown* AcquireViewController(const TGUID& iid) override {
        return static_cast<IVLRulerController*>(controller)->AcquireInterface(iid);
    }
    XMivoStdRulerController* controller; // not counted
    CGuideHolder* holder = nullptr;      // the content's
};

// The scroll position of one axis, as the test sets it.
class XFixedSynchronizer final
    : public Sorvex::XBase<Sorvex::TInterfaceList<IVLScrollSynchronizer>> {
public:
    void AddScroller(CView*) override {}
    void SetRuler(CObject*, bool) override {}
    void AttachBarView(CView*) override {}
    void AttachScrollbar(IVLUnknown*) override {}
    bool CopyPosition(IVLScrollSynchronizer*) override { return false; }
    double PositionInPoints() override { return position; }
    double position = 0;
};

// Point-to-pixel factors for a scope.
class TScaleScope {
public:
    TScaleScope(Fixed x, Fixed y) : old(gPointToPixel) { gPointToPixel = {x, y}; }
    ~TScaleScope() { gPointToPixel = old; }
    TScaleScope(const TScaleScope&) = delete;
    TScaleScope& operator=(const TScaleScope&) = delete;

private:
    TCPoint old;
};

// A headless window holding the panes' view: the corner at its top left, a horizontal ruler
// along its top and a vertical one down its left side, all registered with the controller,
// which runs its drags in the panes' view. The window keeps an undo history.
class StdRulerDragTest : public StyleClusterTest {
protected:
    // The document's ruler descriptions, shown for a test: the document and its window let go
    // of them when the test ends, also when an assertion ends it early.
    struct TDescriptionsShown {
        StdRulerDragTest* test;
        CRulerDescList* descs;
        ~TDescriptionsShown() {
            test->window->shownDocument = nullptr;
            descs->ForgetDocument(test->document);
            test->document->SetRulerDescListItem(RClusterItem());
        }
    };
    void SetUp() override {
        StyleClusterTest::SetUp();
        app = MakeDispatchProgram(&main, &loom);
        dispatcher = app->MsgDispatcher();
        window = new CZeroWindow;
        host = std::make_unique<TTrackingWindow>(u"VorlanoRulerDragTest", kWidth, kHeight, window);
        panes = new CContainer;
        panes->SetSizeDirect({FT(kWidth), FT(kHeight)});
        window->AddSubView(panes, nullptr, 0);
        panes->SetVisibleOnScreen(true);
        void* out = nullptr;
        controller =
            CreateMivoStdRulerController(nullptr, IID_IVLRulerController, &out, document, panes, 0);
        ASSERT_TRUE(controller);
        window->rulers = controller;
        IVLUnknown* unknown = static_cast<IVLRulerController*>(controller);
        corner = new CRulerSetting(nullptr, unknown, nullptr);
        corner->SetSizeDirect({FT(kBand), FT(kBand)});
        panes->AddSubView(corner, nullptr, 0);
        horizontal = new CRuler(nullptr, unknown, kRulerHorizontal);
        horizontal->SetLocation({FT(kBand), 0});
        horizontal->SetSizeDirect({FT(kWidth - kBand), FT(kBand)});
        panes->AddSubView(horizontal, nullptr, 0);
        vertical = new CRuler(nullptr, unknown, kRulerVertical);
        vertical->SetLocation({0, FT(kBand)});
        vertical->SetSizeDirect({FT(kBand), FT(kHeight - kBand)});
        panes->AddSubView(vertical, nullptr, 0);
        undo = new CUndoBehavior;
        window->AttachBehavior(undo);
        dispatcher->Start();
    }
    void TearDown() override {
        if (undo) {
            undo->KillUndo();
            undo->Remove();
            undo->Release();
        }
        window->rulers = nullptr;
        host.reset();
        for (CView* v : {static_cast<CView*>(corner), static_cast<CView*>(horizontal),
                         static_cast<CView*>(vertical), static_cast<CView*>(panes)})
            if (v) v->Release();
        if (controller) static_cast<IVLRulerController*>(controller)->Release();
        loom->KillThreads();
        app->Release();
        loom->Release();
        StyleClusterTest::TearDown();
    }

    // Presses in `from` at `where` (its own coordinates), moves through `path` and releases at
    // its last point (window coordinates), then lets the posted changes run.
    void Drag(CView* from, TPoint where, bool h, bool v,
              const std::vector<std::pair<int32_t, int32_t>>& path) {
        for (const auto& [x, y] : path)
            PostMessageW(host->hwnd, kWMMouseMove, 0, At(x, y));
        PostMessageW(host->hwnd, kWMLButtonUp, 0, At(path.back().first, path.back().second));
        controller->TrackZeros(from, where, h, v);
        host->Drain();
        ASSERT_TRUE(SettleDispatcher(dispatcher, main, loom));
    }
    std::pair<int32_t, int32_t> Zeros() const {
        return {controller->ZeroPoint(kRulerHorizontal), controller->ZeroPoint(kRulerVertical)};
    }

    TEnglishProgramResources resources;
    CMainThread* main = nullptr;
    CLoom* loom = nullptr;
    CApplication* app = nullptr;
    CMsgDispatcher* dispatcher = nullptr;
    std::unique_ptr<TTrackingWindow> host;
    CZeroWindow* window = nullptr; // the host's
    CContainer* panes = nullptr;
    XMivoStdRulerController* controller = nullptr;
    CRulerSetting* corner = nullptr;
    CRuler* horizontal = nullptr;
    CRuler* vertical = nullptr;
    CUndoBehavior* undo = nullptr;
};

// Where a drag of the zero points ends, and which zero points it leaves (in points; every case
// starts from zero points of 7, which stay where the drag is not taken).
TEST_F(StdRulerDragTest, AReleasedZeroIsTakenOnlyWhereItsLineShows) {
    constexpr int32_t kKept = 7;
    const struct {
        const char* what;
        bool fromCorner;
        bool h, v;
        std::vector<std::pair<int32_t, int32_t>> path;
        int32_t zeroH, zeroV;
        int sets;
    } cases[] = {
        // From the corner, inside the view: both zero points move.
        {"both inside", true, true, true, {{60, 60}, {120, 90}}, 100, 70, 2},
        // Released 15 units past the bottom edge: the vertical zero is dropped, the horizontal
        // one is set.
        {"both just below", true, true, true, {{60, 60}, {100, kHeight + 15}}, 80, kKept, 1},
        // Only the horizontal zero, left of the corner: it clamps at the corner's width.
        {"left of the corner", false, true, false, {{60, 10}, {5, 10}}, 0, kKept, 1},
        // Only the horizontal zero, more than 20 units below or above the view: nothing.
        {"far below", false, true, false, {{60, 10}, {150, kHeight + 25}}, kKept, kKept, 0},
        {"far above", false, true, false, {{60, 10}, {150, -25}}, kKept, kKept, 0},
        // Within the 20 units below, the horizontal zero alone still counts.
        {"just below", false, true, false, {{60, 10}, {150, kHeight + 18}}, 130, kKept, 1},
        // Only the vertical zero, below the view: it clamps at the view's height.
        {"vertical below",
         false,
         false,
         true,
         {{10, 60}, {10, kHeight + 50}},
         kKept,
         kHeight - kBand,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TValue kept(kTypeFixed, static_cast<uintptr_t>(FT(kKept)));
        controller->SetProperty(kPropRulerZeroH, &kept, nullptr);
        controller->SetProperty(kPropRulerZeroV, &kept, nullptr);
        window->sets = 0;
        CView* from = c.fromCorner ? static_cast<CView*>(corner)
                                   : static_cast<CView*>(c.h ? horizontal : vertical);
        TPoint where(FT(10), FT(10));
        if (!c.fromCorner) where = c.h ? TPoint(FT(40), FT(10)) : TPoint(FT(10), FT(40));
        Drag(from, where, c.h, c.v, c.path);
        EXPECT_EQ(window->sets, c.sets);
        EXPECT_EQ(Zeros(), std::make_pair(FT(c.zeroH), FT(c.zeroV)));
    }
}

// A window laid out in pixels: the release is measured in pixels and the zero point is kept in
// points.
TEST_F(StdRulerDragTest, AZeroDraggedOnAPixelRulerIsStoredInPoints) {
    TScaleScope scale(FT(2), FT(2));
    window->SetCoordUnit(CView::kUnitPixels);
    ASSERT_EQ(horizontal->CoordUnit(), CView::kUnitPixels);
    Drag(horizontal, TPoint(FT(40), FT(10)), true, false, {{60, 10}, {100, 10}});
    EXPECT_EQ(controller->ZeroPoint(kRulerHorizontal), FT(40)) << "80 pixels at two a point";
}

// On a scrolled ruler the zero lies as much further on as the ruler is scrolled.
TEST_F(StdRulerDragTest, AZeroDraggedOnAScrolledRulerCountsTheScrolledDistance) {
    TempRef<XFixedSynchronizer> synchronizer(new XFixedSynchronizer);
    synchronizer->position = 50;
    horizontal->SetScrollSynchronizer(static_cast<IVLScrollSynchronizer*>(synchronizer.Get()));
    Drag(horizontal, TPoint(FT(40), FT(10)), true, false, {{60, 10}, {100, 10}});
    horizontal->SetScrollSynchronizer(nullptr);
    EXPECT_EQ(controller->ZeroPoint(kRulerHorizontal), FT(80 + 50));
}

// Each drag is one undo step of the window, both zero points of a corner drag together.
TEST_F(StdRulerDragTest, EachDragIsOneUndoStepUndoneAndRedone) {
    Drag(corner, TPoint(FT(10), FT(10)), true, true, {{60, 60}, {120, 90}});
    ASSERT_EQ(Zeros(), std::make_pair(FT(100), FT(70)));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(undo->CanUndo());
        undo->Undo();
        EXPECT_EQ(Zeros(), std::make_pair(0, 0)) << "both zero points in one step";
        EXPECT_FALSE(undo->CanUndo());
        ASSERT_TRUE(undo->CanRedo());
        undo->Redo();
        EXPECT_EQ(Zeros(), std::make_pair(FT(100), FT(70)));
    }
    // The next drag is the step that is undone.
    Drag(horizontal, TPoint(FT(40), FT(10)), true, false, {{60, 10}, {50, 10}});
    ASSERT_EQ(Zeros(), std::make_pair(FT(30), FT(70)));
    undo->Undo();
    EXPECT_EQ(Zeros(), std::make_pair(FT(100), FT(70)));
    undo->Redo();
    EXPECT_EQ(Zeros(), std::make_pair(FT(30), FT(70)));
}

// A press that the mouse leaves with the other button ends the drag without a change.
TEST_F(StdRulerDragTest, ACancelledDragChangesNothing) {
    PostMessageW(host->hwnd, kWMMouseMove, 0, At(120, 90));
    PostMessageW(host->hwnd, kWMRButtonDown, 0, At(120, 90));
    controller->TrackZeros(corner, TPoint(FT(10), FT(10)), true, true);
    host->Drain();
    ASSERT_TRUE(SettleDispatcher(dispatcher, main, loom));
    EXPECT_EQ(window->sets, 0);
    EXPECT_EQ(Zeros(), std::make_pair(0, 0));
    EXPECT_FALSE(undo->CanUndo());
}

// A pane in the window: its rulers along the top (from 20 on) and the left (from 20 down), its
// content view from (20, 20) on, and in it a guide-holding view at (50, 50) - (150, 130).
class StdRulerGuideTest : public StdRulerDragTest {
protected:
    void SetUp() override {
        StdRulerDragTest::SetUp();
        factory = new XPaneFactory(controller);
        pane = new CMivoScrollContainer(nullptr, static_cast<IVLWindowContentViewFactory*>(factory),
                                        0);
        pane->SetSizeDirect({FT(kWidth), FT(kHeight)});
        panes->AddSubView(pane, nullptr, 0);
        CMivoScrollablesContainer* scrollables = pane->Scrollables();
        ASSERT_NE(scrollables, nullptr);
        scrollables->SetLocation({0, 0});
        scrollables->SetSizeDirect({FT(kWidth), FT(kHeight)});
        content = scrollables->ContentView();
        ASSERT_NE(content, nullptr);
        content->SetLocation({FT(kBand), FT(kBand)});
        content->SetSizeDirect({FT(kWidth - kBand), FT(kHeight - kBand)});
        factory->holder->SetLocation({FT(50), FT(50)});
        factory->holder->SetSizeDirect({FT(100), FT(80)});
        ruler = scrollables->Ruler(kRulerHorizontal);
        ASSERT_NE(ruler, nullptr);
        ruler->SetLocation({FT(kBand), 0});
        ruler->SetSizeDirect({FT(kWidth - kBand), FT(kBand)});
    }
    void TearDown() override {
        if (pane) {
            panes->RemoveSubView(pane, 0);
            pane->Release();
        }
        if (factory) static_cast<IVLWindowContentViewFactory*>(factory)->Release();
        StdRulerDragTest::TearDown();
    }
    // Presses on the horizontal ruler, moves through `path` and releases (or cancels) at its
    // last point (window coordinates); answers TrackGuide's answer.
    bool DragGuide(TValue* guide, const std::vector<std::pair<int32_t, int32_t>>& path,
                   uint8_t modifiers = 0, bool cancel = false) {
        const WPARAM keys = modifiers ? kMKControl : 0;
        for (const auto& [x, y] : path)
            PostMessageW(host->hwnd, kWMMouseMove, keys, At(x, y));
        PostMessageW(host->hwnd, cancel ? kWMRButtonDown : kWMLButtonUp, keys,
                     At(path.back().first, path.back().second));
        const bool answer = controller->TrackGuide(guide, ruler, TPoint(FT(40), FT(10)), modifiers,
                                                   1, kRulerHorizontal);
        host->Drain();
        EXPECT_TRUE(SettleDispatcher(dispatcher, main, loom));
        return answer;
    }

    XPaneFactory* factory = nullptr;
    CMivoScrollContainer* pane = nullptr;
    CView* content = nullptr;
    CRuler* ruler = nullptr;
};

// A new guide from the ruler released over the guide-holding view is made there, at the
// position in the content view; released elsewhere it makes nothing.
TEST_F(StdRulerGuideTest, ANewGuideIsMadeWhereAGuideHoldingViewIsReleasedOver) {
    EXPECT_TRUE(DragGuide(nullptr, {{60, 40}, {120, 100}}));
    ASSERT_EQ(factory->holder->made.size(), 1u);
    EXPECT_EQ(factory->holder->made[0].first, 0x147D842u) << "a horizontal guide";
    EXPECT_EQ(factory->holder->made[0].second, FT(100 - kBand));
    EXPECT_TRUE(DragGuide(nullptr, {{60, 40}, {250, 180}}));
    EXPECT_EQ(factory->holder->made.size(), 1u) << "nothing made outside the view";
    EXPECT_TRUE(window->guidePosts.empty());
}

// An existing guide: moved onto the view it is posted as a move to the selection's position;
// dragged out of every guide-holding view it is deleted.
TEST_F(StdRulerGuideTest, AnExistingGuideIsMovedCopiedOrDeleted) {
    TempRef<TValue> part(new TValue(kTypeInt32, 7u));
    TToken guide(factory->holder, part.Get());
    const struct {
        const char* what;
        std::pair<int32_t, int32_t> to;
        uint8_t modifiers;
        uint32_t tag;
        int32_t position;
    } cases[] = {
        {"moved", {120, 110}, 0, kMsgMoveGuide, FT(110 - kBand)},
        {"copied with Control held", {120, 110}, kModifierControl, kMsgCopyGuide, FT(110 - kBand)},
        {"out of the view", {250, 180}, 0, kMsgDeleteGuide, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        window->guidePosts.clear();
        // The keys held as the keyboard reports them, and as the mouse messages carry them.
        SetHostModifierKeys(c.modifiers);
        EXPECT_TRUE(DragGuide(&guide, {{60, 40}, c.to}, c.modifiers));
        SetHostModifierKeys(0);
        ASSERT_EQ(window->guidePosts.size(), 1u);
        EXPECT_EQ(window->guidePosts[0].tag, c.tag);
        EXPECT_EQ(window->guidePosts[0].guide, 7);
        EXPECT_EQ(window->guidePosts[0].position, c.position);
    }
    EXPECT_TRUE(factory->holder->made.empty());
}

// An aborted drag answers false and changes nothing; a ruler in no pane that has measure units
// refuses before any tracking begins.
TEST_F(StdRulerGuideTest, AnAbortedDragChangesNothingAndUnitsAreNeeded) {
    TempRef<TValue> part(new TValue(kTypeInt32, 7u));
    TToken guide(factory->holder, part.Get());
    EXPECT_FALSE(DragGuide(&guide, {{60, 40}, {250, 180}}, 0, true));
    EXPECT_FALSE(DragGuide(nullptr, {{60, 40}, {120, 100}}, 0, true));
    EXPECT_TRUE(window->guidePosts.empty());
    EXPECT_TRUE(factory->holder->made.empty());
    EXPECT_ERROR_STATUS(
        controller->TrackGuide(nullptr, horizontal, TPoint(FT(40), FT(10)), 0, 1, kRulerHorizontal),
        kStatusMissing);
}

// A drag that begins after its button is up, with nothing queued, ends at once where it began
// (a click, no drag) rather than waiting without end for a release that never comes.
TEST_F(StdRulerGuideTest, ADragWithoutItsButtonEndsAtOnce) {
    host->Drain();
    NoteHostKeyInput(kVKLButton, false, false); // released where the drag does not see it
    EXPECT_FALSE(
        controller->TrackGuide(nullptr, ruler, TPoint(FT(40), FT(10)), 0, 1, kRulerHorizontal));
    EXPECT_TRUE(factory->holder->made.empty()) << "released over the ruler: nothing is made";
    EXPECT_TRUE(window->guidePosts.empty());
}

// With snapping to the vertical ruler's grid a horizontal guide lands on the grid line nearest
// to where it was released.
TEST_F(StdRulerGuideTest, AGuideSnapsToTheGridOfItsAxis) {
    // The vertical ruler shows a description whose grid lies every 36 points.
    CRulerDescList* descs = NewHead<CRulerDescList>(
        kClusterType, [](CObject* placeholder) { return new CRulerDescList(placeholder); });
    document->SetRulerDescListItem(cluster);
    const TDescriptionsShown shown{this, descs};
    window->shownDocument = document;
    const int32_t every36 = descs->AddDescription(CStr(u"G"), 0, 36, 4, 0x10000, 1);
    const TValue chosen(kTypeRulerDescIndex, static_cast<uintptr_t>(every36));
    ASSERT_EQ(controller->SetProperty(kPropRulerDescV, &chosen, nullptr), kStatusFlagChanged);
    ASSERT_EQ(controller->RulerDescIndex(kRulerVertical), every36);
    CRuler* down = pane->Scrollables()->Ruler(kRulerVertical);
    ASSERT_NE(down, nullptr);
    down->Validate();
    const TValue on(kTypeBoolean, 1u);
    ASSERT_EQ(controller->SetProperty(kPropSnapToGridV, &on, nullptr), 0);
    ASSERT_TRUE(controller->IsSnapToGrid(kRulerVertical));
    // 97 in the window is 77 in the content view.
    const TPoint released(FT(100 - kBand), FT(97 - kBand));
    const Fixed snap = down->CalcGridAdjustment(1, &released);
    EXPECT_EQ(snap, FT(72 - 77)) << "the nearest grid line lies at 72";
    EXPECT_TRUE(DragGuide(nullptr, {{60, 40}, {100, 97}}));
    ASSERT_EQ(factory->holder->made.size(), 1u);
    EXPECT_EQ(factory->holder->made[0].second, released.y + snap);
    // Without snapping the guide stays where it was released.
    const TValue off(kTypeBoolean, 0u);
    controller->SetProperty(kPropSnapToGridV, &off, nullptr);
    EXPECT_TRUE(DragGuide(nullptr, {{60, 40}, {100, 97}}));
    ASSERT_EQ(factory->holder->made.size(), 2u);
    EXPECT_EQ(factory->holder->made[1].second, released.y);
}

// The view-overlay service of a test: each overlay draws its painter into a focus that notes the
// bounds of the lines drawn, at every refresh.
class TLineFocus final : public TRecordingFocus {
public:
    TLineFocus() : TRecordingFocus(TRect(0, 0, FT(kWidth), FT(kHeight))) {}
    int32_t DrawShape(RShape shape) override {
        TRect bounds;
        shape.LocalBounds(&bounds);
        lines.push_back(bounds);
        return 0;
    }
    std::vector<TRect> lines;
};

struct TZeroLines {
    std::vector<std::vector<TRect>> refreshes; // the lines drawn at each refresh
    int alive = 0, removed = 0;
};

class XLineOverlay final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IViewOverlay>> {
public:
    XLineOverlay(TZeroLines* log, IVLUnknown* painter) : log(log), painter(painter) {
        painter->AddRef();
        ++log->alive;
    }
    ~XLineOverlay() override {
        if (painter) painter->Release();
        --log->alive;
    }
    void Refresh() override {
        TLineFocus focus;
        if (auto* events = dynamic_cast<Sorvex::IViewOverlayEvents*>(painter))
            events->DrawOverlay(&focus);
        log->refreshes.push_back(focus.lines);
    }
    void Hide() override {}
    void Show() override {}
    bool IsHidden() override { return false; }
    void SetBounds(const TRect*) override {}
    void Remove() override {
        ++log->removed;
        if (painter) painter->Release();
        painter = nullptr;
    }

private:
    TZeroLines* log;
    IVLUnknown* painter;
};

class XLineOverlayService final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IViewOverlayService>> {
public:
    explicit XLineOverlayService(TZeroLines* log) : log(log) {}
    IVLUnknown* CreateOverlay(IFocus*, IVLUnknown*, int32_t, bool, const TGUID&) override {
        return nullptr;
    }
    IVLUnknown* CreateViewOverlay(CView* view, const TRect*, IVLUnknown* painter, int32_t, bool,
                                  const TGUID& iid) override {
        if (!view || !painter) return nullptr;
        auto* overlay = new XLineOverlay(log, painter);
        IVLUnknown* answer = overlay->AcquireInterface(iid);
        overlay->Release();
        return answer;
    }

private:
    TZeroLines* log;
};

// A registry of the test's own holding the line-noting overlay service.
class TOverlayScope {
public:
    explicit TOverlayScope(TZeroLines* log) : service(new XLineOverlayService(log)) {
        TOwnServiceRegistry::Register(Sorvex::kViewOverlayServiceId,
                                      static_cast<Sorvex::IViewOverlayService*>(service));
    }
    ~TOverlayScope() {
        own.reset();
        static_cast<Sorvex::IViewOverlayService*>(service)->Release();
    }
    TOverlayScope(const TOverlayScope&) = delete;
    TOverlayScope& operator=(const TOverlayScope&) = delete;

private:
    std::optional<TOwnServiceRegistry> own{std::in_place};
    XLineOverlayService* service;
};

// A ruler in a window whose views reach no document (a window built from a stored window record)
// still shows the description its controller names, in the controller's document.
TEST_F(StdRulerDragTest, ARulerWhoseViewsReachNoDocumentShowsItsControllersDescription) {
    CRulerDescList* descs = NewHead<CRulerDescList>(
        kClusterType, [](CObject* placeholder) { return new CRulerDescList(placeholder); });
    document->SetRulerDescListItem(cluster);
    const TDescriptionsShown shown{this, descs};
    ASSERT_EQ(window->shownDocument, nullptr);
    const int32_t every36 = descs->AddDescription(CStr(u"G"), 0, 36, 4, 0x10000, 1);
    const TValue chosen(kTypeRulerDescIndex, static_cast<uintptr_t>(every36));
    ASSERT_EQ(controller->SetProperty(kPropRulerDescV, &chosen, nullptr), kStatusFlagChanged);
    CRuler* down = vertical;
    down->Validate();
    const TRulerMarks marks = down->ComputeMarks(0, FT(200), 0);
    ASSERT_GE(marks.labels.size(), 2u) << "the ruler shows numbers";
    EXPECT_EQ(marks.labels[1].number - marks.labels[0].number, 36 * marks.labelStep);
}

// While the zero points are dragged a line follows each across the whole view, hidden where
// that zero would not be taken; the lines go when the drag ends.
TEST_F(StdRulerDragTest, LinesFollowTheDraggedZeroPoints) {
    TZeroLines log;
    {
        TOverlayScope scope(&log);
        Drag(corner, TPoint(FT(10), FT(10)), true, true, {{60, 60}, {100, kHeight + 15}});
    }
    ASSERT_GE(log.refreshes.size(), 2u);
    const TRect down(FT(60), 0, FT(60), FT(kHeight)), across(0, FT(60), FT(kWidth), FT(60));
    EXPECT_EQ(log.refreshes.front(), (std::vector<TRect>{down, across})) << "both lines";
    // Below the view the vertical zero is not taken: only the line of the horizontal one shows.
    EXPECT_EQ(log.refreshes.back(), (std::vector<TRect>{TRect(FT(100), 0, FT(100), FT(kHeight))}));
    EXPECT_EQ(log.removed, 1);
    EXPECT_EQ(log.alive, 0);
    // Only the horizontal zero, more than 20 units below the view: its line hides.
    log = TZeroLines();
    {
        TOverlayScope scope(&log);
        Drag(horizontal, TPoint(FT(40), FT(10)), true, false, {{80, 10}, {150, kHeight + 25}});
    }
    ASSERT_FALSE(log.refreshes.empty());
    EXPECT_EQ(log.refreshes.front(), (std::vector<TRect>{TRect(FT(80), 0, FT(80), FT(kHeight))}));
    EXPECT_TRUE(log.refreshes.back().empty());
    EXPECT_EQ(log.removed, 1);
}

} // namespace std_ruler_drag_test
