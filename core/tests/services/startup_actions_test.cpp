#include "core/services/startup_actions.h"

#include "core/kernel/exception.h"
#include "core/tests/exception_expect.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using Sorvex::TStartupAction;

namespace {

// Moves every node of one ring to the end of another.
void MoveAll(TDoubleLinked* from, TDoubleLinked* to) {
    while (from->next != from)
        from->next->AddBehind(to->prev);
}

// The program's own actions (those linked by the library's statics) are set aside while a
// test runs, so that only the test's actions are offered.
class StartupActions : public ::testing::Test {
protected:
    void SetUp() override {
        MoveAll(&TStartupAction::StartupList(), &keptStartups);
        MoveAll(&TStartupAction::ShutdownList(), &keptShutdowns);
    }
    void TearDown() override {
        MoveAll(&keptStartups, &TStartupAction::StartupList());
        MoveAll(&keptShutdowns, &TStartupAction::ShutdownList());
    }

    TDoubleLinked keptStartups;
    TDoubleLinked keptShutdowns;
};

// An action whose start-up and shut-down answers come from functions of the test; every call is
// written to the log.
class TLoggedAction : public TStartupAction {
public:
    TLoggedAction(std::string n, std::vector<std::string>* l, bool shutdownOnly = false)
        : TStartupAction(shutdownOnly), name(std::move(n)), log(l) {}

    std::function<bool(TLoggedAction*)> startup;
    std::function<bool(TLoggedAction*, bool)> shutdown;

    bool DoStartup() override {
        log->push_back(name);
        return startup ? startup(this) : TStartupAction::DoStartup();
    }
    bool DoShutdown(bool final) override {
        log->push_back(name + (final ? "!" : ""));
        return shutdown ? shutdown(this, final) : TStartupAction::DoShutdown(final);
    }

    std::string name;
    std::vector<std::string>* log;
};

bool InList(const TStartupAction& a, TDoubleLinked& head) {
    for (TDoubleLinked* p = head.next; p != &head; p = p->next)
        if (TStartupAction::Of(p) == &a) return true;
    return false;
}

int ListLength(TDoubleLinked& head) {
    int n = 0;
    for (TDoubleLinked* p = head.next; p != &head; p = p->next)
        ++n;
    return n;
}

using Log = std::vector<std::string>;

} // namespace

TEST_F(StartupActions, AnActionWaitingForAnotherRunsInTheNextPass) {
    Log log;
    bool bDone = false;
    TLoggedAction a("A", &log), b("B", &log);
    a.startup = [&](TLoggedAction* self) {
        if (!bDone) return false;
        self->MoveToShutdown();
        return true;
    };
    b.startup = [&](TLoggedAction* self) {
        bDone = true;
        self->MoveToShutdown();
        return true;
    };
    TStartupAction::RunStartups();
    // Pass 1 offers A (declines) and B; pass 2 offers A; pass 3 finds nothing to do.
    EXPECT_EQ(log, (Log{"A", "B", "A"}));
    EXPECT_EQ(ListLength(TStartupAction::StartupList()), 0);
    // Both moved to the end of the shut-down list in the order they finished.
    ASSERT_EQ(ListLength(TStartupAction::ShutdownList()), 2);
    EXPECT_EQ(TStartupAction::Of(TStartupAction::ShutdownList().next), &b);
}

TEST_F(StartupActions, AnActionThatAlwaysDeclinesStaysAfterOnePass) {
    Log log;
    TLoggedAction a("A", &log);
    a.startup = [](TLoggedAction*) { return false; };
    TStartupAction::RunStartups();
    TStartupAction::RunStartups();
    EXPECT_EQ(log, (Log{"A", "A"}));
    EXPECT_TRUE(InList(a, TStartupAction::StartupList()));
}

TEST_F(StartupActions, DefaultsMoveToShutdownThenLeave) {
    Log log;
    TLoggedAction a("A", &log);
    TStartupAction::RunStartups();
    EXPECT_TRUE(InList(a, TStartupAction::ShutdownList()));
    TStartupAction::RunShutdowns(false);
    EXPECT_FALSE(a.IsLinked());
    EXPECT_EQ(log, (Log{"A", "A"}));
    // Removing again is harmless.
    a.RemoveFromList();
    EXPECT_FALSE(a.IsLinked());
}

TEST_F(StartupActions, ShutdownOnlyActionsAreOfferedTheFinalFlagAtTheEnd) {
    Log log;
    TLoggedAction a("A", &log, true), b("B", &log, true);
    EXPECT_TRUE(InList(a, TStartupAction::ShutdownList()));
    // A waits for the last pass; B leaves at the first offer.
    a.shutdown = [](TLoggedAction* self, bool final) {
        if (final) self->RemoveFromList();
        return final;
    };
    TStartupAction::RunStartups();
    EXPECT_TRUE(log.empty());
    TStartupAction::RunShutdowns(false);
    TStartupAction::RunShutdowns(false);
    TStartupAction::RunShutdowns(true);
    EXPECT_EQ(log, (Log{"A", "B", "A", "A", "A!"}));
    EXPECT_EQ(ListLength(TStartupAction::ShutdownList()), 0);
}

TEST_F(StartupActions, AnActionTakingItsSuccessorAwayDoesNotDerailThePass) {
    // A moves B, the action after it, to the shut-down list; walking on from B would lead into
    // the other list. Table: what A does to B.
    struct Case {
        const char* what;
        std::function<void(TStartupAction*)> act;
    };
    const std::vector<Case> cases = {
        {"move", [](TStartupAction* b) { b->MoveToShutdown(); }},
        {"remove", [](TStartupAction* b) { b->RemoveFromList(); }},
    };
    for (const Case& c : cases) {
        Log log;
        TLoggedAction a("A", &log), b("B", &log), d("D", &log);
        TLoggedAction s("S", &log, true); // would be offered DoStartup if the walk strayed
        a.startup = [&](TLoggedAction* self) {
            c.act(&b);
            self->RemoveFromList();
            return true;
        };
        d.startup = [](TLoggedAction* self) {
            self->RemoveFromList();
            return true;
        };
        TStartupAction::RunStartups();
        EXPECT_EQ(log, (Log{"A", "D"})) << c.what;
        EXPECT_EQ(ListLength(TStartupAction::StartupList()), 0) << c.what;
        b.RemoveFromList();
        s.RemoveFromList();
    }
}

TEST_F(StartupActions, AnExceptionGoesToTheCallerWithTheListsAsTheyStand) {
    Log log;
    TLoggedAction a("A", &log), b("B", &log), c("C", &log);
    b.startup = [](TLoggedAction*) -> bool { ThrowError(kStatusBadParameter); };
    EXPECT_ERROR_STATUS(TStartupAction::RunStartups(), kStatusBadParameter);
    EXPECT_EQ(log, (Log{"A", "B"}));
    EXPECT_TRUE(InList(a, TStartupAction::ShutdownList()));
    EXPECT_TRUE(InList(b, TStartupAction::StartupList()));
    EXPECT_TRUE(InList(c, TStartupAction::StartupList()));
}

TEST_F(StartupActions, DestroyedActionsLeaveTheirList) {
    Log log;
    {
        TLoggedAction a("A", &log), b("B", &log, true);
        EXPECT_EQ(ListLength(TStartupAction::StartupList()), 1);
        EXPECT_EQ(ListLength(TStartupAction::ShutdownList()), 1);
    }
    EXPECT_EQ(ListLength(TStartupAction::StartupList()), 0);
    EXPECT_EQ(ListLength(TStartupAction::ShutdownList()), 0);
    TStartupAction::RunStartups();
    TStartupAction::RunShutdowns(true);
    EXPECT_TRUE(log.empty());
}
