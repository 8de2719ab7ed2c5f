// Delivery of messages by the application: to the receiver, a global handler, the objects the
// target token names or the default target; the recorder; the targets found by kind.
#include "core/kernel/application_hooks.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/application/application.h"
#include "runtime/hooks/event_hooks.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/tests/change_watcher.h"

#include <utility>
#include <vector>

namespace {

constexpr uint32_t kMsgServe = 0x71084;
constexpr uint32_t kMsgGlobal = 0x71094;
constexpr int32_t kStatusServeFailed = static_cast<int32_t>(0x80F02018);

// The receivers served, in order, with the flags their message carried, and the receiver the
// message named when each was served.
std::vector<std::pair<CObject*, uint16_t>> gServed;
std::vector<CObject*> gAddressed;

// An actor that serves kMsgServe: it appends its reply to the reply element when there is one,
// or fails when told to.
class CServingActor : public CActor {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t at = RegisterMessageMethod(&sClass, kMsgServe, &Serve);
        AddParameter(&sClass, at, kParamResult, 0x10, kParamOptional, sizeof(void*), 0);
    }
    TClass* Class() const override { return &sClass; }

    explicit CServingActor(int32_t reply_ = 0, CActor* next = nullptr)
        : CActor(nullptr, next), reply(reply_) {}
    static uintptr_t Serve(CObject* self, TMessage* message, TValue* result) {
        auto* actor = static_cast<CServingActor*>(self);
        gServed.emplace_back(self, message->MessageFlags());
        gAddressed.push_back(message->Receiver());
        if (actor->fails) return static_cast<uint32_t>(kStatusServeFailed);
        if (result) result->AddToList(kTypeInt32, static_cast<uint32_t>(actor->reply), false);
        return 0;
    }
    int32_t reply;
    bool fails = false;
};
TClass CServingActor::sClass(ClassId(0xF3201), kCActorClassTag, 0, &CServingActor::RegisterClass);

// A plain actor that does not handle kMsgServe.
class CDeafActor : public CActor {
public:
    using CActor::CActor;
};

// The recorder's calls: phase and receiver.
std::vector<std::pair<int, CObject*>> gRecorded;
void Record(int phase, TMessage*, CObject* receiver) {
    gRecorded.emplace_back(phase, receiver);
}

int gGlobalCalls = 0;
void GlobalHandler(TMessage*, uint32_t) {
    ++gGlobalCalls;
}
const TMsgReg sGlobalRegistration(kMsgGlobal, &GlobalHandler);

// The windows the test makes the desktop answer.
class TTestDesktopTargets final : public IDesktopTargets {
public:
    CObject* FrontWindow() override { return nullptr; }
    CObject* ModelessFrontWindow() override { return modeless; }
    CObject* ModelessTargetWindow() override { return modeless; }
    CObject* ModalWindow() override { return modal; }
    CObject* FrontDocumentWindow() override { return nullptr; }
    CObject* WindowOf(CObject*) override { return nullptr; }
    bool IsDocumentWindow(CObject*) override { return false; }
    bool WindowMilieu(CObject*, uint32_t*) override { return false; }
    CObject* modal = nullptr;
    CObject* modeless = nullptr;
};

class DeliveryTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        app = new CApplication;
        gServed.clear();
        gAddressed.clear();
        gRecorded.clear();
        previousTargets = gDesktopTargets;
        gDesktopTargets = &desktopTargets;
        previousDesktop = gDesktop;
    }
    void TearDown() override {
        gDesktop = previousDesktop;
        gDesktopTargets = previousTargets;
        gTempSelTargeteer.ClearTargetPiece(true);
        gSelTargeteer.ClearTargetPiece(true);
        gTargetWndTargeteer.ClearTargetPiece(true);
        app->Release();
        KernelTest::TearDown();
    }

    // Delivers the message; a thrown error becomes its code (0 otherwise).
    int32_t Dispatch(TMessage* message, CObject* receiver, TMessageRecorder recorder = nullptr) {
        try {
            app->DispatchMessage(message, receiver, recorder);
            return 0;
        } catch (CException* x) {
            const int32_t code = x->IsA(kCErrorExceptionClassTag)
                                     ? static_cast<CErrorException*>(x)->ErrorCode()
                                     : -1;
            x->Release();
            return code;
        }
    }

    CApplication* app = nullptr;
    TTestDesktopTargets desktopTargets;
    IDesktopTargets* previousTargets = nullptr;
    CObject* previousDesktop = nullptr;
};

TEST_F(DeliveryTest, TheExplicitTargetWinsOverTheDirectObject) {
    auto* explicitTarget = new CServingActor;
    auto* direct = new CServingActor;
    const TToken first(explicitTarget, nullptr);
    const TToken second(direct, nullptr);
    TMessage m(kMsgServe, nullptr);
    m.SetElement(kElemTargetToken, const_cast<TToken*>(&first), true);
    m.SetElement(kElemDirectObject, const_cast<TToken*>(&second), true);
    EXPECT_EQ(Dispatch(&m, nullptr), 0);
    ASSERT_EQ(gServed.size(), 1u);
    EXPECT_EQ(gServed[0].first, explicitTarget);
    direct->Release();
    explicitTarget->Release();
}

TEST_F(DeliveryTest, ATokenListGivesEachReplyInOrder) {
    CServingActor* actors[3] = {new CServingActor(1), new CServingActor(1), new CServingActor(2)};
    TToken list;
    for (CServingActor* a : actors)
        list.AddTokenToList(a, nullptr, true, false);
    TMessage m(kMsgServe, nullptr);
    m.SetElement(kElemDirectObject, &list, true);
    TValue empty;
    m.SetElement(kParamResult, &empty, true);
    EXPECT_EQ(Dispatch(&m, nullptr), 0);
    ASSERT_EQ(gServed.size(), 3u);
    ASSERT_EQ(gAddressed.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(gServed[i].first, actors[i]);
        EXPECT_EQ(gAddressed[i], actors[i]) << "each token's object is the receiver it sees";
    }
    TValue* reply = m.LookupParameter(kParamResult);
    ASSERT_NE(reply, nullptr);
    ASSERT_EQ(TValueList::CountOf(reply), 3); // the equal replies are both kept
    const int32_t expected[] = {1, 1, 2};
    for (int i = 0; i < 3; ++i) {
        TValue* element = static_cast<TValueList*>(reply)->NthElement(i + 1);
        EXPECT_EQ(element->GetInt32(), expected[i]);
        element->Release();
    }
    reply->Release();
    // The direct object is the list again.
    TValue* direct = m.LookupParameter(kElemDirectObject);
    EXPECT_TRUE(TToken::IsTokenList(direct));
    direct->Release();

    // The first failure ends the walk; the direct object names the failing receiver.
    gServed.clear();
    actors[1]->fails = true;
    TMessage again(kMsgServe, nullptr);
    again.SetElement(kElemDirectObject, &list, true);
    EXPECT_EQ(Dispatch(&again, nullptr), kStatusServeFailed);
    EXPECT_EQ(gServed.size(), 2u);
    TValue* failing = again.LookupParameter(kElemDirectObject);
    EXPECT_EQ(**static_cast<TToken*>(failing), actors[1]);
    failing->Release();
    for (CServingActor* a : actors)
        a->Release();
}

TEST_F(DeliveryTest, NoTargetReachesTheDefaultTargetWhichPassesOn) {
    // The default target: the desktop when there is no temporary selection or window; it does
    // not handle the message, which passes on to its next actor.
    auto* handler = new CServingActor;
    auto* desktop = new CDeafActor(nullptr, handler);
    gDesktop = desktop;
    EXPECT_EQ(DefaultTarget(), desktop);
    TMessage m(kMsgServe, nullptr);
    EXPECT_EQ(Dispatch(&m, nullptr), 0);
    ASSERT_EQ(gServed.size(), 1u);
    EXPECT_EQ(gServed[0].first, handler);
    EXPECT_TRUE(gServed[0].second & kMsgFlagPassOn);
    // The order of the default targets.
    auto* modeless = new CServingActor;
    auto* modal = new CServingActor;
    auto* selection = new CServingActor;
    desktopTargets.modeless = modeless;
    EXPECT_EQ(DefaultTarget(), modeless);
    desktopTargets.modal = modal;
    EXPECT_EQ(DefaultTarget(), modal);
    gTempSelTargeteer.SetTargetPiece(selection, nullptr);
    EXPECT_EQ(DefaultTarget(), selection);
    EXPECT_EQ(app->LookupTargeteer(kTargetDefault), selection);
    gTempSelTargeteer.ClearTargetPiece(true);
    desktopTargets = TTestDesktopTargets{};
    for (CObject* o : {static_cast<CObject*>(selection), static_cast<CObject*>(modal),
                       static_cast<CObject*>(modeless), static_cast<CObject*>(desktop),
                       static_cast<CObject*>(handler)})
        o->Release();
}

TEST_F(DeliveryTest, AMessageNobodyHandlesIsNoError) {
    // Not handled is the sender's answer, never an error alert: to a receiver, to a target
    // token, to a list of them and to the default target.
    auto* deaf = new CDeafActor;
    auto* serving = new CServingActor;
    TMessage direct(kMsgServe, nullptr);
    EXPECT_EQ(Dispatch(&direct, deaf), 0);
    const TToken one(deaf, nullptr);
    TMessage toToken(kMsgServe, nullptr);
    toToken.SetElement(kElemDirectObject, const_cast<TToken*>(&one), true);
    EXPECT_EQ(Dispatch(&toToken, nullptr), 0);
    TToken list;
    list.AddTokenToList(deaf, nullptr, true, false);
    list.AddTokenToList(serving, nullptr, true, false);
    TMessage toList(kMsgServe, nullptr);
    toList.SetElement(kElemDirectObject, &list, true);
    EXPECT_EQ(Dispatch(&toList, nullptr), 0);
    ASSERT_EQ(gServed.size(), 1u) << "the list goes on past the token that did not handle it";
    EXPECT_EQ(gServed[0].first, serving);
    gDesktop = deaf;
    TMessage toDefault(kMsgServe, nullptr);
    EXPECT_EQ(Dispatch(&toDefault, nullptr), 0);
    // A handler's own failure is still thrown.
    serving->fails = true;
    TMessage failing(kMsgServe, nullptr);
    EXPECT_EQ(Dispatch(&failing, serving), kStatusServeFailed);
    serving->Release();
    deaf->Release();
}

TEST_F(DeliveryTest, TheRecorderHearsBeforeAndAfterWhenAsked) {
    auto* receiver = new CServingActor;
    struct TCase {
        CObject* receiver;
        uint32_t tag;
        uint16_t flags;
        std::vector<std::pair<int, CObject*>> recorded;
    };
    const TCase cases[] = {
        {receiver, kMsgServe, kMsgFlagObserveAfter, {{1, receiver}, {0, receiver}}},
        {receiver, kMsgServe, 0, {{1, receiver}}},
        {nullptr, kMsgGlobal, kMsgFlagObserveAfter, {{1, nullptr}, {0, nullptr}}},
    };
    for (const TCase& c : cases) {
        gRecorded.clear();
        TMessage m(c.tag, nullptr, c.flags);
        EXPECT_EQ(Dispatch(&m, c.receiver, &Record), 0);
        EXPECT_EQ(gRecorded, c.recorded);
    }
    EXPECT_EQ(gGlobalCalls, 1);
    // A failing receiver: its error is thrown before the recorder hears again.
    receiver->fails = true;
    gRecorded.clear();
    TMessage m(kMsgServe, nullptr, kMsgFlagObserveAfter);
    EXPECT_EQ(Dispatch(&m, receiver, &Record), kStatusServeFailed);
    EXPECT_EQ(gRecorded.size(), 1u);
    receiver->Release();
}

TEST_F(DeliveryTest, TheRecordingObserverHearsWhenRecordingStartsAndStops) {
    auto* observer = new CChangeWatcher;
    CApplication::SetRecordingObserver(observer);
    EXPECT_EQ(app->SetRecorder(&Record), nullptr);
    EXPECT_EQ(app->SetRecorder(&Record), &Record);
    EXPECT_EQ(app->SetRecorder(nullptr), &Record);
    EXPECT_EQ(observer->changes,
              (std::vector<uint32_t>{kNoticeRecordingStarted, kNoticeRecordingStopped,
                                     kNoticeRecordingStarted, kNoticeRecordingStopped}));
    CApplication::SetRecordingObserver(nullptr);
    observer->Release();
}

// A behaviour of the print-handler class, as windows carry one.
class CTestPrintHandler : public CBehavior {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
};
TClass CTestPrintHandler::sClass(kCPrintHandlerClassTag, kCBehaviorClassTag, 0,
                                 &CTestPrintHandler::RegisterClass);

TEST_F(DeliveryTest, TargetKindsNameTheirObjects) {
    EXPECT_EQ(app->LookupTargeteer(kTargetPrintHandler), nullptr); // no modeless target window
    auto* window = new CDeafActor;
    desktopTargets.modeless = window;
    EXPECT_EQ(app->LookupTargeteer(kTargetPrintHandler), nullptr); // a window without one
    auto* printHandler = new CTestPrintHandler;
    printHandler->AddTo(window);
    EXPECT_EQ(app->LookupTargeteer(kTargetPrintHandler), printHandler);
    EXPECT_EQ(app->LookupTargeteer(kTargetModelessTargetWindow), window);
    EXPECT_EQ(app->LookupTargeteer(kTargetModalWindow), nullptr);

    auto* selection = new CDeafActor;
    gSelTargeteer.SetTargetPiece(selection, nullptr);
    const std::pair<uint32_t, CObject*> kinds[] = {
        {kTargetApplication, app},
        {kTargetSelTargeteer, &gSelTargeteer},
        {kTargetSelection, selection},
        {kTargetTempSelTargeteer, &gTempSelTargeteer},
        {kTargetMainTargetTargeteer, &gMainTargetTargeteer},
        {kTargetScrollerTargeteer, &gScrollerTargeteer},
        {0x5557A, nullptr},
    };
    for (const auto& [kind, object] : kinds)
        EXPECT_EQ(app->LookupTargeteer(kind), object) << std::hex << kind;
    // Other kinds: the application's registered objects.
    app->RegisterObject(0x5557A, selection);
    EXPECT_EQ(app->LookupTargeteer(0x5557A), selection);
    // A target kind as a value converts to its object.
    const TValue kind(kTypeTargeteerTag, 0x5557A);
    TValue* object = kind.Convert(kCObjectClassTag);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->ObjectPayload(), selection);
    object->Release();
    app->UnRegisterObject(0x5557A);
    EXPECT_EQ(app->LookupTargeteer(0x5557A), nullptr);
    // Kinds whose objects come with later parts of the program (the properties and document
    // preferences, the target-document targeteer, the two scrolling holders) are found among
    // the registered objects until then, and are null without one.
    for (const uint32_t kind : {0x67037u, 0x670A7u, 0x67842u, 0xFD81Au, 0xFD82Au}) {
        EXPECT_EQ(app->LookupTargeteer(kind), nullptr) << std::hex << kind;
        app->RegisterObject(kind, selection);
        EXPECT_EQ(app->LookupTargeteer(kind), selection) << std::hex << kind;
        app->UnRegisterObject(kind);
    }

    gSelTargeteer.ClearTargetPiece(true);
    desktopTargets.modeless = nullptr;
    printHandler->Remove();
    printHandler->Release();
    selection->Release();
    window->Release();
}

} // namespace
