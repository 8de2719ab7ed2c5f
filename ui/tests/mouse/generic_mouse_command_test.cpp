// The generic tool registers with the mouse-hook service while it is current, and without the
// service it cannot become current.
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
    int32_t AddMouseHook(int16_t first, int16_t last, int32_t, IVLUnknown* events) override {
        added.emplace_back(first, last);
        offered = events;
        return 7;
    }
    void RemoveMouseHook(int32_t id) override { removed.push_back(id); }
    std::vector<std::pair<int16_t, int16_t>> added;
    std::vector<int32_t> removed;
    IVLUnknown* offered = nullptr;
};

// A provider that offers no mouse-hook service.
class XNoHooks final : public XBase<TInterfaceList<IVLUnknown>> {};

class GenericMouseCommandTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        before = gMouseCommand;
        gMouseCommand = nullptr;
    }
    void TearDown() override {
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
    EXPECT_EQ(hooks->added[0], std::make_pair(int16_t{80}, int16_t{90}));
    EXPECT_EQ(tool->Cookie(), 7);
    TempRef<IMouseEvents> events(static_cast<IMouseEvents*>(
        tool->AcquireInterface(IID_IMouseEvents)));
    EXPECT_EQ(static_cast<IVLUnknown*>(events.Get()), hooks->offered);
    EXPECT_ERROR_STATUS(events->MouseDown(nullptr, 1, 1, ::TPoint(), 0, 0, nullptr),
                        kStatusMissing);
    other->SwitchOn(0);
    EXPECT_EQ(hooks->removed, (std::vector<int32_t>{7}));
    EXPECT_EQ(tool->Cookie(), 0);
    Registry()->UnregisterService(kMouseHookServiceId, hooks.Get());
}

TEST_F(GenericMouseCommandTest, WithoutTheMouseEventServiceItCannotBeSwitchedOn) {
    TempRef<XNoHooks> none(new XNoHooks);
    Registry()->RegisterService(kMouseHookServiceId, none.Get());
    TempRef<CGenericMouseCommand> tool(new CGenericMouseCommand(0, nullptr, nullptr, 0, 0));
    EXPECT_ERROR_STATUS(tool->SwitchOn(0), kStatusMissing);
    EXPECT_EQ(gMouseCommand, nullptr);
    Registry()->UnregisterService(kMouseHookServiceId, none.Get());
}

} // namespace
