// The abstract reference selection: a component selection whose word starts cleared and whose
// mouse, key and hilite operations are not handled until a concrete kind says otherwise.
#include "calc/reference/reference_sel.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/class_list.h"
#include "core/kernel/temp_ref.h"
#include "core/numeric/fixed_geometry.h"
#include "core/strings/character.h"

#include <gtest/gtest.h>

namespace {

class TPlainComponent final : public CMivoComponent {
public:
    TPlainComponent() : CMivoComponent(nullptr, nullptr, 0, 1) {}
    CStr* CreateDefaultName() override { return nullptr; }
};

class TPickingSel final : public CReferenceSel {
public:
    // The 3 is the container number that the test reads back.
    explicit TPickingSel(CMivoComponent* component)
        : CReferenceSel(nullptr, nullptr, component, 3, nullptr) {}
    // Counts the calls, so the test can tell that unhandled mouse and key input never gets as far
    // as a pick.
    void PickedReference() override { ++picked; }
    int picked = 0;
};

class ReferenceSelTest : public ::testing::Test {
protected:
    void SetUp() override { CClassList::FirstStart(); }
    // The objects of a test are locals of its body, so they are released before the class list
    // shuts down.
    void TearDown() override { CClassList::ShutDown(); }
};

TEST_F(ReferenceSelTest, ABaseReferenceSelectionHandlesNothing) {
    // Declared before the selection and therefore released after it.
    TempRef<TPlainComponent> component(new TPlainComponent);
    TempRef<TPickingSel> selection(new TPickingSel(component.Get()));
    // The test's subclass overrides no Class(), so the tag is that of the abstract selection
    // itself.
    EXPECT_EQ(selection->Class()->tag, kCReferenceSelClassTag);
    EXPECT_TRUE(selection->IsA(kCMivoSelClassTag));
    EXPECT_TRUE(selection->IsA(kCSelectionClassTag));
    EXPECT_EQ(selection->Component(), component.Get());
    EXPECT_EQ(selection->ContainerNumber(), 3);
    EXPECT_EQ(selection->ReferenceWord(), 0u);
    const TPoint where(IntToFixed(4), IntToFixed(5));
    // The answer 0 stands for not handled, as false does for the key below.
    EXPECT_EQ(selection->HandleMouseDown(nullptr, 1, where, 0, 0, 0), 0);
    TChar key{};
    EXPECT_FALSE(selection->KeyCommand(key, 0));
    // With null for every argument, this also shows that the base does not touch them.
    selection->UpdateHilite(nullptr, nullptr, nullptr);
    EXPECT_EQ(selection->picked, 0);
    EXPECT_EQ(selection->FocusView(), nullptr);
}

} // namespace
