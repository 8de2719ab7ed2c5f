/*
 * Checks the zoom control between a fake platform side and a source of zoom. Commands go down from
 * ZoomCommand to the source's zoom or its step property, and changes come back through the
 * observer to ShowZoom, where the fake records them. The fixture registers the fake's maker in the
 * global constructor list before a control is made, and restores the earlier entry afterwards.
 * Most tests use a small recording source; the later ones use the real view controller, including
 * how it keeps its zoom in a window state block.
 */
#include "ui/zoom/zoom_control.h"

#include "core/collections/collection_interfaces.h"
#include "core/collections/collection_member.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/services/atoms.h"
#include "core/dictionaries/tagged_access.h"
#include "ui/panes/component_view_controller.h"
#include "ui/scrolling/scroll_pane_state.h"
#include "ui/scrolling/view_zoom.h"
#include "ui/views/controls/control_impl.h"
#include "ui/views/windows/window.h"
#include "ui/zoom/zoom_steps.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A platform side that notes what it was told; the test keeps it alive.
class CFakeZoomImpl final : public CObject {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_IMivoZoomControlImpl) {
            AddRef();
            return &impl;
        }
        return CObject::AcquireInterface(iid);
    }
    // Shares the owner's reference count and sends interface requests back to it, so the control
    // can hold this interface alone and still keep the whole fake alive.
    class XImpl final : public IMivoZoomControlImpl {
    public:
        explicit XImpl(CFakeZoomImpl* o) : owner(o) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override {
            return owner->AcquireInterface(iid);
        }
        int32_t AddRef() override { return owner->AddRef(); }
        int32_t Release() override { return owner->Release(); }
        void SetZoomView(CView* v) override { owner->view = v; }
        void ShowZoom(double factor) override { owner->shown.push_back(factor); }

    private:
        CFakeZoomImpl* owner;
    };
    XImpl impl{this};
    CView* view = nullptr;
    std::vector<double> shown;
    // Holds one counted reference per fake in plain pointers, so TearDown has to release each and
    // then clear the list; being static, it would otherwise pass stale pointers to the next test.
    static inline std::vector<CFakeZoomImpl*> sMade;
};

CObject* MakeFakeZoomImpl(uintptr_t, uintptr_t) {
    auto* made = new CFakeZoomImpl;
    // The extra reference lets a test read what was recorded even after the control has let go of
    // its platform side.
    made->AddRef(); // the test's
    CFakeZoomImpl::sMade.push_back(made);
    return made;
}

// A view zoom that notes the steps asked of its zoom property.
class XTestViewZoom final : public Sorvex::XBase<Sorvex::TInterfaceList<IVLViewZoom, IVLProperty>> {
public:
    int32_t GetZoom() override { return zoom; }
    bool SetZoom(int32_t z) override {
        const bool changed = z != zoom;
        zoom = z;
        return changed;
    }
    int32_t GetProperty(uint32_t, TValue*, const TValue*, bool) override { return 0; }
    // Notes the step before looking at status, so a refused step is recorded too. With a negative
    // status the zoom stays as it was and the caller gets the status back.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue*) override {
        EXPECT_EQ(tag, kPropViewZoomStep);
        EXPECT_EQ(value->Type(), kTypeEnumeration);
        steps.push_back(static_cast<uint32_t>(value->GetEnumeration()));
        if (status >= 0) zoom = CalcZoomStep(zoom, steps.back(), kTestSteps, 4);
        return status;
    }
    // In 16.16 fixed point these are 50, 100, 150 and 200 %, so one step in from 100 % gives
    // 0x18000 and one step out gives 0x8000.
    static constexpr Fixed kTestSteps[4] = {0x8000, 0x10000, 0x18000, 0x20000};
    int32_t zoom = kZoomOne;
    int32_t status = 0;
    std::vector<uint32_t> steps;
};

class ZoomControlTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        before = gConstructorList->FindConstructor(kZoomControlImplTag, &beforeFn);
        // The parameters are copied, not pointed to, because the same tag is registered again just
        // below and TearDown needs the old ones.
        if (before > 0) beforeParameters = *gConstructorList->Parameters(before);
        const int32_t at = RegisterMaker(kZoomControlImplTag, &MakeFakeZoomImpl);
        const auto size = static_cast<int16_t>(sizeof(uintptr_t));
        // The two parameters match the two uintptr_t arguments of MakeFakeZoomImpl, the control
        // first and the outer object second.
        gConstructorList->AddParameter(at, kElemControlImplControl, kTypeControlImplControl, 0,
                                       size, 0);
        gConstructorList->AddParameter(at, kElemControlImplOuter, kTypeControlImplOuter, 0, size,
                                       0);
    }
    void TearDown() override {
        // The control is released before the fakes, so its platform side is still valid while it
        // is being destroyed.
        control = TempRef<CMivoZoomControl>();
        // If no constructor was registered before, beforeFn is null and the parameter list is
        // empty, so the tag ends up without a maker again.
        const int32_t at = gConstructorList->RegisterConstructor(kZoomControlImplTag, beforeFn);
        for (const TParameterRecord& p : beforeParameters)
            gConstructorList->AddParameter(at, p.paramTag, p.typeId, p.paramFlags, p.size,
                                           p.defaultValue);
        for (CFakeZoomImpl* made : CFakeZoomImpl::sMade)
            made->Release();
        CFakeZoomImpl::sMade.clear();
        KernelTest::TearDown();
    }
    CMivoZoomControl* Make(IVLUnknown* provider) {
        control = TempRef<CMivoZoomControl>(new CMivoZoomControl(provider));
        return control.Get();
    }
    CFakeZoomImpl* Impl() { return CFakeZoomImpl::sMade.back(); }

    TempRef<XTestViewZoom> zoom{new XTestViewZoom};
    TempRef<CMivoZoomControl> control;
    TGenericFunction beforeFn = nullptr;
    int32_t before = 0;
    std::vector<TParameterRecord> beforeParameters;
};

TEST_F(ZoomControlTest, TheControlBuildsItsPlatformSideAndRefusesWhatItCannotWorkOn) {
    // The cast chooses which of the source's two interfaces is passed as the provider.
    CMivoZoomControl* made = Make(static_cast<IVLViewZoom*>(zoom.Get()));
    EXPECT_EQ(made->Class()->tag, kCMivoZoomControlClassTag);
    EXPECT_EQ(Impl()->view, made);
    EXPECT_NE(made->Implementation(), nullptr);
    EXPECT_EQ(made->LastZoom(), 1.0f);

    EXPECT_ERROR_STATUS(CreateStdMivoZoomControlView(nullptr), kStatusMissing);
    // This object is valid but offers no view zoom, so creation has to fail on the missing
    // interface and not on a null pointer.
    TempRef<CFakeZoomImpl> plain(new CFakeZoomImpl);
    EXPECT_NE(ErrorStatusOf([&] { CreateStdMivoZoomControlView(plain->UnknownInterface()); }), 0);
    // Without a platform side there is no control.
    gConstructorList->RegisterConstructor(kZoomControlImplTag, nullptr);
    EXPECT_ERROR_STATUS(CreateStdMivoZoomControlView(static_cast<IVLViewZoom*>(zoom.Get())),
                        kStatusMissing);
}

TEST_F(ZoomControlTest, TheFactorTogglesBetweenOneHundredPercentAndTheLastOtherZoom) {
    CMivoZoomControl* made = Make(static_cast<IVLViewZoom*>(zoom.Get()));
    // A new window at 100 %: the factor zooms in a step.
    made->ZoomCommand(kZoomCommandToggle);
    // The remembered zoom is still 1.0 here, so toggling to it would change nothing; the control
    // asks for a step in instead.
    EXPECT_EQ(zoom->steps, std::vector<uint32_t>{kZoomStepIn});
    EXPECT_EQ(zoom->zoom, 0x18000);
    // At 150 % it goes to 100 % and remembers 1.5, then back to 0x18000.
    made->ZoomCommand(kZoomCommandToggle);
    EXPECT_EQ(zoom->zoom, kZoomOne);
    EXPECT_EQ(made->LastZoom(), 1.5f);
    made->ZoomCommand(kZoomCommandToggle);
    EXPECT_EQ(zoom->zoom, 0x18000);
    EXPECT_EQ(made->LastZoom(), 1.5f);
    // Steps that come back to exactly 100 % leave the toggle going to 150 %.
    made->ZoomCommand(kZoomCommandOut);
    // Reaching 100 % by a step does not overwrite the remembered 1.5, which is why the next toggle
    // goes to 0x18000.
    EXPECT_EQ(zoom->zoom, kZoomOne);
    made->ZoomCommand(kZoomCommandToggle);
    EXPECT_EQ(zoom->zoom, 0x18000);
    // Steps that leave another factor: the toggle remembers that one.
    made->ZoomCommand(kZoomCommandIn);
    EXPECT_EQ(zoom->zoom, 0x20000);
    made->ZoomCommand(kZoomCommandToggle);
    EXPECT_EQ(made->LastZoom(), 2.0f);
    EXPECT_EQ(zoom->zoom, kZoomOne);
}

TEST_F(ZoomControlTest, AThirdComesBackRoundedHalfUp) {
    CMivoZoomControl* made = Make(static_cast<IVLViewZoom*>(zoom.Get()));
    // The two values next to one third of 65536. Each must survive the trip through the remembered
    // factor unchanged, so a conversion that is off by a single unit fails for one of them.
    for (const int32_t third : {0x5555, 0x5556}) {
        SCOPED_TRACE(third);
        zoom->zoom = third;
        made->ZoomCommand(kZoomCommandToggle);
        EXPECT_EQ(zoom->zoom, kZoomOne);
        made->ZoomCommand(kZoomCommandToggle);
        EXPECT_EQ(zoom->zoom, third);
    }
}

TEST_F(ZoomControlTest, TheButtonsStepThroughTheZoomPropertyAndANegativeStatusIsThrown) {
    CMivoZoomControl* made = Make(static_cast<IVLViewZoom*>(zoom.Get()));
    made->ZoomCommand(kZoomCommandOut);
    made->ZoomCommand(kZoomCommandIn);
    // Written as numbers, so that a change to the step constants is noticed. The order is that of
    // the calls, out and then in.
    EXPECT_EQ(zoom->steps, (std::vector<uint32_t>{0x5A4F7574, 0x5A496E74}));
    // The fake returns this status from SetProperty, and ZoomCommand has to turn it into an
    // exception.
    zoom->status = kStatusBadParameter;
    EXPECT_ERROR_STATUS(made->ZoomCommand(kZoomCommandIn), kStatusBadParameter);
    // Another command sets the value 0.
    zoom->status = 0;
    made->ZoomCommand(7);
    EXPECT_EQ(zoom->steps.back(), 0u);
}

TEST_F(ZoomControlTest, InAWindowTheControlFollowsTheControllersZoom) {
    TempRef<XComponentViewController> controller(new XComponentViewController);
    CMivoZoomControl* made = Make(static_cast<IVLViewZoom*>(controller.Get()));
    TempRef<CWindow> window(new CWindow(nullptr, 80));
    window->AddSubView(made, nullptr, 0);
    // Entering the window it shows the zoom.
    ASSERT_FALSE(Impl()->shown.empty());
    EXPECT_EQ(Impl()->shown.back(), 1.0);
    // The zoom property steps through the program's steps (doubling without them).
    made->ZoomCommand(kZoomCommandIn);
    EXPECT_GT(controller->GetZoom(), kZoomOne);
    // The controller's zoom is 16.16 fixed point and the platform side gets a plain factor, hence
    // the division: 0x18000 / 65536 is 1.5.
    EXPECT_EQ(Impl()->shown.back(), controller->GetZoom() / 65536.0);
    controller->SetZoom(0x18000);
    EXPECT_EQ(Impl()->shown.back(), 1.5);
    // A zoom of 0 is taken as the smallest zoom, 0.1; the same zoom again changes nothing.
    EXPECT_TRUE(controller->SetZoom(0));
    EXPECT_EQ(controller->GetZoom(), kViewZoomMin);
    EXPECT_FALSE(controller->SetZoom(kViewZoomMin));
    // Moves away from 100 % first, so that the later SetZoom(kZoomOne) is a real change; an equal
    // zoom would not be reported even to a control that was still observing.
    controller->SetZoom(0x18000);
    const size_t shown = Impl()->shown.size();
    window->RemoveSubView(made, 0);
    controller->SetZoom(kZoomOne);
    EXPECT_EQ(Impl()->shown.size(), shown); // no longer observing
}

TEST_F(ZoomControlTest, ANewValueThatIsNoNumberChangesNothing) {
    CMivoZoomControl* made = Make(static_cast<IVLViewZoom*>(zoom.Get()));
    TempRef<Sorvex::IKeyValueObserver> observer(static_cast<Sorvex::IKeyValueObserver*>(
        made->AcquireInterface(Sorvex::IID_IKeyValueObserver)));
    ASSERT_TRUE(observer);
    TempRef<Sorvex::INameAtoms> names(
        static_cast<Sorvex::INameAtoms*>(Sorvex::AcquireProgramNameAtoms(Sorvex::IID_INameAtoms)));
    const uint32_t newValue = names->Atomize("NewValue");
    TempRef<Sorvex::IMutableDictionary> change(
        static_cast<Sorvex::IMutableDictionary*>(Sorvex::CreateObject(
            Sorvex::kCollectionKindDictionary, Sorvex::IID_IMutableDictionary, nullptr)));
    ASSERT_TRUE(change);
    const Sorvex::TKeyRecord key{names->Atomize("Zoom"), 0};
    // A boolean under NewValue stands for a change with the wrong type of value; the observer must
    // skip it without calling ShowZoom.
    change->SetBoolean(newValue, true, false);
    observer->ObserveValue(&key, nullptr, change.Get(), 0);
    EXPECT_TRUE(Impl()->shown.empty());
    // Replaces the boolean under the same key. 2.5 is exact in binary, so the float compares equal
    // to the double that was shown.
    change->SetNumber(newValue, 2.5f, false);
    observer->ObserveValue(&key, nullptr, change.Get(), 0);
    EXPECT_EQ(Impl()->shown, std::vector<double>{2.5});
}

} // namespace

namespace {

// The zoom of the pane record of a window state block, 0 without one.
int32_t StoredPaneZoom(Sorvex::ITaggedAccess* block) {
    int32_t size = 0;
    const auto* data = static_cast<const uint8_t*>(
        block->FindTyped(kElemScrlPaneState, kTypeScrlPaneState, &size, false));
    // Reads the first pane alone, so a caller that cares about the others has to look at the
    // record itself.
    return data ? TScrlPaneState::FromStored(data, static_cast<size_t>(size)).GetZoom(1, 1) : 0;
}

} // namespace

TEST_F(ZoomControlTest, TheControllerKeepsTheZoomInTheWindowState) {
    TempRef<XComponentViewController> controller(new XComponentViewController);
    TempRef<ISorvexFlattenState> state(
        static_cast<ISorvexFlattenState*>(controller->AcquireInterface(IID_ISorvexFlattenState)));
    ASSERT_TRUE(state);
    ASSERT_TRUE(controller->SetZoom(0x18000));
    // Without a pane record a record of one pane is made.
    TTaggedMallocAccess fresh(0);
    state->StoreState(&fresh);
    EXPECT_EQ(StoredPaneZoom(&fresh), 0x18000);
    // A record that is there keeps its separators and takes the zoom.
    TScrlPaneState split(0, 1);
    split.SetSeparator(1, 1, 0x2000);
    split.SetZoom(0x10000);
    TTaggedMallocAccess block(0);
    block.SetTypedData(kElemScrlPaneState, kTypeScrlPaneState, split.Bytes().data(),
                       split.DataSize());
    state->StoreState(&block);
    int32_t size = 0;
    const auto* data = static_cast<const uint8_t*>(
        block.FindTyped(kElemScrlPaneState, kTypeScrlPaneState, &size, false));
    ASSERT_NE(data, nullptr);
    const TScrlPaneState back = TScrlPaneState::FromStored(data, static_cast<size_t>(size));
    EXPECT_EQ(back.Rows(), 1);
    EXPECT_EQ(back.Separator(1, 1), 0x2000);
    EXPECT_EQ(back.GetZoom(1, 1), 0x18000);
    EXPECT_EQ(back.GetZoom(1, 2), 0x18000) << "every pane";

    TempRef<XComponentViewController> reopened(new XComponentViewController);
    TempRef<ISorvexFlattenState> again(
        static_cast<ISorvexFlattenState*>(reopened->AcquireInterface(IID_ISorvexFlattenState)));
    TTaggedMallocAccess empty(0);
    again->RestoreState(&empty);
    EXPECT_EQ(reopened->GetZoom(), kZoomOne) << "no record: 100 %";
    again->RestoreState(&block);
    EXPECT_EQ(reopened->GetZoom(), 0x18000);
    // A record that does not read (a separator count past its bytes) leaves the zoom.
    const uint8_t junk[8] = {0, 0, 100, 100, 0, 0, 0, 0};
    TTaggedMallocAccess bad(0);
    bad.SetTypedData(kElemScrlPaneState, kTypeScrlPaneState, junk, sizeof junk);
    // The zoom is 0x18000 from the good block by now, so keeping it can be told from falling back
    // to 100 %.
    again->RestoreState(&bad);
    EXPECT_EQ(reopened->GetZoom(), 0x18000);
    // This is the first controller, also at 0x18000. Storing must not try to keep separators from
    // the unreadable record, but put a new one in its place.
    state->StoreState(&bad);
    EXPECT_EQ(StoredPaneZoom(&bad), 0x18000) << "replaced by a record that reads";
}
