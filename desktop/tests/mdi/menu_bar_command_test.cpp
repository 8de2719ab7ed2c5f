// The menu-bar commands' availability: the query of the message goes the road the message
// would take (the global handler of the tag, else the default target and its next handlers),
// and the entry is enabled only when the query answers that the message can be done now. A
// message whose handlers answer only the message itself keeps its entry enabled.
#include "desktop/mdi/menu_bar_command.h"

#include "core/kernel/application_hooks.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/application.h"
#include "runtime/hooks/event_hooks.h"

#include <gtest/gtest.h>

namespace {

// Messages of the test's own family.
constexpr uint32_t kMsgDoIt = 0x7FF874;        // taken with its query by the doers
constexpr uint32_t kMsgPlainOnly = 0x7FF814;   // the doers take the message alone
constexpr uint32_t kMsgEveryKind = 0x7FF820;   // entered for every kind of its number
constexpr uint32_t kMsgGlobal = 0x7FF834;      // a global handler with its query
constexpr uint32_t kMsgGlobalPlain = 0x7FF844; // a global handler of the message alone
constexpr uint32_t kMsgOwnQuery = 0x7FF85C;    // a command tag that is a query form itself
constexpr uint32_t kMsgMixed = 0x7FF864;       // the doers take the message, others its query
constexpr uint32_t kMsgExported = 0x7FF894;    // as kMsgMixed, for an object with a catch-all
constexpr uint32_t kCatchAll = 0x5004;

// An object that does the messages: its queries answer `answer` (0: it can, else its refusal).
class CTestDoer : public CActor {
public:
    static TClass sClass;
    static void RegisterClass() {
        for (uint32_t tag :
             {kMsgDoIt, kMsgDoIt | kMsgQueryBit, kMsgPlainOnly, kMsgEveryKind, kMsgMixed})
            RegisterMessageMethod(&sClass, tag, &Handle);
    }
    TClass* Class() const override { return &sClass; }
    explicit CTestDoer(int32_t answer_) : answer(answer_) {}

    static uintptr_t Handle(CObject* self, TMessage* message) {
        auto* doer = static_cast<CTestDoer*>(self);
        if (!message->IsQuery()) ++doer->done;
        return static_cast<uint32_t>(message->IsQuery() ? doer->answer : 0);
    }
    int32_t answer;
    int done = 0;
};
TClass CTestDoer::sClass(ClassId(0xF6470), kCActorClassTag, 0, &CTestDoer::RegisterClass);

// A kind of object that answers the query of a message that the doers take alone; none of it
// stands on the road.
class CTestAsker : public CActor {
public:
    static TClass sClass;
    static void RegisterClass() {
        RegisterMessageMethod(&sClass, kMsgMixed | kMsgQueryBit, &Answer);
        RegisterMessageMethod(&sClass, kMsgExported | kMsgQueryBit, &Answer);
    }
    TClass* Class() const override { return &sClass; }
    static uintptr_t Answer(CObject*, TMessage*) { return 0; }
};
TClass CTestAsker::sClass(ClassId(0xF6471), kCActorClassTag, 0, &CTestAsker::RegisterClass);

// An object that hands every message it does not know to its parts (here: none, so no one
// answers), and does kMsgExported itself without taking its query.
class CTestForwarder : public CActor {
public:
    static TClass sClass;
    static void RegisterClass() {
        RegisterMessageMethod(&sClass, kCatchAll, &Forward);
        RegisterMessageMethod(&sClass, kMsgExported, &Forward);
    }
    TClass* Class() const override { return &sClass; }
    static uintptr_t Forward(CObject*, TMessage* message) {
        return static_cast<uint32_t>(message->IsQuery() ? kStatusNotHandled : 0);
    }
};
TClass CTestForwarder::sClass(ClassId(0xF6472), kCActorClassTag, 0, &CTestForwarder::RegisterClass);

// An object that does nothing itself: its messages may pass to its next handler.
class CTestPasser : public CActor {
public:
    explicit CTestPasser(CActor* next) : CActor(nullptr, next) {}
};

bool sGlobalRefuses = false;
int sGlobalDone = 0;
void GlobalHandler(TMessage* message, uint32_t) {
    if (!message->IsQuery()) ++sGlobalDone;
    if (message->IsQuery() && sGlobalRefuses) ThrowError(kStatusNotAvailable);
}

// Answers the query as a show command would: it can show only when asked with "true".
void ShowsWhenAskedTrue(TMessage* message, uint32_t) {
    if (!message->IsQuery()) return;
    TempRef<TValue> value(message->LookupParameter(kElemPerformParameter));
    if (!value || value->IsEmpty() || !value->GetBoolean()) ThrowError(kStatusNotAvailable);
}

class MenuBarCommandTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        previousDesktop = gDesktop;
        previousTargets = gDesktopTargets;
        gDesktop = nullptr;
        gDesktopTargets = nullptr;
        application = new CApplication;
    }
    void TearDown() override {
        application->Release();
        gDesktop = previousDesktop;
        gDesktopTargets = previousTargets;
        sGlobalRefuses = false;
        sGlobalDone = 0;
        KernelTest::TearDown();
    }
    static int32_t AvailableFor(uint32_t tag) {
        TempRef<CMenuBarCommand> command(new CMenuBarCommand(nullptr, tag));
        return command->Available(nullptr);
    }
    CApplication* application = nullptr;
    CObject* previousDesktop = nullptr;
    IDesktopTargets* previousTargets = nullptr;
};

TEST_F(MenuBarCommandTest, EachContextGivesTheAvailabilityItsQueryAnswers) {
    TMsgReg global(kMsgGlobal, &GlobalHandler);
    TMsgReg globalQuery(kMsgGlobal | kMsgQueryBit, &GlobalHandler);
    TMsgReg globalPlain(kMsgGlobalPlain, &GlobalHandler);
    TempRef<CTestDoer> answers(new CTestDoer(0));
    TempRef<CTestDoer> refuses(new CTestDoer(kStatusNotAvailable));
    TempRef<CTestDoer> behind(new CTestDoer(0));
    TempRef<CTestPasser> passes(new CTestPasser(behind.Get()));
    enum { kNone, kRefuses, kAnswers, kPasses, kContexts };
    CObject* const contexts[kContexts] = {nullptr, refuses.Get(), answers.Get(), passes.Get()};
    const struct {
        uint32_t tag;
        bool globalRefuses;
        int32_t available[kContexts];
    } cases[] = {
        // The query goes to the front object and on to its next handlers; the application
        // takes it when there is no window.
        {kMsgDoIt, false, {0, 0, 1, 1}},
        {kMsgEveryKind, false, {0, 0, 1, 1}},
        // No one answers the query of this message: it cannot be asked, the entry stays.
        {kMsgPlainOnly, false, {1, 1, 1, 1}},
        // Others answer its query, but the one on the road does the message without it.
        {kMsgMixed, false, {0, 1, 1, 1}},
        // A global handler decides whatever the window.
        {kMsgGlobal, false, {1, 1, 1, 1}},
        {kMsgGlobal, true, {0, 0, 0, 0}},
        {kMsgGlobalPlain, true, {1, 1, 1, 1}},
        {kMsgOwnQuery, false, {1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        sGlobalRefuses = c.globalRefuses;
        for (int at = 0; at < kContexts; ++at) {
            gDesktop = contexts[at];
            EXPECT_EQ(AvailableFor(c.tag), c.available[at])
                << std::hex << c.tag << " refusing " << c.globalRefuses << " context " << at;
        }
    }
    EXPECT_EQ(answers->done + refuses->done + behind->done, 0) << "a query does nothing";
    EXPECT_EQ(sGlobalDone, 0);
}

TEST_F(MenuBarCommandTest, TheQueryAsksTheFrontObjectAndItsNextHandlersAgainEachTime) {
    TempRef<CTestDoer> behind(new CTestDoer(0));
    TempRef<CTestPasser> front(new CTestPasser(behind.Get()));
    gDesktop = front.Get();
    EXPECT_EQ(AvailableFor(kMsgDoIt), 1);
    behind->answer = kStatusNotAvailable; // the selection changed
    EXPECT_EQ(AvailableFor(kMsgDoIt), 0);
    TempRef<CTestPasser> alone(new CTestPasser(nullptr));
    gDesktop = alone.Get();
    behind->answer = 0;
    EXPECT_EQ(AvailableFor(kMsgDoIt), 0) << "no one on the road does it";
}

TEST_F(MenuBarCommandTest, AnObjectThatDoesTheMessageBehindACatchAllKeepsItsEntry) {
    TempRef<CTestForwarder> front(new CTestForwarder);
    gDesktop = front.Get();
    // Its catch-all takes every query and knows nothing of them; its own handler of the
    // message would do it.
    EXPECT_EQ(AvailableFor(kMsgExported), 1);
    EXPECT_EQ(AvailableFor(kMsgExported), 1) << "asked again, with the answer cached";
    EXPECT_EQ(AvailableFor(kMsgDoIt), 0) << "a message it does not do";
}

// Entries that perform one command with different values (Hide and Show) ask its query each
// with its own value, as the message would carry it.
TEST_F(MenuBarCommandTest, AnEntrysValueRidesWithTheQuery) {
    TMsgReg global(kMsgGlobal, &ShowsWhenAskedTrue);
    TMsgReg globalQuery(kMsgGlobal | kMsgQueryBit, &ShowsWhenAskedTrue);
    TempRef<CMenuBarCommand> command(new CMenuBarCommand(nullptr, kMsgGlobal));
    const TValue yes(kTypeBoolean, static_cast<uintptr_t>(1));
    const TValue no(kTypeBoolean, static_cast<uintptr_t>(0));
    EXPECT_EQ(command->AvailableWith(nullptr, &yes), 1);
    EXPECT_EQ(command->AvailableWith(nullptr, &no), 0);
    EXPECT_EQ(command->AvailableWith(nullptr, nullptr), 0);
    EXPECT_EQ(command->Available(nullptr), 0);
}

} // namespace
