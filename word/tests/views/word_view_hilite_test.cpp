// The selection hilite of a word view on a headless window: the pixels an extended range
// inverts, the withdrawal that restores the screen, the hilite states that show nothing, the
// caret that needs no shape, the refresh asked for by a stale drawing, the frame of a selected
// floating object, the system caret a composition and a caret give, and the hit hiliters.
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "core/tests/application_fixture.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/focus/window_access.h"
#include "graphics/gdiplus/display_focus.h"
#include "host/graphics/graphics_region.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/window_calls.h"
#include "text/calculated/calculated_text.h"
#include "text/calculated/text_element_kinds.h"
#include "text/editing/text_sel_list.h"
#include "text/editing/word_im_client.h"
#include "text/engine/text_block_list.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"
#include "ui/views/container.h"
#include "ui/hilite/hilite_service.h"
#include "ui/views/text_caret_interfaces.h"
#include "ui/views/view_interfaces.h"
#include "word/testing/styled_text_place.h"
#include "word/text_selection_value.h"
#include "word/views/word_hit_hiliters.h"
#include "word/views/word_view.h"
#include "word/testing/hilite_window_place.h"
#include "word/testing/recording_icons.h"
#include "ui/desktop/desktop.h"
#include "graphics/tests/focus/draw_recorder.h"
#include "text/reflow/reflow_lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

// This source's own names: the using-directives below reach no further than this namespace.
namespace WordViewHiliteTests {

using namespace Sorvex;
using namespace Sorvex::Win;
using ::TPoint;
using word_testing::Pixel;
using word_testing::TStyledTextPlace;
using word_testing::WordViewHiliteTest;

namespace {

TEST_F(WordViewHiliteTest, ExtendingARangeInvertsOnlyTheNewCharactersBox) {
    Select(6, 10); // "worl"
    view->DrawSelectionHilite(selection, nullptr);
    const std::vector<uint32_t> first = Pixels();
    int32_t outside = 0;
    const HostGraphics::TRect shown = PixelBox(6, 10);
    EXPECT_EQ(Differing(background, first, &shown, &outside), shown.width * shown.height);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(view->CaretState(), kCaretCurrent);

    Select(6, 11); // "world": only the box of the "d" changes
    view->DrawSelectionHilite(selection, nullptr);
    const std::vector<uint32_t> second = Pixels();
    const HostGraphics::TRect d = PixelBox(10, 11);
    ASSERT_GT(d.width * d.height, 0);
    EXPECT_EQ(Differing(first, second, &d, &outside), d.width * d.height);
    EXPECT_EQ(outside, 0);

    // Shrinking by one character puts exactly that box back.
    Select(6, 10);
    view->DrawSelectionHilite(selection, nullptr);
    EXPECT_EQ(Pixels(), first);

    // Withdrawn: the screen is as before the first hilite.
    view->HideHilite(nullptr);
    EXPECT_EQ(Pixels(), background);
    EXPECT_EQ(view->CaretState(), kCaretWithdrawn);
}

// A view whose window no longer has the selection it showed takes its hilite off the screen.
TEST_F(WordViewHiliteTest, AViewWhoseSelectionWentFromTheWindowErasesItsHilite) {
    Select(6, 11);
    view->DrawSelectionHilite(selection, nullptr);
    ASSERT_NE(Pixels(), background);
    ASSERT_EQ(view->TextSelection(), nullptr);
    ASSERT_EQ(view->DesiredHilite(), kWordHiliteNone);
    view->CheckHilite();
    EXPECT_EQ(view->HiliteState(), kWordHiliteNone);
    EXPECT_EQ(Pixels(), background);
    EXPECT_EQ(view->CaretState(), kCaretWithdrawn);
}

// Before a paste or a drop changes the characters, the text takes every shown hilite off the
// screen; afterwards its views draw them again.
TEST_F(WordViewHiliteTest, TheTextHidesTheHilitesOfItsViewsBeforeAChangeAndShowsThemAfter) {
    Select(6, 11);
    view->DrawSelectionHilite(selection, nullptr);
    const std::vector<uint32_t> shown = Pixels();
    ASSERT_NE(shown, background);
    Text()->HideSelectionHilites();
    EXPECT_EQ(Pixels(), background);
    EXPECT_EQ(view->CaretState(), kCaretWithdrawn);
    view->DrawSelectionHilite(selection, nullptr);
    EXPECT_EQ(Pixels(), shown);
}

// A view off the screen (its page scrolled out of sight and kept for the selection) draws
// nothing for a change of the selection and forgets the shape it stored: that shape is no longer
// the selection's, and inverting it once the view is back would leave a block drawn.
TEST_F(WordViewHiliteTest, AViewOffTheScreenForgetsItsHiliteAndShowsTheNewOneWhenBack) {
    Select(6, 11);
    view->DrawSelectionHilite(selection, nullptr);
    const std::vector<uint32_t> shown = Pixels();
    ASSERT_NE(shown, background);
    view->SetVisibleOnScreen(false);
    Select(0, 5);
    view->DrawSelectionHilite(selection, nullptr);
    EXPECT_EQ(Pixels(), shown);
    EXPECT_EQ(view->CaretState(), kCaretRefresh);
    EXPECT_EQ(view->HiliteShape().Record(), nullptr);

    view->SetVisibleOnScreen(true);
    view->DrawSelectionHilite(selection, nullptr);
    EXPECT_EQ(view->CaretState(), kCaretCurrent);
    int32_t outside = 0;
    const HostGraphics::TRect first = PixelBox(0, 5);
    EXPECT_EQ(Differing(shown, Pixels(), &first, &outside), first.width * first.height);
    EXPECT_EQ(outside, 0) << "the old shape is not inverted again";
}

TEST_F(WordViewHiliteTest, AnotherHiliteStateErasesTheOldShapeAndShowsTheNew) {
    Select(0, 5);
    view->DrawSelectionHilite(selection, nullptr);
    Select(6, 11);
    TempRef<IFocus> focus(view->Focus(0));
    view->UpdateHilite(kWordHiliteInactive, selection, focus.Get());
    // Only the new range shows.
    int32_t outside = 0;
    const HostGraphics::TRect shown = PixelBox(6, 11);
    EXPECT_EQ(Differing(background, Pixels(), &shown, &outside), shown.width * shown.height);
    EXPECT_EQ(outside, 0);
    view->HideHilite(focus.Get());
    EXPECT_EQ(Pixels(), background);
}

TEST_F(WordViewHiliteTest, AnExposeDrawsTheStoredHiliteAgain) {
    Select(2, 9);
    view->DrawSelectionHilite(selection, nullptr);
    const std::vector<uint32_t> shown = Pixels();
    // The window paints its background again, and the view draws its hilite over it.
    InvalidateRect(window, nullptr, true);
    UpdateWindow(window);
    Drain();
    EXPECT_EQ(Pixels(), background);
    TempRef<IFocus> focus(view->Focus(0));
    view->DrawHiliteShape(selection, focus.Get());
    EXPECT_EQ(Pixels(), shown);
}

// The frame of a drawing shows its text through the view's display, not through a window: the
// view draws its passes there too, and so takes its hilite state at its first drawing.
TEST_F(WordViewHiliteTest, AViewDisplayedByItsContainerDraws) {
    const TRect frame{10 << 16, 20 << 16, 190 << 16, 80 << 16};
    TempRef<CWordView> shown(new CWordView(nullptr, root, &frame, reflow, 1, 0, 0));
    shown->SetVisibleOnScreen(true);
    ASSERT_EQ(shown->HiliteState(), kWordHiliteUnknown);
    TempRef<IFocus> focus(shown->Focus(0));
    ASSERT_NE(focus.Get(), nullptr);
    shown->Display(focus.Get(), 0);
    EXPECT_EQ(shown->HiliteState(), shown->DesiredHilite());
    root->RemoveSubView(shown.Get(), 0);
}

TEST_F(WordViewHiliteTest, StateTwoAndACaretWithoutAShapeDrawNothing) {
    Select(0, 5);
    view->SetHiliteState(kWordHiliteNone);
    view->DrawSelectionHilite(selection, nullptr);
    EXPECT_EQ(Pixels(), background);
    EXPECT_EQ(view->CaretState(), kCaretWithdrawn);
    EXPECT_EQ(view->FloatingFrame(), nullptr);
    EXPECT_EQ(view->PlatformCaret(), nullptr);
    RShape none;
    view->CalcSelectionHilite(selection, kWordHiliteNone, &none, nullptr);
    EXPECT_EQ(none.Record(), nullptr);

    // A caret in a view that never showed a hilite only becomes current.
    view->SetHiliteState(kWordHiliteActiveBelow);
    Select(3, 3);
    view->DrawSelectionHilite(selection, nullptr);
    EXPECT_EQ(Pixels(), background);
    EXPECT_EQ(view->CaretState(), kCaretCurrent);
    EXPECT_EQ(view->HiliteShape().Record(), nullptr);
}

TEST_F(WordViewHiliteTest, AStaleHiliteDrawnWithTheViewPostsOneRefresh) {
    TTestApplication app;
    Select(0, 5);
    view->DrawSelectionHilite(selection, nullptr);
    TempRef<IFocus> focus(view->Focus(0));
    view->DrawHiliteShape(selection, focus.Get());
    EXPECT_EQ(app.DeliverNotifications(), 0) << "a current shape asks for nothing";
    // Withdrawn to state 0 (the view moved): the next drawing asks for one refresh, which the
    // view handles itself.
    view->WithdrawHilite();
    view->DrawHiliteShape(selection, focus.Get());
    EXPECT_EQ(app.DeliverNotifications(), 1);
    TMessage refresh(kMsgRefreshHilite, nullptr);
    EXPECT_EQ(view->Message(&refresh), 0);
}

TEST_F(WordViewHiliteTest, OneFloatingObjectGetsAFrameOnePointInsideItsHilite) {
    place->Insert(5, u"\xE820");
    reflow->ReflowAll();
    reflow->ReflowNow(false);
    CCalculatedText* list = Text()->FloatingObjects(true);
    TTextElemRecord element;
    element.head.range.start = place->Blocks()->NewTPAt(5, 0);
    element.head.range.end = place->Blocks()->NewTPAt(6, 0);
    ASSERT_NE(list->CreateTextElem(&element), 0u);
    Select(5, 6);
    ASSERT_TRUE(selection->FloatingObjectAtCaret());
    RShape shape;
    view->CalcSelectionHilite(selection, kWordHiliteActiveBelow, &shape, nullptr);
    ASSERT_NE(view->FloatingFrame(), nullptr);
    RShape bounds;
    ASSERT_TRUE(
        reflow->HiliteRange(nullptr, 5, 6, kHiliteKindSelection, 0, kModeLineAfter, &bounds));
    TRect r;
    bounds.LocalBounds(&r);
    const TRect frame = *view->FloatingFrame();
    EXPECT_EQ(frame.left, r.left + kFloatingFrameInset);
    EXPECT_EQ(frame.top, r.top + kFloatingFrameInset);
    EXPECT_EQ(frame.right, r.right - kFloatingFrameInset);
    EXPECT_EQ(frame.bottom, r.bottom - kFloatingFrameInset);
    // Text beside it frees the frame.
    Select(5, 8);
    RShape text;
    view->CalcSelectionHilite(selection, kWordHiliteActiveBelow, &text, nullptr);
    EXPECT_EQ(view->FloatingFrame(), nullptr);
}

// A change of hilite state gives the handles drawn in the old state back to the display before
// it draws them in the new one, so the two icons never mix.
TEST_F(WordViewHiliteTest, AnotherHiliteStateTakesTheOldHandlesAwayBeforeDrawingTheNew) {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    TempRef<word_testing::TRecordingIconService> icons(new word_testing::TRecordingIconService);
    registry->RegisterService(kIconServiceId, icons.Get());
    place->Insert(5, u"\xE820");
    reflow->ReflowAll();
    reflow->ReflowNow(false);
    TTextElemRecord element;
    element.head.range.start = place->Blocks()->NewTPAt(5, 0);
    element.head.range.end = place->Blocks()->NewTPAt(6, 0);
    ASSERT_NE(Text()->FloatingObjects(true)->CreateTextElem(&element), 0u);
    Select(5, 6);
    view->DrawSelectionHilite(selection, nullptr);
    ASSERT_NE(view->FloatingFrame(), nullptr);
    const TRect frame = *view->FloatingFrame();
    word_testing::TRecordingIconModel* model = icons->model.Get();
    ASSERT_EQ(model->draws.size(), 3u);
    EXPECT_EQ(model->draws[0].second, 0) << "state 6 draws the handles inactive";
    model->draws.clear();
    model->invalidated.clear();
    model->order.clear();

    view->ChangeHiliteState(kWordHiliteInactive, selection);
    EXPECT_EQ(view->HiliteState(), kWordHiliteInactive);
    EXPECT_EQ(model->order, (std::vector<char>{'i', 'i', 'i', 'd', 'd', 'd'}));
    ASSERT_EQ(model->invalidated.size(), 3u);
    ASSERT_EQ(model->draws.size(), 3u);
    for (int32_t handle = 1; handle <= 3; ++handle) {
        const TPoint at = CWordView::HandlePoint(frame, handle);
        EXPECT_EQ(model->invalidated[static_cast<size_t>(handle - 1)], at) << handle;
        EXPECT_EQ(model->draws[static_cast<size_t>(handle - 1)].first, at) << handle;
        EXPECT_EQ(model->draws[static_cast<size_t>(handle - 1)].second, 1) << "the new state";
    }
    view->HideHilite(nullptr);
    registry->UnregisterService(kIconServiceId, icons.Get());
}

TEST_F(WordViewHiliteTest, TheMiddleOfACaretTruncatesTowardZero) {
    // Odd sums of negative and positive 16.16 values.
    const struct { Fixed left, right, middle; } cases[] = {{-3, 0, -1}, {1, 2, 1}, {-5, -2, -3}};
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<Fixed>((static_cast<int64_t>(c.left) + c.right) / 2), c.middle);
}

TEST_F(WordViewHiliteTest, NoFocusOrNoDisplayIsRefused) {
    Select(0, 5);
    EXPECT_ERROR_STATUS(view->UpdateHilite(kWordHiliteActiveBelow, selection, nullptr),
                        kStatusMissing);
}

// A selection is revealed at its active end, where the keys grow it: the shape is the caret's
// rectangle there, in the view's coordinates, whichever way the selection was made.
TEST_F(WordViewHiliteTest, TheRevealShapeIsTheCaretAtTheSelectionsActiveEnd) {
    const struct {
        bool backwards;
        int32_t active;
    } cases[] = {{false, 11}, {true, 0}};
    std::vector<Fixed> lefts;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.active);
        selection->RemoveAllSelections();
        TTextSelection record;
        record.range.start = place->Blocks()->NewTPAt(0, 0);
        record.range.end = place->Blocks()->NewTPAt(11, 0);
        record.backwards = c.backwards;
        selection->AddSelection(record, true);
        std::unique_ptr<TPolygon, void (*)(void*)> shape(view->ActiveEndRevealShape(selection),
                                                         &std::free);
        ASSERT_TRUE(shape);
        ASSERT_EQ(shape->count, 4);
        RShape caret;
        ASSERT_TRUE(reflow->HiliteRange(nullptr, c.active, c.active, kHiliteKindSelection, 0,
                                        kModeLineAfter, &caret));
        TRect expected;
        caret.LocalBounds(&expected);
        EXPECT_EQ(shape->points[0], TPoint(expected.left, expected.top));
        EXPECT_EQ(shape->points[2], TPoint(expected.right, expected.bottom));
        EXPECT_GT(expected.bottom, expected.top);
        lefts.push_back(expected.left);
    }
    EXPECT_GT(lefts[0], lefts[1]) << "the end of the text lies right of its start";
    selection->RemoveAllSelections();
    EXPECT_EQ(view->ActiveEndRevealShape(selection), nullptr) << "nothing selected";
}

// ---- hit hiliters ----

class WordHitHiliterTest : public WordViewHiliteTest {
protected:
    void SetUp() override {
        WordViewHiliteTest::SetUp();
        service = new XHiliteService;
    }
    void TearDown() override {
        service->Release();
        WordViewHiliteTest::TearDown();
    }
    TValue* RangeValue(int32_t from, int32_t to, uint16_t flags = 0) {
        const TTextRange range{place->Blocks()->NewTPAt(from, 0), place->Blocks()->NewTPAt(to, 0),
                               0};
        return Text()->SelectionValue(&range, nullptr, flags);
    }
    XHiliteService* service = nullptr;
};

TEST_F(WordHitHiliterTest, EachDropValueGetsItsHiliter) {
    TempRef<TValue> caret(RangeValue(3, 3));
    TempRef<TValue> range(RangeValue(1, 4));
    const TTextRange none{0, 0, 0};
    TempRef<TValue> guide(Text()->SelectionValue(&none, nullptr, kSelectionColumnRule));
    TempRef<TValue> separator(Text()->SelectionValue(&none, nullptr, kSelectionFootnoteRule));
    TValue empty;
    const struct {
        const TValue* value;
        const char* kind;
    } cases[] = {{caret.Get(), "caret"},         {range.Get(), "range"}, {guide.Get(), "guides"},
                 {separator.Get(), "separator"}, {&empty, nullptr},      {nullptr, nullptr}};
    for (const auto& c : cases) {
        IHitHiliter* made = view->AcquireHitHiliter(service, c.value);
        if (!c.kind) {
            EXPECT_EQ(made, nullptr);
            continue;
        }
        ASSERT_NE(made, nullptr) << c.kind;
        auto* base = static_cast<XWordHitHiliter*>(made);
        const std::string kind = dynamic_cast<XWordCaretHitHiliter*>(base)          ? "caret"
                                 : dynamic_cast<XWordSelHitHiliter*>(base)          ? "range"
                                 : dynamic_cast<XWordColumnGuidesHitHiliter*>(base) ? "guides"
                                 : dynamic_cast<XWordFootnoteSepHitHiliter*>(base)  ? "separator"
                                                                                    : "?";
        EXPECT_EQ(kind, c.kind);
        TempRef<CView> shown(made->AcquireView());
        EXPECT_EQ(shown.Get(), view);
        made->Release();
    }
    // The service finds the view's own hiliter; no view is refused.
    IHitHiliter* through = service->AcquireHitHiliter(view, range.Get());
    ASSERT_NE(through, nullptr);
    through->Release();
    EXPECT_ERROR_STATUS(service->AcquireHitHiliter(nullptr, range.Get()), kStatusMissing);
}

TEST_F(WordHitHiliterTest, ARangeHiliteSurvivesARedrawAndUnhiliteRestoresTheScreen) {
    TempRef<TValue> range(RangeValue(0, 5));
    IHitHiliter* made = view->AcquireHitHiliter(service, range.Get());
    ASSERT_NE(made, nullptr);
    made->Show();
    EXPECT_EQ(view->ActiveSelectionHiliter(),
              dynamic_cast<XWordSelHitHiliter*>(static_cast<XWordHitHiliter*>(made)));
    const std::vector<uint32_t> shown = Pixels();
    EXPECT_NE(shown, background);
    // The view drawn anew over a fresh background paints the range again.
    InvalidateRect(window, nullptr, true);
    UpdateWindow(window);
    Drain();
    {
        TempRef<IFocus> focus(view->Focus(0));
        view->Draw(focus.Get(), kWordViewPhaseContents);
    }
    const std::vector<uint32_t> redrawn = Pixels();
    made->Hide();
    EXPECT_EQ(view->ActiveSelectionHiliter(), nullptr);
    // Inverting back takes the range away again: only the text the view drew is left.
    int32_t outside = 0;
    const HostGraphics::TRect box = PixelBox(0, 5);
    EXPECT_EQ(Differing(redrawn, Pixels(), &box, &outside), box.width * box.height);
    EXPECT_EQ(outside, 0);
    made->Release();
}

TEST_F(WordHitHiliterTest, ADeadViewMakesEveryOperationANoOp) {
    TempRef<TValue> range(RangeValue(0, 5));
    TempRef<TValue> caret(RangeValue(2, 2));
    IHitHiliter* sel = view->AcquireHitHiliter(service, range.Get());
    IHitHiliter* line = view->AcquireHitHiliter(service, caret.Get());
    ASSERT_NE(sel, nullptr);
    ASSERT_NE(line, nullptr);
    // The view goes: the hiliters see it as absent.
    root->RemoveSubView(view, 0);
    view->Release();
    view = new CWordView(nullptr, root, nullptr, nullptr, 1, 0, 0);
    sel->Show();
    line->Show();
    EXPECT_EQ(sel->AcquireView(), nullptr);
    EXPECT_EQ(line->AcquireView(), nullptr);
    static_cast<XWordHitHiliter*>(line)->DrawOverlay(nullptr);
    sel->Hide();
    line->Hide();
    EXPECT_EQ(Pixels(), background);
    sel->Release();
    line->Release();
}

TEST_F(WordHitHiliterTest, TheOverlaysDrawACaretLineAndNoGuidesOrSeparatorWhereThereAreNone) {
    TempRef<TValue> at(RangeValue(4, 4));
    const TTextRange none{0, 0, 0};
    TempRef<TValue> guides(Text()->SelectionValue(&none, nullptr, kSelectionColumnRule));
    TempRef<TValue> separator(Text()->SelectionValue(&none, nullptr, kSelectionFootnoteRule));
    const auto draw = [&](const TValue* value) {
        TDrawRecorder focus;
        IHitHiliter* made = view->AcquireHitHiliter(service, value);
        EXPECT_NE(made, nullptr);
        if (!made) return focus.drawn;
        static_cast<XWordHitHiliter*>(made)->DrawOverlay(&focus);
        made->Release();
        return focus.drawn;
    };
    // The caret line: 1 pixel wide, through the middle of the caret shape.
    const auto caret = draw(at.Get());
    ASSERT_EQ(caret.size(), 1u);
    EXPECT_EQ(caret[0].kind, kShapeLine);
    EXPECT_EQ(caret[0].lineWidth, 0x10000);
    RShape shape;
    ASSERT_TRUE(
        reflow->HiliteRange(nullptr, 4, 4, kHiliteKindSelection, 0, kModeLineAfter, &shape));
    TRect b;
    shape.LocalBounds(&b);
    const Fixed m = static_cast<Fixed>((static_cast<int64_t>(b.left) + b.right) / 2);
    EXPECT_EQ(caret[0].line, (TLine{m, b.top, m, b.bottom}));
    // One column, with or without a guide style: no guides.
    EXPECT_TRUE(draw(guides.Get()).empty());
    Text()->SetColumnRuleStyle(1);
    EXPECT_TRUE(draw(guides.Get()).empty());
    // A chain without a footnote area has no separator to show.
    EXPECT_TRUE(draw(separator.Get()).empty());
}

TEST_F(WordHitHiliterTest, TwoColumnsShowOneGuideInTheLineStylesWidth) {
    // The whole text in a paragraph style of two columns.
    const int32_t style = place->AddColumnsStyle(u"Two columns", 2, 10 << 16);
    const int32_t a = place->Blocks()->NewTPAt(0, 0);
    const int32_t b = place->Blocks()->NewTPAt(place->Blocks()->TextLength(), 0);
    Text()->ApplyParagraphStyle(a, b, style);
    place->Blocks()->FreeTP(a);
    place->Blocks()->FreeTP(b);
    reflow->DoReflow(1, nullptr);
    CReflowThread::Get(true)->RunAll();
    ASSERT_NE(reflow->Lines(), nullptr);
    ASSERT_EQ(reflow->Lines()->ColumnCount(), 2);
    const TTextRange none{0, 0, 0};
    TempRef<TValue> guides(Text()->SelectionValue(&none, nullptr, kSelectionColumnRule));
    const auto draw = [&] {
        TDrawRecorder focus;
        TempRef<IHitHiliter> made(view->AcquireHitHiliter(service, guides.Get()));
        EXPECT_NE(made.Get(), nullptr);
        if (made.Get()) static_cast<XWordHitHiliter*>(made.Get())->DrawOverlay(&focus);
        return focus.drawn;
    };
    EXPECT_TRUE(draw().empty()) << "no guide style: no guides";
    // The document's line styles in black guide the columns, in their width; the hilite
    // draws a thin one 5 points wide.
    CDrawStyleList::RegisterClass();
    TempRef<CDrawStyleList> styles(new CDrawStyleList(nullptr, place->document));
    const TDirectColor black(kColorRGB, 0, 0, 0);
    TTaggedMallocAccess fill(0);
    fill.SetTypedData(kFillPropColor, kTypeDirectColor, &black, kColorRecordBytes);
    const auto ink = static_cast<int16_t>(styles->AddStyleElement(
        kCFillStyleClassTag, -2, nullptr, fill.Buffer(), fill.BufferSize()));
    const struct {
        Fixed width, drawn;
    } cases[] = {{7 << 16, 7 << 16}, {2 << 16, kHiliteMinFrameWidth}};
    for (const auto& c : cases) {
        TTaggedMallocAccess line(0);
        line.SetTypedData(kLinePropWidth, kTypeLineWidth, &c.width, sizeof c.width);
        line.SetTypedData(kLinePropFill, kTypeDrawStyleIndex, &ink, sizeof ink);
        Text()->SetColumnRuleStyle(static_cast<int16_t>(styles->AddStyleElement(
            kCLineStyleClassTag, -3, nullptr, line.Buffer(), line.BufferSize())));
        const auto drawn = draw();
        ASSERT_EQ(drawn.size(), 1u) << "one guide between two columns";
        EXPECT_EQ(drawn[0].kind, kShapeLine);
        EXPECT_EQ(drawn[0].lineWidth, c.drawn) << c.width;
        TPoint from, to;
        reflow->Lines()->ColumnRuleLine(1, &from, &to);
        EXPECT_EQ(drawn[0].line, (TLine{from.x, from.y, to.x, to.y}));
    }
    place->document->SetDrawStyleList(nullptr);
}

TEST_F(WordHitHiliterTest, TheServiceGivesItsInksByKindAndState) {
    const struct {
        int32_t kind, state;
        const RInk* ink;
    } cases[] = {{0, 4, &kGrayInks[2]},   {0, 6, &kInkHilite},     {0, 8, &kInkHilite},
                 {1, 6, &kInkHiliteText}, {1, 8, &kInkHiliteText}, {2, 6, nullptr},
                 {1, 4, nullptr},         {0, 2, nullptr}};
    for (const auto& c : cases) {
        RInk out(TDirectColor(kColorRGB, 1, 2, 3));
        service->GetHiliteInk(&out, c.kind, c.state);
        EXPECT_EQ(out.Record(), c.ink ? c.ink->Record() : nullptr) << c.kind << "," << c.state;
    }
}

} // namespace

} // namespace WordViewHiliteTests
