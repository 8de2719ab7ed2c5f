// The drawing view's hit search and the arrow's mouse-down: which object, handle or guide a
// point finds (drawn hit tests on an offscreen focus), what the view answers outside its size,
// and how clicks with and without extend change the selection (the tracking scripted).
#include "core/tests/program_registry.h"
#include "draw/tests/modification_record.h"
#include "draw/tests/tools/rect_fixture.h"
#include "draw/tests/plain_focus_views.h"
#include "draw/tests/tools/overlay_stand_in.h"

#include "components/commands/prop_command.h"
#include "core/kernel/drop_types.h"
#include "core/tests/exception_expect.h"
#include "core/tests/test_domain_list.h"
#include "draw/tools/line_tool.h"
#include "draw/tools/mouse_create.h"
#include "core/services/service_registry.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/types_array.h"
#include "components/styles/gradient_fill.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_view.h"
#include "draw/drawings/rect_array.h"
#include "storage/documents/mivo_document.h"
#include "graphics/focus/focus_views.h"
#include "graphics/gdiplus/interactive_focus.h"
#include "graphics/tests/focus/draw_recorder.h"
#include "host/graphics/graphics_region.h"
#include "host/window/window_calls.h"
#include "host/messages/message_numbers.h"
#include "ui/tests/mouse/tracking_window.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/modification_tables/modification_table.h"
#include "runtime/tests/scrap_stand_in.h"
#include "runtime/tests/dispatch_fixture.h"
#include "components/commands/mouse_command.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/token.h"
#include "draw/drawings/draw_hit_hiliters.h"
#include "draw/drawings/draw_object_life.h"
#include "ui/component_views/window_content.h"
#include "ui/panes/mivo_scroll_container.h"
#include "ui/panes/mivo_scrollables_container.h"
#include "ui/rulers/ruler_controller.h"
#include "runtime/application/actors/targeteer.h"
#include "ui/palettes/formatting/formatting_palette.h"
#include "ui/palettes/formatting/grid_sources.h"
#include "ui/palettes/formatting/grid_view.h"
#include "ui/views/view_hit_test.h"

#include <optional>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint8_t kShift = 0x02;
// The arrow keys' nudge: its modification key and the meaning of a step of ten pixels.
constexpr uint32_t kModKeyNudge = 0x014F68A4;
constexpr uint32_t kModMeaningNudgeFar = 0x014F68F7;

// A drawing view under a context target that hit-tests on an offscreen focus and scripts its
// tracking: each tracking operation answers the next scripted answer and is written down.
class CScriptedDrawView final : public CDrawView {
public:
    CScriptedDrawView(CDrawContents* contents, CContextTarget* target)
        : CDrawView(nullptr, contents, 0, nullptr, nullptr), target(target) {
        SetLocation({0, 0});
        SetSizeDirect({F(200), F(200)});
    }
    CContextTarget* TargetObject(uint16_t*) override { return target; }
    int32_t HiliteLimit() override { return 6; }
    IFocus* CalcFocus(IFocus*, uint16_t) override {
        if (focus) focus->AddRef();
        return focus;
    }
    int32_t DragObjects(CDrawSelection* selection, const TPoint& where, uint8_t modifiers,
                        uint8_t buttons, TEventData* event) override {
        log.push_back("drag");
        if (!scripted) return CDrawView::DragObjects(selection, where, modifiers, buttons, event);
        return Next();
    }
    int32_t GrowObjects(const THitData& hit, const TPoint& where, uint8_t modifiers,
                        uint8_t buttons, TEventData* event) override {
        log.push_back("grow" + std::to_string(hit.objectHit.number));
        if (!scripted) return CDrawView::GrowObjects(hit, where, modifiers, buttons, event);
        return Next();
    }
    int32_t DoSelectorRectangle(const TPoint&, uint8_t, uint8_t, TEventData*, TRect* out) override {
        log.push_back("selector");
        *out = box;
        return Next();
    }
    int32_t Next() {
        if (answers.empty()) return 0;
        const int32_t a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    CContextTarget* target;
    IFocus* focus = nullptr; // the fixture's
    std::vector<std::string> log;
    std::vector<int32_t> answers;
    TRect box;
    bool scripted = true; // false: the tracking runs on the posted mouse messages
};

// The modification table in which Shift means extend on objects and on empty space, and
// constrain for a drop's position.
void ShiftExtends(CApplication* app) {
    for (uint32_t key : {kModKeyObjectClick, kModKeyEmptyClick, kModKeyDropPosition})
        ASSERT_TRUE(AddModification(app, key, kShift,
                                    key == kModKeyDropPosition ? kModMeaningDropConstrain
                                                               : kModMeaningExtend));
}

class DrawViewMouse : public RectTools {
protected:
    void SetUp() override {
        RectTools::SetUp();
        app = MakeDispatchProgram(&main, &loom);
        app->SetUndoLevel(1);
        app->MsgDispatcher()->Start();
        undo = new CUndoBehavior;
        contents->AttachBehavior(undo);
        // A registry of the test's own, with the stand-in overlay service in it.
        ownRegistry.emplace();
        overlays = new XTestOverlayService(&overlayLog);
        TOwnServiceRegistry::Register(Sorvex::kViewOverlayServiceId, overlays);
        ShiftExtends(app);
        target = new CContextTarget;
        filled = FillStyle(TDirectColor(kColorRGB, 0xFFFF, 0, 0));
        host = std::make_unique<TTrackingWindow>(u"VorlanoDrawViewMouseTest", 200, 200);
        view = new CScriptedDrawView(contents, target);
        host->window->AddSubView(view, nullptr, 0);
        gFocusViews = &views;
        focus = new Sorvex::Win::XGDIPlusInteractiveFocus(view, host->hwnd, nullptr, nullptr);
        view->focus = focus;
    }
    void TearDown() override {
        target->MakeEmpty(); // the selection goes before the view it names
        view->focus = nullptr;
        focus->Release();
        gFocusViews = formerViews;
        host.reset();
        view->Release();
        target->Release();
        contents->DetachBehavior(undo);
        undo->Release();
        ownRegistry.reset();
        overlays->Release();
        app->MsgDispatcher()->FlushQueue();
        loom->KillThreads();
        app->Release();
        loom->Release();
        RectTools::TearDown();
        if (icons) icons->Release(); // after the module's marks
    }
    // The test icon service's handle marks (seven units square), loaded into the module.
    void UseHandleMarks() {
        icons = new XTestIconService;
        TOwnServiceRegistry::Register(Sorvex::kIconServiceId, icons);
        module->LoadHandles();
    }
    // Whether the window's update region holds the whole of a handle mark centred at the point:
    // the seven pixels and the pixel its edge smooths into on each side.
    testing::AssertionResult Covers(const TPoint& at) {
        HostGraphics::TRegion update;
        GetUpdateRgn(host->hwnd, &update, false);
        const int32_t x = at.x >> 16, y = at.y >> 16;
        for (int32_t dy = -4; dy < 4; ++dy)
            for (int32_t dx = -4; dx < 4; ++dx)
                if (!update.Contains(x + dx, y + dy))
                    return testing::AssertionFailure() << "pixel " << x + dx << ", " << y + dy
                                                       << " of the mark at " << x << ", " << y;
        return testing::AssertionSuccess();
    }
    // Gives the object a border of a line style painted with the fill style.
    void SetBorder(int32_t index, int16_t fill) {
        TTaggedMallocAccess line(0);
        line.SetTypedData(kLinePropFill, kTypeInt16, &fill, sizeof fill);
        const auto style = static_cast<int16_t>(styles->AddStyleElement(
            kCLineStyleClassTag, kLineRootIndex, nullptr, line.Buffer(), line.BufferSize()));
        THandle handle;
        uint32_t size = 0;
        contents->GetObjectData(index, &handle, &size, true);
        std::memcpy(handle.Lock() + kAreaBorderStyleOffset, &style, sizeof style);
        contents->ReleaseObjectData(index, &handle, true);
    }
    bool Settle() { return SettleDispatcher(app->MsgDispatcher(), main, loom); }
    // A click on the grid's second colour in the palette's fill grid, run to its end.
    void ClickSecondColour(TColorGrid* grid) {
        TempRef<CCommand> command(MakeFillColorCommand(grid));
        const TRect frame(0, 0, F(100), F(40));
        TempRef<CGridView> palette(new CGridView(nullptr, nullptr, &frame, 0, command.Get(), 0, 0));
        command->DoSetup(palette.Get(), 0);
        palette->Setup(0);
        const TRect second = palette->Geometry().CellOf(2);
        EXPECT_EQ(palette->Click(TPoint((second.left + second.right) / 2, second.top + F(1))), 1);
        ASSERT_TRUE(Settle());
    }
    CDrawSelection* Selection(CDrawView* view) { return contents->GetOrCreateSelection(view); }
    int32_t Click(CDrawView& view, Fixed x, Fixed y, uint8_t modifiers = 0, uint8_t clicks = 1,
                  uint8_t buttons = kMouseButtonPrimary) {
        return view.HandleMouseDown(buttons, TPoint(x, y), modifiers, clicks, 0, 0, nullptr,
                                    nullptr);
    }

    CMainThread* main = nullptr;
    CLoom* loom = nullptr;
    CApplication* app = nullptr;
    CUndoBehavior* undo = nullptr;
    std::optional<TOwnServiceRegistry> ownRegistry;
    TOverlayLog overlayLog;
    XTestOverlayService* overlays = nullptr;
    CContextTarget* target = nullptr;
    int16_t filled = 0;
    std::unique_ptr<TTrackingWindow> host;
    CScriptedDrawView* view = nullptr;
    TPlainViews views;
    IFocusViews* formerViews = gFocusViews;
    Sorvex::Win::XGDIPlusInteractiveFocus* focus = nullptr;
    XTestIconService* icons = nullptr;
};

TEST_F(DrawViewMouse, TheHitSearchFindsHandlesFirstThenTheNearestObjectThenGuides) {
    const TRect lowBox(F(10), F(10), F(60), F(60)), highBox(F(40), F(40), F(100), F(100));
    const int32_t low = Make(rectTool, &lowBox, filled);
    const int32_t high = Make(rectTool, &highBox, filled);
    const TRect farBox(F(120), F(10), F(160), F(50));
    const int32_t border = Make(rectTool, &farBox); // no fill: only its border is hit
    SetBorder(border, filled);
    // Two bordered frames side by side, the left one lower; a filled body under a border.
    const TRect leftBox(F(10), F(120), F(50), F(160)), rightBox(F(54), F(120), F(90), F(160));
    const int32_t left = Make(rectTool, &leftBox);
    const int32_t right = Make(rectTool, &rightBox);
    SetBorder(left, filled);
    SetBorder(right, filled);
    const TRect underBox(F(100), F(120), F(130), F(160)), overBox(F(125), F(120), F(170), F(160));
    Make(rectTool, &underBox, filled);
    const int32_t over = Make(rectTool, &overBox);
    SetBorder(over, filled);
    CScriptedDrawView& view = *this->view;
    Selection(&view);

    struct TCase {
        const char* what;
        TPoint where;
        bool found;
        int32_t index;
        int16_t part; // kHitPartBody, kHitPartLine or kHitPartHandle
    } const cases[] = {
        {"inside both: the tie keeps the higher", {F(50), F(50)}, true, high, kHitPartBody},
        {"only the lower", {F(20), F(20)}, true, low, kHitPartBody},
        {"an unfilled inside is no hit", {F(140), F(30)}, false, 0, 0},
        {"on the unfilled border", {F(120), F(30)}, true, border, kHitPartLine},
        {"nothing within reach", {F(180), F(180)}, false, 0, 0},
        {"the nearer border below wins over the higher", {F(51), F(140)}, true, left, kHitPartLine},
        {"a body never replaces a border", {F(126), F(140)}, true, over, kHitPartLine},
    };
    for (const TCase& c : cases) {
        TViewHitTest test;
        test.point = c.where;
        THitData hit;
        EXPECT_EQ(view.FindHit(&test, &hit, kFindHitHandles, nullptr), c.found) << c.what;
        if (!c.found) continue;
        EXPECT_EQ(hit.kind, kHitKindObject) << c.what;
        EXPECT_EQ(hit.index, c.index) << c.what;
        EXPECT_EQ(hit.objectHit.part, c.part) << c.what;
    }

    // A handle of the selected lower object over the body of the higher one wins.
    Selection(&view)->AddToSelection(low);
    TViewHitTest corner;
    corner.point = TPoint(F(60), F(60));
    THitData hit;
    ASSERT_TRUE(view.FindHit(&corner, &hit, kFindHitHandles, nullptr));
    EXPECT_EQ(hit.index, low);
    EXPECT_EQ(hit.objectHit.part, kHitPartHandle);
    EXPECT_EQ(hit.objectHit.number, 3) << "the right-bottom handle";
    // Without the handle mode the higher body is found.
    ASSERT_TRUE(view.FindHit(&corner, &hit, 0, nullptr));
    EXPECT_EQ(hit.index, high);
    // Excluding the selection leaves out its objects.
    TViewHitTest inLow;
    inLow.point = TPoint(F(20), F(20));
    EXPECT_FALSE(view.FindHit(&inLow, &hit, kFindHitHandles, Selection(&view)));
}

TEST_F(DrawViewMouse, APointOutsideTheViewIsNotAnsweredAndInsideTheQueriesAreTaken) {
    CScriptedDrawView& view = *this->view;
    struct TCase {
        TPoint where;
        uint32_t query;
        uint32_t buttons;
        bool inside, accepted;
    } const cases[] = {
        {{F(250), F(10)}, kHitTestMouseDown, kMouseButtonPrimary, false, false},
        {{F(10), F(-1)}, kHitTestMouseDown, kMouseButtonPrimary, false, false},
        {{F(10), F(10)}, kHitTestMouseDown, kMouseButtonPrimary, true, true},
        {{F(10), F(10)}, kHitTestMouseDown, 0, true, false},
        {{F(10), F(10)}, kCDrawViewClassTag, 0, true, true},
        {{F(10), F(10)}, kCurveEditTagFirst + 0x10, 0, true, true},
    };
    for (const TCase& c : cases) {
        TViewHitTest test;
        test.point = c.where;
        test.message = c.query;
        test.buttons = c.buttons;
        bool accepted = false, deeper = true;
        EXPECT_EQ(view.DoHitTest(&test, &accepted, &deeper), c.inside) << std::hex << c.query;
        EXPECT_EQ(accepted, c.accepted) << std::hex << c.query;
    }
    // A curve-edit command asking at a mouse-down is told that a drawing view takes it.
    TMouseHit curve;
    curve.identity = kCurveEditTagLast;
    TViewHitTest test;
    test.point = TPoint(F(10), F(10));
    test.message = kHitTestMouseDown;
    test.tool = &curve;
    bool accepted = false, deeper = true;
    EXPECT_TRUE(view.DoHitTest(&test, &accepted, &deeper));
    EXPECT_TRUE(curve.accepted);
}

TEST_F(DrawViewMouse, TheCursorAnswerOverObjectsEmptySpaceAndInCurveEditMode) {
    const TRect box(F(10), F(10), F(50), F(50));
    Make(rectTool, &box, filled);
    CScriptedDrawView& view = *this->view;
    CDrawSelection* selection = Selection(&view);
    auto ask = [&](const TPoint& where, uint32_t requester, uint8_t* hilite) {
        TViewHitTest test;
        test.point = where;
        test.message = kHitTestEveryView;
        TMouseHit tool;
        tool.identity = requester;
        if (requester) test.tool = &tool;
        TValue result;
        test.result = &result;
        bool accepted = false, deeper = true;
        EXPECT_TRUE(view.DoHitTest(&test, &accepted, &deeper));
        EXPECT_TRUE(accepted);
        *hilite = test.hilite;
        return result.IsEmpty() ? 0u : static_cast<uint32_t>(result.payload);
    };
    uint8_t hilite = 0;
    // Over the object: its hit's hilite (and its cursor, when the tool names one).
    TViewHitTest direct;
    direct.point = TPoint(F(30), F(30));
    THitData hit;
    ASSERT_TRUE(view.FindHit(&direct, &hit, kFindHitHandles, nullptr));
    const uint32_t onObject = ask(TPoint(F(30), F(30)), 0, &hilite);
    EXPECT_EQ(onObject, hit.objectHit.cursorTag);
    EXPECT_EQ(hilite, hit.objectHit.hilite);
    struct TCase {
        bool curveEdit;
        uint32_t requester, cursor;
    } const cases[] = {
        {false, 0, 0x0007106A},
        {false, kCurveEditTagFirst, 0x0007106A}, // not in curve-edit mode: the default
        {true, 0, 0x0007106A},
        {true, kCurveEditTagFirst, 0x014F6127},
        {true, kCurveEditTagFirst + 0x10, 0x014F6137},
        {true, kCurveEditTagFirst + 0x20, 0x014F6157},
        {true, kCurveEditTagLast, 0x014F61A7},
    };
    for (const TCase& c : cases) {
        selection->SetCurveEditMode(c.curveEdit, 0);
        EXPECT_EQ(ask(TPoint(F(150), F(150)), c.requester, &hilite), c.cursor)
            << c.curveEdit << " " << c.requester;
        EXPECT_EQ(hilite, 1) << "empty space";
    }
    selection->SetCurveEditMode(false, 0);
}

// Template windows that only note what they were asked to make.
class TNotedWindows final : public ITemplateWindows {
public:
    CObject* FindWindow(uint32_t) override { return nullptr; }
    void SelectWindow(CObject*) override {}
    CObject* CreateWindow(uint32_t templateId, CObject* owner) override {
        made.emplace_back(templateId, owner);
        return nullptr;
    }
    void ShowWindow(CObject*) override {}
    void CloseWindow(CObject*) override {}
    std::vector<std::pair<uint32_t, CObject*>> made;
};

// A double click on a guide opens the dialog of its orientation for the selection; a single
// click on it changes nothing.
TEST_F(DrawViewMouse, ADoubleClickOnAGuideOpensItsDialog) {
    auto* guides = new CVarList(contents, 0, 0, 0, kTypeGuide);
    guides->SetListKey(kListKeyGuides);
    contents->AddPropertyList(guides);
    for (const auto& [position, flags] :
         {std::pair{F(120), kGuideVertical}, std::pair{F(150), uint8_t{0}}}) {
        uint8_t guide[kGuideBytes] = {};
        std::memcpy(guide, &position, 4);
        guide[4] = flags;
        guides->InsertBefore(guides->Count() + 1, guide, sizeof guide, true);
    }
    CScriptedDrawView& view = *this->view;
    CDrawSelection* selection = Selection(&view);
    TNotedWindows windows;
    ITemplateWindows* former = SetTemplateWindows(&windows);
    Click(view, F(120), F(40), 0, 1);
    EXPECT_TRUE(windows.made.empty());
    Click(view, F(120), F(40), 0, 2);
    Click(view, F(60), F(150), 0, 2);
    SetTemplateWindows(former);
    const std::vector<std::pair<uint32_t, CObject*>> expected = {{0x014F2927u, selection},
                                                                 {0x014F2A67u, selection}};
    EXPECT_EQ(windows.made, expected);
}

// The window's ruler controller as a drawing view in a pane reaches it: it notes the guide
// drags it is asked for.
class XNotingRulers final : public Sorvex::XBase<Sorvex::TInterfaceList<IVLRulerController>> {
public:
    struct TDrag {
        CObject* object;
        uint32_t guideType;
        uintptr_t guideIndex;
        CView* from;
        TPoint where;
        int32_t modifiers, mayRemove, orientation;
    };
    std::vector<TDrag> drags;
    uint32_t AddRuler(CRuler*) override { return 0; }
    void RemoveRuler(CRuler*) override {}
    void SetRulerSetting(CRulerSetting*) override {}
    int GetRulers(CRuler**, int, int) override { return 0; }
    CRulerSetting* RulerSetting() override { return nullptr; }
    int16_t RulerDescIndex(int) override { return 0; }
    int32_t ZeroPoint(int) override { return 0; }
    bool IsRulerVisible(int) override { return false; }
    bool IsGridVisible(int) override { return false; }
    bool IsSnapToGrid(int) override { return false; }
    void TrackZeros(CView*, const TPoint&, bool, bool) override {}
    bool TrackGuide(TValue* guide, CView* from, const TPoint& where, int32_t trackerOption,
                    int32_t mayRemove, int32_t orientation) override {
        TDrag d{nullptr, 0, 0, from, where, trackerOption, mayRemove, orientation};
        if (guide && TToken::IsToken(guide)) {
            const auto* token = static_cast<const TToken*>(guide);
            d.object = token->Object();
            if (const TValue* part = token->PartCode()) {
                d.guideType = part->Type();
                d.guideIndex = part->payload;
            }
        }
        drags.push_back(d);
        return true;
    }
    void RulerChanged(CRuler*, uint32_t) override {}
};

// A pane whose content is the drawing view and whose view controller is the noting rulers.
class XDrawingPaneFactory final
    : public Sorvex::XBase<Sorvex::TInterfaceList<IVLWindowContentViewFactory>> {
public:
    XDrawingPaneFactory(CView* content, XNotingRulers* rulers) : content(content), rulers(rulers) {}
    CView* CreateRuler(CView*, int32_t) override { return nullptr; }
    CView* CreateRulerCorner(CView*) override { return nullptr; }
    CView* CreateBarView(CView*, int32_t) override { return nullptr; }
    CView* CreateContentView(CView*) override {
        content->AddRef();
        return content;
    }
    IVLUnknown* AcquireScrollSynchronizer(CView*, int32_t, const TGUID&) override {
        return nullptr;
    }
    IVLUnknown* AcquireViewController(const TGUID& iid) override {
        return rulers->AcquireInterface(iid);
    }
    CView* content;
    XNotingRulers* rulers;
};

// A click on a guide of a drawing in a pane hands the guide, named by a token of the drawing,
// to the window's ruler controller to follow the mouse (it may take the guide away); the
// drawing answers the ruler controller's question for the views that hold guides.
TEST_F(DrawViewMouse, AClickOnAGuideMovesItThroughTheWindowsRulerController) {
    auto* guides = new CVarList(contents, 0, 0, 0, kTypeGuide);
    guides->SetListKey(kListKeyGuides);
    contents->AddPropertyList(guides);
    for (const auto& [position, flags] :
         {std::pair{F(120), kGuideVertical}, std::pair{F(150), uint8_t{0}}}) {
        uint8_t guide[kGuideBytes] = {};
        std::memcpy(guide, &position, 4);
        guide[4] = flags;
        guides->InsertBefore(guides->Count() + 1, guide, sizeof guide, true);
    }
    auto* drawing = new CScriptedDrawView(contents, target);
    drawing->focus = focus;
    TempRef<XNotingRulers> rulers(new XNotingRulers);
    TempRef<XDrawingPaneFactory> factory(new XDrawingPaneFactory(drawing, rulers.Get()));
    auto* pane = new CMivoScrollContainer(
        nullptr, static_cast<IVLWindowContentViewFactory*>(factory.Get()), 0);
    ASSERT_EQ(pane->Scrollables()->ContentView(), drawing);
    Selection(drawing);

    Click(*drawing, F(121), F(40), 0, 1);
    Click(*drawing, F(60), F(150), kShift, 1);
    Click(*drawing, F(60), F(90), 0, 1); // no guide there: a selector, no drag of a guide
    ASSERT_EQ(rulers->drags.size(), 2u);
    const struct {
        uint32_t type;
        uintptr_t index;
        TPoint where;
        int32_t modifiers, orientation;
    } expected[] = {
        {kTypeVerticalGuideHit, 1, {F(121), F(40)}, 0, kRulerVertical},
        {kTypeHorizontalGuideHit, 2, {F(60), F(150)}, kShift, kRulerHorizontal},
    };
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const XNotingRulers::TDrag& d = rulers->drags[k];
        EXPECT_EQ(d.object, contents) << "a token of the drawing";
        EXPECT_EQ(d.guideType, expected[k].type);
        EXPECT_EQ(d.guideIndex, expected[k].index);
        EXPECT_EQ(d.from, drawing);
        EXPECT_EQ(d.where, expected[k].where);
        EXPECT_EQ(d.modifiers, expected[k].modifiers);
        EXPECT_EQ(d.mayRemove, 1) << "an existing guide may be dragged away";
        EXPECT_EQ(d.orientation, expected[k].orientation);
    }
    // A drawing outside any pane has no ruler controller: a click on its guide does nothing.
    Click(*view, F(121), F(40), 0, 1);
    EXPECT_EQ(rulers->drags.size(), 2u);

    // The views that hold guides: the drawing answers with itself inside its bounds.
    TValue result;
    TViewHitTest test;
    test.point = TPoint(F(30), F(30));
    test.message = kHitTestGuideHolder;
    test.result = &result;
    bool accepted = false, deeper = true;
    EXPECT_TRUE(drawing->DoHitTest(&test, &accepted, &deeper));
    EXPECT_TRUE(accepted);
    EXPECT_EQ(result.ObjectPayload(), contents);
    test.point = TPoint(F(300), F(30));
    accepted = false;
    EXPECT_FALSE(drawing->DoHitTest(&test, &accepted, &deeper)) << "outside the view";

    target->MakeEmpty();
    drawing->focus = nullptr;
    pane->Release();
    drawing->Release();
}

TEST_F(DrawViewMouse, ClicksSelectExtendAndDeselect) {
    const TRect aBox(F(10), F(10), F(50), F(50)), bBox(F(100), F(10), F(140), F(50));
    const int32_t a = Make(rectTool, &aBox, filled);
    const int32_t b = Make(rectTool, &bBox, filled);
    CScriptedDrawView& view = *this->view;
    CDrawSelection* selection = Selection(&view);
    using V = std::vector<int32_t>;

    // A click on an unselected object selects only it and drags.
    selection->AddToSelection(b);
    EXPECT_EQ(Click(view, F(20), F(20)), 1);
    EXPECT_EQ(selection->Selected(), V{a});
    EXPECT_EQ(view.log, std::vector<std::string>{"drag"});
    // With extend the other is added.
    view.log.clear();
    Click(view, F(110), F(20), kShift);
    EXPECT_EQ(selection->Selected(), (V{a, b}));
    EXPECT_EQ(view.log, std::vector<std::string>{"drag"});
    // With extend on a selected one it is removed, and nothing is dragged.
    view.log.clear();
    Click(view, F(110), F(20), kShift);
    EXPECT_EQ(selection->Selected(), V{a});
    EXPECT_TRUE(view.log.empty());
    // Empty space with extend keeps the selection and the selector adds what it meets.
    view.box = TRect(F(90), F(0), F(150), F(60));
    view.answers = {1};
    Click(view, F(80), F(150), kShift);
    EXPECT_EQ(view.log, std::vector<std::string>{"selector"});
    EXPECT_EQ(selection->Selected(), (V{a, b}));
    // Without extend it clears first; the selector meeting one object selects it.
    view.log.clear();
    view.box = TRect(F(0), F(0), F(60), F(60));
    view.answers = {1};
    Click(view, F(80), F(150));
    EXPECT_EQ(selection->Selected(), V{a});
    // A click without drag and without extend deselects all.
    view.answers = {0};
    Click(view, F(80), F(150));
    EXPECT_TRUE(selection->Selected().empty());
    // A double click on empty space deselects all too, without a selector.
    selection->AddToSelection(a);
    view.log.clear();
    Click(view, F(80), F(150), 0, 2);
    EXPECT_TRUE(selection->Selected().empty());
    EXPECT_TRUE(view.log.empty());
}

TEST_F(DrawViewMouse, OtherButtonsSelectAndOpenTheMenuAndHandlesGrow) {
    const TRect aBox(F(10), F(10), F(50), F(50));
    const int32_t a = Make(rectTool, &aBox, filled);
    CScriptedDrawView& view = *this->view;
    CDrawSelection* selection = Selection(&view);
    using V = std::vector<int32_t>;
    // The menu shown is the selection's, in this view at the mouse-down point.
    struct TShown {
        CObject* view;
        TPoint at;
        CSelection* selection;
    };
    static std::vector<TShown> shown;
    shown.clear();
    struct TMenuScope {
        decltype(gShowContextMenu) saved = gShowContextMenu;
        ~TMenuScope() { gShowContextMenu = saved; }
    } scope;
    gShowContextMenu = [](CObject* in, const TValue& menu, uint16_t, const TPoint& at,
                          CSelection* of) {
        EXPECT_FALSE(menu.IsEmpty());
        shown.push_back({in, at, of});
        return true;
    };
    // Button 2 selects and tracks; the menu only when nothing was dragged.
    view.answers = {0};
    Click(view, F(20), F(20), 0, 1, kMouseButtonSecond);
    EXPECT_EQ(selection->Selected(), V{a});
    EXPECT_EQ(view.log, std::vector<std::string>{"drag"});
    EXPECT_EQ(view.ContextMenus(), 1);
    view.answers = {1};
    Click(view, F(20), F(20), 0, 1, kMouseButtonSecond);
    EXPECT_EQ(view.ContextMenus(), 1) << "dragged: no menu";
    // Button 3 selects and opens the menu without tracking.
    selection->DeSelect(0);
    view.log.clear();
    Click(view, F(20), F(20), 0, 1, 0x04);
    EXPECT_EQ(selection->Selected(), V{a});
    EXPECT_TRUE(view.log.empty());
    EXPECT_EQ(view.ContextMenus(), 2);
    ASSERT_EQ(shown.size(), 2u);
    for (const TShown& each : shown) {
        EXPECT_EQ(each.view, &view);
        EXPECT_EQ(each.at, TPoint(F(20), F(20)));
        EXPECT_EQ(each.selection, selection);
    }
    // A primary click on a resize handle of the selected object grows it by that handle.
    view.log.clear();
    Click(view, F(50), F(50));
    EXPECT_EQ(view.log, std::vector<std::string>{"grow3"});
}

TEST_F(DrawViewMouse, DraggingMovesTheSelectedObjects) {
    CScriptedDrawView& view = *this->view;
    view.scripted = false;
    const TRect aBox(F(10), F(10), F(50), F(50)), bBox(F(100), F(10), F(140), F(50));
    const int32_t a = Make(rectTool, &aBox, filled);
    const int32_t b = Make(rectTool, &bBox, filled);
    CDrawSelection* selection = Selection(&view);
    selection->AddToSelection(b);
    // Shift-click on a adds it, then the drag by (20, 15) moves both.
    PostMessageW(host->hwnd, kWMMouseMove, 0, At(20, 20));
    PostMessageW(host->hwnd, kWMMouseMove, 0, At(30, 28));
    PostMessageW(host->hwnd, kWMMouseMove, 0, At(40, 35));
    PostMessageW(host->hwnd, kWMLButtonUp, 0, At(40, 35));
    Click(view, F(20), F(20), kShift);
    EXPECT_EQ(selection->Selected(), (std::vector<int32_t>{b, a}));
    EXPECT_EQ(DefRect(a), aBox) << "the moves are posted, not made during the mouse-down";
    // Meanwhile the outlines of both followed the mouse, in one overlay taken away at the end.
    EXPECT_EQ(overlayLog.made, 1);
    EXPECT_EQ(overlayLog.shape, TRect(F(30), F(25), F(160), F(65)));
    EXPECT_EQ(overlayLog.alive, 0);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(DefRect(a), TRect(F(30), F(25), F(70), F(65)));
    EXPECT_EQ(DefRect(b), TRect(F(120), F(25), F(160), F(65)));
    // Both moves are one undo step.
    undo->Undo();
    EXPECT_EQ(DefRect(a), aBox);
    EXPECT_EQ(DefRect(b), bBox);
    EXPECT_FALSE(undo->CanUndo());
    undo->Redo();
    EXPECT_EQ(DefRect(a), TRect(F(30), F(25), F(70), F(65)));
    EXPECT_EQ(DefRect(b), TRect(F(120), F(25), F(160), F(65)));
    host->Drain();
}

TEST_F(DrawViewMouse, DraggingAResizeHandleGrowsTheObject) {
    CScriptedDrawView& view = *this->view;
    view.scripted = false;
    const TRect aBox(F(30), F(25), F(70), F(65));
    const int32_t a = Make(rectTool, &aBox, filled);
    Selection(&view)->AddToSelection(a);
    // The right-bottom handle dragged to (90, 85); the left-top corner stays.
    PostMessageW(host->hwnd, kWMMouseMove, 0, At(70, 65));
    PostMessageW(host->hwnd, kWMMouseMove, 0, At(80, 75));
    PostMessageW(host->hwnd, kWMMouseMove, 0, At(90, 85));
    PostMessageW(host->hwnd, kWMLButtonUp, 0, At(90, 85));
    Click(view, F(70), F(65));
    ASSERT_FALSE(view.log.empty());
    EXPECT_EQ(view.log.back(), "grow3");
    EXPECT_EQ(overlayLog.made, 1) << "the outline followed the handle";
    EXPECT_EQ(overlayLog.shape, TRect(F(30), F(25), F(90), F(85)));
    EXPECT_EQ(overlayLog.alive, 0) << "and went at the release";
    ASSERT_TRUE(Settle());
    EXPECT_EQ(DefRect(a), TRect(F(30), F(25), F(90), F(85)));
    undo->Undo();
    EXPECT_EQ(DefRect(a), aBox) << "one undo step takes the grow back";
    undo->Redo();
    EXPECT_EQ(DefRect(a), TRect(F(30), F(25), F(90), F(85)));
    host->Drain();
}

// While a handle is dragged its mark is not drawn at its old place: the view names the grown
// handle, leaves it out of its hilite and has the whole mark's place drawn again. So for a
// rectangle's corner and for a line's end; after the grow the grown handle shows again.
TEST_F(DrawViewMouse, AGrowHidesTheHandleInHandAndDrawsItsWholePlaceAgain) {
    UseHandleMarks();
    CScriptedDrawView& view = *this->view;
    view.scripted = false;
    CDrawTool* lineTool = module->LookupTool(kCLineDToolClassTag, true);
    ASSERT_NE(lineTool, nullptr);
    const TRect aBox(F(30), F(25), F(70), F(65));
    const int32_t rect = Make(rectTool, &aBox, filled);
    TDrawObjHeader h{};
    h.toolInfoIndex = moduleDoc->GetDrawToolInfoIndex(kCLineDToolClassTag);
    std::vector<uint8_t> record(sizeof h);
    std::memcpy(record.data(), &h, sizeof h);
    const int32_t line = Append(record);
    const TRect span(F(110), F(25), F(150), F(65));
    TValue ends(kTypeRect, &span, sizeof span, false);
    ASSERT_EQ(lineTool->Create(contents, line, &ends, nullptr), 0);
    CDrawSelection* selection = Selection(&view);
    const struct {
        int32_t index;
        TPoint inHand;
    } cases[] = {{rect, TPoint(F(70), F(65))}, {line, TPoint(F(150), F(65))}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        selection->DeSelect(0);
        selection->AddToSelection(c.index);
        view.CheckHilite();
        ASSERT_GE(view.HiliteLevel(), kHiliteLevelHandles);
        host->Drain();
        int32_t seen = 0;
        overlayLog.onRefresh = [&] {
            if (seen++) return;
            ASSERT_NE(view.GrowState(), nullptr);
            EXPECT_EQ(view.GrowState()->index, c.index);
            EXPECT_TRUE(Covers(c.inHand)) << "the handle's old place is drawn again";
            icons->calls.clear();
            auto* recorder = new TDrawRecorder;
            view.DrawHilite(selection, recorder);
            recorder->Release();
            EXPECT_FALSE(icons->calls.empty()) << "the other handles show";
            for (const TIconCall& call : icons->calls)
                EXPECT_NE(call.where, c.inHand) << "the handle in hand is left out";
        };
        const int32_t x = c.inHand.x >> 16, y = c.inHand.y >> 16;
        PostMessageW(host->hwnd, kWMMouseMove, 0, At(x + 10, y + 10));
        PostMessageW(host->hwnd, kWMMouseMove, 0, At(x + 20, y + 20));
        PostMessageW(host->hwnd, kWMLButtonUp, 0, At(x + 20, y + 20));
        Click(view, c.inHand.x, c.inHand.y);
        overlayLog.onRefresh = nullptr;
        EXPECT_GT(seen, 0);
        EXPECT_EQ(view.GrowState(), nullptr);
        ASSERT_TRUE(Settle());
        // Grown: the handle shows at its new place.
        icons->calls.clear();
        auto* recorder = new TDrawRecorder;
        view.DrawHilite(selection, recorder);
        recorder->Release();
        const TPoint grown(c.inHand.x + F(20), c.inHand.y + F(20));
        bool shown = false;
        for (const TIconCall& call : icons->calls)
            shown = shown || call.where == grown;
        EXPECT_TRUE(shown);
        host->Drain();
    }
}

// A move and its undo draw again the whole of each handle mark at the old and the new place:
// no sliver of a mark stays behind.
TEST_F(DrawViewMouse, AMoveAndItsUndoDrawTheWholeHandleMarksAgainAtBothPlaces) {
    UseHandleMarks();
    CScriptedDrawView& view = *this->view;
    view.scripted = false;
    const TRect aBox(F(30), F(25), F(70), F(65));
    const int32_t a = Make(rectTool, &aBox, filled);
    SetBorder(a, filled);
    rectTool->Recalc(contents, a, true);
    Selection(&view)->AddToSelection(a);
    view.CheckHilite();
    host->Drain();
    PostMessageW(host->hwnd, kWMMouseMove, 0, At(50, 45));
    PostMessageW(host->hwnd, kWMMouseMove, 0, At(60, 55));
    PostMessageW(host->hwnd, kWMLButtonUp, 0, At(60, 55));
    Click(view, F(40), F(35));
    ASSERT_TRUE(Settle());
    const TRect moved(F(50), F(45), F(90), F(85));
    ASSERT_EQ(DefRect(a), moved);
    TPoint before[9], after[9];
    CDrawTool::CalcStdRectHandles(aBox, before, TSMatrix());
    CDrawTool::CalcStdRectHandles(moved, after, TSMatrix());
    for (int k = 0; k < 9; ++k) {
        EXPECT_TRUE(Covers(before[k])) << "the old place, handle " << k;
        EXPECT_TRUE(Covers(after[k])) << "the new place, handle " << k;
    }
    host->Drain();
    undo->Undo();
    EXPECT_EQ(DefRect(a), aBox);
    for (int k = 0; k < 9; ++k) {
        EXPECT_TRUE(Covers(after[k])) << "undone: the moved place, handle " << k;
        EXPECT_TRUE(Covers(before[k])) << "undone: the place it is back at, handle " << k;
    }
    host->Drain();
}

// A line dragged by its body moves as one undo step, and the whole of its old stroke is drawn
// again: its round caps reach half its width past the end points, beyond its extent.
TEST_F(DrawViewMouse, AMovedLineIsNotRefusedAndItsOldStrokeWithItsCapsIsDrawnAgain) {
    CScriptedDrawView& view = *this->view;
    view.scripted = false;
    CDrawTool* lineTool = module->LookupTool(kCLineDToolClassTag, true);
    ASSERT_NE(lineTool, nullptr);
    TDrawObjHeader h{};
    h.toolInfoIndex = moduleDoc->GetDrawToolInfoIndex(kCLineDToolClassTag);
    std::vector<uint8_t> record(sizeof h);
    std::memcpy(record.data(), &h, sizeof h);
    const int32_t line = Append(record);
    const TRect span(F(110), F(40), F(150), F(40));
    TValue ends(kTypeRect, &span, sizeof span, false);
    ASSERT_EQ(lineTool->Create(contents, line, &ends, nullptr), 0);
    // A 12 pt line with round caps.
    TTaggedMallocAccess a(0);
    const Fixed width = F(12);
    const uint32_t round = kCodeCapRound;
    constexpr uint32_t kTypeLineWidth = 0x1494800;
    a.SetTypedData(kLinePropWidth, kTypeLineWidth, &width, sizeof width);
    a.SetTypedData(kLinePropCaps, kTypeEnumeration, &round, sizeof round);
    const auto style = static_cast<int16_t>(styles->AddStyleElement(
        kCLineStyleClassTag, kLineRootIndex, nullptr, a.Buffer(), a.BufferSize()));
    {
        THandle handle;
        contents->GetObjectData(line, &handle, nullptr, true);
        drawrec::PutFieldAt<int16_t>(&handle, offsetof(TDrawObjHeader, drawStyle), style);
        contents->ReleaseObjectData(line, &handle, true);
    }
    lineTool->Recalc(contents, line, true);
    EXPECT_LE(Header(line).bounds.left, F(104)) << "the bounds hold the round cap";
    EXPECT_GE(Header(line).bounds.right, F(156));
    host->Drain();
    // Moved down by 50 pt as a drag of its body moves it: its rectangle, posted.
    TRect before = span, after(F(110), F(90), F(150), F(90));
    lineTool->SetDefRectWithMove(contents, line, &before, &after, false);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(lineTool->Extend(contents, line), after);
    HostGraphics::TRegion update;
    GetUpdateRgn(host->hwnd, &update, false);
    for (const auto& [x, y] : {std::pair{105, 40}, std::pair{154, 40}, std::pair{130, 35},
                               std::pair{105, 90}, std::pair{154, 90}})
        EXPECT_TRUE(update.Contains(x, y)) << "pixel " << x << ", " << y;
    host->Drain();
    undo->Undo();
    EXPECT_EQ(lineTool->Extend(contents, line), TRect(F(110), F(40), F(150), F(40)));
    host->Drain();
}

// The tracker reads a gesture's button-up without taking it from the queue (the window gets
// it as well); until the window has had it, a second gesture would end at once on that old up
// at the first one's end point. Dispatched (drained here), the next gesture tracks anew.
TEST_F(DrawViewMouse, ASecondGestureInTheSameWindowTracksItsOwnPointer) {
    CScriptedDrawView& view = *this->view;
    view.scripted = false;
    const TRect aBox(F(10), F(10), F(50), F(50));
    const int32_t a = Make(rectTool, &aBox, filled);
    Selection(&view)->AddToSelection(a);
    PostMessageW(host->hwnd, kWMMouseMove, 0, At(30, 30));
    PostMessageW(host->hwnd, kWMMouseMove, 0, At(40, 35));
    PostMessageW(host->hwnd, kWMLButtonUp, 0, At(40, 35));
    Click(view, F(20), F(20));
    MSG left;
    EXPECT_TRUE(PeekMessageW(&left, host->hwnd, kWMLButtonUp, kWMLButtonUp, kPMNoRemove))
        << "the up stays for the window";
    host->Drain();
    ASSERT_TRUE(Settle());
    ASSERT_EQ(DefRect(a), TRect(F(30), F(25), F(70), F(65)));
    // The right-bottom handle of the moved rectangle out to (90, 85).
    PostMessageW(host->hwnd, kWMMouseMove, 0, At(80, 75));
    PostMessageW(host->hwnd, kWMMouseMove, 0, At(90, 85));
    PostMessageW(host->hwnd, kWMLButtonUp, 0, At(90, 85));
    Click(view, F(70), F(65));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(DefRect(a), TRect(F(30), F(25), F(90), F(85)));
    host->Drain();
}

TEST_F(DrawViewMouse, LockedMasterObjectsRefuseADragAndAGrowAndStayWhereTheyAre) {
    CScriptedDrawView& view = *this->view;
    view.scripted = false;
    const TRect aBox(F(10), F(10), F(50), F(50));
    const int32_t a = Make(rectTool, &aBox, filled);
    {
        THandle handle;
        contents->GetObjectData(a, &handle, nullptr, true);
        drawrec::PutFlags(&handle, drawrec::Flags(&handle) | kDrawObjMasterObject);
        contents->ReleaseObjectData(a, &handle, true);
    }
    document->SetMasterLock(1);
    Selection(&view)->AddToSelection(a);
    PostMessageW(host->hwnd, kWMMouseMove, 0, At(30, 30));
    PostMessageW(host->hwnd, kWMMouseMove, 0, At(40, 35));
    PostMessageW(host->hwnd, kWMLButtonUp, 0, At(40, 35));
    EXPECT_ERROR_STATUS(Click(view, F(20), F(20)), kStatusLockedMaster);
    host->Drain();
    // The grow is refused before it tracks.
    EXPECT_ERROR_STATUS(Click(view, F(50), F(50)), kStatusLockedMaster);
    EXPECT_EQ(overlayLog.made, 0);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(DefRect(a), aBox);
    EXPECT_FALSE(undo->CanUndo());
    document->SetMasterLock(0);
    host->Drain();
}

// Setting the defining rectangle of a turned object keeps the part that stays in place: the
// new rectangle moves by what the old mapping makes of its centre. Sent at once, each change
// is an undo record of its own.
TEST_F(DrawViewMouse, ANewRectangleOfATurnedObjectMovesByTheOldMappingOfItsCentre) {
    const TRect box(F(10), F(10), F(50), F(30));
    const int32_t a = Make(rectTool, &box, filled);
    TSMatrix turn;
    turn.Rotate(0x4000); // a quarter turn
    TValue matrix;
    matrix.Set(kTMatrixClassTag, &turn, sizeof turn, false);
    ASSERT_GE(Set(a, kPropObjectMatrix, matrix), 0);
    TMatrix mapping;
    {
        THandle handle;
        contents->GetObjectData(a, &handle, nullptr, false);
        ASSERT_NE(drawrec::Flags(&handle) & kDrawObjTransformed, 0u);
        mapping = CDrawTool::GetMapping(contents, &handle, box.Center());
        contents->ReleaseObjectData(a, &handle, false);
    }
    TRect old = box;
    TRect grown(F(10), F(10), F(70), F(30));
    const TPoint centre = grown.Center();
    const TPoint mapped = centre * mapping;
    const TPoint by(mapped.x - centre.x, mapped.y - centre.y);
    EXPECT_EQ(std::abs(by.x), F(10));
    EXPECT_EQ(std::abs(by.y), F(10));
    rectTool->SetDefRectWithMove(contents, a, &old, &grown, true);
    TRect expected(F(10), F(10), F(70), F(30));
    expected.Offset(by.x, by.y);
    EXPECT_EQ(grown, expected) << "the caller's rectangle moved too";
    EXPECT_EQ(DefRect(a), expected);
    EXPECT_EQ(undo->Undoers().size(), 2u) << "the position, then the rectangle";
}

TEST(DrawGrowing, TheMoverFollowsThePointerAndTheScaleIsSignedWhereTheEdgeCrossedTheAnchor) {
    const TRect extent(F(10), F(10), F(50), F(30)); // 40 by 20: aspect 2
    struct TCase {
        const char* what;
        TPoint anchor, startMover, point;
        int32_t constraint;
        bool proportional;
        Fixed aspect;
        TPoint mover;
        TRect scale;
    } const cases[] = {
        {"the left-middle handle past the right edge",
         {F(50), F(30)},
         {F(10), F(10)},
         {F(70), F(20)},
         1,
         false,
         F(2),
         {F(70), F(10)},
         {F(40), F(20), -F(20), F(20)}},
        {"keep proportions without height is a free drag",
         {F(10), F(10)},
         {F(50), F(10)},
         {F(60), F(40)},
         0,
         true,
         0,
         {F(60), F(40)},
         {F(40), F(20), F(50), F(30)}},
        {"keep proportions follows the larger movement",
         {F(10), F(10)},
         {F(50), F(30)},
         {F(70), F(32)},
         0,
         true,
         F(2),
         {F(70), F(40)},
         {F(40), F(20), F(60), F(30)}},
        {"the bottom handle moved up past the top",
         {F(10), F(10)},
         {F(30), F(30)},
         {F(30), F(0)},
         2,
         false,
         F(2),
         {F(30), F(0)},
         {F(40), F(20), F(20), -F(10)}},
    };
    for (const TCase& c : cases) {
        const TPoint mover = CDrawTool::GrowMover(c.anchor, c.startMover, c.point, c.constraint,
                                                  c.proportional, c.aspect);
        EXPECT_EQ(mover, c.mover) << c.what;
        EXPECT_EQ(CDrawTool::GrowScale(extent, c.anchor, mover), c.scale) << c.what;
    }
}

// The view of a frame object's contents: hit within its bounds, noting where it was asked.
class CFrameContentsView final : public CView {
public:
    CFrameContentsView() : CView(nullptr, nullptr, nullptr, 0) {}
    bool DoHitTest(TViewHitTest* test, bool* hit, bool*) override {
        TRect bounds;
        SizeInfo(kSizeBounds, &bounds);
        if (!bounds.Contains(test->point)) return false;
        asked = test->point;
        *hit = true;
        return true;
    }
    TPoint asked{-1, -1};
};

TEST_F(DrawViewMouse, AClickInsideAFramesContentsReachesTheContentsView) {
    const TRect frameBox(F(20), F(20), F(80), F(80)), plainBox(F(120), F(20), F(160), F(60));
    const int32_t frameObject = Make(rectTool, &frameBox, filled);
    Make(rectTool, &plainBox, filled);
    {
        THandle handle;
        uint32_t size = 0;
        contents->GetObjectData(frameObject, &handle, &size, true);
        TDrawObjHeader head;
        std::memcpy(&head, handle.Lock(), sizeof head);
        head.tenant = 1;
        std::memcpy(handle.Lock(), &head, sizeof head);
        contents->ReleaseObjectData(frameObject, &handle, true);
    }
    CScriptedDrawView& view = *this->view;
    auto* frame = new CFrameContentsView;
    view.SetContentsView(1, frame); // the drawing view keeps it
    view.MapContainer(1, frameBox, TSMatrix(), false);

    struct TCase {
        const char* what;
        TPoint where;
        uint32_t query;
        uint8_t modifiers;
        bool selected;   // the window has a selection of the drawing
        bool ownObjects; // a drop of the drawing's own objects
        bool reached;
    } const cases[] = {
        {"a click inside the frame", {F(50), F(50)}, kHitTestMouseDown, 0, false, false, true},
        {"a cursor query inside it", {F(30), F(70)}, kHitTestEveryView, 0, false, false, true},
        {"extend with a selection selects the frame",
         {F(50), F(50)},
         kHitTestMouseDown,
         kShift,
         true,
         false,
         false},
        {"extend without a selection still enters",
         {F(50), F(50)},
         kHitTestMouseDown,
         kShift,
         false,
         false,
         true},
        {"an object without contents", {F(140), F(40)}, kHitTestMouseDown, 0, false, false, false},
        {"empty space", {F(150), F(150)}, kHitTestMouseDown, 0, false, false, false},
        {"a drop from outside enters", {F(50), F(50)}, kHitTestDrag, 0, false, false, true},
        {"the drawing's own objects are no drop into it",
         {F(50), F(50)},
         kHitTestDrag,
         0,
         true,
         true,
         false},
    };
    for (const TCase& c : cases) {
        if (c.selected)
            Selection(&view);
        else
            target->MakeEmpty();
        frame->asked = TPoint(-1, -1);
        TViewHitTest test;
        test.point = c.where;
        test.message = c.query;
        test.buttons = kMouseButtonPrimary;
        test.modifiers = c.modifiers;
        if (c.ownObjects) test.source = Selection(&view);
        CView* found = view.FindSubViewAt(&test, 5, kHitStartsHit);
        EXPECT_EQ(found, c.reached ? frame : nullptr) << c.what;
        if (c.reached) {
            EXPECT_EQ(frame->asked, TPoint(c.where.x - F(20), c.where.y - F(20)))
                << c.what << ": asked in the frame's coordinates";
        } else {
            EXPECT_EQ(test.point, c.where) << c.what << ": the point restored";
        }
    }

    // The framework's search from the drawing view goes on into the frame.
    target->MakeEmpty();
    TViewHitTest down;
    down.point = TPoint(F(50), F(50));
    down.message = kHitTestMouseDown;
    down.buttons = kMouseButtonPrimary;
    EXPECT_EQ(view.FindViewAt(&down, 5, 0), frame);
    // Once the tenant left, the frame object is what a click finds.
    view.DeleteContentsView(1);
    TViewHitTest again;
    again.point = TPoint(F(50), F(50));
    again.message = kHitTestMouseDown;
    again.buttons = kMouseButtonPrimary;
    EXPECT_EQ(view.FindSubViewAt(&again, 5, kHitStartsHit), nullptr);
}

// While a text is edited in place its view is asked first, also where it lies over another
// object or over a frame; once the edit ends the drawing's own objects answer again.
TEST_F(DrawViewMouse, TheTextBeingEditedInPlaceIsAskedFirst) {
    const TRect frameBox(F(20), F(20), F(80), F(80));
    const int32_t frameObject = Make(rectTool, &frameBox, filled);
    {
        THandle handle;
        uint32_t size = 0;
        contents->GetObjectData(frameObject, &handle, &size, true);
        TDrawObjHeader head;
        std::memcpy(&head, handle.Lock(), sizeof head);
        head.tenant = 1;
        std::memcpy(handle.Lock(), &head, sizeof head);
        contents->ReleaseObjectData(frameObject, &handle, true);
    }
    CScriptedDrawView& view = *this->view;
    auto* frame = new CFrameContentsView;
    view.SetContentsView(1, frame); // the drawing view keeps it
    view.MapContainer(1, frameBox, TSMatrix(), false);
    // The edited text's view, a sub-view of the drawing over the frame's right half and beyond.
    auto* edited = new CFrameContentsView;
    edited->SetLocation({F(60), F(40)});
    edited->SetSizeDirect({F(60), F(20)});
    view.AddSubView(edited, nullptr, 0);
    TValue editedValue;
    editedValue.Set(edited, kTypeObjectPtr);
    ASSERT_EQ(view.SetProperty(kPropTextEditView, &editedValue, nullptr), 0);
    EXPECT_EQ(view.TextEditView(), edited);
    TValue notAView(kTypeInt32, 1u);
    EXPECT_EQ(view.SetProperty(kPropTextEditView, &notAView, nullptr), kStatusRefused);

    struct TCase {
        const char* what;
        TPoint where;
        CView* found;
        TPoint asked; // where the view found was asked, in its own coordinates
    } const cases[] = {
        {"over the frame", {F(70), F(50)}, edited, {F(10), F(10)}},
        {"beyond every object", {F(110), F(45)}, edited, {F(50), F(5)}},
        {"the frame beside it", {F(30), F(30)}, frame, {F(10), F(10)}},
    };
    for (const TCase& c : cases) {
        frame->asked = edited->asked = TPoint(-1, -1);
        TViewHitTest test;
        test.point = c.where;
        test.message = kHitTestMouseDown;
        test.buttons = kMouseButtonPrimary;
        EXPECT_EQ(view.FindSubViewAt(&test, 5, kHitStartsHit), c.found) << c.what;
        EXPECT_EQ(static_cast<CFrameContentsView*>(c.found)->asked, c.asked) << c.what;
    }

    ASSERT_EQ(view.SetProperty(kPropTextEditEnd, nullptr, nullptr), 0);
    EXPECT_EQ(view.TextEditView(), nullptr);
    TViewHitTest after;
    after.point = TPoint(F(70), F(50));
    after.message = kHitTestMouseDown;
    after.buttons = kMouseButtonPrimary;
    EXPECT_EQ(view.FindSubViewAt(&after, 5, kHitStartsHit), frame) << "the frame again";
    view.RemoveSubView(edited, 0);
    edited->Release();
}

// A drag as a drop target sees it: its types, and what the target decided.
class CTestDrag final : public CObject, public IDropTypes, public IDropAcceptance {
public:
    const TTypesArray* DropTypes() const override { return &types; }
    void AcceptDropType(int32_t index, bool) override { acceptedType = index; }
    void AcceptSourceSel() override { sourceAccepted = true; }
    void SetTargetDrop() override { targetDrop = true; }
    void SetCantMove(bool on) override { cantMove = on; }
    void SetDefaultIsCopy(bool on) override { copy = on; }
    void SetCurrentDropData(const TValue* data) override {
        current.Dispose();
        if (data) current = *data;
    }
    bool DragStartPoint(TPoint* out) const override {
        *out = start;
        return true;
    }
    CObject* SourceDocument() const override { return nullptr; }
    TPoint Dropped() const {
        TPoint p;
        if (current.Type() == kTypePoint)
            std::memcpy(&p, reinterpret_cast<const void*>(current.payload), sizeof p);
        return p;
    }
    TTypesArray types;
    int32_t acceptedType = -1;
    bool sourceAccepted = false, targetDrop = false, cantMove = false, copy = false;
    TValue current;
    TPoint start;
};

TEST_F(DrawViewMouse, ADropOfTheDrawingsObjectsConstrainedMovesAlongTheLargerMovement) {
    CScriptedDrawView& view = *this->view;
    CDrawSelection* selection = Selection(&view);
    struct TCase {
        uint8_t modifiers;
        TPoint at, expected;
    } const cases[] = {
        {kShift, {F(80), F(56)}, {F(80), F(50)}},   // mostly across: y stays
        {kShift, {F(44), F(120)}, {F(50), F(120)}}, // mostly down: x stays
        {0, {F(80), F(56)}, {F(80), F(56)}},        // free
    };
    for (const TCase& c : cases) {
        TempRef<CTestDrag> drag(new CTestDrag);
        drag->start = TPoint(F(50), F(50));
        TViewHitTest test;
        test.point = c.at;
        test.message = kHitTestDrag;
        test.dragger = drag.Get();
        test.source = selection;
        test.modifiers = c.modifiers;
        bool accepted = false, deeper = true;
        EXPECT_TRUE(view.DoHitTest(&test, &accepted, &deeper));
        EXPECT_TRUE(accepted);
        EXPECT_TRUE(test.dropHit);
        EXPECT_TRUE(drag->sourceAccepted);
        EXPECT_FALSE(drag->cantMove) << "the same drawing moves";
        EXPECT_EQ(drag->Dropped(), c.expected);
    }
}

TEST_F(DrawViewMouse, ADropWithoutAnAcceptableTypeIsRefusedAndTheEarlierAnswerWithdrawn) {
    CScriptedDrawView& view = *this->view;
    TempRef<CTestDrag> drag(new CTestDrag);
    drag->types.AddType(TTypeInfo{0x7E57B040, 0, -1});
    drag->types.AddType(TTypeInfo{kDropTypeObject, 0, -1});
    TViewHitTest test;
    test.point = TPoint(F(30), F(40));
    test.message = kHitTestDrag;
    test.dragger = drag.Get();
    bool accepted = false, deeper = true;
    view.DoHitTest(&test, &accepted, &deeper);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(drag->acceptedType, 1) << "the object type";
    EXPECT_TRUE(drag->targetDrop);
    EXPECT_EQ(drag->Dropped(), TPoint(F(30), F(40)));
    // The same drag, now offering nothing the drawing takes: this view's answer goes.
    drag->types = TTypesArray();
    drag->types.AddType(TTypeInfo{0x7E57B040, 0, -1});
    TViewHitTest again;
    again.point = TPoint(F(30), F(40));
    again.message = kHitTestDrag;
    again.dragger = drag.Get();
    again.previousView = &view;
    accepted = false;
    view.DoHitTest(&again, &accepted, &deeper);
    EXPECT_FALSE(accepted);
    EXPECT_FALSE(again.dropHit);
    EXPECT_EQ(drag->current.Type(), 0u) << "withdrawn";
}

} // namespace

namespace {

TEST(DrawModifierKeys, TheProgramsTablesMakeShiftExtendConstrainAndKeepProportionsAndCtrlJoin) {
    // Ctrl extends a click on an object, and joins a line's end dropped on another curve's.
    TEnglishProgramResources english;
    auto* app = new CApplication;
    app->LoadModifications();
    struct TCase {
        uint32_t key, meaning;
    };
    const TCase cases[] = {
        {kModKeyObjectClick, kModMeaningExtend},         {kModKeyEmptyClick, kModMeaningExtend},
        {kModKeyCreate, kModMeaningConstrain},           {kModKeyGrow, kModMeaningKeepProportions},
        {kModKeyDropPosition, kModMeaningDropConstrain}, {kModKeyAngle, kModMeaningConstrain}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.key);
        uint32_t out[4] = {};
        ASSERT_EQ(app->LookupModifications(c.key, kShift, 1, out), 1);
        EXPECT_EQ(out[0], c.meaning);
        EXPECT_EQ(app->LookupModifications(c.key, 0, 1, out), 0) << "nothing without Shift";
        if (c.key == kModKeyObjectClick) {
            ASSERT_EQ(app->LookupModifications(c.key, 0x10, 1, out), 1);
            EXPECT_EQ(out[0], kModMeaningExtend) << "Ctrl extends on an object as well";
        } else if (c.key != kModKeyGrow) {
            EXPECT_EQ(app->LookupModifications(c.key, 0x10, 1, out), 0) << "nor with Ctrl alone";
        }
    }
    // Ctrl joins a line's end dropped on another curve's end.
    uint32_t out[4] = {};
    ASSERT_EQ(app->LookupModifications(kModKeyGrow, 0x10, 1, out), 1);
    EXPECT_EQ(out[0], 0x014F6927u);
    // Shift makes an arrow key's nudge ten pixels long.
    ASSERT_EQ(app->LookupModifications(kModKeyNudge, kShift, 1, out), 1);
    EXPECT_EQ(out[0], kModMeaningNudgeFar);
    EXPECT_EQ(app->LookupModifications(kModKeyNudge, 0, 1, out), 0);
    // Alt on a frame selects the frame, not what it shows, even with no selection of the
    // drawing in the window (from inside a sheet or a chart on the page); with Shift as well
    // both meanings come, which starts a selecting rectangle on the object.
    ASSERT_EQ(app->LookupModifications(kModKeyObjectClick, 0x01, 1, out), 1);
    EXPECT_EQ(out[0], kModMeaningRectFromObject);
    ASSERT_EQ(app->LookupModifications(kModKeyObjectClick, 0x01 | kShift, 1, out), 2);
    EXPECT_EQ(std::set<uint32_t>(out, out + 2),
              (std::set<uint32_t>{kModMeaningExtend, kModMeaningRectFromObject}));
    EXPECT_EQ(app->LookupModifications(kModKeyEmptyClick, 0x01, 1, out), 0)
        << "on empty space Alt means nothing";
    app->Release();
}

} // namespace

namespace {

// A change-by message of the selection's property, as the grow and the keyboard send it.
TempRef<TMessage> ChangeBy(CDrawSelection* selection, uint32_t tag, TValue* amount) {
    TempRef<TMessage> message(new TMessage(kMsgSelChangeData, nullptr));
    TToken target(selection, tag, nullptr);
    message->AddElement(kElemTarget, &target, true);
    message->AddElement(kElemSelChangeAmount, amount, true);
    return message;
}

} // namespace

// The change by nothing that follows a grow reaches every selected object and is answered
// without a refusal (it used to end every resize with the refusal alert).
TEST_F(DrawViewMouse, TheChangeByNothingAfterAGrowIsTakenByEverySelectedObject) {
    const TRect aBox(F(10), F(10), F(50), F(50)), bBox(F(100), F(10), F(140), F(50));
    CDrawSelection* selection = Selection(view);
    selection->AddToSelection(Make(rectTool, &aBox, filled));
    selection->AddToSelection(Make(rectTool, &bBox, filled));
    TValue nothing(kTypeInt32, uintptr_t{0});
    TempRef<TMessage> grown(ChangeBy(selection, 0x014E821A, &nothing));
    EXPECT_EQ(selection->Message(grown.Get()), kStatusDrawChanged);
    EXPECT_EQ(DefRect(1), aBox);
    EXPECT_EQ(DefRect(2), bBox);
    EXPECT_FALSE(undo->CanUndo()) << "a change by nothing has nothing to take back";
}

// A change by an amount sent to a selection of two objects moves both, as one undo step; the
// selection's merged answer follows.
TEST_F(DrawViewMouse, AChangeByOfTwoSelectedObjectsChangesBothInOneUndoStep) {
    const TRect aBox(F(10), F(10), F(50), F(50)), bBox(F(100), F(30), F(140), F(70));
    const int32_t a = Make(rectTool, &aBox, filled);
    const int32_t b = Make(rectTool, &bBox, filled);
    CDrawSelection* selection = Selection(view);
    selection->AddToSelection(a);
    selection->AddToSelection(b);
    TValue left;
    ASSERT_EQ(selection->GetProperty(0x0007D30A, &left, nullptr, false), 0);
    EXPECT_EQ(left.Type(), kTypeMixedValues) << "the left edges differ";
    TValue top;
    ASSERT_EQ(selection->GetProperty(0x0146095A, &top, nullptr, false), 0);
    EXPECT_EQ(top.Type(), kTypeMixedValues);

    const TPoint by(F(5), F(-5));
    TValue amount(kTypePoint, &by, sizeof by, false);
    TempRef<TMessage> move(ChangeBy(selection, kPropObjectPosition, &amount));
    app->MsgDispatcher()->PostMessage(move.Get(), selection, nullptr, kPostRecord);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(DefRect(a), TRect(F(15), F(5), F(55), F(45)));
    EXPECT_EQ(DefRect(b), TRect(F(105), F(25), F(145), F(65)));
    TValue width;
    ASSERT_EQ(selection->GetProperty(0x0146089A, &width, nullptr, false), 0);
    EXPECT_EQ(static_cast<Fixed>(static_cast<uint32_t>(width.payload)), F(40)) << "both as wide";

    undo->Undo();
    EXPECT_EQ(DefRect(a), aBox);
    EXPECT_EQ(DefRect(b), bBox);
    EXPECT_FALSE(undo->CanUndo()) << "one step took both back";
    undo->Redo();
    EXPECT_EQ(DefRect(a), TRect(F(15), F(5), F(55), F(45)));
    EXPECT_EQ(DefRect(b), TRect(F(105), F(25), F(145), F(65)));
}

// A property no selected object has is refused by each; the answer is the refusal.
TEST_F(DrawViewMouse, AChangeByThatNoSelectedObjectTakesIsRefused) {
    const TRect aBox(F(10), F(10), F(50), F(50));
    CDrawSelection* selection = Selection(view);
    selection->AddToSelection(Make(rectTool, &aBox, filled));
    TValue amount(kTypeInt32, uintptr_t{3});
    TempRef<TMessage> change(ChangeBy(selection, 0x0145F81A, &amount));
    EXPECT_LT(selection->Message(change.Get()), 0);
    EXPECT_EQ(DefRect(1), aBox);
}

// The clipboard of the test: what was copied is pasted back.
class TDrawScrap final : public TScrapServiceStandIn {
public:
    bool HasData() override { return kept != nullptr; }
    int32_t GetData(TValue*) override { return kStatusRefused; }
};

// Copy and then paste through the program's clipboard give a second object equal to the first
// but for its place (the duplication offset), selected; one undo takes the paste back.
TEST_F(DrawViewMouse, CopyThenPasteMakesAnEqualObjectAtTheDuplicationOffset) {
    TDrawScrap scrap;
    const TRect box(F(10), F(10), F(50), F(40));
    const int32_t a = Make(rectTool, &box, filled);
    CDrawSelection* selection = Selection(view);
    selection->AddToSelection(a);
    TMessage copy(kMsgSelClipboard, nullptr);
    ASSERT_EQ(selection->Message(&copy), 0);
    ASSERT_NE(scrap.Kept(), nullptr) << "the clipboard holds the copy";
    EXPECT_EQ(contents->Count(), 1) << "copying leaves the drawing as it was";

    TMessage paste(kMsgSelPaste, nullptr);
    ASSERT_EQ(selection->Message(&paste), 0);
    ASSERT_EQ(contents->Count(), 2);
    const TPoint offset = CDrawModule::GetDuplOffset(selection);
    TRect moved = box;
    moved.Offset(offset.x, offset.y);
    EXPECT_EQ(DefRect(2), moved);
    EXPECT_EQ(Header(2).drawStyle, Header(a).drawStyle) << "the same fill";
    EXPECT_EQ(Border(2), Border(a)) << "and the same border";
    EXPECT_EQ(Header(2).flags & kDrawObjTransferPending, 0u) << "its styles came along";
    EXPECT_EQ(selection->Selected(), std::vector<int32_t>{2}) << "the copy is selected";
    undo->Undo();
    EXPECT_EQ(Header(2).flags & kDrawObjHidden, kDrawObjHidden) << "undo hides the copy";
    EXPECT_FALSE(undo->CanUndo());
}

// The objects a paste or a drop has just cloned, from the first new one on: moved by the
// offset, their redraw areas (each grown by 4.5) collected, and selected; the objects before
// them stay as they were. An offset of (0, 0) moves nothing.
TEST_F(DrawViewMouse, ClonedObjectsAreMovedCollectedForRedrawAndSelected) {
    const TRect box(F(10), F(10), F(50), F(40));
    for (int i = 0; i < 3; ++i)
        Make(rectTool, &box, filled);
    CDrawSelection* selection = Selection(view);
    const TPoint by(F(20), F(30));
    CRectArray redraw;
    contents->SelectAndMoveClonedObjects(2, &by, selection, &redraw);
    TRect moved = box;
    moved.Offset(by.x, by.y);
    EXPECT_EQ(DefRect(1), box) << "an object before the first new one stays";
    EXPECT_EQ(DefRect(2), moved);
    EXPECT_EQ(DefRect(3), moved);
    EXPECT_EQ(selection->Selected(), (std::vector<int32_t>{2, 3}));
    ASSERT_EQ(redraw.Count(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        TRect expected = rectTool->InvalidationRect(contents, 2 + i, nullptr, 0);
        expected.Inset(-kDrawChangeMargin, -kDrawChangeMargin);
        EXPECT_EQ(redraw[i], expected) << i;
        EXPECT_TRUE(redraw[i].Contains(moved));
    }
    const TPoint none(0, 0);
    CRectArray still;
    contents->SelectAndMoveClonedObjects(1, &none, nullptr, &still);
    EXPECT_EQ(DefRect(1), box) << "no offset moves nothing";
    EXPECT_EQ(still.Count(), 3) << "but every object is collected";
}

// With nothing selected there is nothing to copy: the copy says so quietly, and the clipboard
// keeps what it had.
TEST_F(DrawViewMouse, ACopyWithNothingSelectedCopiesNothing) {
    TDrawScrap scrap;
    const TRect box(F(10), F(10), F(50), F(40));
    Make(rectTool, &box, filled);
    CDrawSelection* selection = Selection(view);
    ASSERT_TRUE(selection->Selected().empty());
    TMessage copy(kMsgSelClipboard, nullptr);
    EXPECT_EQ(selection->Message(&copy), kStatusNotAvailable);
    EXPECT_EQ(scrap.Kept(), nullptr) << "nothing reached the clipboard";
}

// A colour grid of black and blue, as the formatting palette's fill grid holds colours.
TColorGrid* BlackAndBlueGrid() {
    std::vector<uint8_t> bytes = {2, 0};
    for (const uint16_t blue : {uint16_t{0}, uint16_t{0xFFFF}}) {
        const TDirectColor c(kColorRGB, 0, 0, blue, 0);
        const auto* p = reinterpret_cast<const uint8_t*>(&c);
        bytes.insert(bytes.end(), p, p + kColorRecordBytes);
    }
    return new TColorGrid(bytes);
}

// The formatting palette's fill grid over a drawing's selection: the colour clicked fills the
// selected object, as one undo step.
TEST_F(DrawViewMouse, AColourOfThePalettesFillGridFillsTheSelectedObjectsAsOneUndoStep) {
    const TRect box(F(10), F(10), F(50), F(50));
    const int32_t object = Make(rectTool, &box, filled);
    CDrawSelection* selection = Selection(view);
    selection->AddToSelection(object);
    gModelessSelTargeteer.SetTargetPiece(selection, nullptr);
    TempRef<TColorGrid> grid(BlackAndBlueGrid());
    ClickSecondColour(grid.Get());
    const TValue now = Get(object, kFillPropColor);
    ASSERT_GE(now.size, kColorRecordBytes);
    EXPECT_EQ(grid->GetIndex(&now), 2);
    EXPECT_TRUE(undo->CanUndo());
    undo->Undo();
    const TValue back = Get(object, kFillPropColor);
    const TDirectColor redColor(kColorRGB, 0xFFFF, 0, 0);
    const TValue red(kTypeDirectColor, &redColor, kColorRecordBytes, false);
    EXPECT_TRUE(back.Equal(red));
    EXPECT_FALSE(undo->CanUndo()) << "one step took the fill back";
    // The object takes a dash too, also without one of its own.
    TempRef<CCommand> dashes(MakeDashCommand());
    const TRect frame(0, 0, F(100), F(40));
    TempRef<CGridView> dashGrid(new CGridView(nullptr, nullptr, &frame, 0, dashes.Get(), 0, 0));
    EXPECT_NE(dashes->Available(dashGrid.Get()), 0);
    gModelessSelTargeteer.ClearTargetPiece(true);
}

// The palette's fill pop-ups over a drawing's selection: a gradient's kind, angle and end
// opacity, the fill's opacity and its colour's tint, each a step of its own that one undo takes
// back; the angle and the end opacity are greyed while the fill has no gradient.
TEST_F(DrawViewMouse, ThePalettesGradientAndOpacityChoicesAreEachOneUndoStep) {
    const TRect box(F(10), F(10), F(50), F(50));
    const int32_t object = Make(rectTool, &box, filled);
    CDrawSelection* selection = Selection(view);
    selection->AddToSelection(object);
    gModelessSelTargeteer.SetTargetPiece(selection, nullptr);
    const TRect frame(0, 0, F(100), F(24));
    // The selection's answer, as the palette shows it (empty when refused: a plain fill has no
    // angle), and the object's own.
    auto read = [&](uint32_t tag) {
        TValue out;
        if (selection->GetProperty(tag, &out, nullptr, false) < 0) return TValue();
        return out;
    };
    auto own = [&](uint32_t tag) {
        CDrawTool* tool = contents->GetPrimitiveToolClass(object);
        THandle handle;
        uint32_t size = 0;
        contents->GetObjectData(object, &handle, &size, false);
        TValue out;
        const int32_t status =
            tool->GetObjProperty(contents, object, &handle, size, tag, &out, 0, false);
        contents->ReleaseObjectData(object, &handle, false);
        return status < 0 ? TValue() : out;
    };
    auto available = [&](uint32_t tag) {
        TempRef<CPropCommand> command(MakeFillPropCommand(tag));
        TempRef<CView> button(new CView(nullptr, nullptr, &frame, 0));
        return command->Available(button.Get()) != 0;
    };
    EXPECT_FALSE(available(kGradientPropAngle)) << "a plain fill has no angle";
    EXPECT_FALSE(available(kFillPropSecondAlpha)) << "nor an end";
    EXPECT_TRUE(available(kGradientPropKind));
    EXPECT_TRUE(available(kFillPropAlpha));
    const struct {
        const char* name;
        uint32_t tag;
        TValue value;
    } steps[] = {
        {"radial", kGradientPropKind,
         TValue(kTypeEnumeration, static_cast<uintptr_t>(kCodeGradientRadial))},
        {"linear", kGradientPropKind,
         TValue(kTypeEnumeration, static_cast<uintptr_t>(kCodeGradientLinear))},
        {"angle", kGradientPropAngle,
         TValue(kTypeGradientAngle, static_cast<uintptr_t>(kGradientTurn / 8))},
        {"end opacity", kFillPropSecondAlpha,
         TValue(kTypePercent, static_cast<uintptr_t>(kFillFull / 4))},
        {"opacity", kFillPropAlpha, TValue(kTypePercent, static_cast<uintptr_t>(kFillFull / 2))},
        {"tint", kFillPropTint, TValue(kTypePercent, static_cast<uintptr_t>(kFillFull / 4))},
    };
    for (const auto& s : steps) {
        const TValue before = read(s.tag);
        TempRef<CPropCommand> command(MakeFillPropCommand(s.tag));
        TempRef<CView> button(new CView(nullptr, nullptr, &frame, 0));
        ASSERT_NE(command->Available(button.Get()), 0) << s.name;
        command->SendValue(button.Get(), &s.value, true, false);
        ASSERT_TRUE(Settle());
        EXPECT_TRUE(read(s.tag).Equal(s.value)) << s.name;
        ASSERT_TRUE(undo->CanUndo()) << s.name;
        undo->Undo();
        ASSERT_TRUE(Settle());
        for (const TValue& back : {own(s.tag), read(s.tag)})
            EXPECT_TRUE(back.Equal(before) || (before.IsEmpty() && back.IsEmpty()))
                << s.name << std::hex << " before " << before.Type() << "/" << before.payload
                << " back " << back.Type() << "/" << back.payload;
        ASSERT_TRUE(undo->CanRedo()) << s.name;
        undo->Redo();
        ASSERT_TRUE(Settle());
        EXPECT_TRUE(read(s.tag).Equal(s.value)) << s.name << " again";
    }
    EXPECT_TRUE(available(kGradientPropAngle));
    gModelessSelTargeteer.ClearTargetPiece(true);
}

// The fill grid over a selected group fills every member, and its undo takes the fill back
// with the group alone still selected.
TEST_F(DrawViewMouse, AColourOfTheFillGridFillsEveryMemberOfASelectedGroup) {
    const TRect left(F(10), F(10), F(50), F(50)), right(F(60), F(10), F(90), F(50));
    const int32_t a = Make(rectTool, &left, filled);
    const int32_t b = Make(rectTool, &right, filled);
    CDrawSelection* selection = Selection(view);
    selection->AddToSelection(a);
    selection->AddToSelection(b);
    TempRef<TMessage> group(new TMessage(0x014E6830, nullptr));
    app->MsgDispatcher()->PostMessage(group.Get(), selection, nullptr, kPostRecord);
    ASSERT_TRUE(Settle());
    const std::vector<int32_t> grouped = selection->Selected();
    ASSERT_EQ(grouped.size(), 1u);
    ASSERT_TRUE(contents->IsGroupObject(grouped[0]));
    gModelessSelTargeteer.SetTargetPiece(selection, nullptr);
    TempRef<TColorGrid> grid(BlackAndBlueGrid());
    ClickSecondColour(grid.Get());
    for (const int32_t member : {a, b}) {
        const TValue now = Get(member, kFillPropColor);
        EXPECT_EQ(grid->GetIndex(&now), 2) << "member " << member;
    }
    ASSERT_TRUE(undo->CanUndo());
    undo->Undo();
    ASSERT_TRUE(Settle());
    for (const int32_t member : {a, b}) {
        const TValue back = Get(member, kFillPropColor);
        EXPECT_NE(grid->GetIndex(&back), 2) << "member " << member;
    }
    EXPECT_EQ(selection->Selected(), grouped) << "the group alone stays selected";
    gModelessSelTargeteer.ClearTargetPiece(true);
}

namespace {

// The arrow keys move the selected objects by a pixel of the view, ten with Shift, each press one
// step of undo; a vertical guide within reach pulls the move onto it, but never so far that the
// move is cancelled, and never along the other axis.
TEST_F(DrawViewMouse, TheArrowKeysNudgeTheSelectionOntoGuidesWithoutCancellingTheMove) {
    ASSERT_TRUE(AddModification(app, kModKeyNudge, kShift, kModMeaningNudgeFar));
    const TRect box(F(10), F(10), F(50), F(50));
    const int32_t a = Make(rectTool, &box, filled);
    CDrawSelection* selection = Selection(view);
    selection->AddToSelection(a);
    auto press = [&](uint16_t key, uint8_t modifiers) {
        EXPECT_EQ(selection->HandleKeyEvent(false, key, modifiers, nullptr, nullptr), kKeyHandled);
        EXPECT_TRUE(Settle());
        return DefRect(a);
    };
    EXPECT_EQ(press(39, 0), TRect(F(11), F(10), F(51), F(50))) << "right by one pixel";
    EXPECT_EQ(press(40, kShift), TRect(F(11), F(20), F(51), F(60))) << "down by ten";
    EXPECT_EQ(press(38, 0), TRect(F(11), F(19), F(51), F(59)));
    EXPECT_EQ(press(37, 0), TRect(F(10), F(19), F(50), F(59)));
    undo->Undo();
    EXPECT_EQ(DefRect(a), TRect(F(11), F(19), F(51), F(59))) << "each press is a step";

    auto* guides = new CVarList(contents, 0, 0, 0, kTypeGuide);
    guides->SetListKey(kListKeyGuides);
    contents->AddPropertyList(guides);
    uint8_t guide[kGuideBytes] = {};
    const Fixed at = F(13);
    std::memcpy(guide, &at, 4);
    guide[4] = kGuideVertical;
    guides->InsertBefore(1, guide, sizeof guide, true);
    EXPECT_EQ(press(39, 0), TRect(F(13), F(19), F(53), F(59))) << "pulled onto the guide";
    EXPECT_EQ(press(39, 0), TRect(F(14), F(19), F(54), F(59)))
        << "the guide would cancel the move: it keeps its pixel";
    EXPECT_EQ(press(40, 0), TRect(F(14), F(20), F(54), F(60))) << "the guide does not pull down";
    // Alt and Ctrl make the arrow keys other commands.
    EXPECT_EQ(selection->HandleKeyEvent(false, 39, 0x10, nullptr, nullptr), kKeyNotHandled);
    EXPECT_EQ(selection->HandleKeyEvent(false, 39, 0x01, nullptr, nullptr), kKeyNotHandled);
}

} // namespace
