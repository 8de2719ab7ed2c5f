#include "desktop/window_procedures/window_proc_registry.h"

#include "core/kernel/exception.h"
#include "core/services/aggregate.h"
#include "host/messages/message_numbers.h"
#include "host/window/controls/mdi_client.h"
#include "host/window/window_calls.h"
#include "desktop/window_behaviors/win_window_behavior.h"
#include "desktop/window_procedures/window_procedures.h"
#include "runtime/tests/loom_fixture.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

// This source's own names: the using-directives below reach no further than this namespace,
// so the next source of a unity batch sees none of them.
namespace WinWindowProcRegistryTests {

using namespace Sorvex;
using namespace Sorvex::Win;

namespace {

constexpr uint32_t kMsgOne = kWMUser + 1;
constexpr uint32_t kMsgTwo = kWMUser + 2;
constexpr uint32_t kMsgThree = kWMUser + 3;
constexpr LRESULT kDefaultAnswer = 77;

// Who was called, in order: hooks by their letter, 'D' the default procedure.
std::string sCalls;
// What a window's values were when its restored procedure heard WM_NCDESTROY.
LONG_PTR sUserDataAtEnd = -1;
LONG_PTR sProcedureAtEnd = -1;

LRESULT LoggingDefault(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == kWMNCDestroy) {
        sUserDataAtEnd = GetWindowLongPtrW(window, kGWLUserData);
        sProcedureAtEnd = GetWindowLongPtrW(window, kGWLWndProc);
    }
    if (message >= kWMUser) {
        sCalls += 'D';
        return kDefaultAnswer;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A hook of its own (not part of any aggregate): it counts its own references.
class TTestHook final : public IWindowProc {
public:
    using TBody = std::function<int32_t(HWND, uint32_t, LRESULT*, TWindowProcContext*)>;
    TTestHook(char letter, int32_t answer) : name(letter), code(answer) {}
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return ++count; }
    int32_t Release() override {
        if (--count == 0) {
            delete this;
            return 0;
        }
        return count;
    }
    int32_t WindowProc(HWND window, uint32_t message, WPARAM, LPARAM, LRESULT* result,
                       TWindowProcContext* context) override {
        sCalls += name;
        if (body) return body(window, message, result, context);
        *result = name;
        return code;
    }
    int32_t Count() const { return count; }

    char name;
    int32_t code;
    TBody body;

private:
    int32_t count = 1;
};

// A window behaviour whose hook logs 'B' and wants the test's first message too.
class TLoggingBehavior final : public CWinWindowBehavior {
public:
    int32_t WindowProc(HWND, uint32_t message, WPARAM, LPARAM, LRESULT* result,
                       TWindowProcContext*) override {
        sCalls += 'B';
        if (message == kMsgOne) *result = 'B';
        return answer;
    }
    void InstallMessages(IWindowProcRegistration* registration) override {
        const uint32_t mine[] = {kMsgOne};
        registration->AddMessages(OwnWindowProc(), mine, 1);
    }
    int32_t answer = kWindowProcPass;
};

int32_t CodeOf(CException* e) {
    const int32_t code =
        e->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(e)->ErrorCode() : -1;
    e->Release();
    return code;
}

class WindowProcRegistryTest : public LoomTest {
protected:
    void SetUp() override {
        LoomTest::SetUp();
        sCalls.clear();
        WNDCLASSEXW framework;
        framework.lpfnWndProc = &WinWindowProc;
        framework.lpszClassName = kFrameworkClass;
        ASSERT_NE(RegisterClassExW(&framework), 0);
        WNDCLASSEXW plain;
        plain.lpfnWndProc = &LoggingDefault;
        plain.lpszClassName = kPlainClass;
        ASSERT_NE(RegisterClassExW(&plain), 0);
        aggregate = new XAggregate;
        behavior = new TLoggingBehavior;
        behavior->SetAggregate(aggregate->Unknown());
    }
    void TearDown() override {
        for (HWND w : made)
            if (IsWindow(w)) DestroyWindow(w);
        // Every reference the registries took on the aggregate is back.
        EXPECT_EQ(aggregate->RefCount(), 1);
        aggregate->Release();
        behavior->Release();
        for (TTestHook* hook : hooks)
            EXPECT_EQ(hook->Release(), 0) << hook->name;
        UnregisterClassW(kFrameworkClass, nullptr);
        UnregisterClassW(kPlainClass, nullptr);
        LoomTest::TearDown();
    }
    TTestHook* Hook(char name, int32_t code = kWindowProcPass) {
        hooks.push_back(new TTestHook(name, code));
        return hooks.back();
    }
    // A framework window driven by the registry given as its creation parameter.
    HWND MakeFramework(IWindowProcRegistry* registry) {
        HWND w = CreateWindowExW(0, kFrameworkClass, u"", kWSOverlapped, 0, 0, 100, 100, nullptr,
                                 nullptr, nullptr, registry);
        made.push_back(w);
        return w;
    }
    HWND MakePlain() {
        HWND w = CreateWindowExW(0, kPlainClass, u"", kWSOverlapped, 0, 0, 100, 100, nullptr,
                                 nullptr, nullptr, nullptr);
        made.push_back(w);
        return w;
    }
    // A window whose registry the behaviour made.
    HWND MakeBehaviorWindow(bool multi) {
        IWindowProcRegistry* registry = behavior->CreateWindowProcRegistry(&LoggingDefault, multi);
        HWND w = MakeFramework(registry);
        registry->Release();
        return w;
    }
    static IWindowProcRegistry* RegistryOf(HWND w) {
        return reinterpret_cast<IWindowProcRegistry*>(GetWindowLongPtrW(w, kGWLUserData));
    }
    IWindowProcRegistration* Registration() {
        return static_cast<IWindowProcRegistration*>(
            aggregate->AcquireInterface(IID_IWindowProcRegistration));
    }
    // Registers the hook through the aggregate, as the hooks of other parts do.
    void Register(IWindowProc* hook, std::vector<uint32_t> messages) {
        IWindowProcRegistration* registration = Registration();
        ASSERT_NE(registration, nullptr);
        registration->Register(hook, false, messages.data(), static_cast<int32_t>(messages.size()));
        registration->Release();
    }

    static constexpr const char16_t* kFrameworkClass = u"RegistryTestFramework";
    static constexpr const char16_t* kPlainClass = u"RegistryTestPlain";
    XAggregate* aggregate = nullptr;
    TLoggingBehavior* behavior = nullptr;
    std::vector<TTestHook*> hooks;
    std::vector<HWND> made;
};

// A registry standing alone over the logging default, for the dispatch tables.
struct TStandaloneMulti {
    XStdMultiProcRegistry* registry =
        new XStdMultiProcRegistry(nullptr, nullptr, false, nullptr, 0, &LoggingDefault);
    ~TStandaloneMulti() { registry->OwnRelease(); }
    XStdMultiProcRegistry* operator->() const { return registry; }
};

TEST_F(WindowProcRegistryTest, ASecondHookTurnsTheSingleRegistryIntoAMultiRegistry) {
    HWND w = MakeBehaviorWindow(false);
    auto* single = static_cast<XSingleProcRegistry*>(RegistryOf(w));
    IAggregateeUnknown* oldInner = single->InnerUnknown();
    ASSERT_NE(aggregate->FindNode(oldInner), nullptr);
    EXPECT_EQ(single->Hook(), behavior->OwnWindowProc());
    sCalls.clear(); // the behaviour heard the creation's moves and sizes
    EXPECT_EQ(SendMessageW(w, kMsgOne, 0, 0), kDefaultAnswer); // the hook passes
    EXPECT_EQ(sCalls, "BD");
    sCalls.clear();

    TTestHook* a = Hook('A');
    Register(a, {kMsgOne, kMsgTwo});
    auto* multi = static_cast<XStdMultiProcRegistry*>(RegistryOf(w));
    ASSERT_NE(static_cast<IWindowProcRegistry*>(multi), static_cast<IWindowProcRegistry*>(single));
    EXPECT_EQ(aggregate->FindNode(oldInner), nullptr);
    EXPECT_NE(aggregate->FindNode(multi->InnerUnknown()), nullptr);
    EXPECT_EQ(multi->HookCount(), 2);
    EXPECT_EQ(multi->Window(), w);
    EXPECT_EQ(multi->DefaultProc(), &LoggingDefault);
    EXPECT_EQ(a->Count(), 2);

    SendMessageW(w, kMsgOne, 0, 0);
    EXPECT_EQ(sCalls, "ABD");
    sCalls.clear();
    SendMessageW(w, kMsgTwo, 0, 0);
    EXPECT_EQ(sCalls, "AD");
    sCalls.clear();
    SendMessageW(w, kWMPaint, 0, 0); // the behaviour's alone
    EXPECT_EQ(sCalls, "B");
    // The replaced registry's registration, still held by someone, reaches its successor.
    IWindowProcRegistration* stale = single;
    TTestHook* late = Hook('L');
    const uint32_t lateMessages[] = {kMsgThree};
    stale->Register(late, false, lateMessages, 1);
    EXPECT_EQ(multi->HookCount(), 3);
    EXPECT_TRUE(stale->Unregister(late));
    EXPECT_EQ(multi->HookCount(), 2);
}

TEST_F(WindowProcRegistryTest, UnregisteringAMiddleHookKeepsTheOthersBits) {
    TStandaloneMulti multi;
    TTestHook* a = Hook('A');
    TTestHook* b = Hook('B');
    TTestHook* c = Hook('C');
    const uint32_t forA[] = {kMsgOne, kMsgTwo};
    const uint32_t forB[] = {kMsgOne, kMsgThree};
    const uint32_t forC[] = {kMsgOne, kMsgTwo, kMsgThree};
    multi->Register(a, false, forA, 2);
    multi->Register(b, false, forB, 2);
    multi->Register(c, false, forC, 3);
    EXPECT_EQ(multi->MaskOf(kMsgOne), 7u);
    EXPECT_TRUE(multi->Unregister(b));
    EXPECT_FALSE(multi->Unregister(b));
    EXPECT_EQ(b->Count(), 1);
    EXPECT_EQ(multi->MaskOf(kMsgOne), 3u);
    EXPECT_EQ(multi->MaskOf(kMsgTwo), 3u);
    EXPECT_EQ(multi->MaskOf(kMsgThree), 2u); // C's alone; the entry stays
    const struct {
        uint32_t message;
        const char* calls;
    } rows[] = {{kMsgOne, "CAD"}, {kMsgTwo, "CAD"}, {kMsgThree, "CD"}};
    for (const auto& row : rows) {
        sCalls.clear();
        multi->Dispatch(nullptr, row.message, 0, 0, kWindowProcPass);
        EXPECT_EQ(sCalls, row.calls) << row.message;
    }
    // A hook that is not registered changes nothing.
    multi->AddMessages(b, forA, 2);
    EXPECT_EQ(multi->MaskOf(kMsgOne), 3u);
    multi->AddMessages(a, forB, 2);
    EXPECT_EQ(multi->MaskOf(kMsgThree), 3u);
}

TEST_F(WindowProcRegistryTest, TheThirtySecondHookIsRefusedAndNothingChanges) {
    TStandaloneMulti multi;
    const uint32_t messages[] = {kMsgOne};
    for (int i = 0; i < kMaxWindowProcHooks; ++i)
        multi->Register(Hook(static_cast<char>('a' + i % 26)), false, messages, 1);
    EXPECT_EQ(multi->HookCount(), 31);
    EXPECT_EQ(multi->MaskOf(kMsgOne), 0x7FFFFFFFu);
    TTestHook* extra = Hook('X');
    const uint32_t other[] = {kMsgTwo};
    try {
        multi->Register(extra, false, other, 1);
        ADD_FAILURE() << "no exception";
    } catch (CException* e) {
        EXPECT_EQ(CodeOf(e), kStatusBadParameter);
    }
    EXPECT_EQ(multi->HookCount(), 31);
    EXPECT_EQ(multi->MaskOf(kMsgTwo), 0u);
    EXPECT_EQ(extra->Count(), 1);
    sCalls.clear();
    multi->Dispatch(nullptr, kMsgOne, 0, 0, kWindowProcPass);
    EXPECT_EQ(sCalls.size(), 32u); // every hook once, then the default
}

TEST_F(WindowProcRegistryTest, RegistrationFailuresLeaveEverythingAsItWas) {
    TStandaloneMulti multi;
    TTestHook* a = Hook('A');
    const uint32_t messages[] = {kMsgOne};
    auto codeOf = [](const std::function<void()>& call) {
        try {
            call();
        } catch (CException* e) {
            return CodeOf(e);
        }
        return 0;
    };
    EXPECT_EQ(codeOf([&] { multi->Register(nullptr, false, messages, 1); }), kStatusMissing);
    EXPECT_EQ(codeOf([&] { multi->Register(a, false, nullptr, 1); }), kStatusMissing);
    EXPECT_EQ(multi->HookCount(), 0);
    EXPECT_EQ(a->Count(), 1);

    // A single registry converts only inside an aggregate.
    auto* lonely = new XSingleProcRegistry(nullptr, a, false, messages, 1, nullptr);
    EXPECT_EQ(codeOf([&] { lonely->Register(Hook('B'), false, messages, 1); }), kStatusMissing);
    EXPECT_EQ(lonely->Hook(), a);
    lonely->OwnRelease();
    EXPECT_EQ(a->Count(), 1);

    // An outer object that is no aggregate: the missing-interface exception.
    TTestHook* notAnAggregate = Hook('N');
    auto* orphan = new XSingleProcRegistry(notAnAggregate, a, false, messages, 1, nullptr);
    try {
        orphan->Register(Hook('C'), false, messages, 1);
        ADD_FAILURE() << "no exception";
    } catch (CException* e) {
        EXPECT_TRUE(e->IsA(kCMissingInterfaceClassTag));
        e->Release();
    }
    EXPECT_EQ(orphan->Hook(), a);
    orphan->OwnRelease();
    EXPECT_EQ(a->Count(), 1);
}

// Each row: the hooks' answers (newest first) and what is called and answered.
TEST_F(WindowProcRegistryTest, ResultCodesDecideWhatRunsNext) {
    struct Row {
        const char* name;
        int32_t newer;
        int32_t older;
        int32_t mode;
        const char* calls;
        LRESULT result;
    };
    const Row rows[] = {
        {"no default after 3 from the last hook", kWindowProcPass, kWindowProcNoDefault, 0, "NO",
         'O'},
        {"3 then 0 calls it", kWindowProcNoDefault, kWindowProcPass, 0, "NOD", kDefaultAnswer},
        {"2 skips the others", kWindowProcCallDefault, kWindowProcPass, 0, "ND", kDefaultAnswer},
        {"1 ends it", kWindowProcHandled, kWindowProcPass, 0, "N", 'N'},
        {"mode 2 runs only the default", kWindowProcPass, kWindowProcPass, 2, "D", kDefaultAnswer},
        {"mode 1 runs only the default", kWindowProcPass, kWindowProcPass, 1, "D", kDefaultAnswer},
    };
    for (const Row& row : rows) {
        TStandaloneMulti multi;
        const uint32_t messages[] = {kMsgOne};
        TTestHook* older = Hook('O', row.older);
        TTestHook* newer = Hook('N', row.newer);
        multi->Register(older, false, messages, 1);
        multi->Register(newer, false, messages, 1);
        sCalls.clear();
        EXPECT_EQ(multi->Dispatch(nullptr, kMsgOne, 0, 0, row.mode), row.result) << row.name;
        EXPECT_EQ(sCalls, row.calls) << row.name;
    }
    // Mode 3 for a message nobody wants calls nothing.
    TStandaloneMulti multi;
    const uint32_t messages[] = {kMsgOne};
    multi->Register(Hook('A'), false, messages, 1);
    sCalls.clear();
    EXPECT_EQ(multi->Dispatch(nullptr, kMsgTwo, 0, 0, kWindowProcNoDefault), 0);
    EXPECT_EQ(sCalls, "");
    // The single registry: 3 from its hook keeps the default away, 2 calls it.
    for (const auto& [code, calls] :
         {std::pair{kWindowProcNoDefault, "S"}, std::pair{kWindowProcCallDefault, "SD"}}) {
        auto* single =
            new XSingleProcRegistry(nullptr, Hook('S', code), false, messages, 1, &LoggingDefault);
        sCalls.clear();
        single->Dispatch(nullptr, kMsgOne, 0, 0, kWindowProcPass);
        EXPECT_EQ(sCalls, calls);
        single->OwnRelease();
    }
}

TEST_F(WindowProcRegistryTest, AHookCallingTheRestItselfRunsTheDefaultOnceInsideItsCall) {
    TStandaloneMulti multi;
    const uint32_t messages[] = {kMsgOne};
    TTestHook* older = Hook('O');
    TTestHook* newer = Hook('N');
    std::string seenInside;
    newer->body = [&](HWND w, uint32_t m, LRESULT* result, TWindowProcContext* context) {
        context->CallNextProc(w, m, 0, 0, kWindowProcCallDefault);
        seenInside = sCalls;
        *result += 1;
        return kWindowProcHandled;
    };
    multi->Register(older, false, messages, 1);
    multi->Register(newer, false, messages, 1);
    sCalls.clear();
    EXPECT_EQ(multi->Dispatch(nullptr, kMsgOne, 0, 0, kWindowProcPass), kDefaultAnswer + 1);
    EXPECT_EQ(seenInside, "ND");
    EXPECT_EQ(sCalls, "ND");
    // With mode 0 the older hook runs inside too, then the default.
    newer->body = [&](HWND w, uint32_t m, LRESULT*, TWindowProcContext* context) {
        context->CallNextProc(w, m, 0, 0, kWindowProcPass);
        return kWindowProcHandled;
    };
    sCalls.clear();
    multi->Dispatch(nullptr, kMsgOne, 0, 0, kWindowProcPass);
    EXPECT_EQ(sCalls, "NOD");
}

TEST_F(WindowProcRegistryTest, DestroyGivesTheWindowBackAndBorrowedReferencesBack) {
    for (bool multi : {false, true}) {
        const int32_t before = aggregate->RefCount();
        HWND w = MakePlain();
        behavior->SubClassWinWindow(w, 0);
        EXPECT_EQ(behavior->WinWindow(), w);
        EXPECT_EQ(GetWindowLongPtrW(w, kGWLWndProc), reinterpret_cast<LONG_PTR>(&WinWindowProc));
        if (multi) Register(Hook('A'), {kMsgOne});
        IWindowProcRegistry* registry = RegistryOf(w);
        ASSERT_NE(registry, nullptr);
        sCalls.clear();
        SendMessageW(w, kMsgOne, 0, 0);
        EXPECT_EQ(sCalls, multi ? "ABD" : "BD");
        EXPECT_EQ(aggregate->RefCount(), before); // the behaviour's hook is borrowed
        registry->AddRef();                       // kept to look at after the window's end
        sUserDataAtEnd = sProcedureAtEnd = -1;
        DestroyWindow(w);
        EXPECT_EQ(sUserDataAtEnd, 0);
        EXPECT_EQ(sProcedureAtEnd, reinterpret_cast<LONG_PTR>(&LoggingDefault));
        if (multi) {
            auto* m = static_cast<XStdMultiProcRegistry*>(registry);
            EXPECT_EQ(m->HookCount(), 0);
            EXPECT_EQ(m->Window(), nullptr);
        } else {
            auto* s = static_cast<XSingleProcRegistry*>(registry);
            EXPECT_EQ(s->Hook(), nullptr);
            EXPECT_EQ(s->Window(), nullptr);
            EXPECT_EQ(s->DefaultProc(), &LoggingDefault);
        }
        EXPECT_EQ(aggregate->RefCount(), before + 1); // the one taken above, on the aggregate
        registry->Release();
        // The registry stays in the aggregate until the behaviour goes.
        IVLUnknown* found = aggregate->AcquireInterface(IID_IWindowProcRegistry);
        ASSERT_NE(found, nullptr);
        found->Release();
        // Leave it the aggregate's way: remove it as the behaviour will.
        IAggregateeUnknown* inner =
            multi ? static_cast<XStdMultiProcRegistry*>(registry)->InnerUnknown()
                  : static_cast<XSingleProcRegistry*>(registry)->InnerUnknown();
        aggregate->RemoveMember(inner);
        EXPECT_EQ(aggregate->RefCount(), before);
    }
}

TEST_F(WindowProcRegistryTest, HooksMayUnregisterThemselvesOrEndTheWindowDuringAMessage) {
    HWND w = MakeBehaviorWindow(false);
    TTestHook* quitter = Hook('Q');
    TTestHook* after = Hook('A');
    Register(after, {kMsgOne});
    Register(quitter, {kMsgOne, kMsgTwo});
    quitter->body = [&](HWND, uint32_t, LRESULT*, TWindowProcContext*) {
        IWindowProcRegistration* registration = Registration();
        EXPECT_TRUE(registration->Unregister(quitter));
        registration->Release();
        return kWindowProcPass;
    };
    sCalls.clear();
    SendMessageW(w, kMsgOne, 0, 0);
    EXPECT_EQ(sCalls, "QABD"); // the walk goes on with the hooks after it
    sCalls.clear();
    SendMessageW(w, kMsgOne, 0, 0);
    EXPECT_EQ(sCalls, "ABD");
    EXPECT_EQ(quitter->Count(), 1);

    TTestHook* ender = Hook('E');
    Register(ender, {kMsgTwo});
    ender->body = [&](HWND window, uint32_t, LRESULT*, TWindowProcContext*) {
        DestroyWindow(window);
        return kWindowProcPass;
    };
    sCalls.clear();
    SendMessageW(w, kMsgTwo, 0, 0);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(sCalls, "EBD"); // the behaviour hears WM_DESTROY inside; the walk then ends
    EXPECT_EQ(ender->Count(), 1);
    EXPECT_EQ(after->Count(), 1);
}

TEST_F(WindowProcRegistryTest, MessagesWithoutARegistryGoToTheDefaultWindowProcedure) {
    // Before WM_NCCREATE the registry is not known yet: the size limits come from the default.
    std::vector<uint32_t> early;
    TTestHook* watcher = Hook('W');
    watcher->body = [&](HWND, uint32_t message, LRESULT*, TWindowProcContext*) {
        early.push_back(message);
        return kWindowProcPass;
    };
    const uint32_t watched[] = {kWMGetMinMaxInfo, kWMNCCreate, kWMCreate};
    auto* single = new XSingleProcRegistry(nullptr, watcher, false, watched, 3, &DefWindowProcW);
    HWND w = MakeFramework(single);
    single->OwnRelease(); // the window holds it now
    ASSERT_TRUE(IsWindow(w));
    EXPECT_EQ(std::count(early.begin(), early.end(), kWMGetMinMaxInfo), 0);
    EXPECT_EQ(early.front(), kWMNCCreate);
    // A registry without default procedure refuses WM_NCCREATE: the creation fails and its
    // WM_NCDESTROY lets go of the registry.
    TTestHook* refused = Hook('R');
    auto* refusing = new XSingleProcRegistry(nullptr, refused, false, watched, 3, nullptr);
    refusing->OwnAddRef(); // kept to look at
    EXPECT_EQ(MakeFramework(refusing), nullptr);
    EXPECT_EQ(refusing->OwnCount(), 2);
    EXPECT_EQ(refusing->Hook(), nullptr);
    EXPECT_EQ(refused->Count(), 1);
    refusing->OwnRelease();
    refusing->OwnRelease();
    // A null creation parameter: the window works on the default procedure alone.
    HWND bare = MakeFramework(nullptr);
    ASSERT_TRUE(IsWindow(bare));
    SetWindowTextW(bare, u"plain");
    char16_t text[16] = {};
    EXPECT_EQ(GetWindowTextW(bare, text, 16), 5);
    EXPECT_EQ(SendMessageW(bare, kMsgOne, 0, 0), 0);
    // A window without a registry in its user data (a native one) gets the default too.
    HWND plain = MakePlain();
    sCalls.clear();
    EXPECT_EQ(WinWindowProc(plain, kMsgOne, 0, 0), 0);
    EXPECT_EQ(sCalls, "");
    DestroyWindow(w);
    EXPECT_EQ(watcher->Count(), 1);
}

TEST_F(WindowProcRegistryTest, MDIChildrenFindTheirRegistryInTheMDICreationRecord) {
    WNDCLASSEXW child;
    child.lpfnWndProc = &WinMDIChildWindowProc;
    child.lpszClassName = u"RegistryTestDocument";
    ASSERT_NE(RegisterClassExW(&child), 0);
    CLIENTCREATESTRUCT clientInfo;
    HWND frame = MakePlain();
    HWND client = CreateWindowExW(0, kMDIClientClass, u"", kWSChild | kWSVisible, 0, 0, 100, 100,
                                  frame, nullptr, nullptr, &clientInfo);
    const uint32_t messages[] = {kMsgOne};
    TTestHook* hook = Hook('M', kWindowProcHandled);
    auto* single = new XSingleProcRegistry(nullptr, hook, false, messages, 1, &DefMDIChildProcW);
    MDICREATESTRUCTW create;
    create.szClass = u"RegistryTestDocument";
    create.szTitle = u"Doc";
    create.x = create.y = create.cx = create.cy = kCWUseDefault;
    create.lParam = reinterpret_cast<LPARAM>(static_cast<IWindowProcRegistry*>(single));
    HWND document = reinterpret_cast<HWND>(
        SendMessageW(client, kWMMDICreate, 0, reinterpret_cast<LPARAM>(&create)));
    single->OwnRelease();
    ASSERT_TRUE(IsWindow(document));
    EXPECT_EQ(RegistryOf(document), static_cast<IWindowProcRegistry*>(single));
    sCalls.clear();
    EXPECT_EQ(SendMessageW(document, kMsgOne, 0, 0), 'M');
    EXPECT_EQ(sCalls, "M");
    DestroyWindow(frame);
    EXPECT_EQ(hook->Count(), 1);
    UnregisterClassW(u"RegistryTestDocument", nullptr);
}

// The MDI frame's registry: the default is the frame's default procedure with its client (the
// client follows the frame's client area); at the end the frame's procedure is the default
// window procedure.
TEST_F(WindowProcRegistryTest, TheMDIFramesDefaultIsTheFramesDefaultProcedure) {
    TTestHook* hook = Hook('F');
    const uint32_t messages[] = {kMsgOne};
    auto* registry = new XMDIFrameProcRegistry(nullptr, hook, false, messages, 1);
    HWND frame = MakeFramework(registry);
    ASSERT_TRUE(IsWindow(frame));
    CLIENTCREATESTRUCT clientInfo;
    HWND client = CreateWindowExW(0, kMDIClientClass, u"", kWSChild | kWSVisible, 0, 0, 10, 10,
                                  frame, nullptr, nullptr, &clientInfo);
    registry->SetMDIClient(client);
    registry->Subclass(frame); // nothing: the frame was made with its registry
    EXPECT_EQ(registry->OwnCount(), 2);
    SetWindowPos(frame, nullptr, 0, 0, 300, 200, kSWPNoZOrder | kSWPNoMove);
    RECT inner;
    RECT area;
    GetClientRect(frame, &inner);
    GetClientRect(client, &area);
    EXPECT_EQ(area, inner);
    sCalls.clear();
    EXPECT_EQ(SendMessageW(frame, kMsgOne, 0, 0), 0); // the hook passes, the default answers
    EXPECT_EQ(sCalls, "F");
    sProcedureAtEnd = -1;
    DestroyWindow(frame);
    EXPECT_EQ(registry->HookCount(), 0);
    EXPECT_EQ(registry->OwnCount(), 1);
    EXPECT_EQ(hook->Count(), 1);
    registry->OwnRelease();
}

} // namespace

} // namespace WinWindowProcRegistryTests
