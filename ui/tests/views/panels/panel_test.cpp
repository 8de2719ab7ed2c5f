// Panels: performing and cancelling their delayed commands, asking first, posting their own
// message, their target through enclosing panels, closing and the default button; and the
// simple selection of a control.
#include "ui/views/panels/panel.h"

#include "components/commands/command.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/record_wrapper.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/constructor_list.h"
#include "graphics/focus/window_access.h"
#include "host/window/controls/control_messages.h"
#include "host/window/window_calls.h"
#include "runtime/application/actors/context_target.h"
#include "core/templates/constructor_service.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/hooks/ask_user_service.h"
#include "runtime/tests/dispatch_fixture.h"
#include "storage/documents/document.h"
#include "ui/views/controls/controls.h"
#include "ui/views/panels/simple_selection.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kPanelMessage = 0xF0414;

// A command that notes how it was performed and cancelled.
class CNotingCommand : public CCommand {
public:
    explicit CNotingCommand(std::vector<std::string>* log_) : log(log_) {}
    int32_t Perform(CObject* context, const TValue*, int16_t item, uint16_t) override {
        log->push_back("perform " + std::to_string(item) +
                       (context && context->IsA(kCPanelClassTag) ? " for the panel" : ""));
        return 0;
    }
    std::vector<std::string>* log;
};

// The object a panel's message goes to: it agrees to the query and notes what reached it.
class CPanelReceiver : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        RegisterMessageMethod(&sClass, kPanelMessage | kMsgQueryBit, &OnQuery);
        RegisterMessageMethod(&sClass, kPanelMessage, &OnMessage);
    }
    TClass* Class() const override { return &sClass; }
    static uintptr_t OnQuery(CObject* self, TMessage*) {
        ++static_cast<CPanelReceiver*>(self)->queries;
        return 0;
    }
    static uintptr_t OnMessage(CObject* self, TMessage*) {
        ++static_cast<CPanelReceiver*>(self)->messages;
        return 0;
    }
    int queries = 0;
    int messages = 0;
};
TClass CPanelReceiver::sClass(ClassId(0xF0401), kCObjectClassTag, 0,
                              &CPanelReceiver::RegisterClass);

// Answers every question with the code given and notes the questions.
class TAnswering final : public IAskUserService {
public:
    explicit TAnswering(uint32_t answer_) : previous(gAskUserService), answer(answer_) {
        gAskUserService = this;
    }
    ~TAnswering() override { gAskUserService = previous; }
    void AskUser(uint32_t question, CObject*, TRecord* record) override {
        asked.push_back(question);
        TValue code(kTypeEnumeration, answer);
        record->AddElement(kElemCloseAnswer, &code, true);
    }
    IAskUserService* previous;
    uint32_t answer;
    std::vector<uint32_t> asked;
};

constexpr uint32_t kYes = 0x79657320;
constexpr uint32_t kNo = 0x6E6F2020; // 'no  '
constexpr uint32_t kQuestion = 0xF0427;

class PanelTest : public DispatchTest {
protected:
    // A dialog window whose panel delays commands.
    TempRef<CWindow> Dialog(uint32_t messageTag = 0, CObject* target = nullptr) {
        TempRef<CWindow> window(new CWindow);
        window->SetPanelFlags(kPanelDelaysCommands);
        window->SetTargetAndMessage(target, 0, messageTag);
        return window;
    }
    std::vector<std::string> log;
};

TEST_F(PanelTest, AQuestionWithoutChangesOrMessageAsksAndDoesNothing) {
    TAnswering ask(kYes);
    TempRef<CWindow> dialog = Dialog();
    TempRef<CNotingCommand> command(new CNotingCommand(&log));
    dialog->AddDelayedCommand(command.Get());
    dialog->Perform(kQuestion);
    EXPECT_TRUE(ask.asked.empty());
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(dispatcher->MainQueue()->First(), nullptr);
}

TEST_F(PanelTest, PerformingWithoutAQuestionPerformsTheDelayedCommandsThenPostsTheMessage) {
    TAnswering ask(kNo);
    dispatcher->Start();
    TempRef<CPanelReceiver> receiver(new CPanelReceiver);
    TempRef<CWindow> dialog = Dialog(kPanelMessage, receiver.Get());
    TempRef<CNotingCommand> command(new CNotingCommand(&log));
    dialog->AddDelayedCommand(command.Get());
    dialog->Perform(0);
    EXPECT_TRUE(ask.asked.empty());
    EXPECT_EQ(log, (std::vector<std::string>{"perform -32768 for the panel"}));
    EXPECT_EQ(receiver->queries, 1);
    const TMsgQueueElement* posted = dispatcher->MainQueue()->First();
    ASSERT_NE(posted, nullptr);
    EXPECT_EQ(posted->message->MessageTag(), kPanelMessage); // the message, not its query
    EXPECT_EQ(posted->receiver, receiver.Get());
    EXPECT_EQ(receiver->messages, 0); // posted, not sent
    ASSERT_TRUE(Settle());
    EXPECT_EQ(receiver->messages, 1);
}

TEST_F(PanelTest, AnAnswerOtherThanYesCancelsAndDirtyControlsBecomeClean) {
    for (uint32_t answer : {kNo, kYes}) {
        log.clear();
        TAnswering ask(answer);
        TempRef<CWindow> dialog = Dialog();
        TempRef<CNotingCommand> command(new CNotingCommand(&log));
        dialog->AddDelayedCommand(command.Get());
        command->SetCommandFlags(
            static_cast<uint16_t>(command->CommandFlags() | kCmdChangesPending));
        TempRef<CControl> dirty(new CControl);
        dirty->SetControlFlags(kControlDirty);
        dialog->AddDelayedCommand(dirty.Get());
        dialog->Perform(kQuestion);
        EXPECT_EQ(ask.asked, std::vector<uint32_t>{kQuestion});
        if (answer == kYes) {
            EXPECT_EQ(log, (std::vector<std::string>{"perform -32768 for the panel"}));
        } else {
            EXPECT_TRUE(log.empty());
            EXPECT_FALSE(command->CommandFlags() & kCmdChangesPending);
            EXPECT_FALSE(dirty->Dirty());
        }
    }
}

TEST_F(PanelTest, ACommandIsDelayedOnceAndInTheWindowsList) {
    TempRef<CWindow> dialog = Dialog();
    TempRef<CPanel> inner(new CPanel);
    dialog->AddSubView(inner.Get(), nullptr, 0);
    TempRef<CNotingCommand> command(new CNotingCommand(&log));
    command->SetCommandTag(0xF0425);
    inner->AddDelayedCommand(command.Get());
    inner->AddDelayedCommand(command.Get());
    dialog->AddDelayedCommand(command.Get());
    EXPECT_EQ(inner->DelayedCount(), 0);
    EXPECT_EQ(dialog->DelayedCount(), 1);
    EXPECT_TRUE(command->CommandFlags() & kCmdDialog);
    EXPECT_EQ(dialog->FindCommand(0xF0425), command.Get());
    EXPECT_EQ(dialog->FindCommand(0xF0426), nullptr);
    // A panel in no window keeps nothing.
    TempRef<CPanel> lone(new CPanel);
    lone->AddDelayedCommand(command.Get());
    EXPECT_EQ(lone->DelayedCount(), 0);
    inner->RemoveDelayedCommand(command.Get());
    EXPECT_EQ(dialog->DelayedCount(), 0);
    dialog->RemoveAllSubViews(false);
}

TEST_F(PanelTest, APanelUsingItsParentsTargetReportsItWithItsOwnTagUntilItHasOne) {
    TempRef<CObject> outerObject(new CObject), ownObject(new CObject);
    TempRef<CPanel> outer(new CPanel), inner(new CPanel);
    outer->SetTarget(outerObject.Get(), nullptr);
    outer->panelTarget.target.targetTag = 0x111;
    outer->AddSubView(inner.Get(), nullptr, 0);
    inner->SetPanelFlags(kPanelUsesParentTarget);
    inner->panelTarget.target.targetTag = 0x222;
    EXPECT_EQ(inner->MainPanel(), outer.Get());
    TTarget target;
    inner->GetPanelTarget(&target);
    EXPECT_EQ(target.object, outerObject.Get());
    EXPECT_EQ(target.targetTag, 0x222u);
    EXPECT_TRUE(inner->PanelFlags() & kPanelUsesParentTarget);

    inner->SetTarget(ownObject.Get(), nullptr);
    inner->GetPanelTarget(&target);
    EXPECT_EQ(target.object, ownObject.Get());
    EXPECT_FALSE(inner->PanelFlags() & kPanelUsesParentTarget); // for good
    EXPECT_EQ(inner->MainPanel(), inner.Get());
    target.Dispose();
    outer->RemoveAllSubViews(false);
}

// A panel made on a copy of another's target, as a window's parts are.
class CTargetCopyPanel : public CPanel {
public:
    CTargetCopyPanel(CView* superView, const TMsgTarget& target)
        : CPanel(nullptr, superView, nullptr, 0x333, 0, nullptr, nullptr, target, 0, 0) {}
};

TEST_F(PanelTest, APanelMadeOnACopyOfATargetActsOnItsObjectAndToken) {
    TempRef<CObject> object(new CObject);
    TempRef<CPanel> outer(new CPanel);
    outer->SetTarget(object.Get(), nullptr);
    outer->panelTarget.target.targetTag = 0x111;
    EXPECT_EQ(outer->TargetValue(), outer->panelTarget.target.token);
    TempRef<CPanel> copy(new CTargetCopyPanel(outer.Get(), outer->panelTarget));
    EXPECT_EQ(copy->SuperView(), outer.Get());
    EXPECT_TRUE(copy->panelTarget == outer->panelTarget);
    // A copy of its own: changing the first panel's target leaves it.
    outer->panelTarget.Dispose();
    TTarget target;
    copy->GetPanelTarget(&target);
    EXPECT_EQ(target.object, object.Get());
    EXPECT_EQ(target.targetTag, 0x111u);
    target.Dispose();
    outer->RemoveAllSubViews(false);
}

TEST_F(PanelTest, TheQueryFormOfOkCloseDoesNothing) {
    TAnswering ask(kYes);
    TempRef<CWindow> dialog = Dialog();
    TempRef<CNotingCommand> command(new CNotingCommand(&log));
    dialog->AddDelayedCommand(command.Get());
    TMessage query(kMsgCloseOK | kMsgQueryBit, nullptr);
    EXPECT_EQ(dialog->Message(&query), 0);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(dialog->Closes(), 0);
    TMessage ok(kMsgCloseOK, nullptr);
    EXPECT_EQ(dialog->Message(&ok), 0);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(dialog->Closes(), 1);
}

TEST_F(PanelTest, SelectDefButtonDeclinesWithoutADefaultButtonAndClicksIt) {
    TempRef<CWindow> dialog = Dialog();
    TempRef<CPushButton> button(new CPushButton);
    dialog->AddSubView(button.Get(), nullptr, 0);
    TMessage select(kMsgSelectDefButton, nullptr);
    EXPECT_EQ(dialog->Message(&select), kStatusNotAvailable);
    // The default button hears the press message at once and takes it.
    button->SetDefault(true);
    EXPECT_EQ(dialog->Message(&select), 0);
    dialog->RemoveAllSubViews(false);
}

TEST_F(PanelTest, ASimpleSelectionWhoseControlWentAwayHandsKeysToTheSelection) {
    auto* control = new CControl;
    TempRef<CSimpleSelection> selection(new CSimpleSelection(nullptr, control, nullptr));
    EXPECT_EQ(selection->Control(), control);
    TValue token;
    selection->GetSelectionToken(&token);
    ASSERT_EQ(token.Type(), kTypeToken);
    EXPECT_EQ(static_cast<TToken&>(token).Object(), control);
    token.Dispose();
    control->Release(); // the control goes: the selection hears 0x3C019
    EXPECT_EQ(selection->Control(), nullptr);
    EXPECT_EQ(selection->OwnerObject(), nullptr);
    selection->GetSelectionToken(&token);
    EXPECT_TRUE(token.IsEmpty());
    TEventData event{};
    EXPECT_EQ(selection->HandleKeyEvent(false, 'A', 0, &event, nullptr), 0);
}

TEST_F(PanelTest, APanelIsMadeFromTheTwelveParametersOfItsTemplate) {
    TempRef<CPanel> parent(new CPanel);
    TempRef<CPanelReceiver> target(new CPanelReceiver);
    TempRef<TMessage> message(new TMessage(kPanelConstructorTag, nullptr));
    const Fixed frame[4] = {1 << 16, 2 << 16, 41 << 16, 22 << 16};
    struct TElement {
        uint32_t key;
        TValue value;
    };
    const TElement elements[] = {
        {kElemPanelParent, TValue(parent.Get(), kTypeObjectPtr)},
        {kElemPanelFrame, TValue(kTypeFixedRect, frame, sizeof frame, false)},
        {kElemPanelViewTag, TValue(kTypeTag, 0xF0433)},
        {kElemPanelTargetObject, TValue(target.Get(), kTypeObjectPtr)},
        {kElemPanelTargetTag, TValue(kTypeTag, 0x1234)},
        {kElemPanelMessageTag, TValue(kTypeTag, kPanelMessage)},
        {kElemPanelFlags, TValue(kTypeUInt16, kPanelDelaysCommands | kPanelBorder)},
        {kElemPanelViewFlags, TValue(kTypeUInt16, kViewFlexibleWidth)},
    };
    for (const TElement& e : elements)
        message->AddElement(e.key, const_cast<TValue*>(&e.value), true);
    TValue itself(kTypeMessagePtr, reinterpret_cast<uintptr_t>(message.Get()));
    message->AddElement(kElemConstructMessage, &itself, true);
    TempRef<CObject> made(gConstructorList->Construct(message.Get()));
    ASSERT_NE(made.Get(), nullptr);
    ASSERT_TRUE(made->IsA(kCPanelClassTag));
    auto* panel = static_cast<CPanel*>(made.Get());
    EXPECT_EQ(panel->Tag(), 0xF0433u);
    // The object elements of a template are not followed: no parent nor target from them.
    EXPECT_EQ(panel->SuperView(), nullptr);
    EXPECT_EQ(panel->panelTarget.target.object, nullptr);
    EXPECT_EQ(panel->Location(), (TPoint{1 << 16, 2 << 16}));
    EXPECT_EQ(panel->Size(), (TPoint{40 << 16, 20 << 16}));
    EXPECT_EQ(panel->PanelFlags(), kPanelDelaysCommands | kPanelBorder);
    EXPECT_EQ(panel->ViewFlags() & (kViewFlexibleWidth | kViewHasBorder),
              kViewFlexibleWidth | kViewHasBorder);
    EXPECT_EQ(panel->panelTarget.target.targetTag, 0x1234u);
    EXPECT_NE(panel->panelTarget.receiver, nullptr); // the holder of its message
    EXPECT_EQ(panel->Script(), nullptr);
}

TEST_F(PanelTest, AControlActingOnThePanelTargetFollowsItAndIsDelayed) {
    TempRef<CObject> first(new CObject), second(new CObject);
    TempRef<CWindow> dialog = Dialog(0, first.Get());
    TempRef<CPanel> page(new CPanel);
    page->SetPanelFlags(kPanelUsesParentTarget | kPanelDelaysCommands);
    dialog->AddSubView(page.Get(), nullptr, 0);
    TempRef<CNotingCommand> command(new CNotingCommand(&log));
    TempRef<CControl> control(new CControl);
    control->SetControlFlags(kControlPanelTarget);
    control->SetCommand(command.Get());
    EXPECT_EQ(command->Target().object, nullptr); // in no panel yet
    page->AddSubView(control.Get(), nullptr, 0);
    EXPECT_EQ(control->Panel(), page.Get());
    EXPECT_EQ(control->InsertedPanel(), page.Get());
    EXPECT_EQ(command->Target().object, first.Get()); // the page uses the dialog's target
    // The page delays: the command waits in the dialog window's list.
    EXPECT_EQ(page->DelayedCount(), 0);
    EXPECT_EQ(dialog->DelayedCount(), 1);
    EXPECT_TRUE(command->CommandFlags() & kCmdDialog);
    EXPECT_FALSE(control->SendImmediate());
    // A new target of the dialog reaches the control's command.
    dialog->SetTarget(second.Get(), nullptr);
    dialog->TargetChanged();
    EXPECT_EQ(command->Target().object, second.Get());
    page->RemoveSubView(control.Get(), 0);
    EXPECT_EQ(control->InsertedPanel(), nullptr);
    dialog->RemoveAllSubViews(false);
}

// A control with a native window of its own.
class CNativeControl : public CControl {
public:
    explicit CNativeControl(HWND w) : native(w), access(this) {}
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override {
        if (iid == IID_IWinWindowAccess) {
            AddRef();
            return &access;
        }
        return CControl::DoAcquireInterface(iid, ownCount);
    }
    class XAccess final : public Sorvex::Win::IWinWindowAccess {
    public:
        explicit XAccess(CNativeControl* c) : control(c) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override {
            return control->AcquireInterface(iid);
        }
        int32_t AddRef() override { return control->AddRef(); }
        int32_t Release() override { return control->Release(); }
        HWND WinWindow() override { return control->native; }
        ::TPoint WinPosToViewPos(POINT) override { return {}; }
        TIntPoint ViewPosToWinPos(::TPoint) override { return {}; }
        void ScrollUpdateRgn(int16_t, int16_t, const RECT&) override {}
        CNativeControl* control;
    };
    HWND native;
    XAccess access;
};

TEST_F(PanelTest, AControlWithATabStopWindowMakesItsSimpleSelectionCurrent) {
    HWND button = CreateWindowExW(0, kButtonClass, u"Box", kWSPopup | kWSTabStop, 0, 0, 40, 20,
                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(button, nullptr);
    TempRef<CWindow> window(new CWindow);
    TempRef<CContextTarget> target(new CContextTarget(nullptr, window.Get()));
    window->SetContextTarget(target.Get());
    TempRef<CNativeControl> control(new CNativeControl(button));
    window->AddSubView(control.Get(), nullptr, 0);
    control->SetVisibleOnScreen(true);
    EXPECT_EQ(control->AquireSel(0), kAquireSelTakenByControl); // asked, not made
    EXPECT_EQ(target->GetSelection(control.Get()), nullptr);
    EXPECT_EQ(control->AquireSel(kAquireSelMake), kAquireSelTakenByControl);
    CSelection* made = target->GetSelection(control.Get());
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsA(kCSimpleSelectionClassTag));
    EXPECT_EQ(control->AquireSel(kAquireSelMake), kAquireSelTakenByControl);
    EXPECT_EQ(target->GetSelection(control.Get()), made); // the one made before stays
    // Unavailable, a control takes nothing.
    control->SetAvailable(0);
    EXPECT_EQ(control->AquireSel(kAquireSelMake), 0);
    window->SetContextTarget(nullptr);
    window->RemoveAllSubViews(false);
    DestroyWindow(button);
}

} // namespace
