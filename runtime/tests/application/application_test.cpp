/*
 * Checks what the application object does for the rest of the kernel: posing alerts, queueing
 * change notices, keeping the modifier state and looking up providers and responsible objects by
 * tag. Constructing an application makes it the global one and its last release clears that again,
 * so the tests that need one create and release their own. Posted notices stay queued until a test
 * calls DeliverNotifications, which returns how many went out. Watchers list the changes they
 * receive, so order and duplicates can be compared exactly.
 */
#include "runtime/application/application.h"

#include "core/kernel/application_hooks.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/interfaces.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/value.h"
#include "core/numeric/platform_wrappers.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/tests/change_watcher.h"
#include "host/input/keyboard_state.h"

#include <string>
#include <utility>
#include <vector>

namespace {

class ApplicationTest : public KernelTest {
protected:
    // The error texts are shared by all exceptions, so each test starts with none and sees only
    // the levels and texts it enters itself.
    void SetUp() override {
        KernelTest::SetUp();
        CException::ClearErrorTexts();
    }
    void TearDown() override {
        CException::ResetErrorTexts();
        KernelTest::TearDown();
    }
};

// An application that records the alerts it is asked to show.
class TRecordingApplication : public CApplication {
public:
    // Keeps the alert id beside the text and shows nothing, so a test can tell which kind of alert
    // was asked for.
    void PoseAlert(uint32_t alertId, const CStr* text, CObject*, bool) override {
        alerts.push_back({alertId, text ? text->ToUTF8() : ""});
    }
    std::vector<std::pair<uint32_t, std::string>> alerts;
};

} // namespace

TClass CChangeWatcher::sClass(ClassId(0xF3101), kCObjectClassTag, 0,
                              &CChangeWatcher::RegisterClass);

namespace {

TEST_F(ApplicationTest, AlertsReachTheApplicationWhileItExists) {
    EXPECT_EQ(RunningApplication(), nullptr);
    EXPECT_EQ(ApplicationObject(), nullptr);
    auto* app = new TRecordingApplication;
    EXPECT_EQ(ApplicationObject(), static_cast<CObject*>(app));
    ASSERT_NE(RunningApplication(), nullptr);
    EXPECT_EQ(RunningApplication()->AlertLevel(), kDefaultAlertLevel);
    // An exception finds its level and text through its status. With the alert level at 8, the 3
    // entered here stays silent and the 9 below is shown.
    CException::EnterErrorText(static_cast<uint32_t>(ErrorStatus(0x444, 1)), 3, CStr("low"));
    CException::EnterErrorText(static_cast<uint32_t>(ErrorStatus(0x444, 2)), 9, CStr("high"));
    auto* low = new CErrorException(ErrorStatus(0x444, 1));
    auto* high = new CErrorException(ErrorStatus(0x444, 2));
    low->ErrorAlert(nullptr, 0);                        // below the alert level 8: no alert
    high->ErrorAlert(nullptr, kAlertBare);              // at or above: shown
    low->ErrorAlert(nullptr, kAlertQuiet | kAlertBare); // quiet alerts ignore the level
    // A cancellation poses no alert, which is why only two are counted below.
    gCancelException.ErrorAlert(nullptr, 0);
    ASSERT_EQ(app->alerts.size(), 2u);
    EXPECT_EQ(app->alerts[0], (std::pair<uint32_t, std::string>{kAlertError, "high"}));
    EXPECT_EQ(app->alerts[1].second, "low");
    EXPECT_EQ(app->WhyException(), high); // the quiet alert left the why-information alone
    app->Release();
    EXPECT_EQ(gApplication, nullptr);
    EXPECT_EQ(RunningApplication(), nullptr);
    // The test's own reference keeps this exception usable after the application has released the
    // one it held as why-information.
    high->ErrorAlert(nullptr, kAlertBare); // no application: nobody to tell
    low->Release();
    high->Release();
}

TEST_F(ApplicationTest, PostedNoticesWaitInTheApplicationsQueue) {
    auto* watched = new CObject;
    auto* watcher = new CChangeWatcher;
    watched->AddObserver(watcher);
    // This notice is lost, not saved for an application created later: only 0x2222 is delivered
    // below.
    watched->Changed(0x1111, true); // no application: nowhere to post
    auto* app = new CApplication;
    watched->Changed(0x2222, true);
    // Passing true queues the notice, so the watcher hears nothing before the delivery.
    EXPECT_TRUE(watcher->changes.empty());
    EXPECT_EQ(app->DeliverNotifications(), 1);
    EXPECT_EQ(watcher->changes, std::vector<uint32_t>{0x2222});
    // A receiver that goes takes its queued notices with it.
    watched->Changed(0x3333, true);
    watched->RemoveObserver(watcher);
    watcher->Release();
    EXPECT_EQ(app->DeliverNotifications(), 0);
    watched->Release();
    app->Release();
}

TEST_F(ApplicationTest, ANotificationPostedTwiceArrivesOnceAndRemovalMatchesBothEnds) {
    auto* app = new CApplication;
    auto* sender = new CObject;
    auto* other = new CObject;
    auto* watcher = new CChangeWatcher;
    // Builds a change notice whose second argument is the sender, the end that RemoveNotis matches
    // first.
    auto notice = [](CObject* from, uint32_t change) {
        return TMessage(kMsgChanged, from, 0, 1, kElemDirectObject, kEncode32, kTypeTag, change);
    };
    TMessage first = notice(sender, 0x1111);
    app->PostNotification(&first, watcher);
    // A separate message with the same content, so the duplicate has to be recognised by sender,
    // receiver and change and not by the message's address.
    TMessage again = notice(sender, 0x1111);
    app->PostNotification(&again, watcher);
    TMessage fromOther = notice(other, 0x2222);
    app->PostNotification(&fromOther, watcher);
    TMessage third = notice(sender, 0x3333);
    app->PostNotification(&third, watcher);
    // Only what the sender sent to that receiver goes.
    app->RemoveNotis(sender, other);
    // Four were posted and the repeated 0x1111 was merged, which leaves three in posting order.
    // The removal above matched none, as other is a sender here and never the receiver.
    EXPECT_EQ(app->DeliverNotifications(), 3);
    EXPECT_EQ(watcher->changes, (std::vector<uint32_t>{0x1111, 0x2222, 0x3333}));
    watcher->changes.clear();
    app->PostNotification(&first, watcher);
    app->PostNotification(&fromOther, watcher);
    // A null receiver matches every receiver, so 0x1111 goes while the notice from the other
    // sender stays.
    app->RemoveNotis(sender, nullptr);
    // A sender that died takes its notification with it.
    app->PostNotification(&third, watcher);
    sender->Release();
    // Of the three posted, 0x1111 was removed by sender and 0x3333 went with the sender's death,
    // leaving 0x2222.
    EXPECT_EQ(app->DeliverNotifications(), 1);
    EXPECT_EQ(watcher->changes, std::vector<uint32_t>{0x2222});
    watcher->Release();
    other->Release();
    app->Release();
}

TEST_F(ApplicationTest, TheApplicationKeepsTheLastModifierState) {
    // The state is static and outlives the test, so it is saved here and put back at the end.
    const uint8_t before = CApplication::sModifiers;
    SetHostModifierKeys(kModifierAlt | kModifierCapsLock);
    EXPECT_EQ(VHModifierState(), 0x05);
    EXPECT_EQ(CApplication::sModifiers, 0x05);
    SetHostModifierKeys(0);
    CApplication::sModifiers = before;
}

} // namespace

namespace {

// A property provider that counts its references.
struct TCountedProvider : IVLProperty {
    // Starts at one for the test's own reference; anything above that is held by the application.
    int32_t count = 1;
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return ++count; }
    // Only counts and never deletes, because the providers are local variables of the test.
    int32_t Release() override { return --count; }
    int32_t GetProperty(uint32_t, TValue*, const TValue*, bool) override { return 0; }
    int32_t SetProperty(uint32_t, const TValue*, const TValue*) override { return 0; }
};

} // namespace

TEST_F(ApplicationTest, PropertyLookupsHoldTheirProvidersUntilRemoved) {
    TCountedProvider first, second;
    auto* app = new CApplication;
    int32_t a = app->RegisterPropertyLookup(0x35001A, &first);
    int32_t b = app->RegisterPropertyLookup(0x35001A, &second);
    int32_t c = app->RegisterPropertyLookup(0x35004A, &second);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_EQ(first.count, 2);
    // One reference for each registration, not for each provider: the test's own plus the two tags
    // give 3.
    EXPECT_EQ(second.count, 3);
    // While both are registered for the tag, the earlier one answers; the later one takes over
    // once the first is removed.
    EXPECT_EQ(app->PropertyProvider(0x35001A), &first);
    app->UnRegisterPropertyLookup(a);
    // If the repeated call acted, the count would fall to 0 or the second provider would be lost.
    app->UnRegisterPropertyLookup(a); // a second time does nothing
    EXPECT_EQ(first.count, 1);
    EXPECT_EQ(app->PropertyProvider(0x35001A), &second);
    EXPECT_EQ(app->PropertyProvider(0x123), nullptr);
    TValue v;
    EXPECT_EQ(app->SetPropertyPreference(0x35001A, &v), kStatusNoPreferences);
    app->Release(); // lets the remaining registrations go
    EXPECT_EQ(second.count, 1);
}

namespace {

TEST_F(ApplicationTest, TheLatestObjectRegisteredResponsibleForATagAnswersAndNoChangeIsTold) {
    auto* app = new CApplication;
    auto* watcher = new CChangeWatcher;
    app->AddObserver(watcher);
    auto* first = new CObject;
    auto* second = new CObject;
    EXPECT_EQ(app->ObjectResp(0x1AD840), nullptr);
    app->RegObjectResp(0x1AD840, first);
    app->RegObjectResp(0x1A1040, first);
    app->RegObjectResp(0x1AD840, second);
    EXPECT_EQ(app->ObjectResp(0x1AD840), second);
    EXPECT_EQ(app->ObjectResp(0x1A1040), first);
    app->UnRegObjectResp(0x1AD840);
    // The second registration replaced the first and was not stacked on it, so removing it leaves
    // no object for the tag.
    EXPECT_EQ(app->ObjectResp(0x1AD840), nullptr);
    EXPECT_EQ(app->ObjectResp(0x1A1040), first);
    EXPECT_EQ(app->RegisteredObject(0x1A1040), nullptr) << "a registry of its own";
    EXPECT_TRUE(watcher->changes.empty());
    app->RemoveObserver(watcher);
    // The casts give the list a single element type, and the application is released last.
    for (CObject* o : {static_cast<CObject*>(watcher), first, second, static_cast<CObject*>(app)})
        o->Release();
}

} // namespace
