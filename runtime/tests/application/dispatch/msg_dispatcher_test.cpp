#include "runtime/application/dispatch/msg_dispatcher.h"

#include "core/kernel/document_access.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "host/alerts/alert_log.h"
#include "host/messages/message_numbers.h"
#include "host/window/window_calls.h"
#include "runtime/application/dispatch/event_dispatcher.h"
#include "runtime/application/threads/signal.h"
#include "runtime/tests/dispatch_fixture.h"

#include <optional>
#include <vector>

namespace {

constexpr uint32_t kMsgProbe = 0x71F04;
constexpr uint32_t kMsgMake = 0x71F14;
constexpr uint32_t kMsgUse = 0x71F24;
constexpr uint32_t kMsgWhere = 0x71F34;
constexpr uint32_t kParamLabel = 0x71F17;
constexpr int32_t kStatusProbeFailed = ErrorStatus(0x71F, 9);

struct TSeen {
    int label;
    int16_t undoGroup;
    bool operator==(const TSeen&) const = default;
};

// Records each message with the undo group it ran in; fails when told to.
class CProbe : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t p = RegisterMethod(&sClass, kMsgProbe, &Probe);
        AddParameter(&sClass, p, kParamLabel, kTypeInt32, kParamOptional, 4, 0);
    }
    TClass* Class() const override { return &sClass; }
    explicit CProbe(const CObject* owner = nullptr) : CObject(owner) {}
    static uintptr_t Probe(CObject* self, uintptr_t label) {
        auto* p = static_cast<CProbe*>(self);
        CUIThread* t = CUIThread::Current();
        p->seen.push_back({static_cast<int>(label), t ? t->UndoGroupId() : int16_t(-1)});
        if (p->failAt == static_cast<int>(label)) ThrowError(kStatusProbeFailed);
        return 0;
    }
    std::vector<TSeen> seen;
    int failAt = -1;
};
TClass CProbe::sClass(ClassId(0xF3600), kCObjectClassTag, 0, &CProbe::RegisterClass);

// Keeps the failure notices it is sent.
class CReplyTo : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t p = RegisterMethod(&sClass, kMsgChanged, &Changed);
        AddParameter(&sClass, p, kParamChange, 0x10, kParamOptional, 4, 0);
        AddParameter(&sClass, p, kParamFailure, 0x10, kParamOptional, 4, 0);
        AddParameter(&sClass, p, kParamFailedMessage, 0x10, kParamOptional, 4, 0);
    }
    TClass* Class() const override { return &sClass; }
    static uintptr_t Changed(CObject* self, uintptr_t change, uintptr_t failure,
                             uintptr_t message) {
        auto* r = static_cast<CReplyTo*>(self);
        auto* c = reinterpret_cast<TValue*>(change);
        r->changes.push_back(c ? c->GetTag() : 0);
        auto* f = reinterpret_cast<TValue*>(failure);
        CObject* x = f ? f->ObjectPayload() : nullptr;
        r->statuses.push_back(x && x->IsA(kCErrorExceptionClassTag)
                                  ? static_cast<CErrorException*>(x)->ErrorCode()
                                  : 0);
        r->withMessage.push_back(message != 0);
        return 0;
    }
    std::vector<uint32_t> changes;
    std::vector<int32_t> statuses;
    std::vector<bool> withMessage;
};
TClass CReplyTo::sClass(ClassId(0xF3601), kCObjectClassTag, 0, &CReplyTo::RegisterClass);

// Global handlers: one makes a result, one uses the previous result, one tells where it ran.
int gMade = 0;
std::vector<int32_t> gUsed;
std::vector<bool> gOnMain;
void Make(TMessage* m, uint32_t) {
    TValue v(kTypeInt32, static_cast<uintptr_t>(++gMade * 10));
    m->SetElement(kParamResult, &v, true);
}
void Use(TMessage* m, uint32_t) {
    TValue* v = m->LookupParameter(kElemDirectObject);
    gUsed.push_back(v ? v->GetInt32() : -1);
    if (v) v->Release();
}
void Where(TMessage*, uint32_t) {
    gOnMain.push_back(gLoom && gLoom->ThisThread() == gLoom->MainThread());
}
TMsgReg sMake(kMsgMake, &Make);
TMsgReg sUse(kMsgUse, &Use);
TMsgReg sWhere(kMsgWhere, &Where);

TMessage* Probe(int label) {
    return new TMessage(kMsgProbe, nullptr, 0, 1, kParamLabel, kEncode32, kTypeInt32,
                        static_cast<uint32_t>(label));
}

using MsgDispatcherTest = DispatchTest;

TEST_F(MsgDispatcherTest, PostsBeforeStartRunAfterItInOrderWithTheFrontFlagFirst) {
    auto* probe = new CProbe;
    Post(Probe(1), probe, nullptr, 0);
    Post(Probe(2), probe, nullptr, 0);
    Post(Probe(3), probe, nullptr, kPostAtFront);
    for (int i = 0; i < 10; ++i)
        loom->YieldThread();
    EXPECT_TRUE(probe->seen.empty()); // not started: the posts wait
    EXPECT_EQ(dispatcher->MainQueue()->Count(), 3);
    dispatcher->Start();
    ASSERT_TRUE(Settle());
    ASSERT_EQ(probe->seen.size(), 3u);
    EXPECT_EQ(probe->seen[0].label, 3);
    EXPECT_EQ(probe->seen[1].label, 1);
    EXPECT_EQ(probe->seen[2].label, 2);
    probe->Release();
}

TEST_F(MsgDispatcherTest, EachMessageRunsInItsOwnUndoGroupAndTheIdsWrap) {
    main->SetUndoGroupCounter(32766);
    dispatcher->Start();
    auto* probe = new CProbe;
    for (int i = 1; i <= 3; ++i)
        Post(Probe(i), probe, nullptr, 0);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(probe->seen, (std::vector<TSeen>{{1, 32767}, {2, 1}, {3, 2}}));
    // Between the messages the user thread is in no group.
    CUserThread* idle = dispatcher->IdleThread();
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->UndoGroupId(), 0);
    EXPECT_EQ(idle->GroupDepth(), 0);
    probe->Release();
}

TEST_F(MsgDispatcherTest, AnUndoGroupBindsItsPostsWhileAnotherThreadsScopeWaits) {
    dispatcher->Start();
    auto* probe = new CProbe;
    bool otherPosted = false;
    CTestThread* other = nullptr;
    {
        TUndoGroup group;
        Post(Probe(1), probe, nullptr, 0);
        other = new CTestThread(loom, 0, [&](CTestThread*) {
            TUndoGroup second; // waits for the first scope to end
            Post(Probe(3), probe, nullptr, 0);
            otherPosted = true;
        });
        for (int i = 0; i < 20; ++i)
            loom->YieldThread();
        EXPECT_FALSE(otherPosted);
        Post(Probe(2), probe, nullptr, 0);
    }
    while (other->Pending())
        main->Wait(other, kWaitUninterruptible);
    other->Release();
    ASSERT_TRUE(Settle());
    ASSERT_EQ(probe->seen.size(), 3u);
    EXPECT_EQ(probe->seen[0].label, 1);
    EXPECT_EQ(probe->seen[1].label, 2);
    EXPECT_EQ(probe->seen[2].label, 3);
    EXPECT_EQ(probe->seen[0].undoGroup, probe->seen[1].undoGroup);
    EXPECT_NE(probe->seen[1].undoGroup, probe->seen[2].undoGroup);
    probe->Release();
}

TEST_F(MsgDispatcherTest, ResultsChainAndATargetWithoutAResultIsDroppedSilently) {
    gMade = 0;
    gUsed.clear();
    Post(new TMessage(kMsgUse, nullptr), nullptr, nullptr, kPostTargetIsLastResult);
    Post(new TMessage(kMsgMake, nullptr), nullptr, nullptr, kPostReturnsResult);
    Post(new TMessage(kMsgUse, nullptr), nullptr, nullptr, kPostTargetIsLastResult);
    Post(new TMessage(kMsgUse, nullptr), nullptr, nullptr, kPostTargetIsLastResult);
    dispatcher->Start();
    ASSERT_TRUE(Settle());
    // The first use had no result before it; the third finds the result cleared by the second.
    EXPECT_EQ(gUsed, (std::vector<int32_t>{10}));
    EXPECT_EQ(app->WhyException(), nullptr); // nothing was reported
}

TEST_F(MsgDispatcherTest, AMainThreadMessageRunsThereAndKeepsTheResult) {
    gMade = 0;
    gUsed.clear();
    gOnMain.clear();
    dispatcher->Start();
    Post(new TMessage(kMsgMake, nullptr), nullptr, nullptr, kPostReturnsResult);
    Post(new TMessage(kMsgWhere, nullptr), nullptr, nullptr, kPostOnMainThread);
    Post(new TMessage(kMsgUse, nullptr), nullptr, nullptr, kPostTargetIsLastResult);
    Post(new TMessage(kMsgWhere, nullptr), nullptr, nullptr, 0);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(gOnMain, (std::vector<bool>{true, false}));
    EXPECT_EQ(gUsed, (std::vector<int32_t>{10}));
}

TEST_F(MsgDispatcherTest, SynchronousMessagesRunBeforeThePostReturns) {
    dispatcher->Start();
    auto* probe = new CProbe;
    {
        TSynchMessages synch(false);
        EXPECT_EQ(main->GroupDepth(), 1);
        Post(Probe(1), probe, nullptr, 0);
        EXPECT_EQ(probe->seen.size(), 1u);
        // A failure goes to the poster.
        probe->failAt = 2;
        EXPECT_ERROR_STATUS(Post(Probe(2), probe, nullptr, 0), kStatusProbeFailed);
    }
    EXPECT_FALSE(main->Synchronuous());
    EXPECT_EQ(main->GroupDepth(), 0);
    EXPECT_EQ(dispatcher->MainQueue()->Count(), 0);
    probe->Release();
}

TEST_F(MsgDispatcherTest, AModalWindowRefusesMessagesUnlessTheyMayRunWhileModal) {
    hooks.modality = 1;
    dispatcher->Start();
    auto* probe = new CProbe;
    Post(Probe(1), probe, nullptr, 0);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(probe->seen.empty());
    CException* why = app->WhyException();
    ASSERT_NE(why, nullptr);
    ASSERT_TRUE(why->IsA(kCErrorExceptionClassTag));
    EXPECT_EQ(static_cast<uint32_t>(static_cast<CErrorException*>(why)->ErrorCode()), 0x80066818u);
    Post(Probe(2), probe, nullptr, kPostWhileModal);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(probe->seen.size(), 1u);
    probe->Release();
}

TEST_F(MsgDispatcherTest, ADeadReceiverIsSkippedSilently) {
    auto* probe = new CProbe;
    auto* witness = new CProbe;
    Post(Probe(1), probe, nullptr, 0);
    Post(Probe(2), witness, nullptr, 0);
    probe->Release(); // dies while its message waits
    dispatcher->Start();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(witness->seen.size(), 1u);
    EXPECT_EQ(app->WhyException(), nullptr);
    witness->Release();
}

TEST_F(MsgDispatcherTest, AFailureIsReportedToTheReplyToAndTheThreadGoesOn) {
    dispatcher->Start();
    auto* probe = new CProbe;
    auto* replyTo = new CReplyTo;
    probe->failAt = 1;
    Post(Probe(1), probe, replyTo, 0);
    Post(Probe(2), probe, replyTo, 0);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(probe->seen.size(), 2u);
    EXPECT_EQ(replyTo->changes, (std::vector<uint32_t>{kChangeMessageFailed}));
    EXPECT_EQ(replyTo->statuses, (std::vector<int32_t>{kStatusProbeFailed}));
    EXPECT_EQ(replyTo->withMessage, (std::vector<bool>{true}));
    ASSERT_NE(app->WhyException(), nullptr); // and the user was told
    probe->Release();
    replyTo->Release();
}

TEST_F(MsgDispatcherTest, AFinishedThreadParksAsTheIdleOneAndASecondEnds) {
    dispatcher->Start();
    for (int i = 0; i < 5000 && !dispatcher->IdleThread(); ++i)
        loom->YieldThread();
    CUserThread* first = dispatcher->IdleThread();
    ASSERT_NE(first, nullptr);
    // A second user thread that finds the first parked ends instead of parking.
    auto* second = new CUserThread(loom, dispatcher);
    while (second->HasHandle())
        loom->YieldThread();
    EXPECT_EQ(dispatcher->IdleThread(), first);
    second->Release();
}

bool gRequestStarted = false;
void AskUser(TMessage*, uint32_t) {
    gRequestStarted = true;
    CUIThread::Current()->RequestUser(0, 0);
}
constexpr uint32_t kMsgAskUser = 0x71F44;
TMsgReg sAskUser(kMsgAskUser, &AskUser);

TEST_F(MsgDispatcherTest, ARequestForTheUserFlashesUntilTheProgramComesToTheFront) {
    ClearHostAlertLog();
    gRequestStarted = false;
    app->SwitchSignal()->SetPending(true); // in the background
    dispatcher->Start();
    Post(new TMessage(kMsgAskUser, nullptr), nullptr, nullptr, 0);
    while (!gRequestStarted)
        loom->YieldThread();
    app->SwitchSignal()->Alert(); // to the front
    ASSERT_TRUE(Settle());
    std::vector<bool> flashes;
    for (const THostAlertEntry& e : HostAlertLog())
        if (e.kind == THostAlertKind::kFlash) flashes.push_back(e.flashOn);
    ASSERT_GE(flashes.size(), 2u);
    EXPECT_TRUE(flashes.front());
    EXPECT_FALSE(flashes.back());
    ClearHostAlertLog();
}

TEST_F(MsgDispatcherTest, TheCancelMessageReachesOnlyACancelableThread) {
    auto* t = new CUIThread(nullptr, 0); // in no loom: nothing is thrown into it
    TMessage cancel(kMsgCancelThread, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(t->Message(&cancel)), 0x80067028u);
    t->AbleCancel(true);
    TMessage query(kMsgCancelThread | kMsgQueryBit, nullptr);
    EXPECT_EQ(t->Message(&query), 0);
    EXPECT_EQ(t->Message(&cancel), 0);
    t->Release();
    // The main thread, not cancelable, refuses as well.
    EXPECT_EQ(static_cast<uint32_t>(main->Message(&cancel)), 0x80067028u);
}

// One object stands for a document, whose cluster's objects belong to it.
class XOneDocument final : public IDocumentAccess {
public:
    explicit XOneDocument(CObject* object) : document(object), previous(SetDocumentAccess(this)) {}
    ~XOneDocument() { SetDocumentAccess(previous); }
    CDocument* Document() const { return reinterpret_cast<CDocument*>(document); }
    CObject* AsObject(CDocument* d) override { return reinterpret_cast<CObject*>(d); }
    CDocument* AsDocument(CObject* object) override {
        return object == document ? Document() : nullptr;
    }
    void IncDirty(CDocument*) override {}
    void DecDirty(CDocument*) override {}
    void SetNitDirty(CDocument*) override {}

private:
    CObject* document;
    IDocumentAccess* previous;
};

// A document (an object standing for one), a probe in its cluster and one outside it.
class MsgDispatcherDocumentTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        documentObject = new CProbe;
        access.emplace(documentObject);
        container = new CItemContainer;
        container->SetDocument(access->Document());
        item.emplace(container);
        head = new CObject(item->Handle(), TClassInstanceSize(sizeof(CObject)));
        item->head = head;
        inside = new CProbe(head);
        outside = new CProbe;
        ASSERT_EQ(inside->Document(), access->Document());
    }
    void TearDown() override {
        ASSERT_TRUE(Settle());
        inside->Release();
        head->Release();
        container->SetDocument(nullptr);
        item.reset();
        container->Release();
        outside->Release();
        access.reset();
        documentObject->Release();
        DispatchTest::TearDown();
    }
    const CDocument* Document() const { return access->Document(); }

    CProbe* documentObject = nullptr;
    std::optional<XOneDocument> access;
    CItemContainer* container = nullptr;
    std::optional<TTestClusterItem> item;
    CObject* head = nullptr;
    CProbe* inside = nullptr;
    CProbe* outside = nullptr;
};

TEST_F(MsgDispatcherDocumentTest, AClosingDocumentsQueuedMessagesAreWithdrawnAndOthersRun) {
    const auto targeting = [](int label, const TToken& target) {
        TMessage* m = Probe(label);
        m->SetElement(kElemDirectObject, const_cast<TToken*>(&target), true);
        return m;
    };
    TToken insideToken(inside, nullptr);
    TToken outsideToken(outside, nullptr);
    TToken both(outside, nullptr);
    both.AddTokenToList(inside, nullptr, false, false);
    Post(Probe(1), documentObject, nullptr, 0);           // the document itself
    Post(Probe(2), inside, nullptr, 0);                   // one of its objects
    Post(Probe(3), outside, inside, 0);                   // told of a failure there
    Post(targeting(4, insideToken), nullptr, nullptr, 0); // aimed at it by a token
    Post(targeting(5, both), nullptr, nullptr, 0);        // by a list naming it
    Post(Probe(6), outside, nullptr, 0);                  // the rest run
    Post(targeting(7, outsideToken), nullptr, nullptr, 0);
    dispatcher->WithdrawMessagesOf(Document());
    dispatcher->Start();
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(documentObject->seen.empty());
    EXPECT_TRUE(inside->seen.empty());
    std::vector<int> labels;
    for (const TSeen& seen : outside->seen)
        labels.push_back(seen.label);
    EXPECT_EQ(labels, (std::vector<int>{6, 7}));
}

// An action that asks the main thread for an operation and then, told to, fails; the main
// thread's waits for it serve the request.
struct TAction {
    bool begun = false;
    bool ended = false;
    bool fails = false;
    bool waitsItself = false;
    CObject* followUpTarget = nullptr; // posts an action aimed at it as it ends
    bool followUpBegun = false;
    bool followUpEnded = false;
    CSignal* event = nullptr; // waited for first (alerted by an event the main thread takes)
    bool eventFired = false;
    CSignal* next = nullptr; // what the next element waits for
    bool nextBegun = false;
    bool nextEnded = false;
} gAction;
constexpr uint32_t kMsgAction = 0x71F54;
constexpr uint32_t kMsgFollowUp = 0x71F64;
constexpr uint32_t kMsgNext = 0x71F74;
constexpr uint32_t kWMAlertAction = kWMUser + 71;
// A bound on the tests' waits for a signal that should come, so that a fault fails, not hangs.
constexpr uint32_t kBoundMs = 5000;
uintptr_t OnMain(uintptr_t) {
    return gLoom && gLoom->ThisThread() == gLoom->MainThread();
}
void Action(TMessage*, uint32_t) {
    gAction.begun = true;
    if (gAction.event) gAction.eventFired = gLoom->ThisThread()->Wait(gAction.event, kBoundMs);
    if (gAction.waitsItself) gApplication->MsgDispatcher()->WaitForForegroundAction(nullptr);
    if (!gAction.event && gLoom && !gLoom->DoUIOperation(&OnMain, 0)) return;
    gAction.ended = true;
    if (gAction.followUpTarget) {
        TToken target(gAction.followUpTarget, nullptr);
        auto* followUp = new TMessage(kMsgFollowUp, nullptr);
        followUp->SetElement(kElemDirectObject, &target, true);
        gApplication->MsgDispatcher()->PostMessage(followUp, nullptr, nullptr, 0);
        followUp->Release();
    }
    if (gAction.fails) ThrowError(kStatusProbeFailed);
}
void FollowUp(TMessage*, uint32_t) {
    gAction.followUpBegun = true;
    if (gLoom && !gLoom->DoUIOperation(&OnMain, 0)) return;
    gAction.followUpEnded = true;
}
void Next(TMessage*, uint32_t) {
    gAction.nextBegun = true;
    if (gAction.next) gLoom->ThisThread()->Wait(gAction.next, kBoundMs);
    gAction.nextEnded = true;
}
TMsgReg sAction(kMsgAction, &Action);
TMsgReg sFollowUp(kMsgFollowUp, &FollowUp);
TMsgReg sNext(kMsgNext, &Next);

// Alerts the action's signal for its event, then lets the user thread end the action and take
// up the next element before the main thread waits again.
class CAlertingModule : public CDispatchModule {
public:
    bool HandleEvent(TEventData* event) override {
        if (event->message != kWMAlertAction) return false;
        gAction.event->Alert();
        for (int i = 0; i < 10000 && !gAction.nextBegun; ++i)
            gLoom->YieldThread();
        return true;
    }
};

TEST_F(MsgDispatcherTest, AWaitForTheForegroundActionLastsUntilItEndsAndTheActionNeverWaits) {
    struct TCase {
        bool fails;
        bool waitsItself;
    };
    dispatcher->Start();
    for (const TCase c : {TCase{false, false}, TCase{true, false}, TCase{false, true}}) {
        SCOPED_TRACE(c.fails         ? "an action that fails"
                     : c.waitsItself ? "the action's own wait"
                                     : "an action that ends");
        gAction = TAction{};
        gAction.fails = c.fails;
        gAction.waitsItself = c.waitsItself;
        dispatcher->WaitForForegroundAction(nullptr); // nothing runs: no wait
        Post(new TMessage(kMsgAction, nullptr), nullptr, nullptr, 0);
        for (int i = 0; i < 10000 && !gAction.begun; ++i)
            loom->YieldThread();
        ASSERT_TRUE(gAction.begun);
        dispatcher->WaitForForegroundAction(nullptr);
        EXPECT_TRUE(gAction.ended) << "the main thread waited, serving the action meanwhile";
        ASSERT_TRUE(Settle());
    }
}

// The action the close came in the middle of posts one more for the document as it ends: that
// one is withdrawn, or waited for when the thread took it up first; one for another object is
// not waited for.
TEST_F(MsgDispatcherDocumentTest, AClosingDocumentsWaitCoversWhatTheActionPostsForIt) {
    dispatcher->Start();
    for (const bool ofDocument : {true, false}) {
        SCOPED_TRACE(ofDocument ? "for the document" : "for another object");
        gAction = TAction{};
        gAction.followUpTarget = ofDocument ? static_cast<CObject*>(inside) : outside;
        Post(new TMessage(kMsgAction, nullptr), nullptr, nullptr, 0);
        for (int i = 0; i < 10000 && !gAction.begun; ++i)
            loom->YieldThread();
        ASSERT_TRUE(gAction.begun);
        dispatcher->WaitForForegroundAction(Document());
        EXPECT_TRUE(gAction.ended);
        if (ofDocument)
            EXPECT_EQ(gAction.followUpBegun, gAction.followUpEnded) << "never begun, or ended";
        ASSERT_TRUE(Settle());
        if (!ofDocument) EXPECT_TRUE(gAction.followUpEnded);
    }
}

// The action waits for what only an event gives: the main thread's wait dispatches it. The
// action's end comes while the main thread dispatches, and the thread goes straight on with
// the next element, which waits in turn: the wait ends with the action all the same.
TEST_F(MsgDispatcherTest, TheMainThreadsWaitDispatchesEventsAndEndsWithTheActionNotTheNext) {
    dispatcher->Start();
    auto* module = new CAlertingModule;
    app->Dispatcher()->AddDispatchModule(module);
    gAction = TAction{};
    gAction.event = new CSignal;
    gAction.next = new CSignal;
    Post(new TMessage(kMsgAction, nullptr), nullptr, nullptr, 0);
    Post(new TMessage(kMsgNext, nullptr), nullptr, nullptr, 0);
    for (int i = 0; i < 10000 && !gAction.begun; ++i)
        loom->YieldThread();
    ASSERT_TRUE(gAction.begun);
    PostMessageW(nullptr, kWMAlertAction, 0, 0);
    dispatcher->WaitForForegroundAction(nullptr);
    EXPECT_TRUE(gAction.eventFired) << "the event was dispatched while the main thread waited";
    EXPECT_TRUE(gAction.ended);
    EXPECT_TRUE(gAction.nextBegun);
    EXPECT_FALSE(gAction.nextEnded) << "the next element was not waited for";
    gAction.next->Alert();
    EXPECT_TRUE(Settle());
    EXPECT_TRUE(gAction.nextEnded);
    app->Dispatcher()->RemoveDispatchModule(module);
    module->Release();
    gAction.event->Release();
    gAction.next->Release();
    gAction = TAction{};
    MSG left;
    while (PeekMessageW(&left, nullptr, 0, 0, kPMRemove)) {
    }
}

// A user thread killed before its body ran is no longer the dispatcher's foreground thread:
// the queue's next look gives what is queued a thread.
TEST_F(MsgDispatcherTest, AUserThreadKilledBeforeItRanIsNoLongerTheForegroundOne) {
    dispatcher->Start();
    auto* probe = new CProbe;
    Post(Probe(1), probe, nullptr, 0); // the first thread has not parked: a second is made
    TempRef<CUserThread> made(dispatcher->AcquireForegroundThread());
    ASSERT_NE(made.Get(), nullptr);
    made->Kill();
    EXPECT_FALSE(dispatcher->HasForegroundThread());
    made = TempRef<CUserThread>();
    dispatcher->CheckQueue(); // as the next post does
    EXPECT_TRUE(Settle());
    EXPECT_EQ(probe->seen.size(), 1u) << "another thread ran the message";
    probe->Release();
}

// Ends by giving the user thread the run until it has executed a message.
class CYieldingEnd : public CObject {
public:
    explicit CYieldingEnd(const CObject* owner, const CProbe* waitFor)
        : CObject(owner), waitFor(waitFor) {}
    ~CYieldingEnd() override {
        for (int i = 0; i < 10000 && waitFor->seen.empty(); ++i)
            gLoom->YieldThread();
    }
    const CProbe* waitFor;
};

// The last hold of a withdrawn message's object lets the user thread run, which takes the next
// message out of the queue and deletes it: the withdrawal walks a queue that stays whole.
TEST_F(MsgDispatcherDocumentTest, AWithdrawalWhoseDeletionLetsTheUserThreadRunFindsTheQueueWhole) {
    dispatcher->Start();
    {
        auto* held = new CYieldingEnd(head, outside);
        TToken token(held, nullptr);
        token.UseRealUseCount(true);
        TMessage* m = Probe(1);
        m->SetElement(kElemDirectObject, &token, true);
        held->Release(); // the message's token holds the last reference
        Post(m, nullptr, nullptr, 0);
    }
    Post(Probe(2), outside, nullptr, 0);
    dispatcher->WithdrawMessagesOf(Document());
    ASSERT_TRUE(Settle());
    ASSERT_EQ(outside->seen.size(), 1u);
    EXPECT_EQ(outside->seen[0].label, 2);
}

} // namespace
