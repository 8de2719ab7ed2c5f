/*
 * Exercises the path from a thrown status to the text a user sees. One group of cases catches
 * exceptions through Catch and checks whether a shared instance or a fresh object arrived. The
 * others enter texts with EnterErrorText, build exceptions directly and read back the sentence
 * that ErrorText or ErrorAlert composes. Texts are keyed by status code or message id, and the
 * cases that enter them use different code families. Exceptions are reference counted, so a test
 * releases what it catches or creates, shared instances included.
 */
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/strings/str.h"
#include "core/kernel/value.h"
#include "core/tests/application_fixture.h"
#include "core/tests/kernel_fixture.h"

#include <string>

namespace {

class ExceptionTest : public ErrorTextTest {};

TEST_F(ExceptionTest, ThrowFormsAndSharedInstances) {
    // Addresses are compared, not classes: the out-of-memory status must lead to the same shared
    // object that ThrowMemoryException raises, not to a new allocation.
    CException* e = Catch([] { ThrowError(kStatusOutOfMemory); });
    EXPECT_EQ(e, &gSimpleMemoryException);
    e->Release();
    e = Catch([] { ThrowMemoryException(); });
    EXPECT_EQ(e, &gSimpleMemoryException);
    e->Release();
    e = Catch([] { ThrowNotSupportedException(); });
    EXPECT_EQ(e, &gSimpleNotSupportedException);
    e->Release();
    e = Catch([] { Cancel(); });
    EXPECT_EQ(e, &gCancelException);
    EXPECT_TRUE(e->IsA(kCCancelExceptionClassTag));
    EXPECT_TRUE(e->IsA(kCExceptionClassTag));
    e->Release();
    EXPECT_EQ(gCancelException.RefCount(), 1); // every throw's reference given back

    // A status without a shared instance arrives as a CErrorException carrying the code. The class
    // is asserted first because the static_cast below checks nothing.
    e = Catch([] { ThrowError(kStatusRefused); });
    ASSERT_TRUE(e->IsA(kCErrorExceptionClassTag));
    EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(), kStatusRefused);
    e->Release();
    e = Catch([] { Sorvex::IHThrowNIL(); });
    EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(), kStatusMissing);
    e->Release();
    e = Catch([] { ThrowZombieException(); });
    EXPECT_TRUE(e->IsA(kCZombieExceptionClassTag));
    e->Release();
    // GDI+ status 3 is folded into the shared memory exception, while status 7 keeps its own class
    // and its number.
    e = Catch([] { Sorvex::Win::ThrowGDIStatus(3); });
    EXPECT_EQ(e, &gSimpleMemoryException);
    e->Release();
    e = Catch([] { Sorvex::Win::ThrowGDIStatus(7); });
    EXPECT_TRUE(e->IsA(kCGDIPlusExceptionClassTag));
    TValue status;
    // GetProperty answers 0 when it has filled the value. For this class the property is a plain
    // integer; for CErrorException the same property is a string object that has to be disposed.
    EXPECT_EQ(e->GetProperty(kPropErrorCodeText, &status, nullptr, false), 0);
    EXPECT_EQ(status.GetInt32(), 7);
    e->Release();
}

TEST_F(ExceptionTest, LookupFallsBackToTheFamilyAndFiltersByLevel) {
    // The first number is the family and the second the member: code and sibling share family
    // 0x1234, and stranger belongs to a family for which no text is entered.
    const int32_t code = ErrorStatus(0x1234, 3);
    const int32_t sibling = ErrorStatus(0x1234, 5);
    const int32_t stranger = ErrorStatus(0x4321, 1);
    CException::EnterErrorText(static_cast<uint32_t>(code), 10, CStr("exact"));
    // Kind 0 to 2 codes stand for their whole family.
    CException::EnterErrorText(MakeId(0x1234, 4, TIdKind::kClass), 5, CStr("family"));

    struct Case {
        int32_t code;
        int level;
        const char* expected;
    };
    // An entry answers only if its level is at least the level asked for. The exact text has level
    // 10, so 10 finds it and 11 does not; the family text does the same at 5 and 6. A code with no
    // entry gets the general sentence, which behaves like an entry of level 16.
    const Case cases[] = {
        {code, 10, "exact"},
        {code, 11, "(none)"},
        {sibling, 5, "family"},
        {sibling, 6, "(none)"},
        {stranger, 16, "An unexpected error occurred."},
        {stranger, 17, "(none)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(CErrorException::LookupError(c.code, c.level)), c.expected)
            << std::hex << c.code << " level " << c.level;
    // A later entry with the same key replaces the earlier one.
    CException::EnterErrorText(static_cast<uint32_t>(code), 10, CStr("again"));
    // Level 0 lets any of the levels entered here pass, so the result depends on the key alone.
    EXPECT_EQ(Text(CErrorException::LookupError(code, 0)), "again");
}

TEST_F(ExceptionTest, ErrorTextIsWrappedInTheTaskSentence) {
    // The task's name is entered under a message id, because ErrorText looks it up by the id of
    // the message it is given.
    const uint32_t task = MakeId(0x222, 1, TIdKind::kMessage);
    CException::EnterErrorText(task, 0, CStr("Saving"));
    CException::EnterErrorText(static_cast<uint32_t>(ErrorStatus(0x333, 1)), 20,
                               CStr("The disk \"^0\" is full."));
    auto* e = new CErrorException(ErrorStatus(0x333, 1));
    // This text takes the place of ^0 in the entered sentence.
    e->SetParamText(new CStr("Backup"));
    EXPECT_EQ(Text(e->ErrorText(nullptr, kAlertBare | kAlertQuiet)),
              "The disk \"Backup\" is full.");
    TMessage message(task, nullptr);
    // The message's id finds "Saving", which becomes the subject of the task sentence. The call
    // also records that id in the exception, as the TaskTag check shows.
    EXPECT_EQ(Text(e->ErrorText(&message, kAlertQuiet)),
              "Saving could not be completed. The disk \"Backup\" is full.");
    EXPECT_EQ(e->TaskTag(), task);
    TValue bare;
    // The bare text stays free of the task sentence even after a task has been recorded.
    EXPECT_EQ(e->GetProperty(kPropBareErrorText, &bare, nullptr, false), 0);
    ASSERT_NE(bare.ObjectPayload(), nullptr);
    EXPECT_EQ(static_cast<CStr*>(bare.ObjectPayload())->ToUTF8(), "The disk \"Backup\" is full.");
    bare.Dispose();
    e->Release();

    // No task name: the generic one.
    auto* plain = new CErrorException(ErrorStatus(0x333, 1));
    // With no parameter text set, ^0 is left standing in the result instead of being replaced by
    // nothing.
    EXPECT_EQ(Text(plain->ErrorText(nullptr, kAlertQuiet)),
              "The operation could not be completed. The disk \"^0\" is full.");
    plain->Release();
}

TEST_F(ExceptionTest, CodeTextsAreDecimal) {
    auto* e = new CErrorException(kStatusRefused);
    TValue v;
    EXPECT_EQ(e->GetProperty(kPropErrorCodeText, &v, nullptr, false), 0);
    // The code is printed as a signed 32-bit number: the bits 0x8003C038 give -2147237832.
    EXPECT_EQ(static_cast<CStr*>(v.ObjectPayload())->ToUTF8(), "-2147237832");
    v.Dispose();
    // The second constructor argument is the number to show, and it replaces the status in the
    // code text.
    auto* shown = new CErrorException(kStatusRefused, 1234);
    EXPECT_EQ(shown->GetProperty(kPropErrorCodeText, &v, nullptr, false), 0);
    EXPECT_EQ(static_cast<CStr*>(v.ObjectPayload())->ToUTF8(), "1234");
    v.Dispose();
    auto* missing = new CMissingInterface(IID_IPersistentObject);
    EXPECT_EQ(missing->GetProperty(kPropErrorCodeText, &v, nullptr, false), 0);
    // This code is printed unsigned: 0xA19EAB12 gives 2711530258, where a signed reading would
    // give a negative number.
    EXPECT_EQ(static_cast<CStr*>(v.ObjectPayload())->ToUTF8(), std::to_string(0xA19EAB12u));
    v.Dispose();
    missing->Release();
    shown->Release();
    e->Release();
}

TEST_F(ExceptionTest, AlertsRespectTheLevelAndCancellationsAreSilent) {
    TTestApplication app;
    CException::EnterErrorText(static_cast<uint32_t>(ErrorStatus(0x444, 1)), 3, CStr("low"));
    CException::EnterErrorText(static_cast<uint32_t>(ErrorStatus(0x444, 2)), 9, CStr("high"));
    auto* low = new CErrorException(ErrorStatus(0x444, 1));
    auto* high = new CErrorException(ErrorStatus(0x444, 2));
    low->ErrorAlert(nullptr, 0);                        // below the alert level 8: no alert
    high->ErrorAlert(nullptr, kAlertBare);              // at or above: shown
    low->ErrorAlert(nullptr, kAlertQuiet | kAlertBare); // quiet alerts ignore the level
    gCancelException.ErrorAlert(nullptr, 0);
    // Four calls leave two alerts: the low one without flags and the cancellation add nothing. The
    // count is asserted before the elements are indexed.
    ASSERT_EQ(app.alerts.size(), 2u);
    EXPECT_EQ(app.alerts[0], (std::pair<uint32_t, std::string>{kAlertError, "high"}));
    EXPECT_EQ(app.alerts[1].second, "low");
    EXPECT_EQ(app.whyException, high); // the quiet alert left the why-information alone
    low->Release();
    high->Release();
}

// An application that cannot show the alert: the alert's text is let go all the same (the leak
// check of the test build finds it otherwise), and the text the user missed is traced on
// standard error.
TEST_F(ExceptionTest, AnAlertThatCannotBeShownKeepsNoTextAndLeavesATrace) {
    class TRefusingApplication : public TTestApplication {
    public:
        // Throwing from here raises a second exception while ErrorAlert is still at work on the
        // first, and it must not escape to the caller.
        void PoseAlert(uint32_t, const CStr*, CObject*, bool) override { ThrowError(0x8003B018); }
    } app;
    CException::EnterErrorText(static_cast<uint32_t>(ErrorStatus(0x445, 2)), 9, CStr("shown"));
    auto* e = new CErrorException(ErrorStatus(0x445, 2));
    // This call runs before the capture starts, so its trace is not compared. The captured call is
    // bare, which is why the expected line ends with the entered text alone.
    e->ErrorAlert(nullptr, 0);
    testing::internal::CaptureStderr();
    e->ErrorAlert(nullptr, kAlertBare);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vorlano: an error alert could not be shown: shown\n");
    // The why-information is set even though the alert itself failed.
    EXPECT_EQ(app.whyException, e);
    e->Release();
}

TEST_F(ExceptionTest, ContextKeepsTheFirstOne) {
    auto* e = new CErrorException(1);
    auto* first = new CObject;
    auto* second = new CObject;
    e->SetContext(first);
    e->SetContext(second);
    // Neither another object nor null displaces a context that is already set.
    e->SetContext(nullptr);
    EXPECT_EQ(e->Context(), first);
    EXPECT_EQ(e->TaskTag(), 0u);
    e->SetTaskTag(0x1234);
    EXPECT_EQ(e->TaskTag(), 0x1234u);
    // The exception holds its context without a reference: the count is still 1 while e points to
    // the object. The owner therefore has to keep it alive, and first is released only after e.
    EXPECT_EQ(first->RefCount(), 1);
    e->Release();
    first->Release();
    second->Release();
}

TEST_F(ExceptionTest, ObjectAndMissingInterfaceTexts) {
    auto* zombie = new CZombieException;
    EXPECT_EQ(Text(zombie->ErrorText(nullptr, kAlertBare)), "The object no longer exists.");
    zombie->SetParamText(new CStr("Chart 1"));
    // The same exception now gives the sentence with the quoted name, so the text is composed on
    // each call and not kept from the first.
    EXPECT_EQ(Text(zombie->ErrorText(nullptr, kAlertBare)), "\"Chart 1\" no longer exists.");
    zombie->Release();
    auto* missing = new CMissingInterface(IID_ICObject);
    EXPECT_EQ(Text(missing->ErrorText(nullptr, kAlertBare)),
              "A part that this task needs is missing.");
    missing->Release();
}

} // namespace
