// Static texts: wrapping and the desired size, the disabled look, templates filled from the
// panel's target, values, and the click text's click.
#include "ui/views/controls/click_text.h"
#include "ui/views/controls/coloured_text.h"
#include "ui/views/controls/controls.h"
#include "ui/views/controls/static_text_wrap.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/kernel/type_registry.h"
#include "core/layout/layout_interfaces.h"
#include "core/tests/kernel_fixture.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/text_style_data.h"
#include "text/styles/ui_text_styles.h"
#include "graphics/tests/values/standard_inks_scope.h"
#include "host/messages/message_numbers.h"
#include "runtime/tests/loom_fixture.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/tests/mouse/tracking_window.h"
#include "ui/tests/recording_focus.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/view_hit_test.h"
#include "ui/tests/views/controls/control_impl_fakes.h"
#include "ui/tests/views/controls/recording_command.h"
#include "ui/views/panels/panel.h"

#include <gtest/gtest.h>

namespace {

using StaticTextTest = KernelTest;

constexpr Fixed kPoint = 1 << 16;

TempRef<CStaticText> Label(const char* text, int16_t lines, uint16_t controlFlags = 0) {
    const CStr t(text);
    return TempRef<CStaticText>(new CStaticText(nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr,
                                                &t, 0, 0, lines, 0, controlFlags, 0, nullptr));
}

TEST_F(StaticTextTest, OneLineNeverWrapsAndAsManyLinesAsNeededGrows) {
    const char* text = "A label of several words that is wider than its field";
    TempRef<CStaticText> single = Label(text, 1);
    TempRef<CStaticText> grows = Label(text, -1);
    Fixed w = 0, h1 = 0, hn = 0, b = 0;
    single->DesiredSize(2, 60 * kPoint, &w, &h1, &b);
    Sorvex::TStaticTextWrap probe(CStr(), nullptr, true, 0);
    EXPECT_EQ(h1, probe.LineHeight()) << "one line whatever the width";
    EXPECT_GT(w, 60 * kPoint);
    grows->DesiredSize(2, 60 * kPoint, &w, &hn, &b);
    EXPECT_GT(hn, 3 * probe.LineHeight());
    EXPECT_LE(w, 60 * kPoint);
}

TEST_F(StaticTextTest, AnEmptyTextWantsAtLeastThreePoints) {
    TempRef<CStaticText> empty = Label("", 0);
    Fixed w = 0, h = 0;
    empty->DesiredSize(0, 0, &w, &h, nullptr);
    EXPECT_GE(w, 3 * kPoint);
    EXPECT_GT(h, 0);
}

TEST_F(StaticTextTest, DisablingRedrawsALabelInTheDisabledLookButNotAClickText) {
    TempRef<CStaticText> label = Label("Name", 1);
    const int32_t before = label->Redraws();
    const TValue yes(kTypeBoolean, uintptr_t{1});
    label->SetProperty(kPropUnavailable, &yes, nullptr);
    EXPECT_EQ(label->Redraws(), before + 1);
    label->TextShape();
    EXPECT_TRUE(label->DrawnDisabled());

    TempRef<CClickCmdStaticText> link(
        new CClickCmdStaticText(nullptr, nullptr, nullptr, 0, 1, 0, 0, kClickHyperlink, 0, 0));
    const int32_t invalidations = link->Invalidations();
    link->SetProperty(kPropUnavailable, &yes, nullptr);
    EXPECT_EQ(link->Invalidations(), invalidations);
}

// A target whose name fills templates.
class CNamedTarget : public CObject {
public:
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kElemCtlTitle) {
            TempRef<CStr> s(CStr::Create("Report"));
            out->AddToList(s.Get(), kCStrClassTag, true);
            return 0;
        }
        return CObject::GetProperty(tag, out, parameter, flag);
    }
};

TEST_F(StaticTextTest, ATemplateWithoutCommandIsFilledFromThePanelsTargetAndObservesItOnce) {
    TempRef<CPanel> panel(new CPanel);
    TempRef<CNamedTarget> target(new CNamedTarget);
    panel->SetTarget(target.Get(), nullptr);
    TempRef<CStaticText> label = Label("Save \\0007D01A?", 1, kControlTemplateText);
    panel->AddSubView(label.Get(), nullptr, 0);
    label->Setup(0);
    EXPECT_EQ(label->Text().ToUTF8(), "Save Report?");
    EXPECT_TRUE(label->Observing());
    label->Setup(0);
    target->RemoveObserver(label.Get());
    EXPECT_FALSE(target->HasObservers()) << "observed once";
    panel->RemoveSubView(label.Get(), 0);
}

TEST_F(StaticTextTest, SeveralValuesEmptyTheText) {
    TempRef<CStaticText> label = Label("old", 1);
    TValue a(kTypeTag, uintptr_t{1});
    TValueList several;
    several.AddElement(&a, true);
    several.AddElement(&a, true);
    label->SetValue(&several, nullptr);
    EXPECT_TRUE(label->Text().IsEmpty());
    CStr text("new");
    const TValue one(&text, kCStrClassTag);
    label->SetValue(&one, nullptr);
    EXPECT_EQ(label->Text().ToUTF8(), "new");
}

TEST_F(StaticTextTest, AHyperlinkReleasedOutsideDoesNothingAndInsidePerforms) {
    TempRef<CRecordingCommand> command(new CRecordingCommand);
    TempRef<CClickCmdStaticText> link(new CClickCmdStaticText(nullptr, nullptr, command.Get(), 0, 1,
                                                              0, 0, kClickHyperlink, 0, 0));
    EXPECT_EQ(link->Clicked(false), 0);
    EXPECT_TRUE(command->performed.empty());
    EXPECT_EQ(link->Clicked(true), 1);
    EXPECT_EQ(command->performed.size(), 1u);
}

// A focus that keeps every shape drawn through it.
class TShapeFocus : public TRecordingFocus {
public:
    TShapeFocus() : TRecordingFocus(TRect(0, 0, 400 << 16, 400 << 16)) {}
    int32_t DrawShape(RShape shape) override {
        shapes.push_back(shape);
        return TRecordingFocus::DrawShape(shape);
    }
    std::vector<RShape> shapes;
};

// An ink of its own record, told apart by its address.
RInk OwnInk() {
    RInk ink;
    ink.Init();
    return ink;
}

// Keeps the disabled look's ink and puts it back.
struct TDisableInkScope {
    TDisableInkScope() : saved(kDisableInk) { kDisableInk = OwnInk(); }
    ~TDisableInkScope() { kDisableInk = saved; }
    RInk saved;
};

TEST_F(StaticTextTest, ALabelDrawsItsLinesInItsColourOrDisabledOnlyInItsOwnPass) {
    TDisableInkScope disabledInk;
    TempRef<CStaticText> label =
        Label("one two three four five six seven", -1, kControlWhiteBackground);
    label->SetSizeDirect({60 * kPoint, 80 * kPoint});
    const RInk red = OwnInk();
    label->SetTextColor(red);
    TempRef<TShapeFocus> focus(new TShapeFocus);
    label->Draw(focus.Get(), CView::kPassAfter);
    EXPECT_TRUE(focus->shapes.empty()) << "nothing outside the pass 0x4000";
    label->Draw(focus.Get(), CView::kPassBefore);
    ASSERT_EQ(focus->shapes.size(), 2u);
    // The white background over the whole label, then the text: one text shape a line.
    TRect back;
    ASSERT_TRUE(focus->shapes[0].GetRectangle(&back));
    EXPECT_EQ(back, TRect(0, 0, 60 * kPoint, 80 * kPoint));
    EXPECT_EQ(focus->shapes[0].GetInk().Record(), kWhiteInk.Record());
    const RShape& text = focus->shapes[1];
    EXPECT_EQ(text.Type(), kShapePicture);
    Sorvex::TStaticTextWrap wrap(label->Text(), nullptr, true, 0);
    wrap.Wrap(0, Sorvex::kWrapAtWidth, 60 * kPoint);
    EXPECT_GT(wrap.LineCount(), 1);
    EXPECT_EQ(text.PictureCount(), wrap.LineCount());
    EXPECT_EQ(text.GetInk().Record(), red.Record());
    // Disabled: the disabled look instead of the colour.
    const TValue yes(kTypeBoolean, uintptr_t{1});
    label->SetProperty(kPropUnavailable, &yes, nullptr);
    focus->shapes.clear();
    label->Draw(focus.Get(), CView::kPassBefore);
    ASSERT_EQ(focus->shapes.size(), 2u);
    EXPECT_EQ(focus->shapes[1].GetInk().Record(), kDisableInk.Record());
    // Without a text only the background is painted.
    label->SetText(static_cast<const CStr*>(nullptr));
    focus->shapes.clear();
    label->Draw(focus.Get(), CView::kPassBefore);
    EXPECT_EQ(focus->shapes.size(), 1u);
}

TEST_F(StaticTextTest, TheLabelsViewShapeReachesTwoPointsPastItsExtent) {
    TempRef<CStaticText> label = Label("Name", 1);
    label->SetLocation({10 * kPoint, 20 * kPoint});
    label->SetSizeDirect({50 * kPoint, 12 * kPoint});
    TRect extent;
    label->SizeInfo(CView::kSizeExtent, &extent);
    TRect grown;
    ASSERT_TRUE(label->GetViewShape(1).GetRectangle(&grown));
    EXPECT_EQ(grown, TRect(extent.left - 2 * kPoint, extent.top - 2 * kPoint,
                           extent.right + 2 * kPoint, extent.bottom + 2 * kPoint));
    EXPECT_EQ(label->GetViewShape(3).Type(), kShapeEmpty);
}

TEST_F(StaticTextTest, AColouredTextValueHoldsItsTextAndInkAndSetsBothOnALabel) {
    TempRef<CStr> words(CStr::Create("Overdue"));
    const RInk red = OwnInk();
    const int32_t textUses = words->RefCount();
    const int32_t inkUses = red.UseCount();
    {
        TValue coloured;
        SetColouredText(&coloured, words.Get(), red);
        EXPECT_EQ(coloured.Type(), kTypeColouredText);
        EXPECT_EQ(words->RefCount(), textUses + 1);
        EXPECT_EQ(red.UseCount(), inkUses + 1);
        {
            // A copy holds its own uses.
            TValue copy(coloured);
            EXPECT_EQ(words->RefCount(), textUses + 2);
            EXPECT_EQ(red.UseCount(), inkUses + 2);
        }
        EXPECT_EQ(words->RefCount(), textUses + 1);
        EXPECT_EQ(red.UseCount(), inkUses + 1);
        // As a string it is its text.
        TempRef<CStr> asText(coloured.AcquireStr());
        ASSERT_TRUE(asText);
        EXPECT_EQ(asText->ToUTF8(), "Overdue");
        // The payload holds addresses: it has no stored form.
        TFlattenBlock flatten{};
        flatten.value = &coloured;
        EXPECT_EQ(ColouredTextTypeManager(kOpFlattenSize, &flatten), kManagerNotHandled);
        EXPECT_FALSE(TakesStoredBytes(kTypeColouredText));

        TempRef<CStaticText> label = Label("before", 1);
        label->SetValue(&coloured, nullptr);
        EXPECT_EQ(label->Text().ToUTF8(), "Overdue");
        EXPECT_EQ(label->TextColor().Record(), red.Record());
    }
    // The label keeps the ink; the value's own uses are gone.
    EXPECT_EQ(words->RefCount(), textUses);
    EXPECT_EQ(red.UseCount(), inkUses);
}

TEST_F(StaticTextTest, ALabelShowsACommandsColouredValue) {
    const RInk green = OwnInk();
    // The command answers a coloured text as its value.
    struct CColouredCommand : CRecordingCommand {
        RInk ink;
        void GetInfo(CObject*, TCommandInfo* info) override {
            if (!info->value) return;
            TempRef<CStr> s(CStr::Create("Due"));
            SetColouredText(info->value, s.Get(), ink);
        }
    };
    TempRef<CColouredCommand> coloured(new CColouredCommand);
    coloured->ink = green;
    TempRef<CStaticText> shown(new CStaticText(nullptr, nullptr, coloured.Get(), 0, 1, 0, 0, 0));
    shown->Setup(0);
    EXPECT_EQ(shown->Text().ToUTF8(), "Due");
    EXPECT_EQ(shown->TextColor().Record(), green.Record());
}

// A click text that is shown and draws into foci of its own (the window of the tests has no
// drawing surface).
class CFocusedLink : public CClickCmdStaticText {
public:
    using CClickCmdStaticText::CClickCmdStaticText;
    IFocus* CalcFocus(IFocus* start, uint16_t) override { return start ? start : new TShapeFocus; }
};

// A click text in a headless host window, for the hit test and the mouse tracking.
class ClickTextTest : public LoomTest {
protected:
    void SetUp() override {
        LoomTest::SetUp();
        host = std::make_unique<TTrackingWindow>(u"VorlanoClickTextTest", 300, 200);
        command = new CRecordingCommand;
    }
    void TearDown() override {
        host.reset();
        command->Release();
        CMouseTracker::ResetMultiClick();
        LoomTest::TearDown();
    }
    // A link at (10, 10) - (110, 30) of the window.
    TempRef<CClickCmdStaticText> Link(uint16_t clickFlags, uint32_t hitTag = 0) {
        TempRef<CClickCmdStaticText> link(
            new CFocusedLink(nullptr, nullptr, command, 0, 1, 0, hitTag, clickFlags, 0, 0));
        link->SetLocation({10 * kPoint, 10 * kPoint});
        link->SetSizeDirect({100 * kPoint, 20 * kPoint});
        host->window->AddSubView(link.Get(), nullptr, 0);
        link->SetVisibleOnScreen(true);
        return link;
    }
    void Post(uint32_t message, int32_t x, int32_t y) {
        PostMessageW(host->hwnd, message, 0,
                     static_cast<LPARAM>((static_cast<uint32_t>(y) << 16) |
                                         (static_cast<uint32_t>(x) & 0xFFFF)));
    }
    std::unique_ptr<TTrackingWindow> host;
    CRecordingCommand* command = nullptr;
};

TEST_F(ClickTextTest, TheTextsRectangleIsHitAndTheEveryViewTestAnswersTheHitTag) {
    TempRef<CClickCmdStaticText> link = Link(0, 0x6C696E6B);
    struct Case {
        uint32_t message;
        TPoint at;
        bool inside;
    } const cases[] = {
        {kHitTestEveryView, {5 * kPoint, 5 * kPoint}, true},
        {kHitTestMouseDown, {99 * kPoint, 19 * kPoint}, true},
        {kHitTestEveryView, {101 * kPoint, 5 * kPoint}, false},
        {kHitTestMouseDown, {5 * kPoint, -kPoint}, false},
    };
    for (const Case& c : cases) {
        TViewHitTest test;
        test.point = c.at;
        test.message = c.message;
        TRect area(kHitRectUnset, 0, 0, 0);
        test.rect = &area;
        TValue answer;
        test.result = &answer;
        bool hit = false, goOn = true;
        EXPECT_EQ(link->DoHitTest(&test, &hit, &goOn), c.inside) << c.message;
        EXPECT_EQ(hit, c.inside);
        if (!c.inside) continue;
        EXPECT_EQ(area, TRect(0, 0, 100 * kPoint, 20 * kPoint));
        if (c.message == kHitTestEveryView) {
            EXPECT_EQ(answer.Type(), kTypeHitTag);
            EXPECT_EQ(answer.payload, uintptr_t{0x6C696E6B});
        } else {
            EXPECT_TRUE(answer.IsEmpty());
        }
    }
}

TEST_F(ClickTextTest, AHyperlinkFollowsTheMouseAndCountsOnlyAReleaseInside) {
    StandardInksScope inks;
    InitStandardInks();
    TempRef<CClickCmdStaticText> link = Link(kClickHyperlink);
    EXPECT_EQ(link->TextColor().Record(), kHyperlinkInk.Record());
    // Pressed at (20, 20) of the window, moved out, released outside: nothing.
    Post(kWMMouseMove, 200, 150);
    Post(kWMLButtonUp, 200, 150);
    const int32_t before = link->Invalidations();
    EXPECT_EQ(link->HandleMouseDown(0x01, {10 * kPoint, 10 * kPoint}, 0, 1, 0, 0, nullptr, nullptr),
              0);
    EXPECT_TRUE(command->performed.empty());
    // Pressed (black), left (hyperlink colour), and the colour again at the end.
    EXPECT_GE(link->Invalidations(), before + 3);
    EXPECT_EQ(link->TextColor().Record(), kHyperlinkInk.Record());
    host->Drain();
    // Released inside: the command performs.
    Post(kWMMouseMove, 30, 25);
    Post(kWMLButtonUp, 30, 25);
    EXPECT_EQ(link->HandleMouseDown(0x01, {10 * kPoint, 10 * kPoint}, 0, 1, 0, 0, nullptr, nullptr),
              1);
    EXPECT_EQ(command->performed.size(), 1u);
    EXPECT_EQ(link->TextColor().Record(), kHyperlinkInk.Record());
    host->Drain();
    // Another button, or a disabled text, is not taken.
    EXPECT_EQ(link->HandleMouseDown(0x02, {10 * kPoint, 10 * kPoint}, 0, 1, 0, 0, nullptr, nullptr),
              0);
    const TValue yes(kTypeBoolean, uintptr_t{1});
    link->SetProperty(kPropUnavailable, &yes, nullptr);
    EXPECT_EQ(link->HandleMouseDown(0x01, {10 * kPoint, 10 * kPoint}, 0, 1, 0, 0, nullptr, nullptr),
              0);
    EXPECT_EQ(command->performed.size(), 1u);
}

TEST_F(ClickTextTest, APlainClickTextPerformsAtOnce) {
    TempRef<CClickCmdStaticText> link = Link(0);
    EXPECT_EQ(link->HandleMouseDown(0x01, {10 * kPoint, 10 * kPoint}, 0, 1, 0, 0, nullptr, nullptr),
              1);
    EXPECT_EQ(command->performed.size(), 1u);
}

TEST_F(StaticTextTest, AClickTextWantsItsLinesAndOnePointMoreInWholePoints) {
    const Fixed lineHeight = Sorvex::kWrapFallbackLineHeight;
    const Fixed charWidth = Sorvex::kWrapFallbackCharWidth;
    auto link = [](const char* words, int16_t lines, uint16_t controlFlags) {
        TempRef<CClickCmdStaticText> made(
            new CClickCmdStaticText(nullptr, nullptr, nullptr, 0, lines, 0, 0, 0, controlFlags, 0));
        const CStr t(words);
        made->SetText(&t);
        return made;
    };
    // One line is free across, whatever the offer.
    const char* words = "Show the details of this entry";
    TempRef<CClickCmdStaticText> single = link(words, 1, 0);
    TLayoutPB pb;
    pb.kindX = kLayoutPBFixed;
    pb.desired = TPoint(40 * kPoint, 0);
    single->DesiredSizeSelf(&pb);
    Sorvex::TStaticTextWrap wrap(CStr(words), nullptr, true, 0);
    wrap.Wrap(0, Sorvex::kWrapFree, 0);
    const Fixed oneLine = wrap.Width();
    EXPECT_EQ(pb.desired.x, (oneLine + kPoint + kPoint - 1) & ~(kPoint - 1));
    EXPECT_EQ(pb.desired.y, lineHeight + kPoint);
    // More lines wrap within the offered width less one point.
    TempRef<CClickCmdStaticText> several = link(words, 0, 0);
    TLayoutPB narrow;
    narrow.kindX = kLayoutPBFixed;
    narrow.desired = TPoint(60 * kPoint, 0);
    several->DesiredSizeSelf(&narrow);
    EXPECT_LE(narrow.desired.x, 60 * kPoint);
    EXPECT_GE(narrow.desired.y, 3 * lineHeight);
    // Entry-sized: ten characters without a command.
    TempRef<CClickCmdStaticText> entry = link(words, 1, kControlEntrySized);
    TLayoutPB free;
    entry->DesiredSizeSelf(&free);
    EXPECT_EQ(free.desired.x, 10 * charWidth + kPoint);
    EXPECT_EQ(free.desired.y, lineHeight + kPoint);
    // Without a text at least 3.0 points and one line.
    TempRef<CClickCmdStaticText> empty = link("", 0, 0);
    TLayoutPB none;
    empty->DesiredSizeSelf(&none);
    EXPECT_EQ(none.desired.x, 4 * kPoint);
    EXPECT_EQ(none.desired.y, lineHeight + kPoint);
    // Both axes given (the height fixed): nothing to answer.
    TLayoutPB fixed;
    fixed.kindX = kLayoutPBFixed;
    fixed.kindY = kLayoutPBFixed;
    fixed.desired = TPoint(7 * kPoint, 9 * kPoint);
    several->DesiredSizeSelf(&fixed);
    EXPECT_EQ(fixed.desired, TPoint(7 * kPoint, 9 * kPoint));
}

// What a label answered the layout service.
class XRecordingResults final : public Sorvex::ILayoutResults {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 1; }
    void SetMinimalSize(const Sorvex::TLayoutPoint& size) override { minimal = size; }
    void SetMaximalSize(const Sorvex::TLayoutPoint& size) override { maximal = size; }
    void SetBaseline(float b) override { baseline = b; }
    void SetRectA(const Sorvex::TLayoutFrame&) override {}
    void SetRectB(const Sorvex::TLayoutFrame&) override {}
    void SetUserValue(uint32_t) override {}
    void SetExtraA(float, float, float, float) override {}
    void SetExtraB(float, float, float, float) override {}
    void MarkComputed(int32_t) override {}
    void SetExtraC(int32_t, int32_t, int32_t) override {}
    int8_t GetAxisValue(int32_t) override { return 0; }
    void SetLayoutData(IVLUnknown*) override {}
    IVLUnknown* AcquireLayoutData(const TGUID&) override { return nullptr; }
    Sorvex::TLayoutPoint minimal{-1, -1};
    Sorvex::TLayoutPoint maximal{-1, -1};
    float baseline = -1;
};

TEST_F(StaticTextTest, TheLayoutServiceMeasuresALabelDirectly) {
    TempRef<CStaticText> grows = Label("A label of several words that is wider than its field", -1);
    TempRef<Sorvex::ISimpleLayoutable> measure(static_cast<Sorvex::ISimpleLayoutable*>(
        grows->AcquireInterface(Sorvex::IID_ISimpleLayoutable)));
    ASSERT_TRUE(measure);
    XRecordingResults results;
    measure->CalcDesires(2, 60.0f, 0, 0.0f, 0, nullptr, false, &results);
    Fixed w = 0, h = 0, b = 0;
    grows->DesiredSize(2, 60 * kPoint, &w, &h, &b);
    EXPECT_FLOAT_EQ(results.minimal.x, LayoutFixedToFloat(w));
    EXPECT_FLOAT_EQ(results.minimal.y, LayoutFixedToFloat(h));
    EXPECT_FLOAT_EQ(results.maximal.y, results.minimal.y);
    EXPECT_FLOAT_EQ(results.baseline, LayoutFixedToFloat(b));
    EXPECT_LE(results.minimal.x, 60.0f);
    EXPECT_GT(results.minimal.y, 3 * LayoutFixedToFloat(Sorvex::kWrapFallbackLineHeight));
}

} // namespace

namespace {

// A text style whose font gives a character metric: height 13.25, depth 3.25 and a widest
// character of 7.5 points.
class TMetricStyleData final : public Sorvex::TTextStyleDataNormal {
public:
    Sorvex::TTextStyleData* Clone() const override { return new TMetricStyleData; }
    void CharStyleMetric(TCharStyleMetric* out) override {
        *out = TCharStyleMetric{};
        out->values[kMetricHeight] = 13 * kPoint + kPoint / 4;
        out->values[kMetricDepth] = 3 * kPoint + kPoint / 4;
        out->values[kMetricMaximumWidth] = 7 * kPoint + kPoint / 2;
    }
};

// Gives the labels' user-interface style 1 that metric while it lives.
class TLabelStyleScope {
public:
    TLabelStyleScope() : saved(gUITextStyles[1]) {
        gUITextStyles[1].Init();
        gUITextStyles[1].Record()->textStyleData = new TMetricStyleData;
    }
    ~TLabelStyleScope() { gUITextStyles[1] = saved; }

private:
    RStyle saved;
};

} // namespace

TEST_F(StaticTextTest, LabelSizesCountInTheLineHeightLeadingAndCharacterWidthOfTheStylesFont) {
    TLabelStyleScope style;
    // Line height ceil(13.25) = 14; leading ceil(3.25) + ceil(10) - 14 = 0; W = 7.5.
    struct Case {
        int16_t lines;
        int16_t widthInChars;
        uint16_t controlFlags;
        Fixed width;
        Fixed height;
    };
    const Case cases[] = {
        {2, 0, 0, 3 * kPoint, 28 * kPoint},                   // empty: 3.0 wide, two lines
        {1, 4, 0, 30 * kPoint, 14 * kPoint},                  // four characters of 7.5
        {1, 3, 0, 23 * kPoint, 14 * kPoint},                  // 22.5 up to whole points
        {3, 0, kControlEntrySized, 75 * kPoint, 42 * kPoint}, // ten characters, three lines
    };
    for (const Case& c : cases) {
        const CStr none;
        TempRef<CStaticText> label(new CStaticText(nullptr, nullptr, nullptr, 0, 0, nullptr,
                                                   nullptr, &none, 0, 0, c.lines, c.widthInChars,
                                                   c.controlFlags, 0, nullptr));
        Fixed w = 0, h = 0;
        label->DesiredSize(0, 0, &w, &h, nullptr);
        EXPECT_EQ(w, c.width) << c.lines << " " << c.widthInChars;
        EXPECT_EQ(h, c.height) << c.lines << " " << c.widthInChars;
    }
}
