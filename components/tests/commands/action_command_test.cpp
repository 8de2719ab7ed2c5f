// Action, mouse and hyperlink commands: what the target is asked and sent, the modal rules,
// the lists, the current tool and the addresses that reach the launcher.
#include "components/commands/action_command.h"
#include "components/commands/hyperlink_command.h"
#include "components/commands/mouse_command.h"
#include "components/tests/commands/command_fixture.h"
#include "core/collections/collection_interfaces.h"
#include "core/collections/collection_service.h"
#include "core/kernel/token.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/exception_expect.h"
#include "components/commands/command_list.h"
#include "core/strings/str_spec.h"
#include "runtime/hooks/event_hooks.h"
#include "components/commands/command_wrapper.h"
#include "components/commands/old_user_command_list.h"
#include "core/kernel/token_accessor.h"
#include "core/lists/ind_list.h"
#include "core/lists/object_list.h"
#include "core/tests/child_process.h"
#include "host/alerts/beep.h"
#include "host/processes/desktop_launch.h"
#include "components/browser/web_browser_access.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <string>
#include <utility>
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
    // The handler is entered for the message tag when the class is registered, so a target needs
    // no dispatch code of its own.
    static void RegisterClass() { RegisterMessageMethod(&sClass, kMsgActionProbe, &Handle); }
    TClass* Class() const override { return &sClass; }

    // One handler serves two calls. A query is counted and answered from the fields the test has
    // set; anything else counts as the action being performed.
    static uintptr_t Handle(CObject* self, TMessage* message) {
        auto* t = static_cast<CActionTarget*>(self);
        if (message->IsQuery()) {
            ++t->queries;
            // The element's payload is the address of a 16-bit cell that belongs to the asker.
            // Writing through it hands back flags such as kAnswerAskAgain beside the status.
            TempRef<TValue> cell(message->LookupElement(kElemActionAnswer));
            if (cell && cell->payload)
                *reinterpret_cast<uint16_t*>(cell->payload) = t->cellAnswer;
            // The cast through an unsigned 32-bit value keeps a negative status from being
            // sign-extended: -1 comes back as 0xFFFFFFFF, not with all the bits of a wider word
            // set.
            return static_cast<uintptr_t>(static_cast<uint32_t>(t->queryAnswer));
        }
        ++t->performs;
        TempRef<TValue> command(message->LookupElement(kElemActionCommand));
        // Only the presence of the command is kept; the reference itself ends with this call.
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
    // The front window and the modal window are the same object here, and the other questions get
    // null or false, so only the modal rules can affect a result.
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

// Kept at file level because the hook is a plain function pointer and can't carry the fixture with
// it.
Sorvex::IMutableDictionary* sModalInfo = nullptr;
Sorvex::IDictionary* ModalInfo(CObject*) {
    // The caller gets a reference of its own, or null while no dictionary is set.
    if (sModalInfo) sModalInfo->AddRef();
    return sModalInfo;
}

class ActionCommandTest : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        actor = new CActionTarget;
        // Both globals are remembered for every test, whether or not it calls GoModal, so TearDown
        // can restore them without a condition.
        targetsBefore = gDesktopTargets;
        infoBefore = gWindowInfoDict;
    }
    void TearDown() override {
        // Must be restored before the fixture is destroyed, since GoModal points the global at a
        // member of this object.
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
        // The tag is written as eight hexadecimal digits filled with zeros: 0x5556A gives
        // "tag0005556A", 11 characters, which fit the 16 with their end.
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
    // The sign of the answer decides: 0 enables the command and -1 disables it.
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
    // Two requests lead to one query, because the first answer is kept. The second half shows that
    // kAnswerAskAgain turns this off, with three queries for three requests.
    EXPECT_EQ(actor->queries, 1);
    actor->queries = 0;
    actor->cellAnswer = kAnswerAskAgain;
    TempRef<CActionCommand> again(Make());
    for (int i = 0; i < 3; ++i)
        again->Available(app);
    EXPECT_EQ(actor->queries, 3);
}

TEST_F(ActionCommandTest, ThePerformSynchronouslyAnswerSendsAtOnce) {
    // By default Perform only posts the message, so the target sees nothing until Settle has let
    // the queue run.
    TempRef<CActionCommand> posted(Make());
    posted->Perform(app, nullptr, 0, 0);
    EXPECT_EQ(actor->performs, 0);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(actor->performs, 1);
    EXPECT_TRUE(actor->carriedCommand);
    // The target picks the immediate way through its query answer, so it has to be set before the
    // command performs. The count then goes from 1 to 2 without another Settle.
    actor->queryAnswer = kStatusPerformSynchronously;
    TempRef<CActionCommand> sent(Make());
    sent->Perform(app, nullptr, 0, 0);
    EXPECT_TRUE(sent->PerformsSynchronously());
    EXPECT_EQ(actor->performs, 2);
}

TEST_F(ActionCommandTest, AnEmptyTargetTokenThrows) {
    // The script answers the setup event with true by pushing the value itself. The command gets
    // its empty token through SetTarget afterwards.
    auto* script = new CTestScript(kScriptEventSetup, [](CTestScript* s, uint32_t) {
        TValue yes(kTypeBoolean, 1);
        s->Push(&yes, true);
        return true;
    });
    TempRef<CActionCommand> command(new CActionCommand(0, nullptr, 0, kActionTag, script, 0));
    script->Release();
    TToken empty;
    command->SetTarget(nullptr, &empty, 0);
    // SetTarget accepts the empty token; the error is thrown at Perform.
    EXPECT_ERROR_STATUS(command->Perform(app, nullptr, 0, 0), kStatusEmptyTargetToken);
}

TEST_F(ActionCommandTest, WhileModalOnlyAllowedCommandsRun) {
    struct TCase {
        bool allow;
        uint16_t flags;
        bool runs;
    };
    // The three cases are a command the window does not allow, one allowed by the window's
    // dictionary, and one not allowed there whose own kCmdModalSafe flag lets it run all the same.
    for (const TCase c : {TCase{false, 0, false}, TCase{true, 0, true},
                          TCase{false, kCmdModalSafe, true}}) {
        // Called anew in each round, since the dictionary holds the permission for that case.
        GoModal(c.allow, 0x5556A);
        actor->performs = 0;
        TempRef<CActionCommand> command(Make(c.flags));
        command->SetCommandTag(0x5556A);
        command->Perform(app, nullptr, 0, 0);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(actor->performs, c.runs ? 1 : 0) << c.allow << " " << c.flags;
        if (!c.runs) {
            // The refusal does not reach the caller of Perform as an exception; it is read from
            // the application afterwards.
            CException* why = app->WhyException();
            ASSERT_NE(why, nullptr);
            EXPECT_EQ(static_cast<uint32_t>(static_cast<CErrorException*>(why)->ErrorCode()),
                      0x80066818u);
        }
        // Each round gives up its dictionary before GoModal stores the next one over the pointer.
        // Setting null keeps TearDown from releasing the last one twice.
        sModalInfo->Release();
        sModalInfo = nullptr;
    }
}

TEST_F(ActionCommandTest, AListActionCommandWithAnEmptyListIsDisabled) {
    // With no list to act on, the command is unavailable before the target is even asked, hence
    // the query count of 0.
    TempRef<CListActionCommand> command(
        new CListActionCommand(actor, 0, nullptr, 0, nullptr, kActionTag, nullptr, 0));
    EXPECT_EQ(command->Available(app), 0);
    EXPECT_EQ(actor->queries, 0);
}

TEST_F(ActionCommandTest, TheFileListHasASeparatorAndTheFolderEntry) {
    const CStr extra("Open ^0");
    // The extra text is a pattern: its ^0 is replaced by the last part of the folder's path
    // without the closing slash, so "/home/u/Templates/" gives "Open Templates".
    TempRef<CFileListActionCommand> command(new CFileListActionCommand(
        actor, 0, kActionTag, nullptr, {"/home/u/Templates/"}, &extra, nullptr, 0));
    uint16_t state = 0;
    TStrSpec name;
    CCommand::TCommandInfo info;
    info.item = 1;
    // The pointers in the request say where the answers go. The second request leaves the state
    // out and asks for the name alone.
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
    // Null is the expected answer, not an error. The plain action command below is the contrast:
    // its clone has the same class and message tag.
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
    // Does not become the current tool as a mouse command would, so the count is the only trace of
    // a call.
    int32_t Perform(CObject*, const TValue*, int16_t, uint16_t) override {
        ++performs;
        return 0;
    }
    int performs = 0;
};

// Gives each test an application command list with a default tool in it, the arrow, which starts
// as the current tool. The current tool is a global, so the one before is saved and put back.
class MouseCommandTest : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        before = gMouseCommand;
        gMouseCommand = nullptr;
        arrow = new CArrowCommand(0, 0);
        // The tag marks the arrow as the default tool, and it must be in the application's list
        // for other tools to find it there.
        arrow->SetCommandTag(kDefaultToolTag);
        list = new CCommandList;
        list->AddCommand(arrow);
        SetApplicationCommandList(list);
        // Comes after the list is installed and makes the arrow current, which the tests take as
        // their starting point.
        arrow->SwitchOn(0);
    }
    void TearDown() override {
        // The application lets go of the list before the fixture releases it and the arrow.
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
    // The flag is needed for both results: performing this tool a second time leaves it, and the
    // arrow then keeps it as the last tool.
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
    // The pen knows its follow-up only by this tag, so the noting tool must carry it and be in the
    // application's list.
    follow->SetCommandTag(0x5557A);
    list->AddCommand(follow);
    TempRef<CMouseCommand> pen(new CMouseCommand(0, nullptr, nullptr, nullptr, 0x5557A, 0));
    const TValue doubleClick(kTypeClickParameter, 0x0200);
    pen->Perform(app, &doubleClick, 0, 0);
    EXPECT_EQ(gMouseCommand, pen.Get());
    EXPECT_EQ(follow->performs, 1);
    const TValue singleClick(kTypeClickParameter, 0x0100);
    pen->Perform(app, &singleClick, 0, 0);
    // Still 1 after a single click: the follow-up runs for the double click alone.
    EXPECT_EQ(follow->performs, 1);
    follow->Release();
}

TEST_F(MouseCommandTest, ALockedToolIgnoresSwitchTo) {
    TempRef<CMouseCommand> pen(new CMouseCommand(0, nullptr, nullptr, nullptr, 0, 0));
    arrow->SetLocked(true);
    // The lock holds against a change that another tool would accept: the same call succeeds once
    // the arrow is unlocked.
    arrow->SwitchTo(pen.Get(), 0);
    EXPECT_EQ(gMouseCommand, arrow);
    arrow->SetLocked(false);
    arrow->SwitchTo(pen.Get(), 0);
    EXPECT_EQ(gMouseCommand, pen.Get());
    // Switching to null means going back to the default tool.
    pen->SwitchTo(nullptr, 0);
    EXPECT_EQ(gMouseCommand, arrow);
}

// The views the tools see: one view in one window, which takes the tool or not and answers
// the switch-back question.
class TFakeViews final : public IMouseCommandViews {
public:
    CObject* WindowOfView(CView*) override { return window; }
    bool IsFrontWindow(CObject*) override { return front; }
    int32_t WindowKind(CObject*) override { return 0; }
    void PostSelect(CObject*) override { ++postSelects; }
    void Select(CObject*) override {}
    // The same search serves several questions. The Ctrl claim is put in the answer only when the
    // hit asks about switching back, so other searches are not affected by claimsCtrl.
    CView* FindViewAt(CView* view, TMouseHit* hit) override {
        hit->accepted = accepts;
        if (hit->query == kHitSwitchBack && claimsCtrl) hit->answer.Set(kTypeClaimsCtrl, kClaimsCtrlBit);
        return view;
    }
    // Records the tool and its tag instead of handling the click, and answers 1, the value the
    // tests expect back from Click. A null tool in the record means that the arrow handled the
    // click itself.
    int32_t DispatchMouseDown(CView*, uint8_t, const TPoint&, uint32_t, uint8_t, int32_t,
                              uint32_t commandTag, CCommand* tool, TEventData*) override {
        dispatched.push_back(tool);
        lastTag = commandTag;
        return 1;
    }
    bool LookupCursor(CView*, uint32_t) override { return false; }
    void SetCursor(int16_t, CDomain*) override {}
    void SetStdCursor() override {}

    CObject* window = nullptr;
    bool front = true;
    bool accepts = true;
    bool claimsCtrl = false;
    int postSelects = 0;
    std::vector<CCommand*> dispatched;
    uint32_t lastTag = 0;
};

class ToolClickTest : public MouseCommandTest {
protected:
    // The order matters: the pen is switched on before the arrow is switched on again, because a
    // tool is remembered only when the arrow takes over from it.
    void SetUp() override {
        MouseCommandTest::SetUp();
        viewsBefore = gMouseCommandViews;
        gMouseCommandViews = &views;
        // The view is never looked into here, only passed along, so the address of an integer is
        // enough to tell it from null.
        view = reinterpret_cast<CView*>(&viewStandIn);
        pen = new CMouseCommand(0, nullptr, nullptr, nullptr, 0, kToolSwitchable);
        pen->SetCommandTag(0x5558A);
        pen->SwitchOn(0);
        arrow->SwitchOn(0); // the arrow now remembers the pen
    }
    void TearDown() override {
        // Both globals may point at objects of the test that is ending, so they are put back
        // before those go.
        gMouseCommandViews = viewsBefore;
        gDesktopTargets = targetsBefore;
        pen->Release();
        MouseCommandTest::TearDown();
    }
    // The clicks of these tests differ only in the modifiers; the place, the view and the other
    // arguments stay the same.
    int32_t Click(uint8_t modifiers) {
        TPoint at(0, 0);
        return arrow->HandleMouseDown(view, 1, &at, 0, modifiers, 1, nullptr);
    }

    TFakeViews views;
    IMouseCommandViews* viewsBefore = nullptr;
    IDesktopTargets* targetsBefore = gDesktopTargets;
    int viewStandIn = 0;
    CView* view = nullptr;
    CMouseCommand* pen = nullptr;
};

TEST_F(ToolClickTest, ACtrlClickGoesToTheLastToolUnlessTheViewClaimsCtrl) {
    ASSERT_EQ(arrow->LastMouseCmd(), pen);
    // Traced: Ctrl is down, the view makes no claim and the arrow remembers the pen, so the click
    // is dispatched with the pen and its tag.
    EXPECT_EQ(Click(kModifierCtrl), 1);
    ASSERT_EQ(views.dispatched.size(), 1u);
    EXPECT_EQ(views.dispatched.back(), pen);
    EXPECT_EQ(views.lastTag, 0x5558Au);
    EXPECT_EQ(gMouseCommand, pen); // the view took the tool: it became current
    // Makes the arrow current again and so renews its memory of the pen for the clicks that
    // follow.
    arrow->SwitchOn(0);
    // Without Ctrl, or with Ctrl and Shift, the arrow itself handles the click.
    for (const uint8_t modifiers : {uint8_t{0}, uint8_t(kModifierCtrl | 0x02)}) {
        Click(modifiers);
        EXPECT_EQ(views.dispatched.back(), nullptr) << int(modifiers);
    }
    // The claim turns the same Ctrl click back into one for the arrow, and the pen does not become
    // current.
    views.claimsCtrl = true;
    Click(kModifierCtrl);
    EXPECT_EQ(views.dispatched.back(), nullptr);
    EXPECT_EQ(gMouseCommand, arrow);
}

TEST_F(ToolClickTest, AClickBehindTheModalWindowBeepsAndAWindowBehindIsOnlyBroughtForward) {
    TempRef<CActor> documentWindow(new CActor);
    TempRef<CActor> modalWindow(new CActor);
    // The clicked view now lies in a window other than the modal one, which is what makes the
    // click forbidden.
    views.window = documentWindow.Get();
    TModalTargets modal;
    modal.modal = modalWindow.Get();
    gDesktopTargets = &modal;
    hooks.modality = 1;
    // The beep count runs on through the whole process, so the test compares it with its value
    // before the click.
    const uint32_t beeps = HostBeepCount();
    EXPECT_EQ(Click(0), 1);
    EXPECT_EQ(HostBeepCount(), beeps + 1);
    EXPECT_TRUE(views.dispatched.empty());
    hooks.modality = 0;
    // With the modal state over, the window is merely not in front. The click is used up by
    // bringing it forward: one select is posted and nothing reaches the view.
    views.front = false;
    EXPECT_EQ(Click(0), 1);
    EXPECT_EQ(views.postSelects, 1);
    EXPECT_TRUE(views.dispatched.empty());
}

// ---- hyperlinks ----

// A launcher on PATH that writes the number of its arguments and each of them, one a line.
class TRecordingLauncher {
public:
    // Writes a small shell script under the tool's name into a folder of its own and puts that
    // folder first on PATH, so that it is found before a real launcher.
    explicit TRecordingLauncher(const char* tool) {
        const std::string bin = folder.path + "/bin";
        std::filesystem::create_directory(bin);
        output = folder.path + "/arguments";
        {
            // The inner block closes the file before it is made executable; its text has to be
            // written out completely before it can run.
            std::ofstream script(bin + "/" + tool);
            // The script writes to a temporary name and renames the file at the end, so a reader
            // sees either no file or all the arguments, never half of them.
            script << "#!/bin/sh\n{ echo $#; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '"
                   << output << ".tmp'\nmv '" << output << ".tmp' '" << output << "'\n";
        }
        std::filesystem::permissions(bin + "/" + tool, std::filesystem::perms::owner_all);
        const char* old = std::getenv("PATH");
        saved = old ? old : "/usr/bin:/bin";
        // The old PATH stays behind the new folder because the script itself needs to find mv.
        setenv("PATH", (bin + ":" + saved).c_str(), 1);
    }
    ~TRecordingLauncher() { setenv("PATH", saved.c_str(), 1); }
    // What the launcher wrote, after waiting for it at most `ms` milliseconds; empty when it
    // never ran.
    std::string Recorded(int ms) const {
        // Looks for the file every 20 milliseconds and once more at the limit: 200 gives 11 looks,
        // at 0, 20 and so on up to 200.
        for (int waited = 0; waited <= ms; waited += 20) {
            std::ifstream in(output);
            if (in) return std::string(std::istreambuf_iterator<char>(in), {});
            usleep(20000);
        }
        return {};
    }

private:
    TestChild::TTempFolder folder;
    std::string output;
    std::string saved;
};

class HyperlinkCommandTest : public CommandTest {
protected:
    TempRef<CHyperlinkCommand> Link(const char* address, uint16_t flags = 0) {
        // The text lives only until the command is constructed; the tests perform the command
        // after that.
        const CStr text(address);
        return TempRef<CHyperlinkCommand>(
            new CHyperlinkCommand(0, nullptr, 0, nullptr, 0, flags, &text, nullptr, nullptr));
    }
};

TEST_F(HyperlinkCommandTest, TheAddressArrivesAsOneArgumentUnchanged) {
    TRecordingLauncher browser(HostLaunch::kOpenTool);
    // The space, the quotes and the semicolon would split or end the command if a shell read the
    // address.
    TempRef<CHyperlinkCommand> link(Link("https://example.org/a b?q=\"x\";rm -rf"));
    link->Perform(app, nullptr, 0, 0);
    ASSERT_TRUE(Settle());
    // The first line is the count of arguments, so the leading 1 proves that the address was not
    // split at its spaces.
    EXPECT_EQ(browser.Recorded(20000), "1\nhttps://example.org/a b?q=\"x\";rm -rf\n");
    EXPECT_EQ(app->WhyException(), nullptr);
}

TEST_F(HyperlinkCommandTest, EmptyAndRefusedAddressesOpenNothing) {
    TRecordingLauncher browser(HostLaunch::kOpenTool);
    // An empty address is not an error: nothing is opened and no exception is left with the
    // application.
    TempRef<CHyperlinkCommand> empty(Link(""));
    empty->Perform(app, nullptr, 0, 0);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(app->WhyException(), nullptr);
    for (const char* refused : {"-x", "javascript:alert(1)"}) {
        TempRef<CHyperlinkCommand> link(Link(refused));
        // Perform returns normally although the address is refused; the error is found at the
        // application once the posted work has run.
        link->Perform(app, nullptr, 0, 0);
        ASSERT_TRUE(Settle());
        CException* why = app->WhyException();
        ASSERT_NE(why, nullptr) << refused;
        EXPECT_EQ(static_cast<CErrorException*>(why)->ErrorCode(), kStatusAddressRefused);
    }
    // This wait always runs its full length, as no file is expected, and is therefore kept much
    // shorter than the one for a start that must happen.
    EXPECT_EQ(browser.Recorded(200), "");
}

TEST_F(HyperlinkCommandTest, ANewLinkTextRebuildsTheParametersAtTheNextPerform) {
    TRecordingLauncher browser(HostLaunch::kOpenTool);
    TempRef<CHyperlinkCommand> link(Link("https://example.org/"));
    link->Perform(app, nullptr, 0, 0);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(link->ResolvedAddress(), "https://example.org/");
    // The value is returned after the local string reference has ended, so it has to hold the text
    // by itself.
    auto text = [](const char* t) {
        TempRef<CStr> s(new CStr(t));
        TValue v;
        v.Set(s.Get(), kTypeCStr);
        return v;
    };
    const TValue news = text("News");
    // The first change answers with a status other than 0 and sets the flag; setting the same text
    // again answers 0, as nothing changes. The next Perform does the delayed work and clears the
    // flag.
    EXPECT_EQ(link->SetProperty(kPropHyperlinkText, &news, nullptr), 0x3C028);
    EXPECT_TRUE(link->HyperlinkFlags() & kHyperlinkAddParameters);
    EXPECT_EQ(link->SetProperty(kPropHyperlinkText, &news, nullptr), 0);
    link->Perform(app, nullptr, 0, 0);
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(link->HyperlinkFlags() & kHyperlinkAddParameters);
    // Without the parameter texts of the resources the address goes as it is.
    EXPECT_EQ(link->ResolvedAddress(), "https://example.org/");
    EXPECT_EQ(app->WhyException(), nullptr);
}

// ---- user command lists ----

class CLoadingList : public CUserCommandList {
public:
    // Finds nothing and only counts, so the test can tell how often the list asks for its commands
    // to be loaded.
    CCommand* LookupCommands(const CStr*, bool) override {
        ++loads;
        return nullptr;
    }
    int loads = 0;
};

TEST_F(CommandTest, AUserCommandListIndexesItsNamedCommandsOnly) {
    TempRef<CLoadingList> list(new CLoadingList);
    TempRef<CUserCommand> unnamed(new CUserCommand(CStr("")));
    TempRef<CUserCommand> zebra(new CUserCommand(CStr("Zebra")));
    TempRef<CUserCommand> apple(new CUserCommand(CStr("Apple")));
    list->AddCommand(zebra.Get());
    list->AddCommand(unnamed.Get());
    TempRef<CIndList> all(list->AcquireAllCommands());
    TempRef<CIndList> again(list->AcquireAllCommands());
    // The index is built once and then shared: the second request answers the same object and
    // loads nothing more.
    EXPECT_EQ(all.Get(), again.Get());
    EXPECT_EQ(list->loads, 1);
    // Added after the index exists, to show that the index held by the test follows the list.
    list->AddCommand(apple.Get());
    EXPECT_EQ(list->CommandCount(), 3);
    auto names = [&]() {
        std::vector<std::string> out;
        for (int32_t i = 1; i <= all->Count(); ++i) {
            // The lower 24 bits of an index entry are the command's position in the list, counted
            // from 1; the mask removes the bits above them.
            CCommand* c = list->CommandAt(all->At(i) & 0xFFFFFF);
            CStr n;
            if (c) c->CommandName(&n);
            out.push_back(n.ToUTF8());
        }
        return out;
    };
    // The list counts three commands but the index shows two, in the order of their names: the
    // command without a name is left out.
    EXPECT_EQ(names(), (std::vector<std::string>{"Apple", "Zebra"}));
    // Position 1 is Zebra, the first one added, whatever its place in the index. The renamed
    // command stays behind Apple because B follows A.
    list->ChangeName(1, CStr("Bee"));
    EXPECT_EQ(names(), (std::vector<std::string>{"Apple", "Bee"}));
}

TEST_F(CommandTest, AUserCommandListsPositionsAreItsEnds) {
    uint32_t position = 0;
    // The default is resolved to the end of the list, while the beginning is passed through as it
    // is.
    EXPECT_EQ(CUserCommandList::CheckPosition(kPositionDefault, &position), 0);
    EXPECT_EQ(position, kPositionAtEnd);
    EXPECT_EQ(CUserCommandList::CheckPosition(kPositionBeginning, &position), 0);
    EXPECT_EQ(position, kPositionBeginning);
    TempRef<CUserCommandList> list(new CUserCommandList);
    TToken result;
    // A place after some command is refused by an exception, not by a returned status. The same
    // parameters then succeed with the default position.
    TTokPositionParams params{nullptr, 0, kPositionAfter, &result};
    EXPECT_ERROR_STATUS(list->TokenAccessor(kTokRequestInsertionPos, &params),
                        kStatusNoInsertionPlace);
    params.position = kPositionDefault;
    EXPECT_EQ(list->TokenAccessor(kTokRequestInsertionPos, &params), 0);
    TValue* part = result.PartCode(); // not counted
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->Type(), kTypeListPosition);
    EXPECT_EQ(static_cast<uint32_t>(part->payload), kPositionAtEnd);
}

TEST_F(CommandTest, AnOldUserCommandListIsAPersistentDictionaryWithItsListFlag) {
    // The class keeps a tag of its own while still counting as a dictionary, so both checks must
    // hold.
    TempRef<COldUserCommandList> list(new COldUserCommandList(nullptr));
    EXPECT_TRUE(list->ListFlags() & kOldUserCommandListFlag);
    EXPECT_TRUE(list->IsA(kCUDictClassTag));
    EXPECT_EQ(list->Class()->tag, kCOldUserCommandListClassTag);
}

} // namespace

namespace {

// ---- feedback ----

constexpr uint32_t kFeedbackElementClassTag = ClassId(0xF3661);

// An element showing a command: it takes the feedback message or leaves it to the next one.
class CFeedbackElement : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMessageMethod(&sClass, kMsgShowFeedback, &Handle); }
    TClass* Class() const override { return &sClass; }

    explicit CFeedbackElement(int32_t answer_) : answer(answer_) {}
    // Counts the call even when the answer is to pass, so the test can see who was asked and not
    // just who took the message.
    static uintptr_t Handle(CObject* self, TMessage*) {
        auto* e = static_cast<CFeedbackElement*>(self);
        ++e->shown;
        return static_cast<uintptr_t>(static_cast<uint32_t>(e->answer));
    }
    int32_t answer;
    int shown = 0;
};
TClass CFeedbackElement::sClass(kFeedbackElementClassTag, kCObjectClassTag, 0,
                                &CFeedbackElement::RegisterClass);

// At file level because the menu bar hook is a plain function pointer without room for a context.
bool sMenuBarShows = false;
int sMenuBarAsked = 0;
bool MenuBarFeedback(CCommand*) {
    ++sMenuBarAsked;
    return sMenuBarShows;
}

TEST_F(ActionCommandTest, FeedbackGoesToTheMenuBarElseToTheFirstElementThatTakesIt) {
    const TMenuBarFeedback before = gMenuBarFeedback;
    gMenuBarFeedback = &MenuBarFeedback;
    sMenuBarAsked = 0;
    TempRef<CActionCommand> command(Make());
    TempRef<CFeedbackElement> passing(new CFeedbackElement(kStatusNotHandled));
    TempRef<CFeedbackElement> taking(new CFeedbackElement(0));
    TempRef<CFeedbackElement> last(new CFeedbackElement(0));
    // The order of adding is the order in which the elements are asked, and the test depends on
    // it.
    for (CFeedbackElement* e : {passing.Get(), taking.Get(), last.Get()})
        command->AddObserver(e);
    struct TCase {
        bool menuBar;
        uint16_t flags;
        int elementsShown; // of the passing and the taking element each
    };
    // Without the flag nobody is asked. With it the menu bar comes first and, if it shows the
    // command, no element is asked. If it does not, the first element passes, the second takes it
    // and the third is left alone.
    for (const TCase c : {TCase{false, 0, 0}, TCase{true, kPerformFeedback, 0},
                          TCase{false, kPerformFeedback, 1}}) {
        sMenuBarShows = c.menuBar;
        // Only the elements' counts start again in each round; the menu bar's count runs on over
        // all three.
        for (CFeedbackElement* e : {passing.Get(), taking.Get(), last.Get()})
            e->shown = 0;
        command->Perform(app, nullptr, 0, c.flags);
        EXPECT_EQ(passing->shown, c.elementsShown) << c.menuBar << c.flags;
        EXPECT_EQ(taking->shown, c.elementsShown) << c.menuBar << c.flags;
        EXPECT_EQ(last->shown, 0); // the element before it took the feedback
    }
    // Two of the three rounds carry the flag, and the menu bar is asked in just those.
    EXPECT_EQ(sMenuBarAsked, 2);
    ASSERT_TRUE(Settle());
    // All three actions are sent, so the feedback has no influence on whether the command
    // performs.
    EXPECT_EQ(actor->performs, 3);
    // The elements are declared after the command and are therefore released before it, so it must
    // stop observing them first.
    for (CFeedbackElement* e : {passing.Get(), taking.Get(), last.Get()})
        command->RemoveObserver(e);
    gMenuBarFeedback = before;
}

// ---- open-window commands ----

constexpr uint32_t kPieceTag = 0x5558A;
constexpr uint32_t kPieceTargetClassTag = ClassId(0xF3662);

// A target that answers the piece request of its token accessor as told, and the property
// read of the piece's tag as told.
class CPieceTarget : public CActor {
public:
    static TClass sClass;
    // Empty because this target answers through overridden methods and handles no message of its
    // own.
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    int32_t TokenAccessor(int32_t request, void* params) override {
        // Only the piece request is answered here. Any other one goes on to CActor, so the target
        // otherwise behaves as a normal actor.
        if (request != kTokRequestPiece) return CActor::TokenAccessor(request, params);
        ++pieceAsked;
        seenTag = static_cast<TTokPieceParams*>(params)->propertyTag;
        return pieceAnswer;
    }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        // Reads of other properties are neither counted nor altered, which keeps the count to the
        // reads made for the piece's tag.
        if (tag != kPieceTag) return CActor::GetProperty(tag, out, parameter, flag);
        ++reads;
        return readAnswer;
    }
    int32_t pieceAnswer = 0;
    int32_t readAnswer = 0;
    int pieceAsked = 0;
    int reads = 0;
    uint32_t seenTag = 0;
};
TClass CPieceTarget::sClass(kPieceTargetClassTag, kCActorClassTag, 0, &CPieceTarget::RegisterClass);

TEST_F(ActionCommandTest, AnOpenWindowCommandAsksAnActorsTokenAccessorFirst) {
    struct TCase {
        int32_t piece;
        int32_t read;
        bool enabled;
        int reads;
    };
    const int32_t refused = static_cast<int32_t>(0x8003B038);
    // In the first two cases the accessor decides alone: the property would answer the opposite,
    // yet it is not read. In the last two the accessor does not support the request, so one read
    // of the property decides.
    for (const TCase c : {TCase{0, refused, true, 0}, TCase{refused, 0, false, 0},
                          TCase{kStatusTokenRequestUnsupported, 0, true, 1},
                          TCase{kStatusTokenRequestUnsupported, refused, false, 1}}) {
        TempRef<CPieceTarget> target(new CPieceTarget);
        target->pieceAnswer = c.piece;
        target->readAnswer = c.read;
        TempRef<COpenWindowCmd> command(
            new COpenWindowCmd(0, target.Get(), kPieceTag, 0x19F847, nullptr, 0));
        EXPECT_EQ(command->Available(app) != 0, c.enabled) << std::hex << c.piece;
        EXPECT_EQ(target->pieceAsked, 1);
        EXPECT_EQ(target->seenTag, kPieceTag);
        EXPECT_EQ(target->reads, c.reads) << std::hex << c.piece;
    }
}

// ---- user command lists in an order of their own ----

// A list whose commands stay in the order of their names.
class CSortedCommandList : public CUserCommandList {
public:
    CSortedCommandList() {
        // The comparison is set before sorting is turned on, so the list has the name order to
        // sort by from the start.
        Commands()->SetFilter(&ByName);
        Commands()->EnableSorting(false);
    }
    // An operand holds the bytes of an object pointer, so its size must be that of a pointer
    // before it is copied out. The class check then rejects objects that are not commands.
    static CCommand* CommandOf(const TListOperand& operand) {
        CObject* object = nullptr;
        if (operand.handle && !operand.handle->IsEmpty() &&
            operand.size == static_cast<int32_t>(sizeof object))
            std::memcpy(&object, operand.handle->Lock(), sizeof object);
        return CObject::IsA(object, kCCommandClassTag) ? static_cast<CCommand*>(object) : nullptr;
    }
    // Answers comparisons only. For another request, or when an operand is not a command, it
    // returns false and leaves the result untouched.
    static bool ByName(TListFilterData* data) {
        if (data->code != kFilterCompare) return false;
        // The wider type is used only after the code has shown that the data belongs to a
        // comparison.
        auto* d = reinterpret_cast<TListCompareFilterData*>(data);
        CCommand* a = CommandOf(d->first);
        CCommand* b = CommandOf(d->second);
        if (!a || !b) return false;
        CStr nameA, nameB;
        a->CommandName(&nameA);
        b->CommandName(&nameB);
        d->result = nameA.Compare(nameB);
        return true;
    }
};

TEST_F(CommandTest, AUserCommandListAddsInTheOrderOfItsList) {
    const auto names = [](CUserCommandList* list) {
        std::vector<std::string> out;
        for (int32_t i = 1; i <= list->CommandCount(); ++i) {
            CStr n;
            list->CommandAt(i)->CommandName(&n);
            out.push_back(n.ToUTF8());
        }
        return out;
    };
    TempRef<CUserCommandList> plain(new CUserCommandList);
    TempRef<CSortedCommandList> sorted(new CSortedCommandList);
    struct TCase {
        const char* name;
        int32_t plainAt;
        int32_t sortedAt;
    };
    // In the sorted list Mango takes 1, Apple goes before it to 1, Zebra to the end at 3, and Kiwi
    // between Apple and Mango to 2. The plain list simply counts up from 1 to 4.
    for (const TCase c : {TCase{"Mango", 1, 1}, TCase{"Apple", 2, 1}, TCase{"Zebra", 3, 3},
                          TCase{"Kiwi", 4, 2}}) {
        TempRef<CUserCommand> command(new CUserCommand(CStr(c.name)));
        EXPECT_EQ(plain->AddCommand(command.Get()), c.plainAt) << c.name;
        EXPECT_EQ(sorted->AddCommand(command.Get()), c.sortedAt) << c.name;
    }
    // A list without an order of its own keeps the order of adding.
    EXPECT_EQ(names(plain.Get()), (std::vector<std::string>{"Mango", "Apple", "Zebra", "Kiwi"}));
    EXPECT_EQ(names(sorted.Get()), (std::vector<std::string>{"Apple", "Kiwi", "Mango", "Zebra"}));
    // The all-commands index follows a command added in order.
    TempRef<CIndList> all(sorted->AcquireAllCommands());
    TempRef<CUserCommand> banana(new CUserCommand(CStr("Banana")));
    // Banana falls between Apple and Kiwi and moves the commands behind it by one, so the index
    // must adjust the positions it already holds. Its second entry has to lead to the new command.
    EXPECT_EQ(sorted->AddCommand(banana.Get()), 2);
    ASSERT_EQ(all->Count(), 5);
    EXPECT_EQ(sorted->CommandAt(all->At(2) & 0xFFFFFF), banana.Get());
}

} // namespace

namespace {

// ---- showing a user command in the command window ----

// The window layer: the command window, once made, stays open; it counts what it is asked.
class TCommandWindows final : public ITemplateWindows {
public:
    // Answers null until CreateWindow has run, which is how the code under test learns that it
    // must open the window.
    CObject* FindWindow(uint32_t templateId) override {
        return templateId == kCommandWindowTemplate ? window.Get() : nullptr;
    }
    void SelectWindow(CObject*) override { ++selects; }
    CObject* CreateWindow(uint32_t templateId, CObject*) override {
        if (templateId != kCommandWindowTemplate) return nullptr;
        ++creates;
        window = TempRef<CActor>(new CActor);
        // The extra reference is for the caller; the one kept in the member keeps the window open
        // for later searches.
        window->AddRef();
        return window.Get();
    }
    void ShowWindow(CObject*) override {}
    void CloseWindow(CObject*) override {}
    TempRef<CActor> window;
    int creates = 0;
    int selects = 0;
};

// The tree lists: what they were asked.
class TRecordingTree final : public IUserCommandTree {
public:
    // Keeps bare pointers without a reference; they are only compared while the window and the
    // list are still alive.
    void ExpandRowOf(CObject* window, const TToken& token) override {
        expandedIn = window;
        expandedFor = token.Object();
    }
    bool SelectEntry(CObject* index, int32_t position, bool extend) override {
        selected.push_back({index, position, extend});
        return true;
    }
    struct TSelect {
        CObject* index;
        int32_t position;
        bool extend;
    };
    CObject* expandedIn = nullptr;
    CObject* expandedFor = nullptr;
    std::vector<TSelect> selected;
};

TEST_F(CommandTest, SelectingAUserCommandShowsItInTheCommandWindow) {
    TCommandWindows windows;
    TRecordingTree tree;
    // Both hooks are replaced by local objects, so they must be put back before the test ends.
    ITemplateWindows* windowsBefore = SetTemplateWindows(&windows);
    IUserCommandTree* treeBefore = std::exchange(gUserCommandTree, &tree);
    TempRef<CUserCommandList> list(new CUserCommandList);
    for (const char* name : {"Zebra", "Apple"}) {
        TempRef<CUserCommand> command(new CUserCommand(CStr(name)));
        list->AddCommand(command.Get());
    }
    // Before the index exists the window (opened now, so not brought forward again) expands
    // the list's row.
    list->Select(1, false, true);
    EXPECT_EQ(windows.creates, 1);
    EXPECT_EQ(windows.selects, 0);
    EXPECT_EQ(tree.expandedIn, windows.window.Get());
    EXPECT_EQ(tree.expandedFor, list.Get());
    // An open window is brought forward when asked.
    list->Select(1, false, true);
    EXPECT_EQ(windows.creates, 1);
    EXPECT_EQ(windows.selects, 1);
    // With the index, the command's entry there is selected: Apple (position 2) is first.
    TempRef<CIndList> all(list->AcquireAllCommands());
    list->Select(2, true, false);
    // The list holds Zebra at 1 and Apple at 2, but the index is ordered by name. Selecting 2
    // therefore gives the index entry 1, and selecting 1 gives the entry 2.
    list->Select(1, false, false);
    ASSERT_EQ(tree.selected.size(), 2u);
    EXPECT_EQ(tree.selected[0].index, all.Get());
    EXPECT_EQ(tree.selected[0].position, 1);
    EXPECT_TRUE(tree.selected[0].extend);
    EXPECT_EQ(tree.selected[1].position, 2);
    EXPECT_FALSE(tree.selected[1].extend);
    // Unchanged from before: the last two calls did not ask for the window to be brought forward.
    EXPECT_EQ(windows.selects, 1);
    gUserCommandTree = treeBefore;
    SetTemplateWindows(windowsBefore);
}

} // namespace
