// The button's view: where its items stand for each kind, alignment and arrangement of radio
// items, what it draws in each look, how a press follows the mouse, what a completed press
// posts to the button, and the button's selection and reference picking.
#include "components/tests/styles/style_cluster_fixture.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "calc/reference/reference_desc.h"
#include "core/kernel/token.h"
#include "extensions/Button/contents/button_contents.h"
#include "extensions/Button/selection/button_selection.h"
#include "extensions/Button/view/button_view.h"
#include "extensions/tests/Button/button_document_fixture.h"
#include "extensions/tests/Chartwork/even_text_service.h"
#include "runtime/tests/scrap_stand_in.h"
#include "storage/documents/docu_scrap.h"
#include "storage/documents/mivo_scrap_document.h"
#include "graphics/shapes/shape.h"
#include "runtime/tests/dispatch_fixture.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/tests/recording_focus.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr Fixed kPt = kFixedOne;
// The sizes of empty titles: text 12 by 0 points; the marks of 19, 11 and 13 pixels.
constexpr Fixed kPushWidth = 20 * kPt;
constexpr Fixed kPushHeight = 0xE4000; // 14.25
constexpr Fixed kCheckWidth = 28 * kPt;
constexpr Fixed kSmallMark = 0x84000; // 8.25
constexpr Fixed kLargeMark = 0x9C000; // 9.75

// A button whose titles are empty (they measure without fonts) and its view of the frame.
class ButtonViewTest : public KernelTest, protected TStoredListCluster {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        OpenCluster();
        button = NewHead<CButtonContents>(kCButtonContentsClassTag, [](CObject* placeholder) {
            return new CButtonContents(placeholder, 0);
        });
        button->ParseTitle(CStr());
    }
    void TearDown() override {
        view = TempRef<CButtonView>();
        CloseCluster();
        KernelTest::TearDown();
    }
    void Titles(int count) {
        button->ParseTitle(CStr());
        while (button->TitleCount() < count)
            button->Titles()->InsertBefore(1, CStr());
    }
    CButtonView* Show(Fixed width, Fixed height) {
        view.Attach(button->StdView(TRect(0, 0, width, height), 0));
        view->RecalcButtons();
        return view.Get();
    }

    // Every character 5 points wide, 10 high.
    TEvenTextService text;
    CButtonContents* button = nullptr;
    TempRef<CButtonView> view;
};

TEST_F(ButtonViewTest, SingleItemsTakeTheirSizeAndStandByTheAlignmentCentredDown) {
    struct Case {
        int16_t kind;
        uint32_t alignment;
        TRect expected;
    } cases[] = {
        {kBtKindPush, kBtAlignCentre,
         TRect(40 * kPt, (40 * kPt - kPushHeight) / 2, 60 * kPt, (40 * kPt + kPushHeight) / 2)},
        {kBtKindPush, kBtAlignLeft,
         TRect(2 * kPt, (40 * kPt - kPushHeight) / 2, 22 * kPt, (40 * kPt + kPushHeight) / 2)},
        {kBtKindPush, kBtAlignRight,
         TRect(78 * kPt, (40 * kPt - kPushHeight) / 2, 98 * kPt, (40 * kPt + kPushHeight) / 2)},
        {kBtKindCheckBox, kBtAlignLeft,
         TRect(2 * kPt, (40 * kPt - kSmallMark) / 2, 30 * kPt, (40 * kPt + kSmallMark) / 2)},
    };
    for (const Case& c : cases) {
        button->SetKind(c.kind);
        button->SetAlignment(c.alignment);
        Show(100 * kPt, 40 * kPt);
        ASSERT_EQ(view->Items().size(), 1u);
        EXPECT_EQ(view->Items()[0], c.expected) << c.kind << " " << c.alignment;
        TRect measured;
        view->RecalcButtons(&measured);
        EXPECT_EQ(measured.left, 0);
        EXPECT_EQ(measured.right, c.expected.right - c.expected.left);
    }
    // An item never outgrows its view.
    button->SetKind(kBtKindPush);
    Show(10 * kPt, 10 * kPt);
    EXPECT_EQ(view->Items()[0].right - view->Items()[0].left, 10 * kPt);
    EXPECT_EQ(view->Items()[0].bottom - view->Items()[0].top, 10 * kPt);
}

TEST_F(ButtonViewTest, RadioItemsFollowTheirArrangement) {
    button->SetKind(kBtKindRadio);
    button->SetStyle(kBtStyleMac);
    Titles(5);
    const Fixed h = kSmallMark;
    const Fixed w = kCheckWidth;
    auto at = [](Fixed x, Fixed y, Fixed width, Fixed height) {
        return TRect(x, y, x + width, y + height);
    };
    const Fixed s = 6 * kPt;
    struct Case {
        int16_t layouter;
        Fixed width, height;
        std::vector<TPoint> corners;
    } cases[] = {
        // One column, one row.
        {8002, 200 * kPt, 200 * kPt,
         {{s, s}, {s, 2 * s + h}, {s, 3 * s + 2 * h}, {s, 4 * s + 3 * h}, {s, 5 * s + 4 * h}}},
        {8003, 200 * kPt, 200 * kPt,
         {{s, s}, {2 * s + w, s}, {3 * s + 2 * w, s}, {4 * s + 3 * w, s}, {5 * s + 4 * w, s}}},
        // Columns from the top: (60 - 6) / (8.25 + 6) gives three rows.
        {8001, 200 * kPt, 60 * kPt,
         {{s, s}, {s, 2 * s + h}, {s, 3 * s + 2 * h}, {2 * s + w, s}, {2 * s + w, 2 * s + h}}},
        // Automatic rows: two items fit across 80 points.
        {8000, 80 * kPt, 200 * kPt,
         {{s, s}, {2 * s + w, s}, {s, 2 * s + h}, {2 * s + w, 2 * s + h}, {s, 3 * s + 2 * h}}},
        // A first item wider than the view: one column.
        {8000, 20 * kPt, 200 * kPt,
         {{s, s}, {s, 2 * s + h}, {s, 3 * s + 2 * h}, {s, 4 * s + 3 * h}, {s, 5 * s + 4 * h}}},
    };
    for (const Case& c : cases) {
        button->SetLayouterId(c.layouter);
        Show(c.width, c.height);
        view->SetLayouterId(c.layouter);
        view->RecalcButtons();
        ASSERT_EQ(view->Items().size(), 5u);
        for (size_t n = 0; n < 5; ++n)
            EXPECT_EQ(view->Items()[n], at(c.corners[n].x, c.corners[n].y, w, h))
                << c.layouter << " item " << n + 1;
    }
    // A measurement answers the union of the items, the view counting as unlimited (one row),
    // and leaves them as they were.
    const std::vector<TRect> before = view->Items();
    TRect all;
    view->RecalcButtons(&all);
    EXPECT_EQ(all, TRect(s, s, 5 * s + 5 * w, s + h));
    EXPECT_EQ(view->Items(), before);
}

TEST_F(ButtonViewTest, PressesHitTheirItemAnInvisibleButtonTheWholeView) {
    button->SetKind(kBtKindRadio);
    Titles(3);
    button->SetLayouterId(8002);
    Show(100 * kPt, 100 * kPt);
    const TRect second = view->Items()[1];
    EXPECT_EQ(view->ItemAt(TPoint(second.left + kPt, second.top + kPt)), 2);
    EXPECT_EQ(view->ItemAt(TPoint(90 * kPt, 90 * kPt)), 0);
    EXPECT_EQ(view->HitRect(2), second);
    // The mark of a radio item of the Windows looks: 13 pixels at the item's left, centred.
    const TRect mark = view->MarkRect(2);
    EXPECT_EQ(mark.right - mark.left, kLargeMark);
    EXPECT_EQ(mark.left, second.left);
    button->SetKind(kBtKindInvisible);
    Show(50 * kPt, 30 * kPt);
    EXPECT_EQ(view->ItemAt(TPoint(49 * kPt, 29 * kPt)), 1);
    EXPECT_EQ(view->HitRect(1), TRect(0, 0, 50 * kPt, 30 * kPt));
}

// ---- drawing ----

// A focus that notes the kind and fill of every shape drawn.
class TShapeLog : public TRecordingFocus {
public:
    TShapeLog() : TRecordingFocus(TRect(0, 0, 1000 * kPt, 1000 * kPt)) {}
    int32_t DrawShape(RShape shape) override {
        shapes.emplace_back(shape.Type(), shape.GetFill());
        return 0;
    }
    void Printing() { focusFlags |= kFocusPrinting; }
    int Count(int16_t kind, int16_t fill = -1) const {
        int n = 0;
        for (const auto& [k, f] : shapes)
            if (k == kind && (fill < 0 || f == fill)) ++n;
        return n;
    }
    std::vector<std::pair<int16_t, int16_t>> shapes;
};

TEST_F(ButtonViewTest, EachKindDrawsItsLook) {
    auto draw = [&](bool printing = false) {
        TempRef<TShapeLog> log;
        log.Attach(new TShapeLog);
        if (printing) log->Printing();
        view->Draw(log.Get(), CView::kPassAfter);
        return log;
    };
    // Windows push button: the face, the light band and the shadow band, the outline, the title.
    button->SetKind(kBtKindPush);
    button->SetStyle(kBtStyleWindows);
    Show(100 * kPt, 40 * kPt);
    TempRef<TShapeLog> log = draw();
    EXPECT_EQ(log->Count(kShapeRect, kFillPaint), 1);
    EXPECT_EQ(log->Count(kShapePolygons), 2);
    EXPECT_EQ(log->Count(kShapeRect, kFillClosedFrame), 1);
    EXPECT_EQ(log->Count(kShapeText), 1);
    // Pressed, the shadow band goes.
    log.Attach(new TShapeLog);
    view->DrawWinPushButton(log.Get(), true);
    EXPECT_EQ(log->Count(kShapePolygons), 1);
    // Mac push button: a rounded outline, filled when pressed.
    button->SetStyle(kBtStyleMac);
    log = draw();
    EXPECT_EQ(log->Count(kShapeRoundRect, kFillClosedFrame), 1);
    log.Attach(new TShapeLog);
    view->DrawMacPushButton(log.Get(), true);
    EXPECT_EQ(log->Count(kShapeRoundRect, kFillPaint), 1);
    // Radio group: a title and a mark per item, the chosen one's dot outlined and filled.
    button->SetKind(kBtKindRadio);
    Titles(3);
    button->SetStoredValue(2);
    Show(200 * kPt, 200 * kPt);
    log = draw();
    EXPECT_EQ(log->Count(kShapeText), 3);
    EXPECT_EQ(log->Count(kShapeOval, kFillClosedFrame), 4);
    EXPECT_EQ(log->Count(kShapeOval, kFillPaint), 1);
    // Check box: the box, crossed when set.
    button->SetKind(kBtKindCheckBox);
    button->SetStoredValue(0);
    Show(100 * kPt, 40 * kPt);
    log = draw();
    EXPECT_EQ(log->Count(kShapeRect, kFillClosedFrame), 1);
    EXPECT_EQ(log->Count(kShapeLine), 0);
    button->SetStoredValue(1);
    log = draw();
    EXPECT_EQ(log->Count(kShapeLine), 2);
    // Mac pop-up menu: title and arrow on screen, no arrow in print.
    button->SetKind(kBtKindPopup);
    button->SetStyle(kBtStyleMac);
    Show(100 * kPt, 40 * kPt);
    log = draw();
    EXPECT_EQ(log->Count(kShapeText), 2);
    log = draw(true);
    EXPECT_EQ(log->Count(kShapeText), 1);
    // The invisible button draws nothing.
    button->SetKind(kBtKindInvisible);
    Show(100 * kPt, 40 * kPt);
    log = draw();
    EXPECT_TRUE(log->shapes.empty());
}

// ---- pressing ----

// Mouse changes played back: a point and the change bits for each step.
class TScriptedPress final : public CButtonView::IPressInput {
public:
    explicit TScriptedPress(std::vector<std::pair<TPoint, uint16_t>> s) : steps(std::move(s)) {}
    uint16_t NextChange(TPoint* point) override {
        if (at >= steps.size()) return kTrackCancelled;
        *point = steps[at].first;
        return steps[at++].second;
    }
    std::vector<std::pair<TPoint, uint16_t>> steps;
    size_t at = 0;
};

TEST(ButtonPress, APressCountsWhenReleasedInsideAndShowsWhileInside) {
    const TRect hit(0, 0, 10 * kPt, 10 * kPt);
    const TPoint in(5 * kPt, 5 * kPt);
    const TPoint out(20 * kPt, 5 * kPt);
    std::vector<bool> shown;
    auto show = [](void* context, bool on) { static_cast<std::vector<bool>*>(context)->push_back(on); };
    struct Case {
        std::vector<std::pair<TPoint, uint16_t>> steps;
        bool pressed;
        std::vector<bool> shown;
    } cases[] = {
        // Released outside after pressing inside: nothing.
        {{{out, kTrackMoved}, {out, kTrackReleased}}, false, {true, false}},
        // Moved back inside before the release: pressed.
        {{{out, kTrackMoved}, {in, kTrackMoved}, {in, kTrackReleased}}, true,
         {true, false, true, false}},
        // Escape while held: nothing.
        {{{in, kTrackMoved}, {in, kTrackCancelled}}, false, {true, false}},
    };
    for (const Case& c : cases) {
        shown.clear();
        TScriptedPress input(c.steps);
        EXPECT_EQ(CButtonView::TrackPress(hit, in, &input, show, &shown), c.pressed);
        EXPECT_EQ(shown, c.shown);
    }
    // A press that starts outside shows nothing until the mouse comes in.
    shown.clear();
    TScriptedPress late({{in, kTrackMoved}, {in, kTrackReleased}});
    EXPECT_TRUE(CButtonView::TrackPress(hit, out, &late, show, &shown));
    EXPECT_EQ(shown, (std::vector<bool>{true, false}));
}

// A button in a program whose posted messages run on user threads.
class ButtonViewPressTest : public DispatchTest, protected TStoredListCluster {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        OpenCluster();
        dispatcher->Start();
        button = NewHead<CButtonContents>(kCButtonContentsClassTag, [](CObject* placeholder) {
            return new CButtonContents(placeholder, 0);
        });
        button->ParseTitle(CStr("Eins\rZwei\rDrei"));
        view.Attach(button->StdView(TRect(0, 0, 200 * kPt, 200 * kPt), 0));
    }
    void TearDown() override {
        view = TempRef<CButtonView>();
        CloseCluster();
        DispatchTest::TearDown();
    }
    TEvenTextService text;
    CButtonContents* button = nullptr;
    TempRef<CButtonView> view;
};

TEST_F(ButtonViewPressTest, ACompletedPressChoosesARadioItemOrTogglesACheckBox) {
    button->SetKind(kBtKindRadio);
    button->SetStoredValue(1);
    view->PostPress(3);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(button->Value(), 3);
    // A check box whose value is 2 (mixed) is cleared; a clear one is set.
    button->SetKind(kBtKindCheckBox);
    button->SetStoredValue(2);
    view->PostPress(1);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(button->Value(), 0);
    view->PostPress(1);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(button->Value(), 1);
}

TEST_F(ButtonViewPressTest, ADisabledButtonNeitherPressesNorSelects) {
    button->SetKind(kBtKindCheckBox);
    button->SetStoredValue(0);
    button->SetFlags(button->Flags() | kBtFlagDisabled);
    view->RecalcButtons();
    const TRect item = view->Items()[0];
    EXPECT_EQ(view->HandleMouseDown(1, TPoint(item.left + kPt, item.top + kPt), 0, 1, 0, 0,
                                    nullptr, nullptr),
              1);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(button->Value(), 0);
}

// Edit > Copy of a selected button: the clipboard gets a copy of the button (the copy of any
// component's selection once failed: the selection's clone was looked for in the wrong place).
TEST_F(ButtonViewPressTest, CopyingTheSelectionPutsACopyOfTheButtonOnTheClipboard) {
    TOwnDocument own;
    CButtonContents* b = own.NewButton();
    b->ParseTitle(CStr("Drucken"));
    class TClipboard final : public TScrapServiceStandIn {
    public:
        bool HasData() override { return kept != nullptr; }
        int32_t GetData(TValue*) override { return kStatusRefused; }
    } clipboard;
    TempRef<CButtonSelection> selection(new CButtonSelection(b, nullptr, 0, nullptr));
    TToken self(selection.Get(), nullptr);
    EXPECT_EQ(selection->DoCopy(nullptr, &self, 0), 0);
    ASSERT_TRUE(CObject::IsA(clipboard.Kept(), kCDocuScrapClassTag));
    CDocument* scrap = static_cast<CDocuScrap*>(clipboard.Kept())->RealScrap();
    ASSERT_TRUE(CObject::IsA(scrap, kCMivoScrapDocuClassTag));
    const std::vector<TToken> piece = static_cast<CMivoScrapDocu*>(scrap)->ScrapPiece();
    ASSERT_EQ(piece.size(), 1u);
    ASSERT_TRUE(CObject::IsA(piece[0].Object(), kCButtonContentsClassTag));
    auto* copy = static_cast<CButtonContents*>(piece[0].Object());
    EXPECT_NE(copy, b);
    CStr title;
    copy->Title(1, &title);
    EXPECT_EQ(title.ToUTF8(), "Drucken");
    clipboard.SetScrap(nullptr);
}

// ---- selection and reference picking ----

// A sink that notes the references it is told of.
class TReferenceLog final : public RAVudoro::IReferenceSink {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override { return --refs; }
    void InsertReference(CObject* object, uintptr_t part, bool) override {
        objects.push_back(object);
        const auto* desc = reinterpret_cast<const TReferenceDesc*>(part);
        kinds.push_back(desc ? desc->dataType : 0);
    }
    void InsertReferenceNoSelect(CObject* object, uintptr_t part, bool n) override {
        InsertReference(object, part, n);
    }
    void CommitReference() override { ++commits; }
    CObject* ReferenceOwner() override { return nullptr; }
    int32_t refs = 1;
    int commits = 0;
    std::vector<CObject*> objects;
    std::vector<uint32_t> kinds;
};

TEST_F(ButtonViewTest, ClickingAButtonWhileAFormulaIsEditedInsertsAReferenceToItsValue) {
    Show(100 * kPt, 40 * kPt);
    TReferenceLog sink;
    TempRef<RAVudoro::IReferenceTrackerFactory> factory(
        static_cast<RAVudoro::IReferenceTrackerFactory*>(
            button->AcquireInterface(RAVudoro::IID_IReferenceTrackerFactory)));
    ASSERT_TRUE(factory);
    {
        TempRef<RAVudoro::IReferenceTracker> tracker(factory->AcquireReferenceTracker(&sink));
        ASSERT_TRUE(tracker);
        EXPECT_EQ(tracker->TrackMouse(view.Get(), TPoint(), 0), 1);
        // The view of another button is not this picking's.
        CButtonContents* other =
            NewHead<CButtonContents>(kCButtonContentsClassTag, [](CObject* placeholder) {
                return new CButtonContents(placeholder, 0);
            });
        TempRef<CButtonView> otherView;
        otherView.Attach(other->StdView(TRect(0, 0, 50 * kPt, 50 * kPt), 0));
        EXPECT_EQ(tracker->TrackMouse(otherView.Get(), TPoint(), 0), 0);
        otherView = TempRef<CButtonView>();
    }
    ASSERT_EQ(sink.objects.size(), 1u);
    EXPECT_EQ(sink.objects[0], button);
    EXPECT_EQ(sink.kinds[0], kPropBtValue);
    EXPECT_EQ(sink.commits, 1);
    EXPECT_EQ(sink.refs, 1);
    // An aggregated button cannot be picked.
    button->SetComponentFlags(button->ComponentFlags() | kCompBtAggregated);
    TempRef<IVLUnknown> none(button->AcquireInterface(RAVudoro::IID_IReferenceTrackerFactory));
    EXPECT_FALSE(none);
}

TEST_F(ButtonViewTest, TheSelectionNamesTheButtonsClass) {
    Show(100 * kPt, 40 * kPt);
    TempRef<CButtonSelection> selection(new CButtonSelection(button, nullptr, 0, view.Get()));
    TValue kinds;
    EXPECT_EQ(selection->GetProperty(kPropBtSelKinds, &kinds, nullptr, false), 0);
    EXPECT_EQ(kinds.GetTag(), kCButtonContentsClassTag);
    TValue token;
    selection->GetSelectionToken(&token);
    ASSERT_TRUE(TToken::IsToken(&token));
    EXPECT_EQ(*static_cast<const TToken&>(token), button);
}

} // namespace
