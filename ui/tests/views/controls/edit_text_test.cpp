// The edit field's value protocol: when typed text is sent to the command, what a refused
// value does, accepting and cancelling, the selection commands, the constructors' defaults and
// the reading of transferred text.
#include "ui/views/controls/edit_text.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/transfer.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/strings/str_transfer.h"
#include "core/templates/constructor_service.h"
#include "host/kernel/tick_count.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/generic_threads/generic_thread.h"
#include "runtime/tests/loom_fixture.h"
#include "runtime/text_errors/text_error_exception.h"
#include "text/styles/ui_text_styles.h"
#include "ui/tests/views/controls/control_impl_fakes.h"
#include "ui/tests/views/controls/recording_command.h"
#include "ui/tests/views/windows/fake_window_desktop.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Whether the call throws a CException; the exception is released.
template <class F>
bool ThrowsAndReleases(F&& call) {
    // Exceptions travel as pointers to reference-counted objects, so whoever catches one has to
    // release it. Anything other than a CException passes through uncaught.
    try {
        call();
    } catch (CException* x) {
        x->Release();
        return true;
    }
    return false;
}

// Each test gets a pinned clock, fake control implementations and a command whose value is "42".
// Seeing "42" in a field therefore means that a set-up fetched it from the command, since no test
// types that text.
class EditTextTest : public LoomTest {
protected:
    void SetUp() override {
        LoomTest::SetUp();
        // With the tick count pinned at 1000, time moves only through AdvanceHostTickCount, so the
        // timed sends can be tested to the millisecond without sleeping.
        PinHostTickCount(true, 1000);
        EnterFakeControlImpls();
        command = new CRecordingCommand;
        command->value = "42";
    }
    void TearDown() override {
        command->Release();
        LoomTest::TearDown();
        // The reset test waits for sActionCache to become non-null. An action left there by an
        // earlier test would end that wait at once, so the cache is flushed after each test.
        CTimedAction::FlushCache();
        PinHostTickCount(false);
    }
    // A field for the command with the edit flags, its implementation made.
    TempRef<CEditText> Field(uint16_t editFlags, int16_t lines = 1, uint16_t controlFlags = 0) {
        // The sixth argument is the field's own text style index; 0 leaves the choice to the
        // field.
        TempRef<CEditText> edit(new CEditText(nullptr, nullptr, command, 0, 0x7FFF, 0, lines, 0,
                                              editFlags, controlFlags, 0));
        // A field normally makes its implementation only when something needs it. Forcing it here
        // means the tests can use Impl() straight away.
        edit->ForceImplementation();
        return edit;
    }
    // This is the fake made most recently, not the one of a particular field. Once a test makes a
    // second field with an implementation, Impl() reaches the second one's.
    static CFakeEditImpl* Impl() { return CFakeEditImpl::last; }
    CRecordingCommand* command = nullptr;
};

TEST_F(EditTextTest, ATimedFieldSendsTwoSecondsAfterTheLastKeystrokeOnly) {
    TempRef<CEditText> edit = Field(kEditSendTimed);
    // The three waits add up to 4500 ms, far more than two seconds, yet nothing may be sent,
    // because no single gap between keystrokes is long enough.
    for (char16_t c : std::u16string(u"123")) {
        Impl()->Type(std::u16string(1, c));
        AdvanceHostTickCount(1500); // less than the wait: each keystroke restarts it
        // The pending action needs a turn to run. Without the yield, an empty list of performs
        // would prove nothing.
        loom->YieldThread();
        EXPECT_TRUE(command->performed.empty());
    }
    EXPECT_TRUE(edit->Dirty());
    // 1500 ms have already passed since the "3" was typed, so 600 more make 2100 and the wait is
    // over.
    AdvanceHostTickCount(600);
    ASSERT_TRUE(YieldUntil([&] { return !command->performed.empty(); }));
    EXPECT_EQ(command->performed, std::vector<std::string>{"123"});
    EXPECT_EQ(command->performFlags[0], 2);
    EXPECT_FALSE(edit->Dirty());
}

TEST_F(EditTextTest, ATimedFieldThatWasResetMeanwhileSendsNothing) {
    TempRef<CEditText> edit = Field(kEditSendTimed);
    Impl()->Type(u"9");
    edit->ResetDirty();
    AdvanceHostTickCount(2500);
    // A timed action that finds a clean field leaves no trace in the command, so the test waits
    // until an action shows up in the cache. Checking earlier could pass merely because the action
    // had not run yet.
    ASSERT_TRUE(YieldUntil([] { return CTimedAction::sActionCache != nullptr; }));
    EXPECT_TRUE(command->performed.empty());
}

TEST_F(EditTextTest, EveryChangeSendsAndAFailureNeitherRaisesNorSelects) {
    for (uint16_t flags : {kEditSendEveryChange, kEditSendEveryChange2}) {
        command->performed.clear();
        TempRef<CEditText> edit = Field(flags);
        Impl()->Type(u"ab");
        // Type delivers its text one character at a time, so two characters give two sends, each
        // with the whole text so far.
        EXPECT_EQ(command->performed, (std::vector<std::string>{"a", "ab"}));
        command->refuse = [] { ThrowError(kStatusBadParameter); };
        // The count is compared with its value before the refused keystroke, so selections made
        // earlier don't matter.
        const int32_t selects = Impl()->selects;
        // This keystroke tries to send "abc" and is refused. The failure has to stay inside the
        // send, because it would otherwise come out of the native control's change notice.
        EXPECT_NO_THROW(Impl()->Type(u"c"));
        EXPECT_EQ(Impl()->selects, selects);
        EXPECT_EQ(edit->WindowRaises(), 0);
        EXPECT_TRUE(edit->Dirty()) << "the refused value stays to be sent";
        // Both rounds share the one command. If it went on refusing, the sends of "a" and "ab" in
        // the next round would fail as well.
        command->refuse = nullptr;
    }
}

TEST_F(EditTextTest, AnExplicitSendRefusedOverARangeSelectsExactlyThatRangeAndRethrows) {
    TempRef<CEditText> edit = Field(0);
    Impl()->Type(u"12ab5678");
    // The error carries the range 3 to 7, and the field must hand these two numbers to the
    // implementation's selection unchanged.
    command->refuse = [] { ThrowTextError(kStatusBadParameter, 3, 7); };
    CException* thrown = nullptr;
    try {
        edit->SendValue(kSendExplicit);
    } catch (CException* x) {
        thrown = x;
    }
    // The exception is kept beyond the catch block so that its class can be checked first; it is
    // then released exactly once.
    ASSERT_NE(thrown, nullptr);
    EXPECT_TRUE(thrown->IsA(kCTextErrorExceptionClassTag));
    thrown->Release();
    EXPECT_EQ(Impl()->selected, (std::pair<int32_t, int32_t>{3, 7}));
    // A refusal discards nothing: the field stays dirty and the change stays announced, which is
    // why the second explicit send below has something to send again.
    EXPECT_TRUE(edit->Dirty());
    EXPECT_TRUE(edit->ChangesAnnounced());

    // Any other refusal selects the whole text.
    command->refuse = [] { ThrowError(kStatusBadParameter); };
    EXPECT_TRUE(ThrowsAndReleases([&] { edit->SendValue(kSendExplicit); }));
    // ThrowError gives no range, so the selection runs from 0 to kTextEnd.
    EXPECT_EQ(Impl()->selected, (std::pair<int32_t, int32_t>{0, kTextEnd}));
}

TEST_F(EditTextTest, ACancelExceptionRunsTheSetupAgainAndShowsTheCommandsValue) {
    TempRef<CEditText> edit = Field(0);
    Impl()->Type(u"bad");
    command->refuse = [] { throw new CCancelException; };
    // The fake command counts how often it is asked for its info. A higher count after the send
    // shows that a set-up ran, without fixing how many requests one set-up makes.
    const int32_t infos = command->infos;
    edit->SendValue(kSendTimed); // an automatic send swallows it
    EXPECT_GT(command->infos, infos);
    // The typed "bad" is gone: the set-up has put the command's "42" in its place, and the change
    // counts as settled.
    EXPECT_EQ(Impl()->text, u"42");
    EXPECT_FALSE(edit->Dirty());
}

TEST_F(EditTextTest, TheProgramsTextNeverMarksTheFieldDirty) {
    TempRef<CEditText> edit = Field(0);
    edit->Setup(0); // the command's GetInfo fills the field
    EXPECT_EQ(Impl()->text, u"42");
    EXPECT_FALSE(edit->Dirty());
    // Text reaches the field here by two routes, the set-up above and a direct UpdateText. Neither
    // may look like typing, or the field would send the command's own value back to it.
    CStr shown("17");
    edit->UpdateText(&shown);
    EXPECT_EQ(Impl()->text, u"17");
    EXPECT_FALSE(edit->Dirty());
    Impl()->Type(u"x");
    EXPECT_TRUE(edit->Dirty());
    edit->UpdateText(&shown);
    EXPECT_FALSE(edit->Dirty()) << "the command's text replaces the change";
}

TEST_F(EditTextTest, AnEmptyValueOrSeveralValuesClearTheField) {
    TempRef<CEditText> edit = Field(0);
    Impl()->quiet = true;
    CStr text("abc");
    const TValue one(&text, kCStrClassTag);
    edit->SetValue(&one, nullptr);
    EXPECT_EQ(Impl()->text, u"abc");
    const TValue empty;
    edit->SetValue(&empty, nullptr);
    EXPECT_EQ(Impl()->text, u"");
    // The field is filled again first, so that the empty text at the end is the work of the list
    // and not left over from the empty value.
    edit->SetValue(&one, nullptr);
    TValueList several;
    // The same value goes in twice. Two equal elements still count as several values, so the field
    // shows nothing rather than the text they share.
    several.AddElement(const_cast<TValue*>(&one), true);
    several.AddElement(const_cast<TValue*>(&one), true);
    ASSERT_EQ(several.Type(), kTypeSeveralValues);
    edit->SetValue(&several, nullptr);
    EXPECT_EQ(Impl()->text, u"");
}

TEST_F(EditTextTest, ReturnPerformsPendingChangesAndEscapeRestoresTheCommandsValue) {
    TempRef<CEditText> edit = Field(0);
    Impl()->Type(u"77");
    ASSERT_TRUE(command->CommandFlags() & kCmdRegistered) << "the change was announced";
    // The native control reports Return and Escape through its backlink, and the field decides
    // what they mean: true sends the pending "77", false gives it up.
    Impl()->backlink->OKOrCancel(true);
    EXPECT_EQ(command->performed, std::vector<std::string>{"77"});
    EXPECT_FALSE(edit->Dirty());

    Impl()->Type(u"5");
    Impl()->backlink->OKOrCancel(false);
    // The count is still 1 from the "77", so the "5" was never sent. The field goes back to "42",
    // the command's value, not to the "77" it last sent.
    EXPECT_EQ(command->performed.size(), 1u);
    EXPECT_EQ(Impl()->text, u"42");
    EXPECT_FALSE(edit->Dirty());
}

TEST_F(EditTextTest, CancellingAnInPlaceEditorTellsTheTargetAndRunsNoSetup) {
    TempRef<CObject> target(new CObject);
    command->SetTarget(target.Get(), nullptr, 0);
    const CStr text("topic");
    // This constructor takes a position and a starting text instead of layout values, and it puts
    // the field into the in-place state. The implementation already exists when it returns, so no
    // forcing is needed.
    TempRef<CEditText> edit(new CEditText(nullptr, nullptr, command, ::TPoint(0, 0), 0, 0, 1,
                                          nullptr, &text, 0x7FFF, 0, 0, 0));
    // Comparing the masked state with the whole constant requires every bit of kEditStateInPlace
    // to be set, not just one of them.
    ASSERT_EQ(edit->State() & kEditStateInPlace, kEditStateInPlace);
    EXPECT_EQ(Impl()->text, u"topic");
    EXPECT_FALSE(edit->Dirty()) << "the given text is the program's";
    EXPECT_EQ(Impl()->placed, 1);
    Impl()->Type(u"s");
    // The count is taken just before the cancel, so requests made while the editor was created or
    // typed into don't disturb the comparison.
    const int32_t infos = command->infos;
    edit->OKOrCancel(nullptr, false);
    EXPECT_EQ(command->infos, infos) << "no setup";
    EXPECT_FALSE(edit->Dirty());
    // An ordinary field would show "42" again after a cancel. Here no set-up runs, so the typed
    // text stays and only the dirty mark goes.
    EXPECT_EQ(Impl()->text, u"topics");
}

TEST_F(EditTextTest, AcceptAndCancelMessagesWithoutATargetAreRefused) {
    TempRef<CEditText> edit = Field(0);
    // Two of the tags have low bits added to the base message. These variants must be recognised
    // as accept and cancel too and get the same refusal.
    for (uint32_t tag : {kMsgEditAcceptExact, kMsgEditCancel | 0x4, kMsgEditAccept | 0xC}) {
        TMessage message(tag, nullptr);
        message.SetReceiver(edit.Get());
        EXPECT_EQ(edit->Message(&message), kStatusNoEditSelection) << std::hex << tag;
    }
}

TEST_F(EditTextTest, AFailureNoticeNamingAnotherControlIsLeftForThatControl) {
    TempRef<CEditText> edit = Field(0);
    TempRef<CEditText> other = Field(0);
    for (bool namesOther : {true, false}) {
        // Two messages are nested: the failed perform message names its sender, and the notice
        // carries the exception together with a pointer to that message.
        TMessage failed(kMsgPerform, nullptr);
        const TValue sender(namesOther ? other.Get() : edit.Get(), kCObjectClassTag);
        failed.AddElement(kElemFailedSender, const_cast<TValue*>(&sender), true);
        TempRef<CException> x(new CErrorException(kStatusBadParameter));
        TMessage notice(kMsgChanged, nullptr);
        const TValue exceptionValue(x.Get(), kCObjectClassTag);
        // The value holds only the address of the failed message, so that message has to outlive
        // the notice. Declaring it first in the loop body ensures this.
        const TValue failedValue(kTypeMessagePtr, reinterpret_cast<uintptr_t>(&failed));
        notice.AddElement(kElemNoticeException, const_cast<TValue*>(&exceptionValue), true);
        notice.AddElement(kElemNoticeMessage, const_cast<TValue*>(&failedValue), true);
        // The mark is cleared first, so a dirty field afterwards can only come from handling the
        // notice.
        edit->ResetDirty();
        edit->SetVisibleOnScreen(true);
        EXPECT_EQ(edit->FieldChangedNotification(&notice, kNoticeMessageFailed), 0);
        // The field that handles a failure takes the exception out of the notice. If it is still
        // there, the control that sent the message can find it. The call itself answers 0 in both
        // cases.
        TempRef<TValue> left(notice.LookupElement(kElemNoticeException));
        EXPECT_EQ(left.Get() != nullptr, namesOther);
        EXPECT_EQ(edit->Dirty(), !namesOther) << "the failure is handled only by its sender";
    }
}

// One query: status and editState are what the fake implementation reports, and answer is what the
// field must make of them.
struct TSelectionCase {
    uint32_t tag;
    uint16_t status;
    int8_t editState;
    int32_t answer;
};

TEST_F(EditTextTest, SelectionCommandsAnswerAsTheirStatusAndEditStateSay) {
    // When the status bit for a command is missing, the edit state picks the reason. A read-only
    // field refuses a cut as read-only, an editable one says it cannot. Copying is not barred by
    // being read-only, so there the answer is kStatusEditCannot, and only the inert state gives
    // kStatusEditCopyInert. Select all needs no status bit and is available even when inert.
    const TSelectionCase cases[] = {
        {kMsgSelCopy, kEditCanCopy, kEditReadOnly, kStatusQueryAvailable},
        {kMsgSelCut, 0, kEditReadOnly, kStatusEditReadOnly},
        {kMsgSelCut, 0, kEditEditable, kStatusEditCannot},
        {kMsgSelClear, 0, kEditReadOnly, kStatusEditReadOnly},
        {kMsgSelClear, 0, kEditInert, kStatusEditReadOnly},
        {kMsgSelCopy, 0, kEditInert, kStatusEditCopyInert},
        {kMsgSelCopy, 0, kEditReadOnly, kStatusEditCannot},
        {kMsgSelPaste, 0, kEditInert, kStatusEditReadOnly},
        {kMsgSelPaste, 0, kEditReadOnly, kStatusEditReadOnly},
        {kMsgSelPaste, kEditCanPaste, kEditEditable, kStatusQueryAvailable},
        {kMsgSelSelectAll, 0, kEditInert, kStatusQueryAvailable},
    };
    TempRef<CEditText> edit = Field(0);
    for (const TSelectionCase& c : cases) {
        Impl()->status = c.status;
        Impl()->editState = c.editState;
        // With true the command is only asked whether it is available; false, as used further
        // down, carries it out.
        EXPECT_EQ(edit->SelectionCommand(c.tag, true, nullptr), c.answer) << std::hex << c.tag;
    }
    auto* part = new TValue(kTypeTag, uintptr_t{0x41424344});
    const TToken naming(edit.Get(), part);
    part->Release();
    // The token names a part inside the field, and the clear command is refused for it. A null
    // token, as in the cut below, stands for no such restriction.
    EXPECT_EQ(edit->SelectionCommand(kMsgSelClear, false, &naming), kStatusEditTokenIsPart);
    // The last case left the fake inert and without status bits, yet the cut goes through. Status
    // and edit state shape the answer to a query; the command itself is passed on to the
    // implementation.
    EXPECT_EQ(edit->SelectionCommand(kMsgSelCut, false, nullptr), 0);
    EXPECT_EQ(Impl()->cuts, 1);
}

TEST_F(EditTextTest, OneLineWithReturnOrScrollBarGivesAnAutomaticLineCount) {
    // given is the line count handed to the implementation. One line becomes 0 with either flag,
    // while three lines stay 3. Only kEditReturnInserts changes returnEnds, so a scroll bar alone
    // leaves Return ending the edit.
    const struct {
        uint16_t flags;
        int16_t lines;
        int16_t given;
        bool returnEnds;
    } cases[] = {{0, 1, 1, true},
                 {kEditReturnInserts, 1, 0, false},
                 {kEditScrollBar, 1, 0, true},
                 {kEditReturnInserts, 3, 3, false}};
    for (const auto& c : cases) {
        TempRef<CEditText> edit = Field(c.flags, c.lines);
        EXPECT_EQ(Impl()->lines, c.given) << c.flags;
        EXPECT_EQ(Impl()->returnEnds, c.returnEnds);
        EXPECT_EQ(Impl()->creationFlags & kEditCreateAlways, kEditCreateAlways);
    }
}

TEST_F(EditTextTest, NoImplementationThrowsMissingAndAnObjectWithoutTheInterfaceTheOther) {
    // Registering null takes away the fake that SetUp installed, so the field finds no constructor
    // for its implementation.
    gConstructorList->RegisterConstructor(kEditTextImplTag, nullptr);
    TempRef<CEditText> edit(new CEditText(nullptr, nullptr, command, 0, 0x7FFF, 0, 1, 0, 0, 0, 0));
    try {
        edit->ForceImplementation();
        FAIL();
    } catch (CException* x) {
        EXPECT_TRUE(x->IsA(kCErrorExceptionClassTag));
        EXPECT_EQ(static_cast<CErrorException*>(x)->ErrorCode(), kStatusMissing);
        x->Release();
    }
    // Now an object can be made, but a plain CObject lacks the text interface, which is reported
    // by a different exception class. The same field is used again, so the first failure must not
    // stop it from trying anew.
    EnterFakeImpl(kEditTextImplTag, [](uintptr_t, uintptr_t) -> CObject* { return new CObject; });
    try {
        edit->ForceImplementation();
        FAIL();
    } catch (CException* x) {
        EXPECT_TRUE(x->IsA(kCMissingInterfaceClassTag));
        x->Release();
    }
}

TEST_F(EditTextTest, TheConstructorsDefaultToOneLineForACommandAndNoneFromAFrame) {
    for (uint32_t tag : {kEditTextCommandConstructor, kEditTextFrameConstructor}) {
        TMessage message(tag, nullptr);
        // The message carries no elements at all, so every value the constructor would read from
        // it has to come from a default.
        TempRef<CObject> made(gConstructorList->Construct(&message));
        ASSERT_TRUE(CObject::IsA(made.Get(), kCEditTextClassTag));
        auto* edit = static_cast<CEditText*>(made.Get());
        EXPECT_EQ(edit->Lines(), tag == kEditTextCommandConstructor ? 1 : 0);
        EXPECT_EQ(edit->MaximumLength(), 0x7FFF);
    }
}

// A transfer that answers a size and a copy of its own choosing.
class CLyingTransfer : public CTransfer {
public:
    CLyingTransfer(int32_t s, int32_t c, int32_t st) : size(s), copied(c), status(st) {}
    // The status applies to the size request only; a copy always answers 0. The false claim about
    // a copy lies in its reported size, not in its result.
    int32_t Request(TXferRequest* request) override {
        if (request->kind == kXferSize) {
            request->size = size;
            return status;
        }
        if (request->kind == kXferCopy) {
            // The fake never writes more than the room it is given, whatever it claims afterwards.
            // A reported size of 9 therefore tests the reader's check without overrunning the
            // buffer.
            const int32_t n = std::min<int32_t>(3, request->room);
            if (n > 0) std::memcpy(request->destination.Lock(), "abc", static_cast<size_t>(n));
            request->size = copied;
            request->encoding = 0x200;
            return 0;
        }
        return kStatusTypeNotOffered;
    }
    int32_t size, copied, status;
};

TEST_F(EditTextTest, TransferredTextIsReadWithinWhatTheTransferHolds) {
    // A negative size and one above kEditTransferLargest are refused although the copy would be in
    // order. A copy that claims 9 bytes after a size of 3 is refused too. An error from the size
    // request is passed on unchanged. When 8 are announced and 3 are copied, the text has the 3
    // that were copied.
    const struct {
        int32_t size, copied, status;
        int32_t thrown; // 0 read
        const char* text;
    } cases[] = {
        {3, 3, 0, 0, "abc"},
        {-1, 3, 0, kStatusBadParameter, nullptr},
        {kEditTransferLargest + 1, 3, 0, kStatusBadParameter, nullptr},
        {3, 9, 0, kStatusBadParameter, nullptr},
        {3, 3, kStatusTypeNotOffered, kStatusTypeNotOffered, nullptr},
        {8, 3, 0, 0, "abc"},
    };
    for (const auto& c : cases) {
        TempRef<CLyingTransfer> transfer(new CLyingTransfer(c.size, c.copied, c.status));
        try {
            TempRef<CStr> text(AcquireTransferredText(transfer.Get(), kKindText));
            EXPECT_EQ(c.thrown, 0);
            EXPECT_EQ(text->ToUTF8(), c.text);
        } catch (CException* x) {
            ASSERT_TRUE(x->IsA(kCErrorExceptionClassTag));
            EXPECT_EQ(static_cast<CErrorException*>(x)->ErrorCode(), c.thrown) << c.size;
            x->Release();
        }
    }
}

TEST_F(EditTextTest, TheInsertMessageSetsTheTransferredTextInTheField) {
    TempRef<CEditText> edit = Field(0);
    TempRef<CStr> text(CStr::Create("dropped"));
    TempRef<CStrTransfer> transfer(new CStrTransfer(text.Get()));
    TMessage message(kMsgEditInsertTransfer, nullptr);
    const TValue transferValue(transfer.Get(), kCObjectClassTag);
    const TValue type(kTypeTag, uintptr_t{kKindText});
    // The message needs both elements: the transfer to read from and the data type to ask it for.
    message.AddElement(kElemTransfer, const_cast<TValue*>(&transferValue), true);
    message.AddElement(kElemTransferDataType, const_cast<TValue*>(&type), true);
    message.SetReceiver(edit.Get());
    EXPECT_EQ(edit->Message(&message), 0);
    EXPECT_EQ(Impl()->text, u"dropped");
}

} // namespace

namespace {

// An interface of the field, with the reference it was handed with.
template <class I>
TempRef<I> FieldInterface(CEditText* edit, const TGUID& iid) {
    return TempRef<I>(static_cast<I*>(edit->AcquireInterface(iid)));
}

} // namespace

TEST_F(EditTextTest, TheFieldHandsOutItsFiveTextInterfacesWhichForwardToTheImplementation) {
    TempRef<CEditText> edit(new CEditText(nullptr, nullptr, command, 0, 0x7FFF, 0, 1, 0, 0, 0, 0));
    // The first text access makes the implementation.
    auto access = FieldInterface<ISorvexBasicTextAccess>(edit.Get(), IID_ISorvexBasicTextAccess);
    ASSERT_TRUE(access);
    // Handing out an interface is not yet a use of the text. The implementation appears only with
    // the SetText below.
    EXPECT_EQ(edit->Impl(), nullptr);
    Impl(); // none yet
    const CStr typed("abc");
    access->SetText(&typed, nullptr);
    ASSERT_TRUE(edit->Impl());
    EXPECT_EQ(Impl()->text, u"abc");
    CStr read;
    access->GetText(nullptr, &read);
    EXPECT_EQ(read.ToUTF8(), "abc");
    // Each interface answers the others through the field.
    TempRef<IVLUnknown> back(access->AcquireInterface(IID_ICommandUIElement));
    EXPECT_TRUE(back);

    // Replacing the selection is the user's change: the field is dirty and announced.
    edit->ResetDirty();
    auto selection = FieldInterface<ISorvexTextSelection>(edit.Get(), IID_ISorvexTextSelection);
    ASSERT_TRUE(selection);
    const CStr replaced("xyz");
    selection->ReplaceSelected(&replaced);
    EXPECT_EQ(Impl()->text, u"xyz");
    EXPECT_TRUE(edit->Dirty());
    EXPECT_TRUE(edit->ChangesAnnounced());
    selection->Cut();
    EXPECT_EQ(Impl()->cuts, 1);

    // The command's text does not count as a change.
    auto control = FieldInterface<ISorvexTextControl>(edit.Get(), IID_ISorvexTextControl);
    ASSERT_TRUE(control);
    const CStr shown("7");
    control->UpdateText(&shown);
    // Both marks set by replacing the selection are dropped here: once the command's own text is
    // shown, no user change is left to send.
    EXPECT_FALSE(edit->Dirty());
    EXPECT_FALSE(edit->ChangesAnnounced());
    // MarkAsDirty leaves the text at "7" and only sets the mark. That is enough for TriggerPerform
    // below to send "7" to the command.
    control->MarkAsDirty();
    EXPECT_TRUE(edit->Dirty());

    // The command asks the element to send its change now.
    auto element = FieldInterface<ICommandUIElement>(edit.Get(), IID_ICommandUIElement);
    ASSERT_TRUE(element);
    element->TriggerPerform();
    ASSERT_EQ(command->performed.size(), 1u);
    EXPECT_EQ(command->performed[0], "7");
    EXPECT_FALSE(edit->Dirty());

    auto rich = FieldInterface<ISorvexRichTextAccess>(edit.Get(), IID_ISorvexRichTextAccess);
    EXPECT_TRUE(rich);
}

TEST_F(EditTextTest, RichTextGoesToTheImplementationAndItsAbsenceIsThrown) {
    TempRef<CEditText> edit = Field(0);
    auto rich = FieldInterface<ISorvexRichTextAccess>(edit.Get(), IID_ISorvexRichTextAccess);
    ASSERT_TRUE(rich);
    TempRef<CStr> given(CStr::Create("rich"));
    const TValue value(given.Get(), kCStrClassTag);
    rich->SetRichText(&value, nullptr);
    EXPECT_EQ(Impl()->text, u"rich");
    TValue into;
    rich->GetRichText(nullptr, &into);
    // AcquireStr hands over a reference, which the TempRef releases.
    TempRef<CStr> got(into.AcquireStr());
    ASSERT_TRUE(got);
    EXPECT_EQ(got->ToUTF8(), "rich");
    EXPECT_EQ(Impl()->richSets, 1);
    EXPECT_EQ(Impl()->richGets, 1);

    // An implementation without rich text: the missing interface.
    Impl()->hasRich = false;
    // The interface was acquired while rich text was still available, and the same pointer now
    // throws. The implementation is thus asked at the time of each call, not when the interface is
    // handed out.
    try {
        rich->GetRichText(nullptr, &into);
        FAIL();
    } catch (CException* x) {
        EXPECT_TRUE(x->IsA(kCMissingInterfaceClassTag));
        x->Release();
    }
    // No implementation at all: 0x80041018.
    gConstructorList->RegisterConstructor(kEditTextImplTag, nullptr);
    TempRef<CEditText> bare(new CEditText(nullptr, nullptr, command, 0, 0x7FFF, 0, 1, 0, 0, 0, 0));
    // The interface belongs to the field, so a field without an implementation still hands it out.
    // The missing implementation only shows when the call needs it.
    auto bareRich = FieldInterface<ISorvexRichTextAccess>(bare.Get(), IID_ISorvexRichTextAccess);
    ASSERT_TRUE(bareRich);
    try {
        bareRich->SetRichText(&value, nullptr);
        FAIL();
    } catch (CException* x) {
        ASSERT_TRUE(x->IsA(kCErrorExceptionClassTag));
        EXPECT_EQ(static_cast<CErrorException*>(x)->ErrorCode(), kStatusMissing);
        x->Release();
    }
}

TEST_F(EditTextTest, TheSuggestionListLivesWhileTheCommandOffersSuggestions) {
    // This has to be set before the fields are made, because a field has its suggestion list as
    // soon as its implementation exists.
    command->kind = kCommandHasVariants;
    {
        // The flag wins over the command: no list is made even though suggestions are on offer.
        TempRef<CEditText> never = Field(kEditNoSuggestions);
        EXPECT_EQ(never->SuggestionList(), nullptr);
    }
    TempRef<CEditText> edit = Field(0);
    ASSERT_NE(edit->SuggestionList(), nullptr);
    // Every set-up refreshes the list.
    edit->Setup(0);
    EXPECT_EQ(Impl()->adviceRefreshes, 1);
    // A command given again is asked again: still offering, the list gets the command ...
    const TValue same(command, kCCommandClassTag);
    edit->SetProperty(kPropControlCommand, &same, nullptr);
    EXPECT_EQ(Impl()->adviceCommand, command);
    // ... no longer offering, the list is closed and dropped.
    command->kind = 0;
    // Changing the command's kind does not reach the field by itself. The field looks again when
    // the command property is set, even if the command is the same one.
    edit->SetProperty(kPropControlCommand, &same, nullptr);
    EXPECT_EQ(edit->SuggestionList(), nullptr);
    EXPECT_EQ(Impl()->adviceCloses, 1);
    edit->Setup(0);
    // The count is still 1: with the list dropped, a set-up has nothing to refresh.
    EXPECT_EQ(Impl()->adviceRefreshes, 1);
}

// A selection that answers one property of its own.
class CAnsweringSelection : public CSelection {
public:
    int32_t GetSelProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        // Only kAnswered is answered here; all other tags get the base class's answer. This lets
        // the test tell a forwarded request from one that the field's selection answered itself.
        if (tag != kAnswered) return CSelection::GetSelProperty(tag, out, parameter, flag);
        out->Set(kTypeInt32, uintptr_t{77});
        return 0;
    }
    int32_t HandleChangeProp(uint32_t tag, const TValue*, const TValue*) override {
        changed.push_back(tag);
        return 0;
    }
    static constexpr uint32_t kAnswered = 0x1234567A;
    std::vector<uint32_t> changed;
};

TEST_F(EditTextTest, TheSelectionPassesCharactersAndPropertiesOnAsItsStateSays) {
    TempRef<CEditText> edit = Field(0);
    TempRef<CEditTextSelection> sel(edit->CreateSelection(nullptr));
    // Characters: the native window takes them while editable (1 or 2); otherwise the
    // implementation answers.
    for (int8_t state : {int8_t{1}, int8_t{2}, int8_t{0}, int8_t{-1}}) {
        Impl()->editState = state;
        // The count grows over the four rounds, so each round compares with its own starting
        // value.
        const int32_t before = Impl()->chars;
        const bool taken = sel->HandleChar(nullptr);
        const bool native = state == 1 || state == 2;
        // A true result means the selection dealt with the character. For states 1 and 2 it must
        // say false and leave the implementation uncalled, or the character would not be left to
        // the native window.
        EXPECT_EQ(taken, !native) << int(state);
        EXPECT_EQ(Impl()->chars, before + (native ? 0 : 1)) << int(state);
    }
    // The deliverable types are the field's.
    TValue types;
    EXPECT_EQ(sel->GetProperty(kPropDeliverableTypes, &types, nullptr, false), 0);
    EXPECT_FALSE(types.IsEmpty());
    // Alone, a change of a property is refused; pushed over another selection, it goes there,
    // and so does a property only that selection knows.
    EXPECT_EQ(sel->HandleChangeProp(0x7A01A, nullptr, nullptr), kStatusRefused);
    TValue unknown;
    // The tag is unknown to the field's selection, so with nothing pushed beneath it the request
    // is refused. The same request succeeds with 77 once a selection that knows the tag lies
    // below.
    EXPECT_EQ(sel->GetProperty(CAnsweringSelection::kAnswered, &unknown, nullptr, false),
              kStatusRefused);
    TempRef<CAnsweringSelection> below(new CAnsweringSelection);
    sel->SetPushed(below.Get());
    EXPECT_EQ(sel->HandleChangeProp(0x7A01A, nullptr, nullptr), 0);
    EXPECT_EQ(below->changed, std::vector<uint32_t>{0x7A01A});
    TValue answered;
    EXPECT_EQ(sel->GetProperty(CAnsweringSelection::kAnswered, &answered, nullptr, false), 0);
    EXPECT_EQ(answered.GetInt32(), 77);
    // The link is undone before the locals go: below was declared after sel, so its reference is
    // released first.
    sel->SetPushed(nullptr);
}

namespace {

// Gives the user-interface styles 15 and 19 records of their own while it lives.
class TFieldStylesScope {
public:
    // With a fresh record for each of the two styles, a test can compare records and tell which
    // style a field was given. The old entries are kept and put back in the destructor, since the
    // table is shared by the whole program.
    TFieldStylesScope() {
        for (int i : {int{kControlTextStyleIndex}, int{kEditTextWindowStyle}}) {
            saved[i] = gUITextStyles[i];
            gUITextStyles[i].Init();
        }
    }
    ~TFieldStylesScope() {
        for (int i : {int{kControlTextStyleIndex}, int{kEditTextWindowStyle}})
            gUITextStyles[i] = saved[i];
    }

private:
    // The extra element makes kUITextStyleCount itself a valid index. Only the two entries named
    // above are ever filled.
    RStyle saved[kUITextStyleCount + 1];
};

} // namespace

TEST_F(EditTextTest, AFieldEnteringAWindowTakesTheStyleOfTheWindowsKind) {
    TFieldStylesScope styles;
    struct Case {
        int8_t kind;
        int16_t ownStyle;
        int16_t expectedIndex;
    };
    // An own style of 0 lets the window's kind decide between the two styles. The last case shows
    // that a style given to the field wins: 5 stays 5 in a window of kind 101, which otherwise
    // leads to kControlTextStyleIndex.
    const Case cases[] = {
        {101, 0, kControlTextStyleIndex},
        {120, 0, kControlTextStyleIndex},
        {70, 0, kControlTextStyleIndex},
        {80, 0, kEditTextWindowStyle},
        {121, 0, kEditTextWindowStyle},
        {0, 0, kEditTextWindowStyle},
        {101, 5, 5},
    };
    for (const Case& c : cases) {
        TempRef<CWindow> window(new CWindow(nullptr, c.kind));
        TempRef<CEditText> edit(
            new CEditText(nullptr, nullptr, command, 0, 0x7FFF, c.ownStyle, 1, 0, 0, 0, 0));
        // Made outside the window the field is restyled on entering; else entering makes it.
        const bool madeFirst = c.kind % 2 == 0;
        // Even kinds (120, 70, 80, 0) have the implementation made first and restyled on entering;
        // odd kinds (101, 121) have it made by entering. Each of the two window-dependent styles
        // is thus reached by both routes.
        if (madeFirst) edit->ForceImplementation();
        ASSERT_EQ(edit->Impl() != nullptr, madeFirst);
        window->AddSubView(edit.Get(), nullptr, 0);
        ASSERT_NE(edit->Impl(), nullptr) << "entering a window makes the implementation";
        EXPECT_EQ(edit->TextStyleIndex(), c.expectedIndex) << int{c.kind};
        ASSERT_FALSE(Impl()->givenStyles.empty());
        // Only the last style counts, because a field made outside the window may have been given
        // another one before it entered.
        EXPECT_EQ(Impl()->givenStyles.back(), UITextStyle(c.expectedIndex)) << int{c.kind};
        if (c.expectedIndex == kControlTextStyleIndex) {
            EXPECT_EQ(Impl()->givenStyles.back(), GetControlTextStyle().Record());
        }
        window->RemoveSubView(edit.Get(), 0);
    }
}

TEST_F(EditTextTest, AnInPlaceEditorKeepsItsOwnStyleInAPalette) {
    TFieldStylesScope styles;
    RStyle own;
    own.Init();
    TempRef<CWindow> window(new CWindow(nullptr, 101));
    const CStr text("name");
    // The window is passed to the constructor, so the editor is already in it when the constructor
    // returns. An ordinary field in a window of kind 101 would get the control style; this one
    // keeps the record it was given.
    TempRef<CEditText> edit(new CEditText(nullptr, window.Get(), command, ::TPoint(0, 0), 0, 0, 1,
                                          own.Record(), &text, 0x7FFF, 0, 0, 0));
    ASSERT_FALSE(Impl()->givenStyles.empty());
    EXPECT_EQ(Impl()->givenStyles.back(), own.Record());
    // The style came as a record and not by number, so the index stays 0.
    EXPECT_EQ(edit->TextStyleIndex(), 0);
    window->RemoveSubView(edit.Get(), 0);
}

TEST_F(EditTextTest, TheDesiredSizeOfAFieldWithoutImplementationMakesIt) {
    TempRef<CEditText> edit(new CEditText(nullptr, nullptr, command, 0, 0x7FFF, 0, 1, 0, 0, 0, 0));
    TLayoutPB request;
    edit->DesiredSizeSelf(&request);
    EXPECT_NE(edit->Impl(), nullptr);
    ITextEditImpl* made = edit->Impl();
    edit->DesiredSizeSelf(&request);
    // The second request must reuse the implementation; making another would lose the text held in
    // the first.
    EXPECT_EQ(edit->Impl(), made);
}

TEST_F(EditTextTest, ARefusedValueBringsTheWindowForwardInOneStateChangeOfTheDesktop) {
    XFakeWindowDesktop desktop;
    TempRef<CWindow> window(new CWindow(nullptr, 80));
    TempRef<CEditText> edit(new CEditText(nullptr, nullptr, command, 0, 0x7FFF, 0, 1, 0, 0, 0, 0));
    // Entering the window makes the implementation, so Impl() below is this field's fake.
    window->AddSubView(edit.Get(), nullptr, 0);
    Impl()->Type(u"12ab5678");
    command->refuse = [] { ThrowTextError(kStatusBadParameter, 3, 7); };
    EXPECT_TRUE(ThrowsAndReleases([&] { edit->SendValue(kSendExplicit); }));
    // One state change with the depth back at 0 shows that it was opened once and closed again,
    // even though the send ended in an exception.
    EXPECT_EQ(desktop.stateChanges, 1);
    EXPECT_EQ(desktop.depth, 0);
    EXPECT_EQ(edit->WindowRaises(), 1);

    // An automatic send that fails raises nothing.
    TempRef<CEditText> every(
        new CEditText(nullptr, nullptr, command, 0, 0x7FFF, 0, 1, 0, kEditSendEveryChange, 0, 0));
    window->AddSubView(every.Get(), nullptr, 0);
    // Impl() now means the second field's fake, because entering the window has just made it. The
    // command still refuses, so this keystroke fails at once, and the count must stay at 1.
    Impl()->Type(u"x");
    EXPECT_EQ(desktop.stateChanges, 1);
    window->RemoveSubView(every.Get(), 0);
    window->RemoveSubView(edit.Get(), 0);
}

namespace {

// A window that, asked for a selection, has the view it was given take it, as a field's native
// control does when it gets the keyboard focus.
class CTakingWindow final : public CWindow {
public:
    CTakingWindow() : CWindow(nullptr, 0) {}
    int32_t AquireSel(uint16_t how) override {
        // The taker claims the target from within the request, while the stack is still busy
        // removing the old selection. This nested call is the situation the test is about.
        if ((how & kAquireSelMake) && taker) taker->MakeTarget();
        return 1;
    }
    // The pointer holds no reference. The test must keep the field alive while it is set and clear
    // it before taking the window apart.
    CEditText* taker = nullptr;
};

} // namespace

// A field's selection taken off its window's stack offers the selection to the next view; in a
// window whose only field is the one being left, the field takes it back and the stack makes the
// very same selection current again: it stays the field's, alive, and the field's next taking
// of the target finds it. Another field that takes it leaves the first without one.
TEST_F(EditTextTest, AFieldThatTakesItsSelectionBackWhileItIsRemovedKeepsIt) {
    for (const bool alone : {true, false}) {
        SCOPED_TRACE(alone ? "the field alone" : "another field takes it");
        TempRef<CTakingWindow> window(new CTakingWindow);
        TempRef<CContextTarget> context(new CContextTarget(nullptr, window.Get()));
        window->SetContextTarget(context.Get());
        TempRef<CEditText> edit = Field(0);
        TempRef<CEditText> other = Field(0);
        window->AddSubView(edit.Get(), nullptr, 0);
        window->AddSubView(other.Get(), nullptr, 0);
        // Both fields are in the window in either run. Only the taker decides whether the field
        // being left gets its selection back or loses it to the other.
        window->taker = alone ? edit.Get() : other.Get();
        // The second round repeats the removal with a selection that has already been taken back
        // once, which would show a field left with a stale one.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(edit->MakeTarget());
            // The pointer is kept to compare identity: an equal but newly made selection would not
            // do.
            CEditTextSelection* own = edit->Selection();
            ASSERT_EQ(context->TopSelection(), own);
            context->RemoveSelection(edit.Get(), 0);
            if (!alone) {
                EXPECT_EQ(edit->Selection(), nullptr) << "left for the other field";
                ASSERT_NE(other->Selection(), nullptr);
                EXPECT_EQ(context->TopSelection(), other->Selection());
                // The field no longer has a selection of its own here, so there is nothing to
                // repeat.
                break;
            }
            ASSERT_EQ(edit->Selection(), own) << "the field holds the selection it took back";
            EXPECT_EQ(context->TopSelection(), own);
            EXPECT_EQ(own->Edit(), edit.Get());
            // Coming to the front again and being made the target again reach the same live
            // selection; nothing new is stacked.
            context->Activate(true);
            context->Activate(false);
            ASSERT_TRUE(edit->MakeTarget());
            EXPECT_EQ(edit->Selection(), own);
            EXPECT_EQ(context->TopSelection(), own);
            // Nothing may lie beneath the selection, neither an older one nor itself, as would
            // happen if taking it back pushed it a second time.
            EXPECT_EQ(own->Pushed(), nullptr);
        }
        // The taker is cleared before the stack is emptied. Otherwise a request for a selection
        // during the clean-up would make the field take the target again.
        window->taker = nullptr;
        context->MakeEmpty();
        window->RemoveSubView(other.Get(), 0);
        window->RemoveSubView(edit.Get(), 0);
        window->SetContextTarget(nullptr);
    }
}
