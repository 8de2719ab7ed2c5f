// A component selection: its focus view is counted, getting a target links it at the front of
// its component's list of selections and losing it unlinks it and drops the view, it answers its
// component as a token, and a component that goes first leaves its selections without it.
#include "components/kernel/mivo_component.h"
#include "components/kernel/mivo_sel.h"
#include "core/kernel/class_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "graphics/focus/focus_views.h"
#include "runtime/application/actors/context_target.h"

#include <gtest/gtest.h>

namespace {

class TSelPlainComponent final : public CMivoComponent {
public:
    TSelPlainComponent() : CMivoComponent(nullptr, nullptr, 0, 1) {}
    CStr* CreateDefaultName() override { return nullptr; }
};

// Views are plain objects here: the views' service answers the view itself as its object.
struct TViewsAsObjects : IFocusViews {
    CObject* ViewObject(CView* view) override { return reinterpret_cast<CObject*>(view); }
    int16_t FocusSeed(CView*) override { return 0; }
    IFocus* CalcFocus(CView*, IFocus*, uint16_t) override { return nullptr; }
    IFocus* Focus(CView*, uint16_t) override { return nullptr; }
};

CView* AsView(CObject* object) {
    return reinterpret_cast<CView*>(object);
}

class MivoSelTest : public ::testing::Test {
protected:
    void SetUp() override {
        CClassList::FirstStart();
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
        TempRef<CMivoSel> selection(
            new CMivoSel(nullptr, nullptr, component.Get(), 2, AsView(first.Get())));
        EXPECT_TRUE(selection->IsA(kCSelectionClassTag));
        EXPECT_EQ(selection->ContainerNumber(), 2);
        EXPECT_EQ(selection->ChainPosition(), 0);
        EXPECT_EQ(selection->SharedCheck(), 0);
        EXPECT_EQ(first->RefCount(), 2);
        EXPECT_FALSE(selection->SetFocusView(AsView(first.Get())));
        EXPECT_TRUE(selection->SetFocusView(AsView(second.Get())));
        EXPECT_EQ(first->RefCount(), 1);
        EXPECT_EQ(second->RefCount(), 2);
    }
    EXPECT_EQ(second->RefCount(), 1);
}

TEST_F(MivoSelTest, TargetsLinkAndUnlinkTheComponentsSelections) {
    TempRef<TSelPlainComponent> component(new TSelPlainComponent);
    TempRef<CObject> view(new CObject);
    TempRef<CContextTarget> target(new CContextTarget(nullptr));
    TempRef<CMivoSel> a(new CMivoSel(nullptr, nullptr, component.Get(), 1, AsView(view.Get())));
    TempRef<CMivoSel> b(new CMivoSel(nullptr, nullptr, component.Get(), 1, nullptr));
    a->BeInTargetObj(target.Get());
    b->BeInTargetObj(target.Get());
    EXPECT_EQ(component->Selections(), b.Get());
    EXPECT_EQ(b->NextSelection(), a.Get());
    // Getting the target again moves a selection to the front, once.
    a->BeInTargetObj(target.Get());
    EXPECT_EQ(component->Selections(), a.Get());
    EXPECT_EQ(a->NextSelection(), b.Get());
    EXPECT_EQ(b->NextSelection(), nullptr);
    a->BeInTargetObj(nullptr);
    EXPECT_EQ(component->Selections(), b.Get());
    EXPECT_EQ(a->FocusView(), nullptr);
    EXPECT_EQ(view->RefCount(), 1);
    b.Reset();
    EXPECT_EQ(component->Selections(), nullptr);
}

TEST_F(MivoSelTest, ItAnswersItsComponentAsAToken) {
    TempRef<TSelPlainComponent> component(new TSelPlainComponent);
    TempRef<CMivoSel> selection(new CMivoSel(nullptr, nullptr, component.Get(), 0, nullptr));
    for (uint32_t tag : {kPropSelComponent, kPropSelComponentClass}) {
        TValue out;
        ASSERT_EQ(selection->GetProperty(tag, &out, nullptr, false), 0) << std::hex << tag;
        ASSERT_TRUE(TToken::IsToken(&out));
        EXPECT_EQ(TToken::Verify(&out)->Object(), component.Get());
    }
    TValue out;
    EXPECT_EQ(selection->GetProperty(kPropSelRefused, &out, nullptr, false),
              kStatusComponentRefused);
    EXPECT_EQ(out.Type(), 0u);
}

TEST_F(MivoSelTest, AComponentThatGoesFirstLeavesItsSelectionsWithoutIt) {
    auto* component = new TSelPlainComponent;
    TempRef<CContextTarget> target(new CContextTarget(nullptr));
    TempRef<CMivoSel> selection(new CMivoSel(nullptr, nullptr, component, 0, nullptr));
    selection->BeInTargetObj(target.Get());
    ASSERT_EQ(component->Selections(), selection.Get());
    component->Release();
    EXPECT_EQ(selection->Component(), nullptr);
    TValue out;
    EXPECT_NE(selection->GetProperty(kPropSelComponent, &out, nullptr, false), 0);
    selection->BeInTargetObj(nullptr); // no component to unlink from
}

} // namespace
