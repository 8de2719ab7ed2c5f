#include "ui/views/view.h"

#include "core/kernel/temp_ref.h"
#include "graphics/focus/legacy_focus.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

class TFocus : public CLegacyFocus {
public:
    TFocus() : CLegacyFocus(nullptr) {}
    void BeginLayer(float, RShape) override {}
    void EndLayer() override {}
    void SetAntialiasing(bool) override {}
};

// A view that computes foci: in place when given one, else a new one.
class TTestView : public CView {
public:
    TTestView() { SetVisibleOnScreen(true); }
    IFocus* CalcFocus(IFocus* focus, uint16_t) override {
        ++calculations;
        if (!focus) return new TFocus;
        focus->SetFocusSeed(FocusSeed());
        return focus;
    }
    int calculations = 0;
};

TEST(ViewFocusTest, SetViewKeepsTheFirstViewAsOwnerAndNumbersEveryCall) {
    TempRef<TTestView> first(new TTestView), second(new TTestView);
    TempRef<TFocus> focus(new TFocus);
    focus->SetView(first.Get());
    int16_t serial = focus->ViewSerial();
    EXPECT_EQ(first->ZombieCount(), 1);
    focus->SetView(second.Get());
    EXPECT_NE(focus->ViewSerial(), serial);
    serial = focus->ViewSerial();
    focus->SetView(second.Get()); // the same view again still takes a new number
    EXPECT_NE(focus->ViewSerial(), serial);
    EXPECT_EQ(focus->GetView(), second.Get());
    EXPECT_EQ(second->ZombieCount(), 0);
    CObject* owner = focus->AcquireOwner();
    EXPECT_EQ(owner, first.Get());
    owner->Release();

    // Once the owner is gone the focus answers null, not a dead object.
    first.Clear();
    EXPECT_EQ(focus->AcquireOwner(), nullptr);
}

TEST(ViewFocusTest, RefreshRecomputesAStaleUnlockedFocus) {
    TempRef<TTestView> view(new TTestView);
    IFocus* made = view->Focus(0);
    ASSERT_NE(made, nullptr);
    TempRef<TFocus> focus(static_cast<TFocus*>(made));
    EXPECT_EQ(focus->GetView(), view.Get());
    EXPECT_EQ(view->calculations, 1);

    focus->Refresh(); // current: nothing to do
    EXPECT_EQ(view->calculations, 1);
    view->InvalidateFoci();
    focus->Lock();
    focus->Refresh(); // locked: left alone
    EXPECT_EQ(view->calculations, 1);
    EXPECT_NE(focus->FocusSeed(), view->FocusSeed());
    focus->Unlock();
    focus->Refresh();
    EXPECT_EQ(view->calculations, 2);
    EXPECT_EQ(focus->FocusSeed(), view->FocusSeed());
}

TEST(ViewFocusTest, HiddenViewsAndThePlainView) {
    TempRef<TTestView> view(new TTestView);
    view->SetHidden(true);
    EXPECT_EQ(view->Focus(0), nullptr);
    IFocus* forced = view->Focus(kFocusEvenHidden);
    ASSERT_NE(forced, nullptr);
    forced->Release();

    // A view that is not shown gives none either.
    TempRef<TTestView> unshown(new TTestView);
    unshown->SetVisibleOnScreen(false);
    EXPECT_EQ(unshown->Focus(0), nullptr);

    // A plain root has no surface: it answers a given focus as it is, and nothing without one.
    TempRef<CView> plain(new CView);
    TempRef<TFocus> focus(new TFocus);
    EXPECT_EQ(plain->CalcFocus(focus.Get(), 0), focus.Get());
    EXPECT_EQ(plain->CalcFocus(nullptr, 0), nullptr);

    // Under a plain root a sub-view gets none of its own either.
    TempRef<CView> root(new CView), child(new CView);
    child->AddSuperView(root.Get());
    EXPECT_EQ(child->CalcFocus(nullptr, 0), nullptr);
    child->RemoveSuperView(root.Get(), false);
}

TEST(ViewFocusTest, ClipUpdateHandlersGetAFreshFocus) {
    TempRef<TTestView> view(new TTestView);
    TempRef<TFocus> focus(new TFocus);
    static std::vector<std::pair<void*, uint32_t>> calls;
    calls.clear();
    auto handler = [](void* object, IFocus* fresh, uint32_t data) {
        EXPECT_NE(fresh, nullptr);
        calls.emplace_back(object, data);
    };
    focus->AddClipUpdateHandler(view.Get(), handler, 0, 1);
    focus->AddClipUpdateHandler(view.Get(), handler, 8, 2); // goes in front
    focus->CallClipUpdateHandlers();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].second, 2u);
    EXPECT_EQ(calls[0].first, reinterpret_cast<char*>(view.Get()) + 8);
    EXPECT_EQ(calls[1].first, static_cast<void*>(view.Get()));
    EXPECT_EQ(view->calculations, 2);
}

} // namespace
