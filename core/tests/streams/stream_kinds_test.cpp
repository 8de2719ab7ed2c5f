#include "core/streams/file_stream.h"
#include "core/streams/item_stream.h"
#include "core/kernel/memory_manager.h"
#include "core/streams/stream_kinds.h"
#include "core/streams/temp_stream.h"
#include "core/kernel/handle.h"
#include "core/kernel/os_error.h"
#include "core/kernel/storage_item.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

template <typename F>
int32_t ErrorOf(F f) {
    try {
        f();
    } catch (CException* e) {
        int32_t code = -1;
        if (e->IsA(kCErrorExceptionClassTag)) code = static_cast<CErrorException*>(e)->ErrorCode();
        if (e->IsA(kCOSErrExceptionClassTag)) code = static_cast<COSErrException*>(e)->ErrorCode();
        e->Release();
        return code;
    }
    return 0;
}

Bytes Pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(i * 13 + (i >> 9));
    return b;
}

Bytes ReadAllOf(TStream* s) {
    s->SetPos(0);
    Bytes b(static_cast<size_t>(s->EoF()));
    if (!b.empty()) s->Read(static_cast<int32_t>(b.size()), b.data());
    return b;
}

// Each test gets its own temporary folder, which TMPDIR names while it runs.
class StreamKinds : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("TMPDIR");
        oldTmp = old ? old : "";
        hadTmp = old != nullptr;
        folder = fs::temp_directory_path() /
                 ("vorlano-streams-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder);
        setenv("TMPDIR", folder.c_str(), 1);
    }
    void TearDown() override {
        if (hadTmp)
            setenv("TMPDIR", oldTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
        fs::remove_all(folder);
    }
    size_t FilesInFolder() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {}));
    }
    fs::path folder;
    std::string oldTmp;
    bool hadTmp = false;
};

TEST_F(StreamKinds, FileStreamOpenedForReadingNeverCreatesAMissingFile) {
    const TFilePath spec((folder / "missing.bin").string());
    auto* s = new TFileStream(HostFile::kInvalid, &spec, kPermReadShared, 0);
    int32_t code = ErrorOf([&] { s->Open(nullptr); });
    EXPECT_EQ(code, 2); // file not found
    EXPECT_FALSE(fs::exists(folder / "missing.bin"));
    s->Release();

    // A writing permission makes it.
    auto* w = new TFileStream(HostFile::kInvalid, &spec, kPermReadWriteShared, 0);
    w->Open(nullptr);
    const Bytes data = Pattern(1000);
    w->Write(static_cast<int32_t>(data.size()), data.data());
    w->Close();
    w->Release();
    EXPECT_EQ(fs::file_size(folder / "missing.bin"), 1000u);

    auto* r = new TFileStream(HostFile::kInvalid, &spec, kPermReadShared, 0);
    r->Open(nullptr);
    EXPECT_EQ(ReadAllOf(r), data);
    EXPECT_EQ(ErrorOf([&] { r->Write(1, data.data()); }), kStatusStreamNotWritable);
    r->Release();
}

// A file stream opened (or opened again) on its file holds it with its permission's sharing:
// a second open that one of the two forbids fails as in use, one that both allow succeeds.
TEST_F(StreamKinds, FileStreamOpenedOnItsFileHoldsItWithItsSharing) {
    const TFilePath spec((folder / "held.bin").string());
    const struct {
        int16_t holds, second;
        bool inUse;
    } cases[] = {{kPermReadWriteShareRead, kPermReadWriteShareRead, true},
                 {kPermReadWriteShareRead, kPermReadShareRead, true},
                 {kPermReadWriteShareRead, kPermReadShared, false},
                 {kPermReadShareRead, kPermReadShareRead, false},
                 {kPermReadWriteOnly, kPermReadShared, true},
                 {kPermReadWriteShared, kPermReadWriteShared, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.holds << " then " << c.second);
        auto* held = new TFileStream(HostFile::kInvalid, &spec, kPermReadWriteShared, 0);
        held->Open(nullptr); // makes the file
        held->Release();
        held = new TFileStream(HostFile::kInvalid, &spec, c.holds, 0);
        held->Open(nullptr);
        held->Close();
        held->Open(nullptr); // opened again, as a file that took another's place is
        auto* second = new TFileStream(HostFile::kInvalid, &spec, c.second, 0);
        EXPECT_EQ(ErrorOf([&] { second->Open(nullptr); }), c.inUse ? kFileInUse : 0);
        second->Release();
        held->Release();
    }
}

TEST_F(StreamKinds, ATemporaryFileHasNoNameInTheFolderWhileItIsInUse) {
    // No end of the program can leave such a file behind: it has no name to leave.
    TStream* s = TFilePath::CreateTempFile(std::string(), kPermReadWriteOnly);
    EXPECT_EQ(FilesInFolder(), 0u);
    const Bytes data = Pattern(100000);
    s->Write(static_cast<int32_t>(data.size()), data.data());
    s->Flush();
    EXPECT_EQ(ReadAllOf(s), data);
    s->Release();
    EXPECT_EQ(FilesInFolder(), 0u);
}

TEST_F(StreamKinds, FileStreamDeletesItsFileOnCloseWhenAsked) {
    const TFilePath spec((folder / "asked.bin").string());
    auto* s = new TFileStream(HostFile::kInvalid, &spec, kPermReadWriteShared, 0);
    s->Open(nullptr);
    static_cast<TFileStream*>(s)->SetDeleteFile(true);
    EXPECT_EQ(FilesInFolder(), 1u);
    s->Write(3, "abc");
    s->Release();
    EXPECT_EQ(FilesInFolder(), 0u);
}

TEST_F(StreamKinds, FileStreamDatesAreLocalFileTimes) {
    // Local time three hours ahead of UTC while the test runs.
    const char* oldZone = std::getenv("TZ");
    const std::string keptZone = oldZone ? oldZone : "";
    setenv("TZ", "XST-3", 1);
    tzset();
    ASSERT_EQ(HostFile::LocalTimeOffset(), 3 * 3600);

    const TFilePath spec((folder / "dated.bin").string());
    auto* w = new TFileStream(HostFile::kInvalid, &spec, kPermReadWriteShared, 0);
    w->Open(nullptr);
    w->Write(3, "abc"); // buffered: reading the date flushes it first
    // 2004-02-29 12:00:00 local time, in ticks since 1601.
    const uint64_t ticks = 127225296000000000ull;
    w->SetPlfmModDate(TPlfmFileTime::FromTicks(ticks));
    EXPECT_EQ(w->PlfmModDate().Ticks(), ticks);
    EXPECT_EQ(fs::file_size(folder / "dated.bin"), 3u);
    // The file system holds the UTC time of that moment.
    const auto written = fs::last_write_time(folder / "dated.bin");
    const int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::file_clock::to_sys(written).time_since_epoch())
                                .count();
    EXPECT_EQ(seconds, 1078045200); // 2004-02-29 09:00:00 UTC
    // Now is the system's clock in local time, give or take a minute.
    w->SetModDateToCurrentTime();
    const uint64_t now = w->PlfmModDate().Ticks();
    const uint64_t system =
        (static_cast<uint64_t>(std::time(nullptr)) + 3 * 3600) * 10000000 + kFileTimeTicksTo1970;
    EXPECT_LT(now > system ? now - system : system - now, 600000000u);
    w->Release();

    // A stream that only reads never changes the date; one without a file answers zero.
    auto* r = new TFileStream(HostFile::kInvalid, &spec, kPermReadShared, 0);
    EXPECT_EQ(r->PlfmModDate().Ticks(), 0u);
    r->Open(nullptr);
    const uint64_t before = r->PlfmModDate().Ticks();
    r->SetPlfmModDate(TPlfmFileTime::FromTicks(ticks));
    EXPECT_EQ(r->PlfmModDate().Ticks(), before);
    r->Release();

    if (oldZone)
        setenv("TZ", keptZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(StreamKinds, FileStreamHandsItsHandleOverWhenDetached) {
    const TFilePath spec((folder / "handed.bin").string());
    auto* w = new TFileStream(HostFile::kInvalid, &spec, kPermReadWriteShared, 0);
    w->Open(nullptr);
    w->Write(5, "hello");
    EXPECT_EQ(w->OSPathRef(false), w->OSPathRef(false));
    EXPECT_FALSE(w->IsClosed());
    const HostFile::THandle file = w->OSPathRef(true);
    EXPECT_TRUE(w->IsClosed());
    EXPECT_EQ(w->OSPathRef(false), HostFile::kInvalid);
    w->Release(); // does not close the handed-over file
    // The buffered bytes were written, and the handle still works.
    char back[5] = {};
    EXPECT_EQ(HostFile::ReadAt(file, back, 5, 0, nullptr), 5);
    EXPECT_EQ(std::string(back, 5), "hello");
    EXPECT_TRUE(HostFile::Close(file, nullptr));
}

// A mark written through reaches the file at once (other programs read the system's copy), with
// what the stream had buffered before it; reading through the stream sees it too.
TEST_F(StreamKinds, FileStreamWritesAMarkThroughToTheFileAtOnce) {
    const fs::path path = folder / "marked.bin";
    const TFilePath spec(path.string());
    auto* w = new TFileStream(HostFile::kInvalid, &spec, kPermReadWriteShared, 0);
    w->Open(nullptr);
    w->Write(8, "abcdefgh");
    w->Flush();
    auto onDisk = [&] {
        std::string bytes(static_cast<size_t>(fs::file_size(path)), '\0');
        FILE* f = std::fopen(path.c_str(), "rb");
        EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
        return bytes;
    };
    const struct {
        int32_t bufferedAt; // -1: nothing buffered before the mark
        const char* buffered;
        int32_t markAt;
        const char* mark;
        const char* file;
    } cases[] = {
        {-1, "", 3, "X", "abcXefgh"},     // alone
        {-1, "", 0, "YZ", "YZcXefgh"},    // at the start
        {5, "12", 7, "#", "YZcXe12#"},    // the buffered bytes go first
        {1, "qq", 2, "M", "YqMXe12#"},    // the mark over buffered bytes wins
        {6, "", 8, "end", "YqMXe12#end"}, // past the end grows the file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        if (c.bufferedAt >= 0) {
            w->SetPos(c.bufferedAt);
            w->Write(static_cast<int32_t>(std::strlen(c.buffered)), c.buffered);
        }
        w->SetPos(c.markAt);
        const int32_t n = static_cast<int32_t>(std::strlen(c.mark));
        w->WriteMark(n, c.mark);
        EXPECT_EQ(w->GetPos(), c.markAt + n);
        EXPECT_EQ(onDisk(), c.file);
        const Bytes back = ReadAllOf(w);
        EXPECT_EQ(std::string(back.begin(), back.end()), c.file);
    }
    w->Flush();
    w->Release();
    EXPECT_EQ(onDisk(), "YqMXe12#end");
}

TEST_F(StreamKinds, HandleStreamReadsAndOverwritesInPlaceWithoutGrowing) {
    Bytes block = Pattern(100);
    THandle h(block.data());
    auto* s = new THandleStream(h + 10, 50, true);
    EXPECT_EQ(s->EoF(), 50);
    uint8_t b[4];
    s->Read(4, b);
    EXPECT_EQ(0, std::memcmp(b, block.data() + 10, 4));
    s->SetPos(48);
    s->Write(2, "xy");
    EXPECT_EQ(ErrorOf([&] {
                  s->Write(1, "z");
                  s->Flush();
              }),
              kStatusStreamMayNotGrow);
    s->Release();
    EXPECT_EQ(block[58], 'x');
    EXPECT_EQ(block[59], 'y');
    EXPECT_EQ(block[60], Pattern(100)[60]);
}

// A cursor over no block (a request that gave none) is read as empty and refuses to be
// written, rather than reading or writing through a null address.
TEST_F(StreamKinds, HandleStreamOverNoBlockReadsNothingAndRefusesWrites) {
    for (const THandle& h : {THandle(), THandle(nullptr)}) {
        auto* s = new THandleStream(h, 8, true);
        uint8_t b[4] = {7, 7, 7, 7};
        EXPECT_EQ(s->ReadMax(4, b), 0);
        EXPECT_EQ(b[0], 7);
        EXPECT_EQ(ErrorOf([&] {
                      s->Write(2, "xy");
                      s->Flush();
                  }),
                  kStatusStreamMayNotGrow);
        s->Release();
    }
}

TEST_F(StreamKinds, BufferStreamHasItsSizeFromTheStart) {
    auto* s = new TBufferStream(256, true);
    int32_t len = 0;
    auto* buffer = static_cast<uint8_t*>(s->Buffer(&len));
    EXPECT_EQ(len, 256);
    EXPECT_EQ(s->EoF(), 256);
    s->SetPos(10);
    s->Write(3, "abc");
    EXPECT_EQ(0, std::memcmp(buffer + 10, "abc", 3));
    s->SetPos(255);
    s->Write(1, "!");
    EXPECT_NE(0, ErrorOf([&] { s->Write(1, "?"); }));
    s->Release();
}

TEST_F(StreamKinds, TempStreamMovesToATemporaryFileOnPurgeAndReadsBackUnchanged) {
    auto* s = new TTempStream;
    s->SetBufferSize(0x10000);
    const Bytes data = Pattern(200 * 1024);
    s->Write(static_cast<int32_t>(data.size()), data.data());
    s->Flush();
    EXPECT_EQ(s->BlockCount(), 4);
    EXPECT_FALSE(s->InFile());
    EXPECT_EQ(FilesInFolder(), 0u);
    EXPECT_GT(gMemManager.PurgeMemory(1), 0);
    EXPECT_TRUE(s->InFile());
    EXPECT_EQ(s->BlockCount(), 0);
    EXPECT_EQ(FilesInFolder(), 0u); // the file has no name to leave behind
    EXPECT_EQ(ReadAllOf(s), data);
    // It stays on the file and keeps growing there.
    s->SetPos(0, 2);
    s->Write(3, "end");
    EXPECT_EQ(s->EoF(), static_cast<int32_t>(data.size()) + 3);
    EXPECT_EQ(s->SwitchToFile(), 0);
    s->Release();
    EXPECT_EQ(FilesInFolder(), 0u);
}

TEST_F(StreamKinds, TempStreamInMemoryReadsWritesAndCutsBlocks) {
    auto* s = new TTempStream;
    s->SetBufferSize(1024);
    const Bytes data = Pattern(5000);
    s->Write(static_cast<int32_t>(data.size()), data.data());
    s->SetPos(1500);
    s->Write(4, "wxyz");
    Bytes expected = data;
    std::memcpy(expected.data() + 1500, "wxyz", 4);
    EXPECT_EQ(ReadAllOf(s), expected);
    s->SetEoF(2048);
    EXPECT_EQ(s->BlockCount(), 2);
    expected.resize(2048);
    EXPECT_EQ(ReadAllOf(s), expected);
    s->Release();
}

TEST_F(StreamKinds, SubStreamIsCutAtItsParentsEndAndWritesThrough) {
    const Bytes data = Pattern(15);
    auto* parent = new TItemStream;
    parent->Write(static_cast<int32_t>(data.size()), data.data());
    parent->Flush();
    auto* sub = new TSubStream(parent, false, false, 10, 10);
    EXPECT_EQ(sub->EoF(), 5);
    EXPECT_EQ(ReadAllOf(sub), Bytes(data.begin() + 10, data.end()));
    EXPECT_EQ(ErrorOf([&] { sub->SetSubRange(20, 5); }), kStatusStreamPastEnd);
    sub->SetSubRange(2, 3);
    sub->SetPos(0);
    sub->Write(3, "abc");
    sub->Flush();
    Bytes expected = data;
    std::memcpy(expected.data() + 2, "abc", 3);
    EXPECT_EQ(ReadAllOf(parent), expected);
    sub->Release();
    parent->Release();
}

struct TextCase {
    uint8_t mode;
    std::string in, out;
};

TEST_F(StreamKinds, TextStreamConvertsLineEnds) {
    const std::vector<TextCase> cases = {
        {kLineEndsCR, "A\r\nB\nC", "A\rB\rC"},
        {kLineEndsDropCR, "A\r\nB\nC", "A\rB\rC"},
        {kLineEndsDropCR, "A\rB", "AB"},
        {kLineEndsDropLF, "A\r\nB\nC", "A\rBC"},
        {kLineEndsCRLFOnly, "A\r\r\nB\rC\nD", "A\rBCD"},
        {kLineEndsCR, std::string("A\0B", 3), "AB"},
    };
    for (const TextCase& c : cases) {
        auto* src = new TItemStream;
        src->Write(static_cast<int32_t>(c.in.size()), c.in.data());
        src->Flush();
        auto* text = new TTextStream(src, c.mode, 0);
        EXPECT_FALSE(text->IsWritable());
        std::string got;
        for (int ch; (ch = text->SlowReadByteOrEoF()) >= 0;)
            got += static_cast<char>(ch);
        EXPECT_EQ(got, c.out) << int(c.mode) << " " << c.in;
        // Going back and reading from the middle gives the same text.
        if (got.size() > 2) {
            text->SetPos(2);
            EXPECT_EQ(text->ReadByte(), static_cast<uint8_t>(c.out[2]));
        }
        text->Release();
        src->Release();
    }
}

TEST_F(StreamKinds, TextStreamReadsSixteenBitUnitsInTheSourcesByteOrder) {
    auto* src = new TItemStream;
    src->SetEncoding(0x8000);
    const char16_t in[] = {u'x', 13, 10, u'y'};
    for (char16_t c : in)
        *src << static_cast<uint16_t>(c);
    src->Flush();
    auto* text = new TTextStream(src, kLineEndsCR, 0);
    EXPECT_EQ(text->EoF(), 8);
    uint16_t a, b, c;
    *text >> a >> b >> c;
    EXPECT_EQ(a, u'x');
    EXPECT_EQ(b, 13);
    EXPECT_EQ(c, u'y');
    text->Release();
    src->Release();
}

TEST_F(StreamKinds, TextStreamStepsBackToAnyPositionOfTheConvertedText) {
    // Every kind of line end, runs of them, zero characters, and line ends at both edges.
    static const char kRaw[] = "\r\nAb\r\r\nc\n\nd\r\0\ne\rf\r\r\ng\n\rh\0\r\r";
    const std::string raw(kRaw, sizeof kRaw - 1);
    std::mt19937 random(7);
    for (uint8_t mode : {kLineEndsCR, kLineEndsDropLF, kLineEndsDropCR, kLineEndsCRLFOnly}) {
        for (bool wide : {false, true}) {
            for (bool swap : {false, true}) {
                if (swap && !wide) continue;
                auto* src = new TItemStream;
                if (wide) src->SetEncoding(0x8000);
                src->SetSex(swap);
                for (char ch : raw) {
                    if (wide)
                        *src << static_cast<uint16_t>(static_cast<uint8_t>(ch));
                    else
                        src->Write(1, &ch);
                }
                // Half a unit at the end is no character and must not shift the units read
                // backwards.
                if (wide) src->Write(1, "\r");
                src->Flush();
                auto* text = new TTextStream(src, mode, 0);
                // The whole text read forwards is the reference.
                Bytes all(raw.size() * 2);
                all.resize(static_cast<size_t>(
                    text->BSRead(static_cast<int32_t>(all.size()), 0, all.data())));
                const int32_t unit = wide ? 2 : 1;
                const int32_t chars = static_cast<int32_t>(all.size()) / unit;
                ASSERT_GT(chars, 3);
                // Then positions from the end back to the start, and in random order.
                std::vector<int32_t> order;
                for (int32_t i = chars; i >= 1; --i)
                    order.push_back(i);
                for (int k = 0; k < 40; ++k)
                    order.push_back(static_cast<int32_t>(random() % chars) + 1);
                for (int32_t at : order) {
                    const size_t ask = 3 * static_cast<size_t>(unit);
                    Bytes got(ask);
                    got.resize(static_cast<size_t>(
                        text->BSRead(static_cast<int32_t>(ask), at * unit, got.data())));
                    const size_t from = static_cast<size_t>(at * unit);
                    const Bytes want(all.begin() + static_cast<long>(from),
                                     all.begin() +
                                         static_cast<long>(std::min(all.size(), from + ask)));
                    EXPECT_EQ(got, want) << int(mode) << " wide " << wide << " at " << at;
                }
                text->Release();
                src->Release();
            }
        }
    }
}

// An item whose data are stored high byte first, as items of a document written on another
// machine may be.
class XHighByteFirstItem final : public Sorvex::IItemRecord {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override {
        if (--refs > 0) return refs;
        delete this;
        return 0;
    }
    CItemContainer* ItemContainer() override { return nullptr; }
    int32_t Size() override { return static_cast<int32_t>(data.size()); }
    bool IsNativeOrder() override { return false; }
    void Lock(THandle* h, bool) override {
        ++locks;
        h->SetPointer(data.data());
    }
    void Unlock(THandle* h) override { h->handle = nullptr; }
    int32_t Read(int32_t position, void* destination, int32_t count) override {
        ++reads;
        const int32_t n = std::max(0, std::min(count, Size() - position));
        if (n > 0) std::memcpy(destination, data.data() + position, static_cast<size_t>(n));
        return n;
    }

    std::vector<uint8_t> data;
    int locks = 0; // the data locked, and read without a lock
    int reads = 0;

private:
    ~XHighByteFirstItem() = default;
    int32_t refs = 1;
};

TEST_F(StreamKinds, ItemStreamOnHighByteFirstDataReadsSwapped) {
    auto* record = new XHighByteFirstItem;
    record->data = {1, 2};
    RItem item(record);
    TItemStream* s = new TItemStream(&item);
    int16_t v = 0;
    *s >> v;
    EXPECT_EQ(v, 0x0102);
    s->Release();
}

// A stream that read its item where it lies goes back to the spare; opened again on an item,
// the spare reads through a lock as a new stream does.
TEST_F(StreamKinds, ASpareStreamOpenedAgainForgetsThatItReadWhereTheDataLie) {
    auto* record = new XHighByteFirstItem;
    record->data = {1, 2, 3, 4};
    RItem item(record);
    for (const bool inPlace : {true, false}) {
        TTempItemStream s(&item);
        if (inPlace) s->PreferFileAccess();
        uint8_t bytes[4] = {};
        s->Read(4, bytes);
        EXPECT_EQ(Bytes(bytes, bytes + 4), record->data) << inPlace;
        EXPECT_EQ(record->reads, 1) << inPlace;
        EXPECT_EQ(record->locks, inPlace ? 0 : 1) << inPlace;
    }
}

TEST_F(StreamKinds, ItemStreamGrowsTheItemAndCutsIt) {
    RItem item;
    item.New(nullptr, 0, 0);
    {
        TTempItemStream s(&item);
        const Bytes data = Pattern(70000);
        s->Write(static_cast<int32_t>(data.size()), data.data());
        s->Flush();
        EXPECT_EQ(item.Size(), 70000);
        s->SetEoF(10);
        EXPECT_EQ(item.Size(), 10);
        EXPECT_EQ(ReadAllOf(s.Get()), Bytes(data.begin(), data.begin() + 10));
    }
    TItemStream* spare = TItemStream::sTempStream;
    ASSERT_NE(spare, nullptr);
    EXPECT_TRUE(spare->IsClosed());
    // A stream held twice only loses one reference and leaves the spare alone.
    TItemStream* a = TItemStream::AcquireTempStream(&item);
    EXPECT_EQ(a, spare);
    EXPECT_EQ(TItemStream::sTempStream, nullptr);
    a->AddRef();
    TItemStream* other = new TItemStream;
    TItemStream::sTempStream = other;
    TItemStream::FreeTempStream(a);
    EXPECT_EQ(a->RefCount(), 1);
    EXPECT_EQ(TItemStream::sTempStream, other);
    TItemStream::FreeTempStream(a); // a spare is there: this one goes
    EXPECT_EQ(TItemStream::sTempStream, other);
}

TEST(FilePermissions, AccessOfEveryCode) {
    EXPECT_EQ(FileAccessOfPermission(0), TFileAccess::kReadWrite);
    EXPECT_EQ(FileAccessOfPermission(51), TFileAccess::kReadWrite);
    EXPECT_EQ(FileAccessOfPermission(3), TFileAccess::kReadWrite);
    EXPECT_EQ(FileAccessOfPermission(35), TFileAccess::kReadWrite);
    EXPECT_EQ(FileAccessOfPermission(1), TFileAccess::kRead);
    EXPECT_EQ(FileAccessOfPermission(33), TFileAccess::kRead);
    EXPECT_EQ(FileAccessOfPermission(2), TFileAccess::kNone);
    EXPECT_EQ(FileAccessOfPermission(-1), TFileAccess::kNone);
}

} // namespace
