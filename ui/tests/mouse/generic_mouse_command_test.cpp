// The generic tool registers with the mouse-hook service while it is current, and without the
// service it cannot become current; a mouse-down it takes goes to the view found under the
// point, in that view's own coordinates.
#include "ui/mouse/generic_mouse_command.h"

#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using namespace Sorvex;

// Records the registrations it is given.
class XRecordingHooks final : public XBase<TInterfaceList<IMouseHookService>> {
public:
    // Keeps the range and the event sink, and answers the fixed id 7, which the test expects to
    // find as the tool's cookie and later in removed.
    int32_t AddMouseHook(int16_t first, int16_t last, int32_t, IVLUnknown* events) override {
        added.emplace_back(first, last);
        offered = events;
        return 7;
    }
    void RemoveMouseHook(int32_t id) override { removed.push_back(id); }
    std::vector<std::pair<int16_t, int16_t>> added;
    std::vector<int32_t> removed;
    // Held without a reference; it serves only to compare identities.
    IVLUnknown* offered = nullptr;
};

// One view found under every point, 100 points right of and 50 below the view asked; it takes
// the tool and notes the click it is given.
class TOffsetViews final : public IMouseCommandViews {
public:
    CObject* WindowOfView(CView*) override { return nullptr; }
    bool IsFrontWindow(CObject*) override { return true; }
    int32_t WindowKind(CObject*) override { return 0; }
    void PostSelect(CObject*) override {}
    void Select(CObject*) override {}
    // Coordinates carry whole points in the upper 16 bits, hence the shifts. The view is returned
    // without being dereferenced, which lets a test pass a pointer that isn't a real view.
    CView* FindViewAt(CView* view, TMouseHit* hit) override {
        hit->point = ::TPoint(hit->point.x - (100 << 16), hit->point.y - (50 << 16));
        hit->accepted = true;
        return view;
    }
    int32_t DispatchMouseDown(CView*, uint8_t, const ::TPoint& point, uint32_t, uint8_t, int32_t,
                              uint32_t tag, CCommand*, TEventData*) override {
        clicked = point;
        clickedTag = tag;
        // The test expects this 1 to come back as the result of the tool's MouseDown.
        return 1;
    }
    bool LookupCursor(CView*, uint32_t) override { return false; }
    void SetCursor(int16_t, CDomain*) override {}
    void SetStdCursor() override {}
    ::TPoint clicked;
    uint32_t clickedTag = 0;
};

// A provider that offers no mouse-hook service.
class XNoHooks final : public XBase<TInterfaceList<IVLUnknown>> {};

class GenericMouseCommandTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        before = gMouseCommand;
        // Each test starts with no current tool, so a null afterwards shows that a failed switch
        // left none behind.
        gMouseCommand = nullptr;
    }
    void TearDown() override {
        // Put back before the base fixture is torn down, so the tool of one test doesn't stay
        // current into the next.
        gMouseCommand = before;
        KernelTest::TearDown();
    }
    static TempRef<ISorvexServiceRegistry> Registry() {
        return TempRef<ISorvexServiceRegistry>(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    }
    CCommand* before = nullptr;
};

TEST_F(GenericMouseCommandTest, ItRegistersForTheDocumentWindowsWhileCurrent) {
    TempRef<XRecordingHooks> hooks(new XRecordingHooks);
    Registry()->RegisterService(kMouseHookServiceId, hooks.Get());
    TempRef<CGenericMouseCommand> tool(new CGenericMouseCommand(0, nullptr, nullptr, 0, 0));
    TempRef<CMouseCommand> other(new CMouseCommand(0, nullptr, nullptr, nullptr, 0, 0));
    tool->SwitchOn(0);
    ASSERT_EQ(hooks->added.size(), 1u);
    // The tool must ask for exactly one range, with 80 as its first value and 90 as its last.
    EXPECT_EQ(hooks->added[0], std::make_pair(int16_t{80}, int16_t{90}));
    EXPECT_EQ(tool->Cookie(), 7);
    TempRef<IMouseEvents> events(static_cast<IMouseEvents*>(
        tool->AcquireInterface(IID_IMouseEvents)));
    // Both sides are compared as IVLUnknown pointers: the sink given to the service must be the
    // one the tool itself hands out.
    EXPECT_EQ(static_cast<IVLUnknown*>(events.Get()), hooks->offered);
    EXPECT_ERROR_STATUS(events->MouseDown(nullptr, 1, 1, ::TPoint(), 0, 0, nullptr),
                        kStatusMissing);
    // Switching on another tool is what ends the registration; the test never switches the first
    // one off itself. The hook must be removed by the id the service gave, and the cookie falls
    // back to 0.
    other->SwitchOn(0);
    EXPECT_EQ(hooks->removed, (std::vector<int32_t>{7}));
    EXPECT_EQ(tool->Cookie(), 0);
    Registry()->UnregisterService(kMouseHookServiceId, hooks.Get());
}

TEST_F(GenericMouseCommandTest, WithoutTheMouseEventServiceItCannotBeSwitchedOn) {
    TempRef<XNoHooks> none(new XNoHooks);
    // A provider is found under the service id, but it lacks the hook interface. The switch must
    // fail with kStatusMissing and leave gMouseCommand null.
    Registry()->RegisterService(kMouseHookServiceId, none.Get());
    TempRef<CGenericMouseCommand> tool(new CGenericMouseCommand(0, nullptr, nullptr, 0, 0));
    EXPECT_ERROR_STATUS(tool->SwitchOn(0), kStatusMissing);
    EXPECT_EQ(gMouseCommand, nullptr);
    Registry()->UnregisterService(kMouseHookServiceId, none.Get());
}

TEST_F(GenericMouseCommandTest, AClickGoesToTheFoundViewInItsOwnCoordinates) {
    TOffsetViews views;
    IMouseCommandViews* viewsBefore = gMouseCommandViews;
    // The global points at a local object, so it has to be restored before the test returns.
    gMouseCommandViews = &views;
    TempRef<CGenericMouseCommand> tool(new CGenericMouseCommand(0, nullptr, nullptr, 0, 0));
    tool->SetCommandTag(0x16B2077);
    int standIn = 0;
    auto* view = reinterpret_cast<CView*>(&standIn); // never touched by the fake views
    // The point (130, 70) less the offset (100, 50) must reach the view as (30, 20), along with
    // the tool's own command tag.
    EXPECT_EQ(tool->MouseDown(view, 0, 1, ::TPoint(130 << 16, 70 << 16), 0, 1), 1);
    EXPECT_EQ(views.clicked.x, 30 << 16);
    EXPECT_EQ(views.clicked.y, 20 << 16);
    EXPECT_EQ(views.clickedTag, 0x16B2077u);
    gMouseCommandViews = viewsBefore;
}

} // namespace
