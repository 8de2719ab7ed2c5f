// A component's own window: its single open-content proxy, the window the open message makes
// (one per component: a second opening selects it), the placeholder's view that fills it, and
// the view AcquireView finds or makes for a component nothing shows yet.
#include "components/component_list/dummy_comp.h"
#include "components/kernel/component_windows.h"
#include "components/kernel/containers.h"
#include "components/kernel/mivo_sel.h"
#include "components/tests/named_component.h"
#include "core/kernel/class_list.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/tests/exception_expect.h"
#include "runtime/application/actors/context_target.h"
#include "ui/component_views/contents_window.h"
#include "ui/component_views/dummy_view.h"
#include "ui/component_views/vl_window.h"
#include "ui/component_views/window_content.h"
#include "ui/panes/mivo_scroll_container.h"
#include "ui/panes/mivo_scrollables_container.h"
#include "ui/panes/mivo_scroll_synchronizer.h"
#include "ui/panes/mivo_scroller.h"
#include "ui/panes/open_component_proxy.h"
#include "ui/rulers/ruler_controller.h"
#include "ui/panes/std_ruler_controller.h"
#include "ui/panes/split_panes_container.h"
#include "ui/scrolling/scrollbar.h"
#include "ui/scrolling/scroll_pane_state.h"
#include "ui/component_views/window_content_access.h"
#include "ui/component_views/window_content_wrapper.h"
#include "ui/measure_units/measure_units.h"
#include "ui/panes/view_controller_access.h"
#include "core/kernel/token_accessor.h"
#include "runtime/application/actors/actor.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/view_behavior.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/handle.h"
#include "storage/item_addresses/address.h"
#include "core/dictionaries/tagged_access.h"
#include "core/lists/var_list.h"
#include "core/persistence/cluster_store.h"
#include "storage/documents/item_document.h"
#include "ui/component_views/saved_selections.h"

#include <gtest/gtest.h>

#include <cstring>

namespace component_window_test {

// Follows a component's window from the open message to its closing. A test makes a placeholder
// component, sends it the open message and looks through the resulting window: its split panes,
// the scrolling pane, the scroller and finally the component's view. Closing writes the window's
// state to the component, and a later opening reads it back, so many tests close and reopen to see
// what survives. The saved selections have a second home, an element of the document's window
// list, and the derived fixture reads and writes that element directly. Hand-made contents and
// actors stand in where a test has to watch the window's calls.
constexpr uint32_t kMsgOpen = 0x7D080;
constexpr uint32_t kElemOpenKind = 0x67817;

class ComponentWindowTest : public named_component::NamedComponentTest {
protected:
    // Closes the windows before the base fixture closes the document. The list is copied first
    // because closing a window changes the list being walked. `document` is checked since a test
    // may have ended without one.
    void TearDown() override {
        // The windows let their document go before it closes.
        if (document && document->WindowList())
            for (CObject* w : std::vector<CObject*>(*document->WindowList()))
                static_cast<CWindow*>(w)->CloseWindow(0);
        NamedComponentTest::TearDown();
    }
    // CreateComponent answers a cluster item, not an object, so the object is looked up again by
    // the item's index in the component list. The pointer carries no reference for the caller.
    CDummyComp* NewPlaceholder() {
        const RClusterItem item =
            List()->CreateComponent(document, kCDummyCompClassTag, 0, nullptr, nullptr, nullptr);
        return static_cast<CDummyComp*>(List()->ComponentObjectAt(List()->IndexOfItem(item)));
    }
    // Picks the component windows out of all the document's windows, hidden ones included. The
    // pointers are borrowed and go stale once a window closes, so tests call this again after each
    // change.
    std::vector<CVLWindow*> Windows() const {
        std::vector<CVLWindow*> found;
        if (document->WindowList())
            for (CObject* w : *document->WindowList())
                if (CObject::IsA(w, kCVLWindowClassTag))
                    found.push_back(static_cast<CVLWindow*>(w));
        return found;
    }
    // Sends the open message with two elements, the component as a token and the opening kind; the
    // 2 must match the number of element groups that follow. A query asks only whether the opening
    // would work and makes no window. The answer is the message's status, 0 on success.
    static int32_t Open(CMivoComponent* component, int16_t kind, bool query) {
        TToken target(component, nullptr);
        TValue kindValue(kTypeInt16, static_cast<uintptr_t>(kind));
        TMessage open(kMsgOpen, nullptr, 0, 2, kElemContTarget, kEncodeCopy, &target, kElemOpenKind,
                      kEncodeCopy, &kindValue);
        if (query) open.MakeQuery();
        return component->Message(&open);
    }
};

// Removing a component closes its windows; the document keeps a window on the screen: when the
// component's was its last, the inventory opens first.
TEST_F(ComponentWindowTest, RemovingAComponentClosesItsWindowsAndLeavesTheDocumentAWindow) {
    CDummyComp* removed = NewPlaceholder();
    CDummyComp* kept = NewPlaceholder();
    ASSERT_EQ(Open(removed, 0, false), 0);
    ASSERT_EQ(Open(kept, 0, false), 0);
    ASSERT_EQ(Windows().size(), 2u);
    // Static so that the lambda below can count without a capture. It is set to 0 in a statement
    // of its own because a static's initializer runs only once in a process.
    static int inventories;
    inventories = 0;
    CMivoDocument::TDocumentServices services = CMivoDocument::DocumentServices();
    // The services belong to the document class, not to this one document, so the old set is kept
    // here and put back at the end for the tests that follow.
    const CMivoDocument::TDocumentServices before = services;
    services.openInventory = [](CMivoDocument*, uint16_t) { ++inventories; };
    CMivoDocument::SetDocumentServices(services);
    const bool wasVisible = document->Visible();
    // The component windows are removed with the document marked visible, and its earlier flag
    // returns at the end.
    document->SetDocuFlag(kDocuVisible, true);
    document->RemoveComponentWindows(removed);
    ASSERT_EQ(Windows().size(), 1u);
    EXPECT_TRUE(Windows().front()->ShowsComponent(kept));
    EXPECT_EQ(inventories, 0) << "another window stays on the screen";
    document->RemoveComponentWindows(kept);
    EXPECT_TRUE(Windows().empty());
    EXPECT_EQ(inventories, 1) << "the inventory opened before the last window closed";
    document->SetDocuFlag(kDocuVisible, wasVisible);
    CMivoDocument::SetDocumentServices(before);
}

// A window closed while another stays on the screen is only hidden; opening its component
// again gives a window on the screen (the hidden one closed), not the hidden one.
TEST_F(ComponentWindowTest, AComponentOpenedAgainAfterItsWindowClosedIsShownAgain) {
    CDummyComp* stays = NewPlaceholder();
    CDummyComp* reopened = NewPlaceholder();
    ASSERT_EQ(Open(stays, 0, false), 0);
    ASSERT_EQ(Open(reopened, 0, false), 0);
    CVLWindow* closed = nullptr;
    for (CVLWindow* w : Windows())
        if (w->ShowsComponent(reopened)) closed = w;
    ASSERT_NE(closed, nullptr);
    // The window is closed through the document, which is what hides it while another is shown.
    // The tests that call CloseWindow on the window itself close it for real.
    ASSERT_TRUE(document->CloseWindow(closed, nullptr));
    ASSERT_TRUE(closed->WindowFlags() & kWindowFlagHidden) << "only hidden: another is shown";
    closed = nullptr; // closed for real from here on
    ASSERT_EQ(Open(reopened, 0, false), 0);
    int shown = 0;
    for (CVLWindow* w : Windows()) {
        EXPECT_FALSE(w->WindowFlags() & kWindowFlagHidden) << "no hidden window is left";
        if (w->ShowsComponent(reopened) && !(w->WindowFlags() & kWindowFlagHidden)) ++shown;
    }
    EXPECT_EQ(shown, 1);
    // The window that stayed and the new one. Had the hidden window been left behind, there would
    // be three.
    EXPECT_EQ(Windows().size(), 2u);
    EXPECT_FALSE(document->HasHiddenWindows());
}

TEST_F(ComponentWindowTest, AComponentHasOneProxyAtATimeAndOnlyWhenItOpens) {
    CDummyComp* placeholder = NewPlaceholder();
    IVLUnknown* proxy = placeholder->NewProxy(IID_IVLOpenContentProxy);
    ASSERT_NE(proxy, nullptr);
    // The component remembers the proxy without holding a reference. If it held one, the Release
    // below would not end the proxy and the record could not become null.
    EXPECT_EQ(placeholder->SingleProxy(), proxy);
    EXPECT_ERROR_STATUS(placeholder->NewProxy(IID_IVLOpenContentProxy), kStatusNotOpenable);
    auto* content = static_cast<ISorvexWindowContent*>(proxy);
    TToken token;
    content->GetContentToken(&token);
    EXPECT_EQ(*token, placeholder);
    proxy->Release();
    EXPECT_EQ(placeholder->SingleProxy(), nullptr) << "the proxy clears the record as it goes";
    IVLUnknown* again = placeholder->NewProxy(IID_IVLOpenContentProxy);
    ASSERT_NE(again, nullptr);
    again->Release();

    // Make() without flags gives a component that is not openable, so it refuses a proxy even
    // though none exists yet.
    CMivoComponent* closed = Make();
    ASSERT_FALSE(closed->ComponentFlags() & kCompOpenable);
    EXPECT_ERROR_STATUS(closed->NewProxy(IID_IVLOpenContentProxy), kStatusNotOpenable);
}

TEST_F(ComponentWindowTest, OpeningMakesOneWindowThatTheSecondOpeningSelects) {
    CDummyComp* placeholder = NewPlaceholder();
    CMivoComponent* closed = Make();
    EXPECT_EQ(Open(closed, 0, true), kStatusNotOpenable) << "a query on one that cannot open";
    EXPECT_EQ(Open(closed, 0, false), kStatusNotOpenable);
    EXPECT_EQ(Open(placeholder, 0, true), 0);
    EXPECT_TRUE(Windows().empty()) << "a query makes no window";

    // The name is set before the opening because the title is built from it when the window is
    // made.
    List()->SetComponentName(placeholder->ComponentIndex(), CStr(u"Lost part"));
    EXPECT_EQ(Open(placeholder, 0, false), 0);
    ASSERT_EQ(Windows().size(), 1u);
    CVLWindow* window = Windows().front();
    EXPECT_EQ(window->Kind(), kComponentWindowKind);
    EXPECT_TRUE(window->ShowsComponent(placeholder));
    CStr title;
    window->GetTitle(&title);
    const std::string shown = title.ToUTF8();
    // 11 is the length of ": Lost part". The size is asserted first, since with a shorter title
    // the subtraction below would wrap around to a huge position.
    ASSERT_GT(shown.size(), 11u);
    EXPECT_EQ(shown.substr(shown.size() - 11), ": Lost part") << "the document's name first";
    EXPECT_NE(shown.substr(0, shown.size() - 11), "");
    // The placeholder's own-window view fills the window.
    ASSERT_EQ(window->SubViewCount(), 1);
    EXPECT_EQ(placeholder->ViewCount(), 1);
    // The iterator is limited to views of the own-window kind, so the view it gives is the one
    // made for this window and not one placed in some container.
    std::unique_ptr<TIterator> views(placeholder->GetViewsIterator(nullptr, kViewKindOwnWindow));
    CObject* view = nullptr;
    ASSERT_TRUE(views && views->UPlusPlus(&view));
    ASSERT_TRUE(CObject::IsA(view, kCDummyViewClassTag));
    EXPECT_TRUE(static_cast<CDummyView*>(view)->OwnWindow());
    EXPECT_EQ(static_cast<CDummyView*>(view)->GetWindow(), window);
    views.reset();

    EXPECT_EQ(Open(placeholder, 0, false), 0);
    EXPECT_EQ(Windows().size(), 1u) << "kind 0 selects the window there is";
}

// A renamed document (saved under a new name) renews its component windows' titles as they
// build them: the new name with the component's, as a window opened anew shows it.
TEST_F(ComponentWindowTest, ARenamedDocumentsWindowKeepsTheComponentInItsTitle) {
    CDummyComp* placeholder = NewPlaceholder();
    List()->SetComponentName(placeholder->ComponentIndex(), CStr(u"Layout 1"));
    ASSERT_EQ(Open(placeholder, 0, false), 0);
    ASSERT_EQ(Windows().size(), 1u);
    // Renaming happens while the window is open, so the title read next is the renewed one and not
    // the one from the opening.
    EXPECT_TRUE(document->CheckName(u"Report.vld"));
    CStr title;
    Windows().front()->GetTitle(&title);
    EXPECT_EQ(title.ToUTF16(), u"Report.vld: Layout 1");
}

// The window of a component without a name (the text of a new document) is titled by the
// document alone, with no separator left behind.
TEST_F(ComponentWindowTest, AnUnnamedComponentsWindowIsTitledByTheDocumentAlone) {
    CDummyComp* placeholder = NewPlaceholder();
    ASSERT_EQ(Open(placeholder, 0, false), 0);
    ASSERT_EQ(Windows().size(), 1u);
    EXPECT_TRUE(document->CheckName(u"Report.vld"));
    CStr title;
    Windows().front()->GetTitle(&title);
    EXPECT_EQ(title.ToUTF16(), u"Report.vld");
}

TEST_F(ComponentWindowTest, TheWindowShowsItsViewInAScrollingPaneOfSplitPanes) {
    CDummyComp* placeholder = NewPlaceholder();
    ASSERT_EQ(Open(placeholder, 0, false), 0);
    ASSERT_EQ(Windows().size(), 1u);
    CVLWindow* window = Windows().front();
    ASSERT_EQ(window->SubViewCount(), 1);
    // Subviews are counted from 1, so with a count of 1 this is the only one. The nesting checked
    // from here on is window, split panes, scrolling pane, scroller and the component's view.
    CView* panes = window->Index2SubView(1);
    ASSERT_TRUE(CObject::IsA(panes, kCSplitPanesContainerClassTag));
    EXPECT_EQ(panes->Size(), window->Size());
    CView* first = static_cast<CContainer*>(panes)->Index2SubView(1);
    ASSERT_TRUE(CObject::IsA(first, kCMivoScrollContainerClassTag));
    auto* pane = static_cast<CMivoScrollContainer*>(first);
    EXPECT_EQ(pane->Options(), kPaneSplitBoxH | kPaneSplitBoxV | kPaneGrowBoxRoom);
    EXPECT_TRUE(pane->IsPaneActive());
    // Axis 0 is horizontal and axis 1 vertical. Scrollbar(1) is therefore the column at the right
    // and Scrollbar(0) the row at the bottom.
    for (int32_t axis = 0; axis < 2; ++axis) {
        SCOPED_TRACE(axis);
        ASSERT_TRUE(pane->Synchronizer(axis));
        ASSERT_TRUE(pane->Scrollbar(axis));
        EXPECT_TRUE(pane->SplitBox(axis));
    }
    // Laid out in the window: the bar column right of the content, the bar row below it.
    EXPECT_EQ(pane->Size(), window->Size());
    // The size left for the content is the measure for the bars: the column starts where it ends
    // in x, the row where it ends in y, and neither bar runs past the corner they leave free.
    const TPoint inside = pane->Scrollables()->Size();
    ASSERT_GT(inside.x, 0);
    ASSERT_GT(inside.y, 0);
    CView* column = pane->Scrollbar(1);
    CView* row = pane->Scrollbar(0);
    EXPECT_EQ(column->Location().x, inside.x);
    EXPECT_EQ(column->Location().y + column->Size().y, inside.y);
    EXPECT_EQ(column->Location().x + column->Size().x, window->Size().x);
    EXPECT_EQ(row->Location().y, inside.y);
    EXPECT_EQ(row->Location().x + row->Size().x, inside.x);
    // A new size of the split panes lays the pane out again, with no layout asked for.
    const TPoint wider(window->Size().x + IntToFixed(120), window->Size().y - IntToFixed(40));
    panes->Resize(0, 0, wider.x, wider.y, 0);
    EXPECT_EQ(pane->Size(), wider);
    const TPoint now = pane->Scrollables()->Size();
    // The bars keep their breadth, so the whole change goes to the content: 120 points more in
    // width and 40 fewer in height, exactly as the panes were resized.
    EXPECT_EQ(now, TPoint(inside.x + IntToFixed(120), inside.y - IntToFixed(40)));
    EXPECT_EQ(column->Location().x, now.x);
    EXPECT_EQ(column->Location().x + column->Size().x, wider.x);
    EXPECT_EQ(column->Location().y + column->Size().y, now.y);
    EXPECT_EQ(row->Location().y, now.y);
    EXPECT_EQ(row->Location().x + row->Size().x, now.x);
    // The rulers take their breadth off the content view's left and top.
    CView* shown = pane->Scrollables()->ContentView();
    EXPECT_EQ(shown->Location().x + shown->Size().x, now.x);
    EXPECT_EQ(shown->Location().y + shown->Size().y, now.y);
    EXPECT_GT(shown->Location().x, 0);
    EXPECT_GT(shown->Location().y, 0);
    // The component's own-window view sits in the pane's scroller.
    CView* content = pane->Scrollables()->ContentView();
    ASSERT_TRUE(CObject::IsA(content, kCMivoScrollerClassTag));
    std::unique_ptr<TIterator> views(placeholder->GetViewsIterator(nullptr, kViewKindOwnWindow));
    CObject* view = nullptr;
    ASSERT_TRUE(views && views->UPlusPlus(&view));
    EXPECT_EQ(static_cast<CView*>(view)->SuperView(), content);
    EXPECT_EQ(static_cast<CView*>(view)->GetWindow(), window);
}

// The pane's layout places the scroller: its synchronisers measure it there (not only when it
// is resized on its own), or the bars would scroll through a view of no size at all.
TEST_F(ComponentWindowTest, ThePanesSynchronisersMeasureTheScrollerWhereItsLayoutPutsIt) {
    CDummyComp* placeholder = NewPlaceholder();
    ASSERT_EQ(Open(placeholder, 0, false), 0);
    ASSERT_EQ(Windows().size(), 1u);
    CVLWindow* window = Windows().front();
    CView* panes = window->Index2SubView(1);
    ASSERT_TRUE(CObject::IsA(panes, kCSplitPanesContainerClassTag));
    auto* pane =
        static_cast<CMivoScrollContainer*>(static_cast<CContainer*>(panes)->Index2SubView(1));
    ASSERT_TRUE(CObject::IsA(pane, kCMivoScrollContainerClassTag));
    CView* scroller = pane->Scrollables()->ContentView();
    ASSERT_TRUE(CObject::IsA(scroller, kCMivoScrollerClassTag));
    // Rounds a 16.16 length to whole units by adding one half before the shift: 150.5 is 0x968000,
    // which becomes 0x970000 and then 151. The synchroniser counts in whole units, so the raw
    // Fixed length cannot be compared with it.
    auto units = [](Fixed length) { return (length + 0x8000) >> 16; };
    // Narrower and lower than the 200-point page: both axes scroll.
    panes->Resize(0, 0, IntToFixed(150), IntToFixed(120), 0);
    ASSERT_GT(scroller->Size().x, 0);
    for (int32_t axis = 0; axis < 2; ++axis) {
        SCOPED_TRACE(axis);
        // The pane answers an interface, and the cast reaches the class behind it, whose extent,
        // visible length and position are read here.
        auto* sync = dynamic_cast<XMivoScrollSynchronizer*>(pane->Synchronizer(axis));
        ASSERT_TRUE(sync);
        const Fixed length = axis ? scroller->Size().y : scroller->Size().x;
        EXPECT_EQ(sync->Visible(), units(length)) << "the scroller's laid-out size";
        // The extent must exceed the visible length, or there would be nothing to scroll and the
        // two checks below would prove nothing.
        ASSERT_GT(sync->Extent(), sync->Visible());
        // A line forward moves the view, and the end is where the page's end shows.
        EXPECT_TRUE(sync->ScrollLine(nullptr, axis, true, 0));
        EXPECT_GT(sync->Position(), 0);
        // The target is far past any page, so the synchroniser has to limit it. The last position
        // is the extent less the visible length, which leaves the page's end at the scroller's
        // edge.
        sync->ScrollTo(nullptr, 0, axis, 0x7FFFFFFF, 0);
        EXPECT_EQ(sync->Position(), sync->Extent() - sync->Visible());
    }
}

TEST_F(ComponentWindowTest, APlaceholderViewWithoutExtentIs200PointsSquare) {
    CDummyComp* placeholder = NewPlaceholder();
    CObject* made = nullptr;
    TValue kind(kTypeTag, kViewKindContainer);
    // The result element carries the address of `made`, and the component writes the new view
    // there. The reference that comes with it passes to the TempRef below.
    TValue result(kTypeViewResult, reinterpret_cast<uintptr_t>(&made));
    TMessage create(kMsgCreateView, nullptr, 0, 2, kElemViewKind, kEncodeCopy, &kind,
                    kElemViewResult, kEncodeCopy, &result);
    ASSERT_EQ(placeholder->Message(&create), 0);
    ASSERT_TRUE(CObject::IsA(made, kCDummyViewClassTag));
    TempRef<CDummyView> view(static_cast<CDummyView*>(made));
    EXPECT_EQ(view->Size(), TPoint(kPlaceholderViewSide, kPlaceholderViewSide));
    EXPECT_FALSE(view->OwnWindow());
    EXPECT_EQ(view->ContainerNumber(), 0);
}

TEST_F(ComponentWindowTest, AcquireViewOpensTheComponentsWindowOnceOrAnswersNull) {
    CDummyComp* placeholder = NewPlaceholder();
    TempRef<CObject> view;
    // Attach takes over the reference that AcquireView answers. Adding another would keep the view
    // alive after the test.
    view.Attach(
        placeholder->AcquireView(nullptr, nullptr, nullptr, nullptr, 0, false, nullptr, nullptr));
    ASSERT_TRUE(CObject::IsA(view.Get(), kCDummyViewClassTag));
    ASSERT_EQ(Windows().size(), 1u);
    EXPECT_EQ(static_cast<CView*>(view.Get())->GetWindow(), Windows().front());
    CMivoComponent* closed = Make();
    EXPECT_EQ(closed->AcquireView(nullptr, nullptr, nullptr, nullptr, 0, false, nullptr, nullptr),
              nullptr)
        << "a component that cannot open a window";
    EXPECT_EQ(Windows().size(), 1u);
}

} // namespace component_window_test

namespace component_window_test {

TEST_F(ComponentWindowTest, ASelectionFindsTheViewOfItsContainerOrHasOneMade) {
    CDummyComp* placeholder = NewPlaceholder();
    // The selection starts without a context target and in container 0, which means the component
    // itself, so the view it needs is one in a window of its own.
    TempRef<CMivoSel> selection(new CMivoSel(nullptr, nullptr, placeholder, 0, nullptr));
    TempRef<CObject> made;
    made.Attach(selection->AcquireView());
    ASSERT_TRUE(CObject::IsA(made.Get(), kCDummyViewClassTag)) << "made for a window of its own";
    EXPECT_TRUE(static_cast<CDummyView*>(made.Get())->OwnWindow());
    TempRef<CObject> again;
    again.Attach(selection->AcquireView());
    EXPECT_EQ(again.Get(), made.Get()) << "the view that shows no container is found again";
    EXPECT_EQ(placeholder->ViewCount(), 1);
    // A view without a window leaves the chain of containers as it is.
    selection->SetFocusView(static_cast<CDummyView*>(made.Get()));
    // The view has been made but sits in no window, so the walk outwards from it finds no
    // container to enter into the chain.
    selection->UpdateContChain();
    EXPECT_EQ(selection->ContainerChainCount(), 0);
    // Takes the focus view back while both objects are still held, before their references go at
    // the end of the test.
    selection->SetFocusView(nullptr);
}

} // namespace component_window_test

namespace component_window_test {

constexpr uint32_t kMsgPreparePrint = 0x87014;
// Any value other than 0 would do. Without a selection the message answers 0, so this number shows
// that the selection's own handler gave the answer.
constexpr int32_t kPrepared = 7;

// A selection that counts the print preparations it is given.
class CPrintingSel : public CMivoSel {
public:
    static TClass sClass;
    // Run through the class object defined below. It registers the class under CMivoSel's tag as
    // its base and attaches Prepare to the print message, so messages the class does not handle
    // itself are left to the base.
    static void RegisterClass() {
        gClassList->RegisterClass(&sClass, 0, sizeof(CPrintingSel), nullptr);
        RegisterMessageMethod(&sClass, kMsgPreparePrint, &Prepare);
    }
    // Static, as a message method has to be, so the count lives in a static member too and each
    // test that reads it must set it to 0 first.
    static uintptr_t Prepare(CObject*, TMessage*) {
        ++sPrepared;
        return kPrepared;
    }
    TClass* Class() const override { return &sClass; }
    CPrintingSel(CContextTarget* target, CMivoComponent* component)
        : CMivoSel(nullptr, target, component, 0, nullptr) {}
    static inline int sPrepared = 0;
};
TClass CPrintingSel::sClass(0x7E7A842, kCMivoSelClassTag, 0, &CPrintingSel::RegisterClass);

TEST_F(ComponentWindowTest, PrintingIsPreparedByTheSelectionOfTheComponentsWindow) {
    CDummyComp* placeholder = NewPlaceholder();
    CPrintingSel::sPrepared = 0;
    TMessage prepare(kMsgPreparePrint, nullptr, 0, 0);
    // The same message is sent three times as the conditions build up: with no window, with a
    // window whose target has no selection, and with a selection set. Only the last reaches
    // Prepare.
    EXPECT_EQ(placeholder->Message(&prepare), 0) << "no window: nothing is prepared";
    TempRef<CObject> view;
    view.Attach(
        placeholder->AcquireView(nullptr, nullptr, nullptr, nullptr, 0, false, nullptr, nullptr));
    ASSERT_EQ(Windows().size(), 1u);
    CContextTarget* target = Windows().front()->ContextTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(placeholder->Message(&prepare), 0) << "a window without a selection";
    // Made for the window's own context target, since it is through that target that the component
    // finds the selection.
    TempRef<CPrintingSel> selection(new CPrintingSel(target, placeholder));
    target->SetSelection(selection.Get(), 0);
    EXPECT_EQ(placeholder->Message(&prepare), kPrepared);
    EXPECT_EQ(CPrintingSel::sPrepared, 1);
}

// ---- Window state kept with the component ----

namespace {

// The component's stored window state, "" when it has none.
std::string StoredState(CMivoComponent* component) {
    // Part 0 addresses the component itself, and its item is where the window state is kept as a
    // value.
    TAddress address(component, 0);
    if (!address.Item()) return "(no item)";
    // The RItem below takes a reference with it and gives it up at its end, so one is added here
    // to leave the address's own untouched.
    address.Item()->AddRef();
    RItem item(address.Item());
    RItem value;
    // The false asks for the value without making it, so a read never leaves an empty value
    // behind. A missing value and an empty one both answer "".
    if (!item.SubItem(&value, kWindowStateValue, nullptr, false) || value.IsEmpty()) return "";
    const int32_t size = value.Size();
    std::string bytes(static_cast<size_t>(size), '\0');
    THandle handle;
    // Locked with false for reading and unlocked the same way; WriteState passes true at both ends
    // because it changes the bytes.
    value.Lock(&handle, false);
    if (size > 0) std::memcpy(bytes.data(), handle.Lock(), static_cast<size_t>(size));
    value.Unlock(&handle, false);
    return bytes;
}

// The bytes as the component's stored window state, of the given value type (the item data's
// own, low byte first, when none is given).
void WriteState(CMivoComponent* component, const std::string& bytes, const char* type = nullptr) {
    TAddress address(component, 0);
    address.Item()->AddRef();
    RItem item(address.Item());
    RItem value;
    // The true makes the value if the component has none yet. A type can be given so that the
    // bytes count as written in another byte order.
    ASSERT_TRUE(item.SubItem(&value, kWindowStateValue, type, true));
    // The size is set before the lock, so that the locked memory is already as long as the bytes
    // copied into it. With no bytes the copy is skipped.
    value.SetSize(static_cast<int32_t>(bytes.size()), 0x200);
    THandle handle;
    value.Lock(&handle, true);
    if (!bytes.empty()) std::memcpy(handle.Lock(), bytes.data(), bytes.size());
    value.Unlock(&handle, true);
}

// Expects the split panes to be the window's only subview, so a window with two subviews, or with
// one of another class, answers null. Callers check for null before they use the result.
CSplitPanesContainer* PanesOf(CVLWindow* window) {
    CView* panes = window->SubViewCount() == 1 ? window->Index2SubView(1) : nullptr;
    return CObject::IsA(panes, kCSplitPanesContainerClassTag)
               ? static_cast<CSplitPanesContainer*>(panes)
               : nullptr;
}

// Goes from a scrolling pane through its scrollables to the content view, and answers null when
// either the pane or the content is of another class. The zoom is read and set on the scroller
// found here.
CMivoScroller* ScrollerOf(CView* pane) {
    if (!CObject::IsA(pane, kCMivoScrollContainerClassTag)) return nullptr;
    CView* content = static_cast<CMivoScrollContainer*>(pane)->Scrollables()->ContentView();
    return CObject::IsA(content, kCMivoScrollerClassTag) ? static_cast<CMivoScroller*>(content)
                                                         : nullptr;
}

} // namespace

TEST_F(ComponentWindowTest, MakingAWindowRefusesWhatCannotBeShown) {
    CMivoComponent* closed = Make();
    EXPECT_ERROR_STATUS(closed->MakeWindow(0, nullptr), kStatusNotOpenable);
    TempRef<CVLWindow> window(new CVLWindow(nullptr, 80));
    // A content is required: null throws instead of leaving the window silently empty.
    EXPECT_ERROR_STATUS(window->SetWindowContent(nullptr, 0), kStatusMissing);
    // Another kind of window has no content address.
    TempRef<CWindow> plain(new CWindow(nullptr, 80));
    TAddress address;
    EXPECT_FALSE(VLGetWindowContentAddress(plain.Get(), &address));
    EXPECT_FALSE(VLGetWindowContentAddress(nullptr, &address));
    // This window is of the right kind and still has no address, because the address is asked of
    // the content and none has been set.
    EXPECT_FALSE(VLGetWindowContentAddress(window.Get(), &address)) << "no content yet";
    // Outside any scroll container there is no view controller.
    EXPECT_EQ(VLAcquireViewController(plain.Get(), IID_IVLUnknown), nullptr);
}

TEST_F(ComponentWindowTest, OpeningAComponentThatHasAWindowBringsThatWindowBack) {
    CDummyComp* placeholder = NewPlaceholder();
    ASSERT_EQ(Open(placeholder, 0, false), 0);
    ASSERT_EQ(Windows().size(), 1u);
    TAddress first;
    ASSERT_TRUE(VLGetWindowContentAddress(Windows().front(), &first));
    EXPECT_EQ(first.Object(), placeholder);
    ASSERT_EQ(Open(placeholder, 0, false), 0);
    ASSERT_EQ(Windows().size(), 1u);
    TAddress again;
    ASSERT_TRUE(VLGetWindowContentAddress(Windows().front(), &again));
    // Addresses are compared rather than window pointers: what must stay the same is the component
    // shown, and the count above already rules out a second window.
    EXPECT_TRUE(again == first);
}

// A zero point set on the window (as a dragged zero posts it) passes through the proxy to the
// window's ruler controller; what nobody takes is refused.
TEST_F(ComponentWindowTest, TheWindowsRulerPropertiesReachTheRulerControllerThroughTheProxy) {
    CDummyComp* placeholder = NewPlaceholder();
    ASSERT_EQ(Open(placeholder, 0, false), 0);
    CVLWindow* window = Windows().front();
    // The window holds its content through a wrapper, which holds the proxy, which knows the split
    // panes. The two casts follow that path, the one a property set on the window takes too.
    auto* wrapper = dynamic_cast<TSingleWindowContentWrapper*>(window->Content());
    ASSERT_NE(wrapper, nullptr);
    auto* proxy = dynamic_cast<XOpenComponentProxy*>(wrapper->Proxy());
    ASSERT_NE(proxy, nullptr);
    ASSERT_NE(proxy->SplitPanes(), nullptr);
    EXPECT_EQ(static_cast<CView*>(proxy->SplitPanes()), window->Index2SubView(1));
    TempRef<IVLRulerController> rulers(
        static_cast<IVLRulerController*>(proxy->AcquireViewController(IID_IVLRulerController)));
    ASSERT_TRUE(rulers);
    // 0x50000 is 5 in 16.16. It goes to the horizontal axis alone, so the vertical zero point must
    // still read 0 right after.
    const TValue zero(kTypeFixed, 0x50000);
    EXPECT_GT(window->SetProperty(kPropRulerZeroH, &zero, nullptr), 0);
    EXPECT_EQ(rulers->ZeroPoint(false), 0x50000);
    EXPECT_EQ(rulers->ZeroPoint(true), 0);
    // Read back from the window, the zero has its own type and sets the other axis as it is (as
    // an undo puts back what it read).
    TValue got;
    ASSERT_EQ(window->GetProperty(kPropRulerZeroH, &got, nullptr, false), 0);
    // The value read has a measure type of its own, unlike the plain Fixed that was written.
    // Setting it on the vertical axis unchanged proves that the typed form is accepted as well.
    EXPECT_EQ(got.Type(), kMeasureHorizontalSize);
    EXPECT_EQ(static_cast<int32_t>(got.payload), 0x50000);
    EXPECT_GT(window->SetProperty(kPropRulerZeroV, &got, nullptr), 0);
    EXPECT_EQ(rulers->ZeroPoint(true), 0x50000);
    // The vertical ruler hidden and shown again through the window, with a change each time.
    for (const bool shown : {false, true}) {
        const TValue visible(kTypeBoolean, shown ? 1u : 0u);
        // The loop hides first and then shows, so each step differs from the state before it and
        // has to answer that something changed.
        EXPECT_EQ(window->SetProperty(kPropRulerVisibleV, &visible, nullptr), kStatusChanged);
        EXPECT_EQ(rulers->IsRulerVisible(kRulerVertical), shown);
        ASSERT_EQ(window->GetProperty(kPropRulerVisibleV, &got, nullptr, false), 0);
        EXPECT_EQ(got.GetBoolean(), shown);
    }
    // A property tag that neither the view controller, the panes nor the component takes must come
    // back as refused, not as done.
    EXPECT_EQ(proxy->SetProperty(0x7FFFF0A, &zero, nullptr), kStatusRefused);
}

// A component that answers no make-view message: the window's contents cannot be made, and the
// status of the message is what is thrown.
TEST_F(ComponentWindowTest, AFailingMakeViewMessageThrowsItsStatus) {
    CMivoComponent* component = Make(kCompOpenable);
    TValue kind(kTypeTag, static_cast<uintptr_t>(0x14519E7));
    TValue result;
    TMessage create(0x1451864, nullptr, 0, 2, 0x1451857, kEncodeCopy, &kind, 0x1451887, kEncodeCopy,
                    &result);
    // Sends the message straight to the component to learn its status. The same status is then
    // expected from CreateContentView, so no particular number is fixed here.
    const int32_t status = component->Message(&create);
    ASSERT_LT(status, 0);
    TempRef<IVLUnknown> unknown(component->NewProxy(IID_IVLOpenContentProxy));
    ASSERT_TRUE(unknown);
    auto* proxy = static_cast<IVLOpenContentProxy*>(unknown.Get());
    EXPECT_ERROR_STATUS(proxy->CreateContentView(), status);
}

// A window state written high byte first (":HiLo"): each element is turned by its type, and the
// zoom, the zero points, the descriptions and the ruler switches come back; closed again, the
// state is written in this machine's order and reads the same.
TEST_F(ComponentWindowTest, HiLo_AStateWrittenHighByteFirstComesBackAsItWasLeft) {
    // Writes the highest byte first whatever the machine's own order: 0x18000 becomes the bytes 00
    // 01 80 00.
    const auto be32 = [](uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    // Builds one element: a four-byte tag, one length byte, a four-byte type and the data. The
    // length counts the type and the data but not the tag or itself, so two bytes of data give a
    // length of 6 and an element of 11 bytes.
    const auto element = [&](uint32_t tag, uint32_t type, const std::string& data) {
        return be32(tag) + char(4 + data.size()) + be32(type) + data;
    };
    TScrlPaneState pane;
    // 0x18000 is a zoom of 1.5. The pane state is first made in this machine's order and then
    // turned field by field, because its fields are not all to be swapped as one block.
    pane.SetZoom(0x18000);
    std::vector<uint8_t> paneBytes = pane.Bytes();
    ASSERT_TRUE(TScrlPaneState::SwapFields(paneBytes.data(), paneBytes.size()));
    // The strings are given with their lengths because they contain zero bytes, at which a plain
    // literal would end. The zero points read 0x00050000, which is 5, and 0xFFFE8000, which is
    // -0x18000 or -1.5; the two descriptions are 2 and 3.
    const std::string fixture =
        element(kElemRulerState, kTypeRulerState, std::string("\x01\x15", 2)) +
        element(kElemScrlPaneState, kTypeScrlPaneState,
                std::string(paneBytes.begin(), paneBytes.end())) +
        element(kElemRulerZeros, kTypeRulerZeros,
                std::string("\x00\x05\x00\x00\xFF\xFE\x80\x00", 8)) +
        element(kPropRulerDescH, kTypeRulerDescIndex, std::string("\x00\x02", 2)) +
        element(kPropRulerDescV, kTypeRulerDescIndex, std::string("\x00\x03", 2));
    CDummyComp* placeholder = NewPlaceholder();
    // The type names the byte order, and by it the reader knows that the elements have to be
    // turned.
    WriteState(placeholder, fixture, "Varnholtia:ItemData:HiLo");
    // The first round reads the fixture. Closing the window then writes the state anew, and the
    // second round reads that, so both directions are checked with the same expectations.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round ? "written again" : "high byte first");
        ASSERT_EQ(Open(placeholder, 0, false), 0);
        ASSERT_EQ(Windows().size(), 1u);
        CVLWindow* window = Windows().front();
        TIntPoint size;
        TWindowPos pos;
        bool sizeFound = true, posFound = true;
        window->RestorePersState(nullptr, &size, &sizeFound, &pos, &posFound);
        CSplitPanesContainer* panes = PanesOf(window);
        ASSERT_NE(panes, nullptr);
        CMivoScroller* scroller = ScrollerOf(panes->PaneAt(1, 1));
        ASSERT_NE(scroller, nullptr);
        EXPECT_EQ(scroller->Zoom(), 0x18000);
        auto* wrapper = dynamic_cast<TSingleWindowContentWrapper*>(window->Content());
        ASSERT_NE(wrapper, nullptr);
        auto* proxy = dynamic_cast<XOpenComponentProxy*>(wrapper->Proxy());
        ASSERT_NE(proxy, nullptr);
        TempRef<IVLRulerController> rulers(
            static_cast<IVLRulerController*>(proxy->AcquireViewController(IID_IVLRulerController)));
        ASSERT_TRUE(rulers);
        EXPECT_EQ(rulers->ZeroPoint(kRulerHorizontal), 0x50000);
        EXPECT_EQ(rulers->ZeroPoint(kRulerVertical), -0x18000);
        EXPECT_EQ(rulers->RulerDescIndex(kRulerHorizontal), 2);
        EXPECT_EQ(rulers->RulerDescIndex(kRulerVertical), 3);
        EXPECT_TRUE(rulers->IsRulerVisible(kRulerHorizontal));
        EXPECT_FALSE(rulers->IsRulerVisible(kRulerVertical));
        EXPECT_TRUE(rulers->IsGridVisible(kRulerHorizontal));
        EXPECT_FALSE(rulers->IsSnapToGrid(kRulerHorizontal));
        // The controller is let go before the window that owns it closes.
        rulers = TempRef<IVLRulerController>();
        window->CloseWindow(0);
        const std::string stored = StoredState(placeholder);
        ASSERT_GE(stored.size(), 4u);
        // The first four bytes are taken as a number without any turning, so they equal the tag
        // only if the state was written in this machine's order.
        uint32_t firstTag = 0;
        std::memcpy(&firstTag, stored.data(), sizeof firstTag);
        EXPECT_EQ(firstTag, kElemRulerState) << "this machine's order";
    }
}

// What the proxy refuses, and what it answers without contents.
TEST_F(ComponentWindowTest, TheProxyRefusesCopiesNullOutputsAndSelectionsWithoutAScroller) {
    CDummyComp* placeholder = NewPlaceholder();
    TempRef<IVLUnknown> unknown(placeholder->NewProxy(IID_IVLOpenContentProxy));
    ASSERT_TRUE(unknown);
    auto* proxy = static_cast<IVLOpenContentProxy*>(unknown.Get());
    // The first proxy is still held by `unknown`, and a component has one at a time, so a second
    // is refused even though the component can be opened.
    EXPECT_ERROR_STATUS(placeholder->NewProxy(IID_IVLOpenContentProxy),
                        static_cast<int32_t>(0x81454818));
    EXPECT_ERROR_STATUS(proxy->Clone(), kStatusBadParameter);
    EXPECT_ERROR_STATUS(proxy->GetContentToken(nullptr), kStatusMissing);
    EXPECT_ERROR_STATUS(proxy->GetContentAddress(nullptr), kStatusMissing);
    TAddress address;
    EXPECT_TRUE(proxy->GetContentAddress(&address));
    // Part 0 means the whole component and not something inside it.
    EXPECT_EQ(address.Part(), 0u);
    EXPECT_EQ(address.Object(), placeholder);
    TMessage select(0x7D0A4, nullptr);
    // No content view has been made through this proxy, so there is no scroller to select in, and
    // the request is declined with a status instead of an exception.
    EXPECT_EQ(proxy->MakeDefaultSelection(&select), kStatusNotAvailable);
    EXPECT_EQ(proxy->WindowNumber(), 0);
    TempRef<IVLUnknown> factory(proxy->AcquireInterface(IID_IVLWindowContentViewFactory));
    ASSERT_TRUE(factory);
    // The same lack of contents leaves no view controller and no bar view to give, and both
    // answers are null.
    EXPECT_EQ(static_cast<IVLWindowContentViewFactory*>(factory.Get())
                  ->AcquireViewController(IID_IVLViewZoom),
              nullptr);
    EXPECT_EQ(static_cast<IVLWindowContentViewFactory*>(factory.Get())->CreateBarView(nullptr, 0),
              nullptr);
    EXPECT_ERROR_STATUS(new XOpenComponentProxy(nullptr), kStatusMissing);
}

TEST_F(ComponentWindowTest, TheWrapperAnswersPropertiesOnlyForAContentThatHasThem) {
    CDummyComp* placeholder = NewPlaceholder();
    TempRef<IVLUnknown> proxy(placeholder->NewProxy(IID_IVLOpenContentProxy));
    ASSERT_TRUE(proxy);
    // Held by a plain pointer with the one reference from `new`, because the end of the test
    // checks the count step by step.
    auto* wrapper = new TSingleWindowContentWrapper(document, proxy.Get());
    // The proxy passes properties to the window's view controller, the panes and the component.
    TempRef<IVLUnknown> properties(wrapper->AcquireInterface(IID_IVLProperty));
    EXPECT_TRUE(properties);
    // Each interface reference taken from the wrapper is dropped as soon as it has been checked.
    // AddRef can answer exactly 2 below only if none of them is still out.
    properties = TempRef<IVLUnknown>();
    // The proxy keeps the window's own state (its zoom) through the view controller.
    TempRef<IVLUnknown> state(wrapper->AcquireInterface(IID_ISorvexFlattenState));
    EXPECT_TRUE(state);
    state = TempRef<IVLUnknown>();
    TempRef<IVLUnknown> holder(wrapper->AcquireInterface(IID_ISorvexWindowContentHolder));
    ASSERT_TRUE(holder);
    TempRef<IVLUnknown> active(static_cast<ISorvexWindowContentHolder*>(holder.Get())
                                   ->AcquireActiveContent(IID_IVLOpenContentProxy));
    EXPECT_EQ(active.Get(), proxy.Get());
    holder = TempRef<IVLUnknown>();
    active = TempRef<IVLUnknown>();
    EXPECT_EQ(wrapper->AddRef(), 2);
    EXPECT_EQ(wrapper->Release(), 1);
    EXPECT_EQ(wrapper->Release(), 0); // freed
    EXPECT_ERROR_STATUS(new TSingleWindowContentWrapper(document, nullptr), kStatusMissing);
}

TEST_F(ComponentWindowTest, TheLastWindowOfAComponentStoresItsState) {
    CDummyComp* placeholder = NewPlaceholder();
    ASSERT_EQ(Open(placeholder, 0, false), 0);
    ASSERT_EQ(Windows().size(), 1u);
    CVLWindow* first = Windows().front();
    // A second window of the same content.
    CObject* made = placeholder->MakeWindow(0, first->Content());
    ASSERT_TRUE(CObject::IsA(made, kCVLWindowClassTag));
    auto* second = static_cast<CVLWindow*>(made);
    ASSERT_EQ(Windows().size(), 2u);
    first->CloseWindow(0);
    // The state belongs to the component, not to a window, so nothing is written until its last
    // window closes.
    EXPECT_EQ(StoredState(placeholder), "") << "another window still shows the component";
    second->CloseWindow(0);
    EXPECT_NE(StoredState(placeholder), "") << "the last one stores";
}

TEST_F(ComponentWindowTest, ASplitZoomedWindowComesBackAsItWasLeft) {
    CDummyComp* placeholder = NewPlaceholder();
    ASSERT_EQ(Open(placeholder, 0, false), 0);
    CVLWindow* window = Windows().front();
    CSplitPanesContainer* panes = PanesOf(window);
    ASSERT_NE(panes, nullptr);
    CMivoScroller* scroller = ScrollerOf(panes->PaneAt(1, 1));
    ASSERT_NE(scroller, nullptr);
    // The two things to survive are set here: a zoom of 1.5 and a horizontal separator at 120,
    // which makes two rows of panes. LayoutPanes has to run before the new pane counts.
    scroller->SetZoom(0x18000);
    panes->AddSeparator(1, 1, 120);
    panes->LayoutPanes();
    ASSERT_EQ(panes->Rows(), 2);
    window->CloseWindow(0);
    ASSERT_NE(StoredState(placeholder), "");

    ASSERT_EQ(Open(placeholder, 0, false), 0);
    ASSERT_EQ(Windows().size(), 1u);
    CVLWindow* again = Windows().front();
    TIntPoint size;
    TWindowPos pos;
    bool sizeFound = true, posFound = true;
    // Opening alone does not restore here; the stored state is put in place by this call.
    again->RestorePersState(nullptr, &size, &sizeFound, &pos, &posFound);
    CSplitPanesContainer* restored = PanesOf(again);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->Rows(), 2);
    CMivoScroller* back = ScrollerOf(restored->PaneAt(1, 1));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Zoom(), 0x18000);
    // Restored once, however often it is asked.
    back->SetZoom(0x10000);
    // The zoom was set to 1.0, unlike the stored 1.5, so a second restore that did its work again
    // would show at once.
    again->RestorePersState(nullptr, &size, &sizeFound, &pos, &posFound);
    EXPECT_EQ(back->Zoom(), 0x10000);
}

TEST_F(ComponentWindowTest, AStoredStateOfAnyBytesLeavesTheStandardWindow) {
    CDummyComp* placeholder = NewPlaceholder();
    const std::string cases[] = {
        std::string("\xFF\xFF\xFF\xFF\x7F", 5), // a length past the end
        std::string("\x00\x06\x61\x6A", 4),     // a cut element
        std::string(1, '\x01'),
        std::string(64, '\xFF'),
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        // Written anew for each case, because closing the window at the end of the previous round
        // replaced the bytes with a proper state.
        WriteState(placeholder, bytes);
        ASSERT_EQ(Open(placeholder, 0, false), 0);
        ASSERT_EQ(Windows().size(), 1u);
        CVLWindow* window = Windows().front();
        TIntPoint size;
        TWindowPos pos;
        // Both flags start as true, so a false afterwards must have been written by the call and
        // is not just a left-over.
        bool sizeFound = true, posFound = true;
        window->RestorePersState(nullptr, &size, &sizeFound, &pos, &posFound);
        EXPECT_FALSE(sizeFound);
        EXPECT_FALSE(posFound);
        ASSERT_NE(PanesOf(window), nullptr);
        // One row is the layout of a window with no stored state, so nothing from the damaged
        // bytes was applied, not even in part.
        EXPECT_EQ(PanesOf(window)->Rows(), 1);
        window->CloseWindow(0);
    }
}

TEST_F(ComponentWindowTest, MeasureUnitsWithoutAnObjectComeFromTheApplication) {
    // No actor and no object: the application's (here the document's) answer, which is none.
    EXPECT_EQ(VLAcquireMeasureKind2Unit(nullptr, IID_IVLUnknown), nullptr);
}

namespace {

// A content whose default selection sends the message back to its window; its token, view,
// address and stored state are what a test gives it.
class XEchoContent final : public ISorvexWindowContent, public ISorvexFlattenState {
public:
    // Both bases bring an IVLUnknown of their own. The plain interface is answered through
    // ISorvexWindowContent each time, so that two requests for it give the same pointer. A
    // reference is added only when there is an answer.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        IVLUnknown* answer = nullptr;
        if (iid == IID_IVLUnknown || iid == IID_ISorvexWindowContent)
            answer = static_cast<ISorvexWindowContent*>(this);
        else if (iid == IID_ISorvexFlattenState)
            answer = static_cast<ISorvexFlattenState*>(this);
        if (answer) AddRef();
        return answer;
    }
    // The count starts at 1 and reaching 0 frees nothing. Tests compare it with 1 after closing,
    // which shows that the window gave back each reference it took.
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override { return --refCount; } // lives on the test's stack
    void GetTitle(CStr* out) override {
        if (out) *out = CStr(u"Echo");
    }
    ISorvexWindowContent* Clone() override { return nullptr; }
    // The caller gets a reference of its own, while the test keeps the view it put in `view`.
    // Without one, the answer is null.
    CView* CreateContentView() override {
        if (view) view->AddRef();
        return view;
    }
    void SetWindowSite(IVLUnknown*) override {}
    IVLUnknown* AcquireWindowSite(const TGUID&) override { return nullptr; }
    void GetContentToken(TToken* token) override {
        *token = tokenObject ? TToken(tokenObject, nullptr) : TToken();
    }
    // False without a component, and then the window has nowhere to store its state. A null `out`
    // still gets the yes or no.
    bool GetContentAddress(TAddress* out) override {
        if (!addressed) return false;
        if (out) *out = TAddress(addressed, 0);
        return true;
    }
    // Sends the message straight back to the window that asked. `calls` shows whether the window
    // notices its own message or passes it to the content again.
    int32_t MakeDefaultSelection(TMessage* message) override {
        ++calls;
        return window ? window->DefaultSelection(message) : 0;
    }
    // Writes nothing. It notes how often it is asked and whether the window's target still has a
    // selection at that moment, which tells the order of steps in a closing.
    void StoreState(Sorvex::ITaggedAccess*) override {
        ++stores;
        CContextTarget* target = window ? window->ContextTarget() : nullptr;
        selectedWhileStored = target && target->TopSelection();
    }
    void RestoreState(Sorvex::ITaggedAccess*) override {}

    // These four are borrowed, and null is allowed for each. The test that sets one keeps the
    // object alive for as long as the window may ask.
    CVLWindow* window = nullptr;
    CObject* tokenObject = nullptr;
    CView* view = nullptr;
    CMivoComponent* addressed = nullptr;
    int32_t calls = 0;
    int32_t stores = 0;
    bool selectedWhileStored = false;
    int32_t refCount = 1;
};

// An actor that answers one token request of its own.
constexpr int32_t kAnsweredRequest = 0x7A51;
class CAnsweringActor : public CActor {
public:
    // Only the one request is answered, and the rest go to CActor. A test can thus tell an answer
    // that came from this actor from the base class's refusal.
    int32_t TokenAccessor(int32_t request, void* params) override {
        return request == kAnsweredRequest ? 42 : CActor::TokenAccessor(request, params);
    }
};

} // namespace

TEST_F(ComponentWindowTest, TheDefaultSelectionComesBackOnceAndWithoutContentIsDeclined) {
    TempRef<CVLWindow> window(new CVLWindow(nullptr, 80));
    TMessage message(0x1451974, nullptr);
    // Without content the two paths refuse in different ways: the default selection is not
    // available, while a message passed on to the content counts as not handled.
    EXPECT_EQ(window->Message(&message), kStatusNotAvailable) << "no content";
    EXPECT_EQ(window->DispatchToContent(&message), kStatusNotHandled);
    XEchoContent content;
    content.window = window.Get();
    window->SetWindowContent(&content, 0);
    EXPECT_EQ(window->Message(&message), kStatusNotAvailable) << "no selection is made";
    // The message goes from the window to the content and back through DefaultSelection. The
    // second arrival must not be sent to the content again, or the two would call each other
    // without end.
    EXPECT_EQ(content.calls, 1) << "the message that came back went to the actors";
    EXPECT_EQ(window->DispatchToContent(&message), kStatusNotHandled) << "a content without token";
    window->CloseWindow(0);
    EXPECT_EQ(content.refCount, 1);
}

TEST_F(ComponentWindowTest, AWindowWithoutListIndexCountsAsChanged) {
    XEchoContent content;
    TempRef<CVLWindow> listed(new CVLWindow(nullptr, 80));
    // Index 3 stands for a place in the document's window list and 0 for none. Without a place
    // nothing recorded can match the window, so it counts as changed although it was never moved.
    listed->SetWindowContent(&content, 3);
    EXPECT_FALSE(listed->PosOrSizeChanged());
    TempRef<CVLWindow> fresh(new CVLWindow(nullptr, 80));
    fresh->SetWindowContent(&content, 0);
    EXPECT_TRUE(fresh->PosOrSizeChanged());
    listed->CloseWindow(0);
    fresh->CloseWindow(0);
    EXPECT_EQ(content.refCount, 1);
}

TEST_F(ComponentWindowTest, ATokenRequestTheWindowDoesNotTakeGoesToTheContentsActor) {
    TempRef<CVLWindow> window(new CVLWindow(nullptr, 80));
    // Four cases follow in which nobody can answer: no content, a content with an empty token, a
    // token whose object is no actor and, at the end, an actor that does not know the request.
    EXPECT_EQ(window->TokenAccessor(kAnsweredRequest, nullptr), kStatusTokenRequestUnsupported);
    XEchoContent content;
    window->SetWindowContent(&content, 0);
    EXPECT_EQ(window->TokenAccessor(kAnsweredRequest, nullptr), kStatusTokenRequestUnsupported)
        << "a content without token";
    TempRef<CObject> plain(new CObject);
    content.tokenObject = plain.Get();
    EXPECT_EQ(window->TokenAccessor(kAnsweredRequest, nullptr), kStatusTokenRequestUnsupported)
        << "a token object that is no actor";
    TempRef<CAnsweringActor> actor(new CAnsweringActor);
    content.tokenObject = actor.Get();
    EXPECT_EQ(window->TokenAccessor(kAnsweredRequest, nullptr), 42);
    EXPECT_EQ(window->TokenAccessor(kAnsweredRequest + 1, nullptr), kStatusTokenRequestUnsupported);
    window->CloseWindow(0);
}

TEST_F(ComponentWindowTest, TheContentViewFillsTheWindowInARealPassOnly) {
    TempRef<CVLWindow> window(new CVLWindow(nullptr, 80));
    XEchoContent content;
    TempRef<CView> view(new CView(nullptr));
    content.view = view.Get();
    window->SetWindowContent(&content, 0);
    // Setting the content does not make its view yet; that waits for the first size request.
    ASSERT_EQ(window->SubViewCount(), 0);
    const TPoint asked(IntToFixed(300), IntToFixed(200));
    // A pass of the window's layout under a request of the asked size; the frames are applied.
    auto pass = [&](uint8_t query) {
        TLayouter layouter;
        layouter.StartLayout(window.Get());
        // Both axes are fixed at the asked size, so the content view's size afterwards shows only
        // whether the pass was allowed to apply frames.
        TLayoutPB request;
        request.kindX = request.kindY = kLayoutPBFixed;
        request.desired = asked;
        request.query = query;
        request.layouter = &layouter;
        window->DesiredSize(&request);
        // The frames found in the pass are applied here, also after a query pass, so an unchanged
        // size means that the window entered no frame for its view.
        layouter.FinishLayout(true, 0);
    };
    pass(1);
    ASSERT_EQ(window->SubViewCount(), 1) << "the first size request makes the content view";
    EXPECT_EQ(window->Index2SubView(1), view.Get());
    EXPECT_NE(view->Size(), asked) << "a parent that only measures moves nothing";
    pass(0);
    EXPECT_EQ(view->Size(), asked);
    window->CloseWindow(0);
}

TEST_F(ComponentWindowTest, TheLastWindowTakesItsSelectionsAwayBeforeItStoresItsState) {
    CDummyComp* placeholder = NewPlaceholder();
    XEchoContent content;
    content.addressed = placeholder;
    TempRef<CVLWindow> window(new CVLWindow(nullptr, 80));
    content.window = window.Get();
    // Made for the window by hand, because the document's usual opening, which would supply a
    // target, is not used here.
    TempRef<CContextTarget> target(new CContextTarget(window.Get(), window.Get()));
    window->SetContextTarget(target.Get());
    window->SetWindowContent(&content, 0);
    TempRef<CMivoSel> selection(
        new CMivoSel(nullptr, window->ContextTarget(), placeholder, 0, nullptr));
    window->ContextTarget()->SetSelection(selection.Get(), 0);
    ASSERT_TRUE(window->StoreStateWithContent()) << "a state asked for now keeps the selection";
    EXPECT_TRUE(content.selectedWhileStored);
    window->CloseWindow(0);
    // One store was asked for directly, with the selection in place, and one came from the
    // closing. The flag read next belongs to the second, as each store overwrites it.
    EXPECT_EQ(content.stores, 2);
    EXPECT_FALSE(content.selectedWhileStored) << "closing, the selection goes first";
    // The content wrote nothing, so what is stored comes from the window itself. It lands in the
    // placeholder because the content's address names it.
    EXPECT_NE(StoredState(placeholder), "");
    EXPECT_EQ(content.refCount, 1);
}

} // namespace component_window_test

// ---- Saved selections of a window from the document's persistent window list ----

namespace component_window_test {

// One saved selection as it is stored: the persistent id of the component's item and the part of a
// generic address within it. The bytes are copied in and out as they stand, so the struct must
// stay two 32-bit words, 8 bytes, without padding.
struct TEntry {
    uint32_t item;
    uint32_t part;
};

class SavedSelectionsTest : public ComponentWindowTest {
protected:
    // A window of the component whose state lies in a new element of the document's
    // persistent window list.
    CVLWindow* WindowFromList(CMivoComponent* component) {
        // The document gets its window list only once. The list becomes the head of a cluster of
        // its own in the container, which then holds it, so the reference from `new` is released
        // before the document is told of it.
        if (!document->PersWndList()) {
            CObject* slot = nullptr;
            RClusterItem states(container, &slot, kCItemDocumentClassTag, 1);
            auto* list = new CVarList(slot, 0, 16, 0, 0);
            states.SetClusterHead(list, &slot);
            list->Release();
            document->SetWindowStates(states);
        }
        CVarList* list = document->PersWndList();
        // Appends an empty element. Elements are counted from 1, so the place after the last is
        // Count() + 1, and the new Count() is the element's index.
        list->InsertBefore(list->Count() + 1, nullptr, 0, true);
        // Kept in the fixture because WriteEntries and ReadEntries use it. They work on the
        // element made last, so a test with two windows has to mind which one that is.
        index = static_cast<int16_t>(list->Count());
        CObject* made = component->MakeWindow(index, nullptr);
        return CObject::IsA(made, kCVLWindowClassTag) ? static_cast<CVLWindow*>(made) : nullptr;
    }
    // The id under which the container stores the component's item. Unlike a pointer it can be
    // written into an entry and looked up again.
    uint32_t ItemId(CMivoComponent* component) const {
        return dynamic_cast<IClusterStore*>(static_cast<CItemContainer*>(container))
            ->PersistentId(component->ClusterItem());
    }
    // Has the component make a generic address for the selection and takes its part. The address
    // stays in the component until it is freed, which the tests check with Resolved.
    TEntry EntryFor(CMivoComponent* component, CObject* selection) const {
        TAddress address;
        component->MakeGenericAddr(&address, selection, nullptr);
        return {ItemId(component), address.Part()};
    }
    void WriteEntries(const std::vector<TEntry>& entries) {
        TTaggedListAccess element(document->PersWndList(), index, 0);
        element.SetTypedData(kElemSavedSelections, kTypeSavedSelections, entries.data(),
                             static_cast<uint32_t>(entries.size() * sizeof(TEntry)));
    }
    // The element's entries; its whole size (type word and entries) in `elementSize`, -1
    // without the element.
    std::vector<TEntry> ReadEntries(int32_t* elementSize) {
        // Find is called twice because it measures differently. Without a type it counts the type
        // word as well, so three entries give 4 + 3 * 8 = 28; when the type is asked for, it
        // answers the data behind that word.
        TTaggedListAccess element(document->PersWndList(), index, 0);
        int32_t size = -1;
        uint32_t type = 0;
        *elementSize = element.Find(kElemSavedSelections, &size, nullptr, false) ? size : -1;
        const auto* data =
            static_cast<const uint8_t*>(element.Find(kElemSavedSelections, &size, &type, false));
        std::vector<TEntry> entries;
        // Whole entries only: a remainder shorter than 8 bytes is left out, and an element of
        // another type gives no entries at all.
        if (data && type == kTypeSavedSelections)
            for (int32_t at = 0; at + 8 <= size; at += 8) {
                TEntry e;
                std::memcpy(&e, data + at, sizeof e);
                entries.push_back(e);
            }
        return entries;
    }
    // What a generic address of the component stands for now (null once freed).
    static CObject* Resolved(CMivoComponent* component, uint32_t part) {
        // A freed part makes the component throw. The exception is caught by pointer and has to be
        // released here, and the caller sees null.
        try {
            return component->ResolveGenericAddr(TAddress(component, part));
        } catch (CException* e) {
            e->Release();
            return nullptr;
        }
    }
    // For the tests that look only at the selections afterwards: the size, the position and the
    // found flags are dropped.
    static void Restore(CVLWindow* window) {
        TIntPoint size;
        TWindowPos pos;
        bool sizeFound = false, posFound = false;
        window->RestorePersState(nullptr, &size, &sizeFound, &pos, &posFound);
    }
    // Belongs to the window's context target and to the given component, which need not be the one
    // the window shows. A container number that does not exist makes a selection that cannot be
    // validated.
    TempRef<CMivoSel> NewSelection(CVLWindow* window, CMivoComponent* component,
                                   int16_t container = 0) {
        return TempRef<CMivoSel>(
            new CMivoSel(nullptr, window->ContextTarget(), component, container, nullptr));
    }

    int16_t index = 0;
};

TEST_F(SavedSelectionsTest, ThreeSelectionsSavedIntoFiveEntriesReuseFreeAndShrink) {
    CDummyComp* placeholder = NewPlaceholder();
    CVLWindow* window = WindowFromList(placeholder);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->PersListIndex(), index);
    TempRef<CMivoSel> s0 = NewSelection(window, placeholder),
                      s1 = NewSelection(window, placeholder),
                      s2 = NewSelection(window, placeholder),
                      other = NewSelection(window, placeholder),
                      x3 = NewSelection(window, placeholder),
                      x4 = NewSelection(window, placeholder);
    // Five addresses are stored, of which only the first two will match the chain s0, s1, s2 built
    // below. The third names another selection, and the last two lie beyond the chain's length.
    const std::vector<TEntry> five = {
        EntryFor(placeholder, s0.Get()), EntryFor(placeholder, s1.Get()),
        EntryFor(placeholder, other.Get()), EntryFor(placeholder, x3.Get()),
        EntryFor(placeholder, x4.Get())};
    WriteEntries(five);
    // The chain: s0 current, s1 and s2 below it.
    CContextTarget* target = window->ContextTarget();
    // Built from the bottom up: each PushSelection puts the current selection below the next one,
    // so s2 goes first and s0 ends up on top.
    target->SetSelection(s2.Get(), 0);
    target->PushSelection();
    target->SetSelection(s1.Get(), 0);
    target->PushSelection();
    target->SetSelection(s0.Get(), 0);
    ASSERT_EQ(target->TopSelection(), s0.Get());
    window->SavePersState(nullptr);

    int32_t elementSize = 0;
    const std::vector<TEntry> now = ReadEntries(&elementSize);
    EXPECT_EQ(elementSize, 28) << "type word and three entries";
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(now[0].part, five[0].part) << "still the address of s0";
    EXPECT_EQ(now[1].part, five[1].part);
    // Saving keeps an entry that already names the right selection and replaces one that does not.
    // So the parts of s0 and s1 stay the same, while s2 gets a new one and the address of `other`
    // is freed.
    EXPECT_NE(now[2].part, five[2].part) << "entry 2 named another selection";
    EXPECT_EQ(now[2].item, ItemId(placeholder));
    EXPECT_EQ(Resolved(placeholder, now[2].part), s2.Get());
    EXPECT_EQ(Resolved(placeholder, five[2].part), nullptr) << "the replaced address is freed";
    EXPECT_EQ(Resolved(placeholder, five[3].part), nullptr);
    EXPECT_EQ(Resolved(placeholder, five[4].part), nullptr);
    EXPECT_EQ(Resolved(placeholder, five[0].part), s0.Get());
    // Empties the target while the test still holds the selections that are in its chain.
    target->MakeEmpty();
}

// A window's selections saved again as they are, and entries freed beyond all there are, leave
// the window list unmarked, so that a save after an opening does not write it again; a changed
// top selection, or fewer entries kept, mark it.
TEST_F(SavedSelectionsTest, SelectionsSavedAsTheyAreLeaveTheWindowListUnmarked) {
    CDummyComp* placeholder = NewPlaceholder();
    CVLWindow* window = WindowFromList(placeholder);
    ASSERT_NE(window, nullptr);
    TempRef<CMivoSel> s0 = NewSelection(window, placeholder),
                      s1 = NewSelection(window, placeholder),
                      s2 = NewSelection(window, placeholder);
    CContextTarget* target = window->ContextTarget();
    target->SetSelection(s1.Get(), 0);
    target->PushSelection();
    target->SetSelection(s0.Get(), 0);
    CVarList* list = document->PersWndList();
    // Runs one step on the window's element and tells whether it marked the list as changed. The
    // mark is cleared first, so only this step can have set it.
    const auto marks = [&](const auto& step) {
        list->ClearClusterDirty();
        TTaggedListAccess element(list, index, 0);
        step(&element);
        return (list->Flags() & kObjClusterDirty) != 0;
    };
    const auto save = [&](Sorvex::ITaggedAccess* e) { SaveSelections(window, e); };
    // `kept` is captured by value, because the inner lambda is used after this one has returned.
    // It counts bytes of entries, without the type word.
    const auto keep = [&](int32_t kept) {
        return [&, kept](Sorvex::ITaggedAccess* e) { FreeSavedSelections(window, e, kept); };
    };
    EXPECT_TRUE(marks(save)) << "saved the first time";
    EXPECT_FALSE(marks(save)) << "saved again as they are";
    // Two entries are stored, 16 bytes. Keeping 16 or 24 frees nothing, so neither may mark the
    // list.
    EXPECT_FALSE(marks(keep(2 * kSavedSelectionBytes))) << "all entries kept";
    EXPECT_FALSE(marks(keep(3 * kSavedSelectionBytes))) << "more kept than there are";
    int32_t elementSize = 0;
    EXPECT_EQ(ReadEntries(&elementSize).size(), 2u);

    // Another top selection above the same one.
    target->PopSelection(0);
    // The pop has left s1 as the current selection. It is pushed down again and s2 set above it,
    // so only the top of the chain differs from what was saved.
    target->PushSelection();
    target->SetSelection(s2.Get(), 0);
    ASSERT_EQ(target->TopSelection(), s2.Get());
    ASSERT_EQ(s2->Pushed(), s1.Get());
    EXPECT_TRUE(marks(save)) << "a changed top selection";
    std::vector<TEntry> now = ReadEntries(&elementSize);
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(Resolved(placeholder, now[0].part), s2.Get());
    EXPECT_EQ(Resolved(placeholder, now[1].part), s1.Get());
    EXPECT_TRUE(marks(keep(kSavedSelectionBytes))) << "one entry kept of two";
    now = ReadEntries(&elementSize);
    // 4 bytes of type and 8 of the one entry kept. Entries are dropped from the end, so the top
    // selection s2 is the one that remains.
    EXPECT_EQ(elementSize, 12) << "type word and one entry";
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(Resolved(placeholder, now[0].part), s2.Get());
    target->MakeEmpty();
}

TEST_F(SavedSelectionsTest, TheSavedChainComesBackUnlessItsLastContainerWasDeleted) {
    CDummyComp* placeholder = NewPlaceholder();
    {
        CVLWindow* window = WindowFromList(placeholder);
        ASSERT_NE(window, nullptr);
        TempRef<CMivoSel> s0 = NewSelection(window, placeholder),
                          s1 = NewSelection(window, placeholder),
                          s2 = NewSelection(window, placeholder);
        // The chain is rebuilt from the last entry to the first, the bottom of the stack before
        // its top. s2 and s1 are therefore in place when the second entry fails, and s0 is never
        // reached.
        WriteEntries({EntryFor(placeholder, s0.Get()),
                      {ItemId(placeholder), 0x90FFFFF0},
                      EntryFor(placeholder, s1.Get()),
                      EntryFor(placeholder, s2.Get())});
        Restore(window);
        CContextTarget* target = window->ContextTarget();
        // An entry that cannot be read ends the restore: s2 and s1 came back, s0 not.
        EXPECT_EQ(target->TopSelection(), s1.Get());
        ASSERT_NE(s1->Pushed(), nullptr);
        EXPECT_EQ(s1->Pushed(), s2.Get());
        target->MakeEmpty();
        window->CloseWindow(0);
    }
    {
        CVLWindow* window = WindowFromList(placeholder);
        ASSERT_NE(window, nullptr);
        TempRef<CMivoSel> s0 = NewSelection(window, placeholder),
                          s1 = NewSelection(window, placeholder);
        // Both entries can be read. The last one is set first and then pushed under the first,
        // which ends up current.
        WriteEntries({EntryFor(placeholder, s0.Get()), EntryFor(placeholder, s1.Get())});
        Restore(window);
        CContextTarget* target = window->ContextTarget();
        EXPECT_EQ(target->TopSelection(), s0.Get()) << "the first entry is current";
        EXPECT_EQ(s0->Pushed(), s1.Get());
        target->MakeEmpty();
        window->CloseWindow(0);
    }
    {
        CVLWindow* window = WindowFromList(placeholder);
        ASSERT_NE(window, nullptr);
        TempRef<CMivoSel> s0 = NewSelection(window, placeholder);
        // This selection is stored last and so would be the bottom of the chain. As its container
        // does not exist, the whole chain is given up, even s0, which could be read.
        TempRef<CMivoSel> gone = NewSelection(window, placeholder, 7); // no container 7
        ASSERT_FALSE(gone->ValidateContainer());
        WriteEntries({EntryFor(placeholder, s0.Get()), EntryFor(placeholder, gone.Get())});
        Restore(window);
        EXPECT_EQ(window->ContextTarget()->TopSelection(), nullptr) << "no selection at all";
        window->CloseWindow(0);
    }
}

TEST_F(SavedSelectionsTest, EntriesThatNameNoSelectionAreSkipped) {
    CDummyComp* placeholder = NewPlaceholder();
    CVLWindow* window = WindowFromList(placeholder);
    ASSERT_NE(window, nullptr);
    TempRef<CMivoSel> s0 = NewSelection(window, placeholder);
    const TEntry good = EntryFor(placeholder, s0.Get());
    const uint32_t documentId =
        dynamic_cast<IClusterStore*>(static_cast<CItemContainer*>(container))
            ->PersistentId(document->ClusterItem());
    // An unknown item, the document's own item (no component), item 0, the component itself
    // (part 0), and five bytes that make no entry.
    std::vector<uint8_t> bytes;
    // The good entry stands first and is therefore restored last, after four that name no
    // selection. Those are passed over and do not end the restore, unlike an address inside the
    // component that cannot be resolved.
    for (const TEntry& e : std::vector<TEntry>{good,
                                               {0x7FFFFFF0, good.part},
                                               {documentId, good.part},
                                               {0, good.part},
                                               {ItemId(placeholder), 0}}) {
        const auto* p = reinterpret_cast<const uint8_t*>(&e);
        bytes.insert(bytes.end(), p, p + sizeof e);
    }
    // The element is now 5 * 8 + 5 = 45 bytes long, so the reader has to work with whole entries
    // only and leave the remainder alone.
    bytes.insert(bytes.end(), {1, 2, 3, 4, 5});
    {
        TTaggedListAccess element(document->PersWndList(), index, 0);
        element.SetTypedData(kElemSavedSelections, kTypeSavedSelections, bytes.data(),
                             static_cast<uint32_t>(bytes.size()));
    }
    Restore(window);
    EXPECT_EQ(window->ContextTarget()->TopSelection(), s0.Get()) << "only the good entry";
    EXPECT_EQ(s0->Pushed(), nullptr);
    window->ContextTarget()->MakeEmpty();
}

TEST_F(SavedSelectionsTest, AListWindowIgnoresTheStoredStateAndClosingFreesItsElement) {
    CDummyComp* placeholder = NewPlaceholder();
    // The component's stored state: two rows of panes.
    ASSERT_EQ(Open(placeholder, 0, false), 0);
    CSplitPanesContainer* panes = PanesOf(Windows().front());
    ASSERT_NE(panes, nullptr);
    panes->AddSeparator(1, 1, 120);
    panes->LayoutPanes();
    // Closed through the document as its only window, so it goes for real and stores its two rows
    // with the component.
    document->CloseWindow(Windows().front(), nullptr);
    ASSERT_TRUE(Windows().empty());
    const std::string stored = StoredState(placeholder);
    ASSERT_NE(stored, "") << "the document's closing phase stored the state";

    CVLWindow* window = WindowFromList(placeholder);
    ASSERT_NE(window, nullptr);
    TempRef<CMivoSel> s0 = NewSelection(window, placeholder);
    const TEntry entry = EntryFor(placeholder, s0.Get());
    WriteEntries({entry});
    // Counted with the window's own element in it, so that the closing can be seen to take exactly
    // one away.
    const int32_t elements = document->PersWndList()->Count();
    Restore(window);
    ASSERT_NE(PanesOf(window), nullptr);
    // The component's stored state has two rows. A window with an index in the list reads its
    // element instead, and as that holds only selections, the panes stay at the standard one row.
    EXPECT_EQ(PanesOf(window)->Rows(), 1) << "the list's element, not the stored state";
    EXPECT_EQ(window->ContextTarget()->TopSelection(), s0.Get());
    window->ContextTarget()->MakeEmpty();

    // Closing does three things at once: the element leaves the list, the address of its selection
    // is freed, and the window's state is stored with the component.
    document->CloseWindow(window, nullptr);
    EXPECT_EQ(document->PersWndList()->Count(), elements - 1) << "its element is deleted";
    EXPECT_EQ(Resolved(placeholder, entry.part), nullptr) << "and its selections freed";
    EXPECT_NE(StoredState(placeholder), "") << "the state went to the component";
}

TEST_F(SavedSelectionsTest, AWindowBehindAClosedOneKeepsItsOwnElement) {
    CVLWindow* first = WindowFromList(NewPlaceholder());
    ASSERT_NE(first, nullptr);
    const int16_t firstIndex = index;
    CVLWindow* second = WindowFromList(NewPlaceholder());
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->PersListIndex(), firstIndex + 1);
    // Two recognisable numbers that need not name anything, since this entry is only read back as
    // bytes and never restored.
    const TEntry mark{0x1234, 0x90000005};
    WriteEntries({mark}); // into the second window's element
    const int32_t elements = document->PersWndList()->Count();
    // Tells the window that it is about to close, which deletes its element from the list. The
    // window itself stays until CloseWindow below, so its index can be seen to become 0.
    first->FlattenExtra(kFlattenWindowWillClose, nullptr);
    EXPECT_EQ(document->PersWndList()->Count(), elements - 1);
    EXPECT_EQ(first->PersListIndex(), 0);
    // The elements behind the deleted one move up by one. A window that kept its old index would
    // then read a neighbour's element, or one past the end.
    ASSERT_EQ(second->PersListIndex(), firstIndex) << "its index follows its element";
    // The helpers must follow the move as well, or they would look for the second window's entry
    // in the wrong place.
    index = second->PersListIndex();
    int32_t elementSize = 0;
    const std::vector<TEntry> read = ReadEntries(&elementSize);
    ASSERT_EQ(read.size(), 1u) << "the element it reads is still its own";
    EXPECT_EQ(read[0].item, mark.item);
    EXPECT_EQ(read[0].part, mark.part);
    first->CloseWindow(0);
    second->CloseWindow(0);
}

TEST_F(SavedSelectionsTest, AComponentThatGoesTakesTheSavedSelectionsOfItsWindows) {
    CDummyComp* placeholder = NewPlaceholder();
    CDummyComp* another = NewPlaceholder();
    CVLWindow* window = WindowFromList(placeholder);
    ASSERT_NE(window, nullptr);
    TempRef<CMivoSel> s0 = NewSelection(window, placeholder);
    // A selection in another component, saved by a window that shows the placeholder. The two
    // entries therefore name different items.
    TempRef<CMivoSel> s1 = NewSelection(window, another);
    const std::vector<TEntry> entries = {EntryFor(placeholder, s0.Get()),
                                         EntryFor(another, s1.Get())};
    WriteEntries(entries);
    CDummyComp* unrelated = NewPlaceholder();
    // A component that no entry names leaves the window's entries as they are.
    document->RemoveSavedSelections(unrelated);
    int32_t elementSize = 0;
    EXPECT_EQ(ReadEntries(&elementSize).size(), 2u) << "no entry lies in that component";
    document->RemoveSavedSelections(another);
    ReadEntries(&elementSize);
    EXPECT_EQ(elementSize, -1) << "all the window's entries are freed";
    // The first entry lay in a component that stays, yet its address is freed too: when one part
    // of the chain goes, the window's whole chain does.
    EXPECT_EQ(Resolved(placeholder, entries[0].part), nullptr);
}

} // namespace component_window_test

// ---- Saved selections of a contents window ----

namespace component_window_test {

TEST_F(SavedSelectionsTest, AContentsWindowSavesRestoresAndFreesItsSelections) {
    CDummyComp* placeholder = NewPlaceholder();
    // Called only to have the document's window list made. The contents window below gets a fresh
    // element of its own, as it is not made through MakeWindow.
    WindowFromList(placeholder)->CloseWindow(0); // the list and an element for the window
    ASSERT_NE(document->PersWndList(), nullptr);
    CVarList* list = document->PersWndList();
    list->InsertBefore(list->Count() + 1, nullptr, 0, true);
    index = static_cast<int16_t>(list->Count());
    TempRef<CContentsWindow> window(
        new CContentsWindow(document->RuntimeOnlyHome(), 0, nullptr, 0, 0, 0));
    // The document and the context target are in place before Initialize gives the window its
    // component and its list index, since saving and restoring need all of them.
    window->SetWindowData(document);
    document->SetWindow(window.Get(), true);
    TempRef<CContextTarget> target(new CContextTarget(window.Get(), window.Get()));
    window->SetContextTarget(target.Get());
    window->Initialize(TAddress(placeholder, 0), index);
    ASSERT_EQ(window->PersListIndex(), index);

    auto selection = [&] {
        return TempRef<CMivoSel>(new CMivoSel(nullptr, target.Get(), placeholder, 0, nullptr));
    };
    // Each call of the lambda makes a selection for the same target and component. `below` is set
    // and pushed first, so `top` is current and its entry is expected first.
    TempRef<CMivoSel> top = selection(), below = selection();
    target->SetSelection(below.Get(), 0);
    target->PushSelection();
    target->SetSelection(top.Get(), 0);
    window->SavePersState(nullptr);
    int32_t elementSize = 0;
    const std::vector<TEntry> saved = ReadEntries(&elementSize);
    ASSERT_EQ(saved.size(), 2u);
    // The type word of 4 bytes and two entries of 8.
    EXPECT_EQ(elementSize, 20);
    EXPECT_EQ(Resolved(placeholder, saved[0].part), top.Get());
    EXPECT_EQ(Resolved(placeholder, saved[1].part), below.Get());

    // The chain is taken off so that whatever the target holds after the restore must have come
    // from the saved entries. The selections live on through the test's own references.
    target->MakeEmpty();
    TIntPoint size;
    TWindowPos pos;
    bool sizeFound = false, posFound = false;
    window->RestorePersState(nullptr, &size, &sizeFound, &pos, &posFound);
    ASSERT_EQ(target->TopSelection(), top.Get());
    EXPECT_EQ(target->TopSelection()->Pushed(), below.Get());

    // Closing, the window frees them.
    window->FlattenExtra(kFlattenWindowWillClose, nullptr);
    ReadEntries(&elementSize);
    // The element has no saved selections left. Both addresses are freed as well, although the
    // selections are still current in the target until it is emptied.
    EXPECT_EQ(elementSize, -1);
    EXPECT_EQ(Resolved(placeholder, saved[0].part), nullptr);
    EXPECT_EQ(Resolved(placeholder, saved[1].part), nullptr);
    target->MakeEmpty();
    window->CloseWindow(0);
}

} // namespace component_window_test

namespace component_window_test {

// Notes the change notices its view is sent: the parts a pane places (its bars, above all)
// learn that they moved or changed size, as a native bar's window must follow its view.
class CFrameNotices final : public CViewBehavior {
public:
    // Gathers the flags of all notices and loses none, so a test can ask afterwards whether a
    // certain kind of change was reported at all.
    uint16_t DeltaNotification(CView*, uint16_t flags, TLayouter*) override {
        seen |= flags;
        return 0;
    }
    uint16_t seen = 0;
};

// Splitting a window lays out both panes at once: each shows its content, rulers and bars in
// its own part of the window, and the parts that moved are told so (a new pane left
// unmeasured, or a bar not told, would leave the screen as it was).
TEST_F(ComponentWindowTest, SplittingAWindowLaysOutBothPanesAndTellsTheirPartsTheyMoved) {
    CDummyComp* placeholder = NewPlaceholder();
    ASSERT_EQ(Open(placeholder, 0, false), 0);
    CVLWindow* window = Windows().front();
    CSplitPanesContainer* panes = PanesOf(window);
    ASSERT_NE(panes, nullptr);
    // A known size to start from, 300 by 260 points, which leaves room for two panes when the
    // split is made at 120.
    panes->Resize(0, 0, IntToFixed(300), IntToFixed(260), 0);
    auto* first = static_cast<CMivoScrollContainer*>(panes->PaneAt(1, 1));
    ASSERT_TRUE(CObject::IsA(first, kCMivoScrollContainerClassTag));
    TempRef<CFrameNotices> column(new CFrameNotices);
    // Attached to the bar before the split. The first pane lives on as the upper one, so this bar
    // is resized and not replaced, and the notice must reach it.
    column->AddTo(first->Scrollbar(1));
    panes->BeginSplitBoxDrag(1);
    // Follows the drag as the mouse would: begin on the vertical axis, move to 120, let go. The
    // second row is there once the drag has ended.
    ASSERT_TRUE(panes->MoveSplitBox(120));
    panes->EndSplitBoxDrag();
    ASSERT_EQ(panes->Rows(), 2);
    EXPECT_TRUE(column->seen & CView::kDeltaResized) << "the upper pane's bar is shorter now";
    // The behaviour is taken off the bar before the remaining checks, so it does not stay attached
    // when its own reference ends.
    column->Remove();
    for (int32_t row = 1; row <= 2; ++row) {
        SCOPED_TRACE(row);
        auto* pane = static_cast<CMivoScrollContainer*>(panes->PaneAt(row, 1));
        ASSERT_TRUE(CObject::IsA(pane, kCMivoScrollContainerClassTag));
        const TPoint size = pane->Size();
        // The bounds are loose because a split near 120 of 260 leaves some points to the
        // separator. A pane still at its full height of 260, or one never measured, falls outside
        // them.
        ASSERT_GT(size.y, IntToFixed(60));
        EXPECT_LT(size.y, IntToFixed(200));
        const TPoint inside = pane->Scrollables()->Size();
        EXPECT_GT(inside.x, 0);
        EXPECT_GT(inside.y, 0);
        CView* content = pane->Scrollables()->ContentView();
        EXPECT_GT(content->Size().x, 0);
        EXPECT_GT(content->Size().y, 0);
        CView* bar = pane->Scrollbar(1);
        ASSERT_NE(bar, nullptr);
        // The vertical bar begins where the content ends and must stay within the height of its
        // own pane, not of the window.
        EXPECT_EQ(bar->Location().x, inside.x);
        EXPECT_GT(bar->Size().y, 0);
        EXPECT_LE(bar->Location().y + bar->Size().y, size.y);
    }
}

} // namespace component_window_test
