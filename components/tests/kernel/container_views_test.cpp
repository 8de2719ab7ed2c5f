// Finding the best view of a component through the containers above it (front windows first,
// the earlier of two equal views kept, a fully visible view in the front window ending the
// search) and bringing a shape into view with the shape mapped through each host.
#include "components/kernel/container_views.h"
#include "components/kernel/cont_tree_iter.h"
#include "components/tests/host_messages.h"
#include "components/tests/tenant_host.h"
#include "components/kernel/containers.h"
#include "core/kernel/object_snapshot_iterator.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/iterator.h"
#include "core/kernel/message.h"
#include "core/kernel/value_list.h"
#include "core/persistence/cluster_item.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/application/actors/actor.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace container_views_test {

// A view of a component: its window, whether it scrolls, whether it lies in a pane switched
// off, and the shape it was asked to scroll into view.
class CFakeView : public CActor {
public:
    static TClass sClass;
    static void RegisterClass() {
        host_messages::EnterHandler(&sClass, kMsgScrollIntoView, &ScrollIntoView);
    }
    TClass* Class() const override { return &sClass; }
    CFakeView(CObject* window_, bool scroller_)
        : CActor(nullptr), window(window_), scroller(scroller_) {}
    bool HasFeature(uint32_t feature) override {
        return (feature == kFeatureScroller && scroller) || CActor::HasFeature(feature);
    }
    // Copies the points out, since the element is only held until the handler returns. Each
    // polygon replaces the one before, and a message without one leaves the recorded points as
    // they were.
    static uintptr_t ScrollIntoView(CObject* self, TMessage* message) {
        auto* view = static_cast<CFakeView*>(self);
        TempRef<TValue> polygon(message->LookupElement(kElemScrollPolygon));
        if (polygon) {
            // A polygon record: the count, then the points.
            const auto* shape = reinterpret_cast<const TPolygon*>(polygon->payload);
            view->scrolled.assign(shape->points, shape->points + shape->count);
        }
        return 0;
    }
    // The fake windowOf call answers with this; a null window leaves the view out of the search.
    CObject* window;
    bool scroller;
    // A view switched off can still be found, but it does not count as fully visible and yields to
    // an equal one that is.
    bool switchedOff = false;
    std::vector<TPoint> scrolled;
};
TClass CFakeView::sClass(ClassId(0xF3731), kCActorClassTag, 0, &CFakeView::RegisterClass);

// Shared by all hosts, so it shows the order of mappings across them; SetUp clears it for each
// test.
std::vector<std::string> gMappings;

// A host with views that shifts points by its own offset in and out of its containers.
class CViewedHost : public tenant_host::CTestHost {
public:
    static TClass sClass;
    static void RegisterClass() {
        gClassList->RegisterClass(&sClass, 0, sizeof(CViewedHost), nullptr);
        host_messages::EnterHandler(&sClass, kMsgGetExtend, &Extent);
    }
    // Every container of the host is 5.0 by 3.0.
    static uintptr_t Extent(CObject*, TMessage* message) {
        TempRef<TValue> out(message->LookupElement(kElemContExtent));
        // Writes into the element the sender supplied. Coordinates have 16 fraction bits, so 5.0
        // is 5 * 0x10000 = 0x50000.
        if (out) *reinterpret_cast<TPoint*>(out->payload) = TPoint(0x50000, 0x30000);
        return 0;
    }
    TClass* Class() const override { return &sClass; }
    CViewedHost(const CObject* owner, const char* name_) : CTestHost(owner, name_) {}
    TIterator* GetViewsIterator(const TValue*, uint32_t kind) override {
        // Counted before the kind is looked at, so a count of 0 proves that the host was not asked
        // at all.
        ++viewAsks;
        return kind == kViewsIteratorTag ? new TObjectSnapshotIterator(views) : nullptr;
    }
    // Going in shifts x and going out shifts y, so the axis of a result tells which mappings were
    // applied and the amount tells by which hosts.
    void TransformForContainer(const TValue*, TPoint* points, int count, bool) override {
        gMappings.push_back(name + " in");
        for (int i = 0; i < count; ++i)
            points[i].x += offset;
    }
    bool TransformForTenant(const TValue*, TPoint* points, int count, bool, TToken*) override {
        gMappings.push_back(name + " out");
        for (int i = 0; i < count; ++i)
            points[i].y += offset;
        return true;
    }
    std::vector<CObject*> views;
    int viewAsks = 0;
    // With 0 the points pass unchanged, though the call is still logged.
    Fixed offset = 0;
};
TClass CViewedHost::sClass(0x7E6D842, 0x7E6A842, 1, &CViewedHost::RegisterClass);

// The position in this list is the rank that the search compares: 0 is the front window, and a
// lower rank wins.
std::vector<CObject*> gWindows; // front first

// Answers the search's questions about views and windows from CFakeView and gWindows alone. Each
// view passed in must be a CFakeView, because the casts are unchecked.
TViewCalls FakeViewCalls() {
    TViewCalls calls;
    calls.windowOf = [](CObject* view) { return static_cast<CFakeView*>(view)->window; };
    calls.inSwitchedOffPane = [](CObject* view) {
        return static_cast<CFakeView*>(view)->switchedOff;
    };
    calls.superView = [](CObject*) -> CObject* { return nullptr; };
    calls.isWindow = [](CObject* object) {
        return std::find(gWindows.begin(), gWindows.end(), object) != gWindows.end();
    };
    calls.frontDocumentWindow = []() { return gWindows.empty() ? nullptr : gWindows.front(); };
    calls.nextDocumentWindow = [](CObject* window) -> CObject* {
        auto it = std::find(gWindows.begin(), gWindows.end(), window);
        // The test for a window not in the list has to come first, as stepping past end() is
        // undefined. Null after the last window ends a walk over the windows.
        return it == gWindows.end() || it + 1 == gWindows.end() ? nullptr : *(it + 1);
    };
    return calls;
}

class ContainerViewsTest : public KernelTest {
protected:
    // Three windows are made front to back, so View() takes an index from 0 to 2. The earlier view
    // calls are kept to be put back in TearDown.
    void SetUp() override {
        KernelTest::SetUp();
        before = SetViewCalls(FakeViewCalls());
        gMappings.clear();
        for (int i = 0; i < 3; ++i)
            gWindows.push_back(new CObject(nullptr));
        components = std::make_unique<tenant_host::TComponentStore>();
        page = components->Make<CViewedHost>("page");
        drawing = components->Make<CViewedHost>("drawing");
        text = components->Make<CViewedHost>("text");
        components->Install(drawing, page);
        components->Install(text, drawing);
    }
    void TearDown() override {
        SetViewCalls(before);
        // Views go before the windows, since each view holds a bare pointer to its window.
        for (CObject* v : views)
            v->Release();
        for (CObject* w : gWindows)
            w->Release();
        gWindows.clear();
        components.reset();
        KernelTest::TearDown();
    }
    // Makes a view of the component in the given window. The fixture's list owns the reference
    // that TearDown releases; the component's list only borrows the pointer.
    CFakeView* View(CViewedHost* component, int window, bool scroller = false) {
        auto* view = new CFakeView(gWindows[static_cast<size_t>(window)], scroller);
        views.push_back(view);
        component->views.push_back(view);
        return view;
    }
    TViewCalls before;
    std::unique_ptr<tenant_host::TComponentStore> components;
    std::vector<CObject*> views;
    CViewedHost* page = nullptr;
    CViewedHost* drawing = nullptr;
    CViewedHost* text = nullptr;
};

// The walk meets the text's view of rank 2 first and goes on, because the page's view of rank 0 is
// better. The chain then runs from the page that has the view down to the text.
TEST_F(ContainerViewsTest, TheFrontmostViewIsFoundUpTheTreeAndTheChainLeadsToIt) {
    View(text, 2);
    CFakeView* onPage = View(page, 0);
    TValueList chain;
    TFindContainerInfo info;
    info.chain = &chain;
    TToken start(text, nullptr);
    EXPECT_TRUE(FindContainerChain(&info, &start));
    EXPECT_EQ(info.view, onPage);
    EXPECT_EQ(info.rank, 0);
    EXPECT_TRUE(info.fullyVisible);
    EXPECT_EQ(tenant_host::ChainObjects(chain), (std::vector<CObject*>{page, drawing, text}));
    // The info still holds rank 0 from the first search, and an equal view is no improvement. A
    // new search therefore needs a new TFindContainerInfo.
    EXPECT_FALSE(FindContainerChain(&info, &start)) << "nothing better the second time";
}

// Both views have rank 1, so the rank alone does not decide: the first one met stays unless it is
// not fully visible and the later one is.
TEST_F(ContainerViewsTest, OfTwoEqualViewsTheEarlierFullyVisibleOneIsKept) {
    CFakeView* first = View(text, 1);
    View(page, 1);
    TValueList chain;
    TFindContainerInfo info;
    info.chain = &chain;
    TToken start(text, nullptr);
    EXPECT_TRUE(FindContainerChain(&info, &start));
    EXPECT_EQ(info.view, first);
    EXPECT_EQ(tenant_host::ChainObjects(chain), (std::vector<CObject*>{text}));
    // One that is not fully visible gives way to an equal one that is.
    first->switchedOff = true;
    CFakeView* later = static_cast<CFakeView*>(page->views.back());
    TFindContainerInfo again;
    again.chain = &chain;
    EXPECT_TRUE(FindContainerChain(&again, &start));
    EXPECT_EQ(again.view, later);
    EXPECT_TRUE(again.fullyVisible);
}

// Nothing can beat rank 0 with full visibility, so the search stops at the text and the equal view
// on the page does not matter.
TEST_F(ContainerViewsTest, AFullyVisibleViewInTheFrontWindowEndsTheSearch) {
    CFakeView* front = View(text, 0);
    View(page, 0);
    TFindContainerInfo info;
    TValueList chain;
    info.chain = &chain;
    TToken start(text, nullptr);
    EXPECT_TRUE(FindContainerChain(&info, &start));
    EXPECT_EQ(info.view, front);
    EXPECT_EQ(page->viewAsks, 0) << "the page was never looked at";
}

// The rectangle enters the text's own mapping first and then leaves through each host between the
// text and the view. The page shows the view itself, so its offset of 4.0 must not appear in the
// result.
TEST_F(ContainerViewsTest, BringingIntoViewMapsTheShapeThroughEachHost) {
    CFakeView* onPage = View(page, 0);
    text->offset = 0x10000;
    drawing->offset = 0x20000;
    page->offset = 0x40000;
    TValueList chain;
    TFindContainerInfo info;
    info.chain = &chain;
    TToken start(text, nullptr);
    ASSERT_TRUE(FindContainerChain(&info, &start));
    const TRect rect(0, 0, 0x100000, 0x80000);
    CObject* reached = BringIntoView(&chain, nullptr, rect, false);
    EXPECT_EQ(reached, onPage);
    EXPECT_EQ(gMappings, (std::vector<std::string>{"text in", "text out", "drawing out"}));
    ASSERT_EQ(onPage->scrolled.size(), 4u);
    // Corner (0, 0) gets x + 1.0 from "text in", y + 1.0 from "text out" and y + 2.0 from "drawing
    // out", which gives (0x10000, 0x30000). The opposite corner (0x100000, 0x80000) moves by the
    // same amounts to (0x110000, 0xB0000).
    EXPECT_EQ(onPage->scrolled[0], TPoint(0x10000, 0x30000));
    EXPECT_EQ(onPage->scrolled[2], TPoint(0x110000, 0xB0000));
}

// The component's own view in window 1 is taken while it is the only one; a view on the page in
// window 0 then outranks it.
TEST_F(ContainerViewsTest, FindingTheViewOfAComponentLooksAtItsOwnViewsThenItsContainers) {
    CFakeView* own = View(text, 1);
    TValueList chain;
    TFindContainerInfo info;
    info.chain = &chain;
    info.preferred = text;
    EXPECT_TRUE(FindContainer(text->Containers(), &info, 0));
    EXPECT_EQ(info.view, own);
    EXPECT_TRUE(info.ownView);
    CFakeView* onPage = View(page, 0);
    TFindContainerInfo better;
    better.chain = &chain;
    better.preferred = text;
    EXPECT_TRUE(FindContainer(text->Containers(), &better, 0));
    EXPECT_EQ(better.view, onPage);
    EXPECT_FALSE(better.ownView);
    // Slots count from 1. The chain starts at the page and stops at the drawing, the container in
    // that slot; the text itself is not part of it.
    EXPECT_EQ(better.slot, 1);
    EXPECT_EQ(better.pipeIndex, 0);
    EXPECT_EQ(tenant_host::ChainObjects(chain), (std::vector<CObject*>{page, drawing}));
}

// What the view search's callbacks were given, and what they answer.
struct TAcquireLog {
    std::vector<int32_t> shapeSlots; // the slots whose shape was asked
    std::vector<CObject*> fronted;   // windows brought to the front
    // The filter's answer for slot 0, the component as a whole; other slots are accepted whatever
    // this says.
    bool acceptWhole = true;
    // When false the shape is declined, and the extent of the container is scrolled to instead.
    bool giveShape = true;
};
TAcquireLog gAcquire;

// The value 7 comes from Acquire() and must arrive here unchanged.
bool AcquireFilter(int32_t slot, int16_t, const TPipeElement*, CObject*, uint32_t data) {
    EXPECT_EQ(data, 7u);
    return slot != 0 || gAcquire.acceptWhole;
}

// Notes the slot before it may decline, so the log also shows requests that got no shape.
bool AcquireShape(int32_t slot, int16_t, const TPipeElement*, CObject*, uint32_t data,
                  TPoint shape[4]) {
    EXPECT_EQ(data, 7u);
    gAcquire.shapeSlots.push_back(slot);
    if (!gAcquire.giveShape) return false;
    // Four distinct points, (1.0, 2.0) up to (4.0, 8.0), so a test can recognise the last one as
    // (0x40000, 0x80000).
    for (int i = 0; i < 4; ++i)
        shape[i] = TPoint(0x10000 * (i + 1), 0x20000 * (i + 1));
    return true;
}

class AcquireViewTest : public ContainerViewsTest {
protected:
    void SetUp() override {
        ContainerViewsTest::SetUp();
        // The log is global and would otherwise carry answers and entries over from the test
        // before.
        gAcquire = TAcquireLog();
        TViewCalls calls = FakeViewCalls();
        calls.makeFrontDocumentWindow = [](CObject* window) { gAcquire.fronted.push_back(window); };
        SetViewCalls(calls); // the fixture puts back what was there before it
    }
    // Asks the component for a view with the two callbacks above and 7 as their data, and keeps
    // what comes back referenced in held.
    CObject* Acquire(CViewedHost* component, bool front, TToken* container, CObject* window) {
        CObject* view = component->AcquireView(&AcquireFilter, nullptr, &AcquireShape, nullptr, 7,
                                               front, container, window);
        if (view) held.emplace_back(view); // the answer carries a reference
        return view;
    }
    std::vector<TempRef<CObject>> held;
};

// A given window restricts the choice: the view in window 1 is taken although the one in window 0
// is further in front. Without a window the frontmost view wins, and its window is brought to the
// front as asked.
TEST_F(AcquireViewTest, TheOwnViewInTheGivenWindowOrElseTheFrontmostOneIsTakenAndScrolled) {
    CFakeView* behind = View(text, 1);
    CFakeView* front = View(text, 0);
    EXPECT_EQ(Acquire(text, true, nullptr, gWindows[1]), behind) << "the window given wins";
    EXPECT_TRUE(gAcquire.fronted.empty()) << "a given window is not brought to the front";
    ASSERT_EQ(behind->scrolled.size(), 4u);
    EXPECT_EQ(behind->scrolled[3], TPoint(0x40000, 0x80000));
    EXPECT_EQ(gAcquire.shapeSlots, std::vector<int32_t>{0}) << "the shape of the whole";

    EXPECT_EQ(Acquire(text, true, nullptr, nullptr), front);
    EXPECT_EQ(gAcquire.fronted, std::vector<CObject*>{gWindows[0]});
    EXPECT_EQ(Acquire(text, false, nullptr, gWindows[2]), nullptr)
        << "no view in that window, and no host shows the text there";
}

// The page's view of rank 0 beats the text's own of rank 2, so the shape is asked for slot 1, the
// container, and not for slot 0.
TEST_F(AcquireViewTest, AHostsViewInAFrontWindowBeatsTheOwnViewAndTheSlotIsScrolledIntoIt) {
    CFakeView* own = View(text, 2);
    CFakeView* onPage = View(page, 0, true);
    gAcquire.giveShape = false; // the container's extent is brought into sight
    EXPECT_EQ(Acquire(text, false, nullptr, nullptr), onPage);
    EXPECT_EQ(gAcquire.shapeSlots, std::vector<int32_t>{1});
    TPoint extent;
    bool flag = false;
    text->Containers()->GetContainerExtend(1, &extent, &flag);
    ASSERT_EQ(onPage->scrolled.size(), 4u);
    EXPECT_EQ(onPage->scrolled[0], TPoint(0, 0));
    EXPECT_EQ(extent, TPoint(0x50000, 0x30000));
    // All offsets are 0 here, so the extent reaches the page unshifted: from (0, 0) to (5.0, 3.0).
    EXPECT_EQ(onPage->scrolled[2], extent);
    EXPECT_TRUE(own->scrolled.empty());

    // A component refused as a whole has only its containers' views.
    gAcquire.acceptWhole = false;
    // With its window gone the page's view drops out as well, and as the text's own views are
    // refused, nothing is left to take.
    onPage->window = nullptr;
    EXPECT_EQ(Acquire(text, false, nullptr, nullptr), nullptr);
}

// The token names the drawing, which has no view, so the way goes on up to the page. The text's
// view in the front window would win an open search, but a given container rules it out before the
// text is even asked.
TEST_F(AcquireViewTest, WithAContainerTokenTheViewAtTheEndOfItsChainIsTaken) {
    View(text, 0);
    CFakeView* onPage = View(page, 1, true);
    TToken slot(drawing, nullptr);
    EXPECT_EQ(Acquire(text, false, &slot, nullptr), onPage) << "the text's own views not asked";
    EXPECT_EQ(text->viewAsks, 0);
    EXPECT_EQ(onPage->scrolled.size(), 4u);
}

} // namespace container_views_test
