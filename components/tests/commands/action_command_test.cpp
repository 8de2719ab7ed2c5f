// Action, mouse and hyperlink commands: what the target is asked and sent, the modal rules,
// the lists, the current tool and the addresses that reach the launcher.
#include "components/commands/action_command.h"
#include "components/commands/hyperlink_command.h"
#include "components/commands/mouse_command.h"
#include "components/tests/commands/command_fixture.h"
#include "core/collections/collection_interfaces.h"
#include "core/collections/collection_service.h"
#include "core/kernel/token.h"
#include "core/tests/exception_expect.h"
#include "components/commands/command_list.h"
#include "core/strings/str_spec.h"
#include "runtime/hooks/event_hooks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace command_fixture;

constexpr uint32_t kMsgActionProbe = 0x55540;
constexpr uint32_t kActionTag = 0x55544;
constexpr uint32_t kActionTargetClassTag = ClassId(0xF3660);

// A target that answers the query of the action message as told and counts what it is sent.
class CActionTarget : public CActor {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMessageMethod(&sClass, kMsgActionProbe, &Handle); }
    TClass* Class() const override { return &sClass; }

    static uintptr_t Handle(CObject* self, TMessage* message) {
        auto* t = static_cast<CActionTarget*>(self);
        if (message->IsQuery()) {
            ++t->queries;
            TempRef<TValue> cell(message->LookupElement(kElemActionAnswer));
            if (cell && cell->payload)
                *reinterpret_cast<uint16_t*>(cell->payload) = t->cellAnswer;
            return static_cast<uintptr_t>(static_cast<uint32_t>(t->queryAnswer));
        }
        ++t->performs;
        TempRef<TValue> command(message->LookupElement(kElemActionCommand));
        t->carriedCommand = command.Get() != nullptr;
        return 0;
    }

    int queries = 0;
    int performs = 0;
    bool carriedCommand = false;
    uint16_t cellAnswer = 0;
    int32_t queryAnswer = 0;
};
TClass CActionTarget::sClass(kActionTargetClassTag, kCActorClassTag, 0,
                             &CActionTarget::RegisterClass);

// The desktop's modal window, and its information dictionary.
class TModalTargets final : public IDesktopTargets {
public:
    CObject* FrontWindow() override { return modal; }
    CObject* ModelessFrontWindow() override { return nullptr; }
    CObject* ModelessTargetWindow() override { return nullptr; }
    CObject* ModalWindow() override { return modal; }
    CObject* FrontDocumentWindow() override { return nullptr; }
    CObject* WindowOf(CObject*) override { return nullptr; }
    bool IsDocumentWindow(CObject*) override { return false; }
    bool WindowMilieu(CObject*, uint32_t*) override { return false; }
    CObject* modal = nullptr;
};

Sorvex::IMutableDictionary* sModalInfo = nullptr;
Sorvex::IDictionary* ModalInfo(CObject*) {
    if (sModalInfo) sModalInfo->AddRef();
    return sModalInfo;
}

class ActionCommandTest : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        actor = new CActionTarget;
        targetsBefore = gDesktopTargets;
        infoBefore = gWindowInfoDict;
    }
    void TearDown() override {
        gDesktopTargets = targetsBefore;
        gWindowInfoDict = infoBefore;
        if (sModalInfo) sModalInfo->Release();
        sModalInfo = nullptr;
        actor->Release();
        CommandTest::TearDown();
    }
    TempRef<CActionCommand> Make(uint16_t flags = 0) {
        return TempRef<CActionCommand>(new CActionCommand(0, actor, 0, kActionTag, nullptr, flags));
    }
    // A modal window whose "CommandInfo" allows the command tag (or not).
    void GoModal(bool allow, uint32_t tag) {
        hooks.modality = 1;
        window = TempRef<CActor>(new CActor);
        targets.modal = window.Get();
        gDesktopTargets = &targets;
        TempRef<Sorvex::ICollectionService> service(Sorvex::AcquireCollectionService());
        sModalInfo = static_cast<Sorvex::IMutableDictionary*>(
            service->CreateObject(Sorvex::kCollectionKindDictionary, Sorvex::IID_IMutableDictionary, 0));
        TempRef<Sorvex::IMutableDictionary> info(static_cast<Sorvex::IMutableDictionary*>(
            sModalInfo->SetNew(sModalInfo->KeyForName("CommandInfo"),
                               Sorvex::kCollectionKindDictionary, Sorvex::IID_IMutableDictionary,
                               false)));
        char name[16];
        std::snprintf(name, sizeof name, "tag%08X", static_cast<unsigned>(tag));
        TempRef<Sorvex::IMutableDictionary> entry(static_cast<Sorvex::IMutableDictionary*>(
            info->SetNew(info->KeyForName(name), Sorvex::kCollectionKindDictionary,
                         Sorvex::IID_IMutableDictionary, false)));
        entry->SetBoolean(entry->KeyForName("AllowModal"), allow, false);
        gWindowInfoDict = &ModalInfo;
    }

    CActionTarget* actor = nullptr;
    TModalTargets targets;
    TempRef<CActor> window;
    IDesktopTargets* targetsBefore = nullptr;
    TWindowInfoDict infoBefore = nullptr;
};

TEST_F(ActionCommandTest, TheTargetsAnswerEnablesTheCommand) {
    for (const int32_t answer : {0, -1}) {
        actor->queryAnswer = answer;
        TempRef<CActionCommand> command(Make());
        EXPECT_EQ(command->Available(app) != 0, answer >= 0) << answer;
    }
}

TEST_F(ActionCommandTest, AnAnswerWithAskAgainIsAskedAtEveryRequest) {
    TempRef<CActionCommand> plain(Make());
    plain->Available(app);
    plain->Available(app);
    EXPECT_EQ(actor->queries, 1);
    actor->queries = 0;
    actor->cellAnswer = kAnswerAskAgain;
    TempRef<CActionCommand> again(Make());
    for (int i = 0; i < 3; ++i)
        again->Available(app);
    EXPECT_EQ(actor->queries, 3);
}

TEST_F(ActionCommandTest, ThePerformSynchronouslyAnswerSendsAtOnce) {
    TempRef<CActionCommand> posted(Make());
    posted->Perform(app, nullptr, 0, 0);
    EXPECT_EQ(actor->performs, 0);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(actor->performs, 1);
    EXPECT_TRUE(actor->carriedCommand);
    actor->queryAnswer = kStatusPerformSynchronously;
    TempRef<CActionCommand> sent(Make());
    sent->Perform(app, nullptr, 0, 0);
    EXPECT_TRUE(sent->PerformsSynchronously());
    EXPECT_EQ(actor->performs, 2);
}

TEST_F(ActionCommandTest, AnEmptyTargetTokenThrows) {
    auto* script = new CTestScript(kScriptEventSetup, [](CTestScript* s, uint32_t) {
        TValue yes(kTypeBoolean, 1);
        s->Push(&yes, true);
        return true;
    });
    TempRef<CActionCommand> command(new CActionCommand(0, nullptr, 0, kActionTag, script, 0));
    script->Release();
    TToken empty;
    command->SetTarget(nullptr, &empty, 0);
    EXPECT_ERROR_STATUS(command->Perform(app, nullptr, 0, 0), kStatusEmptyTargetToken);
}

TEST_F(ActionCommandTest, WhileModalOnlyAllowedCommandsRun) {
    struct TCase {
        bool allow;
        uint16_t flags;
        bool runs;
    };
    for (const TCase c : {TCase{false, 0, false}, TCase{true, 0, true},
                          TCase{false, kCmdModalSafe, true}}) {
        GoModal(c.allow, 0x5556A);
        actor->performs = 0;
        TempRef<CActionCommand> command(Make(c.flags));
        command->SetCommandTag(0x5556A);
        command->Perform(app, nullptr, 0, 0);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(actor->performs, c.runs ? 1 : 0) << c.allow << " " << c.flags;
        if (!c.runs) {
            CException* why = app->WhyException();
            ASSERT_NE(why, nullptr);
            EXPECT_EQ(static_cast<uint32_t>(static_cast<CErrorException*>(why)->ErrorCode()),
                      0x80066818u);
        }
        sModalInfo->Release();
        sModalInfo = nullptr;
    }
}

TEST_F(ActionCommandTest, AListActionCommandWithAnEmptyListIsDisabled) {
    TempRef<CListActionCommand> command(
        new CListActionCommand(actor, 0, nullptr, 0, nullptr, kActionTag, nullptr, 0));
    EXPECT_EQ(command->Available(app), 0);
    EXPECT_EQ(actor->queries, 0);
}

TEST_F(ActionCommandTest, TheFileListHasASeparatorAndTheFolderEntry) {
    const CStr extra("Open ^0");
    TempRef<CFileListActionCommand> command(new CFileListActionCommand(
        actor, 0, kActionTag, nullptr, {"/home/u/Templates/"}, &extra, nullptr, 0));
    uint16_t state = 0;
    TStrSpec name;
    CCommand::TCommandInfo info;
    info.item = 1;
    info.state = &state;
    info.name = &name;
    command->GetInfo(app, &info);
    EXPECT_EQ(state, kStateSeparator);
    CStr text;
    name.AsString(&text);
    EXPECT_TRUE(text.IsEmpty());
    TStrSpec second;
    CCommand::TCommandInfo extraInfo;
    extraInfo.item = 2;
    extraInfo.name = &second;
    command->GetInfo(app, &extraInfo);
    second.AsString(&text);
    EXPECT_EQ(text.ToUTF8(), "Open Templates");
}

TEST_F(ActionCommandTest, AnOpenWindowCommandIsNotCloned) {
    TempRef<COpenWindowCmd> command(new COpenWindowCmd(0, nullptr, 0, 0x19F847, nullptr, 0));
    TClonePB pb{};
    EXPECT_EQ(command->Clone(&pb), nullptr);
    TempRef<CActionCommand> action(Make());
    TClonePB actionPb{};
    TempRef<CObject> clone(action->Clone(&actionPb));
    ASSERT_TRUE(CObject::IsA(clone.Get(), kCActionCommandClassTag));
    EXPECT_EQ(static_cast<CActionCommand*>(clone.Get())->MessageTag(), kActionTag);
}

// ---- mouse commands ----

// A command that counts its performs.
class CNotingTool : public CCommand {
public:
    int32_t Perform(CObject*, const TValue*, int16_t, uint16_t) override {
        ++performs;
        return 0;
    }
    int performs = 0;
};

class MouseCommandTest : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        before = gMouseCommand;
        gMouseCommand = nullptr;
        arrow = new CArrowCommand(0, 0);
        arrow->SetCommandTag(kDefaultToolTag);
        list = new CCommandList;
        list->AddCommand(arrow);
        SetApplicationCommandList(list);
        arrow->SwitchOn(0);
    }
    void TearDown() override {
        SetApplicationCommandList(nullptr);
        list->Release();
        arrow->Release();
        gMouseCommand = before;
        CommandTest::TearDown();
    }
    CArrowCommand* arrow = nullptr;
    CCommandList* list = nullptr;
    CCommand* before = nullptr;
};

TEST_F(MouseCommandTest, PerformingTheCurrentToolAgainGoesBackToTheDefault) {
    TempRef<CMouseCommand> pen(new CMouseCommand(0, nullptr, nullptr, nullptr, 0, kToolSwitchable));
    pen->Perform(app, nullptr, 0, 0);
    EXPECT_EQ(gMouseCommand, pen.Get());
    EXPECT_EQ(arrow->LastMouseCmd(), nullptr);
    pen->Perform(app, nullptr, 0, 0);
    EXPECT_EQ(gMouseCommand, arrow);
    // The arrow remembers the switchable tool before it.
    EXPECT_EQ(arrow->LastMouseCmd(), pen.Get());
}

TEST_F(MouseCommandTest, ADoubleClickAlsoPerformsTheFollowUp) {
    auto* follow = new CNotingTool;
    follow->SetCommandTag(0x5557A);
    list->AddCommand(follow);
    TempRef<CMouseCommand> pen(new CMouseCommand(0, nullptr, nullptr, nullptr, 0x5557A, 0));
    const TValue doubleClick(kTypeClickParameter, 0x0200);
    pen->Perform(app, &doubleClick, 0, 0);
    EXPECT_EQ(gMouseCommand, pen.Get());
    EXPECT_EQ(follow->performs, 1);
    const TValue singleClick(kTypeClickParameter, 0x0100);
    pen->Perform(app, &singleClick, 0, 0);
    EXPECT_EQ(follow->performs, 1);
    follow->Release();
}

TEST_F(MouseCommandTest, ALockedToolIgnoresSwitchTo) {
    TempRef<CMouseCommand> pen(new CMouseCommand(0, nullptr, nullptr, nullptr, 0, 0));
    arrow->SetLocked(true);
    arrow->SwitchTo(pen.Get(), 0);
    EXPECT_EQ(gMouseCommand, arrow);
    arrow->SetLocked(false);
    arrow->SwitchTo(pen.Get(), 0);
    EXPECT_EQ(gMouseCommand, pen.Get());
    pen->SwitchTo(nullptr, 0);
    EXPECT_EQ(gMouseCommand, arrow);
}

} // namespace
