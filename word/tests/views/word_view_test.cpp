// The word view: where its container index comes from, its clip flags, the frame handles'
// tolerance, the cursors over the text and the pictures they show, the drop types it takes, the
// hilite following a move and a click without a focus.
#include "core/kernel/exception.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"
#include "text/styles/text_styles.h"
#include "word/testing/recording_icons.h"
#include "word/testing/styled_text_place.h"
#include "word/views/word_view.h"
#include "core/kernel/drop_types.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/resource_spec.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "text/tests/reflow/recording_focus.h"
#include "ui/desktop/desktop.h"
#include "ui/tests/cursors/cursor_picture.h"
#include "ui/views/icon_interfaces.h"
#include "core/kernel/types_array.h"
#include "ui/views/view_hit_test.h"
#include "text/editing/text_sel_list.h"
#include "word/text_selection_value.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "text/styles/para_style.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

using word_testing::TStyledTextPlace;

class WordViewTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
        reflow = new CTextReflow(place->Text(), 4, 2);
        place->Text()->AddReflow(reflow);
    }
    void TearDown() override {
        delete place;
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
        KernelTest::TearDown();
    }
    CWordView* NewView(int16_t index, CTextReflow* shown) {
        return new CWordView(nullptr, nullptr, nullptr, shown, index, 0, 0);
    }

    TStyledTextPlace* place = nullptr;
    CTextReflow* reflow = nullptr;
};

TEST_F(WordViewTest, TheCopyIdentityIndexTakesIndexAndPartFromTheReflow) {
    CWordView* copied = NewView(kWordViewCopyIdentity, reflow);
    EXPECT_EQ(copied->ContainerNumber(), 4);
    EXPECT_EQ(copied->ChainPosition(), 2);
    EXPECT_EQ(copied->Text(), place->Text());
    CWordView* negative = NewView(-3, reflow);
    EXPECT_EQ(negative->ContainerNumber(), 0);
    negative->Release();
    // The copied view holds itself until it lets its reflow go.
    copied->AttachReflow(nullptr, false);
    copied->Release();
}

// A page taken out with its frame takes the frame's reflow with it, while the view of that
// reflow may stay a while longer (a selection names it): gone at last, the view leaves the text's
// views all the same, where the text went on listing it and a change of the selection walked
// into the freed view.
TEST_F(WordViewTest, AViewLeavesTheTextsViewsAlsoAfterItsReflowHasGone) {
    auto* gone = new CTextReflow(place->Text(), 5, 1);
    CWordView* view = NewView(0, gone);
    ASSERT_EQ(view->Text(), place->Text());
    gone->Release(); // the view's zombie hold keeps its remains
    ASSERT_EQ(view->Reflow(), nullptr);
    const CView* was = view;
    view->Release();
    EXPECT_FALSE(place->Text()->RemoveView(const_cast<CView*>(was)))
        << "the text still lists the view";
}

// A view that lives only by its hold on itself ends when it takes a reflow of its own: it ends
// outside the text's views, where it entered them already freed.
TEST_F(WordViewTest, AViewEndingByItsOwnHoldLeavesNoFreedViewListed) {
    CWordView* copied = NewView(kWordViewCopyIdentity, reflow);
    const CView* was = copied;
    copied->Release(); // the hold on itself keeps it
    auto* other = new CTextReflow(place->Text(), 5, 1);
    copied->AttachReflow(other, false);
    EXPECT_FALSE(place->Text()->RemoveView(const_cast<CView*>(was)))
        << "the text lists the freed view";
    other->Release();
}

TEST_F(WordViewTest, ClipFlagsFollowTheTextDirection) {
    CWordView* horizontal = NewView(1, reflow);
    EXPECT_EQ(horizontal->MivoViewFlags() & kMivoViewClipFlags, kWordViewClipHorizontal);
    horizontal->Release();
    CWordView* none = NewView(1, nullptr);
    EXPECT_EQ(none->MivoViewFlags() & kMivoViewClipFlags, kWordViewClipHorizontal);
    none->Release();
    reflow->SetFlags(kReflowVertical, kReflowVertical);
    CWordView* vertical = NewView(1, reflow);
    EXPECT_EQ(vertical->MivoViewFlags() & kMivoViewClipFlags, kWordViewClipVertical);
    vertical->Release();
}

TEST_F(WordViewTest, AHandleIsHitWithinThreeDevicePixels) {
    CWordView* view = NewView(1, reflow);
    const Fixed pixel = 0x10000;
    EXPECT_EQ(view->HitFrameHandle(TPoint{0, 0}, pixel), 0); // no frame
    const TRect frame{0, 0, 100 << 16, 60 << 16};
    view->SetFloatingFrame(&frame);
    const TPoint corner{100 << 16, 60 << 16};
    const struct {
        TPoint at;
        int32_t handle;
    } cases[] = {
        {corner, 1},
        {{corner.x + 3 * pixel, corner.y + 3 * pixel}, 1},
        {{corner.x - 3 * pixel, corner.y - 3 * pixel}, 1},
        {{corner.x + 3 * pixel + 1, corner.y}, 0},
        {{corner.x, corner.y + 3 * pixel + 1}, 0},
        {{100 << 16, 30 << 16}, 2},
        {{50 << 16, 60 << 16}, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(view->HitFrameHandle(c.at, pixel), c.handle) << c.at.x << "," << c.at.y;
    // A frame so small that handles 1 and 2 both lie within reach: 1 wins.
    const TRect tiny{0, 0, 2 << 16, 2 << 16};
    view->SetFloatingFrame(&tiny);
    EXPECT_EQ(view->HitFrameHandle(TPoint{2 << 16, 1 << 16}, pixel), 1);
    EXPECT_EQ(view->CursorAt(TPoint{2 << 16, 2 << 16}, pixel), kCursorHandles[0]);
    view->Release();
}

TEST_F(WordViewTest, TheTextCursorIsTheTextsWithoutLinksOrSelection) {
    CWordView* view = NewView(1, reflow);
    EXPECT_EQ(view->TextCursorAt(0), kCursorText);
    view->Release();
}

// The pointer over a text: the text cursor over its characters (also where the view names
// nothing of its own), the arrow over a selection a press drags, a hand over a link, and the
// sizing arrows over a floating object's handles, each a picture of the program's resources.
class WordViewCursors : public WordViewTest {
protected:
    void SetUp() override {
        WordViewTest::SetUp();
        CView::ReleaseCursorLookupTables(nullptr);
        desktop = TempRef<CDesktop>(new CDesktop);
    }
    void TearDown() override {
        CView::ReleaseCursorLookupTables(nullptr);
        desktop.Clear();
        WordViewTest::TearDown();
    }
    int16_t Shown(CWordView* view, uint32_t code) {
        EXPECT_TRUE(view->LookupCursor(code)) << std::hex << code;
        return desktop->CursorNumber();
    }
    TEnglishProgramResources resources;
    TempRef<CDesktop> desktop;
};

TEST_F(WordViewCursors, TheTextShowsTheTextCursorAndItsOtherPlacesTheirPictures) {
    constexpr int16_t kArrow = 0;
    constexpr int16_t kTextCursor = 1;
    CWordView* view = NewView(1, reflow);
    EXPECT_EQ(Shown(view, kCursorText), kTextCursor);
    EXPECT_EQ(Shown(view, 0x15E1FF7), kTextCursor) << "a situation nobody names";
    EXPECT_EQ(Shown(view, kCursorSelectedText), kArrow);
    // Pictures of their own: the link's, the frame's and one per handle direction.
    const std::vector<uint32_t> own = {kCursorHyperlink, kCursorFloatingFrame, kCursorHandles[0],
                                       kCursorHandles[1], kCursorHandles[2]};
    std::vector<std::vector<uint8_t>> pictures;
    for (size_t k = 0; k < own.size(); ++k) {
        const int16_t number = Shown(view, own[k]);
        ASSERT_GT(number, kTextCursor) << std::hex << own[k];
        const std::vector<uint8_t> picture = CursorPicture(number, desktop->CursorDomain());
        ASSERT_EQ(static_cast<int32_t>(picture.size()), kTestCursorPictureBytes) << number;
        for (const std::vector<uint8_t>& other : pictures)
            EXPECT_NE(picture, other) << std::hex << own[k];
        pictures.push_back(picture);
        // Vertical text sizes its frame with the same arrows.
        if (k >= 2) {
            EXPECT_EQ(Shown(view, kCursorHandlesVertical[k - 2]), number);
        }
    }
    view->Release();
}

TEST_F(WordViewTest, ADropTakesTheBestRankedTypeInEitherOrder) {
    const std::vector<TDropOffer> orders[] = {
        {{kDropPlainText, 0}, {kDropWordRange, 0}},
        {{kDropWordRange, 0}, {kDropPlainText, 0}},
    };
    for (const auto& offers : orders) {
        const TDropChoice choice = CWordView::ChooseDrop(offers, false);
        ASSERT_GE(choice.index, 0);
        EXPECT_EQ(offers[static_cast<size_t>(choice.index)].type, kDropWordRange);
        EXPECT_FALSE(choice.move);
    }
    const struct {
        uint16_t flags;
        bool sameDocument;
        bool move;
    } components[] = {{0, true, true}, {kDropEntryNoMove, true, false}, {0, false, false}};
    for (const auto& c : components) {
        const TDropChoice choice =
            CWordView::ChooseDrop({{kDropComponent, c.flags}}, c.sameDocument);
        EXPECT_EQ(choice.index, 0);
        EXPECT_EQ(choice.move, c.move) << c.flags << c.sameDocument;
    }
    EXPECT_EQ(CWordView::ChooseDrop({{0x12345, 0}}, true).index, -1);
}

TEST_F(WordViewTest, ADropOntoTheDraggedRangeIsRefused) {
    EXPECT_TRUE(CWordView::DropOntoDragged(5, 5, 2, 9));
    EXPECT_TRUE(CWordView::DropOntoDragged(3, 12, 2, 9));
    EXPECT_FALSE(CWordView::DropOntoDragged(12, 12, 2, 9));
    EXPECT_FALSE(CWordView::DropOntoDragged(0, 1, 2, 9));
}

TEST_F(WordViewTest, TheHiliteFollowsWholeUnitMovesAndIsWithdrawnOtherwise) {
    CWordView* view = NewView(1, reflow);
    const TRect box{0, 0, 10 << 16, 10 << 16};
    RShape shape(kShapeRect, const_cast<TRect*>(&box), 0);
    view->StoreHiliteShape(shape, TPoint{0, 0});
    EXPECT_TRUE(view->FollowOrigin(TPoint{0x30000, 0}));
    EXPECT_EQ(view->ShapeShift().x, 0x30000);
    EXPECT_EQ(view->CaretState(), kCaretCurrent);
    EXPECT_FALSE(view->FollowOrigin(TPoint{0x30000 + 0x28000, 0}));
    EXPECT_EQ(view->CaretState(), kCaretRefresh);
    EXPECT_EQ(view->HiliteShape().Type(), kShapeEmpty);
    view->Release();
}

TEST_F(WordViewTest, AClickWithoutAFocusThrowsMissing) {
    CWordView* view = NewView(1, reflow);
    EXPECT_ERROR_STATUS(view->HandleMouseDown(1, TPoint{}, 0, 1, 0, 0, nullptr, nullptr),
                        kStatusMissing);
    view->Release();
}

TEST_F(WordViewTest, AHitTokenNamesTheTextWithACopyOfTheHitAndNothingCancels) {
    CWordView* view = NewView(1, reflow);
    TValue hit(kTypeInt32, uintptr_t{7});
    TToken token;
    EXPECT_EQ(view->GetHitToken(&token, hit), &token);
    EXPECT_EQ(token.Object(), place->Text());
    ASSERT_NE(token.PartCode(), nullptr);
    EXPECT_EQ(token.PartCode()->GetInt32(), 7);
    // An empty hit value, and a view without its text: the token is emptied, and cancelled.
    CWordView* orphan = NewView(1, nullptr);
    for (CWordView* asked : {view, orphan}) {
        const TValue empty;
        const TValue& given = asked == view ? empty : hit;
        TToken other(place->Text(), nullptr);
        try {
            asked->GetHitToken(&other, given);
            ADD_FAILURE() << "not cancelled";
        } catch (CException* e) {
            EXPECT_TRUE(e->IsA(kCCancelExceptionClassTag));
            e->Release();
        }
        EXPECT_TRUE(other.IsEmpty());
    }
    orphan->Release();
    view->Release();
}

using word_testing::TRecordingIconService;

TEST_F(WordViewTest, TheFrameHandlesAreDrawnWithTheModulesIconUnlessThereIsNoHilite) {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    TempRef<TRecordingIconService> icons(new TRecordingIconService);
    registry->RegisterService(Sorvex::kIconServiceId, icons.Get());
    const TRect bounds{0, 0, 200 << 16, 100 << 16};
    CWordView* view = new CWordView(nullptr, nullptr, &bounds, reflow, 1, 0, 0);
    const TRect frame{10 << 16, 10 << 16, 50 << 16, 30 << 16};
    view->SetFloatingFrame(&frame);
    reflow_test::TRecordingFocus focus;
    const struct {
        uint8_t hilite;
        int32_t state; // -1: no handles
    } cases[] = {{kWordHiliteInactive, 1}, {8, 0}, {kWordHiliteNone, -1}};
    for (const auto& c : cases) {
        icons->model->draws.clear();
        view->SetHiliteState(c.hilite);
        view->Draw(&focus, kWordViewPhaseAfter);
        if (c.state < 0) {
            EXPECT_TRUE(icons->model->draws.empty()) << int(c.hilite);
            continue;
        }
        ASSERT_EQ(icons->model->draws.size(), 3u) << int(c.hilite);
        for (int32_t handle = 1; handle <= 3; ++handle) {
            const auto& [at, state] = icons->model->draws[static_cast<size_t>(handle - 1)];
            const TPoint expected = CWordView::HandlePoint(frame, handle);
            EXPECT_EQ(at.x, expected.x) << handle;
            EXPECT_EQ(at.y, expected.y) << handle;
            EXPECT_EQ(state, c.state) << int(c.hilite);
        }
    }
    EXPECT_EQ(icons->asked, std::vector<int16_t>{kWordHandleIconId}) << "made once";
    view->Release();
    registry->UnregisterService(Sorvex::kIconServiceId, icons.Get());
}

TEST_F(WordViewTest, HidingTheHiliteTakesTheHandlesOffTheDisplay) {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    TempRef<TRecordingIconService> icons(new TRecordingIconService);
    registry->RegisterService(Sorvex::kIconServiceId, icons.Get());
    const TRect bounds{0, 0, 200 << 16, 100 << 16};
    TempRef<CWordView> view(new CWordView(nullptr, nullptr, &bounds, reflow, 1, 0, 0));
    view->SetHiliteState(kWordHiliteActiveBelow);
    const TRect frame{10 << 16, 10 << 16, 50 << 16, 30 << 16};
    view->SetFloatingFrame(&frame);
    reflow_test::TRecordingFocus focus;
    view->Draw(&focus, kWordViewPhaseAfter);
    ASSERT_EQ(icons->model->draws.size(), 3u);

    // Withdrawn: each handle's area is repainted, and the redraw shows no handles.
    view->HideHilite(&focus);
    ASSERT_EQ(icons->model->invalidated.size(), 3u);
    for (int32_t handle = 1; handle <= 3; ++handle)
        EXPECT_EQ(icons->model->invalidated[static_cast<size_t>(handle - 1)],
                  CWordView::HandlePoint(frame, handle))
            << handle;
    EXPECT_EQ(view->FloatingFrame(), nullptr);
    EXPECT_EQ(view->CaretState(), kCaretWithdrawn);
    icons->model->draws.clear();
    view->Draw(&focus, kWordViewPhaseAfter);
    EXPECT_TRUE(icons->model->draws.empty());
    view->HideHilite(&focus); // nothing more to take away
    EXPECT_EQ(icons->model->invalidated.size(), 3u);
    registry->UnregisterService(Sorvex::kIconServiceId, icons.Get());
}

TEST_F(WordViewTest, ATextAskingForAPlaceholderShowsNoLinesWhileUnselected) {
    place->Insert(0, u"one two three");
    const TRect area{0, 0, 300 << 16, 100 << 16};
    reflow->SetArea(&area);
    const TRect bounds{0, 0, 200 << 16, 100 << 16};
    CWordView* view = new CWordView(nullptr, nullptr, &bounds, reflow, 1, 0, 0);
    CWordContents* text = place->Text();
    text->SetComponentFlags(text->ComponentFlags() | kCompFlag20);
    // Unselected, the view draws only the description: the text is not laid out for it.
    reflow_test::TRecordingFocus focus;
    view->SetHiliteState(kWordHiliteNone);
    view->Draw(&focus, kWordViewPhaseContents);
    EXPECT_EQ(reflow->LineCount(), 0);
    view->SetHiliteState(kWordHiliteInactive);
    view->Draw(&focus, kWordViewPhaseContents);
    EXPECT_GT(reflow->LineCount(), 0) << "selected, the lines are drawn";
    text->SetComponentFlags(text->ComponentFlags() & ~kCompFlag20);
    view->Release();
}

TEST_F(WordViewTest, TheHiliteServiceGivesTextInkForStatesSixAndEight) {
    for (uint8_t state = 0; state < 10; ++state) {
        RInk ink;
        EXPECT_EQ(Sorvex::TextHiliteInks()->TextHiliteInk(state, &ink), state == 6 || state == 8)
            << int(state);
    }
}

// A drag that offers types and records what the view under it decides.
class CTestDrag final : public CObject, public IDropTypes, public IDropAcceptance {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
    const TTypesArray* DropTypes() const override { return &types; }
    uint32_t DropProperty() const override { return property; }
    void AcceptProperty() override { propertyAccepted = true; }
    void AcceptDropType(int32_t index, bool) override { acceptedType = index; }
    void AcceptSourceSel() override { sourceAccepted = true; }
    void SetTargetDrop() override {}
    void SetCantMove(bool on) override { cantMove = on; }
    void SetDefaultIsCopy(bool on) override { copy = on; }
    void SetCurrentDropData(const TValue*) override {}
    bool DragStartPoint(TPoint*) const override { return false; }
    CObject* SourceDocument() const override { return sourceDocument; }
    const TValue* DropPropertyValue() const override { return value.IsEmpty() ? nullptr : &value; }
    void Offer(std::initializer_list<TTypeInfo> offered) {
        types.Dispose();
        for (const TTypeInfo& t : offered)
            types.AddType(t);
    }
    TTypesArray types;
    CObject* sourceDocument = nullptr;
    uint32_t property = 0;
    TToken value;
    int32_t acceptedType = -1;
    bool sourceAccepted = false, cantMove = false, copy = true, propertyAccepted = false;
};
TClass CTestDrag::sClass(ClassId(0xF3751), kCObjectClassTag, 0, nullptr);

class WordViewDropTest : public WordViewTest {
protected:
    void SetUp() override {
        WordViewTest::SetUp();
        place->Insert(0, u"one two three");
        const TRect area{0, 0, 300 << 16, 100 << 16};
        reflow->SetArea(&area);
        reflow->ReflowAll();
        reflow->ReflowNow(false);
        const TRect frame{0, 0, 300 << 16, 100 << 16};
        view = new CWordView(nullptr, nullptr, &frame, reflow, 1, 0, 0);
    }
    void TearDown() override {
        view->Release();
        WordViewTest::TearDown();
    }
    // A drop test of the drag at the point; answers whether the view was hit.
    bool Drop(CTestDrag* drag, TPoint at, TValue* result, CObject* source = nullptr) {
        TViewHitTest test;
        test.point = at;
        test.message = kHitTestDrop;
        test.dragger = drag;
        test.source = source;
        test.result = result;
        bool hit = false, goOn = true;
        EXPECT_TRUE(view->DoHitTest(&test, &hit, &goOn));
        EXPECT_EQ(test.dropHit, hit);
        return hit;
    }
    CWordView* view = nullptr;
};

TEST_F(WordViewDropTest, ADropTakesTheBestTypeAndAnswersThePositionInItsContainer) {
    const struct {
        std::initializer_list<TTypeInfo> offers;
        int32_t taken;
    } cases[] = {
        {{{kDropPlainText, 0, 0}, {kDropWordRange, 0, 0}}, 1},
        {{{kDropWordRange, 0, 0}, {kDropPlainText, 0, 0}}, 0},
    };
    for (const auto& c : cases) {
        TempRef<CTestDrag> drag(new CTestDrag);
        drag->Offer(c.offers);
        TValue result;
        EXPECT_TRUE(Drop(drag.Get(), TPoint{1 << 16, 1 << 16}, &result));
        EXPECT_EQ(drag->acceptedType, c.taken);
        EXPECT_TRUE(drag->cantMove) << "data from outside is copied";
        const TTextSelectionRecord* record = TextSelectionRecord(&result);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->reserved, 1) << "the view's container index";
        EXPECT_EQ(place->Blocks()->PosOfTP(record->start), place->Blocks()->PosOfTP(record->end));
    }
    // Nothing the view takes: no hit.
    TempRef<CTestDrag> drag(new CTestDrag);
    drag->Offer({{0x12345, 0, 0}});
    TValue result;
    EXPECT_FALSE(Drop(drag.Get(), TPoint{1 << 16, 1 << 16}, &result));
    EXPECT_EQ(drag->acceptedType, -1);
}

TEST_F(WordViewDropTest, ADropBesideOrBelowTheLinesGoesToTheEndOfTheNearestLine) {
    // The view's empty area under and beside the one line takes a drop as a click there
    // places the insertion point: at the line's end, not nowhere.
    const TPoint points[] = {{1 << 16, 80 << 16}, {290 << 16, 1 << 16}, {290 << 16, 95 << 16}};
    const int32_t end = 13; // after "three", before the paragraph's end
    for (const TPoint& at : points) {
        TempRef<CTestDrag> drag(new CTestDrag);
        drag->Offer({{kDropPlainText, 0, 0}});
        TValue result;
        EXPECT_TRUE(Drop(drag.Get(), at, &result));
        const TTextSelectionRecord* record = TextSelectionRecord(&result);
        ASSERT_NE(record, nullptr) << (at.x >> 16) << "," << (at.y >> 16);
        EXPECT_EQ(place->Blocks()->PosOfTP(record->start), end) << (at.y >> 16);
        EXPECT_EQ(place->Blocks()->PosOfTP(record->end), end) << (at.y >> 16);
    }
}

TEST_F(WordViewDropTest, AComponentOfTheSameDocumentMovesUnlessItsEntrySaysNot) {
    const struct {
        uint16_t flags;
        bool sameDocument;
        bool cantMove;
    } cases[] = {{0, true, false}, {kDropEntryNoMove, true, true}, {0, false, true}};
    for (const auto& c : cases) {
        TempRef<CTestDrag> drag(new CTestDrag);
        drag->Offer({{kDropComponent, c.flags, 0}});
        drag->sourceDocument = c.sameDocument ? static_cast<CObject*>(place->document) : nullptr;
        TValue result;
        EXPECT_TRUE(Drop(drag.Get(), TPoint{1 << 16, 1 << 16}, &result));
        EXPECT_EQ(drag->acceptedType, 0);
        EXPECT_EQ(drag->cantMove, c.cantMove) << c.flags << c.sameDocument;
        if (!c.cantMove) {
            EXPECT_FALSE(drag->copy) << "a move by default";
        }
    }
}

TEST_F(WordViewDropTest, TheTextsOwnSelectionMovesButNotOntoItself) {
    CTextBlockList* blocks = place->Blocks();
    auto* selection = new CTextSelList(place->Text(), nullptr, nullptr, 0, nullptr, nullptr);
    // The drop point lies at the text's start: a selection over it refuses, one behind it not.
    const struct {
        int32_t from, to;
        bool answered;
    } cases[] = {{0, 3, false}, {4, 7, true}};
    for (const auto& c : cases) {
        TTextSelection record;
        record.range.start = blocks->NewTPAt(c.from, 0);
        record.range.end = blocks->NewTPAt(c.to, 0);
        selection->RemoveAllSelections();
        selection->AddSelection(record, false);
        TempRef<CTestDrag> drag(new CTestDrag);
        TValue result;
        EXPECT_TRUE(Drop(drag.Get(), TPoint{0, 1 << 16}, &result, selection));
        EXPECT_TRUE(drag->sourceAccepted);
        EXPECT_FALSE(drag->copy) << "its own text moves";
        EXPECT_EQ(TextSelectionRecord(&result) != nullptr, c.answered) << c.from;
    }
    selection->Release();
}

TEST_F(WordViewDropTest, ADraggedPropertyOfTheDocumentsStylesIsTakenWhereItLands) {
    CDrawStyleList::RegisterClass();
    auto* drawStyles = new CDrawStyleList(nullptr, place->document);
    const struct {
        uint32_t property;
        bool accepted;
        bool position; // the answer is a text position
    } cases[] = {
        {0x147422A, true, true},           // a character property
        {kParaPropLeftIndent, true, true}, // a paragraph property
        {kLinePropWidth, true, false},     // a line's: no rule or separator under the point
        {0x12345, false, false},           // nothing the styles know
    };
    for (const auto& c : cases) {
        TempRef<CTestDrag> drag(new CTestDrag);
        drag->property = c.property;
        // Offered data does not count once the property is taken.
        drag->Offer({{kDropWordRange, 0, 0}});
        TValue result;
        const bool hit = Drop(drag.Get(), TPoint{1 << 16, 1 << 16}, &result);
        EXPECT_EQ(drag->propertyAccepted, c.accepted) << std::hex << c.property;
        EXPECT_EQ(drag->acceptedType, c.accepted ? -1 : 0) << std::hex << c.property;
        EXPECT_TRUE(hit);
        const TTextSelectionRecord* record = TextSelectionRecord(&result);
        EXPECT_EQ(record != nullptr, c.position || !c.accepted) << std::hex << c.property;
        if (record && c.accepted) {
            EXPECT_EQ(record->reserved, 1);
        }
    }
    place->document->SetDrawStyleList(nullptr);
    drawStyles->Release();
}

// A style dragged from the Styles palette: a paragraph style lands on the position (its paragraph
// takes it), a character style on the whole word under the point; only in its own document.
TEST_F(WordViewDropTest, ADroppedCharacterStyleTakesTheWordAndAParagraphStyleThePosition) {
    const struct {
        uint32_t property;
        int32_t from, to;
    } cases[] = {{kPropApplyCharStyle, 0, 3}, {kPropApplyParaStyle, 0, 0}};
    for (const auto& c : cases) {
        // A style of another document names no style of this one: not taken.
        TempRef<CTestDrag> foreign(new CTestDrag);
        foreign->property = c.property;
        TValue none;
        EXPECT_FALSE(Drop(foreign.Get(), TPoint{1 << 16, 1 << 16}, &none));
        EXPECT_FALSE(foreign->propertyAccepted);
        // Named by a token of its sheet, it is taken (into this document's sheet, by name).
        TempRef<CTestDrag> named(new CTestDrag);
        named->property = c.property;
        place->Text()->TextStyles()->MakeStyleToken(1, &named->value);
        TValue taken;
        EXPECT_TRUE(Drop(named.Get(), TPoint{1 << 16, 1 << 16}, &taken));
        EXPECT_TRUE(named->propertyAccepted) << std::hex << c.property;
        TempRef<CTestDrag> drag(new CTestDrag);
        drag->property = c.property;
        drag->sourceDocument = place->document;
        TValue result;
        EXPECT_TRUE(Drop(drag.Get(), TPoint{1 << 16, 1 << 16}, &result));
        EXPECT_TRUE(drag->propertyAccepted) << std::hex << c.property;
        const TTextSelectionRecord* record = TextSelectionRecord(&result);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(place->Blocks()->PosOfTP(record->start), c.from) << std::hex << c.property;
        EXPECT_EQ(place->Blocks()->PosOfTP(record->end), c.to) << std::hex << c.property;
    }
}

} // namespace
