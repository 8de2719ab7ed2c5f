// The system caret of a word view: made through the class-factory service by the caret's class
// id, it is told the flag, the line through the middle of the caret's shape and the hilite
// state, in this order; a range lets it go; without a caret class nothing is shown.
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "desktop/window_behaviors/win_caret.h"
#include "runtime/application/actors/context_target.h"
#include "text/editing/word_im_client.h"
#include "ui/views/text_caret_interfaces.h"
#include "word/testing/hilite_window_place.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

namespace WordViewCaretTests {

using namespace Sorvex;
using ::TPoint;
using word_testing::WordViewHiliteTest;

namespace {

// A caret that records what the view tells it.
class XRecordingCaret final : public XBase<TInterfaceList<ITextCaret>> {
public:
    XRecordingCaret() { sLast = this; }
    ~XRecordingCaret() override {
        if (sLast == this) sLast = nullptr;
    }
    void AttachTo(CView* v) override { view = v; }
    void SetKind(int32_t k) override {
        kind = k;
        calls += 'k';
    }
    void Detach() override { view = nullptr; }
    void SetPrepareFocus(bool on) override {
        flag = on;
        calls += 'f';
    }
    void SetPosition(const TPoint& a, const TPoint& b) override {
        // As the desktop's caret does, it holds itself: what the move sets off may let it go.
        AddRef();
        TempRef<XRecordingCaret> hold(this);
        top = a;
        bottom = b;
        calls += 'p';
        // Taken out before it runs, so that it is run once and no closure ends while it runs.
        if (std::function<void()> moved = std::exchange(sWhenMoved, nullptr)) moved();
    }
    void Suspend(bool on) override { suspended = on; }
    void Offset(int32_t, int32_t) override {}
    void Configure(int32_t) override {}
    static XRecordingCaret* sLast;
    // What the next move sets off (a drawing of the view), when anything: run once.
    static std::function<void()> sWhenMoved;
    CView* view = nullptr;
    int32_t kind = -1;
    bool flag = false;
    bool suspended = false;
    TPoint top, bottom;
    std::string calls;
};
XRecordingCaret* XRecordingCaret::sLast = nullptr;
std::function<void()> XRecordingCaret::sWhenMoved;

// The caret class of the factory service: the recording one (or none) while the scope lasts,
// the desktop's own again afterwards.
class TCaretClassScope {
public:
    explicit TCaretClassScope(bool recording) : factories(AcquireSorvexFactoryService()) {
        factories->UnregisterFactory(kTextCaretClassId);
        if (!recording) return;
        TempRef<ISorvexClassFactory> made(new TSorvexClassFactory<XRecordingCaret>);
        factories->RegisterFactory(kTextCaretClassId, made.Get(), nullptr);
    }
    ~TCaretClassScope() {
        factories->UnregisterFactory(kTextCaretClassId);
        TempRef<ISorvexClassFactory> own(new TSorvexClassFactory<CWinCaret>);
        factories->RegisterFactory(kTextCaretClassId, own.Get(), gOwnDomain);
    }
    TempRef<ISorvexFactoryService> factories;
};

TEST_F(WordViewHiliteTest, TheSystemCaretGetsItsFlagTheMiddleLineAndTheState) {
    TCaretClassScope scope(true);
    Select(4, 4);
    view->DrawSelectionHilite(selection, nullptr);
    XRecordingCaret* caret = XRecordingCaret::sLast;
    ASSERT_NE(caret, nullptr);
    EXPECT_EQ(caret->view, view);
    EXPECT_EQ(caret->calls, "fpk") << "flag, points, state in this order";
    EXPECT_EQ(caret->kind, kWordHiliteActiveBelow);
    EXPECT_EQ(caret->flag, (reflow->Flags() & kReflowAreaSet) != 0);
    // The points lie on the line through the middle of the forced caret shape.
    RShape shape;
    view->SelectionShape(&shape, nullptr, selection, nullptr, false, true);
    TRect b;
    shape.LocalBounds(&b);
    ASSERT_LT(b.top, b.bottom);
    const Fixed m = static_cast<Fixed>((static_cast<int64_t>(b.left) + b.right) / 2);
    EXPECT_EQ(caret->top, TPoint(m, b.top));
    EXPECT_EQ(caret->bottom, TPoint(m, b.bottom));
    // Withdrawn, the caret hides; a range lets it go.
    view->HideHilite(nullptr);
    EXPECT_TRUE(caret->suspended);
    Select(2, 6);
    view->DrawSelectionHilite(selection, nullptr);
    EXPECT_EQ(view->PlatformCaret(), nullptr);
    EXPECT_EQ(XRecordingCaret::sLast, nullptr);
    view->HideHilite(nullptr);
}

// Moving the caret may draw the view, and a drawing that finds a range there lets the caret go:
// the view tells the caret that went nothing more.
TEST_F(WordViewHiliteTest, ACaretLetGoWhileItMovesIsToldNothingMore) {
    TCaretClassScope scope(true);
    Select(4, 4);
    XRecordingCaret::sWhenMoved = [&] {
        Select(2, 6);
        view->DrawSelectionHilite(selection, nullptr);
    };
    view->DrawSelectionHilite(selection, nullptr);
    XRecordingCaret::sWhenMoved = nullptr;
    EXPECT_EQ(view->PlatformCaret(), nullptr);
    EXPECT_EQ(XRecordingCaret::sLast, nullptr) << "the caret let go is gone";
    view->HideHilite(nullptr);
}

TEST_F(WordViewHiliteTest, ACompositionShowsTheCaretAtItsTextUnlessARecordOfAnotherKindEndsIt) {
    TCaretClassScope scope(true);
    // The current selection of a window's context target composes: it has an input-method
    // client whose composition took the first record.
    TempRef<CContextTarget> target(new CContextTarget);
    TTextSelection first;
    first.range.start = place->Blocks()->NewTPAt(2, 0);
    first.range.end = place->Blocks()->NewTPAt(2, 0);
    TempRef<CTextSelList> composing(
        new CTextSelList(Text(), nullptr, target.Get(), 0, nullptr, &first));
    target->SetSelection(composing.Get(), 0);
    composing->Notify(0, 0x4, 0, nullptr);
    ASSERT_NE(composing->IMClient(), nullptr);
    composing->IMClient()->StartComposition();
    ASSERT_TRUE(composing->IMClient()->CompositionActive());
    // The selection's new state brought the view's hilite along; here it shows.
    view->SetHiliteState(kWordHiliteActiveBelow);
    // The records of the composition, in the order of their places: its text (kind 1, over
    // "llo"), a kind passed over, and a kind that ends the drawing.
    struct TRecord {
        int8_t kind;
        int32_t from, to;
    };
    const auto records = [&](std::initializer_list<TRecord> list) {
        composing->RemoveAllSelections();
        for (const TRecord& r : list) {
            TTextSelection record;
            record.range.start = place->Blocks()->NewTPAt(r.from, 0);
            record.range.end = place->Blocks()->NewTPAt(r.to, 0);
            record.range.kind = r.kind;
            composing->AddSelection(record, true);
        }
    };
    records({{3, 0, 0}, {kCompositionText, 2, 5}});
    view->DrawSelectionHilite(composing.Get(), nullptr);
    XRecordingCaret* caret = XRecordingCaret::sLast;
    ASSERT_NE(caret, nullptr) << "the caret follows the composed text";
    EXPECT_EQ(caret->calls, "fpk");
    RShape shape;
    ASSERT_TRUE(
        reflow->HiliteRange(nullptr, 2, 5, kHiliteKindSelection, 0, kModeLineAfter, &shape));
    TRect b;
    shape.LocalBounds(&b);
    EXPECT_EQ(caret->top.y, b.top);
    EXPECT_EQ(caret->bottom.y, b.bottom);

    // A record of kind 7 lets the caret go and ends the drawing there.
    records({{kCompositionText, 2, 5}, {7, 8, 8}});
    view->DrawSelectionHilite(composing.Get(), nullptr);
    EXPECT_EQ(view->PlatformCaret(), nullptr);
    EXPECT_EQ(XRecordingCaret::sLast, nullptr);
    records({{7, 0, 0}, {kCompositionText, 2, 5}});
    view->DrawSelectionHilite(composing.Get(), nullptr);
    EXPECT_EQ(view->PlatformCaret(), nullptr) << "no caret made after the kind that ends it";
    view->HideHilite(nullptr);
    composing->IMClient()->CancelComposition();
    target->MakeEmpty();
}

// A view whose window no longer has the caret's selection (typing went on in another text)
// takes its caret off the screen: the system caret alone shows it, with no hilite shape.
TEST_F(WordViewHiliteTest, ACaretWhoseSelectionWentFromTheWindowIsHidden) {
    TCaretClassScope scope(true);
    Select(4, 4);
    view->DrawSelectionHilite(selection, nullptr);
    XRecordingCaret* caret = XRecordingCaret::sLast;
    ASSERT_NE(caret, nullptr);
    ASSERT_FALSE(caret->suspended);
    ASSERT_EQ(view->TextSelection(), nullptr);
    ASSERT_EQ(view->DesiredHilite(), kWordHiliteNone);
    view->CheckHilite();
    EXPECT_EQ(view->HiliteState(), kWordHiliteNone);
    EXPECT_TRUE(caret->suspended) << "the caret goes from the screen";
    EXPECT_EQ(view->CaretState(), kCaretWithdrawn);
}

TEST_F(WordViewHiliteTest, WithoutACaretClassNoCaretIsShown) {
    TCaretClassScope scope(false);
    Select(4, 4);
    view->DrawSelectionHilite(selection, nullptr);
    EXPECT_EQ(view->PlatformCaret(), nullptr);
    EXPECT_EQ(view->CaretState(), kCaretCurrent);
    EXPECT_EQ(Pixels(), background);
}

} // namespace

} // namespace WordViewCaretTests
