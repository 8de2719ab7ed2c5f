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
#include "ui/component_views/dummy_view.h"
#include "ui/component_views/vl_window.h"
#include "ui/component_views/window_content.h"
#include "ui/panes/mivo_scroll_container.h"
#include "ui/panes/mivo_scrollables_container.h"
#include "ui/panes/mivo_scroller.h"
#include "ui/panes/split_panes_container.h"
#include "ui/scrolling/scrollbar.h"

#include <gtest/gtest.h>

namespace component_window_test {

constexpr uint32_t kMsgOpen = 0x7D080;
constexpr uint32_t kElemOpenKind = 0x67817;

class ComponentWindowTest : public named_component::NamedComponentTest {
protected:
    void TearDown() override {
        // The windows let their document go before it closes.
        if (document && document->WindowList())
            for (CObject* w : std::vector<CObject*>(*document->WindowList()))
                static_cast<CWindow*>(w)->CloseWindow(0);
        NamedComponentTest::TearDown();
    }
    CDummyComp* NewPlaceholder() {
        const RClusterItem item =
            List()->CreateComponent(document, kCDummyCompClassTag, 0, nullptr, nullptr, nullptr);
        return static_cast<CDummyComp*>(List()->ComponentObjectAt(List()->IndexOfItem(item)));
    }
    std::vector<CVLWindow*> Windows() const {
        std::vector<CVLWindow*> found;
        if (document->WindowList())
            for (CObject* w : *document->WindowList())
                if (CObject::IsA(w, kCVLWindowClassTag))
                    found.push_back(static_cast<CVLWindow*>(w));
        return found;
    }
    static int32_t Open(CMivoComponent* component, int16_t kind, bool query) {
        TToken target(component, nullptr);
        TValue kindValue(kTypeInt16, static_cast<uintptr_t>(kind));
        TMessage open(kMsgOpen, nullptr, 0, 2, kElemContTarget, kEncodeCopy, &target, kElemOpenKind,
                      kEncodeCopy, &kindValue);
        if (query) open.MakeQuery();
        return component->Message(&open);
    }
};

TEST_F(ComponentWindowTest, AComponentHasOneProxyAtATimeAndOnlyWhenItOpens) {
    CDummyComp* placeholder = NewPlaceholder();
    IVLUnknown* proxy = placeholder->NewProxy(IID_IVLOpenContentProxy);
    ASSERT_NE(proxy, nullptr);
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

    List()->SetComponentName(placeholder->ComponentIndex(), CStr(u"Lost part"));
    EXPECT_EQ(Open(placeholder, 0, false), 0);
    ASSERT_EQ(Windows().size(), 1u);
    CVLWindow* window = Windows().front();
    EXPECT_EQ(window->Kind(), kComponentWindowKind);
    EXPECT_TRUE(window->ShowsComponent(placeholder));
    CStr title;
    window->GetTitle(&title);
    const std::string shown = title.ToUTF8();
    ASSERT_GT(shown.size(), 11u);
    EXPECT_EQ(shown.substr(shown.size() - 11), ": Lost part") << "the document's name first";
    EXPECT_NE(shown.substr(0, shown.size() - 11), "");
    // The placeholder's own-window view fills the window.
    ASSERT_EQ(window->SubViewCount(), 1);
    EXPECT_EQ(placeholder->ViewCount(), 1);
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

TEST_F(ComponentWindowTest, TheWindowShowsItsViewInAScrollingPaneOfSplitPanes) {
    CDummyComp* placeholder = NewPlaceholder();
    ASSERT_EQ(Open(placeholder, 0, false), 0);
    ASSERT_EQ(Windows().size(), 1u);
    CVLWindow* window = Windows().front();
    ASSERT_EQ(window->SubViewCount(), 1);
    CView* panes = window->Index2SubView(1);
    ASSERT_TRUE(CObject::IsA(panes, kCSplitPanesContainerClassTag));
    EXPECT_EQ(panes->Size(), window->Size());
    CView* first = static_cast<CContainer*>(panes)->Index2SubView(1);
    ASSERT_TRUE(CObject::IsA(first, kCMivoScrollContainerClassTag));
    auto* pane = static_cast<CMivoScrollContainer*>(first);
    EXPECT_EQ(pane->Options(), kPaneSplitBoxH | kPaneSplitBoxV | kPaneGrowBoxRoom);
    EXPECT_TRUE(pane->IsPaneActive());
    for (int32_t axis = 0; axis < 2; ++axis) {
        SCOPED_TRACE(axis);
        ASSERT_TRUE(pane->Synchronizer(axis));
        ASSERT_TRUE(pane->Scrollbar(axis));
        EXPECT_TRUE(pane->SplitBox(axis));
    }
    // Laid out in the window: the bar column right of the content, the bar row below it.
    EXPECT_EQ(pane->Size(), window->Size());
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
    EXPECT_EQ(now, TPoint(inside.x + IntToFixed(120), inside.y - IntToFixed(40)));
    EXPECT_EQ(column->Location().x, now.x);
    EXPECT_EQ(column->Location().x + column->Size().x, wider.x);
    EXPECT_EQ(column->Location().y + column->Size().y, now.y);
    EXPECT_EQ(row->Location().y, now.y);
    EXPECT_EQ(row->Location().x + row->Size().x, now.x);
    EXPECT_EQ(pane->Scrollables()->ContentView()->Size(), now);
    // The component's own-window view sits in the pane's scroller.
    CView* content = pane->Scrollables()->ContentView();
    ASSERT_TRUE(CObject::IsA(content, kCMivoScrollerClassTag));
    std::unique_ptr<TIterator> views(placeholder->GetViewsIterator(nullptr, kViewKindOwnWindow));
    CObject* view = nullptr;
    ASSERT_TRUE(views && views->UPlusPlus(&view));
    EXPECT_EQ(static_cast<CView*>(view)->SuperView(), content);
    EXPECT_EQ(static_cast<CView*>(view)->GetWindow(), window);
}

TEST_F(ComponentWindowTest, APlaceholderViewWithoutExtentIs200PointsSquare) {
    CDummyComp* placeholder = NewPlaceholder();
    CObject* made = nullptr;
    TValue kind(kTypeTag, kViewKindContainer);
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
    selection->UpdateContChain();
    EXPECT_EQ(selection->ContainerChainCount(), 0);
    selection->SetFocusView(nullptr);
}

} // namespace component_window_test

namespace component_window_test {

constexpr uint32_t kMsgPreparePrint = 0x87014;
constexpr int32_t kPrepared = 7;

// A selection that counts the print preparations it is given.
class CPrintingSel : public CMivoSel {
public:
    static TClass sClass;
    static void RegisterClass() {
        gClassList->RegisterClass(&sClass, 0, sizeof(CPrintingSel), nullptr);
        RegisterMessageMethod(&sClass, kMsgPreparePrint, &Prepare);
    }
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
    EXPECT_EQ(placeholder->Message(&prepare), 0) << "no window: nothing is prepared";
    TempRef<CObject> view;
    view.Attach(
        placeholder->AcquireView(nullptr, nullptr, nullptr, nullptr, 0, false, nullptr, nullptr));
    ASSERT_EQ(Windows().size(), 1u);
    CContextTarget* target = Windows().front()->ContextTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(placeholder->Message(&prepare), 0) << "a window without a selection";
    TempRef<CPrintingSel> selection(new CPrintingSel(target, placeholder));
    target->SetSelection(selection.Get(), 0);
    EXPECT_EQ(placeholder->Message(&prepare), kPrepared);
    EXPECT_EQ(CPrintingSel::sPrepared, 1);
}

} // namespace component_window_test
