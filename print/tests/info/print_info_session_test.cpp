// The print information session: a job for the handler's page questions while it lives, the
// running job left alone, a plain job when the driver's cannot be prepared; and the notifiers
// that turn the PostScript output's reports into progress.
#include "print/tests/job/print_job_fixture.h"

#include "core/kernel/temp_ref.h"
#include "print/info/print_info_session.h"
#include "print/info/print_notifiers.h"

namespace {

constexpr int32_t kUnprepared = static_cast<int32_t>(0x8003B018);

class CUnpreparedJob : public CPrintJob {
public:
    using CPrintJob::CPrintJob;
    // Throws in place of the base Prepare, so no job of this class gets as far as being usable.
    void Prepare(uint16_t) override { ThrowError(kUnprepared); }
};

// A driver whose own jobs cannot be prepared, and whose paper is Letter.
class CUnpreparedDriver : public CPrintDriver {
public:
    CPrintJob* CreateJob(CPrintHandler* handler, TMessage* message) override {
        // Counting the calls lets a test tell whether the plain job was also asked of CreateJob;
        // made stays at 1, so it was not.
        ++made;
        return new CUnpreparedJob(this, handler, message);
    }
    int made = 0;
};

using PrintInfoSessionTest = PrintJobTest;

TEST_F(PrintInfoSessionTest, ARunningJobIsLeftAloneAndNothingIsEnded) {
    MakeJob();
    {
        // The inner block ends the session before the last check, so that the check sees what the
        // destructor did or left undone.
        TPrintInfoSession session(kPrintInfoOnly, handler, driver);
        // InUse tells whether the session itself put the handler to use. It is false here because
        // MakeJob already did, and so the destructor has nothing to end.
        EXPECT_FALSE(session.InUse());
        EXPECT_EQ(handler->Job(), job);
    }
    EXPECT_EQ(handler->Job(), job) << "the session's end leaves the handler in use";
}

TEST_F(PrintInfoSessionTest, ASessionGivesTheHandlerAJobForItsLifetime) {
    {
        TPrintInfoSession session(kPrintInfoOnly, handler, driver);
        EXPECT_TRUE(session.InUse());
        ASSERT_NE(handler->PrintJob(), nullptr);
        // The handler is read-only while the session's job serves it: the job is there to answer
        // questions, not to change the setup.
        EXPECT_TRUE(handler->ReadOnly());
        TPoint size;
        handler->PageSize(-1, &size);
        EXPECT_GT(size.x, 0);
    }
    EXPECT_EQ(handler->Job(), nullptr);
}

TEST_F(PrintInfoSessionTest, WithoutADriverTheSessionFails) {
    // An installed driver could stand in for the null one and hide the failure, so the test first
    // makes sure that there is none.
    ASSERT_EQ(CPrintDriver::Installed(), nullptr);
    // The constructor throws, and the destructor of an object that was never completed does not
    // run. The constructor itself must therefore leave the handler without a job, which the next
    // check confirms.
    EXPECT_EQ(ErrorOf([&] { TPrintInfoSession session(kPrintInfoOnly, handler, nullptr); }),
              kStatusMissing);
    EXPECT_EQ(handler->Job(), nullptr);
}

TEST_F(PrintInfoSessionTest, AJobThatCannotBePreparedGivesWayToAPlainOne) {
    // Declared outside the block, so the driver outlives the session that works with it.
    TempRef<CUnpreparedDriver> failing(new CUnpreparedDriver);
    {
        TPrintInfoSession session(kPrintInfoOnly, handler, failing.Get());
        EXPECT_TRUE(session.InUse());
        EXPECT_EQ(failing->made, 1);
        CPrintJob* plain = handler->PrintJob();
        ASSERT_NE(plain, nullptr);
        // The null cast proves that the job is not of the driver's own class; the error from
        // Prepare stayed inside the constructor.
        EXPECT_EQ(dynamic_cast<CUnpreparedJob*>(plain), nullptr);
        TPoint size;
        handler->PageSize(-1, &size);
        TPaperInfo base;
        // The page size must match what the base driver answers, so the plain job still takes its
        // paper from this driver.
        failing->CPrintDriver::GetPageInfo(&base);
        EXPECT_EQ(size, base.paperSize);
    }
    EXPECT_EQ(handler->Job(), nullptr);
}

TEST_F(PrintInfoSessionTest, TheNotifiersCountNoReferencesAndAnswerTheirOwnInterfaces) {
    XPrintInsertionNotifier insertions(nullptr);
    XPrintAlphaBitmapNotifier bitmaps(nullptr);
    // Both calls answer a fixed 1. The notifiers live on the stack here, so a count that deleted
    // the object at zero would free memory that was never allocated.
    EXPECT_EQ(insertions.AddRef(), 1);
    EXPECT_EQ(insertions.Release(), 1);
    EXPECT_EQ(insertions.AcquireInterface(Sorvex::IID_IPSInsertionNotifier), &insertions);
    EXPECT_EQ(insertions.AcquireInterface(IID_IVLUnknown), &insertions);
    // Each notifier answers its own interface and refuses the other's with null, so a caller
    // cannot mistake one for the other.
    EXPECT_EQ(insertions.AcquireInterface(Sorvex::IID_IPSAlphaBitmapNotifier), nullptr);
    EXPECT_EQ(bitmaps.AcquireInterface(Sorvex::IID_IPSAlphaBitmapNotifier), &bitmaps);
    EXPECT_EQ(bitmaps.AcquireInterface(Sorvex::IID_IPSInsertionNotifier), nullptr);
    EXPECT_TRUE(insertions.AboutToSendInsertion(nullptr, nullptr));
    // Without a progress display nothing is told.
    insertions.SetTaskText(CStr("ProcSet"), kInsertionKindResource, nullptr, nullptr);
    // These calls have no result to check; the test passes if they return with the null display
    // given to the constructors.
    bitmaps.StartEncoding(2);
    bitmaps.EncodingProgress(1);
}

} // namespace
