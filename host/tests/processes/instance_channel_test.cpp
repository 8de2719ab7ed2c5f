#include "host/processes/instance_channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using HostInstance::TTransaction;

struct TRecorded {
    std::vector<std::string> transactions;
};

uint32_t Record(TTransaction kind, const std::string& first, const std::string& second,
                void* context) {
    auto* recorded = static_cast<TRecorded*>(context);
    switch (kind) {
    case TTransaction::kConnect:
        recorded->transactions.push_back("connect " + first + " " + second);
        return first == "Svc" && second == "Topic" ? 1 : 0;
    case TTransaction::kExecute:
        recorded->transactions.push_back("execute " + first);
        return 0x8000;
    case TTransaction::kDisconnect:
        recorded->transactions.push_back("disconnect");
        return 0;
    }
    return 0;
}

class InstanceChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/vorlano-channel-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        folder = templ;
        runDir = folder + "/run";
        ASSERT_EQ(mkdir(runDir.c_str(), 0700), 0);
        setenv("XDG_RUNTIME_DIR", runDir.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_RUNTIME_DIR");
        unsetenv("TMPDIR");
        std::filesystem::remove_all(folder);
    }
    // Sends from another thread while this one serves.
    uint32_t SendWhileServing(HostInstance::TChannelServer* server, const std::string& service,
                              const std::string& command) {
        uint32_t answer = 0xFFFFFFFF;
        std::thread client(
            [&] { answer = HostInstance::SendExecute("chan", service, "Topic", command, 2000); });
        server->Serve(3000);
        client.join();
        return answer;
    }
    // A raw connection to the channel that sends the bytes and stays open.
    int RawClient(const std::string& bytes) {
        const int s = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = runDir + "/chan.channel";
        std::strcpy(address.sun_path, path.c_str());
        EXPECT_EQ(connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(send(s, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        return s;
    }
    std::string folder, runDir;
};

TEST_F(InstanceChannelTest, OneProcessHoldsTheLockAtATime) {
    HostInstance::TInstanceLock first("Vorlano:en");
    HostInstance::TInstanceLock second("Vorlano:en");
    HostInstance::TInstanceLock otherLanguage("Vorlano:de");
    EXPECT_TRUE(first.Acquire());
    EXPECT_FALSE(second.Acquire());
    EXPECT_TRUE(otherLanguage.Acquire());
    first.Release();
    EXPECT_TRUE(second.Acquire());
    EXPECT_TRUE(std::filesystem::exists(runDir + "/Vorlano:en.lock"));
}

// A start that finds the lock held by an instance that is ending waits for it to go, and gives
// up once the wait is over.
TEST_F(InstanceChannelTest, ALockLetGoWhileWaitingIsTaken) {
    HostInstance::TInstanceLock first("Vorlano:en");
    ASSERT_TRUE(first.Acquire());
    HostInstance::TInstanceLock second("Vorlano:en");
    const auto began = std::chrono::steady_clock::now();
    EXPECT_FALSE(second.AcquireWithin(150));
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(100));
    std::thread ending([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        first.Release();
    });
    EXPECT_TRUE(second.AcquireWithin(5000));
    ending.join();
    EXPECT_TRUE(second.Held());
}

// A clean end leaves no lock file behind, and one opened before it was removed holds nothing a
// later start sees.
TEST_F(InstanceChannelTest, TheLockFileIsThereOnlyWhileHeld) {
    const std::string path = runDir + "/Vorlano:en.lock";
    {
        HostInstance::TInstanceLock first("Vorlano:en");
        ASSERT_TRUE(first.Acquire());
        EXPECT_TRUE(std::filesystem::exists(path));
        const int stale = open(path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(stale, 0);
        first.Release();
        EXPECT_FALSE(std::filesystem::exists(path));
        // The removed file can still be locked, but that keeps no new start out.
        EXPECT_EQ(flock(stale, LOCK_EX | LOCK_NB), 0);
        HostInstance::TInstanceLock second("Vorlano:en");
        EXPECT_TRUE(second.Acquire());
        HostInstance::TInstanceLock third("Vorlano:en");
        EXPECT_FALSE(third.Acquire());
        close(stale);
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Without a crash, a lock given to the crash handler is let go whole: its descriptor closed
// and its file removed, also when a newer descriptor took its place with the handler.
TEST_F(InstanceChannelTest, ALockGivenToTheCrashHandlerIsStillReleasedWhole) {
    const std::string path = runDir + "/Vorlano:en.lock";
    for (const bool displaced : {false, true}) {
        HostInstance::TInstanceLock lock("Vorlano:en");
        ASSERT_TRUE(lock.Acquire());
        const int held = lock.Descriptor();
        lock.CloseOnCrash();
        HostInstance::TInstanceLock other("Vorlano:de");
        if (displaced) {
            ASSERT_TRUE(other.Acquire());
            other.CloseOnCrash();
        }
        lock.Release();
        EXPECT_FALSE(lock.Held());
        EXPECT_EQ(fcntl(held, F_GETFD), -1) << displaced;
        EXPECT_FALSE(std::filesystem::exists(path)) << displaced;
        other.Release();
        EXPECT_FALSE(std::filesystem::exists(runDir + "/Vorlano:de.lock")) << displaced;
    }
}

TEST_F(InstanceChannelTest, AConversationReachesTheServer) {
    TRecorded recorded;
    HostInstance::TChannelServer server("chan", Record, &recorded);
    ASSERT_TRUE(server.Listening());
    struct stat st;
    ASSERT_EQ(stat((runDir + "/chan.channel").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_EQ(SendWhileServing(&server, "Svc", "[activate(\"x\")]"), 0x8000u);
    const std::vector<std::string> expected = {"connect Svc Topic", "execute [activate(\"x\")]",
                                               "disconnect"};
    EXPECT_EQ(recorded.transactions, expected);
}

TEST_F(InstanceChannelTest, ARefusedConnectExecutesNothing) {
    TRecorded recorded;
    HostInstance::TChannelServer server("chan", Record, &recorded);
    EXPECT_EQ(SendWhileServing(&server, "Other", "[activate(\"x\")]"), 0u);
    const std::vector<std::string> expected = {"connect Other Topic"};
    EXPECT_EQ(recorded.transactions, expected);
}

TEST_F(InstanceChannelTest, OversizedMessagesAreRefused) {
    TRecorded recorded;
    HostInstance::TChannelServer server("chan", Record, &recorded);
    // The client does not send a command that is too long.
    EXPECT_EQ(HostInstance::SendExecute("chan", "Svc", "Topic",
                                        std::string(HostInstance::kMaxMessageBytes + 1, 'x'), 100),
              0u);
    // A frame announcing too many bytes ends the conversation before anything is read.
    const std::string frame = std::string("\x01\xFF\xFF\xFF\x7F", 5) + "Svc";
    const int s = RawClient(frame);
    EXPECT_EQ(server.Serve(1000), 1);
    close(s);
    EXPECT_TRUE(recorded.transactions.empty());
}

TEST_F(InstanceChannelTest, AStalledClientIsDroppedAfterTheDeadline) {
    TRecorded recorded;
    HostInstance::TChannelServer server("chan", Record, &recorded);
    const int s = RawClient(std::string("\x01\x09", 2)); // half a frame header, then nothing
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(server.Serve(1000), 1);
    const auto took = std::chrono::steady_clock::now() - began;
    close(s);
    EXPECT_GE(took, std::chrono::milliseconds(HostInstance::kConnectionDeadlineMs - 50));
    EXPECT_LT(took, std::chrono::milliseconds(HostInstance::kConnectionDeadlineMs + 2000));
    EXPECT_TRUE(recorded.transactions.empty());
}

TEST_F(InstanceChannelTest, OneServeTakesABoundedNumberOfClients) {
    TRecorded recorded;
    HostInstance::TChannelServer server("chan", Record, &recorded);
    const std::string frame = std::string("\x03\0\0\0\0", 5); // a bare disconnect
    std::vector<int> clients;
    for (int i = 0; i < HostInstance::kMaxClientsPerServe + 2; ++i)
        clients.push_back(RawClient(frame));
    EXPECT_EQ(server.Serve(1000), HostInstance::kMaxClientsPerServe);
    EXPECT_EQ(server.Serve(1000), 2);
    for (int s : clients)
        close(s);
}

TEST_F(InstanceChannelTest, NoServerMeansNoAnswer) {
    const auto began = std::chrono::steady_clock::now();
    auto delivery = HostInstance::TDelivery::kTaken;
    EXPECT_EQ(HostInstance::SendExecute("chan", "Svc", "Topic", "[x(\"y\")]", 100, &delivery), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(3));
    EXPECT_EQ(delivery, HostInstance::TDelivery::kNone);
}

// What became of the conversation, apart from what the server answered to the command: a
// refused connect, an accepted one, a server that does not serve within the wait (it is busy:
// the conversation stays queued for it) and one that closes its channel unserved (it is ending:
// the sender learns it at once, not after the wait). A sender that waits without end learns
// of the close as well, however long the server was busy before.
TEST_F(InstanceChannelTest, TheSenderKnowsWhatBecameOfTheConversation) {
    using HostInstance::TDelivery;
    enum class TServer { kServes, kBusy, kCloses };
    // A served or closed conversation has all the time a loaded machine may need; a busy
    // server is waited for a short while.
    const struct {
        const char* service;
        TServer server;
        int timeout;
        TDelivery delivery;
    } cases[] = {{"Other", TServer::kServes, 10000, TDelivery::kNone},
                 {"Svc", TServer::kServes, 10000, TDelivery::kTaken},
                 {"Svc", TServer::kServes, -1, TDelivery::kTaken},
                 {"Svc", TServer::kBusy, 300, TDelivery::kQueued},
                 {"Svc", TServer::kCloses, 10000, TDelivery::kNone},
                 {"Svc", TServer::kCloses, -1, TDelivery::kNone}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.service) + " " + std::to_string(static_cast<int>(c.server)) +
                     " " + std::to_string(c.timeout));
        TRecorded recorded;
        auto server = std::make_unique<HostInstance::TChannelServer>("chan", Record, &recorded);
        auto delivery = c.delivery == TDelivery::kNone ? TDelivery::kTaken : TDelivery::kNone;
        const int timeout = c.timeout;
        const auto began = std::chrono::steady_clock::now();
        std::thread client([&] {
            HostInstance::SendExecute("chan", c.service, "Topic", "[x()]", timeout, &delivery);
        });
        if (c.server == TServer::kServes) server->Serve(10000);
        if (c.server == TServer::kCloses) {
            // The conversation waits in the channel before the server closes it unserved.
            pollfd waiting{server->WaitHandle(), POLLIN, 0};
            ASSERT_EQ(poll(&waiting, 1, 10000), 1);
            server.reset();
        }
        client.join();
        EXPECT_EQ(delivery, c.delivery);
        if (c.server == TServer::kCloses) {
            EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
            EXPECT_TRUE(recorded.transactions.empty());
        }
        if (c.server == TServer::kBusy) {
            // The queued conversation is there for the server's next serve.
            EXPECT_EQ(server->Serve(0), 1);
            EXPECT_EQ(recorded.transactions.size(), 3u);
        }
    }
}

// A runtime folder that others may enter is not used; the private folder in the temporary
// folder takes its place.
TEST_F(InstanceChannelTest, OnlyAPrivateFolderHoldsTheChannel) {
    EXPECT_EQ(HostInstance::ChannelFolder(), runDir);
    const std::string open = folder + "/open";
    ASSERT_EQ(mkdir(open.c_str(), 0755), 0);
    ASSERT_EQ(chmod(open.c_str(), 0755), 0);
    setenv("XDG_RUNTIME_DIR", open.c_str(), 1);
    setenv("TMPDIR", folder.c_str(), 1);
    const std::string own = folder + "/vorlano-" + std::to_string(geteuid());
    EXPECT_EQ(HostInstance::ChannelFolder(), own);
    struct stat st;
    ASSERT_EQ(stat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A private folder name that is taken by something open is not used either.
    ASSERT_EQ(chmod(own.c_str(), 0755), 0);
    EXPECT_EQ(HostInstance::ChannelFolder(), "");
    HostInstance::TInstanceLock lock("x");
    EXPECT_TRUE(lock.Acquire()); // runs as its own instance
    EXPECT_FALSE(lock.Held());
}

TEST(ProcessCommandLine, HoldsTheProgramsOwnPath) {
    const std::string line = HostInstance::ProcessCommandLine();
    EXPECT_FALSE(line.empty());
    EXPECT_NE(line.find("host_tests"), std::string::npos);
}

} // namespace
