// Saves and compactions of a document killed with SIGKILL at every stage: afterwards the file
// opens as exactly the old document or exactly the new one.
#include "storage/tests/item_containers/bento_crash_driver.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "core/kernel/exception.h"
#include "core/tests/child_process.h"
#include "core/tests/kernel_fixture.h"

namespace {

using namespace BentoCrash;

// Runs `body` in a child process, killed after `delay` when that is positive; answers whether
// the child was killed.
template <class Body>
bool RunChild(Body body, std::chrono::microseconds delay = {}) {
    const pid_t pid = fork();
    if (pid == 0) {
        try {
            body();
        } catch (CException* e) {
            _exit(3);
        }
        _exit(0);
    }
    if (delay.count() > 0) {
        std::this_thread::sleep_for(delay);
        kill(pid, SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
    return WIFSIGNALED(status);
}

class BentoCrashTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        MakeOld(OldPath());
        oldDocument = Read(OldPath());
        std::filesystem::copy_file(OldPath(), Path());
        totalWrites = SaveEdit(Path(), 0);
        newDocument = Read(Path());
        ASSERT_NE(oldDocument, newDocument);
    }
    std::string OldPath() const { return folder.path + "/old.vdoc"; }
    std::string Path() const { return folder.path + "/doc.vdoc"; }
    void Restore() const {
        std::filesystem::copy_file(OldPath(), Path(),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // The file is one of the two documents; answers which (1 old, 2 new).
    int Which(const std::string& what) {
        TDocument now;
        try {
            now = Read(Path());
        } catch (CException* e) {
            e->Release();
            ADD_FAILURE() << what << ": the file does not open";
            return 0;
        }
        if (now == oldDocument) return 1;
        if (now == newDocument) return 2;
        ADD_FAILURE() << what << ": neither the old nor the new document";
        return 0;
    }

    TestChild::TTempFolder folder;
    TDocument oldDocument, newDocument;
    int32_t totalWrites = 0;
};

TEST_F(BentoCrashTest, ASaveKilledAfterAnyWriteLeavesTheOldOrTheNewDocument) {
    ASSERT_GT(totalWrites, 4);
    // Every write near the labels at the end, and writes spread over the rest.
    std::vector<int32_t> kills;
    for (int32_t k = 1; k <= totalWrites; ++k)
        if (k > totalWrites - 12 || k <= 3 || k % std::max(1, totalWrites / 30) == 0)
            kills.push_back(k);
    int olds = 0, news = 0;
    for (int32_t k : kills) {
        Restore();
        const bool killed = RunChild([&] { SaveEdit(Path(), k); });
        EXPECT_TRUE(killed) << k;
        const int which = Which("killed after write " + std::to_string(k));
        olds += which == 1;
        news += which == 2;
    }
    // Killed before the end label it is the old document, after the start-block copy the new.
    EXPECT_GT(olds, 0);
    EXPECT_GT(news, 0);
}

TEST_F(BentoCrashTest, ASaveKilledAtRandomTimesLeavesTheOldOrTheNewDocument) {
    Restore();
    const auto start = std::chrono::steady_clock::now();
    RunChild([&] { SaveEdit(Path(), 0); });
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    std::mt19937 random(std::random_device{}());
    for (int i = 0; i < 12; ++i) {
        Restore();
        const auto delay =
            std::chrono::microseconds(1 + random() % uint64_t(std::max<int64_t>(whole.count(), 2)));
        RunChild([&] { SaveEdit(Path(), 0); }, delay);
        Which("killed after " + std::to_string(delay.count()) + " microseconds");
    }
}

// An edit that adds items filled through their locked pointers, as a cluster's flatten fills
// them (packed and not, empty and large): their values are made with their bytes by the save
// itself. Answers the writes from the open to the end of the save, killed after `killAfter`.
int32_t SaveNewItems(const std::string& path, int32_t killAfter) {
    TempRef<TKillingStream> stream;
    stream.Attach(new TKillingStream(TFilePath(path), killAfter));
    CBentoContainer* c = OpenOn(stream.Get(), false);
    stream->armed = true;
    const std::vector<uint32_t> ids = ItemIdsOf(c);
    for (size_t i = 0; i < ids.size() && i < 4; ++i) {
        RItem item(c->ItemForReference(StoredRef(ids[i])));
        item.Record()->Write(0, "edited", 6);
    }
    for (int i = 0; i < 8; ++i) {
        RItem item(c->MakeItem(0, i % 2 ? kItemNoPacking : 0, nullptr));
        const std::vector<uint8_t> bytes = Pattern(size_t(i == 3 ? 0 : 500 + i * 4000), 300 + i);
        item.Record()->SetSize(int32_t(bytes.size()), 0);
        if (!bytes.empty()) {
            std::memcpy(item.Record()->LockPtr(true), bytes.data(), bytes.size());
            item.Record()->UnlockPtr(true);
        }
        if (i == 0) c->SetRootItem(item.Record());
    }
    c->Save();
    const int32_t writes = stream->writes;
    c->Close();
    c->Release();
    return writes;
}

TEST_F(BentoCrashTest,
       ASaveOfNewItemsFilledAsAFlattenFillsThemKilledAfterAnyWriteLeavesTheOldOrTheNew) {
    Restore();
    const int32_t writes = SaveNewItems(Path(), 0);
    newDocument = Read(Path());
    ASSERT_NE(newDocument, oldDocument);
    ASSERT_GT(writes, 4);
    int olds = 0, news = 0;
    for (int32_t k = 1; k <= writes; ++k) {
        if (!(k > writes - 12 || k <= 3 || k % std::max(1, writes / 20) == 0)) continue;
        Restore();
        EXPECT_TRUE(RunChild([&] { SaveNewItems(Path(), k); })) << k;
        const int which = Which("killed after write " + std::to_string(k));
        olds += which == 1;
        news += which == 2;
    }
    EXPECT_GT(olds, 0);
    EXPECT_GT(news, 0);
}

TEST_F(BentoCrashTest, ASaveOfAFileWithoutStartBlockKilledAtAnyTimeLeavesTheOldOrTheNew) {
    // Another type code in bytes 0-3: no label copy to fall back on, the save goes through a
    // copy that replaces the file.
    auto markForeign = [](const std::string& path) {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.write("Othr", 4);
    };
    markForeign(OldPath());
    oldDocument = Read(OldPath());
    Restore();
    const auto start = std::chrono::steady_clock::now();
    SaveEdit(Path(), 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    newDocument = Read(Path());
    std::mt19937 random(std::random_device{}());
    int olds = 0;
    for (int i = 0; i < 10; ++i) {
        Restore();
        const int64_t span = std::max<int64_t>(whole.count(), 2);
        const auto delay = std::chrono::microseconds(
            i < 6 ? 1 + span * (i + 2) / 8 : 1 + int64_t(random() % uint64_t(span)));
        RunChild([&] { SaveEdit(Path(), 0); }, delay);
        olds += Which("killed after " + std::to_string(delay.count()) + " microseconds") == 1;
    }
    EXPECT_GT(olds, 0);
}

TEST_F(BentoCrashTest, ACompactionKilledAtAnyTimeLeavesTheOldOrTheNewFile) {
    // The new document, with free space to win back.
    const std::vector<uint8_t> before = [&] {
        std::ifstream in(Path(), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    std::filesystem::copy_file(Path(), OldPath(),
                               std::filesystem::copy_options::overwrite_existing);
    const auto start = std::chrono::steady_clock::now();
    RunChild([&] { CBentoContainer::CompactFile(Path(), kType); });
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    EXPECT_LT(std::filesystem::file_size(Path()), before.size());
    EXPECT_EQ(Which("compacted"), 2);
    std::mt19937 random(std::random_device{}());
    int unchanged = 0;
    for (int i = 0; i < 10; ++i) {
        Restore();
        const int64_t span = std::max<int64_t>(whole.count(), 2);
        const auto delay = std::chrono::microseconds(
            i < 6 ? 1 + span * i / 6 : 1 + int64_t(random() % uint64_t(span)));
        RunChild([&] { CBentoContainer::CompactFile(Path(), kType); }, delay);
        EXPECT_EQ(Which("compaction killed after " + std::to_string(delay.count())), 2);
        std::ifstream in(Path(), std::ios::binary);
        unchanged += std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}) == before;
    }
    EXPECT_GT(unchanged, 0);
}

} // namespace
