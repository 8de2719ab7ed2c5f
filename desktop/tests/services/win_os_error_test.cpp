/*
 * Checks how a Windows error number becomes an exception and then a text for the user. ThrowOSErr
 * picks the exception class, the exception gives its number as a property, and the alert text
 * wraps the looked-up text in a sentence about the running task. The texts come from an installed
 * service, which one test takes away and puts back.
 */
#include "desktop/services/os_error.h"

#include "core/kernel/message.h"
#include "core/kernel/os_error.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"

#include <string>

namespace {

class OSErrorTest : public ErrorTextTest {};

TEST_F(OSErrorTest, ACancelledOperationIsTheSilentCancellation) {
    // Number 1223 does not give the operating system exception: it becomes a cancellation, which
    // has no text and so raises no alert.
    CException* e = Catch([] { ThrowOSErr(1223); });
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->IsA(kCCancelExceptionClassTag));
    EXPECT_EQ(e->ErrorText(nullptr, 0), nullptr); // no alert
    e->Release();

    e = Catch([] { ThrowOSErr(5); });
    // The null test comes first because e is used right after, and ASSERT ends the test before
    // that can happen.
    ASSERT_TRUE(e && e->IsA(kCOSErrExceptionClassTag));
    EXPECT_EQ(e->ClassTag(), 0x337042u);
    EXPECT_TRUE(e->IsA(kCExceptionClassTag));
    EXPECT_EQ(static_cast<COSErrException*>(e)->ErrorCode(), 5);
    e->Release();
}

TEST_F(OSErrorTest, TheErrorNumberIsAnUnsignedProperty) {
    // The number is passed as a negative int32_t but has to come out unsigned: 0x80070005 reads as
    // 2147942405, not as -2147024891.
    auto* e = new COSErrException(static_cast<int32_t>(0x80070005u));
    TValue v;
    EXPECT_EQ(e->GetProperty(kPropErrorCodeText, &v, nullptr, false), 0);
    EXPECT_EQ(v.Type(), kTypeUInt32);
    EXPECT_EQ(v.GetDouble(), 2147942405.0);
    v.Dispose();
    e->Release();

    // With a status code the status travels, the error number is the number shown.
    CException* s = Catch([] { ThrowOSErr(32, static_cast<int32_t>(0x8003B018u)); });
    ASSERT_TRUE(s && s->IsA(kCErrorExceptionClassTag));
    EXPECT_EQ(static_cast<uint32_t>(static_cast<CErrorException*>(s)->ErrorCode()), 0x8003B018u);
    EXPECT_EQ(s->GetProperty(kPropErrorCodeText, &v, nullptr, false), 0);
    // Here the property holds a string object, where the exception above gave an unsigned number.
    // ErrorCode answers the status, and only this property still shows the 32.
    EXPECT_EQ(static_cast<CStr*>(v.ObjectPayload())->ToUTF8(), "32");
    v.Dispose();
    s->Release();
}

TEST_F(OSErrorTest, TextsComeFromTheSystemElseTheGenericText) {
    struct Case {
        uint32_t code;
        const char* expected;
    };
    const Case cases[] = {
        {2, "No such file or directory"},
        {8, "Cannot allocate memory"},
        {3, "Not a directory"},
        // Of the numbers that give one code, the text of the one the code stands for: a full
        // disk was "File too large", the first of them.
        {112, "No space left on device"},
        {223, "File too large"}, // a size limit's, no longer a full disk's
        {183, "File exists"},    // a folder that exists had no text
        {5, "Permission denied"},
        {4, "Too many open files"},
        {31, "An unexpected error occurred."},   // a general failure has no text of its own
        {1400, "An unexpected error occurred."}, // nothing behind it
        {0, "An unexpected error occurred."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(COSErrException::LookupOSErr(c.code)), c.expected) << c.code;
    // The system lookup itself answers null for an unknown number; the generic text in the cases
    // above is put in by LookupOSErr.
    EXPECT_EQ(OSErrorSystemText(1400), nullptr);
}

TEST_F(OSErrorTest, TheAlertTextIsInTheTaskSentenceUnlessBare) {
    const uint32_t task = MakeId(0x222, 1, TIdKind::kMessage);
    // Registers "Saving" as the name of the task, which the message built from the same id refers
    // to below.
    CException::EnterErrorText(task, 0, CStr("Saving"));
    struct Case {
        uint32_t code;
        uint16_t flags;
        bool withTask;
        const char* expected;
    };
    // Bare gives the text alone. Otherwise the sentence names the task if a message is passed, and
    // speaks of "The operation" if none is. The generic text is wrapped in the same way as a
    // system text.
    const Case cases[] = {
        {2, kAlertBare, false, "No such file or directory"},
        {2, 0, false, "The operation could not be completed. No such file or directory"},
        {2, 0, true, "Saving could not be completed. No such file or directory"},
        {1400, kAlertBare, false, "An unexpected error occurred."},
        {1400, 0, true, "Saving could not be completed. An unexpected error occurred."},
    };
    for (const Case& c : cases) {
        auto* e = new COSErrException(static_cast<int32_t>(c.code));
        TMessage message(task, nullptr);
        EXPECT_EQ(Text(e->ErrorText(c.withTask ? &message : nullptr, c.flags)), c.expected)
            << c.code << " flags " << c.flags;
        e->Release();
    }
}

TEST_F(OSErrorTest, WithoutTheTextServiceThereIsNoText) {
    // The service is shared, so the one that was installed is kept and put back at the end. The
    // checks between are EXPECTs, which do not leave the test early, so the last line is reached
    // even when one fails.
    IOSErrorTexts* installed = SetOSErrorTexts(nullptr);
    auto* e = new COSErrException(2);
    EXPECT_EQ(e->ErrorText(nullptr, 0), nullptr);
    // Without the service even the generic text is missing, so a caller has to be ready for null.
    EXPECT_EQ(COSErrException::LookupOSErr(2), nullptr);
    e->Release();
    SetOSErrorTexts(installed);
}

} // namespace
