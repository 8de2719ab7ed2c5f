// The sub-view list of containers: its record, its walks while the list changes, moves, the
// notices of single changes, emptying, and changes made on other threads.
#include "ui/views/container.h"

#include "core/kernel/temp_ref.h"
#include "core/services/view_notification.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/tests/loom_fixture.h"
#include "ui/views/view_iterator.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Five sub-views a..e in a container.
struct TFiveViews {
    // The box and the vector each hold a reference to the views, so V still finds a view after the
    // box has let it go.
    TempRef<CContainer> box{new CContainer};
    std::vector<TempRef<CView>> views;
    TFiveViews() {
        for (int i = 0; i < 5; ++i) {
            views.emplace_back(new CView);
            views.back()->SetTag(static_cast<uint32_t>('a' + i));
            box->AddSubView(views.back().Get(), nullptr, 0);
        }
    }
    ~TFiveViews() { box->RemoveAllSubViews(false); }
    // Only 'a' to 'e' are valid letters. The lookup goes by creation order, not by the place in
    // the box, so moves do not change it.
    CView* V(char c) const { return views[static_cast<size_t>(c - 'a')].Get(); }
    // Indexes are counted from 1, so "abcde" means index 1 is a and index 5 is e.
    std::string Order() const {
        std::string s;
        for (int32_t i = 1; i <= box->SubViewCount(); ++i)
            s += static_cast<char>(box->Index2SubView(i)->Tag());
        return s;
    }
};

// A walk whose step hook may change the list after each view it returns.
std::string WalkWith(TFiveViews& t, uint16_t flags, CView* start,
                     const std::function<void(CView*)>& afterStep) {
    std::string seen;
    TViewIterator* it = t.box->SubViews(flags, start);
    // A container with no sub-views gives no iterator at all, which counts as an empty walk.
    if (!it) return seen;
    CView* v = nullptr;
    while (it->PlusPlus(&v)) {
        seen += static_cast<char>(v->Tag());
        afterStep(v);
    }
    EXPECT_FALSE(it->More());
    it->Release();
    return seen;
}

TEST(ContainerTest, TheRecordComesWithTheFirstSubViewAndGoesWithTheLast) {
    TempRef<CContainer> box(new CContainer);
    EXPECT_EQ(box->SubViews(0, nullptr), nullptr);
    EXPECT_EQ(box->SubViewRecord(), nullptr);
    TempRef<CView> a(new CView), b(new CView);
    box->AddSubView(a.Get(), nullptr, 0);
    // The second argument names the view to insert before; null, as one line up, puts the view at
    // the end.
    box->AddSubView(b.Get(), a.Get(), 0); // before a
    ASSERT_NE(box->SubViewRecord(), nullptr);
    EXPECT_EQ(box->Index2SubView(1), b.Get());
    EXPECT_EQ(box->SubView2Index(a.Get()), 2);
    EXPECT_EQ(box->Index2SubView(0), nullptr);
    EXPECT_EQ(box->Index2SubView(3), nullptr);
    EXPECT_EQ(a->RefCount(), 2);
    box->RemoveSubView(a.Get(), 0);
    box->RemoveSubView(a.Get(), 0); // no sub-view any more: ignored
    box->RemoveSubView(b.Get(), 0);
    EXPECT_EQ(box->SubViewRecord(), nullptr);
    EXPECT_EQ(box->SubViews(0, nullptr), nullptr);
    EXPECT_EQ(box->SubViewCount(), 0);
    EXPECT_EQ(a->RefCount(), 1);
    EXPECT_EQ(a->SuperView(), nullptr);
}

TEST(ContainerTest, WalksFollowTheListAsItChanges) {
    struct TCase {
        const char* name;
        uint16_t flags;
        char start; // 0: none; 'x': a view that is no sub-view
        // The tag of the view after which the change is made; '*' makes it after each view.
        char changeAfter;
        int change; // 0 nothing, 1 remove the view just returned, 2 add a view at the next place
        const char* seen;
        const char* order;
    };
    // When X is added forward after b, it goes in before c and is the next view met. Backward
    // after c, it goes in between b and c, so the walk reads e, d, c, X, b, a.
    const TCase cases[] = {
        {"plain forward", 0, 0, 0, 0, "abcde", "abcde"},
        {"plain backward", kSubViewsBackwards, 0, 0, 0, "edcba", "abcde"},
        {"from a sub-view", 0, 'c', 0, 0, "cde", "abcde"},
        {"backward from a sub-view", kSubViewsBackwards, 'c', 0, 0, "cba", "abcde"},
        {"from a stranger forward", 0, 'x', 0, 0, "abcde", "abcde"},
        {"from a stranger backward", kSubViewsBackwards, 'x', 0, 0, "edcba", "abcde"},
        {"removing the view returned", 0, 0, 'b', 1, "abcde", "acde"},
        {"removing each view returned", 0, 0, '*', 1, "abcde", ""},
        {"backward removing the view returned", kSubViewsBackwards, 0, 'd', 1, "edcba", "abce"},
        {"adding at the next place", 0, 0, 'b', 2, "abXcde", "abXcde"},
        {"backward adding above the next place", kSubViewsBackwards, 0, 'c', 2, "edcXba",
         "abXcde"},
    };
    TempRef<CView> stranger(new CView);
    for (const TCase& c : cases) {
        TFiveViews t;
        TempRef<CView> added(new CView);
        added->SetTag('X');
        // The stranger is in no box, and a walk told to start from it runs as if no start had been
        // given.
        CView* start = c.start == 'x' ? stranger.Get() : c.start ? t.V(c.start) : nullptr;
        const std::string seen = WalkWith(t, c.flags, start, [&](CView* v) {
            if (c.change == 0) return;
            if (c.changeAfter != '*' && static_cast<char>(v->Tag()) != c.changeAfter) return;
            if (c.change == 1) {
                t.box->RemoveSubView(v, 0);
            } else {
                // Forward the next view; backward the one just above the next (the one left).
                CView* before = c.flags & kSubViewsBackwards ? v : t.box->Index2SubView(
                                                                       t.box->SubView2Index(v) + 1);
                t.box->AddSubView(added.Get(), before, 0);
            }
        });
        EXPECT_EQ(seen, c.seen) << c.name;
        EXPECT_EQ(t.Order(), c.order) << c.name;
    }
}

TEST(ContainerTest, RemovingTheLastSubViewEndsTheWalkAndKeepsTheLastViewAlive) {
    TempRef<CContainer> box(new CContainer);
    auto* only = new CView;
    box->AddSubView(only, nullptr, 0);
    only->Release(); // the container holds it alone
    TViewIterator* it = box->SubViews(0, nullptr);
    ASSERT_NE(it, nullptr);
    CView* v = nullptr;
    ASSERT_TRUE(it->PlusPlus(&v));
    EXPECT_EQ(v, only);
    box->RemoveSubView(only, 0);
    EXPECT_EQ(box->SubViewRecord(), nullptr);
    // The walk holds the view it returned: still valid (AddressSanitizer would see otherwise).
    EXPECT_EQ(v->RefCount(), 1);
    EXPECT_EQ(v->SuperView(), nullptr);
    EXPECT_FALSE(it->More());
    // Going back to the start finds nothing, as the record the walk belonged to is gone.
    it->Reset();
    EXPECT_FALSE(it->More());
    // This step drops the walk's reference, the last one, so the view must not be used after it.
    EXPECT_FALSE(it->PlusPlus(&v)); // lets the view go
    EXPECT_FALSE(it->More());
    it->Release();
}

TEST(ContainerTest, SeveralLiveWalksLeaveTheRingInAnyOrder) {
    TFiveViews t;
    TViewIterator* first = t.box->SubViews(0, nullptr);
    TViewIterator* second = t.box->SubViews(kSubViewsBackwards, nullptr);
    TViewIterator* third = t.box->SubViews(0, t.V('d'));
    CView* v = nullptr;
    ASSERT_TRUE(second->PlusPlus(&v));
    second->Release(); // the middle one leaves first
    // The first walk has not stepped yet and stood before a; the removal moves its place on to b.
    t.box->RemoveSubView(t.V('a'), 0);
    ASSERT_TRUE(first->PlusPlus(&v));
    EXPECT_EQ(v, t.V('b'));
    ASSERT_TRUE(third->PlusPlus(&v));
    EXPECT_EQ(v, t.V('d'));
    first->Release();
    t.box->RemoveAllSubViews(false); // the last walk ends with the record
    EXPECT_FALSE(third->More());
    third->Release();
}

TEST(ContainerTest, MoveSubViewPlacesTheViewBeforeTheIndex) {
    struct TCase {
        char view;
        int32_t index;
        const char* order;
    };
    // The index counts places before the move, so a to 3 goes in front of c and gives bacde. An
    // index below 1 or past the end means the end; c to 3 or 4 puts it in front of itself or of d,
    // where it already stands.
    const TCase cases[] = {
        {'b', 0, "acdeb"},  {'b', 10, "acdeb"}, {'d', 1, "dabce"}, {'c', 3, "abcde"},
        {'c', 4, "abcde"},  {'a', 3, "bacde"},  {'e', 2, "aebcd"}, {'a', -2, "bcdea"},
    };
    for (const TCase& c : cases) {
        TFiveViews t;
        t.box->MoveSubView(t.V(c.view), c.index);
        EXPECT_EQ(t.Order(), c.order) << c.view << " to " << c.index;
    }
    TFiveViews t;
    TempRef<CView> stranger(new CView);
    t.box->MoveSubView(stranger.Get(), 1);
    EXPECT_EQ(t.Order(), "abcde");
    // The front is the end of the list, so a goes from first to last.
    t.box->MoveSubViewToFront(t.V('a'));
    EXPECT_EQ(t.Order(), "bcdea");
    // A view moved behind the walk's place is met again; one moved from ahead of it is met
    // at its new place.
    std::string seen;
    TViewIterator* it = t.box->SubViews(0, nullptr);
    CView* v = nullptr;
    // The order is bcdea. After c, b moves to the end: cdeab; after d, e does: cdabe. The walk
    // goes on from d with a, b and e, so b is seen twice and e once.
    while (it->PlusPlus(&v)) {
        seen += static_cast<char>(v->Tag());
        if (v == t.V('c')) t.box->MoveSubView(t.V('b'), 0);
        if (v == t.V('d')) t.box->MoveSubView(t.V('e'), 0);
    }
    it->Release();
    EXPECT_EQ(seen, "bcdabe");
    EXPECT_EQ(t.Order(), "cdabe");
}

TEST(ContainerTest, AddingAViewThatIsInsideKeepsItsPlace) {
    TFiveViews t;
    t.box->AddSubView(t.V('b'), nullptr, 0);
    // Naming a view to go before does not move one that is already inside, nor does the repeated
    // add of b take another reference.
    t.box->AddSubView(t.V('d'), t.V('a'), 0);
    EXPECT_EQ(t.Order(), "abcde");
    EXPECT_EQ(t.V('b')->RefCount(), 2);
}

// A container that hears of its single changes.
class CNotifiedBox : public CContainer, public Sorvex::IViewNotification {
public:
    // Calls through either base end up at CView's methods, so the box has one reference count
    // whichever interface is held.
    IVLUnknown* AcquireInterface(const TGUID& iid) override { return CView::AcquireInterface(iid); }
    int32_t AddRef() override { return CView::AddRef(); }
    int32_t Release() override { return CView::Release(); }
    // The caller receives a counted pointer, so AddRef comes before it is handed out. The cast
    // picks the notification part of the object, whose address can differ from the container
    // part's; other ids go to the base class.
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override {
        if (iid == Sorvex::IID_IViewNotification) {
            AddRef();
            return static_cast<Sorvex::IViewNotification*>(this);
        }
        return CContainer::DoAcquireInterface(iid, ownCount);
    }
    void VisibilityWillChange(bool) override {}
    void SubViewNotification(int32_t what, CView* view) override {
        // Whether the view is inside must be noted now, as its super-view will have changed again
        // by the time the test compares.
        heard.push_back({what, view, view->SuperView() == this});
    }
    struct THeard {
        int32_t what;
        CView* view;
        bool inside;
        bool operator==(const THeard&) const = default;
    };
    std::vector<THeard> heard;
};

TEST(ContainerTest, SingleChangesAreToldBeforeAndAfterAndEmptyingIsNot) {
    TempRef<CNotifiedBox> box(new CNotifiedBox);
    TempRef<CView> a(new CView), b(new CView);
    box->AddSubView(a.Get(), nullptr, 0);
    box->AddSubView(a.Get(), nullptr, 0); // already inside: nothing
    box->RemoveSubView(a.Get(), 0);
    using H = CNotifiedBox::THeard;
    // Codes 0 and 1 frame an add, 2 and 3 a removal: the view is still outside at 0, inside at 1
    // and 2, and outside again at 3. The second add leaves no entry.
    EXPECT_EQ(box->heard, (std::vector<H>{{0, a.Get(), false},
                                           {1, a.Get(), true},
                                           {2, a.Get(), true},
                                           {3, a.Get(), false}}));
    box->heard.clear();
    box->AddSubView(a.Get(), nullptr, 0);
    box->AddSubView(b.Get(), nullptr, 0);
    // Drops the notices of the two adds, so anything heard from here on would come from the
    // emptying.
    box->heard.clear();
    box->RemoveAllSubViews(true);
    EXPECT_TRUE(box->heard.empty());
    EXPECT_EQ(box->SubViewCount(), 0);
    EXPECT_EQ(a->SuperView(), nullptr);
}

TEST(ContainerTest, RemovingAllRecursivelyEmptiesNestedContainers) {
    TempRef<CContainer> outer(new CContainer), inner(new CContainer), innermost(new CContainer);
    TempRef<CView> leaf(new CView), other(new CView);
    outer->AddSubView(inner.Get(), nullptr, 0);
    inner->AddSubView(innermost.Get(), nullptr, 0);
    innermost->AddSubView(leaf.Get(), nullptr, 0);
    outer->AddSubView(other.Get(), nullptr, 0);
    outer->RemoveAllSubViews(false);
    EXPECT_EQ(outer->SubViewCount(), 0);
    EXPECT_EQ(inner->SubViewCount(), 1); // not recursive: the nested ones keep theirs

    outer->AddSubView(inner.Get(), nullptr, 0);
    outer->RemoveAllSubViews(true);
    EXPECT_EQ(inner->SubViewCount(), 0);
    EXPECT_EQ(innermost->SubViewCount(), 0);
    EXPECT_EQ(leaf->SuperView(), nullptr);
    EXPECT_EQ(leaf->RefCount(), 1);
}

TEST(ContainerTest, AContainerMadeWithASuperViewEntersItAtTheEnd) {
    TempRef<CContainer> outer(new CContainer);
    TempRef<CView> first(new CView);
    outer->AddSubView(first.Get(), nullptr, 0);
    const TRect frame{0, 0, 10 << 16, 20 << 16};
    // No AddSubView call is made; the constructor's second argument enters inner after first, and
    // the frame's width and height, 10 and 20 in 16.16, become its size.
    TempRef<CContainer> inner(new CContainer(nullptr, outer.Get(), &frame, 0));
    EXPECT_EQ(outer->SubView2Index(inner.Get()), 2);
    EXPECT_EQ(inner->Size(), (TPoint{10 << 16, 20 << 16}));
    outer->RemoveAllSubViews(false);
}

// A view that notes on which thread it joins and leaves.
class CNotingView : public CContainer {
public:
    void HierachyChange(THierachyInfo* info, int32_t kind) override {
        onMain.push_back(gLoom->MainThread()->IsCurrentThread());
        CContainer::HierachyChange(info, kind);
    }
    std::vector<bool> onMain;
};

class ContainerThreadsTest : public LoomTest {};

TEST_F(ContainerThreadsTest, ChangesFromAWorkerThreadRunOnTheMainThread) {
    TempRef<CContainer> box(new CContainer);
    TempRef<CNotingView> view(new CNotingView);
    TempRef<CNotingView> nested(new CNotingView);
    view->AddSubView(nested.Get(), nullptr, 0);
    // Forgets what the setup above noted, so the entries checked at the end come from the worker's
    // changes alone.
    nested->onMain.clear();
    // Start values no count can have, so a lambda that never ran cannot pass for an empty
    // container.
    int32_t countSeen = -1;
    int32_t nestedSeen = -1;
    // The lambda writes to locals by reference, so Join must come before they are read and before
    // they go out of scope.
    auto* worker = new CTestThread(loom, 0, [&](CTestThread*) {
        box->AddSubView(view.Get(), nullptr, 0);
        countSeen = box->SubViewCount(); // the caller sees the result when it returns
        // Recursive, so view leaves box and nested also leaves view; that second step is nested's
        // third entry.
        box->RemoveAllSubViews(true);
        nestedSeen = view->SubViewCount();
    });
    Join(worker);
    worker->Release();
    EXPECT_EQ(countSeen, 1);
    EXPECT_EQ(nestedSeen, 0);
    EXPECT_EQ(box->SubViewCount(), 0);
    // Joining and leaving, and the nested view hearing of both and leaving its own
    // container: each on the main thread.
    EXPECT_EQ(view->onMain, (std::vector<bool>{true, true}));
    EXPECT_EQ(nested->onMain, (std::vector<bool>{true, true, true}));
}

} // namespace
