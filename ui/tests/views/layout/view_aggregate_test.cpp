// A view in an aggregate: the references held so far count on the aggregate, the view keeps
// its identity and its interfaces, and its part in the negotiations decides which part
// measures it: another part's measuring interface is wrapped so that the view's fixed axes
// still hold.
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/layout/layout_interfaces.h"
#include "core/services/aggregate.h"
#include "core/tests/kernel_fixture.h"
#include "ui/views/layout/layout.h"
#include "ui/views/layout/layout_wrappers.h"
#include "ui/views/layout/layouter.h"
#include "ui/tests/views/layout/recording_results.h"
#include "ui/views/view.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Sorvex::TLayoutFrame;
using Sorvex::TLayoutPoint;

constexpr Fixed FA(int v) {
    return static_cast<Fixed>(v * 65536);
}

// One request a measuring part was asked.
struct TAsked {
    int8_t kindH;
    float sizeH;
    int8_t kindV;
    float sizeV;
    bool operator==(const TAsked&) const = default;
};

// A size within the request: exact and preferred take the value, at most at most `natural`,
// at least at least `natural`, free takes `natural`.
float Answer(int8_t kind, float size, float natural) {
    switch (kind) {
    case Sorvex::kLayoutExactly:
    case kLayoutPreferredConstraint:
        return size;
    case Sorvex::kLayoutAtMost:
        return std::min(size, natural);
    case Sorvex::kLayoutAtLeast:
        return std::max(size, natural);
    default:
        return natural;
    }
}

// Another part of a view's aggregate that measures the view, simply or within a session:
// it notes each request and answers a size within it, from its own natural size.
class XSimplePart final
    : public Sorvex::XAggregatable<Sorvex::TInterfaceList<Sorvex::ISimpleLayoutable>> {
public:
    using XAggregatable::XAggregatable;
    void CalcDesires(int8_t kindH, float sizeH, int8_t kindV, float sizeV, uint32_t,
                     Sorvex::IAxisConstraints*, bool, Sorvex::ILayoutResults* results) override {
        asked.push_back({kindH, sizeH, kindV, sizeV});
        results->SetMinimalSize({Answer(kindH, sizeH, natural.x), Answer(kindV, sizeV, natural.y)});
    }
    std::vector<TAsked> asked;
    TLayoutPoint natural{70, 80};
};

class XComplexPart final
    : public Sorvex::XAggregatable<Sorvex::TInterfaceList<Sorvex::IComplexLayoutable>> {
public:
    using XAggregatable::XAggregatable;
    bool IsLayoutValid() override { return true; }
    void CalcDesires(int8_t kindH, float sizeH, int8_t kindV, float sizeV, uint32_t,
                     Sorvex::IAxisConstraints*, bool, Sorvex::ILayoutSession*,
                     Sorvex::ILayoutResults* results) override {
        asked.push_back({kindH, sizeH, kindV, sizeV});
        results->SetMinimalSize({Answer(kindH, sizeH, natural.x), Answer(kindV, sizeV, natural.y)});
    }
    void Layout(const TLayoutPoint& size, uint32_t, Sorvex::IAxisConstraints*, IVLUnknown*,
                Sorvex::ILayoutSession*) override {
        laidOut.push_back(size);
    }
    ~XComplexPart() override { ++sGone; }
    std::vector<TAsked> asked;
    std::vector<TLayoutPoint> laidOut;
    TLayoutPoint natural{70, 80};
    static inline int sGone = 0;
};

// A layout that measures and places its view itself: it joins the view's aggregate as a part.
class CMeasuringLayout : public CLayout {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == Sorvex::IID_IComplexLayoutable)
            return Sorvex::CreateAggregatable<XComplexPart>(nullptr, iid);
        return CLayout::AcquireInterface(iid);
    }
    void AddToAggregate(IVLUnknown* aggregate) override {
        TempRef<Sorvex::IAggregate> joined(aggregate, Sorvex::IID_IAggregate);
        part = new XComplexPart(aggregate);
        joined->AddMember(part->InnerUnknown());
        aggregate->Release(); // the part's creation reference, which counts on the aggregate now
    }
    void LayoutSelf(CView*, TLayoutPB*) override {}
    XComplexPart* part = nullptr;
};

// A part with a layout element of its own.
class XElementPart final
    : public Sorvex::XAggregatable<Sorvex::TInterfaceList<Sorvex::ILayoutElement>> {
public:
    using XAggregatable::XAggregatable;
    TLayoutFrame GetFrame() override { return {1, 2, 3, 4}; }
    void SetFrame(const TLayoutFrame&) override {}
    TLayoutPoint TransformSize(const TLayoutPoint& size, bool) override { return size; }
    float TransformCoordinate(float value, int32_t, bool) override { return value; }
};

// A session whose element of the view tells the last size its results heard.
class TElementInfo final : public Sorvex::ILayoutInfo {
public:
    explicit TElementInfo(const TRecordingResults* r) : results(r) {}
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return 2; }
    int32_t Release() override { return 1; }
    void SetConstraints(int8_t, float, int8_t, float, uint32_t) override {}
    int32_t SetAxisValues(int32_t, int32_t v) override { return v; }
    void SetAxisConstraints(Sorvex::IAxisConstraints*) override {}
    void SetExtra(uint32_t) override {}
    void SetRounding(ERounding) override {}
    ERounding GetRounding() override { return kRoundNone; }
    bool GetMinimalSize(TLayoutPoint* out) override {
        if (results->minimal.empty()) return false;
        *out = results->minimal.back();
        return true;
    }
    bool GetMaximalSize(TLayoutPoint*) override { return false; }
    bool GetBaseline(float*) override { return false; }
    bool GetRectA(TLayoutFrame*) override { return false; }
    bool GetRectB(TLayoutFrame*) override { return false; }
    uint32_t GetUserValue() override { return 0; }
    bool GetExtraFlag() override { return false; }
    double GetExtraValueA() override { return 0; }
    double GetExtraValueB() override { return 0; }
    void SetNewFrame(const TLayoutFrame&) override {}
    void SetExtraFrame(const TLayoutFrame&) override {}
    void GetInitialFrame(TLayoutFrame*) override {}
    bool GetNewFrame(TLayoutFrame*) override { return false; }
    double GetExtraValueC() override { return 0; }
    void NeedsLayout() override {}
    const TRecordingResults* results;
};

class TSession final : public Sorvex::ILayoutSession {
public:
    TSession(const TRecordingResults* results, IVLUnknown* viewIdentity)
        : info(results), view(viewIdentity) {}
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return 2; }
    int32_t Release() override { return 1; }
    void SetRoot(IVLUnknown*) override {}
    void LayoutRoot(const TLayoutPoint&) override {}
    void LayoutRootInPlace() override {}
    Sorvex::ILayoutInfo* AcquireRootInfo() override { return nullptr; }
    Sorvex::ILayoutInfo* AcquireInfo(IVLUnknown* element) override {
        TempRef<IVLUnknown> identity(element->AcquireInterface(IID_IVLUnknown));
        return identity.Get() == view ? &info : nullptr;
    }
    void Finish() override {}
    void SetExtra(uint32_t) override {}
    TElementInfo info;
    IVLUnknown* view;
};

class ViewAggregateTest : public KernelTest {
protected:
    // A view of 30 by 40 with the flags, the first member of its aggregate.
    void MakeView(uint16_t flags) {
        view = new CView;
        view->SetViewFlags(flags, true);
        view->SetSizeDirect({FA(30), FA(40)});
        IVLUnknown* answer = view->AcquireAggregation(Sorvex::IID_IAggregate);
        ASSERT_NE(answer, nullptr);
        aggregate = static_cast<Sorvex::XAggregate*>(static_cast<Sorvex::IAggregate*>(answer));
        ASSERT_EQ(static_cast<IVLUnknown*>(aggregate->Unknown()), view->Aggregate());
        aggregate->Release();
    }
    // Adds a new part; the caller's count is as it was.
    template <class X>
    X* AddPart() {
        auto* part = new X(aggregate->Unknown());
        aggregate->AddMember(part->InnerUnknown());
        aggregate->Release();
        return part;
    }
    template <class I>
    TempRef<I> Ask(const TGUID& iid) {
        return TempRef<I>(static_cast<I*>(view->AcquireInterface(iid)));
    }
    // The view's own answer, as if it had no aggregate.
    IVLUnknown* Own(const TGUID& iid) {
        IVLUnknown* own = view->DoAcquireInterface(iid, nullptr);
        if (own) own->Release();
        return own;
    }

    CView* view = nullptr;
    Sorvex::XAggregate* aggregate = nullptr;
};

TEST_F(ViewAggregateTest, TheViewCountsOnItsAggregateAndKeepsItsInterfaces) {
    view = new CView;
    view->AddRef(); // two references before the aggregate
    IVLUnknown* answer = view->AcquireAggregation(Sorvex::IID_IAggregate);
    ASSERT_NE(answer, nullptr);
    aggregate = static_cast<Sorvex::XAggregate*>(static_cast<Sorvex::IAggregate*>(answer));
    EXPECT_EQ(aggregate->RefCount(), 3); // the two earlier ones and the answer
    EXPECT_EQ(view->RefCount(), 1);      // the aggregate's hold
    view->AddRef();
    EXPECT_EQ(aggregate->RefCount(), 4);
    view->Release();
    // One identity, and the view's own interfaces through it.
    TempRef<IVLUnknown> identity(view->AcquireInterface(IID_IVLUnknown));
    EXPECT_EQ(identity.Get(), aggregate->Unknown());
    for (const TGUID* iid : {&Sorvex::IID_IComplexLayoutable, &Sorvex::IID_ILayoutClient,
                             &Sorvex::IID_ILayoutPostProcess, &Sorvex::IID_ILayoutElement}) {
        TempRef<IVLUnknown> found(view->AcquireInterface(*iid));
        EXPECT_EQ(found.Get(), Own(*iid));
        TempRef<IVLUnknown> back(found->AcquireInterface(IID_IVLUnknown));
        EXPECT_EQ(back.Get(), aggregate->Unknown());
    }
    TempRef<ICObject> object(static_cast<ICObject*>(view->AcquireInterface(IID_ICObject)));
    ASSERT_TRUE(object);
    EXPECT_EQ(object->BaseObject(), view);
    // Another part's element stands before the view's.
    AddPart<XElementPart>();
    TempRef<Sorvex::ILayoutElement> element =
        Ask<Sorvex::ILayoutElement>(Sorvex::IID_ILayoutElement);
    ASSERT_TRUE(element);
    EXPECT_NE(static_cast<IVLUnknown*>(element.Get()), Own(Sorvex::IID_ILayoutElement));
    const TLayoutFrame frame = element->GetFrame();
    EXPECT_EQ(frame.x0, 1);
    EXPECT_EQ(frame.y1, 4);
    element.Clear();
    object.Clear();
    identity.Clear();
    // The last references go: the aggregate, its parts and the view with it (the sanitizer
    // build reports whatever stays).
    view->ZombieHold();
    view->Release();
    view->Release();
    EXPECT_NE(CObject::TestZombie(view), nullptr);
    answer->Release();
    EXPECT_EQ(CObject::TestZombie(view), nullptr);
    CObject::ZombieFree(view);
}

TEST_F(ViewAggregateTest, AnotherPartsSimpleMeasuringKeepsTheFixedAxes) {
    struct TCase {
        uint16_t flags;
        bool wrapped;
        TAsked asked;          // what the part is asked for a free request of 100 by 100
        TLayoutPoint answered; // what the caller hears
    } const cases[] = {
        {kViewFlexibleHeight,
         true,
         {Sorvex::kLayoutExactly, 30, Sorvex::kLayoutFree, 100},
         {30, 80}},
        {kViewFlexibleWidth,
         true,
         {Sorvex::kLayoutFree, 100, Sorvex::kLayoutExactly, 40},
         {70, 40}},
        {kViewFlexibleWidth | kViewFlexibleHeight,
         false,
         {Sorvex::kLayoutFree, 100, Sorvex::kLayoutFree, 100},
         {70, 80}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.flags);
        MakeView(c.flags);
        XSimplePart* part = AddPart<XSimplePart>();
        TempRef<Sorvex::ISimpleLayoutable> simple =
            Ask<Sorvex::ISimpleLayoutable>(Sorvex::IID_ISimpleLayoutable);
        ASSERT_TRUE(simple);
        EXPECT_EQ(simple.Get() != static_cast<Sorvex::ISimpleLayoutable*>(part), c.wrapped);
        TRecordingResults results;
        simple->CalcDesires(Sorvex::kLayoutFree, 100, Sorvex::kLayoutFree, 100, 0, nullptr, false,
                            &results);
        EXPECT_EQ(part->asked, std::vector<TAsked>{c.asked});
        ASSERT_EQ(results.minimal.size(), 1u);
        EXPECT_EQ(results.minimal[0], c.answered);
        // The answer is remembered: the same wrapper again.
        TempRef<Sorvex::ISimpleLayoutable> again =
            Ask<Sorvex::ISimpleLayoutable>(Sorvex::IID_ISimpleLayoutable);
        EXPECT_EQ(again.Get(), simple.Get());
        simple.Clear();
        view->ZombieHold();
        view->Release();
        EXPECT_NE(CObject::TestZombie(view), nullptr); // the wrapper still holds the aggregate
        again.Clear(); // the view, its aggregate, the part and the wrapper go
        EXPECT_EQ(CObject::TestZombie(view), nullptr);
        CObject::ZombieFree(view);
    }
}

TEST_F(ViewAggregateTest, AViewFixedOnBothAxesAnswersItsSizeWithoutAskingThePart) {
    MakeView(0);
    XSimplePart* part = AddPart<XSimplePart>();
    TempRef<Sorvex::ISimpleLayoutable> simple =
        Ask<Sorvex::ISimpleLayoutable>(Sorvex::IID_ISimpleLayoutable);
    ASSERT_TRUE(simple);
    TRecordingResults results;
    simple->CalcDesires(Sorvex::kLayoutAtMost, 10, Sorvex::kLayoutFree, 100, 0, nullptr, false,
                        &results);
    EXPECT_TRUE(part->asked.empty());
    EXPECT_EQ(results.minimal, (std::vector<TLayoutPoint>{TLayoutPoint{30, 40}}));
    EXPECT_EQ(results.maximal, (std::vector<TLayoutPoint>{TLayoutPoint{30, 40}}));
    // A request that lets the width vary asks the part for it.
    simple->CalcDesires(Sorvex::kLayoutAtMost, 10, Sorvex::kLayoutFree, 100, kLayoutPBVaryWidth,
                        nullptr, false, &results);
    const std::vector<TAsked> widthOnly{{Sorvex::kLayoutAtMost, 10, Sorvex::kLayoutExactly, 40}};
    EXPECT_EQ(part->asked, widthOnly);
    EXPECT_EQ(results.minimal.back(), (TLayoutPoint{10, 40}));
    simple.Clear();
    view->Release();
}

TEST_F(ViewAggregateTest, AnotherPartsComplexMeasuringAsksFixedAxesAsPreferred) {
    // A view flexible in both axes leaves the measuring to the part, unwrapped.
    MakeView(kViewFlexibleWidth | kViewFlexibleHeight);
    XComplexPart* free = AddPart<XComplexPart>();
    TempRef<Sorvex::IComplexLayoutable> complex =
        Ask<Sorvex::IComplexLayoutable>(Sorvex::IID_IComplexLayoutable);
    EXPECT_EQ(complex.Get(), static_cast<Sorvex::IComplexLayoutable*>(free));
    complex.Clear();
    view->Release();

    struct TCase {
        const char* name;
        int8_t kindH;
        float sizeH;
        std::vector<TAsked> asked;
        TLayoutPoint answered;
    } const cases[] = {
        // Free: preferred at the current width, once.
        {"free",
         Sorvex::kLayoutFree,
         100,
         {{kLayoutPreferredConstraint, 30, Sorvex::kLayoutFree, 100}},
         {30, 80}},
        // At most 50: the current 30 keeps within it.
        {"at most, kept",
         Sorvex::kLayoutAtMost,
         50,
         {{kLayoutPreferredConstraint, 30, Sorvex::kLayoutFree, 100}},
         {30, 80}},
        // At most 20: 30 is too wide, so the width is asked again as at most 20.
        {"at most, broken",
         Sorvex::kLayoutAtMost,
         20,
         {{kLayoutPreferredConstraint, 30, Sorvex::kLayoutFree, 100},
          {Sorvex::kLayoutAtMost, 20, Sorvex::kLayoutFree, 100}},
         {20, 80}},
        // At least 60: 30 is too narrow.
        {"at least, broken",
         Sorvex::kLayoutAtLeast,
         60,
         {{kLayoutPreferredConstraint, 30, Sorvex::kLayoutFree, 100},
          {Sorvex::kLayoutAtLeast, 60, Sorvex::kLayoutFree, 100}},
         {70, 80}},
        // Exact stays as asked.
        {"exact",
         Sorvex::kLayoutExactly,
         55,
         {{Sorvex::kLayoutExactly, 55, Sorvex::kLayoutFree, 100}},
         {55, 80}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        MakeView(kViewFlexibleHeight);
        XComplexPart* part = AddPart<XComplexPart>();
        complex = Ask<Sorvex::IComplexLayoutable>(Sorvex::IID_IComplexLayoutable);
        ASSERT_TRUE(complex);
        EXPECT_NE(complex.Get(), static_cast<Sorvex::IComplexLayoutable*>(part));
        EXPECT_NE(static_cast<IVLUnknown*>(complex.Get()), Own(Sorvex::IID_IComplexLayoutable));
        TRecordingResults results;
        TSession session(&results, aggregate->Unknown());
        complex->CalcDesires(c.kindH, c.sizeH, Sorvex::kLayoutFree, 100, 0, nullptr, false,
                             &session, &results);
        EXPECT_EQ(part->asked, c.asked);
        EXPECT_EQ(results.minimal.back(), c.answered);
        // Layout and validity pass on.
        complex->Layout({30, 45}, 0, nullptr, nullptr, &session);
        EXPECT_EQ(part->laidOut, (std::vector<TLayoutPoint>{TLayoutPoint{30, 45}}));
        EXPECT_TRUE(complex->IsLayoutValid());
        view->ZombieHold();
        view->Release();
        complex.Clear();
        EXPECT_EQ(CObject::TestZombie(view), nullptr);
        CObject::ZombieFree(view);
    }
}

TEST_F(ViewAggregateTest, ALayoutThatMeasuresTheViewJoinsItsAggregate) {
    view = new CView;
    view->SetViewFlags(kViewFlexibleHeight, true);
    view->SetSizeDirect({FA(30), FA(40)});
    auto* layout = new CMeasuringLayout;
    view->SetLayout(layout);
    const int goneBefore = XComplexPart::sGone;
    EXPECT_EQ(view->Layout(), nullptr); // not held: a part of the aggregate
    EXPECT_TRUE(view->StateB() & CView::kStateBLayoutAggregated);
    EXPECT_TRUE(view->DoesLayout());
    ASSERT_NE(view->Aggregate(), nullptr);
    ASSERT_NE(layout->part, nullptr);
    TempRef<Sorvex::IComplexLayoutable> complex =
        Ask<Sorvex::IComplexLayoutable>(Sorvex::IID_IComplexLayoutable);
    ASSERT_TRUE(complex);
    TRecordingResults results;
    TSession session(&results, view->Aggregate());
    complex->CalcDesires(Sorvex::kLayoutFree, 100, Sorvex::kLayoutFree, 100, 0, nullptr, false,
                         &session, &results);
    const std::vector<TAsked> preferredWidth{
        {kLayoutPreferredConstraint, 30, Sorvex::kLayoutFree, 100}};
    EXPECT_EQ(layout->part->asked, preferredWidth);
    complex.Clear();

    // Without a layout the part leaves the aggregate and the view measures itself again.
    view->SetLayout(nullptr);
    EXPECT_EQ(XComplexPart::sGone, goneBefore + 1);
    EXPECT_FALSE(view->StateB() & CView::kStateBLayoutAggregated);
    EXPECT_FALSE(view->DoesLayout());
    complex = Ask<Sorvex::IComplexLayoutable>(Sorvex::IID_IComplexLayoutable);
    EXPECT_EQ(static_cast<IVLUnknown*>(complex.Get()), Own(Sorvex::IID_IComplexLayoutable));
    complex.Clear();
    view->ZombieHold();
    view->Release();
    EXPECT_EQ(CObject::TestZombie(view), nullptr);
    CObject::ZombieFree(view);
    layout->Release();
}

} // namespace
