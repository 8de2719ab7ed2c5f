// A component selection: its focus view is counted, getting a target links it at the front of
// its component's list of selections and losing it unlinks it and drops the view, it answers its
// component as a token, and a component that goes first leaves its selections without it.
#include "components/kernel/mivo_component.h"
#include "components/kernel/container_views.h"
#include "components/kernel/mivo_sel.h"
#include "core/kernel/object_snapshot_iterator.h"
#include "core/kernel/class_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/list.h"
#include "core/tests/exception_expect.h"
#include "graphics/focus/focus_views.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/hooks/event_hooks.h"
#include "runtime/tests/scrap_stand_in.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The plainest component a selection can belong to; it has no name of its own to give.
class TSelPlainComponent final : public CMivoComponent {
public:
    TSelPlainComponent() : CMivoComponent(nullptr, nullptr, 0, 1) {}
    CStr* CreateDefaultName() override { return nullptr; }
};

// Views are plain objects here: the views' service answers the view itself as its object.
struct TViewsAsObjects : IFocusViews {
    // The way back from AsView: whatever object a test passed as a view comes out again as the
    // same pointer.
    CObject* ViewObject(CView* view) override { return reinterpret_cast<CObject*>(view); }
    int16_t FocusSeed(CView*) override { return 0; }
    IFocus* CalcFocus(CView*, IFocus*, uint16_t) override { return nullptr; }
    IFocus* Focus(CView*, uint16_t) override { return nullptr; }
};

// Changes only the type of the pointer. The result is good for handing to a selection, which
// reaches the object through ViewObject; it must not be used as a CView.
CView* AsView(CObject* object) {
    return reinterpret_cast<CView*>(object);
}

class MivoSelTest : public ::testing::Test {
protected:
    void SetUp() override {
        CClassList::FirstStart();
        // The service in place before is kept and put back in TearDown, while the fixture's own
        // still exists.
        before = gFocusViews;
        gFocusViews = &views;
    }
    void TearDown() override {
        gFocusViews = before;
        CClassList::ShutDown();
    }
    TViewsAsObjects views;
    IFocusViews* before = nullptr;
};

TEST_F(MivoSelTest, TheFocusViewIsCounted) {
    TempRef<CObject> first(new CObject), second(new CObject);
    TempRef<TSelPlainComponent> component(new TSelPlainComponent);
    {
        // The selection lives in an inner scope, so that the last check can see what its
        // destruction does to the count.
        TempRef<CMivoSel> selection(
            new CMivoSel(nullptr, nullptr, component.Get(), 2, AsView(first.Get())));
        EXPECT_TRUE(selection->IsA(kCSelectionClassTag));
        EXPECT_EQ(selection->ContainerNumber(), 2);
        EXPECT_EQ(selection->ChainPosition(), 0);
        EXPECT_EQ(selection->SharedCheck(), 0);
        // One count is the TempRef's and one the selection's.
        EXPECT_EQ(first->RefCount(), 2);
        // Setting the view it already has answers false and must not count it again; a different
        // view answers true, lets go of the old one and counts the new one.
        EXPECT_FALSE(selection->SetFocusView(AsView(first.Get())));
        EXPECT_TRUE(selection->SetFocusView(AsView(second.Get())));
        EXPECT_EQ(first->RefCount(), 1);
        EXPECT_EQ(second->RefCount(), 2);
    }
    // Destroying the selection gives back the view it still held.
    EXPECT_EQ(second->RefCount(), 1);
}

TEST_F(MivoSelTest, TargetsLinkAndUnlinkTheComponentsSelections) {
    TempRef<TSelPlainComponent> component(new TSelPlainComponent);
    TempRef<CObject> view(new CObject);
    TempRef<CContextTarget> target(new CContextTarget(nullptr));
    // Only a has a focus view, so the view's count shows when a lets go of it.
    TempRef<CMivoSel> a(new CMivoSel(nullptr, nullptr, component.Get(), 1, AsView(view.Get())));
    TempRef<CMivoSel> b(new CMivoSel(nullptr, nullptr, component.Get(), 1, nullptr));
    // The component's list runs through these steps: a; then b, a; then a, b once a gets the
    // target again; then b alone; then empty.
    a->BeInTargetObj(target.Get());
    b->BeInTargetObj(target.Get());
    EXPECT_EQ(component->Selections(), b.Get());
    EXPECT_EQ(b->NextSelection(), a.Get());
    // Getting the target again moves a selection to the front, once.
    a->BeInTargetObj(target.Get());
    EXPECT_EQ(component->Selections(), a.Get());
    EXPECT_EQ(a->NextSelection(), b.Get());
    // The end of the list is checked too: if a had not been unlinked before it moved to the front,
    // it would still stand behind b.
    EXPECT_EQ(b->NextSelection(), nullptr);
    // A null target means that the selection loses its target. This also drops the focus view, so
    // the view's count falls back to the TempRef's one.
    a->BeInTargetObj(nullptr);
    EXPECT_EQ(component->Selections(), b.Get());
    EXPECT_EQ(a->FocusView(), nullptr);
    EXPECT_EQ(view->RefCount(), 1);
    // A selection that is destroyed while it still has its target unlinks itself. The list does
    // not count its selections, or this Reset could not end b.
    b.Reset();
    EXPECT_EQ(component->Selections(), nullptr);
}

TEST_F(MivoSelTest, ItAnswersItsComponentAsAToken) {
    TempRef<TSelPlainComponent> component(new TSelPlainComponent);
    TempRef<CMivoSel> selection(new CMivoSel(nullptr, nullptr, component.Get(), 0, nullptr));
    // Both tags are answered with a token for the component itself, so one loop checks them.
    for (uint32_t tag : {kPropSelComponent, kPropSelComponentClass}) {
        TValue out;
        ASSERT_EQ(selection->GetProperty(tag, &out, nullptr, false), 0) << std::hex << tag;
        ASSERT_TRUE(TToken::IsToken(&out));
        EXPECT_EQ(TToken::Verify(&out)->Object(), component.Get());
    }
    // A fresh value, so that type 0 afterwards shows that a refused property leaves it unwritten.
    TValue out;
    EXPECT_EQ(selection->GetProperty(kPropSelRefused, &out, nullptr, false),
              kStatusPropertyRefused);
    EXPECT_EQ(out.Type(), 0u);
}

TEST_F(MivoSelTest, AComponentThatGoesFirstLeavesItsSelectionsWithoutIt) {
    // A raw pointer, since the test itself decides when the component goes: in the middle, before
    // its selection.
    auto* component = new TSelPlainComponent;
    TempRef<CContextTarget> target(new CContextTarget(nullptr));
    TempRef<CMivoSel> selection(new CMivoSel(nullptr, nullptr, component, 0, nullptr));
    // Puts the selection in the component's list; the next check makes sure it stands there when
    // the component goes.
    selection->BeInTargetObj(target.Get());
    ASSERT_EQ(component->Selections(), selection.Get());
    // This ends the component although a selection still refers to it, because a selection does
    // not count its component.
    component->Release();
    EXPECT_EQ(selection->Component(), nullptr);
    TValue out;
    // Without a component the property reports a status other than 0.
    EXPECT_NE(selection->GetProperty(kPropSelComponent, &out, nullptr, false), 0);
    selection->BeInTargetObj(nullptr); // no component to unlink from
}

} // namespace

namespace {

// A component that refuses every change, and counts how often it was asked.
class TSelRefusingComponent final : public CMivoComponent {
public:
    TSelRefusingComponent(uint16_t flags) : CMivoComponent(nullptr, nullptr, flags, 1) {}
    CStr* CreateDefaultName() override { return nullptr; }
    int32_t WantChangeSelf(uint32_t, uint32_t) override {
        // Counted before the refusal, so a test can tell a check that was skipped from one that
        // was made and refused.
        ++asked;
        return kStatusPropertyRefused;
    }
    int asked = 0;
};

TEST_F(MivoSelTest, APropertyTokenSkipsTheChangeCheckAndAnyOtherTargetAsksTheComponent) {
    TempRef<TSelRefusingComponent> component(new TSelRefusingComponent(0));
    TempRef<CMivoSel> selection(new CMivoSel(nullptr, nullptr, component.Get(), 0, nullptr));
    TToken property(selection.Get(), nullptr);
    // This bit marks the token as one for a property. The plain token below is built from the same
    // arguments without it, so the bit alone decides whether the component is asked.
    property.flags |= 0x8000;
    // The selection leaves the decision to its base and, as the count shows, never reaches the
    // component.
    EXPECT_EQ(selection->CheckDataChange(nullptr, &property), kStatusPassToBase);
    EXPECT_EQ(component->asked, 0);
    TToken plain(selection.Get(), nullptr);
    // The component's refusal is thrown.
    EXPECT_ERROR_STATUS(selection->CheckDataChange(nullptr, &plain), kStatusPropertyRefused);
    EXPECT_EQ(component->asked, 1);
    // No token at all counts as a target other than a property, so the component's refusal comes
    // out here too.
    EXPECT_ERROR_STATUS(selection->CheckDataChange(nullptr, nullptr), kStatusPropertyRefused);
}

TEST_F(MivoSelTest, ThePathListLeavesOutUnnamedComponents) {
    for (const uint16_t flags : {uint16_t{0}, kCompUnnamed}) {
        TempRef<TSelPlainComponent> component(new TSelPlainComponent);
        // Set after construction, because the test class always passes 0 to its base and the
        // constructor turns 0 into kCompAutoDelete. Here the flags become exactly the value under
        // test.
        component->SetComponentFlags(flags);
        TempRef<CMivoSel> selection(new CMivoSel(nullptr, nullptr, component.Get(), 0, nullptr));
        TValue list;
        ASSERT_EQ(selection->GetProperty(kPropSelPath, &list, nullptr, false), 0);
        bool componentListed = false;
        // List elements count from 1, so the last index is the count itself.
        for (int32_t i = 1; i <= TValueList::CountOf(&list); ++i) {
            // The cast only looks at the same value as a list; the TempRef releases the element at
            // the end of each round.
            TempRef<TValue> entry(
                static_cast<TValueList*>(static_cast<TSimpleValue*>(&list))->NthElement(i));
            ASSERT_NE(entry.Get(), nullptr);
            TempRef<TValue> token(static_cast<TRecord*>(static_cast<TSimpleValue*>(entry.Get()))
                                      ->LookupElement(kPropElementToken));
            // An entry need not hold a token, so presence and kind are tested before Verify; only
            // then is it followed to its object.
            if (token && TToken::IsToken(token.Get()) &&
                **TToken::Verify(token.Get()) == component.Get())
                componentListed = true;
        }
        // With flags of 0 the component has to be found, with kCompUnnamed it must not be. Other
        // entries in the path do not matter.
        EXPECT_EQ(componentListed, flags == 0) << flags;
    }
}

// A component with the views that show it.
class TViewedComponent final : public CMivoComponent {
public:
    TViewedComponent() : CMivoComponent(nullptr, nullptr, 0, 1) {}
    CStr* CreateDefaultName() override { return nullptr; }
    // Each call makes a new iterator from the views as they are then, so a test can change the
    // vector between two reads of the path.
    TIterator* GetViewsIterator(const TValue*, uint32_t) override {
        return new TObjectSnapshotIterator(views);
    }
    // Not counted: the test's TempRefs keep the views alive.
    std::vector<CObject*> views;
};

// A component view: the place it shows, the view it lies in, and the component it shows.
class TPlaceView final : public CObject {
public:
    TPlaceView(CObject* shown, CObject* super, int16_t position)
        : CObject(nullptr), shown(shown), super(super), position(position) {}
    // Answers the shown component as a token and leaves other tags to CObject. With a null out,
    // just the status tells that the property is there.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kPropViewShownToken) return CObject::GetProperty(tag, out, parameter, flag);
        TToken token(shown, nullptr);
        // The token is a local, so its contents are copied into the caller's value.
        if (out) *out = token;
        return 0;
    }
    CObject* shown;
    CObject* super;
    int16_t position;
};

// Reads the selection's path and gives the objects behind its tokens in path order. A negative
// status gives an empty vector, and entries without a token are left out, so the result can be
// shorter than the path.
std::vector<CObject*> PathObjects(CMivoSel* selection) {
    std::vector<CObject*> found;
    TValue list;
    if (selection->GetProperty(kPropSelPath, &list, nullptr, false) < 0) return found;
    for (int32_t i = 1; i <= TValueList::CountOf(&list); ++i) {
        TempRef<TValue> entry(
            static_cast<TValueList*>(static_cast<TSimpleValue*>(&list))->NthElement(i));
        TempRef<TValue> token(entry ? static_cast<TRecord*>(static_cast<TSimpleValue*>(entry.Get()))
                                          ->LookupElement(kPropElementToken)
                                    : nullptr);
        if (token && TToken::IsToken(token.Get())) found.push_back(**TToken::Verify(token.Get()));
    }
    return found;
}

// A selection that no click has placed (a window's first one) has no focus view: the path goes
// up from a view that shows its container, so that the layout around its text is on it too, as
// after a click into the view.
TEST_F(MivoSelTest, WithoutAFocusViewThePathGoesUpFromAViewOfTheContainer) {
    // The layout is shown by page, the text by frame, and frame lies in page. Going up from frame
    // therefore meets the text first and then the layout.
    TempRef<TSelPlainComponent> layout(new TSelPlainComponent);
    TempRef<TViewedComponent> text(new TViewedComponent);
    TempRef<TPlaceView> page(new TPlaceView(layout.Get(), nullptr, 0));
    TempRef<TPlaceView> frame(new TPlaceView(text.Get(), page.Get(), 1));
    text->views.push_back(frame.Get());
    TViewCalls calls;
    calls.superView = [](CObject* view) { return static_cast<TPlaceView*>(view)->super; };
    // Every view reports container number 1, the number the selection is given below, and its own
    // position.
    calls.componentViewPlace = [](CObject* view, int16_t* number, int16_t* position) {
        *number = 1;
        *position = static_cast<TPlaceView*>(view)->position;
        return true;
    };
    const TViewCalls before = SetViewCalls(calls);
    TempRef<CMivoSel> selection(new CMivoSel(nullptr, nullptr, text.Get(), 0, nullptr));
    // The selection has a container but no focus view, so the path can only start from one of the
    // component's views.
    selection->SetContainerNumber(1, 0);
    const std::vector<CObject*> path = PathObjects(selection.Get());
    EXPECT_NE(std::find(path.begin(), path.end(), text.Get()), path.end());
    EXPECT_NE(std::find(path.begin(), path.end(), layout.Get()), path.end())
        << "the layout that holds the text's frame";
    // Placed in its view, the selection's path is the same.
    selection->SetFocusView(AsView(frame.Get()));
    // Compares whole vectors: the same objects in the same order as without a focus view.
    EXPECT_EQ(PathObjects(selection.Get()), path);
    // The selection lets go of the frame while the view calls of this test are still in place.
    selection->SetFocusView(nullptr);
    SetViewCalls(before);
}

// Read by both the desktop targets below and the windowOf function of the test, so that both speak
// of the same window. It is null outside that test.
CObject* gSelWindow = nullptr;

// Every actor lies in the one window.
struct TOneWindowTargets final : IDesktopTargets {
    CObject* FrontWindow() override { return gSelWindow; }
    CObject* ModelessFrontWindow() override { return gSelWindow; }
    CObject* ModelessTargetWindow() override { return gSelWindow; }
    // No modal window is in front, so nothing takes the place of the one window.
    CObject* ModalWindow() override { return nullptr; }
    CObject* FrontDocumentWindow() override { return gSelWindow; }
    // The argument is ignored: a context target made without a real window still finds this one.
    CObject* WindowOf(CObject*) override { return gSelWindow; }
    bool IsDocumentWindow(CObject*) override { return true; }
    bool WindowMilieu(CObject*, uint32_t*) override { return false; }
};

// Of two views of the container, one in no window (met first) and one in the selection's own
// window, the path starts from the one in the window.
TEST_F(MivoSelTest, WithoutAFocusViewTheViewInTheSelectionsWindowComesFirst) {
    TempRef<TSelPlainComponent> layout(new TSelPlainComponent);
    TempRef<TViewedComponent> text(new TViewedComponent);
    TempRef<TPlaceView> page(new TPlaceView(layout.Get(), nullptr, 0));
    // Shows the text like framed, but has no superview: a path that starts here can never reach
    // the layout.
    TempRef<TPlaceView> loose(new TPlaceView(text.Get(), nullptr, 1));
    TempRef<TPlaceView> framed(new TPlaceView(text.Get(), page.Get(), 1));
    // The loose view stands first on purpose: taking the first view met would lose the layout, so
    // the test tells a choice by window from a choice by order.
    text->views = {loose.Get(), framed.Get()};
    TempRef<CObject> window(new CObject(nullptr));
    gSelWindow = window.Get();
    TOneWindowTargets targets;
    IDesktopTargets* beforeTargets = gDesktopTargets;
    // Points at a local, so the earlier targets are put back before the test ends.
    gDesktopTargets = &targets;
    TViewCalls calls;
    calls.superView = [](CObject* view) { return static_cast<TPlaceView*>(view)->super; };
    calls.componentViewPlace = [](CObject* view, int16_t* number, int16_t* position) {
        *number = 1;
        *position = static_cast<TPlaceView*>(view)->position;
        return true;
    };
    calls.windowOf = [](CObject* view) {
        // A view with a superview lies in the window, one without lies in none. So framed is in
        // the window and loose is not.
        return static_cast<TPlaceView*>(view)->super ? gSelWindow : nullptr;
    };
    const TViewCalls before = SetViewCalls(calls);
    TempRef<CContextTarget> next(new CContextTarget(nullptr));
    TempRef<CContextTarget> target(new CContextTarget(nullptr, next.Get()));
    // The test rests on this: without a window for the target there would be nothing to prefer
    // framed by.
    ASSERT_EQ(target->GetWindow(), window.Get());
    TempRef<CMivoSel> selection(new CMivoSel(nullptr, target.Get(), text.Get(), 0, nullptr));
    selection->SetContainerNumber(1, 0);
    const std::vector<CObject*> path = PathObjects(selection.Get());
    EXPECT_NE(std::find(path.begin(), path.end(), layout.Get()), path.end())
        << "the layout around the view in the selection's window";
    // Without the windowed view the one in no window serves.
    text->views = {loose.Get()};
    // The path now starts from loose: the text is still on it, but with no superview above, the
    // layout is not.
    const std::vector<CObject*> alone = PathObjects(selection.Get());
    EXPECT_NE(std::find(alone.begin(), alone.end(), text.Get()), alone.end());
    EXPECT_EQ(std::find(alone.begin(), alone.end(), layout.Get()), alone.end());
    // TearDown restores only the focus views; the view calls, the desktop targets and the window
    // are this test's own to undo.
    SetViewCalls(before);
    gDesktopTargets = beforeTargets;
    gSelWindow = nullptr;
}

TEST_F(MivoSelTest, ACopyRefusesAForeignPartAndNeedsTheClipboardService) {
    TempRef<TSelPlainComponent> component(new TSelPlainComponent);
    TempRef<CMivoSel> selection(new CMivoSel(nullptr, nullptr, component.Get(), 0, nullptr));
    TValue part(kTypeInt32, 2);
    // A token that names part 2 of the selection, while own below names no part. With no clipboard
    // service there the answer is still kStatusBadParameter and not kStatusMissing, so the part is
    // checked first.
    TToken foreign(selection.Get(), &part);
    EXPECT_ERROR_STATUS(selection->DoCopy(nullptr, &foreign, 0), kStatusBadParameter);
    TToken own(selection.Get(), nullptr);
    // No clipboard service is registered here.
    EXPECT_ERROR_STATUS(selection->DoCopy(nullptr, &own, 0), kStatusMissing);
    // With one, a selection that lies in no document has nothing to copy from (the copy once
    // called itself again without end here), and the clipboard stays as it was.
    class TEmptyClipboard final : public TScrapServiceStandIn {
    public:
        // The clipboard answers as an empty one: it has no data and refuses to give it.
        bool HasData() override { return false; }
        int32_t GetData(TValue*) override { return kStatusRefused; }
    } clipboard;
    EXPECT_ERROR_STATUS(selection->DoCopy(nullptr, &own, 0), kStatusBadParameter);
    // Nothing was handed to the clipboard before the failure.
    EXPECT_EQ(clipboard.Kept(), nullptr);
}

TEST_F(MivoSelTest, AContainerThatNoLongerExistsIsNotValid) {
    TempRef<TSelPlainComponent> component(new TSelPlainComponent);
    // Container number 0 means that the selection lies in no container; 3 below names one that
    // this component does not have.
    TempRef<CMivoSel> none(new CMivoSel(nullptr, nullptr, component.Get(), 0, nullptr));
    EXPECT_TRUE(none->ValidateContainer()) << "no container is always valid";
    TempRef<CMivoSel> gone(new CMivoSel(nullptr, nullptr, component.Get(), 3, nullptr));
    EXPECT_FALSE(gone->ValidateContainer());
    // All four start with values that the call must replace, so the checks show that it writes its
    // results even when it answers false: an origin and length of 0, a scale of 1, not swapped.
    double origin = 5;
    float length = 5;
    double scale = 5;
    bool swapped = true;
    EXPECT_FALSE(gone->RulerInfo(0, &origin, &length, &scale, &swapped));
    EXPECT_EQ(origin, 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(scale, 1);
    EXPECT_FALSE(swapped);
}

TEST(RulerPlacementTest, AContainerLiesAlongARulerAsItsAxesRun) {
    // Whole units to 16.16 fixed point: F(10) is 10 * 65536 = 655360.
    const auto F = [](int32_t v) { return static_cast<Fixed>(v * 65536); };
    struct TCase {
        // The container's corner as it lies on the page, then the far end of its x axis and of its
        // y axis. In the upright case these are (10,20), (110,20) and (10,70).
        TPoint points[3];
        // The container's own width and height, before it is scaled or turned.
        TPoint size;
        bool vertical;
        // The lower end of the container along the ruler, not always its corner. Turned a quarter,
        // the y axis runs from 10 to -40 on the horizontal ruler, so the origin is -40.
        double origin;
        float length;
        // The signed distance along the ruler over the container's own length: 200 / 100 = 2 for
        // the enlarged one. For the turned one (-40 - 10) / 50 = -1, negative because the axis
        // runs against the ruler.
        double scale;
        // True when the ruler follows the container's other axis. After a quarter turn the
        // horizontal ruler measures its height of 50 and the vertical one its width, from 20 to
        // 120, which is 100.
        bool swapped;
    } cases[] = {
        // Upright, 100 x 50 at (10, 20).
        {{{F(10), F(20)}, {F(110), F(20)}, {F(10), F(70)}},
         {F(100), F(50)},
         false,
         10,
         100,
         1,
         false},
        {{{F(10), F(20)}, {F(110), F(20)}, {F(10), F(70)}},
         {F(100), F(50)},
         true,
         20,
         50,
         1,
         false},
        // Twice as large on the ruler.
        {{{F(0), F(0)}, {F(200), F(0)}, {F(0), F(100)}}, {F(100), F(50)}, false, 0, 200, 2, false},
        // Turned a quarter: the x axis runs down, the y axis to the left.
        {{{F(10), F(20)}, {F(10), F(120)}, {F(-40), F(20)}},
         {F(100), F(50)},
         false,
         -40,
         50,
         -1,
         true},
        {{{F(10), F(20)}, {F(10), F(120)}, {F(-40), F(20)}},
         {F(100), F(50)},
         true,
         20,
         100,
         1,
         true},
    };
    for (const TCase& c : cases) {
        const TRulerPlacement p = PlaceAlongRuler(c.points, c.size, c.vertical);
        // The expected origin is printed with each failure to help find the case in the table.
        EXPECT_DOUBLE_EQ(p.origin, c.origin) << c.origin;
        EXPECT_FLOAT_EQ(p.length, c.length) << c.origin;
        EXPECT_DOUBLE_EQ(p.scale, c.scale) << c.origin;
        EXPECT_EQ(p.swapped, c.swapped) << c.origin;
    }
}

} // namespace
