// Selecting in a chart: a click's hit names the series and the value under the point (the
// chart drawn into a hit-testing focus), the series' selection moves, the selection's list
// and modes, the chart mouse commands, and the highlight squares of a selected series.
#include "components/commands/command_list.h"
#include "components/commands/mouse_command.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "extensions/Chartwork/displayers/bar_displayer.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/symbol_drawer.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/chart_helpers.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/Chartwork/views/chart_container.h"
#include "extensions/Chartwork/views/chart_mouse_command.h"
#include "extensions/tests/Chartwork/chart_fixture.h"
#include "extensions/tests/Chartwork/hilite_squares.h"
#include "graphics/gdiplus/interactive_focus.h"
#include "graphics/gdiplus/offscreen_world.h"
#include "ui/tests/mouse/tracking_window.h"

#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kStep = 60;
// Series A's first bar and series B's, half a step further right.
constexpr double kStartA = -120;
constexpr double kStartB = -90;

// A 3D bar chart of two series side by side: series A's bars at x = -120 + 60 (i - 1), series
// B's 30 further right, each 14 wide and 20 deep, seen from below and from the left (turned
// by 20 and -30 degrees); no bar covers another's front face.
class ChartSelectTest : public Category3DChartTest {
protected:
    void SetUp() override {
        Category3DChartTest::SetUp();
        fill = NewFill(TDirectColor(kColorRGB, 0x4000, 0x8000, 0xFFFF));
        a = Bars({30, 55, 20, 90, 45});
        b = Bars({60, 25, 70, 35, 50});
        params = new CGView3DParam(nullptr);
        params->SetRotate(20, -30, 0);
        params->SetOffsets(IntToFixed(190), IntToFixed(170));
    }
    void TearDown() override {
        params->Release();
        Category3DChartTest::TearDown();
    }

    CGSeries* Bars(std::initializer_list<std::optional<double>> values) {
        CGSeries* s = AddSeries(values);
        TempRef<CGBarDisplayer> d(new CGBarDisplayer(nullptr));
        s->SetDisplay(d.Get(), false);
        s->CommonProperties().foreColor = fill;
        s->CommonProperties().backColor = 0;
        s->CommonProperties().barWidth = 14;
        return s;
    }

    // A chart focus over the device focus with the chart's vectors set for its view.
    std::unique_ptr<CGFocus> FocusOn(IFocus* device) {
        params->AddRef();
        auto focus =
            std::make_unique<CGFocus>(device, contents, nullptr, 0, kCGFocusFlagsDraw, params);
        const uint32_t v = focus->ViewCache()->ViewKey();
        a->SetDrawVectors(v, TGVector{kStartA, 0, 0}, TGVector{kStep, 0, 0}, TGVector{0, 0, 20});
        b->SetDrawVectors(v, TGVector{kStartB, 0, 0}, TGVector{kStep, 0, 0}, TGVector{0, 0, 20});
        x->StateFor(v).lower = 0;
        x->StateFor(v).upper = 5;
        return focus;
    }

    // The device point of the middle of the front face of value i of a series starting at x0
    // (half its depth toward the viewer).
    TPoint FrontMiddle(CGFocus* focus, double x0, int i, double height) {
        TGVector p{x0 + kStep * (i - 1), height / 2, 10};
        TPoint q;
        focus->TransAllDot(&q, &p);
        return q;
    }

    // The token the chart's hit test answers at the device point: the series drawn from the
    // last to the first into a hit-testing focus, as the chart type does.
    TToken HitAt(TTrackingWindow& window, CView* view, const TPoint& at) {
        TempRef<Sorvex::Win::XGDIPlusInteractiveFocus> device(
            new Sorvex::Win::XGDIPlusInteractiveFocus(view, window.hwnd, nullptr, nullptr));
        TPoint where = at;
        device->BeginHitTest(&where, nullptr, 0, 0);
        {
            std::unique_ptr<CGFocus> focus = FocusOn(device.Get());
            EXPECT_TRUE(focus->HitTesting());
            b->DisplaySelf(focus.get());
            a->DisplaySelf(focus.get());
        }
        TToken found;
        THitDescription hit;
        int32_t counter = 0;
        device->EndHitTest(&hit, &found, &counter);
        return found;
    }

    CGSeries* a = nullptr;
    CGSeries* b = nullptr;
    CGView3DParam* params = nullptr;
    int16_t fill = 0;
};

TGSel PartOf(const TToken& token) {
    TGSel sel;
    EXPECT_TRUE(TGSel::From(token.PartCode(), &sel));
    return sel;
}

// A hit on a bar names its series and its value (the value part code with the value's
// index); a point where no bar lies is no hit.
TEST_F(ChartSelectTest, AHitOnABarNamesItsSeriesAndValue) {
    TTrackingWindow window(u"VorlanoChartHits", 400, 300);
    const TRect frame(0, 0, IntToFixed(400), IntToFixed(300));
    TempRef<CView> view(new CView(nullptr, window.window, &frame));
    TPoint onA4, onA2, onB3;
    {
        std::unique_ptr<CGFocus> geometry = FocusOn(nullptr);
        onA4 = FrontMiddle(geometry.get(), kStartA, 4, 90);
        onA2 = FrontMiddle(geometry.get(), kStartA, 2, 55);
        onB3 = FrontMiddle(geometry.get(), kStartB, 3, 70);
    }
    struct Case {
        const char* what;
        TPoint at;
        CGSeries* series;
        int16_t index;
    } cases[] = {
        {"the tallest bar of A", onA4, a, 4},
        {"the second bar of A", onA2, a, 2},
        {"the third bar of B", onB3, b, 3},
        {"the corner far from every bar", TPoint(IntToFixed(5), IntToFixed(5)), nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TToken found = HitAt(window, view.Get(), c.at);
        EXPECT_EQ(found.Object(), c.series);
        if (!c.series) continue;
        const TGSel sel = PartOf(found);
        EXPECT_EQ(sel.part, kCgPartValue);
        EXPECT_EQ(sel.index, c.index);
    }
}

// Seen nearly along its x axis, a series' bars stand one behind the other: at a point that
// two neighbouring bars cover, the hit names the nearer one, whichever end of the series is
// turned to the viewer (the values are drawn from the farthest, each later hit replacing the
// earlier one).
TEST_F(ChartSelectTest, WhereTwoBarsOfASeriesOverlapTheNearerOneIsHit) {
    TTrackingWindow window(u"VorlanoChartNearest", 400, 300);
    const TRect frame(0, 0, IntToFixed(400), IntToFixed(300));
    TempRef<CView> view(new CView(nullptr, window.window, &frame));
    const double heights[] = {30, 55, 20, 90, 45};
    struct Case {
        double rotation;
        int nearer, farther;
    } cases[] = {{80, 5, 4}, {-80, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        params->SetRotate(0, c.rotation, 0);
        TPoint between;
        {
            std::unique_ptr<CGFocus> geometry = FocusOn(nullptr);
            // Halfway between the two bars' middles, low enough for both.
            const double y = std::min(heights[c.nearer - 1], heights[c.farther - 1]) / 2;
            TGVector p{kStartA + kStep * (c.nearer - 1), y, 0};
            TGVector q{kStartA + kStep * (c.farther - 1), y, 0};
            TPoint pn, qn;
            geometry->TransAllDot(&pn, &p);
            geometry->TransAllDot(&qn, &q);
            between = TPoint((pn.x + qn.x) / 2, (pn.y + qn.y) / 2);
        }
        TempRef<Sorvex::Win::XGDIPlusInteractiveFocus> device(
            new Sorvex::Win::XGDIPlusInteractiveFocus(view.Get(), window.hwnd, nullptr, nullptr));
        device->BeginHitTest(&between, nullptr, 0, 0);
        {
            std::unique_ptr<CGFocus> focus = FocusOn(device.Get());
            a->DisplaySelf(focus.get());
        }
        TToken found;
        device->EndHitTest(nullptr, &found, nullptr);
        ASSERT_EQ(found.Object(), a);
        EXPECT_EQ(PartOf(found).index, c.nearer);
    }
}

// A hit-testing focus whose device focus has no hit-test interface fails as the interface is
// missing; while the hit test runs the target follows the value drawn, also after a hit (a
// nearer value drawn later takes the hit over).
TEST_F(ChartSelectTest, AValueIndexIsMarkedOnTheHitTargetOfAHitTest) {
    TTrackingWindow window(u"VorlanoChartMarks", 400, 300);
    const TRect frame(0, 0, IntToFixed(400), IntToFixed(300));
    TempRef<CView> view(new CView(nullptr, window.window, &frame));
    TempRef<Sorvex::Win::XGDIPlusInteractiveFocus> device(
        new Sorvex::Win::XGDIPlusInteractiveFocus(view.Get(), window.hwnd, nullptr, nullptr));
    TPoint where(IntToFixed(5), IntToFixed(5));
    device->BeginHitTest(&where, nullptr, 0, 0);
    {
        std::unique_ptr<CGFocus> focus = FocusOn(device.Get());
        TToken target(a, nullptr);
        device->SetHitTarget(&target, kCgHitCounter, 0);
        CGSeries::SetGFocusValueIndex(focus.get(), 3);
        TGSel sel;
        ASSERT_TRUE(TGSel::From(static_cast<TToken*>(device->GetHitTarget())->PartCode(), &sel));
        EXPECT_EQ(sel.part, kCgPartValue);
        EXPECT_EQ(sel.index, 3);
        CGSeries::SetGFocusSeriesIndex(focus.get(), 2);
        ASSERT_TRUE(TGSel::From(static_cast<TToken*>(device->GetHitTarget())->PartCode(), &sel));
        EXPECT_EQ(sel.part, kCgPartLabel) << "a label part replaces a value part";
        EXPECT_EQ(sel.element, kCgSubPartLabelText);
        EXPECT_EQ(sel.index, 2);
        CGSeries::SetGFocusSeriesIndex(focus.get(), 5);
        ASSERT_TRUE(TGSel::From(static_cast<TToken*>(device->GetHitTarget())->PartCode(), &sel));
        EXPECT_EQ(sel.index, 5) << "the same kind keeps its part code";
        device->AcceptHit();
        CGSeries::SetGFocusValueIndex(focus.get(), 1);
        ASSERT_TRUE(TGSel::From(static_cast<TToken*>(device->GetHitTarget())->PartCode(), &sel));
        EXPECT_EQ(sel.part, kCgPartValue);
        EXPECT_EQ(sel.index, 1) << "after a hit the target still follows the value drawn";
    }
    device->EndHitTest(nullptr, nullptr, nullptr);
    // Outside a hit test nothing is marked and nothing fails.
    std::unique_ptr<CGFocus> drawing = FocusOn(nullptr);
    CGSeries::SetGFocusValueIndex(drawing.get(), 1);
}

// The series' selection moves, from a value and from the series.
TEST_F(ChartSelectTest, TheSeriesMovesBetweenItsValuesAndToTheOtherSeries) {
    struct Case {
        const char* what;
        CGSeries* from;
        int direction;
        int16_t index; // 0: no part code
        bool answer;
        CGSeries* to;
        int16_t toIndex; // -1: no part code
    } cases[] = {
        {"next value", a, 1, 2, true, a, 3},
        {"next after the last wraps to 1", a, 1, 5, true, a, 1},
        {"previous value", a, 2, 3, true, a, 2},
        {"previous before 1 wraps to the last", a, 2, 1, true, a, 5},
        {"next series", a, 1, 0, true, b, -1},
        {"next after the last series wraps", b, 1, 0, true, a, -1},
        {"previous before the first series wraps", a, 2, 0, true, b, -1},
        {"widened to the series", a, 10, 4, true, a, 0},
        {"widened without a part code", a, 10, 0, true, a, -1},
        {"a click", a, 11, 4, true, a, 4},
        {"a dropped style goes to the series", a, 12, 4, true, a, 0},
        {"a single value", a, 20, 4, true, a, 4},
        {"the series is no single value", a, 20, 0, false, a, -1},
        {"an unknown move", a, 7, 4, false, a, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempRef<TValue> part(c.index ? TGSel{kCgPartValue, 0, c.index, 0}.NewValue() : nullptr);
        TToken token(c.from, part.Get());
        const TToken before = token;
        EXPECT_EQ(c.from->SelTokenForNext(c.direction, token.PartCode(), &token), c.answer);
        EXPECT_EQ(token.Object(), c.to);
        if (c.toIndex < 0) {
            EXPECT_EQ(token.PartCode(), nullptr);
        } else {
            EXPECT_EQ(PartOf(token).index, c.toIndex);
        }
        if (c.index) {
            EXPECT_EQ(PartOf(before).index, c.index) << "a copy keeps its own part";
        }
    }
}

// Tokens are found by an equal part code, not by the same value; an empty selection's whole
// chart is its first token; the single-values test of the delayed click.
TEST_F(ChartSelectTest, TheSelectionFindsEqualPartsAndTellsSingleValues) {
    CGSelection* selection = contents->GetSelection(1, nullptr);
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->Contents(), contents);
    EXPECT_EQ(selection->IndexOfToken(TToken(contents->SelObject(), nullptr)), 1);
    EXPECT_TRUE(selection->OnlySingleValues());
    TempRef<TValue> v2(TGSel{kCgPartValue, 0, 2, 0}.NewValue());
    TempRef<TValue> v2too(TGSel{kCgPartValue, 0, 2, 0}.NewValue());
    TempRef<TValue> v3(TGSel{kCgPartValue, 0, 3, 0}.NewValue());
    selection->AddToken(a, v2.Get());
    selection->AddToken(a, v2too.Get());
    EXPECT_EQ(selection->Tokens().size(), 1u) << "an equal part is added once";
    EXPECT_EQ(selection->IndexOfToken(TToken(a, v2too.Get())), 1);
    EXPECT_EQ(selection->IndexOfToken(TToken(a, v3.Get())), 0);
    EXPECT_EQ(selection->IndexOfToken(TToken(contents->SelObject(), nullptr)), 0);
    EXPECT_TRUE(selection->OnlySingleValues());
    selection->AddToken(b, nullptr);
    EXPECT_FALSE(selection->OnlySingleValues());
    EXPECT_EQ(selection->IndexOfToken(TToken(b, nullptr)), 2);
    selection->RemoveToken(TToken(a, v2too.Get()));
    ASSERT_EQ(selection->Tokens().size(), 1u);
    EXPECT_EQ(selection->Tokens()[0].Object(), b);
}

// The modes: sizing keeps a selection of values and replaces a whole series by the chart;
// rotation is kept only for a chart in 3D; the chart says whether it can turn.
TEST_F(ChartSelectTest, TheMouseCommandModesReselectWhatTheyCannotTake) {
    CGSelection* selection = contents->GetSelection(1, nullptr);
    TValue on, off, answer;
    on.Set(kTypeBoolean, 1);
    off.Set(kTypeBoolean, 0);
    ASSERT_EQ(selection->HandleGetProp(kPropCgCanRotate, &answer, nullptr, false), 0);
    EXPECT_TRUE(answer.GetBoolean());
    TempRef<TValue> v2(TGSel{kCgPartValue, 0, 2, 0}.NewValue());
    selection->AddToken(a, v2.Get());
    EXPECT_EQ(selection->HandleSetProp(kPropCgSizingMode, &on, nullptr), 0);
    EXPECT_TRUE(selection->Flags() & kCgSelSizingMode);
    ASSERT_EQ(selection->Tokens().size(), 1u);
    EXPECT_EQ(selection->Tokens()[0].Object(), a) << "a single value takes sizing";
    selection->HandleSetProp(kPropCgSizingMode, &off, nullptr);
    EXPECT_FALSE(selection->Flags() & kCgSelSizingMode);
    selection->AddToken(b, nullptr);
    selection->HandleSetProp(kPropCgWholeChartMode, &on, nullptr);
    ASSERT_EQ(selection->Tokens().size(), 1u);
    EXPECT_EQ(selection->Tokens()[0].Object(), contents->SelObject()) << "the whole chart";
    selection->HandleSetProp(kPropCgWholeChartMode, &off, nullptr);

    selection->HandleSetProp(kPropCgRotationMode, &on, nullptr);
    EXPECT_TRUE(selection->Flags() & kCgSelRotationMode);
    selection->HandleSetProp(kPropCgRotationMode, &off, nullptr);
    contents->SetDisplayFlags(
        static_cast<uint16_t>((contents->DisplayFlags() & ~kDisplayDimensions) | kDisplay2D));
    selection->HandleSetProp(kPropCgRotationMode, &on, nullptr);
    EXPECT_FALSE(selection->Flags() & kCgSelRotationMode) << "a flat chart does not turn";
    selection->HandleGetProp(kPropCgCanRotate, &answer, nullptr, false);
    EXPECT_FALSE(answer.GetBoolean());
}

// The click rule: the entries a click's modifiers give clear the selection, remove the part,
// or cycle through every part the clicked one steps to (the clicked one last, removal then
// ignored); without entries the part is added.
TEST_F(ChartSelectTest, AClicksEntriesClearRemoveOrCycleThroughTheParts) {
    CGSelection* selection = contents->GetSelection(1, nullptr);
    auto value = [](int16_t i) { return TGSel{kCgPartValue, 0, i, 0}.NewValue(); };
    struct Case {
        const char* what;
        std::vector<uint32_t> entries;
        std::vector<int16_t> afterwards; // the indexes of series A's selected values
        bool seriesBStays;
    } cases[] = {
        {"no entries: added", {}, {1, 2}, true},
        {"cleared first", {kCgEntryClear}, {2}, false},
        {"removed", {kCgEntryRemove}, {1}, true},
        {"a cycle through every value", {kCgEntryCycle}, {1, 3, 4, 5, 2}, true},
        {"a cycle ignores removal", {kCgEntryRemove, kCgEntryCycle}, {1, 3, 4, 5, 2}, true},
        {"cleared, then a cycle", {kCgEntryClear, kCgEntryCycle}, {3, 4, 5, 1, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        selection->Clear();
        TempRef<TValue> v1(value(1)), v2(value(2));
        selection->AddToken(a, v1.Get());
        selection->AddToken(b, nullptr);
        if (c.entries.size() == 1 && c.entries[0] == kCgEntryRemove)
            selection->AddToken(a, v2.Get());
        const int32_t before = selection->Announcements();
        TToken clicked(a, v2.Get());
        CGContainer::ApplyClickToSelection(selection, &clicked, int16_t(c.entries.size()),
                                           c.entries.data());
        std::vector<int16_t> values;
        bool seriesB = false;
        for (const TToken& t : selection->Tokens()) {
            if (t.Object() == b) seriesB = true;
            TGSel sel;
            if (t.Object() == a && TGSel::From(t.PartCode(), &sel)) values.push_back(sel.index);
        }
        EXPECT_EQ(values, c.afterwards);
        EXPECT_EQ(seriesB, c.seriesBStays);
        EXPECT_EQ(selection->Nesting(), 0);
        EXPECT_GT(selection->Announcements(), before) << "the change is announced";
    }
}

// ---- the chart mouse commands ----

// Records the registrations of the mouse-hook service.
class XQuietHooks final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IMouseHookService>> {
public:
    int32_t AddMouseHook(int16_t, int16_t, int32_t, IVLUnknown*) override { return ++added; }
    void RemoveMouseHook(int32_t) override { ++removed; }
    int32_t added = 0;
    int32_t removed = 0;
};

// A target that notes the properties set on it.
class TNotingTarget : public CObject {
public:
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue*) override {
        set.emplace_back(tag, value && value->GetBoolean());
        return 0;
    }
    std::vector<std::pair<uint32_t, bool>> set;
};

class ChartMouseCommandTest : public ChartSelectTest {
protected:
    void SetUp() override {
        ChartSelectTest::SetUp();
        before = gMouseCommand;
        gMouseCommand = nullptr;
        registry = TempRef<ISorvexServiceRegistry>(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        hooks = TempRef<XQuietHooks>(new XQuietHooks);
        registry->RegisterService(Sorvex::kMouseHookServiceId, hooks.Get());
    }
    void TearDown() override {
        registry->UnregisterService(Sorvex::kMouseHookServiceId, hooks.Get());
        gMouseCommand = before;
        ChartSelectTest::TearDown();
    }
    TempRef<CGMouseCommand> Command(CObject* target, uint32_t tag) {
        TempRef<CGMouseCommand> c(new CGMouseCommand(0, target, nullptr, nullptr, 0, 0));
        c->SetCommandTag(tag);
        return c;
    }
    CCommand* before = nullptr;
    TempRef<ISorvexServiceRegistry> registry;
    TempRef<XQuietHooks> hooks;
};

// The rotation command is unavailable for a chart without 3D; sizing and the whole chart stay
// available; in 3D rotation is available.
TEST_F(ChartMouseCommandTest, RotationIsUnavailableForAChartThatCannotTurn) {
    CGSelection* selection = contents->GetSelection(1, nullptr);
    struct Case {
        const char* what;
        uint16_t dimension;
        uint32_t tag;
        bool available;
    } cases[] = {
        {"rotation in 3D", kDisplay3D, kPropCgRotationMode, true},
        {"rotation in 2D", kDisplay2D, kPropCgRotationMode, false},
        {"sizing in 2D", kDisplay2D, kPropCgSizingMode, true},
        {"the whole chart in 2D", kDisplay2D, kPropCgWholeChartMode, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        contents->SetDisplayFlags(
            static_cast<uint16_t>((contents->DisplayFlags() & ~kDisplayDimensions) | c.dimension));
        TempRef<CGMouseCommand> command = Command(selection, c.tag);
        command->Setup(nullptr, 0);
        EXPECT_EQ((command->StateFlags() & kStateEnabled) != 0, c.available);
    }
}

// Becoming current and giving way set the target's property of the command's tag; without a
// target nothing is set and nothing fails.
TEST_F(ChartMouseCommandTest, TheTargetHearsWhenTheCommandComesAndGoes) {
    TempRef<TNotingTarget> target(new TNotingTarget);
    TempRef<CGMouseCommand> sizing = Command(target.Get(), kPropCgSizingMode);
    TempRef<CGMouseCommand> loose = Command(nullptr, kPropCgRotationMode);
    sizing->SwitchOn(0);
    EXPECT_TRUE(sizing->IsCurrent());
    loose->SwitchOn(0);
    EXPECT_TRUE(loose->IsCurrent());
    EXPECT_EQ(target->set, (std::vector<std::pair<uint32_t, bool>>{{kPropCgSizingMode, true},
                                                                   {kPropCgSizingMode, false}}));
    sizing->SwitchOn(0);
    EXPECT_EQ(target->set.size(), 3u) << "the loose command left without a word";
    EXPECT_EQ(hooks->added, 3);
    EXPECT_EQ(hooks->removed, 2);
    gMouseCommand = nullptr;
}

// The program's chart modes come with the chart module: entered in the application's command
// list (also one made before the module came), switched off when current as the module goes.
TEST_F(ChartMouseCommandTest, TheProgramsChartModesComeAndGoWithTheModule) {
    TempRef<CCommandList> list(new CCommandList(nullptr));
    SetApplicationCommandList(list.Get());
    CgInstallChartMouseCommands(true);
    CMouseCommand* sizing = nullptr;
    for (const uint32_t tag : {kPropCgSizingMode, kPropCgRotationMode, kPropCgWholeChartMode}) {
        TempRef<CCommand> command(list->LookupCommandObject(tag));
        ASSERT_TRUE(CObject::IsA(command.Get(), kCGMouseCommandClassTag)) << std::hex << tag;
        EXPECT_EQ(command->CommandTag(), tag);
        // Without a chart being edited nothing says that the chart cannot turn.
        command->Setup(nullptr, 0);
        EXPECT_NE(command->StateFlags() & kStateEnabled, 0);
        if (tag == kPropCgSizingMode) sizing = static_cast<CMouseCommand*>(command.Get());
    }
    ASSERT_NE(sizing, nullptr);
    sizing->SwitchOn(0);
    EXPECT_TRUE(sizing->IsCurrent());
    CgInstallChartMouseCommands(false);
    EXPECT_NE(CMouseCommand::Current(), sizing);
    SetApplicationCommandList(nullptr);
    gMouseCommand = nullptr;
}

// ---- the highlight of a selected series ----

// The chart drawn into a 400 x 300 world, then the selection's highlight on top.
// Where the marked series' squares belong go to `centres` when given.
std::vector<std::array<int, 4>>
DrawWithHighlight(CGSelection* selection,
                  const std::function<std::unique_ptr<CGFocus>(IFocus*)>& focusOn,
                  std::initializer_list<CGSeries*> series, CGSeries* marked,
                  std::vector<TPoint>* centres, bool printing = false) {
    auto* world = new Sorvex::Win::XGDIPlusOffscreenWorld(
        400, 300, Sorvex::Win::kOffscreenFormatARGB, nullptr, 1);
    world->Clear(TDirectColor(kColorRGB, 0xFFFF, 0xFFFF, 0xFFFF), 65535.0f);
    IFocus* device = world->AcquireFocus(nullptr);
    if (printing) device->SetFlags(kFocusPrinting, true);
    {
        std::unique_ptr<CGFocus> focus = focusOn(device);
        for (CGSeries* s : series)
            s->DisplaySelf(focus.get());
        TGShowHilitePB pb;
        pb.selection = selection;
        pb.focus = device;
        pb.which = kCgHiliteGraph;
        pb.hiliteKind = kCgHiliteOpaque;
        pb.chartFocus = focus.get();
        selection->DrawHilites(&pb);
        if (centres) {
            // Where the whole series is marked: at most five of its values' first points.
            CGDisplayer* d = marked->CurrentDisplayer();
            for (int32_t i = 1; i <= 5; ++i) {
                TGVector first;
                if (!d->GetFirstVectorAt(focus.get(), i, &first)) continue;
                TPoint q;
                focus->TransAllDot(&q, &first);
                centres->push_back(q);
            }
        }
    }
    device->Release();
    std::vector<std::array<int, 4>> boxes = BlackPatches(world);
    world->Release();
    return boxes;
}

// A selected series is marked with small black squares, six pixels a side, centred at its
// values' points; an unselected chart, a hidden highlight and a printed or exported chart show
// none.
TEST_F(ChartSelectTest, ASelectedSeriesShowsItsHighlightSquares) {
    CGSelection* selection = contents->GetSelection(1, nullptr);
    auto focusOn = [this](IFocus* device) { return FocusOn(device); };
    EXPECT_TRUE(DrawWithHighlight(selection, focusOn, {b, a}, a, nullptr).empty())
        << "nothing selected, nothing marked";
    selection->AddToken(a, nullptr);
    std::vector<TPoint> centres;
    const std::vector<std::array<int, 4>> boxes =
        DrawWithHighlight(selection, focusOn, {b, a}, a, &centres);
    ASSERT_EQ(centres.size(), 5u);
    ASSERT_EQ(boxes.size(), centres.size());
    for (const TPoint& c : centres) {
        const int cx = int(std::lround(c.x / 65536.0)), cy = int(std::lround(c.y / 65536.0));
        bool found = false;
        for (const auto& box : boxes) {
            if (box[0] > cx || box[2] < cx - 1 || box[1] > cy || box[3] < cy - 1) continue;
            found = true;
            EXPECT_NEAR(box[2] - box[0] + 1, 6, 1) << "a square six pixels wide";
            EXPECT_NEAR(box[3] - box[1] + 1, 6, 1) << "and six high";
        }
        EXPECT_TRUE(found) << "a square at " << cx << ", " << cy;
    }
    EXPECT_TRUE(DrawWithHighlight(selection, focusOn, {b, a}, a, nullptr, true).empty())
        << "a printed chart";
    selection->HideHilites();
    EXPECT_TRUE(DrawWithHighlight(selection, focusOn, {b, a}, a, nullptr).empty())
        << "a hidden highlight";
    selection->ShowHilites();
}

} // namespace
