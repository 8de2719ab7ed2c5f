#include "runtime/application/dde_server.h"

#include "core/tests/child_process.h"
#include "core/kernel/message.h"
#include "core/strings/str.h"
#include "host/processes/instance_channel.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include <sys/stat.h>

namespace {

using HostInstance::TTransaction;

TEST(DDEExecute, ParsesNameAndArgument) {
    struct TCase {
        std::string data;
        bool ok;
        const char* name;
        const char* argument;
    };
    const TCase cases[] = {
        {"[activate(\"x\")]", true, "activate", "x"},
        {"[ activate ( \" x \" ) ]", true, "activate", "x"},
        {"[activate(\"\")]", false, "", ""},
        {"[activate(\"   \")]", false, "", ""},
        {"[a(\"x\")]", false, "", ""},
        {"[  (\"x\")]", false, "", ""},
        {"activate(\"x\")", false, "", ""},
        {"[activate \"x\"]", false, "", ""},
        {"[activate()]", false, "", ""},
        {"", false, "", ""},
        // Everything from the first quote after the parenthesis to the last quote.
        {"[open(\"/home/a \"b\" c.vor\")]", true, "open", "/home/a \"b\" c.vor"},
        {"[activate(\"prog \"/tmp/x y.vor\" /P\")]", true, "activate", "prog \"/tmp/x y.vor\" /P"},
        // An execute string ends at its zero.
        {std::string("[print(\"f.vor\")]\0\"junk", 21), true, "print", "f.vor"},
    };
    for (const auto& c : cases) {
        std::string name = "unchanged", argument = "unchanged";
        EXPECT_EQ(ParseDDEExecute(c.data, &name, &argument), c.ok) << c.data;
        if (c.ok) {
            EXPECT_EQ(name, c.name) << c.data;
            EXPECT_EQ(argument, c.argument) << c.data;
        }
    }
}

TEST(DDEExecute, CommandNamesInListOrder) {
    EXPECT_EQ(LookupDDECommand("open"), TDDECommand::kOpen);
    EXPECT_EQ(LookupDDECommand("PRINT"), TDDECommand::kPrint);
    EXPECT_EQ(LookupDDECommand("Activate"), TDDECommand::kActivate);
    EXPECT_EQ(LookupDDECommand("close"), TDDECommand::kNone);
    EXPECT_EQ(LookupDDECommand("activat"), TDDECommand::kNone);
    // The second start sends the third name.
    int count = 0;
    const char* const* names = DDECommandNames(&count);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(names[2], "activate");
}

class TTestApplication : public CApplication {
public:
    bool PerformCommandLine(const std::u16string& commandLine) override {
        lines.push_back(commandLine);
        return true;
    }
    void ActivateMainWindow() override { ++activations; }
    std::vector<std::u16string> lines;
    int activations = 0;
};

// Each test gets its own channel folder and application.
class DDEServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder.path.empty());
        runDir = folder.path + "/run";
        ASSERT_EQ(mkdir(runDir.c_str(), 0700), 0);
        setenv("XDG_RUNTIME_DIR", runDir.c_str(), 1);
        application = new TTestApplication;
        application->MakeDispatchers(); // not started: the posts stay queued
    }
    void TearDown() override {
        TDDEServer::StopServer();
        application->Release();
        unsetenv("XDG_RUNTIME_DIR");
    }
    TestChild::TTempFolder folder;
    std::string runDir;
    TTestApplication* application = nullptr;
};

TEST_F(DDEServerTest, ConnectsOnlyToItsServiceAndTopic) {
    TDDEServer server;
    ASSERT_NE(server.instance, 0u);
    EXPECT_EQ(server.Transaction(TTransaction::kConnect, "Vorlano", "Other"), 0u);
    EXPECT_EQ(server.Transaction(TTransaction::kConnect, "Other", "System"), 0u);
    EXPECT_FALSE(server.connected);
    EXPECT_NE(server.Transaction(TTransaction::kConnect, "Vorlano", "System"), 0u);
    EXPECT_TRUE(server.connected);
    server.Transaction(TTransaction::kDisconnect, "", "");
    EXPECT_FALSE(server.connected);
}

TEST_F(DDEServerTest, ActivatePerformsTheCommandLine) {
    TDDEServer server;
    EXPECT_EQ(
        server.Transaction(TTransaction::kExecute, "[activate(\"vorlano \"/tmp/a b.vor\"\")]", ""),
        kDDEAck);
    ASSERT_EQ(application->lines.size(), 1u);
    EXPECT_EQ(application->lines[0], u"vorlano \"/tmp/a b.vor\"");
    EXPECT_EQ(application->activations, 1);
    // Refused commands are not processed and reach nothing.
    EXPECT_EQ(server.Transaction(TTransaction::kExecute, "[activate(\"\")]", ""), 0u);
    EXPECT_EQ(server.Transaction(TTransaction::kExecute, "[close(\"x\")]", ""), 0u);
    EXPECT_EQ(application->lines.size(), 1u);
}

TEST_F(DDEServerTest, OpenAndPrintPostTheirMessages) {
    TDDEServer server;
    EXPECT_EQ(server.Transaction(TTransaction::kExecute, "[open(\"/tmp/one.vor\")]", ""), kDDEAck);
    EXPECT_EQ(server.Transaction(TTransaction::kExecute, "[print(\"/tmp/two.vor\")]", ""), kDDEAck);
    CMsgQueue* queue = application->MsgDispatcher()->MainQueue();
    ASSERT_EQ(queue->Count(), 3);
    struct TExpected {
        uint32_t tag;
        uint16_t flags;
        const char* path;
    };
    const TExpected expected[] = {{kMsgOpenDocument, kPostWhileModal, "/tmp/one.vor"},
                                  {kMsgOpenDocument, 0, "/tmp/two.vor"},
                                  {kMsgPrintDocument, 0, nullptr}};
    const TMsgQueueElement* e = queue->First();
    for (int i = 0; i < 3; ++i, e = reinterpret_cast<const TMsgQueueElement*>(e->link.next)) {
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->kind, kElementMessage);
        const TMessage* m = e->message;
        EXPECT_EQ(m->MessageTag(), expected[i].tag);
        EXPECT_EQ(e->flags, expected[i].flags);
        TValue* parameter = m->LookupParameter(kParamDirectObject);
        if (expected[i].path) {
            ASSERT_NE(parameter, nullptr);
            CStr* path = dynamic_cast<CStr*>(parameter->ObjectPayload());
            ASSERT_NE(path, nullptr);
            EXPECT_EQ(path->ToUTF8(), expected[i].path);
        } else {
            EXPECT_EQ(parameter, nullptr);
        }
        if (parameter) parameter->Release();
    }
    EXPECT_EQ(e, nullptr);
}

TEST_F(DDEServerTest, WithoutAChannelTheServerAnswersNothing) {
    // A folder whose channel path is too long for a socket.
    const std::string deep = runDir + "/" + std::string(120, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
    TDDEServer server;
    EXPECT_EQ(server.instance, 0u);
    EXPECT_EQ(server.WaitHandle(), -1);
    EXPECT_EQ(server.Transaction(TTransaction::kConnect, "Vorlano", "System"), 0u);
    EXPECT_EQ(server.Transaction(TTransaction::kExecute, "[activate(\"x\")]", ""), 0u);
    EXPECT_TRUE(application->lines.empty());
}

TEST_F(DDEServerTest, TheStartupActionStartsAndStopsTheServerOnce) {
    auto& action = TDDEServer::sStartupAction;
    EXPECT_TRUE(action.DoStartup());
    ASSERT_NE(TDDEServer::Running(), nullptr);
    EXPECT_NE(TDDEServer::Running()->instance, 0u);
    EXPECT_TRUE(action.IsLinked()); // now in the shut-down list
    EXPECT_FALSE(action.DoStartup());
    EXPECT_TRUE(action.DoShutdown(false));
    EXPECT_EQ(TDDEServer::Running(), nullptr);
    EXPECT_FALSE(action.IsLinked());
    EXPECT_FALSE(action.DoShutdown(true));
    // The channel is gone with the server.
    EXPECT_FALSE(std::filesystem::exists(runDir + "/Vorlano.channel"));
}

// Two real processes: the first serves, the second hands its command line over and ends.
TEST_F(DDEServerTest, SecondStartHandsItsCommandLineToTheFirst) {
    const std::map<std::string, std::string> env = {{"XDG_RUNTIME_DIR", runDir}};
    const std::string ready = folder.path + "/ready";
    auto first = TestChild::Start({TestBuildPath("tests/instance_helper"), "serve", ready}, env,
                                  folder.path + "/first.txt");
    ASSERT_TRUE(TestChild::WaitForFile(ready, 10000));
    auto second =
        TestChild::Start({TestBuildPath("tests/instance_helper"), "start", "/tmp/a b.vor", "/P"},
                         env, folder.path + "/second.txt");
    const int secondStatus = TestChild::Wait(second, 10000);
    const int firstStatus = TestChild::Wait(first, 10000);
    ASSERT_TRUE(WIFEXITED(secondStatus));
    EXPECT_EQ(WEXITSTATUS(secondStatus), 0);
    EXPECT_EQ(TestChild::ReadFile(second.output), "handed over\n");
    ASSERT_TRUE(WIFEXITED(firstStatus));
    EXPECT_EQ(WEXITSTATUS(firstStatus), 0);
    // The helper's word "start" is taken as a path from the current folder, as any argument
    // that is no switch.
    const std::string here = std::filesystem::current_path().string();
    EXPECT_EQ(TestChild::ReadFile(first.output), std::string("activate: ") +
                                                     TestBuildPath("tests/instance_helper") + " " +
                                                     here + "/start \"/tmp/a b.vor\" /P\n");
}

// A first instance that does not serve for a long time: the second start still ends once its
// wait is over (the first never serves while it runs), and the command waits for the first to
// serve.
TEST_F(DDEServerTest, SecondStartEndsWhileTheFirstIsBusy) {
    HostInstance::TInstanceLock lock("Vorlano:en");
    ASSERT_TRUE(lock.Acquire());
    ASSERT_TRUE(TDDEServer::StartServer());
    auto second =
        TestChild::Start({TestBuildPath("tests/instance_helper"), "start", "late.vor"},
                         {{"XDG_RUNTIME_DIR", runDir}, {"VORLANO_TEST_BUSY_WAIT_MS", "300"}},
                         folder.path + "/second.txt");
    const int status = TestChild::Wait(second, 10000);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(TestChild::ReadFile(second.output), "handed over\n");
    EXPECT_TRUE(application->lines.empty());
    EXPECT_EQ(TDDEServer::Running()->Serve(0), 1);
    ASSERT_EQ(application->lines.size(), 1u);
    const std::string here = std::filesystem::current_path().string();
    EXPECT_EQ(CStr(application->lines[0].c_str()).ToUTF8(),
              TestBuildPath("tests/instance_helper") + " " + here + "/start " + here + "/late.vor");
}

// A first instance busy longer than a moment, then serving and quitting: the second start waits
// for its answer and ends; it does not take the first's place and open the documents again. One
// that closes its channel unserved is ending: the second start runs in its place once it lets
// go of the lock, its command performed by no one else.
TEST_F(DDEServerTest, ASecondStartTellsABusyInstanceFromAnEndingOne) {
    const struct {
        bool serves;
        const char* said;
        size_t performed;
    } cases[] = {{true, "handed over\n", 1}, {false, "first instance\n", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serves ? "busy" : "ending");
        application->lines.clear();
        auto lock = std::make_unique<HostInstance::TInstanceLock>("Vorlano:en");
        ASSERT_TRUE(lock->Acquire());
        ASSERT_TRUE(TDDEServer::StartServer());
        auto second = TestChild::Start(
            {TestBuildPath("tests/instance_helper"), "start", "late.vor"},
            {{"XDG_RUNTIME_DIR", runDir}}, folder.path + (c.serves ? "/busy.txt" : "/ending.txt"));
        // Busy (or ending) until the second start's conversation waits in the channel.
        pollfd waiting{TDDEServer::Running()->WaitHandle(), POLLIN, 0};
        ASSERT_EQ(poll(&waiting, 1, 10000), 1);
        if (c.serves) {
            EXPECT_EQ(TDDEServer::Running()->Serve(5000), 1);
        }
        // Quitting: the channel closes, then the lock goes.
        TDDEServer::StopServer();
        lock.reset();
        const int status = TestChild::Wait(second, 15000);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(TestChild::ReadFile(second.output), c.said);
        EXPECT_EQ(application->lines.size(), c.performed);
    }
}

} // namespace
