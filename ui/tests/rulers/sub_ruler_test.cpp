// The sub-rulers of a component selection: each comes beside its ruler, outside the ruler's far
// edge, where the selection's container lies along the ruler; the selection finds the one of a
// ruler, removes those of one ruler or all of them (as it loses its target or goes), and hands
// them to the selection that replaces it with the same milieu.
#include "ui/rulers/sub_ruler.h"

#include "components/kernel/containers.h"
#include "components/kernel/mivo_sel.h"
#include "components/tests/host_messages.h"
#include "components/tests/tenant_host.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/kernel_fixture.h"
#include "ui/tests/recording_focus.h"

#include <gtest/gtest.h>

#include <memory>

namespace sub_ruler_test {

constexpr Fixed F(int32_t points) {
    return static_cast<Fixed>(points * 65536);
}

// A host whose containers are 5 by 3 points.
class CRulerHost : public tenant_host::CTestHost {
public:
    static TClass sClass;
    static void RegisterClass() {
        gClassList->RegisterClass(&sClass, 0, sizeof(CRulerHost), nullptr);
        host_messages::EnterHandler(&sClass, kMsgGetExtend, &Extent);
    }
    static uintptr_t Extent(CObject*, TMessage* message) {
        TempRef<TValue> out(message->LookupElement(kElemContExtent));
        if (out) *reinterpret_cast<TPoint*>(out->payload) = TPoint(F(5), F(3));
        return 0;
    }
    TClass* Class() const override { return &sClass; }
    CRulerHost(const CObject* owner, const char* name_) : CTestHost(owner, name_) {}
};
TClass CRulerHost::sClass(0x7E79042, 0x7E6A842, 1, &CRulerHost::RegisterClass);

// A selection of another kind that names no milieu (a button's beside a text's).
class COtherKindSel : public CMivoSel {
public:
    static TClass sClass;
    static void RegisterClass() {
        gClassList->RegisterClass(&sClass, 0, sizeof(COtherKindSel), nullptr);
    }
    TClass* Class() const override { return &sClass; }
    using CMivoSel::CMivoSel;
};
TClass COtherKindSel::sClass(0x7E79842, kCMivoSelClassTag, 1, &COtherKindSel::RegisterClass);

class SubRulerTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        store = std::make_unique<tenant_host::TComponentStore>();
        host = store->Make<CRulerHost>("page");
        text = store->Make<tenant_host::CTestTenant>("text");
        slot = store->Install(text, host);
        // The ruler band: a horizontal ruler along the top, a vertical one down the left.
        band.Attach(new CContainer(nullptr));
        const TRect across(F(0), F(0), F(500), F(16));
        const TRect down(F(0), F(16), F(16), F(416));
        horizontal.Attach(new CView(nullptr, band.Get(), &across));
        vertical.Attach(new CView(nullptr, band.Get(), &down));
    }
    void TearDown() override {
        vertical.Clear();
        horizontal.Clear();
        band.Clear();
        store.reset();
        KernelTest::TearDown();
    }
    // A sub-ruler of the selection beside the ruler, 12 points broad; the band holds it.
    CSubRuler* Attach(CMivoSel* selection, CView* ruler, bool isVertical) {
        TempRef<CSubRuler> sub(new CSubRuler(nullptr, selection, isVertical, 0, 0));
        sub->AttachToRuler(ruler, F(12));
        return sub.Get();
    }
    static TRect Frame(CView* view) {
        return TRect(view->Location().x, view->Location().y, view->Location().x + view->Size().x,
                     view->Location().y + view->Size().y);
    }

    std::unique_ptr<tenant_host::TComponentStore> store;
    CRulerHost* host = nullptr;
    tenant_host::CTestTenant* text = nullptr;
    int32_t slot = 0;
    TempRef<CContainer> band;
    TempRef<CView> horizontal, vertical;
};

TEST_F(SubRulerTest, ASubRulerLiesOutsideItsRulerWhereTheContainerLiesAlongIt) {
    TempRef<CMivoSel> selection(
        new CMivoSel(nullptr, nullptr, text, static_cast<int16_t>(slot), nullptr));
    TPoint extent;
    bool flag = false;
    text->Containers()->GetContainerExtend(slot, &extent, &flag);
    ASSERT_EQ(extent, TPoint(F(5), F(3)));
    CSubRuler* across = Attach(selection.Get(), horizontal.Get(), false);
    CSubRuler* down = Attach(selection.Get(), vertical.Get(), true);
    EXPECT_EQ(across->SuperView(), band.Get());
    EXPECT_EQ(Frame(across), TRect(F(0), F(16), F(5), F(28))) << "below the ruler, 5 long";
    EXPECT_EQ(Frame(down), TRect(F(16), F(16), F(28), F(19)))
        << "right of the ruler, from the ruler's own top, 3 long";
    EXPECT_FLOAT_EQ(across->Scale(), 1.0f);
    EXPECT_EQ(selection->FirstSubRuler(), down) << "the newest heads the chain";
    EXPECT_EQ(down->NextSubRuler(), across);
    EXPECT_EQ(selection->SubRuler(horizontal.Get()), across);
    EXPECT_EQ(selection->SubRuler(vertical.Get()), down);
    EXPECT_EQ(selection->SubRuler(band.Get()), nullptr);

    // A ruler that moves takes its sub-ruler along when the selection updates its rulers.
    horizontal->SetLocation(TPoint(F(30), F(0)));
    selection->UpdateRulers(true);
    EXPECT_EQ(Frame(across), TRect(F(30), F(16), F(35), F(28)));
}

// What the band draws for a view before the strip (a selection's hilite in the content view)
// leaves the strip and its outline alone; a strip that is hidden takes nothing away.
TEST_F(SubRulerTest, TheStripAndItsOutlineAreCutOutOfWhatAnEarlierSiblingDraws) {
    TempRef<CMivoSel> selection(
        new CMivoSel(nullptr, nullptr, text, static_cast<int16_t>(slot), nullptr));
    CSubRuler* across = Attach(selection.Get(), horizontal.Get(), false);
    ASSERT_EQ(Frame(across), TRect(F(0), F(16), F(5), F(28)));
    band->SetViewFlags(kViewClipsLaterSiblings, true);
    TRecordingFocus focus(TRect(F(0), F(0), F(500), F(500)));
    const TRect outlined(F(0), F(16), F(5), F(28)); // its outline's painted area
    ASSERT_TRUE(focus.IsRectVisible(outlined));
    EXPECT_TRUE(band->ClipFocusForSubView(&focus, horizontal.Get(), 0));
    EXPECT_FALSE(focus.IsRectVisible(outlined));
    EXPECT_TRUE(focus.IsRectVisible(TRect(F(0), F(0), F(5), F(16)))) << "the ruler above it";
    // Moved, the strip lies elsewhere: the foci made for the views it is cut out of go.
    const int16_t seed = horizontal->FocusSeed();
    horizontal->SetLocation(TPoint(F(30), F(0)));
    selection->UpdateRulers(true);
    EXPECT_NE(horizontal->FocusSeed(), seed);
    across->SetHidden(true);
    focus.Reset(TRect(F(0), F(0), F(500), F(500)));
    EXPECT_FALSE(band->ClipFocusForSubView(&focus, horizontal.Get(), 0));
    EXPECT_TRUE(focus.IsRectVisible(outlined));
}

TEST_F(SubRulerTest, TheSelectionRemovesTheSubRulersOfOneRulerOrAllOfThem) {
    TempRef<CMivoSel> selection(
        new CMivoSel(nullptr, nullptr, text, static_cast<int16_t>(slot), nullptr));
    Attach(selection.Get(), horizontal.Get(), false);
    CSubRuler* down = Attach(selection.Get(), vertical.Get(), true);
    ASSERT_EQ(band->SubViewCount(), 4);
    selection->RemoveSubRulers(horizontal.Get());
    EXPECT_EQ(selection->SubRuler(horizontal.Get()), nullptr);
    EXPECT_EQ(selection->FirstSubRuler(), down);
    EXPECT_EQ(down->NextSubRuler(), nullptr);
    EXPECT_EQ(band->SubViewCount(), 3) << "the removed one left the band (and went with it)";
    // A selection that goes takes the rest with it.
    selection.Clear();
    EXPECT_EQ(band->SubViewCount(), 2);
}

// The strips go over only to a selection of the same kind: the same milieu, or without one the
// same class.
TEST_F(SubRulerTest, TheSelectionThatTakesThePlaceOfTheSameMilieuGetsTheSubRulers) {
    TempRef<CMivoSel> first(
        new CMivoSel(nullptr, nullptr, text, static_cast<int16_t>(slot), nullptr));
    TempRef<CMivoSel> next(
        new CMivoSel(nullptr, nullptr, text, static_cast<int16_t>(slot), nullptr));
    TempRef<CMivoSel> elsewhere(
        new CMivoSel(nullptr, nullptr, text, static_cast<int16_t>(slot), nullptr));
    elsewhere->SetMilieu(7);
    TempRef<CMivoSel> otherKind(
        new COtherKindSel(nullptr, nullptr, text, static_cast<int16_t>(slot), nullptr));
    CSubRuler* across = Attach(first.Get(), horizontal.Get(), false);
    first->Notify(2, 0x01, 0, elsewhere.Get());
    EXPECT_EQ(across->Selection(), first.Get()) << "another milieu keeps them";
    first->Notify(2, 0x01, 0, otherKind.Get());
    EXPECT_EQ(across->Selection(), first.Get()) << "another kind without a milieu keeps them";
    EXPECT_EQ(otherKind->FirstSubRuler(), nullptr);
    first->Notify(2, 0x01, 1, next.Get());
    EXPECT_EQ(across->Selection(), first.Get()) << "only at level 0";
    first->Notify(2, 0x01, 0, next.Get());
    EXPECT_EQ(first->FirstSubRuler(), nullptr);
    EXPECT_EQ(next->FirstSubRuler(), across);
    EXPECT_EQ(across->Selection(), next.Get());
    next->RemoveSubRulers(nullptr);
    EXPECT_EQ(next->FirstSubRuler(), nullptr);
    EXPECT_EQ(band->SubViewCount(), 2);
}

TEST_F(SubRulerTest, WithoutAContainerASubRulerStaysWhereItIs) {
    TempRef<CMivoSel> selection(new CMivoSel(nullptr, nullptr, text, 0, nullptr));
    CSubRuler* across = Attach(selection.Get(), horizontal.Get(), false);
    EXPECT_EQ(across->SuperView(), band.Get());
    EXPECT_EQ(across->Size(), TPoint(0, 0)) << "the selection could not say where it lies";
    EXPECT_FLOAT_EQ(across->Length(), 0.0f);
}

} // namespace sub_ruler_test
