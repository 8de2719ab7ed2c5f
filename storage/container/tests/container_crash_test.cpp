// A process that edits and commits a container and is killed at any moment leaves a file that
// opens as exactly the last committed state or the one before it: in no-overwrite mode nothing
// that the last commit uses is overwritten, the table of contents reaches the file before a
// label names it, and the file is cut only behind a label that stays readable.
#include "storage/container/cm_api.h"
#include "storage/container/testing/cm_test_streams.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace cmtest {
namespace {

constexpr int kObjects = 12;
constexpr uint32_t kUseMode = kCMRecycleSpace | kCMNoOverwrite;

// The bytes of object i in state k: their length changes with k, so that values move.
std::string Pattern(int i, uint32_t k) {
    std::string s(size_t(20 + (k * 37 + uint32_t(i) * 11) % 300),
                  char('a' + (k + uint32_t(i)) % 26));
    std::memcpy(s.data(), &k, sizeof k);
    return s;
}

struct Names {
    CMProperty p;
    CMType t, state;
};

Names Declare(CMContainer c) {
    return {CMDeclareProperty(c, "Crash:Data"), CMDeclareType(c, "Crash:Bytes"),
            CMDeclareType(c, "Crash:State")};
}

void WriteState(CMContainer c, const Names& n, uint32_t k, bool create) {
    for (int i = 0; i < kObjects; ++i) {
        CMObject o = create ? CMCreateObject(c) : CMObjectWithID(c, CMObjID(0x10010 + i));
        CMValue v = create ? CMNewValue(o, n.p, n.t) : CMUseValue(o, n.p, n.t);
        const std::string bytes = Pattern(i, k);
        const CMSize old = CMGetValueSize(v);
        CMWriteValueData(v, bytes.data(), 0, CMSize(bytes.size()));
        if (old > bytes.size())
            CMDeleteValueData(v, CMSize(bytes.size()), old - CMSize(bytes.size()));
        CMReleaseValue(v);
        if (i == 0) {
            CMValue s = create ? CMNewValue(o, n.p, n.state) : CMUseValue(o, n.p, n.state);
            CMWriteValueData(s, &k, 0, sizeof k);
            CMReleaseValue(s);
        }
        CMDropObject(o);
    }
}

// The state the file holds, or -1 when it does not open or its values disagree.
int64_t ReadState(const std::string& path) {
    CMSession s = NewSession();
    Errors().Reset();
    CMContainer c =
        CMOpenContainer(s, const_cast<char*>(path.c_str()), kPlainFileCopyType, kCMOpenForRead);
    int64_t result = -1;
    if (c) {
        Names n = Declare(c);
        CMObject first = CMObjectWithID(c, 0x10010);
        CMValue sv = first ? CMUseValue(first, n.p, n.state) : nullptr;
        uint32_t k = 0;
        if (sv && CMReadValueData(sv, &k, 0, sizeof k) == sizeof k) {
            result = k;
            for (int i = 0; i < kObjects && result >= 0; ++i) {
                CMObject o = CMObjectWithID(c, CMObjID(0x10010 + i));
                CMValue v = o ? CMUseValue(o, n.p, n.t) : nullptr;
                const std::string want = Pattern(i, k);
                std::string got(v ? CMGetValueSize(v) : 0, '\0');
                if (!v || CMReadValueData(v, got.data(), 0, CMSize(got.size())) != got.size() ||
                    got != want)
                    result = -1;
                if (v) CMReleaseValue(v);
                if (o) CMDropObject(o);
            }
        }
        if (sv) CMReleaseValue(sv);
        if (first) CMDropObject(first);
        CMDiscardContainer(c);
    }
    CMDestroySession(s, 0);
    Errors().Reset();
    return result;
}

class ContainerCrash : public ::testing::Test {
protected:
    void SetUp() override {
        Errors().Reset(); // what earlier tests reported is theirs
        const char* tmp = std::getenv("TMPDIR");
        folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/vorlano-crash-XXXXXX";
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        path = folder + "/doc.ctr";
    }
    void TearDown() override {
        std::remove(path.c_str());
        rmdir(folder.c_str());
    }

    // A new file in state 0 (the objects are 0x10010 onwards: three reserved, three names).
    void MakeFile() {
        std::remove(path.c_str());
        CMSession s = NewSession();
        CMContainer c = CMOpenNewContainer(s, const_cast<char*>(path.c_str()), kPlainFileCopyType,
                                           kUseMode, 1, 0, nullptr);
        ASSERT_NE(c, nullptr);
        Names n = Declare(c);
        // Fill the identifiers up to 0x10010.
        while (true) {
            CMObject o = CMCreateObject(c);
            const CMObjID id = CMObjectID(o);
            CMDropObject(o);
            if (id == 0x1000F) break;
        }
        WriteState(c, n, 0, true);
        CMFinishContainer(c);
        CMDestroySession(s, 0);
        ASSERT_TRUE(Errors().numbers.empty());
        Errors().Reset();
        ASSERT_EQ(ReadState(path), 0);
    }

    // Runs a child that opens the file and commits states 1, 2, ... `commits`, each state's
    // number written to `report` once its commit returned, and each committed once more. The child
    // dies at its `killAtWrite`-th file write (0: never) or by the parent's signal.
    pid_t StartWriter(int report, uint64_t killAtWrite, int commits) {
        const pid_t pid = fork();
        if (pid != 0) return pid;
        KillAtPlainFileWrite(killAtWrite);
        CMSession s = NewSession();
        CMContainer c =
            CMOpenContainer(s, const_cast<char*>(path.c_str()), kPlainFileCopyType, kUseMode);
        if (!c) _exit(3);
        Names n = Declare(c);
        for (uint32_t k = 1; k <= uint32_t(commits); ++k) {
            WriteState(c, n, k, false);
            CMCommitContainer(c, 1);
            if (write(report, &k, sizeof k) != sizeof k) _exit(4);
            // Committing again without a change moves the table of contents down into the
            // space of the one before.
            CMCommitContainer(c, 1);
        }
        CMFinishContainer(c);
        _exit(Errors().numbers.empty() ? 0 : 5);
    }

    // Waits for the child; answers the last state it reported committed (and whether it was
    // killed).
    static uint32_t Reap(pid_t pid, int report, bool* killed = nullptr) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (killed) *killed = WIFSIGNALED(status);
        uint32_t last = 0, k;
        while (read(report, &k, sizeof k) == sizeof k)
            last = k;
        return last;
    }

    std::string folder, path;
};

TEST_F(ContainerCrash, KilledAtEveryWriteTheFileHoldsTheOldOrTheNewState) {
    // Every write of three edits and commits, until the writer is no longer reached.
    int runs = 0;
    for (uint64_t n = 1;; ++n, ++runs) {
        MakeFile();
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = StartWriter(fds[1], n, 3);
        close(fds[1]);
        bool killed = false;
        const uint32_t committed = Reap(pid, fds[0], &killed);
        close(fds[0]);
        const int64_t state = ReadState(path);
        EXPECT_TRUE(state == committed || state == committed + 1)
            << "killed at write " << n << ": file holds " << state << ", last commit " << committed;
        if (!killed) {
            EXPECT_EQ(state, 3);
            break;
        }
    }
    EXPECT_GT(runs, 20);
}

TEST_F(ContainerCrash, KilledAtRandomTimesTheFileHoldsTheOldOrTheNewState) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 25; ++round) {
        MakeFile();
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = StartWriter(fds[1], 0, 1000);
        close(fds[1]);
        usleep(useconds_t(rng() % 40000));
        kill(pid, SIGKILL);
        const uint32_t committed = Reap(pid, fds[0]);
        close(fds[0]);
        const int64_t state = ReadState(path);
        EXPECT_TRUE(state == committed || state == committed + 1)
            << "round " << round << ": file holds " << state << ", last commit " << committed;
    }
}

} // namespace
} // namespace cmtest
