// Floating components in a word view: the mark-and-sweep of their sub-views, the sub-view made
// through the element's tenant and placed (turned for vertical text), the frame behaviour's
// fill and line, the frame hit test, a busy document and the view property of a position.
#include "components/kernel/container_views.h"
#include "components/kernel/containers.h"
#include "components/kernel/tenants.h"
#include "components/kernel/mivo_component.h"
#include "text/reflow/reflow_lines.h"
#include "text/reflow/composed_line.h"
#include "storage/item_addresses/address.h"
#include "core/kernel/token.h"
#include "core/lists/use_var_list.h"
#include "ui/views/layout/layouter.h"
#include "core/persistence/cluster_item.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/application/threads/semaphore.h"
#include "runtime/tests/loom_fixture.h"
#include "text/calculated/text_element_kinds.h"
#include "text/editing/text_sel_list.h"
#include "text/engine/text_block_list.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"
#include "text/tests/reflow/recording_focus.h"
#include "ui/component_views/mivo_view.h"
#include "word/testing/placed_component.h"
#include "word/testing/styled_text_place.h"
#include "word/text_selection_value.h"
#include "word/views/floating_comp_behaviour.h"
#include "word/views/word_view.h"
#include "word/word_contents.h"
#include "word/word_style_properties.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <utility>
#include <vector>

namespace word_view_floating_test {

using word_testing::TStyledTextPlace;

constexpr Fixed kPoint = 0x10000;

// The components answer the create-view message with a plain component view; as a component
// whose parameters are typed does, they refuse a window element that is not a window pointer.
int32_t gViewsMade = 0;
int32_t MakeComponentView(CObject*, int32_t, TMessage* message) {
    TempRef<TValue> window(message->LookupElement(kElemViewWindow));
    if (window && window->Type() != kTypeViewWindow) return static_cast<int32_t>(0x80041028);
    TempRef<TValue> out(message->LookupElement(kElemViewResult));
    if (!out || !out->payload) return 0;
    ++gViewsMade;
    *reinterpret_cast<CView**>(out->payload) = new CMivoView(nullptr);
    return 0;
}

// A focus that keeps the rectangles it is asked to redraw.
class TInvalidatingFocus final : public reflow_test::TRecordingFocus {
public:
    void InvalidateRect(const TRect& rect) override { redrawn.push_back(rect); }
    std::vector<TRect> redrawn;
};

// A focus whose hit test finds a rectangle drawn while the point lies on its outline (within a
// point), as a frame line drawn there would be hit.
class TFrameHitFocus final : public reflow_test::TRecordingFocus {
public:
    int32_t DrawShape(RShape shape) override {
        if (IsHitTesting() && shape.Type() == kShapeRect) {
            TRect r{};
            shape.LocalBounds(&r);
            TPoint at = where;
            const bool inside = at.x >= r.left - kPoint && at.x <= r.right + kPoint &&
                                at.y >= r.top - kPoint && at.y <= r.bottom + kPoint;
            const bool onEdge =
                std::abs(at.x - r.left) <= kPoint || std::abs(at.x - r.right) <= kPoint ||
                std::abs(at.y - r.top) <= kPoint || std::abs(at.y - r.bottom) <= kPoint;
            if (inside && onEdge) ReportHit(shape, 1, 0, 0);
        }
        return reflow_test::TRecordingFocus::DrawShape(shape);
    }
    void BeginHitTest(TPoint* at, TValue* target, int32_t parameter, uint8_t option) override {
        if (at) where = *at;
        reflow_test::TRecordingFocus::BeginHitTest(at, target, parameter, option);
    }
    TPoint where;
};

class WordViewFloatingTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        CDrawStyleList::RegisterClass();
        place = new TStyledTextPlace;
        place->Insert(0, u"ab\uFFFCcd");
        styles = new CDrawStyleList(nullptr, place->document);
        reflow = new CTextReflow(place->Text(), 4, 2);
        place->Text()->AddReflow(reflow);
        const TRect frame{0, 0, 400 * kPoint, 300 * kPoint};
        view = new CWordView(nullptr, nullptr, &frame, reflow, 1, 0, 0);
        sendBefore = CWordView::SetFloatingTenantSend(&MakeComponentView);
        gViewsMade = 0;
    }
    void TearDown() override {
        CWordView::SetFloatingTenantSend(sendBefore);
        view->Release();
        place->document->SetDrawStyleList(nullptr);
        styles->Release();
        delete place;
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
        KernelTest::TearDown();
    }
    int16_t Fill(const TDirectColor& colour) {
        TTaggedMallocAccess a(0);
        a.SetTypedData(kFillPropColor, kTypeDirectColor, &colour, kColorRecordBytes);
        return static_cast<int16_t>(
            styles->AddStyleElement(kCFillStyleClassTag, -2, nullptr, a.Buffer(), a.BufferSize()));
    }
    // A line of two points in black.
    int16_t Line() {
        const int16_t black = Fill(TDirectColor(kColorRGB, 0, 0, 0));
        TTaggedMallocAccess a(0);
        const Fixed width = 2 * kPoint;
        a.SetTypedData(kLinePropWidth, 0x1494800, &width, sizeof width);
        a.SetTypedData(kLinePropFill, kTypeDrawStyleIndex, &black, sizeof black);
        return static_cast<int16_t>(
            styles->AddStyleElement(kCLineStyleClassTag, -3, nullptr, a.Buffer(), a.BufferSize()));
    }
    // A floating element at position 2 of the size given, with a tenant.
    uint32_t Element(Fixed width, Fixed height, int16_t fill, int16_t line, int32_t tenant = 1) {
        CTextBlockList* blocks = place->Blocks();
        TTextElemRecord record;
        record.head.range.start = blocks->NewTPAt(2, 0);
        record.head.range.end = blocks->NewTPAt(3, 0);
        record.SetData<Fixed>(kFloatingSizeAt, width);
        record.SetData<Fixed>(kFloatingSizeAt + 4, height);
        record.SetData<int32_t>(kFloatingTenantAt, tenant);
        record.SetData<int16_t>(kFloatingFillAt, fill);
        record.SetData<int16_t>(kFloatingLineAt, line);
        return place->Text()->FloatingObjects(true)->CreateTextElem(&record);
    }

    TStyledTextPlace* place = nullptr;
    CDrawStyleList* styles = nullptr;
    CTextReflow* reflow = nullptr;
    CWordView* view = nullptr;
    CWordView::TFloatingTenantSend sendBefore = nullptr;
};

// Repairing pairs each object with one anchor: a drifted object goes to the nearer anchor, a
// longer one shrinks onto the anchor it covers, and an anchor left over becomes a space.
TEST_F(WordViewFloatingTest, RepairPairsEachObjectWithOneAnchor) {
    // a b FFFC c d E820 e f g h E820: anchors at 5 and 10.
    place->Insert(5, u"\uE820efgh\uE820");
    const struct {
        int32_t start;
        int32_t end;
    } cases[] = {{6, 7}, {4, 6}};
    for (const auto& c : cases) {
        CTextBlockList* blocks = place->Blocks();
        {
            TBlockCursor cursor(blocks, 0);
            cursor.PutChar(kAnchorChar, 10);
        }
        TTextElemRecord record;
        record.head.range.start = blocks->NewTPAt(c.start, 0);
        record.head.range.end = blocks->NewTPAt(c.end, 0);
        CFloatingObjects* list = place->Text()->FloatingObjects(true);
        const uint32_t id = list->CreateTextElem(&record);
        list->Repair();
        ASSERT_TRUE(list->GetTextElem(id, &record)) << c.start;
        EXPECT_EQ(blocks->PosOfTP(record.head.range.start), 5) << c.start;
        EXPECT_EQ(blocks->PosOfTP(record.head.range.end), 6) << c.start;
        TBlockCursor cursor(blocks, 5);
        EXPECT_EQ(cursor.CurrentChar(), kAnchorChar) << c.start;
        cursor.Seek(10);
        EXPECT_EQ(cursor.CurrentChar(), u' ') << c.start;
        list->DeleteTextElem(id, false, false);
    }
}

TEST_F(WordViewFloatingTest, MarkingCountsOnlyChangesOfTheMark) {
    const uint32_t id = Element(40 * kPoint, 20 * kPoint, 0, 0);
    ASSERT_EQ(id >> kFloatingKindShift, kElemKindFloating);
    CMivoView* sub = view->ShowFloatingObject(id, TPoint{10 * kPoint, 10 * kPoint}, nullptr);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(view->FindFloatingSubView(id), sub);
    const struct {
        bool mark;
        int16_t count;
    } steps[] = {{true, 1}, {true, 1}, {false, 0}, {false, 0}};
    for (const auto& step : steps) {
        view->MarkFloatingSubView(sub, step.mark);
        EXPECT_EQ(view->MarkedSubViewCount(), step.count) << step.mark;
        EXPECT_EQ(view->FindFloatingSubView(id), sub) << "the mark is not part of the id";
    }
    view->MarkFloatingSubView(nullptr, true);
    EXPECT_EQ(view->MarkedSubViewCount(), 0);
}

TEST_F(WordViewFloatingTest, ARunDisposedAndRedrawnInOnePassKeepsItsSubView) {
    const uint32_t id = Element(40 * kPoint, 20 * kPoint, 0, 0);
    const TPoint at{10 * kPoint, 10 * kPoint};
    CMivoView* sub = view->ShowFloatingObject(id, at, nullptr);
    ASSERT_NE(sub, nullptr);
    view->MarkFloatingObject(id, true);
    EXPECT_EQ(view->ShowFloatingObject(id, at, nullptr), sub);
    view->PurgeFloatingSubViews(nullptr);
    EXPECT_EQ(view->FindFloatingSubView(id), sub);
    EXPECT_EQ(gViewsMade, 1) << "no new view";
    // Disposed and not drawn again: the sweep removes it.
    view->MarkFloatingObject(id, true);
    const TPoint offset{0, -5 * kPoint};
    view->PurgeFloatingSubViews(&offset);
    EXPECT_EQ(view->FindFloatingSubView(id), nullptr);
    EXPECT_EQ(view->MarkedSubViewCount(), 0);
}

TEST_F(WordViewFloatingTest, AnElementWithoutFillOrLineDrawsNothingAndIsNeverHit) {
    const uint32_t id = Element(40 * kPoint, 20 * kPoint, 0, 0);
    CMivoView* sub = view->ShowFloatingObject(id, TPoint{10 * kPoint, 10 * kPoint}, nullptr);
    ASSERT_NE(sub, nullptr);
    CBehavior* found = sub->FindBehavior(kCFloatingCompBehaviourClassTag);
    ASSERT_NE(found, nullptr) << "the frame behaviour is attached";
    auto* frame = static_cast<CFloatingCompBehaviour*>(found);
    reflow_test::TRecordingFocus focus;
    frame->Draw(&focus, kFloatingPhaseFill);
    frame->Draw(&focus, kFloatingPhaseFrame);
    EXPECT_TRUE(focus.shapes.empty());
    EXPECT_EQ(view->HitFloatingFrame(TPoint{10 * kPoint, 15 * kPoint}, &focus), 0u);
    EXPECT_ERROR_STATUS(view->HitFloatingFrame(TPoint{}, nullptr),
                        static_cast<int32_t>(0x80041018));
}

TEST_F(WordViewFloatingTest, TheFillAndTheFrameLineAreDrawnInTheirModes) {
    const int16_t opaque = Fill(TDirectColor(kColorRGB, 0xFFFF, 0, 0));
    TDirectColor none(kColorRGB, 0, 0, 0);
    none.kind = kColorTransparent;
    const int16_t clear = Fill(none);
    EXPECT_EQ(CFloatingCompBehaviour::FillMode(styles, opaque), kFloatingFillOpaque);
    EXPECT_EQ(CFloatingCompBehaviour::FillMode(styles, clear), kFloatingFillTransparent);
    const uint32_t id = Element(40 * kPoint, 20 * kPoint, opaque, Line());
    CMivoView* sub = view->ShowFloatingObject(id, TPoint{10 * kPoint, 10 * kPoint}, nullptr);
    ASSERT_NE(sub, nullptr);
    auto* frame =
        static_cast<CFloatingCompBehaviour*>(sub->FindBehavior(kCFloatingCompBehaviourClassTag));
    reflow_test::TRecordingFocus focus;
    frame->Draw(&focus, kFloatingPhaseFill);
    EXPECT_FALSE(focus.shapes.empty()) << "the background";
    const size_t filled = focus.shapes.size();
    frame->Draw(&focus, kFloatingPhaseFrame);
    EXPECT_GT(focus.shapes.size(), filled) << "the frame";
    // The frame's line is found under a point on it; well inside the element nothing is.
    TFrameHitFocus hits;
    EXPECT_EQ(view->HitFloatingFrame(TPoint{10 * kPoint, 20 * kPoint}, &hits), id);
    EXPECT_EQ(view->HitFloatingFrame(TPoint{30 * kPoint, 20 * kPoint}, &hits), 0u);
}

// A component with views of its own inside (a sheet with a picture or a sheet in a cell) shows
// one frame: the one the text draws around it, none in the component's own display.
TEST_F(WordViewFloatingTest, AComponentWithSubViewsShowsOneFrame) {
    const uint32_t id = Element(40 * kPoint, 20 * kPoint, 0, Line());
    CMivoView* sub = view->ShowFloatingObject(id, TPoint{10 * kPoint, 12 * kPoint}, nullptr);
    ASSERT_NE(sub, nullptr);
    sub->ResizeSelf(0, 0, 40 * kPoint, 20 * kPoint, 0);
    for (Fixed left : {0, 20 * kPoint}) {
        TempRef<CMivoView> inner(new CMivoView(nullptr));
        inner->ResizeSelf(left, 0, left + 20 * kPoint, 10 * kPoint, 0);
        sub->AddSubView(inner.Get(), nullptr, 0);
    }
    reflow_test::TRecordingFocus text;
    sub->BehaviorDraw(&text, kFloatingPhaseFrame);
    EXPECT_FALSE(text.shapes.empty()) << "the text's frame";
    reflow_test::TRecordingFocus own;
    sub->DispatchDisplay(&own, CView::kDisplayNoDisplayToo);
    EXPECT_TRUE(own.shapes.empty()) << own.shapes.size() << " shapes in the component's display";
}

TEST_F(WordViewFloatingTest, VerticalTextTurnsTheFrameAndTheSubView) {
    place->Text()->SetTextFlags(kTextFlagVertical, kTextFlagVertical);
    const uint32_t id = Element(100 * kPoint, 20 * kPoint, 0, 0);
    TTextElemRecord info;
    const TPoint at{30 * kPoint, 40 * kPoint};
    CMivoView* sub = view->ShowFloatingObject(id, at, nullptr);
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(view->FloatingInfoOf(sub, &info), id);
    const TRect frame = view->FloatingFrameOf(info);
    EXPECT_EQ(frame.right - frame.left, 20 * kPoint);
    EXPECT_EQ(frame.bottom - frame.top, 100 * kPoint);
    EXPECT_EQ(sub->Location(), at);
    int32_t angle = 0;
    TPoint scale;
    Fixed skew = 0;
    TSMatrix mapping = sub->Mapping();
    mapping.ExtractTransform(&angle, &scale, &skew, false);
    EXPECT_EQ(angle & 0xFFFF, kFloatingVerticalTurn & 0xFFFF);
    // The turn is about (x + 50, y + 50): in the view's own coordinates (50, 50) stays put.
    TPoint centre{50 * kPoint, 50 * kPoint};
    sub->Mapping().TransformPoints(1, &centre);
    EXPECT_NEAR(centre.x, 50 * kPoint, 2);
    EXPECT_NEAR(centre.y, 50 * kPoint, 2);
}

TEST_F(WordViewFloatingTest, ATextOutsideADocumentAndAPropertyWithoutAPositionFail) {
    const uint32_t id = Element(40 * kPoint, 20 * kPoint, 0, 0);
    TValue out;
    EXPECT_EQ(view->GetProperty(kPropFloatingView, &out, nullptr, false),
              kStatusNoFloatingPosition);
    const TValue notAPosition(kTypeInt32, 2u);
    EXPECT_EQ(view->GetProperty(kPropFloatingView, &out, &notAPosition, false),
              kStatusNoFloatingPosition);
    // A value at the element's position answers its sub-view, made for it.
    TValue at;
    CTextBlockList* blocks = place->Blocks();
    const TTextRange range{blocks->NewTPAt(2, 0), blocks->NewTPAt(2, 0), 0};
    place->Text()->NewSelectionValue(&range, nullptr, 0, &at);
    TValue answer;
    ASSERT_EQ(view->GetProperty(kPropFloatingView, &answer, &at, false), 0);
    EXPECT_NE(view->FindFloatingSubView(id), nullptr);
    // A view of a text in no document.
    auto* loose = new CWordContents(nullptr, 0);
    auto* looseReflow = new CTextReflow(loose, 1, 0);
    const int32_t index = loose->AddReflow(looseReflow);
    CWordView* lost = new CWordView(nullptr, nullptr, nullptr, looseReflow, 1, 0, 0);
    EXPECT_ERROR_STATUS(lost->ShowFloatingObject(id, TPoint{}, nullptr),
                        static_cast<int32_t>(0x80041018));
    lost->Release();
    loose->DeleteReflowAt(index);
    loose->Release();
}

// The view asked for at an element's position sits where the element's run begins; building
// that run's shape takes the forced switch with it, so the next selection shape, for another
// purpose, still covers every record of its list.
TEST_F(WordViewFloatingTest, TheViewOfAPositionSitsAtItsRunAndLeavesNoForcedShapeBehind) {
    const uint32_t id = Element(40 * kPoint, 20 * kPoint, 0, 0);
    CTextBlockList* blocks = place->Blocks();
    // Two ranges in a list: an unforced shape holds both, the forced one only the current.
    auto* selection = new CTextSelList(place->Text(), nullptr, nullptr, 0, nullptr, nullptr);
    for (const auto& [from, to] : {std::pair{0, 1}, std::pair{3, 4}}) {
        TTextSelection record;
        record.range.start = blocks->NewTPAt(from, 0);
        record.range.end = blocks->NewTPAt(to, 0);
        selection->AddSelection(record, false);
    }
    TValue at;
    const TTextRange range{blocks->NewTPAt(2, 0), blocks->NewTPAt(2, 0), 0};
    place->Text()->NewSelectionValue(&range, nullptr, 0, &at);
    TValue answer;
    ASSERT_EQ(view->GetProperty(kPropFloatingView, &answer, &at, false), 0);
    RShape both;
    view->SelectionShape(&both, nullptr, selection, nullptr, false);
    TRect bounds{};
    both.LocalBounds(&bounds);
    RShape current;
    view->SelectionShape(&current, nullptr, selection, nullptr, false, true);
    TRect only{};
    current.LocalBounds(&only);
    EXPECT_LT(bounds.left, only.left) << "the first record is in the shape too";
    selection->Release();
    // The sub-view sits where the element's run begins.
    CMivoView* sub = view->FindFloatingSubView(id);
    ASSERT_NE(sub, nullptr);
    const TSimpleTextSelection element{blocks->NewTPAt(2, 0), blocks->NewTPAt(3, 0), 0, 0};
    RShape run;
    view->SelectionShape(&run, nullptr, nullptr, &element, true);
    TRect box{};
    run.LocalBounds(&box);
    EXPECT_EQ(sub->Location(), (TPoint{box.left, box.top}));
    blocks->FreeTP(element.start);
    blocks->FreeTP(element.end);
}

class WordViewFloatingBusyTest : public WordViewFloatingTest {
protected:
    void SetUp() override {
        WordViewFloatingTest::SetUp();
        main = new CThread(nullptr, kMainThreadPriority, 0);
        loom = new CLoom(main);
        main->Release();
    }
    void TearDown() override {
        loom->KillThreads();
        loom->Release();
        WordViewFloatingTest::TearDown();
    }
    CThread* main = nullptr;
    CLoom* loom = nullptr;
};

TEST_F(WordViewFloatingBusyTest, ABusyDocumentMakesNoSubViewAndRedrawsTheSquare) {
    const uint32_t id = Element(40 * kPoint, 20 * kPoint, 0, 0);
    CSemaphore* semaphore = place->document->CreateSemaphore();
    std::atomic<bool> holding{false};
    std::atomic<bool> letGo{false};
    auto* other = new CTestThread(loom, kMainThreadPriority, [&](CTestThread*) {
        semaphore->Request(0);
        holding = true;
        while (!letGo)
            loom->YieldThread();
        semaphore->Done();
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!holding && std::chrono::steady_clock::now() < end)
        loom->YieldThread();
    ASSERT_TRUE(holding);
    TInvalidatingFocus focus;
    const TPoint at{10 * kPoint, 30 * kPoint};
    EXPECT_EQ(view->ShowFloatingObject(id, at, &focus), nullptr);
    EXPECT_EQ(view->FindFloatingSubView(id), nullptr);
    ASSERT_EQ(focus.redrawn.size(), 1u);
    EXPECT_EQ(focus.redrawn[0], (TRect{at.x, at.y, at.x + 10 * kPoint, at.y + 10 * kPoint}));
    letGo = true;
    while (other->Pending())
        main->Wait(other, kWaitUninterruptible);
    other->Release();
    EXPECT_NE(view->ShowFloatingObject(id, at, &focus), nullptr) << "free again";
}

using word_testing::CPlacedComponent;

constexpr uint32_t kComponentClusterType = 0x636F6D70;
constexpr int32_t kStatusPlaced = 0x3C028;
constexpr uint32_t kFirstSlot = 0x80000001;

// The text's lines lay the element out and show it: an anchor character with a component
// placed through the floating objects' tenant list, no stand-in for the tenants.
class WordViewInlineObjectTest : public WordViewFloatingTest {
protected:
    void SetUp() override {
        WordViewFloatingTest::SetUp();
        CWordView::SetFloatingTenantSend(nullptr);
        place->Insert(2, u"\uE820");
        CObject* placeholder = nullptr;
        cluster = RClusterItem(place->container, &placeholder, kComponentClusterType, 1);
        component = new CPlacedComponent(placeholder);
        cluster.SetClusterHead(component, &placeholder);
        component->Release();
    }
    // The element over the anchor with the component as its tenant.
    uint32_t Placed(Fixed width, Fixed height) {
        const uint32_t id = Element(width, height, 0, 0, 0);
        CFloatingObjects* list = place->Text()->FloatingObjects(false);
        TAddress tenant;
        EXPECT_GT(list->AddTenant(id, TAddress(component, kFirstSlot), &tenant), 0);
        EXPECT_EQ(list->ElementOfTenant(tenant), id);
        return id;
    }
    void DrawContents() {
        reflow_test::TRecordingFocus focus;
        view->Draw(&focus, kWordViewPhaseContents);
    }
    const TComposedRun* ObjectRun() {
        TComposedLine* line = reflow->LineAt(kFirstLinePosition);
        if (!line) return nullptr;
        for (int32_t i = 0; i < line->runCount; ++i)
            if (line->Run(i).ObjectIndex()) return &line->Run(i);
        return nullptr;
    }
    RClusterItem cluster;
    CPlacedComponent* component = nullptr;
};

TEST_F(WordViewInlineObjectTest, TheTenantListNamesTheComponentOfAnElement) {
    const uint32_t id = Placed(40 * kPoint, 20 * kPoint);
    CFloatingObjects* list = place->Text()->FloatingObjects(false);
    EXPECT_EQ(list->TenantObject(id), component);
    // The component's token comes from the tenant, at the element's start only.
    TToken token;
    EXPECT_TRUE(place->Text()->FloatingComponentAt(2, &token, nullptr));
    EXPECT_EQ(*token, component);
    EXPECT_FALSE(place->Text()->FloatingComponentAt(3, &token, nullptr));
    // So does the text's component property over a range the element starts.
    CTextBlockList* blocks = place->Blocks();
    const TTextRange range{blocks->NewTPAt(2, 0), blocks->NewTPAt(3, 0), 0};
    TValue at;
    place->Text()->NewSelectionValue(&range, nullptr, 0, &at);
    TValue answer;
    ASSERT_EQ(place->Text()->GetProperty(kPropComponentToken, &answer, &at, false), 0);
    ASSERT_TRUE(TToken::IsToken(&answer));
    EXPECT_EQ(**static_cast<TToken*>(&answer), component);
    // Deleting the element forgets its tenant.
    list->DeleteTextElem(id, false, false);
    EXPECT_EQ(list->TenantOf(id), 0);
    EXPECT_FALSE(place->Text()->FloatingComponentAt(2, &token, nullptr));
}

// A component placed in the text asks for its container's extent and is told its floating
// object's size; the text itself has the default extent, and an address of no tenant is refused.
TEST_F(WordViewInlineObjectTest, ATenantAskingItsExtentIsToldItsObjectsSize) {
    const uint32_t id = Element(40 * kPoint, 20 * kPoint, 0, 0, 0);
    CFloatingObjects* list = place->Text()->FloatingObjects(false);
    TAddress tenant;
    ASSERT_GT(list->AddTenant(id, TAddress(component, kFirstSlot), &tenant), 0);
    TAddress none(tenant);
    none.SetPart(tenant.Part() + 1);
    const TAddress text(place->Text(), 0);
    struct TCase {
        const TAddress* address;
        int32_t status;
        TPoint extent;
    };
    for (const TCase& c : {TCase{&tenant, 0, TPoint(40 * kPoint, 20 * kPoint)},
                           TCase{&text, 0, TPoint(640 * kPoint, 480 * kPoint)},
                           TCase{&none, int32_t(0x8007D048), TPoint()}}) {
        SCOPED_TRACE(c.status);
        TPoint extent;
        bool extendable = true;
        TValue target(kTypeAddressPointer, reinterpret_cast<uintptr_t>(c.address));
        TValue extentOut(kTypeContPoint, reinterpret_cast<uintptr_t>(&extent));
        TValue flagOut(kTypeContFlagOut, reinterpret_cast<uintptr_t>(&extendable));
        TMessage ask(kMsgGetExtend, nullptr, 0, 3, kElemContTarget, kEncodeCopy, &target,
                     kElemContExtent, kEncodeCopy, &extentOut, kElemContExtentFlag, kEncodeCopy,
                     &flagOut);
        EXPECT_EQ(place->Text()->Message(&ask), c.status);
        if (c.status < 0) continue;
        EXPECT_EQ(extent, c.extent);
        EXPECT_FALSE(extendable);
    }
}

// A component placed in the text asks for a new extent of its container (Format > Picture Size
// of a picture in the text): its floating object takes that size inside its inset, given as a
// size or as a rectangle; no size, no area or an address of no tenant changes nothing.
TEST_F(WordViewInlineObjectTest, ATenantAskingANewExtentResizesItsObjectInsideItsInset) {
    const uint32_t id = Element(40 * kPoint, 20 * kPoint, 0, 0, 0);
    CFloatingObjects* list = place->Text()->FloatingObjects(false);
    TAddress tenant;
    ASSERT_GT(list->AddTenant(id, TAddress(component, kFirstSlot), &tenant), 0);
    TTextElemRecord inset;
    ASSERT_TRUE(list->GetTextElem(id, &inset));
    inset.SetData<Fixed>(kFloatingInsetAt, 2 * kPoint);
    list->ReplaceTextElem(id, &inset);
    TAddress none(tenant);
    none.SetPart(tenant.Part() + 1);
    const TPoint wider(90 * kPoint, 60 * kPoint);
    const TRect taller(10 * kPoint, 10 * kPoint, 100 * kPoint, 130 * kPoint);
    const TPoint flat(50 * kPoint, 0);
    const TRect zero(0, 0, 0, 0);
    // Past the coordinate range with the inset around it, or as a rectangle's width.
    const TPoint nearRange(0x7FFFFFFF - kPoint, 60 * kPoint);
    const TRect pastRange(-0x7FFFFFFF, 0, 0x7FFFFFFF, 60 * kPoint);
    struct TCase {
        const char* name;
        const TAddress* address;
        TValue extent;
        int32_t status;
        TPoint size; // the object's size after it
    };
    const TCase cases[] = {
        {"a size", &tenant, TValue(kTypeContPoint, reinterpret_cast<uintptr_t>(&wider)), 0x3C028,
         wider},
        {"the same size again", &tenant,
         TValue(kTypeContPoint, reinterpret_cast<uintptr_t>(&wider)), 0, wider},
        {"a rectangle", &tenant, TValue(kTypeContRect, reinterpret_cast<uintptr_t>(&taller)),
         0x3C028, TPoint(90 * kPoint, 120 * kPoint)},
        {"no area", &tenant, TValue(kTypeContPoint, reinterpret_cast<uintptr_t>(&flat)),
         kStatusBadParameter, TPoint(90 * kPoint, 120 * kPoint)},
        {"a number", &tenant, TValue(kTypeInt32, uint32_t{40}), kStatusBadParameter,
         TPoint(90 * kPoint, 120 * kPoint)},
        {"no tenant", &none, TValue(kTypeContPoint, reinterpret_cast<uintptr_t>(&wider)),
         kStatusNotATenantHere, TPoint(90 * kPoint, 120 * kPoint)},
        {"an all-zero rectangle", &tenant,
         TValue(kTypeContRect, reinterpret_cast<uintptr_t>(&zero)), 0,
         TPoint(90 * kPoint, 120 * kPoint)},
        {"a size its inset carries past the range", &tenant,
         TValue(kTypeContPoint, reinterpret_cast<uintptr_t>(&nearRange)), kStatusBadParameter,
         TPoint(90 * kPoint, 120 * kPoint)},
        {"a rectangle past the range", &tenant,
         TValue(kTypeContRect, reinterpret_cast<uintptr_t>(&pastRange)), kStatusBadParameter,
         TPoint(90 * kPoint, 120 * kPoint)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TValue target(kTypeAddressPointer, reinterpret_cast<uintptr_t>(c.address));
        TMessage change(kMsgChangeContainerExtend, nullptr, 0, 2, kElemContTarget, kEncodeCopy,
                        &target, kElemContNewExtent, kEncodeCopy, &c.extent);
        EXPECT_EQ(place->Text()->Message(&change), c.status);
        TTextElemRecord record;
        ASSERT_TRUE(list->GetTextElem(id, &record));
        EXPECT_EQ(
            TPoint(record.Data<Fixed>(kFloatingSizeAt), record.Data<Fixed>(kFloatingSizeAt + 4)),
            c.size);
        EXPECT_EQ(record.Data<Fixed>(kFloatingInsetAt), 2 * kPoint);
    }
}

TEST_F(WordViewInlineObjectTest, TheLinesShowTheComponentsSubViewAndSweepItWhenTheRunGoes) {
    const uint32_t id = Placed(40 * kPoint, 20 * kPoint);
    DrawContents();
    // The element is laid out as an object run as wide as the element and 2 points.
    const TComposedRun* run = ObjectRun();
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(run->ObjectIndex()), id & 0xFFFFFF);
    TComposedLine* line = reflow->LineAt(kFirstLinePosition);
    EXPECT_GE(line->bounds.bottom - line->bounds.top, 22 * kPoint) << "as high as the object";
    CMivoView* sub = view->FindFloatingSubView(id);
    ASSERT_NE(sub, nullptr) << "drawing the line made the sub-view";
    EXPECT_EQ(component->viewsMade, 1);
    // At the run's place, 1 point inside its left edge.
    EXPECT_EQ(sub->Location().x, line->bounds.left + run->x + kPoint);
    // Laid out again: the old line is disposed and the new one draws the same sub-view.
    reflow->ClearLines();
    DrawContents();
    EXPECT_EQ(view->FindFloatingSubView(id), sub);
    EXPECT_EQ(component->viewsMade, 1) << "no new view";
    EXPECT_EQ(view->MarkedSubViewCount(), 0);
    // The element gone, its sub-view leaves the view at once, before any new drawing.
    place->Text()->FloatingObjects(false)->DeleteTextElem(id, false, false);
    EXPECT_EQ(view->FindFloatingSubView(id), nullptr);
    reflow->ClearLines();
    DrawContents();
    EXPECT_EQ(view->FindFloatingSubView(id), nullptr);
    EXPECT_EQ(view->MarkedSubViewCount(), 0);
}

TEST_F(WordViewInlineObjectTest, AComponentPutIntoTheTextBecomesAFloatingObjectThatTheLinesShow) {
    // Put over "b": the character gives way to one anchor with the component as its tenant.
    CTextBlockList* blocks = place->Blocks();
    const int32_t before = blocks->TextLength();
    const TTextRange range{blocks->NewTPAt(1, 0), blocks->NewTPAt(2, 0), 0};
    TValue where;
    place->Text()->NewSelectionValue(&range, nullptr, 0, &where);
    TToken token(component, nullptr);
    ASSERT_EQ(place->Text()->PlaceComponent(&where, &token, true, true), kStatusPlaced);
    EXPECT_EQ(blocks->TextLength(), before);
    TBlockCursor cursor(blocks, 1);
    EXPECT_EQ(cursor.NextChar(), kAnchorChar);
    TToken placed;
    TTextElemRecord record;
    ASSERT_TRUE(place->Text()->FloatingComponentAt(1, &placed, &record));
    EXPECT_EQ(*placed, component);
    // Without a size of its own it is 64 points square.
    EXPECT_EQ(record.Data<Fixed>(kFloatingSizeAt), 64 * kPoint);
    EXPECT_EQ(record.Data<Fixed>(kFloatingSizeAt + 4), 64 * kPoint);
    // The component refuses to be put into itself through the text's tenant tree.
    EXPECT_TRUE(place->Text()->SearchInTenantTree(component));
    DrawContents();
    EXPECT_NE(view->FindFloatingSubView(ElementCode(kElemKindFloating, 1)), nullptr);
    EXPECT_EQ(component->viewsMade, 1);
}

// A copy of the list holds a tenant list of its own that names the same elements.
TEST_F(WordViewInlineObjectTest, ACopyOfTheListCopiesItsTenants) {
    const uint32_t id = Placed(40 * kPoint, 20 * kPoint);
    CFloatingObjects* list = place->Text()->FloatingObjects(false);
    TClonePB pb;
    pb.destination = place->Text();
    CObject* made = list->Clone(&pb);
    ASSERT_TRUE(CObject::IsA(made, kCFloatingObjectsClassTag));
    auto* copy = static_cast<CFloatingObjects*>(made);
    ASSERT_NE(copy, list);
    CTenants* tenants = copy->Tenants(false);
    ASSERT_NE(tenants, nullptr);
    EXPECT_NE(tenants, list->Tenants(false));
    ASSERT_GT(copy->TenantOf(id), 0);
    int32_t named = 0;
    tenants->GetAt(copy->TenantOf(id), &named);
    EXPECT_EQ(static_cast<uint32_t>(named), id);
    copy->Release();
}

// A copy of the list in another document takes its frame styles there in its last pass: the
// same style under the other document's index, none for an element still busy.
TEST_F(WordViewInlineObjectTest, ACopyInAnotherDocumentTakesItsFrameStylesThere) {
    const int16_t red = Fill(TDirectColor(kColorRGB, 0xFFFF, 0, 0));
    const uint32_t id = Element(40 * kPoint, 20 * kPoint, red, 0, 0);
    const uint32_t busy = [&] {
        CTextBlockList* blocks = place->Blocks();
        TTextElemRecord record;
        record.head.range.start = blocks->NewTPAt(4, 0);
        record.head.range.end = blocks->NewTPAt(5, 0);
        record.head.flags = kElemBusy;
        record.SetData<int16_t>(kFloatingFillAt, red);
        return place->Text()->FloatingObjects(false)->CreateTextElem(&record);
    }();
    TStyledTextPlace other;
    auto* otherStyles = new CDrawStyleList(nullptr, other.document);
    // Another style first, so that the copied one lands on another index.
    TTaggedMallocAccess a(0);
    const TDirectColor green(kColorRGB, 0, 0xFFFF, 0);
    a.SetTypedData(kFillPropColor, kTypeDirectColor, &green, kColorRecordBytes);
    const auto first = static_cast<int16_t>(
        otherStyles->AddStyleElement(kCFillStyleClassTag, -2, nullptr, a.Buffer(), a.BufferSize()));
    ASSERT_EQ(first, red) << "both lists start alike";
    CFloatingObjects* list = place->Text()->FloatingObjects(false);
    TClonePB pb;
    pb.destination = other.Text();
    auto* copy = static_cast<CFloatingObjects*>(list->Clone(&pb));
    ASSERT_NE(copy, list);
    TClonePB last;
    last.phase = kClonePassTransfer;
    last.destination = list;
    last.result = copy;
    copy->Clone(&last);
    TTextElemRecord record;
    ASSERT_TRUE(copy->GetTextElem(id, &record));
    const int16_t there = record.Data<int16_t>(kFloatingFillAt);
    EXPECT_GT(there, 0);
    EXPECT_NE(there, first) << "not the other document's green";
    RInk ink;
    ASSERT_TRUE(otherStyles->GetInk(there, &ink));
    TDirectColor colour;
    ink.GetColor(&colour);
    EXPECT_EQ(colour, TDirectColor(kColorRGB, 0xFFFF, 0, 0));
    ASSERT_TRUE(copy->GetTextElem(busy, &record));
    EXPECT_EQ(record.Data<int16_t>(kFloatingFillAt), 0);
    copy->Release();
    other.document->SetDrawStyleList(nullptr);
    otherStyles->Release();
}

// A changed draw style: an object whose frame line now has another width takes the new inset
// and is laid out again; one whose inset still holds is left alone.
TEST_F(WordViewInlineObjectTest, AChangedDrawStyleGivesTheFramesOfTheirNewWidthAReflow) {
    const uint32_t id = Placed(40 * kPoint, 20 * kPoint);
    CFloatingObjects* list = place->Text()->FloatingObjects(false);
    TTextElemRecord record;
    ASSERT_TRUE(list->GetTextElem(id, &record));
    record.SetData<int16_t>(kFloatingLineAt, Line());
    list->ReplaceTextElem(id, &record);
    const size_t expected[] = {1, 1};
    for (const size_t heard : expected) {
        EXPECT_EQ(place->Text()->HandleStyleChange(kCDrawStyleClassTag), 0);
        ASSERT_TRUE(list->GetTextElem(id, &record));
        EXPECT_EQ(record.Data<Fixed>(kFloatingInsetAt), 2 * kPoint);
        EXPECT_EQ(component->resized.size(), heard);
    }
}

// A text that takes no floating objects gets a space where a copied object would go.
TEST_F(WordViewInlineObjectTest, ACopyIntoATextWithoutFloatingObjectsLeavesASpace) {
    const uint32_t id = Placed(40 * kPoint, 20 * kPoint);
    TStyledTextPlace other;
    other.Insert(0, u"x\uE820z");
    other.Text()->SetTextFlags(kTextFlagNoFloating, kTextFlagNoFloating);
    CTextBlockList* blocks = other.Blocks();
    const TTextRange range{blocks->NewTPAt(1, 0), blocks->NewTPAt(2, 0), 0};
    place->Text()->FloatingObjects(false)->TransferSinglePart(id, range, other.Text(), 0);
    TBlockCursor cursor(blocks, 1);
    EXPECT_EQ(cursor.CurrentChar(), u' ');
    CFloatingObjects* there = other.Text()->FloatingObjects(false);
    EXPECT_TRUE(!there || there->ValidCount() == 0);
    EXPECT_EQ(component->viewsMade, 0);
}

// A size change reaches the element's sub-view (keeping its corner) and the component.
TEST_F(WordViewInlineObjectTest, AForcedReflowResizesTheSubViewAndTellsTheComponent) {
    const uint32_t id = Placed(40 * kPoint, 20 * kPoint);
    DrawContents();
    CMivoView* sub = view->FindFloatingSubView(id);
    ASSERT_NE(sub, nullptr);
    const TPoint corner = sub->Location();
    CFloatingObjects* list = place->Text()->FloatingObjects(false);
    TTextElemRecord record;
    ASSERT_TRUE(list->GetTextElem(id, &record));
    record.SetData<Fixed>(kFloatingSizeAt, 60 * kPoint);
    record.SetData<Fixed>(kFloatingSizeAt + 4, 30 * kPoint);
    list->ReplaceTextElem(id, &record);
    list->ForceReflow(record, id);
    EXPECT_EQ(sub->Location(), corner);
    EXPECT_EQ(sub->Size(), (TPoint{60 * kPoint, 30 * kPoint}));
    ASSERT_EQ(component->resized.size(), 1u);
    EXPECT_EQ(component->resized[0], (TPoint{60 * kPoint, 30 * kPoint}));
}

// An object's own properties: its outer size (content and twice the frame line's width), which
// it takes through the text's range property and passes on to its component; its frame's
// properties by the part bits; its component's address.
TEST_F(WordViewInlineObjectTest, AnObjectsOwnPropertiesGiveAndTakeItsOuterSize) {
    constexpr uint32_t kPropWidth = 0x7D1EA;
    constexpr uint32_t kPropRect = 0x7D0BA;
    constexpr uint32_t kPropAddress = 0x14518AA;
    constexpr uint32_t kTypeFixed = 0x33000;
    const uint32_t id = Placed(40 * kPoint, 20 * kPoint);
    CFloatingObjects* list = place->Text()->FloatingObjects(false);
    TTextElemRecord record;
    ASSERT_TRUE(list->GetTextElem(id, &record));
    record.SetData<int16_t>(kFloatingLineAt, Line());
    EXPECT_TRUE(list->RecalcInset(&record));
    list->ReplaceTextElem(id, &record);
    TValue width;
    ASSERT_EQ(list->GetPropDirect(0, id, kPropWidth, &width, false), 0);
    EXPECT_EQ(width.Type(), 0x1493800u);
    EXPECT_EQ(static_cast<Fixed>(width.payload), 44 * kPoint) << "a line of 2 points each side";
    TValue rect;
    ASSERT_EQ(list->GetPropDirect(0, id, kPropRect, &rect, false), 0);
    ASSERT_EQ(rect.Type(), kTypeRect);
    const TRect r = *reinterpret_cast<const TRect*>(rect.payload);
    EXPECT_EQ(r, (TRect{0, 0, 44 * kPoint, 24 * kPoint}));
    TValue address;
    ASSERT_EQ(list->GetPropDirect(0, id, kPropAddress, &address, false), 0);
    EXPECT_EQ(address.Type(), kTypeAddress);
    // The frame line's width by the line part only.
    TValue lineWidth;
    EXPECT_EQ(list->GetPropDirect(0, id, kLinePropWidth, &lineWidth, false), kStatusRefused);
    ASSERT_GE(list->GetPropDirect(kFloatingPartLine, id, kLinePropWidth, &lineWidth, false), 0);
    EXPECT_EQ(static_cast<Fixed>(lineWidth.payload), 2 * kPoint);
    EXPECT_EQ(list->GetPropDirect(0, ElementCode(kElemKindFloating, 9), kPropWidth, &width, false),
              kStatusRefused);
    // Set through the text over the anchor: nothing or the present width changes nothing.
    CTextBlockList* blocks = place->Blocks();
    const TTextRange range{blocks->NewTPAt(2, 0), blocks->NewTPAt(3, 0), 0};
    TValue where;
    place->Text()->NewSelectionValue(&range, nullptr, 0, &where);
    const struct {
        Fixed outer;
        int32_t status;
        Fixed content;
        size_t heard;
    } cases[] = {{0, 0, 40 * kPoint, 0},
                 {44 * kPoint, 0, 40 * kPoint, 0},
                 {50 * kPoint, kStatusPlaced, 46 * kPoint, 1}};
    for (const auto& c : cases) {
        TValue value(kTypeFixed, static_cast<uintptr_t>(static_cast<uint32_t>(c.outer)));
        EXPECT_EQ(list->SetPropDirect(0, id, kPropWidth, &value), c.status) << c.outer;
        ASSERT_TRUE(list->GetTextElem(id, &record));
        EXPECT_EQ(record.Data<Fixed>(kFloatingSizeAt), c.content) << c.outer;
        EXPECT_EQ(record.Data<Fixed>(kFloatingSizeAt + 4), 20 * kPoint) << c.outer;
        EXPECT_EQ(component->resized.size(), c.heard) << c.outer;
    }
    ASSERT_EQ(component->resized.size(), 1u);
    EXPECT_EQ(component->resized[0], (TPoint{46 * kPoint, 20 * kPoint}));
    const TRect wider{0, 0, 64 * kPoint, 34 * kPoint};
    TValue rectValue(kTypeRect, &wider, sizeof wider, false);
    EXPECT_GT(place->Text()->SetProperty(kPropRect, &rectValue, &where), 0);
    ASSERT_TRUE(list->GetTextElem(id, &record));
    EXPECT_EQ(record.Data<Fixed>(kFloatingSizeAt), 60 * kPoint);
    EXPECT_EQ(record.Data<Fixed>(kFloatingSizeAt + 4), 30 * kPoint);
    // A rectangle past the coordinate range, or one with no room inside the inset, changes
    // nothing.
    const TRect refused[] = {{-0x7FFFFFFF, 0, 0x7FFFFFFF, 34 * kPoint},
                             {0, 0, 64 * kPoint, 3 * kPoint},
                             {0, 0, -64 * kPoint, 34 * kPoint}};
    for (const TRect& r : refused) {
        TValue refusedValue(kTypeRect, &r, sizeof r, false);
        EXPECT_EQ(list->SetPropDirect(0, id, kPropRect, &refusedValue), kStatusBadParameter)
            << r.right;
        ASSERT_TRUE(list->GetTextElem(id, &record));
        EXPECT_EQ(record.Data<Fixed>(kFloatingSizeAt), 60 * kPoint);
        EXPECT_EQ(record.Data<Fixed>(kFloatingSizeAt + 4), 30 * kPoint);
    }
}

// A placed component's frame takes the document's default styles (each with a use of its own)
// and the inset of its line; a large one is made to fit 256 points unless the one-shot
// keep-size switch is set.
TEST_F(WordViewInlineObjectTest, APlacedComponentTakesTheDefaultStylesAndFitsUnlessKeptInSize) {
    const int16_t line = Line();
    const int16_t fill = Fill(TDirectColor(kColorRGB, 0xFFFF, 0, 0));
    styles->SetStandardStyle(kStdLine1, line);
    styles->SetStandardStyle(kStdFill1, fill);
    const int32_t lineUses = styles->Elements()->UseCountAt(line);
    const int32_t fillUses = styles->Elements()->UseCountAt(fill);
    component->wanted = TPoint{512 * kPoint, 256 * kPoint};
    CTextBlockList* blocks = place->Blocks();
    const struct {
        bool keep;
        int32_t at;
        TPoint size;
    } cases[] = {{false, 0, {256 * kPoint, 128 * kPoint}}, {true, 4, {512 * kPoint, 256 * kPoint}}};
    int32_t placed = 0;
    for (const auto& c : cases) {
        const TTextRange range{blocks->NewTPAt(c.at, 0), blocks->NewTPAt(c.at + 1, 0), 0};
        TValue where;
        place->Text()->NewSelectionValue(&range, nullptr, 0, &where);
        TToken token(component, nullptr);
        gKeepPlacedSize = c.keep;
        ASSERT_EQ(place->Text()->PlaceComponent(&where, &token, true, true), kStatusPlaced);
        EXPECT_FALSE(gKeepPlacedSize) << "cleared by the placement";
        ++placed;
        TTextElemRecord record;
        ASSERT_TRUE(place->Text()->FloatingComponentAt(c.at, nullptr, &record)) << c.at;
        EXPECT_EQ(record.Data<Fixed>(kFloatingSizeAt), c.size.x) << c.keep;
        EXPECT_EQ(record.Data<Fixed>(kFloatingSizeAt + 4), c.size.y) << c.keep;
        EXPECT_EQ(record.Data<int16_t>(kFloatingLineAt), line);
        EXPECT_EQ(record.Data<int16_t>(kFloatingFillAt), fill);
        EXPECT_EQ(record.Data<Fixed>(kFloatingInsetAt), 2 * kPoint) << "the line's width";
        EXPECT_EQ(styles->Elements()->UseCountAt(line), lineUses + placed);
        EXPECT_EQ(styles->Elements()->UseCountAt(fill), fillUses + placed);
    }
    // Deleting an element gives its uses back.
    CFloatingObjects* list = place->Text()->FloatingObjects(false);
    list->DeleteTextElem(ElementCode(kElemKindFloating, 1), false, false);
    EXPECT_EQ(styles->Elements()->UseCountAt(line), lineUses + 1);
    EXPECT_EQ(styles->Elements()->UseCountAt(fill), fillUses + 1);
}

// A position that names a floating object already placed puts the component into that element;
// one that is not placed gives its anchor to a new element.
TEST_F(WordViewInlineObjectTest, APositionNamingAnElementPlacesIntoIt) {
    CFloatingObjects* list = place->Text()->FloatingObjects(true);
    const uint32_t kept = Element(30 * kPoint, 10 * kPoint, 0, 0, 0);
    TTextElemRecord record;
    ASSERT_TRUE(list->GetTextElem(kept, &record));
    record.head.flags = static_cast<uint16_t>(record.head.flags | kElemBusy | kElemSubkind);
    list->ReplaceTextElem(kept, &record);
    const int32_t length = place->Blocks()->TextLength();
    TValue part(kTypeAddressPart, uintptr_t{kept});
    TToken at(place->Text(), &part);
    TAddress tenant;
    ASSERT_EQ(place->Text()->PlaceTenant(&at, TAddress(component, kFirstSlot), &tenant), 0);
    EXPECT_EQ(list->Count(), 1) << "no new element";
    ASSERT_TRUE(list->GetTextElem(kept, &record));
    EXPECT_EQ(record.head.flags & (kElemBusy | kElemSubkind), 0);
    EXPECT_EQ(record.Data<Fixed>(kFloatingSizeAt), 30 * kPoint) << "its own size";
    EXPECT_EQ(list->TenantObject(kept), component);
    EXPECT_EQ(list->ElementOfTenant(tenant), kept);
    EXPECT_EQ(place->Blocks()->TextLength(), length);

    // Not placed: a new element (sized anew) takes the anchor; the old one goes with its
    // character.
    list->DeleteTextElem(kept, false, false);
    const uint32_t unplaced = Element(30 * kPoint, 10 * kPoint, 0, 0, 0);
    TValue other(kTypeAddressPart, uintptr_t{unplaced});
    TToken there(place->Text(), &other);
    ASSERT_EQ(place->Text()->PlaceTenant(&there, TAddress(component, kFirstSlot), &tenant), 0);
    const uint32_t made = list->ElementOfTenant(tenant);
    EXPECT_NE(made, 0u);
    ASSERT_TRUE(place->Text()->FloatingComponentAt(2, nullptr, &record));
    EXPECT_EQ(record.Data<Fixed>(kFloatingSizeAt), 64 * kPoint) << "sized anew";
}

TEST(FloatingObjectMetricTest, TheAnchorTakesTheObjectsSizeWithItsInsetAndTwoPoints) {
    const struct {
        Fixed width, height, inset;
        bool vertical;
        Fixed metric[6];
    } cases[] = {
        // 30 points high without inset: 32 points in the line.
        {40 * kPoint,
         30 * kPoint,
         0,
         false,
         {0x155556, 0x0AAAAA, 0x200000, 0x0AAAAA, 42 * kPoint, 42 * kPoint}},
        // An inset of one point on each side; vertical text exchanges the sides.
        {100 * kPoint,
         20 * kPoint,
         kPoint,
         true,
         {104 * kPoint - 104 * kPoint / 3, 104 * kPoint / 3, 104 * kPoint, 104 * kPoint / 3,
          24 * kPoint, 24 * kPoint}},
    };
    for (const auto& c : cases) {
        TTextElemRecord record;
        record.SetData<Fixed>(kFloatingSizeAt, c.width);
        record.SetData<Fixed>(kFloatingSizeAt + 4, c.height);
        record.SetData<Fixed>(kFloatingInsetAt, c.inset);
        Fixed metric[6] = {};
        CFloatingObjects::CharStyleMetric(metric, record, c.vertical);
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(metric[k], c.metric[k]) << c.width << " field " << k;
    }
}

} // namespace word_view_floating_test
