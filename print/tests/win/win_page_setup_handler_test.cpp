// The page-setup window's behaviour: made only with a window, idle without a print handler,
// holding one job while the window is shown, keeping the defaults the job does not know until
// the page setup is confirmed, and registered with the application while it lives.
#include "print/tests/win/win_print_fixture.h"

#include "core/collections/default_value.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "runtime/application/application.h"
#include "runtime/hooks/application_files.h"
#include "print/win/win_page_setup_handler.h"
#include "ui/views/windows/window.h"

#include <algorithm>

namespace {

constexpr uint32_t kPropNobodyKnows = 0x7712A0A;

int32_t HandlerErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (CException* e) {
        const int32_t code =
            e->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(e)->ErrorCode() : -1;
        e->Release();
        return code;
    }
    return 0;
}

class WinPageSetupHandlerTest : public WinPrintTest {
protected:
    void SetUp() override {
        WinPrintTest::SetUp();
        before = gApplication;
        if (!gApplication) application = new CApplication;
        window = new CWindow(nullptr, 0);
        window->SetTarget(handler, nullptr);
    }
    void TearDown() override {
        if (setup && setup->PrintHandler()) setup->ViewShown(false);
        setup = nullptr;
        if (window) window->Release();
        window = nullptr;
        if (application) application->Release();
        WinPrintTest::TearDown();
    }
    // A handler joined to the window; the window's aggregate keeps it.
    CWinPageSetupHandler* MakeHandler() {
        setup = new CWinPageSetupHandler(nullptr, window);
        setup->Release(); // the creation reference counts on the aggregate
        return setup;
    }
    int32_t Written(uint32_t tag) const {
        return static_cast<int32_t>(
            std::count(handler->written.begin(), handler->written.end(), tag));
    }

    CApplication* before = nullptr;
    CApplication* application = nullptr;
    CWindow* window = nullptr;
    CWinPageSetupHandler* setup = nullptr;
};

TEST_F(WinPageSetupHandlerTest, AHandlerIsMadeOnlyWithAWindow) {
    TempRef<CObject> plain(new CObject);
    TempRef<CObject> other(new CObject);
    EXPECT_EQ(HandlerErrorOf([&] { new CWinPageSetupHandler(plain.Get(), other.Get()); }),
              kStatusMissing);
    // Either argument may be the window.
    auto* made = new CWinPageSetupHandler(window, plain.Get());
    EXPECT_EQ(made->Window(), window);
    made->Release();
}

TEST_F(WinPageSetupHandlerTest, TheHandlerIsRegisteredWhileItLives) {
    CWinPageSetupHandler* made = MakeHandler();
    ASSERT_TRUE(gApplication);
    EXPECT_EQ(gApplication->RegisteredObject(kPageSetupHandlerKey), made);
    // The window tells it it is shown through its aggregate.
    TempRef<Sorvex::IViewNotification> told;
    told.Attach(static_cast<Sorvex::IViewNotification*>(
        window->AcquireInterface(Sorvex::IID_IViewNotification)));
    ASSERT_TRUE(told);
    told.Clear();
    setup = nullptr;
    window->Release();
    window = nullptr;
    EXPECT_EQ(gApplication->RegisteredObject(kPageSetupHandlerKey), nullptr);
}

TEST_F(WinPageSetupHandlerTest, ATargetWithoutAPrintHandlerLeavesTheHandlerIdle) {
    TempRef<CObject> plain(new CObject);
    window->SetTarget(plain.Get(), nullptr);
    CWinPageSetupHandler* made = MakeHandler();
    made->ViewShown(true);
    EXPECT_EQ(made->PrintHandler(), nullptr);
    TValue answer;
    for (const uint32_t tag : {kPropPageSetupNoValue, kPropScale, kPropCopies})
        EXPECT_EQ(made->GetProperty(tag, &answer, nullptr, false), kStatusRefused) << tag;
}

TEST_F(WinPageSetupHandlerTest, ShownTheWindowHoldsOneJobForThePrintHandler) {
    CWinPageSetupHandler* made = MakeHandler();
    made->ViewShown(true);
    ASSERT_EQ(made->PrintHandler(), handler);
    CPrintJob* first = made->Job();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->IsA(kCWinPrintJobClassTag));
    made->ViewShown(true);
    EXPECT_EQ(made->Job(), first); // no second job
    // Answered with nothing while a handler is held.
    TValue answer;
    EXPECT_EQ(made->GetProperty(kPropPageSetupNoValue, &answer, nullptr, false), 0);
    EXPECT_TRUE(answer.IsEmpty());
    // The job's page setup reads through the handler.
    TValue scale;
    EXPECT_GE(made->GetProperty(kPropScale, &scale, nullptr, false), 0);
    EXPECT_FALSE(scale.IsEmpty());
    made->ViewShown(false);
    EXPECT_EQ(made->PrintHandler(), nullptr);
    EXPECT_EQ(made->Job(), nullptr);
}

TEST_F(WinPageSetupHandlerTest, ADefaultTheJobDoesNotKnowWaitsForTheConfirmation) {
    TDefaultValue known(kPropNobodyKnows, kTypeInt32, 7, 0, &gPrintDefaults);
    CWinPageSetupHandler* made = MakeHandler();
    made->ViewShown(true);
    const TValue value(kTypeInt32, 42u);
    EXPECT_EQ(made->SetProperty(kPropNobodyKnows, &value, nullptr), kStatusPendingDefault);
    EXPECT_EQ(made->PendingDefaults().ElementCount(), 1);
    // The handler (asked first, and through the job) refused it.
    const int32_t asked = Written(kPropNobodyKnows);
    EXPECT_GE(asked, 1);
    // Read back from the pending defaults.
    TValue answer;
    EXPECT_EQ(made->GetProperty(kPropNobodyKnows, &answer, nullptr, false), 0);
    EXPECT_EQ(answer.GetInt32(), 42);
    TempRef<TMessage> ok;
    ok.Attach(new TMessage(kMsgDialogOK, nullptr));
    EXPECT_EQ(made->Message(ok.Get()), 0);
    EXPECT_EQ(Written(kPropNobodyKnows), asked + 1); // handed over with the confirmation
    EXPECT_EQ(made->PrintHandler(), nullptr);
    // A tag that is no print default is the handler's own property.
    const TValue other(kTypeInt32, 1u);
    made->ViewShown(true);
    EXPECT_EQ(made->SetProperty(0x7712B0A, &other, nullptr), kStatusRefused);
}

} // namespace
