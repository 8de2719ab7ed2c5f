// The application's why, cancel and key commands, the why-information's owner thread, and the
// immediate quit (queue emptied, why-information dropped, Quit done, notifications delivered
// and their thread stopped, the loom told to quit).
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "runtime/application/threads/noti_thread.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/tests/loom_fixture.h"
#include "runtime/application/threads/ui_thread.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// SetUp enters the text "it broke" under this status, so an alert about it can be recognised by
// its words.
constexpr int32_t kShownFailure = ErrorStatus(0x445, 2);

// An application that records its alerts and its quit.
class TCommandApplication : public CApplication {
public:
    // The base class is not called, so the text is only recorded. A null text is kept as an empty
    // string, so the size of the list still equals the number of alerts.
    void PoseAlert(uint32_t, const CStr* text, CObject*, bool) override {
        alerts.push_back(text ? text->ToUTF8() : "");
    }
    // The why-information is looked at before the base class runs, so whyAtQuit tells what was
    // kept on arrival and not what the base Quit did with it. A null message is noted as tag 0.
    void Quit(TMessage* message) override {
        quitTags.push_back(message ? message->MessageTag() : 0);
        whyAtQuit = WhyException() != nullptr;
        CApplication::Quit(message);
    }
    std::vector<std::string> alerts;
    std::vector<uint32_t> quitTags;
    // Starts as true so that a test expecting false also fails when Quit was never reached.
    bool whyAtQuit = true;
};

// Notes the change notices it gets.
class CWhyWatcher : public CObject {
public:
    static TClass sClass;
    // The index that RegisterMethod returns ties the parameter to this handler. The direct object
    // of the notice is declared as a tag, which is how OnChanged gets the change as a plain
    // number.
    static void RegisterClass() {
        const int32_t p = RegisterMethod(&sClass, kMsgChanged, &OnChanged);
        AddParameter(&sClass, p, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
    }
    TClass* Class() const override { return &sClass; }
    // The cast holds because the handler is registered for this class alone.
    static uintptr_t OnChanged(CObject* self, uintptr_t change) {
        static_cast<CWhyWatcher*>(self)->changes.push_back(static_cast<uint32_t>(change));
        return 0;
    }
    std::vector<uint32_t> changes;
};

class ApplicationCommandsTest : public LoomTest {
protected:
    void SetUp() override {
        LoomTest::SetUp();
        CException::ClearErrorTexts();
        CException::EnterErrorText(static_cast<uint32_t>(kShownFailure), 9, CStr("it broke"));
        app = new TCommandApplication;
    }
    // The threads are stopped while the application still exists, since a test may have put the
    // application's own notification thread into the loom.
    void TearDown() override {
        loom->KillThreads();
        app->Release();
        CException::ResetErrorTexts();
        LoomTest::TearDown();
    }
    // Gives back the status the application answers with. Nothing is caught here, so a command
    // that throws ends the test as a failure.
    int32_t Send(uint32_t tag) {
        TMessage message(tag, nullptr);
        return app->Message(&message);
    }
    TCommandApplication* app = nullptr;
};

} // namespace

// Passing RegisterClass here is what connects OnChanged to the change message; no test calls it
// directly.
TClass CWhyWatcher::sClass(ClassId(0xF3191), kCObjectClassTag, 0, &CWhyWatcher::RegisterClass);

namespace {

TEST_F(ApplicationCommandsTest, TheWhyCommandShowsTheKeptFailureAgain) {
    EXPECT_EQ(Send(kMsgWhy), kStatusNoWhyInfo);
    // The query bit turns the command into an availability check, which must refuse with the same
    // status as the command itself.
    EXPECT_EQ(Send(kMsgWhy | kMsgQueryBit), kStatusNoWhyInfo);
    auto* failure = new CErrorException(kShownFailure);
    TMessage failed(0x12340, nullptr);
    app->SetWhyInfo(failure, &failed);
    failure->Release(); // the application keeps its own
    EXPECT_EQ(Send(kMsgWhy | kMsgQueryBit), 0);
    EXPECT_TRUE(app->alerts.empty()); // the availability check shows nothing
    EXPECT_EQ(Send(kMsgWhy), 0);
    EXPECT_EQ(Send(kMsgWhy), 0);
    ASSERT_EQ(app->alerts.size(), 2u);
    // Searched for and not compared whole, so the alert may carry more words than the entered
    // text.
    EXPECT_NE(app->alerts[0].find("it broke"), std::string::npos);
    EXPECT_EQ(app->alerts[1], app->alerts[0]);
    ASSERT_NE(app->WhyException(), nullptr); // still kept after being shown
    ASSERT_NE(app->WhyMessage(), nullptr);
    EXPECT_EQ(app->WhyMessage()->MessageTag(), 0x12340u);
    // A cancellation is never kept, and it drops what was kept before.
    app->SetWhyInfo(&gCancelException, &failed);
    EXPECT_EQ(app->WhyException(), nullptr);
    EXPECT_EQ(Send(kMsgWhy), kStatusNoWhyInfo);
}

TEST_F(ApplicationCommandsTest, KeepingTheKeptFailureAgainIsSafe) {
    auto* failure = new CErrorException(kShownFailure);
    TMessage failed(0x12340, nullptr);
    app->SetWhyInfo(failure, &failed);
    // After this the application's reference is what keeps the failure alive. Were it let go
    // before the argument is taken, the call below would be handed a destroyed object.
    failure->Release();
    // The kept exception and message handed back in: taken before the old ones go.
    app->SetWhyInfo(app->WhyException(), app->WhyMessage());
    ASSERT_NE(app->WhyException(), nullptr);
    EXPECT_EQ(static_cast<CErrorException*>(app->WhyException())->ErrorCode(), kShownFailure);
    ASSERT_NE(app->WhyMessage(), nullptr);
    EXPECT_EQ(app->WhyMessage()->MessageTag(), 0x12340u);
}

TEST_F(ApplicationCommandsTest, ClearingTheWhyInformationNeedsItsThreadOrNone) {
    auto* watcher = new CWhyWatcher;
    app->AddObserver(watcher);
    app->ClearWhyInfo(nullptr); // nothing kept: nothing told
    // Serves only as a thread that is not the recorded one.
    auto* other = new CThread(nullptr, 0, 0);
    auto* failure = new CErrorException(kShownFailure);
    app->SetWhyInfo(failure, nullptr);
    failure->Release();
    EXPECT_EQ(app->WhyThread(), main); // recorded on the test's (main) thread
    app->ClearWhyInfo(other);          // another thread's clearing leaves it
    EXPECT_NE(app->WhyException(), nullptr);
    app->ClearWhyInfo(main);
    EXPECT_EQ(app->WhyException(), nullptr);
    // The variable is assigned inside the call so that the test's own reference can be released on
    // the next line.
    app->SetWhyInfo(failure = new CErrorException(kShownFailure), nullptr);
    failure->Release();
    app->ClearWhyInfo(nullptr);
    EXPECT_EQ(app->WhyException(), nullptr);
    // Four notices: two for the failures kept and two for the clearings that took effect, by main
    // and by null. The first clearing, with nothing kept, and the one by the other thread add
    // none.
    EXPECT_EQ(watcher->changes, (std::vector<uint32_t>{kNoticeWhyInfo, kNoticeWhyInfo,
                                                       kNoticeWhyInfo, kNoticeWhyInfo}));
    other->Release();
    app->RemoveObserver(watcher);
    watcher->Release();
}

TEST_F(ApplicationCommandsTest, TheCancelCommandReachesOnlyACancelableCancelThread) {
    EXPECT_EQ(Send(kMsgCancelCommand), kStatusNotCancelable); // no cancel thread
    auto* worker = new CTestThread(loom, 0, [](CTestThread*) {});
    // Being named the cancel thread is not enough: until AbleCancel allows it, the command and its
    // check are both refused.
    loom->SetCancelThread(worker);
    EXPECT_EQ(Send(kMsgCancelCommand), kStatusNotCancelable);
    EXPECT_EQ(Send(kMsgCancelCommand | kMsgQueryBit), kStatusNotCancelable);
    worker->AbleCancel(true);
    EXPECT_EQ(Send(kMsgCancelCommand | kMsgQueryBit), 0);
    EXPECT_FALSE(worker->HasPendingException()); // the check cancels nothing
    EXPECT_EQ(Send(kMsgCancelCommand), 0);
    // The cancellation is left pending on the worker and is not thrown in the thread that sent the
    // command.
    EXPECT_TRUE(worker->HasPendingException());
    // The loom is made to forget the worker before the test gives up its reference.
    loom->SetCancelThread(nullptr);
    worker->Release();
}

TEST_F(ApplicationCommandsTest, AKeyPressGoesOnAsTheKeyCommandThatNobodyHandles) {
    TMessage key(kMsgKeyDown, nullptr);
    key.SetReceiver(app);
    EXPECT_EQ(app->Message(&key), kStatusKeyNotHandled);
    // The message is rewritten in place, so the caller's own object carries the new tag
    // afterwards. The query bit survives the change, as the second half checks.
    EXPECT_EQ(key.MessageTag(), kMsgKeyCommand);
    TMessage check(kMsgKeyDown | kMsgQueryBit, nullptr);
    check.SetReceiver(app);
    EXPECT_EQ(app->Message(&check), kStatusKeyNotHandled);
    EXPECT_EQ(check.MessageTag(), kMsgKeyCommand | kMsgQueryBit);
}

TEST_F(ApplicationCommandsTest, AnImmediateQuitEmptiesTheQueueAndStopsTheNotifications) {
    // The dispatcher has to be made first, because the test posts to its main queue below.
    app->MakeDispatchers();
    auto* watcher = new CWhyWatcher;
    TMessage notice(kMsgChanged, nullptr, 0, 1, kElemDirectObject, kEncode32, kTypeTag, 0xABCu);
    // The watcher observes nothing here; it gets the notice because it is named as the receiver.
    // The notice is already waiting when the notification thread joins the loom.
    app->PostNotification(&notice, watcher);
    loom->AddThread(app->NotiThread());
    auto* waiting = new TMessage(kMsgWhy, nullptr);
    // Handled while the failure is kept, this why command would pose an alert. The empty alert
    // list at the end therefore shows that it was dropped and not run.
    app->MsgDispatcher()->PostMessage(waiting, app, nullptr, 0);
    waiting->Release();
    EXPECT_EQ(app->MsgDispatcher()->MainQueue()->Count(), 1);
    auto* failure = new CErrorException(kShownFailure);
    app->SetWhyInfo(failure, nullptr);
    failure->Release();

    TMessage quit(0x7D1F0, nullptr);
    app->ImmediateQuit(&quit);
    EXPECT_EQ(app->MsgDispatcher()->MainQueue()->Count(), 0);
    EXPECT_EQ(app->quitTags, (std::vector<uint32_t>{0x7D1F0u}));
    EXPECT_FALSE(app->whyAtQuit); // dropped before Quit
    EXPECT_EQ(watcher->changes, (std::vector<uint32_t>{0xABCu})); // delivered before the stop
    EXPECT_EQ(loom->QuitState(), kLoomQuitRequested);
    EXPECT_FALSE(app->Quitting()); // the immediate quit leaves the state bit alone
    EXPECT_TRUE(app->alerts.empty());
    watcher->Release();
}

} // namespace
