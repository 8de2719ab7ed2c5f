/*
 * Tests resource files at three levels: the bytes of one file, a container that searches a chain
 * of files, and the counted item records the container hands out. Sources given as text are
 * compiled to an image, which a test may damage at a known offset and then read either straight
 * from memory or from a temporary folder. Errors arrive as thrown exception pointers, and StatusOf
 * turns them into numbers that can be compared like results. Containers and records are counted by
 * hand, so each one obtained needs its own Release. The UI language is determined once and then
 * kept for the process, so tests that depend on it pin it or reset it.
 */
#include "core/kernel/exception.h"
#include "host/registry/registry.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/handle.h"
#include "desktop/resources/resource_file.h"
#include "desktop/resources/resource_item_record.h"
#include "desktop/resources/win_res_container.h"
#include "tools/rescomp/resource_compiler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// All four bytes of each type code are equal, so the code looks the same in either byte order and
// Put32 can write it without regard to how the file stores types.
constexpr uint32_t kTypeA = 0x41414141; // 'AAAA'
constexpr uint32_t kTypeB = 0x42424242; // 'BBBB'

// Builds one file image from pairs of module name and source text. The checks are EXPECT, not
// ASSERT, because an ASSERT can only return from a function without a result; a source that fails
// to parse therefore marks the test as failed, but the image is still written and returned.
std::vector<uint8_t> Compile(const std::vector<std::pair<std::string, std::string>>& modules) {
    std::vector<ResComp::TModuleResources> m;
    std::vector<std::string> errors;
    for (const auto& [name, text] : modules) {
        m.push_back({name, {}});
        // The pointer into m.back() is used only during this call. It must not be kept, since the
        // next push_back may move the elements.
        EXPECT_TRUE(ResComp::ParseSource(text, name, &m.back().resources, &errors));
    }
    std::vector<uint8_t> image;
    EXPECT_TRUE(ResComp::WriteResourceFile(m, &image, &errors));
    // The streamed text is evaluated only when the check fails, that is when errors has an
    // element, so front() is not reached on an empty vector.
    EXPECT_TRUE(errors.empty()) << errors.front();
    return image;
}

// Builds the string from pointer and size, so a zero byte inside a resource does not end it early.
std::string Bytes(const TResourceBytes& b) {
    return std::string(reinterpret_cast<const char*>(b.data), static_cast<size_t>(b.size));
}

// Types 'AAAA' {-2: "-2", 300: "3"} and 'BBBB' {7: "b"}: the header (8 bytes), the type table
// (12), the resource tables at 20 ('AAAA' -2), 31 ('AAAA' 300) and 42 ('BBBB' 7), the data
// from 53; 57 bytes.
const char* kSmall = R"(
resource 'BBBB' 7
  u8 0x62
end
resource 'AAAA' 300
  u8 0x33
end
resource 'AAAA' -2
  u8 0x2D 0x32
end
)";

// Overwrites four bytes with the lowest byte first: 2001 (0x7D1) becomes D1 07 00 00. The image
// must already reach at + 4 bytes, as nothing is resized here.
void Put32(std::vector<uint8_t>& image, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        image[at + size_t(i)] = uint8_t(v >> (8 * i));
}
void Put16(std::vector<uint8_t>& image, size_t at, uint16_t v) {
    image[at] = uint8_t(v);
    image[at + 1] = uint8_t(v >> 8);
}

// Runs the action and reports how it ended: 0 if nothing was thrown, the code of a
// CErrorException, or -1 for another CException. Exceptions of other types pass through and fail
// the test that called it.
int32_t StatusOf(const std::function<void()>& action) {
    try {
        action();
    } catch (CException* e) {
        const auto* error = dynamic_cast<CErrorException*>(e);
        // The code has to be read before Release, because error points into the same object as e
        // and that object may be gone afterwards.
        const int32_t code = error ? error->ErrorCode() : -1;
        e->Release();
        return code;
    }
    return 0;
}

// A file entry over an image held by the caller.
struct TImageFile {
    // Attach gets just a pointer and a length, so the vector has to outlive this struct and must
    // not be resized while it is in use. Tests finish their damage first and build the TImageFile
    // last.
    explicit TImageFile(const std::vector<uint8_t>& image) : file(std::make_shared<TResFile>()) {
        file->Attach(image.data(), image.size());
    }
    std::shared_ptr<TResFile> file;
    // Members are initialised in the order they are declared, so file must stay above entry, whose
    // initialiser uses it.
    TResFileEntry entry{1, nullptr, file};
};

TEST(ResourceFile, FindsByTypeAndIdAcrossModules) {
    const auto image = Compile({{"Main", kSmall}, {"Other", "resource 'CCCC' 1\n u8 0x78\nend\n"}});
    // The second module adds one row of 6 bytes to the type table, one row of 11 bytes to the
    // resource tables and 1 byte of data: 57 + 6 + 11 + 1 = 75.
    ASSERT_EQ(image.size(), 57u + 6 + 11 + 1);
    TImageFile f(image);
    f.entry.ReadHeader();
    EXPECT_EQ(f.entry.Types().size(), 3u);
    // The ids include a negative one, so ids have to be read as signed 16-bit values: -2 is stored
    // as 0xFFFE.
    for (const auto& [type, id, bytes] : std::vector<std::tuple<uint32_t, int16_t, std::string>>{
             {kTypeA, 300, "3"}, {kTypeA, -2, "-2"}, {kTypeB, 7, "b"}, {0x43434343, 1, "x"}}) {
        const TResEntry* e = f.entry.Find(type, id);
        ASSERT_NE(e, nullptr) << id;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.file->At(e->offset)), e->size),
                  bytes);
    }
    EXPECT_EQ(f.entry.Find(kTypeA, 301), nullptr);
    EXPECT_EQ(f.entry.Find(0x44444444, 1), nullptr);
}

TEST(ResourceFile, BadHeadersAreRefused) {
    const auto good = Compile({{"Main", kSmall}});
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        int32_t expected;
    };
    // The offsets follow from the layout of kSmall. The type count is at 4; the rows of the type
    // table, a 4-byte type and a 2-byte count, start at 8 and 14, which puts the count of 'AAAA'
    // at 12 and the type of 'BBBB' at 14. Cutting to 14 bytes leaves one of the two rows. 20001
    // still fits a signed 16-bit number, so it is refused for its size, whereas 0x8000 is refused
    // as negative.
    const Case cases[] = {
        {"wrong magic", [](auto& i) { i[3] = 'Y'; }, kStatusNotResourceFile},
        {"shorter than the magic", [](auto& i) { i.resize(3); }, kStatusNotResourceFile},
        {"no type count", [](auto& i) { i.resize(6); }, kStatusBadResourceEntry},
        {"negative type count", [](auto& i) { Put32(i, 4, 0xFFFFFFFF); }, kStatusBadResourceEntry},
        {"2001 types", [](auto& i) { Put32(i, 4, 2001); }, kStatusBadResourceEntry},
        {"type table cut short", [](auto& i) { i.resize(14); }, kStatusBadResourceEntry},
        {"no resources of a type", [](auto& i) { Put16(i, 12, 0); }, kStatusBadResourceEntry},
        {"20001 resources", [](auto& i) { Put16(i, 12, 20001); }, kStatusBadResourceEntry},
        {"negative count", [](auto& i) { Put16(i, 12, 0x8000); }, kStatusBadResourceEntry},
        {"a type twice", [](auto& i) { Put32(i, 14, kTypeA); }, kStatusBadResourceEntry},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = good;
        c.damage(image);
        TImageFile f(image);
        EXPECT_EQ(StatusOf([&] { f.entry.ReadHeader(); }), c.expected) << c.what;
        // A refused header must leave no types behind, even if the fault lies in the second row,
        // as with the type listed twice.
        EXPECT_TRUE(f.entry.Empty()) << c.what;
    }
}

TEST(ResourceFile, BadResourceTablesThrowToTheirFirstReader) {
    const auto good = Compile({{"Main", kSmall}});
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    // A resource row has 11 bytes: the data offset at +0, the id at +4 and the data size at +7.
    // The 'AAAA' rows start at 20 and 31. Offset 58 lies just beyond the 57 bytes of the image. A
    // count of 4 makes the 'AAAA' table run from 20 to 20 + 4 * 11 = 64, also past the end.
    const Case cases[] = {
        {"an id twice", [](auto& i) { Put16(i, 31 + 4, uint16_t(-2)); }},
        {"data past the end", [](auto& i) { Put32(i, 20 + 7, 0xFFFFFFFF); }},
        {"data starting past the end", [](auto& i) { Put32(i, 20, 58); }},
        {"offset and size wrap around",
         [](auto& i) {
             // In 32 bits 0xFFFFFFF0 + 0x20 gives 0x10, which looks like a valid end. A bounds
             // check that merely compared this sum with the file size would accept the row.
             Put32(i, 20, 0xFFFFFFF0);
             Put32(i, 20 + 7, 0x20);
         }},
        {"table past the end", [](auto& i) { Put16(i, 12, 4); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = good;
        c.damage(image);
        TImageFile f(image);
        // The header has to read without an error here, as this call is not wrapped in StatusOf.
        // Resource tables are checked when their type is first asked for, not together with the
        // header.
        f.entry.ReadHeader();
        // In most of these cases the damaged row is that of -2, while 300 is asked for: one bad
        // row makes the whole table of the type unusable.
        EXPECT_EQ(StatusOf([&] { f.entry.Find(kTypeA, 300); }), kStatusBadResourceEntry) << c.what;
        // Again on the next use: a damaged table is never half kept.
        EXPECT_EQ(StatusOf([&] { f.entry.Type(kTypeA); }), kStatusBadResourceEntry) << c.what;
    }
    // The other types of the file still read.
    std::vector<uint8_t> image = good;
    Put16(image, 31 + 4, uint16_t(-2));
    TImageFile f(image);
    f.entry.ReadHeader();
    EXPECT_NE(f.entry.Find(kTypeB, 7), nullptr);
}

TEST(ResourceFile, ATableOutOfOrderIsFoundByIdAndAnUnsetEntryGivesWay) {
    const auto good = Compile({{"Main", kSmall}});
    std::vector<uint8_t> image = good;
    // 'AAAA' lists 300 before -2.
    std::copy(good.begin() + 31, good.begin() + 42, image.begin() + 20);
    // Both rows are copied from good and not from image, whose row at 20 has just been
    // overwritten.
    std::copy(good.begin() + 20, good.begin() + 31, image.begin() + 31);
    {
        TImageFile f(image);
        f.entry.ReadHeader();
        const TResTypeEntry* t = f.entry.Type(kTypeA);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->entries.size(), 2u);
        // Entries come out sorted by id whatever their order in the file; a search that relies on
        // sorted ids would otherwise miss some of them.
        EXPECT_EQ(t->entries[0].id, -2);
        EXPECT_EQ(t->entries[1].id, 300);
        ASSERT_NE(f.entry.Find(kTypeA, 300), nullptr);
        EXPECT_EQ(*f.file->At(f.entry.Find(kTypeA, 300)->offset), '3');
        EXPECT_EQ(f.entry.Find(kTypeA, 299), nullptr);
    }
    // An entry of 300 without data offset, then 300 with one: the later counts.
    Put32(image, 20, 0);
    // Now both rows carry the id 300, the first with offset 0 and the second with the offset that
    // belonged to -2. A repeated id is normally an error, but a row whose offset is 0 counts as
    // unset and is replaced instead. One entry remains, and -2 is no longer found.
    Put16(image, 31 + 4, 300); // the entry of -2's data
    {
        TImageFile f(image);
        f.entry.ReadHeader();
        ASSERT_NE(f.entry.Find(kTypeA, 300), nullptr);
        // The expected offset is taken from the undamaged row of -2. Its two low bytes are enough,
        // since the image is far smaller than 64 KB.
        EXPECT_EQ(f.entry.Find(kTypeA, 300)->offset, uint32_t(good[20] | (good[21] << 8)));
        EXPECT_EQ(f.entry.Find(kTypeA, -2), nullptr);
        EXPECT_EQ(f.entry.Type(kTypeA)->entries.size(), 1u);
    }
}

// Eight threads ask for the same four paths at the same time. Whichever thread opens a path first,
// the others must get that same object and not a second one.
TEST(ResourceFile, ThreadsOpeningFilesAtOnceShareOneOpenFilePerPath) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("vorlano-resthreads-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto image = Compile({{"Main", kSmall}});
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i) {
        paths.push_back((folder / (std::to_string(i) + ".rrc")).string());
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before a thread opens it.
        std::ofstream(paths.back(), std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()),
                   static_cast<std::streamsize>(image.size()));
    }
    constexpr int kThreads = 8;
    constexpr int kRounds = 50;
    // Sized for all threads beforehand. Each thread appends only to its own inner vector, so no
    // lock is needed and the outer vector never moves.
    std::vector<std::vector<TResFile*>> seen(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ++ready;
            // Spins until all threads have started. Without this wait the first thread could
            // finish its rounds before the last one exists, and the calls to Shared would hardly
            // overlap.
            while (ready < kThreads) {
            }
            for (int r = 0; r < kRounds; ++r)
                seen[size_t(t)].push_back(TResFile::Shared(paths[size_t(r) % paths.size()]).get());
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        for (int r = 0; r < kRounds; ++r) {
            // Comparing with thread 0 covers all pairs. The stored pointers are plain ones and
            // Path() is called on them after the joins, so the test also relies on the files
            // outliving the value Shared returned.
            EXPECT_EQ(seen[size_t(t)][size_t(r)], seen[0][size_t(r)]) << t << " " << r;
            EXPECT_EQ(seen[size_t(t)][size_t(r)]->Path(), paths[size_t(r) % paths.size()]);
        }
    std::filesystem::remove_all(folder);
}

TEST(ResourceFile, NoTypesIsAValidFileThatAddsNothing) {
    std::vector<uint8_t> image{0x52, 0x43, 0x58, 0x58, 0, 0, 0, 0};
    TImageFile f(image);
    // Empty() is true after a refused header as well, so it is the status 0 that shows this file
    // was accepted.
    EXPECT_EQ(StatusOf([&] { f.entry.ReadHeader(); }), 0);
    EXPECT_TRUE(f.entry.Empty());
}

// Gives each test a temporary folder named after the process id, so that test processes running
// side by side do not share files.
class ResourceFolderTest : public ::testing::Test {
protected:
    // Only clears leftovers and does not create the folder. Write creates what it needs; a test
    // that wants the folder without writing through it has to create it.
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("vorlano-resfile-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    // The name may contain subfolders, as in "EN/Localized.rrc"; they are created on the way. An
    // existing file of that name is replaced.
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const auto path = folder / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    std::filesystem::path folder;
};

TEST_F(ResourceFolderTest, LanguagesFallBackToTheirFamilyThenEnglishThenTheModule) {
    auto one = [](int id, const char* letter) {
        return std::string("resource 'AAAA' ") + std::to_string(id) + "\n  u8 " +
               std::to_string(letter[0]) + "\nend\n";
    };
    // Each file holds one id fewer than the next one it falls back to: ids 1 to 4 in the module's
    // file, 1 to 3 in EN, 1 and 2 in DE, 1 in DE_CH. The letter found for an id thus names the
    // file that answered. For de_CH, id 1 gives c, id 2 d, id 3 e and id 4 m, hence "cdem".
    Write("Main.rrc", Compile({{"Main", one(1, "m") + one(2, "m") + one(3, "m") + one(4, "m")}}));
    Write("EN/Localized.rrc", Compile({{"Main", one(1, "e") + one(2, "e") + one(3, "e")},
                                       {"Other", "resource 'BBBB' 1\n u8 0x6F\nend\n"}}));
    Write("DE/Localized.rrc", Compile({{"Main", one(1, "d") + one(2, "d")}}));
    Write("DE_CH/Localized.rrc", Compile({{"Main", one(1, "c")}}));
    // French has no folder: English answers.
    const std::pair<const char*, const char*> cases[] = {
        {"de_CH", "cdem"}, {"DE", "ddem"}, {"FR", "eeem"}, {"EN", "eeem"}};
    for (const auto& [language, expected] : cases) {
        PinUILanguage(language);
        CWinResContainer* c = CWinResContainer::OpenInFolder(folder.string(), "Main");
        std::string got;
        for (int16_t id = 1; id <= 4; ++id) {
            TResourceBytes b;
            ASSERT_TRUE(c->Find(kTypeA, id, &b)) << language << id;
            got += Bytes(b);
        }
        EXPECT_EQ(got, expected) << language;
        // Ids merges the files of the chain: an id that several of them hold is listed once, and
        // id 4 appears although only the module's own file has it.
        EXPECT_EQ(c->Ids(kTypeA), (std::vector<int16_t>{1, 2, 3, 4}));
        c->Release();
    }
    PinUILanguage("");
}

TEST_F(ResourceFolderTest, AMissingOrDamagedFileCountsAsAbsent) {
    std::vector<uint8_t> damaged = Compile({{"Main", kSmall}});
    damaged[0] = 'Z';
    Write("EN/Localized.rrc", damaged);
    CWinResContainer* c = CWinResContainer::Open(folder.string(), "Main", {"EN"});
    // One status per file in search order: first EN with its wrong magic, then the module's own
    // file, which was never written. Open itself does not throw for either, and the lookups below
    // simply find nothing.
    EXPECT_EQ(c->FileStatus(), (std::vector<int32_t>{kStatusNotResourceFile, kStatusMissing}));
    EXPECT_EQ(c->FileCount(), 0u);
    EXPECT_FALSE(c->Find(kTypeA, 300, nullptr));
    EXPECT_TRUE(c->Ids(kTypeA).empty());
    EXPECT_EQ(c->AcquireItem(kTypeA, 300), nullptr);
    c->Release();
}

} // namespace

namespace {

// A module file holding one 120-byte resource 'AAAA' 5 (bytes 0, 1, 2, ...).
class ResourceRecordTest : public ResourceFolderTest {
protected:
    void SetUp() override {
        ResourceFolderTest::SetUp();
        std::vector<ResComp::TModuleResources> modules{{"Main", {}}};
        ResComp::TResource res;
        res.type = kTypeA;
        res.id = 5;
        // Each byte equals its offset, so a test can tell from the value read where the read
        // began.
        for (int i = 0; i < 120; ++i)
            res.bytes.push_back(uint8_t(i));
        modules[0].resources.push_back(res);
        std::vector<uint8_t> image;
        std::vector<std::string> errors;
        ASSERT_TRUE(ResComp::WriteResourceFile(modules, &image, &errors));
        Write("Main.rrc", image);
        // With an empty language list the module's own file is the only one in the chain.
        container = CWinResContainer::Open(folder.string(), "Main", {});
        ASSERT_EQ(container->FileCount(), 1u);
    }
    void TearDown() override {
        container->Release();
        ResourceFolderTest::TearDown();
    }
    // Returns the record with one reference that belongs to the caller, who must release it. The
    // pointer is cast in two steps, first to the interface that was asked for and then to the
    // class behind it.
    XWinResItemRecord* Lookup() {
        IVLUnknown* found = container->LookupItem(kTypeA, 5)->AcquireInterface(kIID_IResourceItem);
        auto* record = static_cast<XWinResItemRecord*>(static_cast<Sorvex::IItemRecord*>(found));
        record->Release(); // the one AcquireInterface added
        return record;
    }
    // Holds one reference from SetUp until TearDown, which gives it back before the folder is
    // deleted.
    CWinResContainer* container = nullptr;
};

TEST_F(ResourceRecordTest, ReadsAreCutAtTheResourcesEnd) {
    XWinResItemRecord* record = Lookup();
    uint8_t buffer[100] = {};
    struct Case {
        int32_t offset, count, granted;
    };
    // A read that starts inside the resource is shortened to what is left: from 90, 120 - 90 = 30
    // of the 100 bytes are granted. Offset 120, the exact end, is still allowed and grants 0.
    for (const Case& c : {Case{90, 100, 30}, Case{120, 100, 0}, Case{0, 100, 100}, Case{119, 1, 1},
                          Case{10, 0, 0}}) {
        EXPECT_EQ(record->Read(c.offset, buffer, c.count), c.granted) << c.offset;
        if (c.granted) {
            EXPECT_EQ(buffer[0], c.offset) << c.offset;
        }
    }
    // One past the end is already an error, unlike the end itself. 0x7FFFFFFF is the case where
    // adding the count of 10 would overflow 32 bits, so the offset has to be checked before any
    // such sum.
    for (const int32_t offset : {121, -1, 0x7FFFFFFF, int32_t(0x80000000)})
        EXPECT_EQ(StatusOf([&] { record->Read(offset, buffer, 10); }), kStatusReadPastResource)
            << offset;
    EXPECT_EQ(StatusOf([&] { record->Read(10, buffer, -1); }), kStatusReadPastResource);
    EXPECT_FALSE(record->IsLoaded()); // reads of a record never locked go to the file
    record->Release();
}

TEST_F(ResourceRecordTest, OneRecordPerResourceLoadedOnceAndNeverWritten) {
    XWinResItemRecord* record = Lookup();
    EXPECT_EQ(Lookup(), record); // the live record, with one more reference
    record->Release();
    EXPECT_TRUE(record->IsNativeOrder());
    EXPECT_FALSE(record->IsLoaded());
    // The first lock loads the resource into memory. Both this lock and the one through the handle
    // count, so each needs its own unlock before LockCount returns to 0.
    auto* first = static_cast<uint8_t*>(record->LockPtr(false));
    EXPECT_TRUE(record->IsLoaded());
    EXPECT_EQ(record->LockCount(), 1);
    THandle handle;
    record->Lock(&handle, true);
    EXPECT_EQ(handle.Lock(), first); // loaded once
    first[3] = 0xEE;                 // stays in the loaded copy
    uint8_t byte = 0;
    // Once the record is loaded, reads come from the memory copy and no longer from the file, so
    // the changed byte is seen.
    EXPECT_EQ(record->Read(3, &byte, 1), 1);
    EXPECT_EQ(byte, 0xEE);
    record->Unlock(&handle);
    record->UnlockPtr(false);
    EXPECT_EQ(record->LockCount(), 0);
    EXPECT_EQ(StatusOf([&] { record->SetSize(10, 0); }), kStatusResourceReadOnly);
    EXPECT_EQ(StatusOf([&] { record->Write(0, &byte, 1); }), kStatusResourceReadOnly);
    EXPECT_EQ(record->Size(), 120);
    int16_t id = 0;
    CWinResContainer* asked = nullptr;
    // A pointer that is not null and is never followed. It shows that ResSpec really writes null
    // to this argument and does not just leave it alone.
    CDomain* domain = reinterpret_cast<CDomain*>(1);
    record->ResSpec(&id, &asked, &domain);
    EXPECT_EQ(id, 5);
    EXPECT_EQ(asked, container); // asked of the container itself
    EXPECT_EQ(domain, nullptr);
    // Gives up the last reference. Were the record still alive, the next Lookup would return it
    // with its changed copy and the check of the file's bytes would prove nothing.
    record->Release();
    // The file kept its bytes: a new record reads them.
    XWinResItemRecord* fresh = Lookup();
    EXPECT_EQ(fresh->Read(3, &byte, 1), 1);
    EXPECT_EQ(byte, 3);
    fresh->Release();
}

TEST_F(ResourceRecordTest, ClosingDetachesTheRecordsStillHeld) {
    XWinResItemRecord* record = Lookup();
    record->LockPtr(false);
    // Closes the container while a record is both held and locked. The record loses its data and
    // its container but stays a valid object until its holder releases it; size and state can
    // still be asked, while reading, locking and ResSpec report kStatusMissing.
    container->Close(true);
    EXPECT_TRUE(record->IsDetached());
    EXPECT_FALSE(record->IsLoaded());
    EXPECT_EQ(record->Size(), 0);
    EXPECT_EQ(record->ItemContainer(), nullptr);
    uint8_t buffer[4];
    int16_t id;
    CWinResContainer* asked;
    CDomain* domain;
    EXPECT_EQ(StatusOf([&] { record->Read(0, buffer, 4); }), kStatusMissing);
    EXPECT_EQ(StatusOf([&] { record->ResSpec(&id, &asked, &domain); }), kStatusMissing);
    EXPECT_EQ(StatusOf([&] { record->LockPtr(false); }), kStatusMissing);
    record->Release();
    // The container still answers with a new record.
    XWinResItemRecord* fresh = Lookup();
    EXPECT_NE(fresh, nullptr);
    // After Close the container reads its file again on demand, and it keeps its own reference,
    // which TearDown releases.
    EXPECT_EQ(fresh->Size(), 120);
    fresh->Release();
}

TEST_F(ResourceFolderTest, AnIdTwiceThrowsToTheFirstLookupAndNoTypesAddsNoFile) {
    std::vector<uint8_t> image = Compile({{"Main", kSmall}});
    Put16(image, 31 + 4, uint16_t(-2)); // 'AAAA' 300 becomes a second -2
    Write("Main.rrc", image);
    // The magic followed by a type count of 0. The file is read without error, so its status is 0,
    // yet it is left out of FileCount.
    Write("EN/Localized.rrc", {0x52, 0x43, 0x58, 0x58, 0, 0, 0, 0});
    CWinResContainer* c = CWinResContainer::Open(folder.string(), "Main", {"EN"});
    EXPECT_EQ(c->FileStatus(), (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(c->FileCount(), 1u);
    // Open succeeded because the repeated id is discovered only when the 'AAAA' table is read.
    // 'BBBB' has its own table and is still found below.
    EXPECT_EQ(StatusOf([&] { c->LookupItem(kTypeA, 300); }), kStatusBadResourceEntry);
    EXPECT_EQ(StatusOf([&] { c->Ids(kTypeA); }), kStatusBadResourceEntry);
    TResourceBytes b;
    ASSERT_TRUE(c->Find(kTypeB, 7, &b));
    EXPECT_EQ(Bytes(b), "b");
    c->Release();
}

} // namespace

namespace {

TEST_F(ResourceFolderTest, TheLanguageChainFollowsTheFoldersThatExist) {
    struct Case {
        const char* language;
        std::vector<const char*> folders;
        std::vector<std::string> chain; // empty: the constructor's refusal
    };
    // A language is tried first as it is, then without its region, then as EN, and only folders
    // that exist enter the chain. DE_AT has no folder here, so its chain starts at DE. EN may be
    // absent if another folder was found, as for DE alone; for NL with just a DE folder nothing is
    // left.
    const Case cases[] = {
        {"DE_CH", {"DE_CH", "DE", "EN"}, {"DE_CH", "DE", "EN"}},
        {"FR", {"DE", "EN"}, {"EN"}},
        {"DE_AT", {"DE", "EN"}, {"DE", "EN"}},
        {"DE_CH", {"DE_CH", "EN"}, {"DE_CH", "EN"}},
        {"DE", {"DE"}, {"DE"}},
        {"NL", {"DE"}, {}},
        {"en", {"EN"}, {"EN"}}, // comparisons are exact: "en" has no folder and falls back
    };
    for (const Case& c : cases) {
        // Folders of the previous case must go first, or they would lengthen the chain of this
        // one.
        std::filesystem::remove_all(folder);
        for (const char* f : c.folders)
            std::filesystem::create_directories(folder / f);
        if (c.chain.empty()) {
            EXPECT_EQ(StatusOf([&] {
                          CWinResContainer::CollectUILanguages(folder.string(), c.language);
                      }),
                      kStatusBadParameter)
                << c.language;
        } else {
            EXPECT_EQ(CWinResContainer::CollectUILanguages(folder.string(), c.language), c.chain)
                << c.language;
        }
    }
}

TEST(UILanguage, LocalesMapToTheProgramsLanguageCodes) {
    // Encoding and modifier are dropped. Among these locales only de_CH keeps its region; de_LI
    // becomes plain DE, and es_ES gives EN just as "C" does.
    const std::pair<const char*, const char*> cases[] = {
        {"de_CH.UTF-8", "DE_CH"}, {"de_LI.UTF-8", "DE"}, {"de_DE.UTF-8@euro", "DE"},
        {"fr_BE", "FR"},          {"nl_NL.UTF-8", "NL"}, {"en_GB.UTF-8", "EN"},
        {"es_ES.UTF-8", "EN"},    {"C", "EN"},           {"", "EN"},
    };
    for (const auto& [locale, language] : cases)
        EXPECT_EQ(CWinResContainer::UILanguageForLocale(locale), language) << locale;
}

// Keeps the registry stores in a temporary folder and the locale variables as they were.
class UILanguageRegistryTest : public ResourceFolderTest {
protected:
    void SetUp() override {
        ResourceFolderTest::SetUp();
        // The base class has only removed the folder, and the store files set next are to lie in
        // it.
        std::filesystem::create_directories(folder);
        HostRegistry::SetStoreFiles({(folder / "user.keys").string(),
                                     (folder / "machine.keys").string(),
                                     (folder / "shadow.keys").string()});
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = std::getenv(name);
            // Copied to a string because the pointer from getenv may become invalid once setenv
            // changes the variable. The optional keeps unset apart from empty, so TearDown can
            // unset a variable that did not exist before.
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        CWinResContainer::ResetUILanguage();
    }
    void TearDown() override {
        for (const auto& [name, value] : saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        HostRegistry::SetStoreFiles({});
        // Comes after the variables and the stores are put back, so that the next query determines
        // the language from them and not from this test's values. The folder is deleted last, when
        // the registry no longer uses the files in it.
        CWinResContainer::ResetUILanguage();
        ResourceFolderTest::TearDown();
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(UILanguageRegistryTest, TheRegistryValueComesBeforeTheLocale) {
    const char* key = "Software\\Brenmark\\Vorlano\\6.0\\UILanguage";
    ::setenv("LC_ALL", "es_ES.UTF-8", 1);
    EXPECT_EQ(CWinResContainer::UILanguage(), "EN"); // Spanish gives English
    HostRegistry::SetValue(HostRegistry::TRoot::kCurrentUser, key, "",
                           HostRegistry::TextValue("de_ch"));
    // The new registry value has no effect until ResetUILanguage drops the language already
    // determined. The value "de_ch" then comes back in capitals.
    EXPECT_EQ(CWinResContainer::UILanguage(), "EN"); // determined once
    CWinResContainer::ResetUILanguage();
    EXPECT_EQ(CWinResContainer::UILanguage(), "DE_CH");
    HostRegistry::SetValue(HostRegistry::TRoot::kCurrentUser, key, "", HostRegistry::TextValue(""));
    ::setenv("LC_ALL", "fr_FR.UTF-8", 1);
    CWinResContainer::ResetUILanguage();
    EXPECT_EQ(CWinResContainer::UILanguage(), "FR"); // an empty value is ignored
}

TEST(ModulePath, TheResourceFolderLiesBesideTheModulesFolder) {
    struct Case {
        const char* path;
        const char* folder;
        const char* module;
    };
    // The folder is the path up to the second separator from the end, plus "Resources":
    // /Apps/Prog/Main.exe is cut to /Apps. The module is the file name without its last extension
    // only, so Main.tar.gz keeps ".tar".
    const Case cases[] = {
        {"/Apps/Prog/Main.exe", "/Apps/Resources", "Main"},
        {"/opt/vorlano/program/Extensions/Spreadsheet.vlx", "/opt/vorlano/program/Resources",
         "Spreadsheet"},
        {"/a/b.d/Main", "/a/Resources", "Main"}, // a dot in a folder name is no extension
        {"/a/b/Main.tar.gz", "/a/Resources", "Main.tar"},
        {"Prog/Main.exe", "Resources", "Main"}, // fewer than two separators: relative
        {"Main", "Resources", "Main"},
    };
    for (const Case& c : cases) {
        std::string folder;
        std::string module;
        CWinResContainer::SplitModulePath(c.path, &folder, &module);
        EXPECT_EQ(folder, c.folder) << c.path;
        EXPECT_EQ(module, c.module) << c.path;
    }
}

TEST_F(UILanguageRegistryTest, AModulesContainerOpensItsChainThenItsOwnFile) {
    const char* key = "Software\\Brenmark\\Vorlano\\6.0\\UILanguage";
    // No reset is needed after this: SetUp has already done it, so OpenModule below determines the
    // language with this value in place.
    HostRegistry::SetValue(HostRegistry::TRoot::kCurrentUser, key, "",
                           HostRegistry::TextValue("de_ch"));
    auto one = [](const char* letter) {
        return std::string("resource 'AAAA' 1\n  u8 ") + std::to_string(letter[0]) + "\nend\n";
    };
    Write("Resources/Main.rrc", Compile({{"Main", one("m") + "resource 'AAAA' 2\n u8 0\nend\n"}}));
    Write("Resources/EN/Localized.rrc", Compile({{"Main", one("e")}}));
    Write("Resources/DE/Localized.rrc", Compile({{"Main", one("d")}}));
    Write("Resources/DE_CH/Localized.rrc", Compile({{"Main", one("c")}}));
    // Only the text of the path matters; no Main.so is created. Dropping the last two parts leads
    // from program/Main.so to the Resources folder beside program.
    const std::string modulePath = (folder / "program" / "Main.so").string();
    CWinResContainer* c = CWinResContainer::OpenModule(modulePath);
    EXPECT_EQ(c->FolderPath(), (folder / "Resources").string());
    EXPECT_EQ(c->Languages(), (std::vector<std::string>{"DE_CH", "DE", "EN"}));
    // Four files for three languages: the module's own file comes last in the chain.
    EXPECT_EQ(c->FileStatus(), (std::vector<int32_t>{0, 0, 0, 0}));
    TResourceBytes b;
    ASSERT_TRUE(c->Find(kTypeA, 1, &b));
    EXPECT_EQ(Bytes(b), "c");
    EXPECT_TRUE(c->Find(kTypeA, 2, nullptr)); // only the module's own file has it
    c->Release();

    // A Spanish locale gives English.
    HostRegistry::SetValue(HostRegistry::TRoot::kCurrentUser, key, "", HostRegistry::TextValue(""));
    ::setenv("LC_ALL", "es_ES.UTF-8", 1);
    CWinResContainer::ResetUILanguage();
    c = CWinResContainer::OpenModule(modulePath);
    EXPECT_EQ(c->Languages(), (std::vector<std::string>{"EN"}));
    ASSERT_TRUE(c->Find(kTypeA, 1, &b));
    EXPECT_EQ(Bytes(b), "e");
    c->Release();

    // Neither the language's folder nor "EN": no container.
    std::filesystem::remove_all(folder / "Resources" / "EN");
    // The DE and DE_CH folders still exist, but the language is now EN, and neither of them is a
    // fallback for it.
    EXPECT_EQ(StatusOf([&] { CWinResContainer::OpenModule(modulePath); }), kStatusBadParameter);
}

} // namespace

namespace {

TEST_F(ResourceFolderTest, ContainersOverALargeFileOpenAndCloseAgain) {
    std::vector<ResComp::TModuleResources> modules{{"Many", {}}};
    for (int id = 0; id < 10000; ++id) {
        ResComp::TResource res;
        res.type = kTypeA;
        // Even ids from 0 to 19998, which fits a signed 16-bit id. The odd ids are gaps, so
        // looking up 3 has to fail between two neighbours that exist, and 19998 is the very last
        // entry.
        res.id = static_cast<int16_t>(2 * id);
        res.bytes = {uint8_t(id), uint8_t(id >> 8)};
        modules[0].resources.push_back(res);
    }
    std::vector<uint8_t> image;
    std::vector<std::string> errors;
    ASSERT_TRUE(ResComp::WriteResourceFile(modules, &image, &errors));
    Write("Many.rrc", image);
    // Repeating the whole cycle shows that closing a container leaves nothing behind that stops
    // the same file from being opened again.
    for (int round = 0; round < 3; ++round) {
        CWinResContainer* c = CWinResContainer::Open(folder.string(), "Many", {});
        EXPECT_EQ(c->LookupItem(kTypeA, 3), nullptr);
        Sorvex::IItemRecord* record = c->LookupItem(kTypeA, 19998);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->Size(), 2);
        record->Release();
        c->Release();
    }
}

} // namespace
