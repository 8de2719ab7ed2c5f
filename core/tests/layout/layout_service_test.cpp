/*
 * Drives the layout service, its sessions and its infos with scripted elements that record what
 * they are asked and which frames they receive. A session hands out an info per element; the info
 * passes constraints to the element in the element's own measure, keeps the answers, and converts,
 * limits and rounds them for the caller. Laying out a root only collects new frames and pending
 * layouts, and Finish then works through them and applies the frames. Reference counts are checked
 * along the way, and each test must leave no live element behind.
 */
#include "core/layout/layout_service.h"

#include "core/services/atoms.h"
#include "core/services/class_factory.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/layout_elements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using namespace layout_test;
using Sorvex::ILayoutInfo;
using Sorvex::ILayoutResults;
using Sorvex::ILayoutService;
using Sorvex::ILayoutSession;
using Sorvex::kLayoutAtLeast;
using Sorvex::kLayoutAtMost;
using Sorvex::kLayoutExactly;
using Sorvex::kLayoutFree;
using Sorvex::XLayoutService;
using Sorvex::XLayoutSession;

// The statement throws the missing-interface exception for `iid`.
#define EXPECT_MISSING_INTERFACE(statement, iid)                                                   \
    do {                                                                                           \
        bool named_ = false;                                                                       \
        try {                                                                                      \
            statement;                                                                             \
        } catch (CException * e_) {                                                                \
            named_ = e_->IsA(kCMissingInterfaceClassTag) &&                                        \
                     static_cast<CMissingInterface*>(e_)->InterfaceId() == (iid);                  \
            e_->Release();                                                                         \
        }                                                                                          \
        EXPECT_TRUE(named_) << #statement;                                                         \
    } while (false)

void ExpectPoint(const TLayoutPoint& p, float x, float y) {
    EXPECT_FLOAT_EQ(p.x, x);
    EXPECT_FLOAT_EQ(p.y, y);
}
void ExpectFrame(const TLayoutFrame& f, const TLayoutFrame& want) {
    EXPECT_FLOAT_EQ(f.x0, want.x0);
    EXPECT_FLOAT_EQ(f.y0, want.y0);
    EXPECT_FLOAT_EQ(f.x1, want.x1);
    EXPECT_FLOAT_EQ(f.y1, want.y1);
}

// Each test gets its own service, made through the class factory. Attach takes over the reference
// that CreateInstance returns. The references held in a test's body are gone before TearDown runs,
// so after the service is cleared a remaining element means that a reference leaked.
class LayoutServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        TSorvexClassFactory<XLayoutService> factory;
        service.Attach(static_cast<ILayoutService*>(
            factory.CreateInstance(nullptr, Sorvex::IID_ILayoutService)));
        ASSERT_TRUE(service);
    }
    void TearDown() override {
        service.Clear();
        EXPECT_EQ(gLiveElements, 0);
    }
    // The TempRef takes over the reference that comes with the new session, so callers need no
    // Release.
    TempRef<ILayoutSession> NewSession() { return TempRef<ILayoutSession>(service->NewSession()); }
    // Gives access to the counters of pending frames and layouts, which the tests read from the
    // implementation class. The cast holds because the sessions come from an XLayoutService.
    static XLayoutSession* Impl(ILayoutSession* s) { return static_cast<XLayoutSession*>(s); }

    TempRef<ILayoutService> service;
};

TEST_F(LayoutServiceTest, FactoryRefusesAggregationAndTheAtomsNameTheLayoutValues) {
    TempRef<ISorvexClassFactory> factory(new TSorvexClassFactory<XLayoutService>);
    // Passing an outer object asks for aggregation, which the factory refuses with an exception;
    // the later calls pass null and succeed.
    EXPECT_ERROR_STATUS(factory->CreateInstance(service.Get(), Sorvex::IID_ILayoutService),
                        kStatusBadParameter);
    TempRef<IVLUnknown> root(service->AcquireInterface(IID_IVLUnknown));
    // Asking for the root interface must give the very pointer that a cast of the service gives,
    // since COM-style identity is decided by comparing these pointers.
    EXPECT_EQ(root.Get(), static_cast<IVLUnknown*>(service.Get()));

    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    TempRef<Sorvex::IStringAtoms> table(static_cast<Sorvex::IStringAtoms*>(
        registry->AcquireService(Sorvex::CLSID_XStringAtoms, Sorvex::IID_IStringAtoms)));
    ASSERT_TRUE(table);
    const char* names[] = {"Minimal", "Maximal", "Baseline", "TextStart"};
    // The numbers run from 1 to 4 in the order of `names`, hence names[which - 1]. Comparing with
    // a lookup in the registered atom table shows that the service did not make up numbers of its
    // own.
    for (int32_t which = 1; which <= 4; ++which) {
        TempRef<CStr> name(CStr::Create(names[which - 1]));
        EXPECT_NE(service->LayoutAtom(which), 0u);
        EXPECT_EQ(service->LayoutAtom(which), table->Lookup(name.Get())) << names[which - 1];
    }
    // A second service finds the same atoms in the program's one table.
    TempRef<ILayoutService> other(
        static_cast<ILayoutService*>(factory->CreateInstance(nullptr, Sorvex::IID_ILayoutService)));
    EXPECT_EQ(other->LayoutAtom(3), service->LayoutAtom(3));
    // Numbers on either side of the range answer 0, which the loop above has ruled out as a real
    // atom.
    for (int32_t outside : {0, 5, -1})
        EXPECT_EQ(service->LayoutAtom(outside), 0u);
}

// The element's scale turns its own measure into the layout's: the minimum (10, 20) at scale 2
// becomes (20, 40), and the maximum (30, 40) becomes (60, 80). The last argument of CalcSize
// selects the maximum. Each of the three calls asks the leaf afresh, as they share no stored
// answer.
TEST_F(LayoutServiceTest, DesiredSizeOfALeafIsItsMinimalSizeInLayoutMeasure) {
    auto* leaf = new XLeafElement;
    TempRef<IVLUnknown> held(static_cast<Sorvex::ILayoutElement*>(leaf));
    ExpectPoint(service->DesiredSize(held.Get()), 0, 0); // reports nothing
    leaf->scale = 2;
    leaf->minimal = TLayoutPoint{10, 20};
    leaf->maximal = TLayoutPoint{30, 40};
    ExpectPoint(service->DesiredSize(held.Get()), 20, 40);
    ExpectPoint(service->CalcSize(held.Get(), kLayoutFree, 0, kLayoutFree, 0, 0, nullptr, true), 60,
                80);
    ASSERT_EQ(leaf->asked.size(), 3u);
    EXPECT_TRUE(leaf->asked[2].wantMaximal);
    EXPECT_EQ(leaf->Count(), 1); // nothing kept
}

// Going towards the element, a positive size is divided by its scale, so 100 becomes 50 at scale
// 2. Zero and negative sizes are passed on as they are: -3 stays -3 and does not become -1.5.
// Kinds and flags arrive unchanged.
TEST_F(LayoutServiceTest, PositiveConstraintSizesReachALeafInItsOwnMeasure) {
    struct Case {
        int8_t kindH;
        float sizeH;
        int8_t kindV;
        float sizeV;
        float wantH, wantV;
    } cases[] = {
        {kLayoutExactly, 100, kLayoutExactly, 50, 50, 25},
        {kLayoutAtMost, 100, kLayoutFree, 0, 50, 0},
        {kLayoutFree, 0, kLayoutAtLeast, -3, 0, -3},
        {kLayoutAtLeast, -1, kLayoutExactly, 40, -1, 20},
    };
    for (const Case& c : cases) {
        auto* leaf = new XLeafElement;
        TempRef<IVLUnknown> held(static_cast<Sorvex::ILayoutElement*>(leaf));
        leaf->scale = 2;
        service->CalcSize(held.Get(), c.kindH, c.sizeH, c.kindV, c.sizeV, 0x1234, nullptr, false);
        ASSERT_EQ(leaf->asked.size(), 1u);
        const TAsked& a = leaf->asked[0];
        EXPECT_EQ(a.kindH, c.kindH);
        EXPECT_EQ(a.kindV, c.kindV);
        EXPECT_FLOAT_EQ(a.sizeH, c.wantH);
        EXPECT_FLOAT_EQ(a.sizeV, c.wantV);
        EXPECT_EQ(a.flags, 0x1234u);
    }
}

// At scale 2, "at most 100" is a limit of 50 in the element's measure, so a reported 80 becomes 50
// and then 100. At scale 1.5, "at least 6" is 4, which raises 3.3 to 4 and gives 6. Without a
// limit, 10.2 rounds up to 11, or becomes 15.3 at scale 1.5 when no rounding is set. Kind 3 sets
// no limit, just like kLayoutFree.
TEST_F(LayoutServiceTest, ReportedSizesAreLimitedByTheConstraintsThenConvertedThenRounded) {
    struct Case {
        int8_t kind;
        float size; // in layout measure
        float reported;
        float scale;
        bool round;
        float want;
    } cases[] = {
        {kLayoutAtMost, 100, 150, 1, false, 100},
        {kLayoutAtLeast, 100, 50, 1, false, 100},
        {kLayoutExactly, 100, 150, 1, false, 100},
        {kLayoutExactly, 100, 50, 1, false, 100},
        {kLayoutAtMost, 100, 80, 1, false, 80},
        {kLayoutFree, 100, 150, 1, false, 150},
        {3, 100, 150, 1, false, 150},
        {kLayoutAtMost, 100, 80, 2, false, 100},
        {kLayoutFree, 0, 10.2f, 1, true, 11},
        {kLayoutAtLeast, 6, 3.3f, 1.5f, true, 6},
        {kLayoutFree, 0, 10.2f, 1.5f, false, 15.3f},
    };
    for (const Case& c : cases) {
        auto* leaf = new XLeafElement;
        TempRef<IVLUnknown> held(static_cast<Sorvex::ILayoutElement*>(leaf));
        leaf->scale = c.scale;
        leaf->minimal = TLayoutPoint{c.reported, 4};
        TempRef<ILayoutSession> session = NewSession();
        TempRef<ILayoutInfo> info(session->AcquireInfo(held.Get()));
        info->SetConstraints(c.kind, c.size, kLayoutFree, 0, 0);
        if (c.round) info->SetRounding(ILayoutInfo::kRoundUp);
        // Starts at a value that no case expects, so a getter that returned true without writing
        // its result would be noticed.
        TLayoutPoint got{-1, -1};
        ASSERT_TRUE(info->GetMinimalSize(&got));
        EXPECT_NEAR(got.x, c.want, 1e-4) << int(c.kind) << " " << c.reported;
        EXPECT_FALSE(info->GetMaximalSize(&got)); // asked, but reported nothing
    }
}

// What the info's getter answers, and how often the leaf was asked, after a change.
TEST_F(LayoutServiceTest, AnInfoAsksItsElementOnlyWhenAnAnswerItUsedMayHaveChanged) {
    // Each case reads the baseline twice, makes one change and reads it again; askedAfter is the
    // total number of times the leaf was asked. An answer counts as using an axis if the leaf
    // reported a size or read that axis's value. In "kept axis" the kind 0 leaves the axis as it
    // was, so the 30 beside it is ignored. Axis 1 is the vertical one: after reading it, a
    // horizontal change costs nothing and a vertical change costs a second question.
    struct Case {
        const char* what;
        bool reportsSize; // a reported size depends on both axes
        int32_t readAxis; // -1: reads no axis value
        std::function<void(ILayoutInfo*)> change;
        size_t askedAfter;
    } cases[] = {
        {"nothing changed", true, -1, [](ILayoutInfo*) {}, 1},
        {"flags alone", true, -1,
         [](ILayoutInfo* i) { i->SetConstraints(kLayoutFree, 0, kLayoutFree, 0, 7); }, 1},
        {"same constraints again", true, -1,
         [](ILayoutInfo* i) { i->SetConstraints(kLayoutFree, 0, kLayoutFree, 0, 0); }, 1},
        {"used kind", true, -1,
         [](ILayoutInfo* i) { i->SetConstraints(kLayoutAtMost, 0, kLayoutFree, 0, 0); }, 2},
        {"used size", true, -1,
         [](ILayoutInfo* i) { i->SetConstraints(kLayoutFree, 30, kLayoutFree, 0, 0); }, 2},
        {"kept axis", true, -1, [](ILayoutInfo* i) { i->SetConstraints(0, 30, 0, 30, 0); }, 1},
        {"unused axis", false, -1,
         [](ILayoutInfo* i) { i->SetConstraints(kLayoutAtMost, 30, kLayoutFree, 0, 0); }, 1},
        {"axis read, other changed", false, 1,
         [](ILayoutInfo* i) { i->SetConstraints(kLayoutAtMost, 30, kLayoutFree, 0, 0); }, 1},
        {"axis read and changed", false, 1,
         [](ILayoutInfo* i) { i->SetConstraints(kLayoutFree, 0, kLayoutExactly, 30, 0); }, 2},
        {"axis values", true, -1, [](ILayoutInfo* i) { i->SetAxisValues(3, 4); }, 1},
    };
    for (const Case& c : cases) {
        auto* leaf = new XLeafElement;
        TempRef<IVLUnknown> held(static_cast<Sorvex::ILayoutElement*>(leaf));
        if (c.reportsSize) leaf->minimal = TLayoutPoint{5, 6};
        leaf->baseline = 2;
        leaf->readAxis = c.readAxis;
        TempRef<ILayoutSession> session = NewSession();
        TempRef<ILayoutInfo> info(session->AcquireInfo(held.Get()));
        float baseline = 0;
        EXPECT_TRUE(info->GetBaseline(&baseline));
        // The repeated read must be served from the stored answer, so the count below is still 1.
        EXPECT_TRUE(info->GetBaseline(&baseline));
        EXPECT_EQ(leaf->asked.size(), 1u) << c.what;
        c.change(info.Get());
        EXPECT_TRUE(info->GetBaseline(&baseline)) << c.what;
        EXPECT_EQ(leaf->asked.size(), c.askedAfter) << c.what;
    }
}

TEST_F(LayoutServiceTest, MinimalAndMaximalAreAskedForSeparatelyAndBothStayAnswerable) {
    auto* leaf = new XLeafElement;
    TempRef<IVLUnknown> held(static_cast<Sorvex::ILayoutElement*>(leaf));
    leaf->minimal = TLayoutPoint{5, 6};
    leaf->maximal = TLayoutPoint{50, 60};
    TempRef<ILayoutSession> session = NewSession();
    TempRef<ILayoutInfo> info(session->AcquireInfo(held.Get()));
    TLayoutPoint p{};
    ASSERT_TRUE(info->GetMinimalSize(&p));
    ExpectPoint(p, 5, 6);
    // Dirty, yet nothing it used changed: the maximum, never asked for, is asked for now.
    info->SetConstraints(kLayoutFree, 0, kLayoutFree, 0, 9);
    ASSERT_TRUE(info->GetMaximalSize(&p));
    ExpectPoint(p, 50, 60);
    ASSERT_EQ(leaf->asked.size(), 2u);
    EXPECT_TRUE(leaf->asked[1].wantMaximal);
    EXPECT_TRUE(info->GetMinimalSize(&p));
    // The answer for the maximum was added to the one for the minimum and did not replace it, so
    // this read needs no third question.
    EXPECT_EQ(leaf->asked.size(), 2u);
    // A new rounding drops the stored answers; the next getter asks again.
    leaf->minimal = TLayoutPoint{5.5f, 6.25f};
    // The leaf's minimum changed without the info being told. The new size shows up below because
    // the rounding differs from before, and 5.5 and 6.25 then become 6 and 7.
    info->SetRounding(ILayoutInfo::kRoundUp);
    EXPECT_EQ(info->GetRounding(), ILayoutInfo::kRoundUp);
    ASSERT_TRUE(info->GetMinimalSize(&p));
    ExpectPoint(p, 6, 7);
}

TEST_F(LayoutServiceTest, BaselineRectsUserValueAndLayoutDataAreKept) {
    auto* leaf = new XLeafElement;
    TempRef<IVLUnknown> held(static_cast<Sorvex::ILayoutElement*>(leaf));
    auto* data = new XLeafElement;
    TempRef<IVLUnknown> dataHeld(static_cast<Sorvex::ILayoutElement*>(data));
    leaf->border = 3;
    leaf->baseline = 7.25f;
    leaf->rectA = TLayoutFrame{1.5f, 2, 3.25f, 4};
    leaf->rectB = TLayoutFrame{-1.5f, 0, 0, 8};
    leaf->userValue = 0xA0000000u;
    leaf->data = dataHeld.Get();
    TempRef<ILayoutSession> session = NewSession();
    TempRef<ILayoutInfo> info(session->AcquireInfo(held.Get()));
    float baseline = 0;
    ASSERT_TRUE(info->GetBaseline(&baseline));
    // The leaf's border of 3 is added to the reported 7.25, and the axis recorded below shows that
    // it was asked for vertically. The rectangles get no such offset: rect A comes back as it was
    // reported.
    EXPECT_FLOAT_EQ(baseline, 10.25f);
    EXPECT_EQ(leaf->lastCoordinateAxis, Sorvex::kLayoutAxisV);
    EXPECT_EQ(info->GetUserValue(), 0xA0000000u);
    TLayoutFrame r{};
    ASSERT_TRUE(info->GetRectA(&r));
    ExpectFrame(r, {1.5f, 2, 3.25f, 4});
    TempRef<ILayoutResults> results(
        static_cast<ILayoutResults*>(info->AcquireInterface(Sorvex::IID_ILayoutResults)));
    ASSERT_TRUE(results);
    TempRef<IVLUnknown> got(results->AcquireLayoutData(Sorvex::IID_ILayoutElement));
    EXPECT_EQ(got.Get(), dataHeld.Get());
    // The info must hold its own reference to the layout data, because the element may let go of
    // it while the info can still be asked.
    EXPECT_EQ(data->Count(), 3); // ours, the info's and the answer's
    got.Clear();

    info->SetRounding(ILayoutInfo::kRoundUp);
    ASSERT_TRUE(info->GetRectB(&r));
    // Rounding up goes towards positive infinity, so -1.5 becomes -1 and not -2. The baseline goes
    // from 10.25 to 11, so the border is added before the rounding.
    ExpectFrame(r, {-1, 0, 0, 8});
    ASSERT_TRUE(info->GetBaseline(&baseline));
    EXPECT_FLOAT_EQ(baseline, 11);
    // The answer for this pair is -128, the lowest signed 8-bit value: -300 is limited to the
    // range and not wrapped, which would give -44.
    EXPECT_EQ(info->SetAxisValues(300, -300), -128);
    // The operations without a meaning here answer fixed values.
    EXPECT_FALSE(info->GetExtraFlag());
    EXPECT_TRUE(std::isnan(info->GetExtraValueA()));
    EXPECT_TRUE(std::isnan(info->GetExtraValueC()));
    // `results` is a second interface of the same info, so both references have to go before the
    // info drops its hold on the data.
    session.Clear();
    info.Clear();
    results.Clear();
    EXPECT_EQ(data->Count(), 1);
}

// The box stacks its children from the top at full width. With minimum heights of 10 and 20 and a
// layout size of (80, 60), the frames are {0, 0, 80, 10} and {0, 10, 80, 30}; the minimum width of
// 7 plays no part.
TEST_F(LayoutServiceTest, LayoutGivesChildrenFramesThatFinishHandsOnOnce) {
    auto* box = new XBoxElement({0, 0, 100, 100});
    TempRef<IVLUnknown> root(static_cast<Sorvex::ILayoutElement*>(box));
    XLeafElement* leaves[2];
    for (int i = 0; i < 2; ++i) {
        leaves[i] = new XLeafElement({5, 5, 6, 6});
        leaves[i]->minimal = TLayoutPoint{7, 10.0f * (i + 1)};
        box->Add(static_cast<Sorvex::ILayoutElement*>(leaves[i]));
        // The box holds its own reference from Add, so the one from `new` is given up here. The
        // raw pointers in `leaves` stay valid as long as the box keeps its children.
        leaves[i]->Release();
    }
    TempRef<ILayoutSession> session = NewSession();
    session->SetRoot(root.Get());
    session->LayoutRoot({80, 60});
    ASSERT_EQ(box->laidOut.size(), 1u);
    ExpectPoint(box->laidOut[0], 80, 60);
    EXPECT_EQ(Impl(session.Get())->PendingFrames(), 2);
    // The same frame once more counts once.
    {
        TempRef<ILayoutInfo> info(session->AcquireInfo(box->children[0]));
        info->SetNewFrame({0, 0, 80, 10});
        TLayoutFrame initial{};
        // The initial frame is still the one the leaf had when the layout began, although a new
        // frame is already set. The leaf itself is changed by Finish.
        info->GetInitialFrame(&initial);
        ExpectFrame(initial, {5, 5, 6, 6});
    }
    EXPECT_EQ(Impl(session.Get())->PendingFrames(), 2);
    EXPECT_TRUE(leaves[0]->framesSet.empty()); // nothing applied before Finish
    session->Finish();
    ASSERT_EQ(leaves[0]->framesSet.size(), 1u);
    ExpectFrame(leaves[0]->framesSet[0], {0, 0, 80, 10});
    ASSERT_EQ(leaves[1]->framesSet.size(), 1u);
    ExpectFrame(leaves[1]->framesSet[0], {0, 10, 80, 30});
    EXPECT_TRUE(box->framesSet.empty()); // the root's own frame is the caller's
    EXPECT_EQ(box->postProcessed, 1);
    EXPECT_EQ(box->laidOut.size(), 1u);
    TempRef<ILayoutInfo> rootInfo(session->AcquireRootInfo());
    TLayoutFrame f{};
    EXPECT_FALSE(rootInfo->GetNewFrame(&f));
}

// Moving a child without resizing it leaves its content alone: {20, 40, 70, 70} is still 50 by 30,
// so the child gets its frame but no layout. A width of 60 needs both. An unchanged frame is not
// even handed on.
TEST_F(LayoutServiceTest, AComplexChildIsLaidOutAgainOnlyWhenItsSizeChanges) {
    struct Case {
        TLayoutFrame newFrame;
        size_t layouts;
    } cases[] = {
        {{0, 0, 50, 30}, 0},   // the same frame
        {{20, 40, 70, 70}, 0}, // moved
        {{0, 0, 60, 30}, 1},   // wider
    };
    for (const Case& c : cases) {
        auto* box = new XBoxElement;
        TempRef<IVLUnknown> root(static_cast<Sorvex::ILayoutElement*>(box));
        auto* child = new XBoxElement({0, 0, 50, 30});
        TempRef<IVLUnknown> childHeld(static_cast<Sorvex::ILayoutElement*>(child));
        box->onLayout = [&](ILayoutSession* s) {
            TempRef<ILayoutInfo> info(s->AcquireInfo(childHeld.Get()));
            info->SetNewFrame(c.newFrame);
        };
        TempRef<ILayoutSession> session = NewSession();
        session->SetRoot(root.Get());
        // Lays the root out at the size it already has, which for a default box is 100 by 100, as
        // checked below.
        session->LayoutRootInPlace();
        session->Finish();
        EXPECT_EQ(child->laidOut.size(), c.layouts);
        if (c.layouts) ExpectPoint(child->laidOut[0], 60, 30);
        // Comparing the horizontal edges is enough for these three cases: the moved frame differs
        // in x0 and the wider one in x1.
        const bool changed = !(c.newFrame.x0 == 0 && c.newFrame.x1 == 50);
        EXPECT_EQ(child->framesSet.size(), changed ? 1u : 0u);
        ExpectPoint(box->laidOut.at(0), 100, 100);
        // The hook refers to locals of this pass of the loop, so it is dropped before they go out
        // of scope.
        box->onLayout = nullptr;
    }
}

// Finish has to repeat its walk until nothing is pending. The root's layout leaves the child
// waiting, and the child's layout then marks the root, which the walk has already passed. A single
// pass would end with the root still pending. Post-processing of the root still happens once,
// after all the rounds.
TEST_F(LayoutServiceTest, FinishGoesOnWhileLayoutsMakeMoreWork) {
    auto* root = new XBoxElement;
    TempRef<IVLUnknown> rootHeld(static_cast<Sorvex::ILayoutElement*>(root));
    auto* child = new XBoxElement({0, 0, 40, 40});
    child->valid = false; // its info, made during the root's layout, asks for a layout
    root->Add(static_cast<Sorvex::ILayoutElement*>(child));
    child->Release();
    auto* grandchild = new XLeafElement;
    grandchild->minimal = TLayoutPoint{3, 9};
    child->Add(static_cast<Sorvex::ILayoutElement*>(grandchild));
    grandchild->Release();
    // The child's first layout asks for the root, earlier in the walk, to be laid out again.
    child->onLayout = [&](ILayoutSession* s) {
        // Without this stop each layout of the child would ask for the root again and Finish might
        // not end. The current layout is already recorded when the hook runs, so the size is 1 the
        // first time.
        if (child->laidOut.size() > 1) return;
        TempRef<ILayoutInfo> info(s->AcquireInfo(rootHeld.Get()));
        info->NeedsLayout();
        info->NeedsLayout(); // counted once
    };
    TempRef<ILayoutSession> session = NewSession();
    session->SetRoot(rootHeld.Get());
    session->LayoutRoot({100, 9});
    // Just the child is waiting at this point; the request for the root comes later, from within
    // Finish.
    EXPECT_EQ(Impl(session.Get())->PendingLayouts(), 1);
    session->Finish();
    EXPECT_EQ(Impl(session.Get())->PendingLayouts(), 0);
    EXPECT_EQ(Impl(session.Get())->PendingFrames(), 0);
    EXPECT_EQ(root->laidOut.size(), 2u);
    // The child may be laid out again after the root's second layout, so the exact number is left
    // open, while its first size is fixed.
    ASSERT_GE(child->laidOut.size(), 1u);
    ExpectPoint(child->laidOut[0], 100, 9);
    ASSERT_EQ(grandchild->framesSet.size(), 1u);
    ExpectFrame(grandchild->framesSet[0], {0, 0, 100, 9});
    EXPECT_EQ(root->postProcessed, 1);
}

// The box is 100 by 50 in the layout's measure, and at scale 2 it is laid out as 50 by 25 in its
// own. Its leaves are (8, 4) and (12, 6); stacked they need the greatest width and the sum of the
// heights, which is (12, 10).
TEST_F(LayoutServiceTest, RelayoutAndMeasuringOfAComplexElementRunInASessionOfTheirOwn) {
    auto* box = new XBoxElement({10, 10, 110, 60});
    TempRef<IVLUnknown> held(static_cast<Sorvex::ILayoutElement*>(box));
    box->scale = 2;
    for (float h : {4.0f, 6.0f}) {
        auto* leaf = new XLeafElement;
        leaf->minimal = TLayoutPoint{h * 2, h};
        box->Add(static_cast<Sorvex::ILayoutElement*>(leaf));
        leaf->Release();
    }
    EXPECT_EQ(service->Relayout(held.Get()), 0);
    ASSERT_EQ(box->laidOut.size(), 1u);
    ExpectPoint(box->laidOut[0], 50, 25);
    EXPECT_EQ(box->postProcessed, 1);
    // Own measure (12, 10) is (24, 20) in the layout's.
    ExpectPoint(service->DesiredSize(held.Get()), 24, 20);
    // "At most 100" leaves the width of 24 alone, while "exactly 8" replaces the height of 20. The
    // box sees these constraints as 50 and 4.
    ExpectPoint(
        service->CalcSize(held.Get(), kLayoutAtMost, 100, kLayoutExactly, 8, 3, nullptr, true), 24,
        8);
    ASSERT_EQ(box->asked.size(), 2u);
    EXPECT_FLOAT_EQ(box->asked[1].sizeH, 50);
    EXPECT_FLOAT_EQ(box->asked[1].sizeV, 4);
    EXPECT_EQ(box->asked[1].flags, 3u);
    // The temporary session and its infos are gone again, and with them the references they held
    // to the box.
    EXPECT_EQ(box->Count(), 1);
}

// Two kinds of refusal are told apart. A null argument or a session without a root gives
// kStatusMissing, while an object that lacks an interface gives an exception naming it. The
// stranger fails at ILayoutElement; the bare element gets past that and fails at
// IComplexLayoutable.
TEST_F(LayoutServiceTest, MissingElementsAndInterfacesAreRefused) {
    auto* notElement = new XNotAnElement;
    TempRef<IVLUnknown> stranger(static_cast<ICObject*>(notElement));
    auto* bare = new XElementOnly;
    TempRef<IVLUnknown> elementOnly(static_cast<Sorvex::ILayoutElement*>(bare));
    TempRef<ILayoutSession> session = NewSession();
    EXPECT_ERROR_STATUS(session->AcquireRootInfo(), kStatusMissing);
    EXPECT_ERROR_STATUS(session->LayoutRootInPlace(), kStatusMissing);
    EXPECT_ERROR_STATUS(session->SetRoot(nullptr), kStatusMissing);
    EXPECT_ERROR_STATUS(session->AcquireInfo(nullptr), kStatusMissing);
    EXPECT_ERROR_STATUS(service->DesiredSize(nullptr), kStatusMissing);
    EXPECT_ERROR_STATUS(service->Relayout(nullptr), kStatusMissing);
    EXPECT_ERROR_STATUS(
        service->CalcDesires(elementOnly.Get(), 1, 0, 1, 0, 0, nullptr, false, nullptr),
        kStatusMissing);
    EXPECT_MISSING_INTERFACE(session->AcquireInfo(stranger.Get()), Sorvex::IID_ILayoutElement);
    EXPECT_MISSING_INTERFACE(session->AcquireInfo(elementOnly.Get()),
                             Sorvex::IID_IComplexLayoutable);
    EXPECT_MISSING_INTERFACE(service->DesiredSize(stranger.Get()), Sorvex::IID_ILayoutElement);

    auto* leaf = new XLeafElement;
    TempRef<IVLUnknown> held(static_cast<Sorvex::ILayoutElement*>(leaf));
    TempRef<ILayoutInfo> info(session->AcquireInfo(held.Get()));
    EXPECT_ERROR_STATUS(info->GetInitialFrame(nullptr), kStatusMissing);
    EXPECT_ERROR_STATUS(info->GetNewFrame(nullptr), kStatusMissing);
    // The session is still alive here, so a map entry left over from the failed AcquireInfo would
    // show as a higher count.
    EXPECT_EQ(bare->Count(), 1); // nothing kept of the refused element
    EXPECT_EQ(leaf->Count(), 4); // ours, the map key's and the info's two
}

// The leaf's failure status must reach the caller unchanged, both through the box that measures it
// and from the leaf's own info. The counts then show that the temporary sessions released what
// they held although an exception ended them.
TEST_F(LayoutServiceTest, FailuresOfElementsPassThroughAndNothingIsKept) {
    constexpr int32_t kFailure = ErrorStatus(0x7E, 5);
    auto* box = new XBoxElement;
    TempRef<IVLUnknown> root(static_cast<Sorvex::ILayoutElement*>(box));
    auto* leaf = new XLeafElement;
    leaf->failWith = kFailure;
    box->Add(static_cast<Sorvex::ILayoutElement*>(leaf));
    EXPECT_ERROR_STATUS(service->DesiredSize(root.Get()), kFailure);
    EXPECT_ERROR_STATUS(service->Relayout(root.Get()), kFailure);
    EXPECT_EQ(box->Count(), 1);
    EXPECT_EQ(leaf->Count(), 2); // ours and the box's

    // A failed computation is asked for again.
    TempRef<ILayoutSession> session = NewSession();
    TempRef<ILayoutInfo> info(session->AcquireInfo(static_cast<Sorvex::ILayoutElement*>(leaf)));
    TLayoutPoint p{};
    EXPECT_ERROR_STATUS(info->GetMinimalSize(&p), kFailure);
    // The failed attempt must not be stored as an answer: with the failure switched off, the same
    // info asks again and returns the new minimum with no change of constraints.
    leaf->failWith = 0;
    leaf->minimal = TLayoutPoint{1, 2};
    EXPECT_TRUE(info->GetMinimalSize(&p));
    ExpectPoint(p, 1, 2);
    // Unlike the leaves in other tests, this one kept its reference from `new` after Add, so it is
    // released by hand for TearDown to find no live element.
    leaf->Release();
}

TEST_F(LayoutServiceTest, AnInfoKeptBeyondItsSessionDoesNoHarm) {
    auto* child = new XBoxElement({0, 0, 10, 10});
    TempRef<IVLUnknown> held(static_cast<Sorvex::ILayoutElement*>(child));
    TempRef<ILayoutSession> session = NewSession();
    TempRef<ILayoutInfo> info(session->AcquireInfo(held.Get()));
    // Reset answers 0, the count left after the release: the info does not keep its session alive.
    // The calls that follow must therefore manage without one.
    EXPECT_EQ(session.Reset(), 0);
    info->SetNewFrame({0, 0, 20, 20});
    info->NeedsLayout();
    TLayoutFrame f{};
    // The new frame is stored in the info itself, so it can still be read back although no session
    // will ever apply it.
    EXPECT_TRUE(info->GetNewFrame(&f));
    TLayoutPoint p{};
    EXPECT_ERROR_STATUS(info->GetMinimalSize(&p), kStatusMissing); // the box needs a session
    info.Clear();
    // With the session and the info both gone, the test's own reference is the last one, so the
    // calls made after the session's end kept nothing.
    EXPECT_EQ(child->Count(), 1);
}

} // namespace
