// Controls: availability with their parents and sub-views, their command, the control ids,
// the point at four fifths of their size, scripts, titles with access keys and finding
// controls by tag.
#include "ui/views/controls/controls.h"

#include "components/commands/command.h"
#include "components/commands/prop_command.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/layout/view_update_scheduler.h"
#include "core/strings/access_key_str.h"
#include "core/tests/application_fixture.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/tests/loom_fixture.h"
#include "ui/scripts/script.h"
#include "ui/tests/scripts/script_block.h"
#include "ui/views/container.h"
#include "ui/views/panels/panel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using ControlTest = KernelTest;

// A command that notes its element registrations in a shared log.
class CLoggingCommand : public CCommand {
public:
    CLoggingCommand(std::vector<std::string>* log_, std::string name_)
        : log(log_), name(std::move(name_)) {}
    int32_t RegisterUI(int operation, CObject* element, CObject* other, uint16_t flags) override {
        if (operation <= 1) log->push_back((operation == 0 ? "+" : "-") + name);
        return CCommand::RegisterUI(operation, element, other, flags);
    }
    std::vector<std::string>* log;
    std::string name;
};

// A control that notes its set-ups in the same log.
class CLoggingControl : public CControl {
public:
    explicit CLoggingControl(std::vector<std::string>* log_ = nullptr) : log(log_) {}
    void Setup(uint16_t flags) override {
        if (log) log->push_back("setup");
        CControl::Setup(flags);
    }
    std::vector<std::string>* log;
};

uint16_t Availability(CControl* control) {
    return control->ControlFlags() & kControlAvailabilityBits;
}

TEST_F(ControlTest, AvailabilityFollowsTheParentsAndTheNumberGiven) {
    TTestApplication app;
    TempRef<CControl> parent(new CControl), control(new CControl), sub(new CControl);
    parent->AddSubView(control.Get(), nullptr, 0);
    control->AddSubView(sub.Get(), nullptr, 0);
    control->SetControlFlags(kControlHiddenWhenUnavailable);
    auto* observer = new CObject;
    control->AddObserver(observer);

    // -1: the second state only; not hidden, the sub-views left alone.
    EXPECT_EQ(control->SetAvailable(-1), kStatusChanged);
    EXPECT_EQ(Availability(control.Get()), kControlUnavailable2);
    EXPECT_FALSE(control->IsHidden());
    EXPECT_EQ(Availability(sub.Get()), 0);
    EXPECT_EQ(app.DeliverNotifications(), 1);
    // The same again: nothing changes and nobody hears of it.
    EXPECT_EQ(control->SetAvailable(-1), 0);
    EXPECT_EQ(app.DeliverNotifications(), 0);
    // 0: unavailable, hidden, and so are the sub-views.
    EXPECT_EQ(control->SetAvailable(0), kStatusChanged);
    EXPECT_EQ(Availability(control.Get()), kControlUnavailable);
    EXPECT_TRUE(control->IsHidden());
    EXPECT_EQ(Availability(sub.Get()), kControlUnavailable);
    // 1: available and shown again.
    EXPECT_EQ(control->SetAvailable(1), kStatusChanged);
    EXPECT_EQ(Availability(control.Get()), 0);
    EXPECT_FALSE(control->IsHidden());
    EXPECT_EQ(Availability(sub.Get()), 0);

    // Inside an unavailable parent a control stays unavailable and answers 0.
    EXPECT_EQ(parent->SetAvailable(0), kStatusChanged);
    EXPECT_EQ(Availability(control.Get()), kControlUnavailable);
    app.DeliverNotifications();
    EXPECT_EQ(control->SetAvailable(1), 0);
    EXPECT_EQ(Availability(control.Get()), kControlUnavailable);
    EXPECT_EQ(app.DeliverNotifications(), 0);
    // The boolean property reads the bits back.
    TValue read;
    ASSERT_EQ(control->HandleGetProp(kPropUnavailable, &read, nullptr, false), 0);
    EXPECT_TRUE(read.GetBoolean());

    control->RemoveObserver(observer);
    observer->Release();
    control->RemoveAllSubViews(false);
    parent->RemoveAllSubViews(false);
}

TEST_F(ControlTest, ReplacingTheCommandUnregistersTheOldFirstAndSetsUp) {
    std::vector<std::string> log;
    TempRef<CLoggingControl> control(new CLoggingControl(&log));
    control->SetControlFlags(kControlHiddenWhenUnavailable); // registered even when not shown
    TempRef<CLoggingCommand> first(new CLoggingCommand(&log, "first"));
    TempRef<CLoggingCommand> second(new CLoggingCommand(&log, "second"));
    control->SetCommand(first.Get());
    EXPECT_EQ(log, (std::vector<std::string>{"+first"})); // the first command needs no set-up
    control->SetCommand(first.Get());
    EXPECT_EQ(log.size(), 1u); // the current command again: nothing
    control->SetCommand(second.Get());
    EXPECT_EQ(log, (std::vector<std::string>{"+first", "-first", "+second", "setup"}));
    EXPECT_EQ(control->Command(), second.Get());
    EXPECT_EQ(first->RefCount(), 1);
    control->SetCommand(nullptr);
    EXPECT_EQ(log.back(), "-second");
    EXPECT_EQ(second->RefCount(), 1);
}

// A control that comes back on screen (its pane shown again, or put back into a shown window
// after it was taken out, as a pane's view scrolled out of sight and back) registers with its
// command again and sets itself up, so it shows the state of now; leaving the screen it
// unregisters, unless it stays registered while hidden. Hidden and shown again within one
// visibility group it hears nothing.
TEST_F(ControlTest, AControlBackOnScreenRegistersWithItsCommandAndSetsUpAgain) {
    std::vector<std::string> log;
    TempRef<CContainer> window(new CContainer), pane(new CContainer);
    TempRef<CLoggingControl> control(new CLoggingControl(&log));
    TempRef<CLoggingCommand> command(new CLoggingCommand(&log, "cmd"));
    pane->AddSubView(control.Get(), nullptr, 0);
    control->SetCommand(command.Get());
    EXPECT_TRUE(log.empty()); // not on screen: not registered
    window->SetVisibleOnScreen(true);
    window->AddSubView(pane.Get(), nullptr, 0);
    ASSERT_TRUE(control->VisibleOnScreen());
    EXPECT_EQ(log, (std::vector<std::string>{"+cmd", "setup"}));

    struct TCase {
        const char* what;
        void (*leave)(CContainer* window, CContainer* pane);
        void (*back)(CContainer* window, CContainer* pane);
    };
    const TCase cases[] = {
        {"the pane hidden and shown", [](CContainer*, CContainer* p) { p->SetVisible(false); },
         [](CContainer*, CContainer* p) { p->DispatchSetVisible(true); }},
        {"the pane taken out and put back",
         [](CContainer* w, CContainer* p) { w->RemoveSubView(p, 0); },
         [](CContainer* w, CContainer* p) { w->AddSubView(p, nullptr, 0); }},
    };
    for (const TCase& c : cases) {
        log.clear();
        c.leave(window.Get(), pane.Get());
        EXPECT_FALSE(control->VisibleOnScreen()) << c.what;
        EXPECT_EQ(log, (std::vector<std::string>{"-cmd"})) << c.what;
        c.back(window.Get(), pane.Get());
        EXPECT_TRUE(control->VisibleOnScreen()) << c.what;
        EXPECT_EQ(log, (std::vector<std::string>{"-cmd", "+cmd", "setup"})) << c.what;
    }

    // Hidden and shown again within one group: no news.
    log.clear();
    {
        TVisibilityGroup group(window.Get());
        pane->SetVisible(false);
        pane->SetVisible(true);
    }
    EXPECT_TRUE(log.empty());

    // Registered also while hidden: leaving does not unregister, coming back sets up.
    control->SetControlFlags(kControlHiddenWhenUnavailable);
    pane->SetVisible(false);
    pane->SetVisible(true);
    EXPECT_EQ(log, (std::vector<std::string>{"+cmd", "setup"}));
    control->SetCommand(nullptr);
    window->RemoveAllSubViews(false);
    pane->RemoveAllSubViews(false);
}

TEST_F(ControlTest, APropertyCommandsTagBecomesTheTagOfAnUntaggedControl) {
    constexpr uint32_t kLevel = 0x1234A;
    TempRef<CPropCommand> command(
        new CPropCommand(kUIKindProperty, 0, nullptr, nullptr, kLevel, 0));
    TempRef<CControl> untagged(new CControl), tagged(new CControl);
    tagged->SetTag(7);
    untagged->SetCommand(command.Get());
    tagged->SetCommand(command.Get());
    EXPECT_EQ(untagged->Tag(), kLevel);
    EXPECT_EQ(tagged->Tag(), 7u);
    TValue tag;
    ASSERT_EQ(untagged->HandleGetProp(kPropControlCommand, &tag, nullptr, false), 0);
    EXPECT_EQ(tag.ObjectPayload(), command.Get());
}

TEST_F(ControlTest, ControlIdsCountDownAndStartAgain) {
    // Two whole rounds leave the counter where it was.
    constexpr int kRound = kFirstControlID - kLastControlID + 1;
    int16_t previous = CControl::GetNewControlID();
    int wraps = 0;
    std::set<int16_t> seen{previous};
    for (int i = 1; i < 2 * kRound; ++i) {
        const int16_t id = CControl::GetNewControlID();
        ASSERT_GE(id, kLastControlID);
        ASSERT_LE(id, kFirstControlID);
        if (previous == kLastControlID) {
            ASSERT_EQ(id, kFirstControlID);
            ++wraps;
        } else {
            ASSERT_EQ(id, previous - 1);
        }
        seen.insert(id);
        previous = id;
    }
    EXPECT_EQ(wraps, 2 - (previous == kLastControlID ? 1 : 0));
    EXPECT_EQ(static_cast<int>(seen.size()), kRound);
    EXPECT_EQ(*seen.begin(), 257);
    EXPECT_EQ(*seen.rbegin(), 32763);
}

TEST_F(ControlTest, TheFourFifthsPointTruncatesEachFifthTowardZero) {
    struct TCase {
        Fixed width, height, x, y;
    };
    const TCase cases[] = {
        {10 << 16, 5 << 16, 8 << 16, 4 << 16},
        {7, 9, 6, 8},     // raw 16.16 units: 7 / 5 = 1
        {-7, -9, -6, -8}, // toward zero: -7 / 5 = -1, not -2
        {0, 4, 0, 4},
    };
    for (const TCase& c : cases) {
        TempRef<CControl> control(new CControl);
        control->SetSizeDirect({c.width, c.height});
        TValue point;
        ASSERT_EQ(control->HandleGetProp(kPropFourFifthsPoint, &point, nullptr, false), 0);
        ASSERT_EQ(point.Type(), kTypeFixedPointValue);
        Fixed xy[2];
        std::memcpy(xy, reinterpret_cast<const void*>(point.payload), sizeof xy);
        EXPECT_EQ(xy[0], c.x) << c.width;
        EXPECT_EQ(xy[1], c.y) << c.height;
    }
}

TEST_F(ControlTest, ScriptMessagesRunTheirEventAndAnswerFromTheStack) {
    TempRef<CControl> control(new CControl);
    EXPECT_FALSE(control->RunScript(kScriptEventSetup));
    TMessage plain(kMsgScriptMessage, nullptr);
    EXPECT_EQ(control->Message(&plain), kStatusNotHandled);

    // The query handler answers 7 (on top of the message); the code is the tag's message number.
    TCode seven;
    seven.PushInt32(7).Op(0);
    TempRef<CScript> script(TScriptBlock().Entry(10, 0, seven).Make());
    control->SetScript(script.Get());
    TMessage query(kMsgScriptMessage | kMsgQueryBit, nullptr);
    EXPECT_EQ(control->Message(&query), 7);
    EXPECT_EQ(control->Message(&plain), kStatusNotHandled); // no handler for 0x200
    EXPECT_TRUE(control->RunScript(kScriptEventQuery));
    EXPECT_FALSE(control->RunScript(kScriptEventSetup));

    TCode nothing;
    nothing.Op(61).Op(0);
    TempRef<CScript> silent(TScriptBlock().Entry(9, 0, nothing).Make());
    control->SetScript(silent.Get());
    int32_t failed = 0;
    try {
        control->ScriptMessage(&plain);
    } catch (CException* x) {
        if (x->IsA(kCErrorExceptionClassTag))
            failed = static_cast<CErrorException*>(x)->ErrorCode();
        x->Release();
    }
    EXPECT_EQ(failed, kStatusScriptUnderflow);
}

TEST_F(ControlTest, AnOverwriteAccessKeyStringChangesOnlyTheKeyPosition) {
    TempRef<CControl> control(new CControl);
    TempRef<CStr> plain(new CStr("Apply"));
    EXPECT_TRUE(control->SetTitle(plain.Get(), 0));
    EXPECT_FALSE(control->SetTitle(plain.Get(), 0)); // equal: no change

    TempRef<CAccessKeyStr> key(new CAccessKeyStr);
    key->SetAccessKeyPos(2);
    ASSERT_TRUE(key->IsOverwrite());
    EXPECT_TRUE(control->SetTitle(key.Get(), 0));
    ASSERT_TRUE(control->Title().IsA(kCAccessKeyStrClassTag));
    const auto& keyed = static_cast<const CAccessKeyStr&>(control->Title());
    EXPECT_EQ(keyed.ToUTF8(), "Apply");
    EXPECT_EQ(keyed.AccessKeyPos(), 2);
    EXPECT_FALSE(control->SetTitle(key.Get(), 0)); // the same position
    key->SetAccessKeyPos(1);
    EXPECT_TRUE(control->SetTitle(key.Get(), 0));
    EXPECT_EQ(static_cast<const CAccessKeyStr&>(control->Title()).AccessKeyPos(), 1);
    EXPECT_EQ(control->Title().ToUTF8(), "Apply");
    TempRef<CStr> acquired(const_cast<CStr*>(control->AcquireTitle()));
    EXPECT_EQ(acquired.Get(), &control->Title());
}

TEST_F(ControlTest, GetControlFindsByTagInThePanelAndAnswersNullOtherwise) {
    TempRef<CPanel> panel(new CPanel);
    TempRef<CControl> a(new CControl), b(new CControl);
    TempRef<CView> plainView(new CView);
    a->SetTag(1);
    b->SetTag(2);
    plainView->SetTag(3);
    panel->AddSubView(a.Get(), nullptr, 0);
    panel->AddSubView(b.Get(), nullptr, 0);
    panel->AddSubView(plainView.Get(), nullptr, 0);
    EXPECT_EQ(a->Panel(), panel.Get());
    EXPECT_EQ(a->GetControl(2, nullptr), b.Get());
    EXPECT_EQ(a->GetControl(3, nullptr), nullptr); // a view, no control
    EXPECT_EQ(a->GetControl(99, nullptr), nullptr);
    panel->RemoveAllSubViews(false);
}

class ControlThreadsTest : public LoomTest {};

TEST_F(ControlThreadsTest, SetUpRunsOnTheMainThreadAndNotForAControlThatWentMeanwhile) {
    std::vector<std::string> log;
    std::vector<bool> onMain;
    class CThreadControl : public CLoggingControl {
    public:
        CThreadControl(std::vector<std::string>* l, std::vector<bool>* m)
            : CLoggingControl(l), main(m) {}
        void Setup(uint16_t flags) override {
            main->push_back(gLoom->MainThread()->IsCurrentThread());
            CLoggingControl::Setup(flags);
        }
        std::vector<bool>* main;
    };
    auto* kept = new CThreadControl(&log, &onMain);
    auto* worker = new CTestThread(loom, 0, [&](CTestThread*) { kept->DoSetup(0); });
    Join(worker);
    EXPECT_EQ(log, std::vector<std::string>{"setup"});
    EXPECT_EQ(onMain, std::vector<bool>{true});
    kept->Release();

    // The control goes while the worker waits for the main thread to set it up.
    log.clear();
    auto* going = new CThreadControl(&log, &onMain);
    std::atomic<bool> handing{false};
    worker->body = [&](CTestThread*) {
        handing = true;
        going->DoSetup(0);
    };
    loom->AddThread(worker);
    ASSERT_TRUE(YieldUntil([&] { return handing.load(); }));
    going->Release(); // zombie-held by the set-up under way: its memory stays
    Join(worker);     // the main thread serves the hand-over now, and the worker lets it go
    worker->Release();
    EXPECT_TRUE(log.empty());
}

} // namespace
