// The mouse-hook service: commands asked newest first within their window kinds, the answers
// that end the walk, ids that wrap past 0, and the kinds that make no reference mode.
#include "desktop/mdi/mouse_hook_service.h"

#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/exception_expect.h"
#include "desktop/mdi/mdi_mouse_reference_hook.h"
#include "runtime/tests/loom_fixture.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// This source's own names: the using-directives below reach no further than this namespace,
// so the next source of a unity batch sees none of them.
namespace WinMouseHookServiceTests {

using namespace Sorvex;
using namespace Sorvex::Win;
// The global point: a source before this one in a batch may declare the template Sorvex::TPoint.
using ::TPoint;

namespace {

// Who was asked, in order, by name.
std::string& HookLog() {
    static std::string log;
    return log;
}

class XLoggingTool final : public XBase<TInterfaceList<IMouseEvents>> {
public:
    // Ids this tool removes from the service while it answers a mouse-down.
    std::vector<int32_t> removesOnDown;
    XWinMouseHookService* owner = nullptr;
    XLoggingTool(char n, int32_t down, int16_t cursor)
        : name(n), downAnswer(down), cursorAnswer(cursor) {}
    int32_t MouseDown(CView*, uint8_t button, int32_t clicks, const TPoint& point, uint32_t time,
                      uint8_t modifiers, IVLUnknown*) override {
        HookLog() += name;
        for (int32_t id : removesOnDown)
            owner->RemoveMouseHook(id);
        lastButton = button, lastClicks = clicks, lastPoint = point, lastTime = time,
        lastModifiers = modifiers;
        return downAnswer;
    }
    int32_t MouseWheel(CView*, int32_t, int32_t, const TPoint&, uint32_t, uint8_t,
                       IVLUnknown*) override {
        return 0;
    }
    int16_t SetCursor(CView*, const TPoint&, uint8_t) override {
        HookLog() += name;
        return cursorAnswer;
    }
    int32_t Count() const { return refCount; }

    char name;
    int32_t downAnswer;
    int16_t cursorAnswer;
    uint8_t lastButton = 0;
    int32_t lastClicks = 0;
    TPoint lastPoint;
    uint32_t lastTime = 0;
    uint8_t lastModifiers = 0;
};

// Answers nothing but IVLUnknown.
class XNotATool final : public XBase<TInterfaceList<IMouseHook>> {
public:
    void Unhook() override {}
};

class MouseHookServiceTest : public LoomTest {
protected:
    void SetUp() override {
        LoomTest::SetUp();
        HookLog().clear();
        document = new CWindow(nullptr, 85);
        const TRect frame(0, 0, IntToFixed(50), IntToFixed(50));
        inner = new CView(nullptr, document, &frame, 0);
        palette = new CWindow(nullptr, 20);
    }
    void TearDown() override {
        service->Release();
        inner->Release();
        document->Release();
        palette->Release();
        EXPECT_EQ(gMouseHookService, nullptr);
        LoomTest::TearDown();
    }
    XLoggingTool* Tool(char name, int32_t down, int16_t cursor) {
        return new XLoggingTool(name, down, cursor);
    }

    XWinMouseHookService* service = new XWinMouseHookService(nullptr);
    CWindow* document = nullptr;
    CView* inner = nullptr;
    CWindow* palette = nullptr;
};

TEST_F(MouseHookServiceTest, WithNoHookEverTheAnswersAreZeroAndFour) {
    EXPECT_EQ(gMouseHookService, service);
    EXPECT_EQ(service->DispatchMouseDown(inner, kMouseButtonLeft, 1, TPoint(), 0, 0, nullptr), 0);
    EXPECT_EQ(service->CheckCursor(inner, TPoint(), 0), kCursorUndecided);
    // Once an id was handed out the entries are walked; with none left the answers are the same.
    XLoggingTool* tool = Tool('A', 1, 0);
    const int32_t id = service->AddMouseHook(80, 90, 0, static_cast<IMouseEvents*>(tool));
    service->RemoveMouseHook(id);
    EXPECT_EQ(tool->Count(), 1);
    EXPECT_EQ(service->DispatchMouseDown(inner, kMouseButtonLeft, 1, TPoint(), 0, 0, nullptr), 0);
    EXPECT_EQ(service->CheckCursor(inner, TPoint(), 0), kCursorUndecided);
    // A view outside any window is never asked about.
    TempRef<CView> loose(new CView);
    service->AddMouseHook(0, 127, 0, static_cast<IMouseEvents*>(tool));
    EXPECT_EQ(service->DispatchMouseDown(loose.Get(), kMouseButtonLeft, 1, TPoint(), 0, 0, nullptr),
              0);
    EXPECT_EQ(service->CheckCursor(loose.Get(), TPoint(), 0), kCursorUndecided);
    EXPECT_EQ(HookLog(), "");
    tool->Release();
}

TEST_F(MouseHookServiceTest, TheNewerToolAnswersFirstAndItsOneHidesTheMouseDown) {
    XLoggingTool* older = Tool('O', 0, 0);
    XLoggingTool* newer = Tool('N', 1, 0);
    XLoggingTool* elsewhere = Tool('P', 1, 0);
    service->AddMouseHook(80, 90, 0, static_cast<IMouseEvents*>(older));
    const int32_t newId = service->AddMouseHook(80, 90, 0, static_cast<IMouseEvents*>(newer));
    service->AddMouseHook(10, 30, 0, static_cast<IMouseEvents*>(elsewhere));
    EXPECT_EQ(older->Count(), 2);
    const TPoint at(IntToFixed(3), IntToFixed(4));
    EXPECT_EQ(service->DispatchMouseDown(inner, kMouseButtonRight, 2, at, 1234, 0x10, nullptr), 1);
    EXPECT_EQ(HookLog(), "N");
    EXPECT_EQ(newer->lastButton, kMouseButtonRight);
    EXPECT_EQ(newer->lastClicks, 2);
    EXPECT_EQ(newer->lastPoint, at);
    EXPECT_EQ(newer->lastTime, 1234u);
    EXPECT_EQ(newer->lastModifiers, 0x10);
    // When the newer one lets it pass, the older one is asked and its answer stands.
    newer->downAnswer = 7;
    HookLog().clear();
    EXPECT_EQ(service->DispatchMouseDown(inner, kMouseButtonLeft, 1, at, 0, 0, nullptr), 0);
    EXPECT_EQ(HookLog(), "NO");
    // The palette's kind reaches only the tool registered for it.
    HookLog().clear();
    EXPECT_EQ(service->DispatchMouseDown(palette, kMouseButtonLeft, 1, at, 0, 0, nullptr), 1);
    EXPECT_EQ(HookLog(), "P");
    service->RemoveMouseHook(newId);
    service->RemoveMouseHook(12345); // not registered: nothing changes
    EXPECT_EQ(service->EntryCount(), 2);
    HookLog().clear();
    service->DispatchMouseDown(inner, kMouseButtonLeft, 1, at, 0, 0, nullptr);
    EXPECT_EQ(HookLog(), "O");
    service->Release();
    service = new XWinMouseHookService(nullptr);
    for (XLoggingTool* tool : {older, newer, elsewhere})
        EXPECT_EQ(tool->Release(), 0) << tool->name;
}

TEST_F(MouseHookServiceTest, TheFirstDecidedCursorAnswerWinsElseTheLastUndecidedOne) {
    struct TCase {
        int16_t newer, older, expected;
        const char* asked;
    } cases[] = {
        {2, 0, 2, "N"},  // the newer decides
        {4, 1, 1, "NO"}, // undecided: the older decides
        {4, 6, 6, "NO"}, // nobody decides: the last undecided answer
    };
    for (const TCase& c : cases) {
        XWinMouseHookService* fresh = new XWinMouseHookService(nullptr);
        XLoggingTool* older = Tool('O', 0, c.older);
        XLoggingTool* newer = Tool('N', 0, c.newer);
        fresh->AddMouseHook(80, 90, 0, static_cast<IMouseEvents*>(older));
        fresh->AddMouseHook(80, 90, 0, static_cast<IMouseEvents*>(newer));
        HookLog().clear();
        EXPECT_EQ(fresh->CheckCursor(inner, TPoint(), 0), c.expected) << c.newer << " " << c.older;
        EXPECT_EQ(HookLog(), c.asked);
        fresh->Release();
        older->Release();
        newer->Release();
    }
    service->Release();
    service = new XWinMouseHookService(nullptr);
}

TEST_F(MouseHookServiceTest, IdsWrapFromTheLargestToOne) {
    XLoggingTool* tool = Tool('A', 0, 0);
    EXPECT_EQ(service->AddMouseHook(80, 90, 0, static_cast<IMouseEvents*>(tool)), 1);
    service->SetLastId(0xFFFFFFFE);
    EXPECT_EQ(
        static_cast<uint32_t>(service->AddMouseHook(80, 90, 0, static_cast<IMouseEvents*>(tool))),
        0xFFFFFFFFu);
    EXPECT_EQ(service->AddMouseHook(80, 90, 0, static_cast<IMouseEvents*>(tool)), 1);
    EXPECT_EQ(service->LastId(), 1u);
    service->Release();
    service = new XWinMouseHookService(nullptr);
    EXPECT_EQ(tool->Release(), 0);
}

TEST_F(MouseHookServiceTest, RegistrationFailuresAddNothing) {
    EXPECT_ERROR_STATUS(service->AddMouseHook(80, 90, 0, nullptr), kStatusMissing);
    XNotATool* other = new XNotATool;
    bool missing = false;
    try {
        service->AddMouseHook(80, 90, 0, static_cast<IMouseHook*>(other));
    } catch (CException* e) {
        missing = e->IsA(kCMissingInterfaceClassTag) &&
                  static_cast<CMissingInterface*>(e)->InterfaceId() == IID_IMouseEvents;
        e->Release();
    }
    EXPECT_TRUE(missing);
    EXPECT_EQ(service->EntryCount(), 0);
    EXPECT_EQ(service->LastId(), 0u);
    EXPECT_ERROR_STATUS(service->CreateReferenceHook(80, 90, 0, nullptr, IID_IMouseHook),
                        kStatusMissing);
    EXPECT_EQ(service->CurrentReferenceHook(), nullptr);
    EXPECT_EQ(other->Release(), 0);
}

TEST_F(MouseHookServiceTest, KindsOutsideTheDocumentWindowsMakeNoReferenceMode) {
    XLoggingTool* tool = Tool('R', 0, 0);
    IVLUnknown* events = static_cast<IMouseEvents*>(tool);
    EXPECT_EQ(service->CreateReferenceHook(79, 90, 0, events, IID_IMouseHook), nullptr);
    EXPECT_EQ(service->CreateReferenceHook(80, 91, 0, events, IID_IMouseHook), nullptr);
    EXPECT_EQ(service->EntryCount(), 0);
    EXPECT_EQ(tool->Count(), 1);
    // Within the kinds (no frame here): the mode registers the command and is current while
    // the caller holds it; Unhook ends both.
    auto* hook =
        static_cast<IMouseHook*>(service->CreateReferenceHook(80, 90, 0, events, IID_IMouseHook));
    ASSERT_NE(hook, nullptr);
    EXPECT_NE(service->CurrentReferenceHook(), nullptr);
    EXPECT_EQ(service->EntryCount(), 1);
    hook->Unhook();
    hook->Unhook();
    EXPECT_EQ(service->CurrentReferenceHook(), nullptr);
    EXPECT_EQ(service->EntryCount(), 0);
    EXPECT_EQ(hook->Release(), 0);
    EXPECT_EQ(tool->Release(), 0);
}

TEST_F(MouseHookServiceTest, AToolRemovingEntriesWhileItAnswersLeavesTheWalkWhole) {
    XLoggingTool* older = Tool('O', 0, 0);
    XLoggingTool* newer = Tool('N', 0, 0);
    const int32_t olderId = service->AddMouseHook(80, 90, 0, static_cast<IMouseEvents*>(older));
    const int32_t newerId = service->AddMouseHook(80, 90, 0, static_cast<IMouseEvents*>(newer));
    // The newer tool ends both registrations (as a tool deactivated by its own click does).
    newer->owner = service;
    newer->removesOnDown = {newerId, olderId};
    EXPECT_EQ(service->DispatchMouseDown(inner, kMouseButtonLeft, 1, TPoint(), 0, 0, nullptr), 0);
    // The older tool, removed meanwhile, is not asked.
    EXPECT_EQ(HookLog(), "N");
    EXPECT_EQ(service->EntryCount(), 0);
    EXPECT_EQ(older->Count(), 1);
    EXPECT_EQ(newer->Count(), 1);
    EXPECT_EQ(older->Release(), 0);
    EXPECT_EQ(newer->Release(), 0);
}

} // namespace

} // namespace WinMouseHookServiceTests
