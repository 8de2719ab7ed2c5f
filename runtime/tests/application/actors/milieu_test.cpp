// The milieu: the application's re-check on the main thread (menu bar, running mouse command,
// gMilieu's observers), the context target's re-check after a selection change, and the
// context target's semaphore.
#include "core/kernel/application_hooks.h"
#include "core/kernel/temp_ref.h"
#include "core/layout/view_update_scheduler.h"
#include "core/services/service_registry.h"
#include "runtime/application/application.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/hooks/global_menu_bar.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/threads/semaphore.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/tests/change_watcher.h"
#include "runtime/tests/loom_fixture.h"

#include <atomic>
#include <vector>

namespace {

using TMilieu = std::vector<uint32_t>;

// Copies the list up to and including its first 0, reading at most kMilieuEntries entries. {0xA,
// 0xB, 0, 0x77} becomes {0xA, 0xB, 0}, so whatever stands behind the terminator plays no part when
// two milieus are compared.
TMilieu MilieuOf(const uint32_t* list) {
    TMilieu out;
    for (int i = 0; i < kMilieuEntries; ++i) {
        out.push_back(list[i]);
        if (list[i] == 0) break;
    }
    return out;
}

// The menu bar part of the menu service: notes the milieus it is told and the thread.
class TTestMenuBar final : public Sorvex::ISorvexGlobalMenuBar {
public:
    // Answers two interface ids and takes a reference for the caller; any other id gets null and
    // leaves the count alone.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (!(iid == IID_IVLUnknown || iid == Sorvex::IID_ISorvexGlobalMenuBar)) return nullptr;
        AddRef();
        return this;
    }
    int32_t AddRef() override { return ++count; }
    int32_t Release() override { return --count; } // lives in the fixture
    void BuildMenubar() override {}
    IVLUnknown* AcquireMenubar(const TGUID&) override { return nullptr; }
    // The list is copied during the call, so the test can compare it later. The milieus pile up in
    // order, while thread and groupsOpen are overwritten and describe the last call only.
    void MilieuChanged(const uint32_t* milieu) override {
        told.push_back(MilieuOf(milieu));
        thread = HostCurrentThreadId();
        groupsOpen = OpenVisibilityGroups();
    }
    // Starts at 1 for the fixture's own hold on the member.
    int32_t count = 1;
    std::vector<TMilieu> told;
    int32_t thread = 0;
    int32_t groupsOpen = 0;
};

// The desktop's windows as the test sets them.
class TMilieuDesktopTargets final : public IDesktopTargets {
public:
    CObject* FrontWindow() override { return front; }
    CObject* ModelessFrontWindow() override { return nullptr; }
    CObject* ModelessTargetWindow() override { return nullptr; }
    CObject* ModalWindow() override { return nullptr; }
    CObject* FrontDocumentWindow() override { return frontDocument; }
    CObject* WindowOf(CObject* actor) override { return actor; } // a window answers itself
    bool IsDocumentWindow(CObject* window) override { return window == document; }
    bool WindowMilieu(CObject*, uint32_t*) override { return false; }
    bool InStateChange() override { return stateChange; }
    CObject* front = nullptr;
    CObject* frontDocument = nullptr;
    CObject* document = nullptr;
    bool stateChange = false;
};

int gMouseCommandChecks = 0;
int32_t gMouseCommandThread = 0;
// Stands in for the running mouse command's check while gMouseCommandMilieuCheck points here; it
// has no object to write to, hence the globals above.
void CheckMouseCommand() {
    ++gMouseCommandChecks;
    gMouseCommandThread = HostCurrentThreadId();
}

class MilieuTest : public LoomTest {
protected:
    void SetUp() override {
        LoomTest::SetUp();
        app = new CApplication;
        // The program's globals are saved before they are replaced, so that TearDown can put them
        // back for the next test.
        previousTargets = gDesktopTargets;
        gDesktopTargets = &desktop;
        previousMouseCommand = gMouseCommandMilieuCheck;
        gMouseCommandMilieuCheck = &CheckMouseCommand;
        gMouseCommandChecks = 0;
        registry.Attach(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        ASSERT_TRUE(registry);
        registry->RegisterService(kMenuServiceId, &menuBar);
        watcher = new CChangeWatcher;
        gMilieu.AddObserver(watcher);
        // SetUp runs on the thread that runs the test body, which is the one the listeners are
        // later expected to be called on.
        mainThread = HostCurrentThreadId();
    }
    void TearDown() override {
        gMilieu.RemoveObserver(watcher);
        watcher->Release();
        // The service registered is a member of the fixture, so the registration must end before
        // the fixture does.
        if (registry) registry->UnregisterService(kMenuServiceId, &menuBar);
        gMouseCommandMilieuCheck = previousMouseCommand;
        gDesktopTargets = previousTargets;
        // These targeteers are globals that outlive the test; what activation left on them is
        // cleared here, or the next test would start with it.
        for (CTargeteer* t : {&gSelTargeteer, &gTempSelTargeteer, &gMainTargetTargeteer}) {
            t->ClearTargetPiece(true);
            t->SetContextTarget(nullptr);
        }
        gMainTargetTargeteer.SetObserving(false);
        app->Release();
        LoomTest::TearDown();
    }

    // Runs the body on a user thread and waits for it.
    void OnUserThread(std::function<void()> body) {
        // The body may capture the test's locals by reference, because the join below ends only
        // after the body has run.
        auto* t = new CTestThread(loom, 0, [body](CTestThread*) { body(); });
        Join(t);
        t->Release();
    }

    CApplication* app = nullptr;
    TMilieuDesktopTargets desktop;
    IDesktopTargets* previousTargets = nullptr;
    TMouseCommandMilieuCheck previousMouseCommand = nullptr;
    TempRef<ISorvexServiceRegistry> registry;
    TTestMenuBar menuBar;
    CChangeWatcher* watcher = nullptr;
    int32_t mainThread = 0;
};

TEST_F(MilieuTest, AChangedMilieuReachesTheMenuBarTheMouseCommandAndTheInformer) {
    // The desktop is a plain object here: no views answer the scheduler meanwhile.
    CObject* previousDesktop = gDesktop;
    IScheduledViews* previousViews = gScheduledViews;
    auto* desktopObject = new CObject;
    gDesktop = desktopObject;
    gScheduledViews = nullptr;
    const uint32_t ab[] = {0xA, 0xB, 0, 0x77};
    app->CheckMilieu(ab);
    // The count was taken inside the notice. One open group then and none after the call shows
    // that the group encloses the notice and is closed again on return.
    EXPECT_EQ(menuBar.groupsOpen, 1) << "within a visibility group of the desktop";
    EXPECT_EQ(OpenVisibilityGroups(), 0);
    // The checks above are EXPECTs, which go on after a failure, so the borrowed globals are put
    // back either way.
    gScheduledViews = previousViews;
    gDesktop = previousDesktop;
    desktopObject->Release();
    EXPECT_EQ(MilieuOf(app->CurrentMilieu()), (TMilieu{0xA, 0xB, 0}));
    EXPECT_EQ(menuBar.told, (std::vector<TMilieu>{{0xA, 0xB, 0}}));
    EXPECT_EQ(gMouseCommandChecks, 1);
    EXPECT_EQ(watcher->changes, std::vector<uint32_t>{kNoticeMilieuChanged});

    // The same list up to its first 0 changes nothing and tells nobody.
    const uint32_t same[] = {0xA, 0xB, 0, 0x55, 0x66};
    app->CheckMilieu(same);
    EXPECT_EQ(menuBar.told.size(), 1u);
    EXPECT_EQ(gMouseCommandChecks, 1);
    EXPECT_EQ(watcher->changes.size(), 1u);

    // Five tags: the first four count.
    const uint32_t five[] = {1, 2, 3, 4, 5};
    app->CheckMilieu(five);
    // The fifth slot holds the terminator: 5 is dropped and a 0 is stored in its place.
    EXPECT_EQ(MilieuOf(app->CurrentMilieu()), (TMilieu{1, 2, 3, 4, 0}));
    // A shorter list that begins the same is another milieu.
    app->CheckMilieu(1);
    EXPECT_EQ(MilieuOf(app->CurrentMilieu()), (TMilieu{1, 0}));
    EXPECT_EQ(menuBar.told.back(), (TMilieu{1, 0}));

    // While the desktop changes state, nothing changes.
    desktop.stateChange = true;
    app->CheckMilieu(0xC);
    EXPECT_EQ(MilieuOf(app->CurrentMilieu()), (TMilieu{1, 0}));
    // Three changes were accepted, {0xA, 0xB}, {1, 2, 3, 4} and {1}; the refused 0xC adds none.
    EXPECT_EQ(watcher->changes.size(), 3u);
    desktop.stateChange = false;
}

TEST_F(MilieuTest, AChangeAskedOnAUserThreadIsMadeOnTheMainThread) {
    // Nothing waits for the main thread after the join, so the change has to be complete by the
    // time the user thread has ended.
    OnUserThread([this] { app->CheckMilieu(0xD); });
    EXPECT_EQ(app->CurrentMilieu()[0], 0xDu);
    EXPECT_EQ(menuBar.thread, mainThread);
    EXPECT_EQ(gMouseCommandThread, mainThread);
    EXPECT_EQ(watcher->thread, mainThread);
}

// A selection with a milieu of its own.
class CMilieuSelection : public CSelection {
public:
    explicit CMilieuSelection(uint32_t milieu) { SetMilieu(milieu); }
};

TEST_F(MilieuTest, ASelectionChangeRechecksTheMilieuOnTheMainThread) {
    struct TCase {
        const char* name;
        bool document; // the window is a document window
        bool active;
        bool frontDocument; // the window is the front document window
        bool front;         // ... and the front window too
        bool rechecked;     // the application takes the new milieu
    };
    // The rows spell out one rule: the window must be a document window, and either its target is
    // active or it is the front document window without being the front window.
    const TCase cases[] = {
        {"active document window", true, true, false, false, true},
        {"inactive front document window", true, false, true, false, true},
        {"inactive front document window in front", true, false, true, true, false},
        {"inactive other document window", true, false, false, false, false},
        {"active window of no document", false, true, false, false, false},
    };
    // Raised before each use, so the cases get 0x101 to 0x105 and no case asks for a milieu that
    // an earlier one has set.
    uint32_t tag = 0x100;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* window = new CActor;
        auto* target = new CContextTarget(nullptr, window);
        // The desktop's answers are in place before the target is activated or given a selection,
        // since both may depend on them.
        desktop.document = c.document ? window : nullptr;
        desktop.frontDocument = c.frontDocument ? window : nullptr;
        desktop.front = c.front ? window : nullptr;
        if (c.active) target->Activate(true);
        auto* targetWatcher = new CChangeWatcher;
        target->AddObserver(targetWatcher);
        // Read after the activation, so that a difference found later comes from the selection
        // alone.
        const uint32_t before = app->CurrentMilieu()[0];
        auto* selection = new CMilieuSelection(++tag);
        OnUserThread([&] { target->SetSelection(selection, 0); });
        // The context target announces the change on the main thread in every case.
        EXPECT_NE(std::find(targetWatcher->changes.begin(), targetWatcher->changes.end(),
                            kNoticeMilieuChanged),
                  targetWatcher->changes.end());
        EXPECT_EQ(targetWatcher->thread, mainThread);
        EXPECT_EQ(app->CurrentMilieu()[0], c.rechecked ? tag : before);
        // The same milieu again: no re-check.
        const size_t heard = targetWatcher->changes.size();
        auto* again = new CMilieuSelection(tag);
        target->SetSelection(again, 0);
        // Another selection object with an equal tag: the milieu's value decides, not the
        // selection's identity.
        EXPECT_EQ(std::count(targetWatcher->changes.begin() + static_cast<std::ptrdiff_t>(heard),
                             targetWatcher->changes.end(), kNoticeMilieuChanged),
                  0);
        // A temporary selection re-checks nothing.
        auto* temporary = new CMilieuSelection(tag + 0x1000);
        target->SetSelection(temporary, kSetSelTemporary);
        EXPECT_EQ(std::count(targetWatcher->changes.begin() + static_cast<std::ptrdiff_t>(heard),
                             targetWatcher->changes.end(), kNoticeMilieuChanged),
                  0);
        target->RemoveObserver(targetWatcher);
        targetWatcher->Release();
        temporary->Release();
        again->Release();
        selection->Release();
        // Undoes the activation while the target and its window are both still alive.
        if (c.active) target->Activate(false);
        target->Release();
        window->Release();
    }
    // Drops the plain pointers to the last case's window, which has been released.
    desktop = TMilieuDesktopTargets{};
}

TEST_F(MilieuTest, AContextTargetServesOneThreadAtATime) {
    auto* target = new CContextTarget;
    auto* targeteer = new CTargeteer;
    // Written by the second thread and read by this one.
    std::atomic<bool> attached{false};
    CTestThread* t = nullptr;
    {
        TOwnerSemaphoreHolder hold(target, 0);
        // Re-entrant for the holding thread.
        target->AddTargeteer(targeteer);
        // Taken off again, so that finding the targeteer attached later can only be the other
        // thread's work.
        target->RemoveTargeteer(targeteer);
        t = new CTestThread(loom, 0, [&](CTestThread*) {
            target->AddTargeteer(targeteer);
            attached = true;
        });
        // Waits until the thread is really blocked. Without this the checks below could pass
        // merely because it had not run yet.
        ASSERT_TRUE(YieldUntil([&] { return t->WaitingFor(nullptr) != nullptr; }));
        EXPECT_EQ(target->Semaphore()->Holder(), main);
        EXPECT_FALSE(attached.load());
        EXPECT_FALSE(target->HasTargeteer(targeteer));
    }
    // Joined only after the holder's scope has ended: the thread needs the semaphore to finish, so
    // a join inside the block would never return.
    Join(t);
    EXPECT_TRUE(attached.load());
    EXPECT_TRUE(target->HasTargeteer(targeteer));
    // Both the holder here and the other thread's call have given the semaphore back.
    EXPECT_EQ(target->Semaphore()->Holder(), nullptr);
    t->Release();
    target->RemoveTargeteer(targeteer);
    targeteer->Release();
    target->Release();
}

} // namespace
