// The document file as a container of items: packed item data, the start block and its label
// copy, the thumbnail, the file's date, saves of files without a start block and compaction.
#include "storage/item_containers/bento_container.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/streams/file_stream.h"
#include "core/streams/temp_stream.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "host/files/file_access.h"
#include "storage/item_containers/bento_item_record.h"
#include "storage/item_containers/bento_packing.h"
#include "storage/item_containers/task_progress.h"
#include "storage/tests/item_containers/bento_crash_driver.h"

namespace {

constexpr char kFileType[] = "VDoc";

// A file stream that notes every write that reaches the file.
class TNotingStream final : public TFileStream {
public:
    struct TWrite {
        int32_t position;
        int32_t count;
    };
    TNotingStream(HostFile::THandle file, const TFilePath* spec)
        : TFileStream(file, spec, kPermReadWriteExclusive, 0) {}
    void BSWrite(int32_t count, int32_t position, const void* source) override {
        TFileStream::BSWrite(count, position, source);
        writes.push_back({position, count});
        // What the write puts into the start block.
        auto* bytes = static_cast<const uint8_t*>(source);
        std::vector<uint8_t> block;
        for (int32_t at = position; at < position + count && at < 32; ++at)
            block.push_back(bytes[at - position]);
        startBlocks.push_back(block);
    }
    std::vector<TWrite> writes;
    std::vector<std::vector<uint8_t>> startBlocks;
};

std::vector<uint8_t> Pattern(size_t size, int seed) {
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i)
        out[i] = uint8_t((i * 7 / 5 + size_t(seed)) & 0xFF);
    return out;
}

std::vector<uint8_t> ItemBytesOf(const RItem& item) {
    std::vector<uint8_t> out(size_t(item.Record()->Size()));
    if (!out.empty()) item.Record()->Read(0, out.data(), int32_t(out.size()));
    return out;
}

class BentoFile : public KernelTest {
protected:
    std::string Path() const { return folder.path + "/" + fileName; }
    std::string fileName = "doc.vdoc";

    CBentoContainer* Open(bool fresh, TStream* onStream = nullptr) {
        const TFilePath spec(Path());
        TempRef<TStream> stream;
        if (onStream) {
            onStream->AddRef();
            stream.Attach(onStream);
        } else {
            stream.Attach(fresh ? spec.Create(kPermReadWriteExclusive)
                                : spec.Open(kPermReadWriteExclusive));
        }
        auto* c = new CBentoContainer(nullptr, kFileType);
        if (fresh)
            c->OpenNew(stream.Get());
        else
            c->OpenOnStream(stream.Get(), true, false, false);
        return c;
    }
    static void Done(CBentoContainer* c) {
        c->Close();
        c->Release();
    }
    // A document of `count` items of `size` bytes, the first of them the root; answers their
    // identifiers.
    std::vector<uint32_t> MakeDocument(int count, size_t size) {
        CBentoContainer* c = Open(true);
        std::vector<uint32_t> ids;
        for (int i = 0; i < count; ++i) {
            RItem item(c->MakeItem(0, 0, nullptr));
            const std::vector<uint8_t> data = Pattern(size, i);
            item.Record()->Write(0, data.data(), int32_t(data.size()));
            ids.push_back(static_cast<XBentoItemRecord*>(item.Record())->ItemID());
            if (i == 0) c->SetRootItem(item.Record());
        }
        c->Save();
        Done(c);
        return ids;
    }
    std::vector<uint8_t> FileBytes() const {
        std::ifstream in(Path(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void WriteFile(const std::vector<uint8_t>& bytes) const {
        std::ofstream out(Path(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    int64_t ModNanoseconds() const {
        struct stat s {};
        stat(Path().c_str(), &s);
        return int64_t(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec;
    }
    void SetModNanoseconds(int64_t ns) const {
        const int fd = HostFile::Open(Path(), HostFile::TAccess::kReadWrite, false, nullptr);
        HostFile::SetModifiedTime(fd, ns, nullptr);
        HostFile::Close(fd, nullptr);
    }
    // The items of the document: their data by identifier.
    std::vector<std::vector<uint8_t>> ReadItems(const std::vector<uint32_t>& ids) {
        CBentoContainer* c = Open(false);
        std::vector<std::vector<uint8_t>> out;
        for (uint32_t id : ids) {
            RItem item(c->ItemForReference(BentoCrash::StoredRef(id)));
            out.push_back(ItemBytesOf(item));
        }
        Done(c);
        return out;
    }

    TestChild::TTempFolder folder;
};

CMValue DataValue(CBentoContainer* c, uint32_t id) {
    CMObject o = CMObjectWithID(c->BentoContainer(), id);
    CMValue v = CMNextValue(o, c->ItemDataProperty(), nullptr);
    CMDropObject(o);
    return v;
}

std::string TypeOf(CMValue v) {
    CMType type = nullptr;
    CMGetValueInfo(v, nullptr, nullptr, nullptr, &type, nullptr);
    return CMGetGlobalName(type);
}

TEST_F(BentoFile, ItemsArePackedByTheirMethodAndReadBack) {
    struct Case {
        uint8_t method; // 255: packing refused
        uint8_t headerMethod;
    };
    const Case cases[] = {{0, 6}, {1, 1}, {2, 2}, {6, 6}, {255, 0}};
    CBentoContainer* c = Open(true);
    std::vector<uint32_t> ids;
    for (const Case& k : cases) {
        RItem item(c->MakeItem(0, k.method == 255 ? kItemNoPacking : 0, nullptr));
        auto* record = static_cast<XBentoItemRecord*>(item.Record());
        if (k.method != 255) record->SetPackMethod(k.method);
        const std::vector<uint8_t> data = Pattern(20000, k.method);
        record->Write(0, data.data(), int32_t(data.size()));
        ids.push_back(record->ItemID());
    }
    {
        RItem any(c->MakeItem(0, 0, nullptr));
        EXPECT_ERROR_STATUS(static_cast<XBentoItemRecord*>(any.Record())->SetPackMethod(3),
                            kStatusBadParameter);
    }
    c->Save();
    Done(c);

    c = Open(false);
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(i);
        CMValue v = DataValue(c, ids[i]);
        ASSERT_NE(v, nullptr);
        uint8_t header[4] = {};
        CMReadValueData(v, header, 0, 4);
        if (cases[i].method == 255) {
            EXPECT_EQ(TypeOf(v), kItemDataLoHiType);
            EXPECT_EQ(CMGetValueSize(v), 20000u);
        } else {
            EXPECT_EQ(TypeOf(v), std::string(kItemDataLoHiType) + kPackSuffix);
            EXPECT_LT(CMGetValueSize(v), 20000u);
            EXPECT_EQ(header[0] >> 5, cases[i].headerMethod);
            EXPECT_EQ(
                (uint32_t(header[0] & 0x1F) << 24 | header[1] << 16 | header[2] << 8 | header[3]),
                20000u);
        }
        CMReleaseValue(v);
        RItem item(c->ItemForReference(BentoCrash::StoredRef(ids[i])));
        auto* record = static_cast<XBentoItemRecord*>(item.Record());
        EXPECT_EQ(record->Size(), 20000); // from the header, without loading
        EXPECT_FALSE(record->IsLoaded());
        EXPECT_EQ(ItemBytesOf(item), Pattern(20000, cases[i].method));
        if (cases[i].method != 255) {
            EXPECT_EQ(record->PackMethod(), cases[i].headerMethod);
        }
    }
    // A changed packed item is coded again at the next save, by the method it was read with.
    {
        RItem item(c->ItemForReference(BentoCrash::StoredRef(ids[1])));
        item.Record()->Write(20000, "tail", 4);
    }
    c->Save();
    Done(c);
    c = Open(false);
    {
        RItem item(c->ItemForReference(BentoCrash::StoredRef(ids[1])));
        std::vector<uint8_t> want = Pattern(20000, 1);
        want.insert(want.end(), {'t', 'a', 'i', 'l'});
        EXPECT_EQ(ItemBytesOf(item), want);
        CMValue v = DataValue(c, ids[1]);
        uint8_t first = 0;
        CMReadValueData(v, &first, 0, 1);
        EXPECT_EQ(first >> 5, 1);
        CMReleaseValue(v);
    }
    Done(c);
}

// A new item whose bytes are put in through its locked pointer (as a cluster's flatten puts
// them) has no value until its first save, which makes the value and writes it without asking
// its type or size; written again in the same session it is retyped and cut to its new bytes,
// and so once more after a reopen. Each save leaves exactly the item's bytes in a value of the
// type they ask for, packed or not.
TEST_F(BentoFile, AValueMadeAtTheSaveAndWrittenAgainHoldsExactlyItsBytes) {
    struct Case {
        int32_t first, second;
        bool packing;
    };
    const Case cases[] = {{0, 0, true},     {0, 12, true},     {12, 0, true},
                          {12, 3, false},   {3, 12, false},    {20000, 5, true},
                          {5, 20000, true}, {20000, 9, false}, {9000, 20000, true}};
    const size_t n = std::size(cases);
    auto sizeOf = [&](size_t i, int round) {
        return round == 1 ? cases[i].second : cases[i].first;
    };
    auto bytesOf = [&](size_t i, int round) {
        return Pattern(size_t(sizeOf(i, round)), int(i) + round * 50);
    };
    auto check = [&](CBentoContainer* c, uint32_t id, size_t i, int round) {
        CMValue v = DataValue(c, id);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(TypeOf(v), cases[i].packing ? std::string(kItemDataLoHiType) + kPackSuffix
                                              : std::string(kItemDataLoHiType));
        if (!cases[i].packing) {
            EXPECT_EQ(CMGetValueSize(v), uint32_t(sizeOf(i, round)));
        }
        CMReleaseValue(v);
        RItem item(c->ItemForReference(BentoCrash::StoredRef(id)));
        EXPECT_EQ(ItemBytesOf(item), bytesOf(i, round));
    };
    auto rewrite = [&](const RItem& item, size_t i, int round, bool throughPointer) {
        const std::vector<uint8_t> data = bytesOf(i, round);
        ASSERT_TRUE(item.Record()->SetSize(int32_t(data.size()), 0));
        if (data.empty()) return;
        if (throughPointer) {
            void* at = item.Record()->LockPtr(true);
            std::memcpy(at, data.data(), data.size());
            item.Record()->UnlockPtr(true);
        } else {
            item.Record()->Write(0, data.data(), int32_t(data.size()));
        }
    };
    CBentoContainer* c = Open(true);
    std::vector<RItem> items;
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < n; ++i) {
        items.emplace_back(c->MakeItem(0, cases[i].packing ? 0 : kItemNoPacking, nullptr));
        rewrite(items.back(), i, 0, true);
        ids.push_back(static_cast<XBentoItemRecord*>(items.back().Record())->ItemID());
        SCOPED_TRACE(testing::Message() << "before the first save, case " << i);
        EXPECT_EQ(DataValue(c, ids.back()), nullptr);
    }
    c->Save();
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(testing::Message() << "first save, case " << i);
        check(c, ids[i], i, 0);
        rewrite(items[i], i, 1, false);
    }
    c->Save();
    items.clear();
    Done(c);
    c = Open(false);
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(testing::Message() << "second save, case " << i);
        check(c, ids[i], i, 1);
        rewrite(RItem(c->ItemForReference(BentoCrash::StoredRef(ids[i]))), i, 0, false);
    }
    c->Save();
    Done(c);
    c = Open(false);
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(testing::Message() << "save after the reopen, case " << i);
        check(c, ids[i], i, 0);
    }
    Done(c);
}

// A new document's first save makes each new item's value with its bytes in one call: the
// file is the one that making the value and then writing it gave, byte for byte, for plain and
// packed items (each method) of 0 to 20,000 bytes, clusters, an item written before its save
// (whose value was chosen then), and an item whose object was given a value of the item
// property before the save (found and written beside it the general way).
TEST_F(BentoFile, ANewDocumentsFirstSaveWritesTheBytesOfTheValueMadeAndThenWritten) {
    struct Case {
        int32_t size;
        int method; // -1: packing refused
        bool cluster, written, otherValue;
    };
    const Case cases[] = {
        {0, -1, false, false, false},     {3, -1, false, false, false},
        {12, 0, false, false, false},     {0, 0, false, false, false},
        {20000, -1, false, false, false}, {20000, 0, false, false, false},
        {9000, 1, false, false, false},   {9000, 2, false, false, false},
        {12, 6, false, false, false},     {40, -1, true, false, false},
        {40, 0, true, false, false},      {0, 0, true, false, false},
        {30, 0, false, true, false},      {30, -1, false, true, false},
        {16, 0, false, false, true},      {16, -1, false, false, true},
    };
    std::vector<uint32_t> ids;
    auto save = [&](bool oneCall) {
        std::filesystem::remove(Path());
        ids.clear();
        CBentoContainer* c = Open(true);
        c->SetFirstValuesInOneCall(oneCall);
        std::vector<RItem> items;
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case& k = cases[i];
            items.emplace_back(k.cluster
                                   ? c->MakeClusterItem(0x6D042, 1)
                                   : c->MakeItem(0, k.method < 0 ? kItemNoPacking : 0, nullptr));
            auto* record = static_cast<XBentoItemRecord*>(items.back().Record());
            if (k.method > 0) record->SetPackMethod(uint8_t(k.method));
            const std::vector<uint8_t> data = Pattern(size_t(k.size), int(i));
            if (k.written) {
                record->Write(0, data.data(), int32_t(data.size()));
            } else {
                EXPECT_TRUE(record->SetSize(k.size, 0));
                if (k.size) {
                    std::memcpy(record->LockPtr(true), data.data(), data.size());
                    record->UnlockPtr(true);
                }
            }
            ids.push_back(record->ItemID());
            if (k.otherValue) {
                CMObject o = CMObjectWithID(c->BentoContainer(), ids.back());
                CMValue v =
                    CMNewValue(o, c->ItemDataProperty(), c->TypeNamed("Varnholtia:Test:Other"));
                CMWriteValueData(v, "other", 0, 5);
                CMReleaseValue(v);
                CMDropObject(o);
            }
        }
        c->SetRootItem(items.front().Record());
        c->Save();
        items.clear();
        Done(c);
        return FileBytes();
    };
    const std::vector<uint8_t> twoCalls = save(false);
    const std::vector<uint8_t> oneCall = save(true);
    ASSERT_EQ(oneCall.size(), twoCalls.size());
    EXPECT_TRUE(oneCall == twoCalls) << "the files differ";
    const std::vector<std::vector<uint8_t>> read = ReadItems(ids);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(read[i], Pattern(size_t(cases[i].size), int(i))) << "case " << i;
}

// A write told that its value was just made asks neither its type nor its size; where
// assertions are on it checks that the value really is empty and of that type, since a value
// with bytes would keep a stale tail behind the new ones.
TEST_F(BentoFile, AWriteToldOfAJustMadeValueRefusesOneThatHoldsBytes) {
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are off in this build";
#else
    CBentoContainer* c = Open(true);
    uint32_t id = 0;
    {
        RItem item(c->MakeItem(0, kItemNoPacking, nullptr));
        item.Record()->Write(0, "xyz", 3);
        id = static_cast<XBentoItemRecord*>(item.Record())->ItemID();
    }
    CMValue v = DataValue(c, id);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(CMGetValueSize(v), 3u);
    uint8_t bytes[] = {'a'};
    uint16_t flags = 0;
    EXPECT_DEATH(c->WriteItemData(v, bytes, 1, 0, &flags, c->ItemDataType(false)), "madeType");
    CMReleaseValue(v);
    Done(c);
#endif
}

TEST_F(BentoFile, TheRootIsSetAgainInAReopenedFile) {
    // Object 1 keeps the root beside the table of contents' own values, which alone are
    // protected.
    const std::vector<uint32_t> ids = MakeDocument(2, 10);
    CBentoContainer* c = Open(false);
    {
        RItem other(c->ItemForReference(BentoCrash::StoredRef(ids[1])));
        c->SetRootItem(other.Record());
    }
    CMObject top = CMObjectWithID(c->BentoContainer(), 1);
    CMProperty seed = CMDeclareProperty(c->BentoContainer(), "Apple:Global_Name_TOC_Seed");
    CMValue v = CMNextValue(top, seed, nullptr);
    ASSERT_NE(v, nullptr);
    EXPECT_ERROR_STATUS(CMWriteValueData(v, "xxxx", 0, 4), kStatusContainerError);
    CMReleaseValue(v);
    CMDropObject(top);
    c->Save();
    Done(c);
    c = Open(false);
    RItem root;
    c->RootItem(&root);
    ASSERT_FALSE(root.IsEmpty());
    EXPECT_EQ(static_cast<XBentoItemRecord*>(root.Record())->ItemID(), ids[1]);
    root = RItem();
    Done(c);
}

TEST_F(BentoFile, EachLabelIsOneWriteAfterTheRest) {
    MakeDocument(3, 100);
    for (bool fresh : {false, true}) {
        SCOPED_TRACE(fresh);
        const TFilePath spec(Path());
        const int fd = HostFile::Open(Path(), HostFile::TAccess::kReadWrite, fresh, nullptr);
        if (fresh) HostFile::Resize(fd, 0, nullptr);
        TempRef<TNotingStream> stream;
        stream.Attach(new TNotingStream(fd, &spec));
        CBentoContainer* c = Open(fresh, stream.Get());
        RItem item(c->MakeItem(0, 0, nullptr));
        item.Record()->Write(0, "new data", 8);
        item = RItem();
        stream->writes.clear();
        stream->startBlocks.clear();
        const std::vector<uint8_t> before = FileBytes();
        const std::vector<uint8_t> header(before.begin(), before.begin() + (fresh ? 0 : 32));
        c->Save();
        const std::vector<TNotingStream::TWrite> writes = stream->writes;
        ASSERT_GE(writes.size(), 3u);
        const int32_t end = stream->EoF();
        // The last write is the end label; before it the copy in the start block (the whole
        // block in a new file, bytes 4 to 29 in an opened one); nothing else touches the block.
        EXPECT_EQ(writes.back().position, end - 24);
        EXPECT_EQ(writes.back().count, 24);
        const TNotingStream::TWrite copy = writes[writes.size() - 2];
        EXPECT_EQ(copy.position, fresh ? 0 : 4);
        EXPECT_EQ(copy.count, fresh ? 32 : 26);
        for (size_t i = 0; !fresh && i + 2 < writes.size(); ++i) {
            const std::vector<uint8_t>& block = stream->startBlocks[i];
            EXPECT_TRUE(std::equal(block.begin(), block.end(), header.begin())) << i;
        }
        Done(c);
        const std::vector<uint8_t> file = FileBytes();
        EXPECT_EQ(std::memcmp(file.data() + 4, file.data() + file.size() - 24, 24), 0);
        EXPECT_EQ(std::string(file.begin(), file.begin() + 4), kFileType);
    }
}

TEST_F(BentoFile, ADamagedEndLabelFallsBackToTheStartBlock) {
    const std::vector<uint32_t> ids = MakeDocument(4, 300);
    std::vector<uint8_t> file = FileBytes();
    std::memset(file.data() + file.size() - 24, 0, 24);
    WriteFile(file);
    const auto items = ReadItems(ids);
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(items[i], Pattern(300, int(i)));
    // Without the start block it is no container at all.
    std::memset(file.data() + 4, 0, 8);
    WriteFile(file);
    const TFilePath spec(Path());
    TempRef<TStream> stream;
    stream.Attach(spec.Open(kPermReadWriteExclusive));
    auto* c = new CBentoContainer(nullptr, kFileType);
    EXPECT_ERROR_STATUS(c->OpenOnStream(stream.Get(), true, false, false), kStatusContainerError);
    c->Release();
}

TEST_F(BentoFile, TheThumbnailMarkIsWrittenWithTheNextHeader) {
    MakeDocument(1, 10);
    CBentoContainer* c = Open(false);
    EXPECT_EQ(c->ReadThumbnail(), nullptr);
    TempRef<TTempStream> jpeg;
    jpeg.Attach(new TTempStream());
    const std::vector<uint8_t> picture = Pattern(5000, 9);
    jpeg->Write(int32_t(picture.size()), picture.data());
    c->WriteThumbnail(jpeg.Get());
    EXPECT_EQ(c->LabelFlags() & 4, 4);
    EXPECT_EQ(FileBytes()[29] & 4, 0); // not yet
    c->Save();
    EXPECT_EQ(FileBytes()[29] & 4, 4);
    // A second thumbnail replaces the first in the same item.
    jpeg->SetEoF(0);
    jpeg->SetPos(0);
    jpeg->Write(3, "abc");
    c->WriteThumbnail(jpeg.Get());
    c->Save();
    Done(c);
    c = Open(false);
    TempRef<TStream> read;
    read.Attach(c->ReadThumbnail());
    ASSERT_NE(read.Get(), nullptr);
    ASSERT_EQ(read->EoF(), 3);
    char got[3];
    read->Read(3, got);
    EXPECT_EQ(std::string(got, 3), "abc");
    CMProperty thumbnail = c->PropertyNamed("Varnholtia:Thumbnail");
    int holders = 0;
    for (CMObject o = CMNextObjectHaving(c->BentoContainer(), nullptr, thumbnail); o;) {
        ++holders;
        CMObject next = CMNextObjectHaving(c->BentoContainer(), o, thumbnail);
        CMDropObject(o);
        o = next;
    }
    EXPECT_EQ(holders, 1);
    Done(c);
}

TEST_F(BentoFile, LabelFlagsWrittenAtOnceKeepTheFileDate) {
    MakeDocument(1, 10);
    const int64_t old = 1500000000123456789;
    SetModNanoseconds(old);
    CBentoContainer* c = Open(false);
    c->SetLabelFlags(0, 0x08, true);
    EXPECT_EQ(FileBytes()[29], 0x08);
    EXPECT_EQ(ModNanoseconds(), old);
    c->SetLabelFlags(0x08, 0x02, false);
    EXPECT_EQ(FileBytes()[29], 0x08); // at the next header write
    Done(c);
    EXPECT_EQ(ModNanoseconds(), old);

    const TFilePath spec(Path());
    TempRef<TStream> stream;
    stream.Attach(spec.Open(kPermReadWriteExclusive));
    stream->SetPos(17);
    CBentoContainer::SetDocumentLabelFlag(stream.Get(), true);
    EXPECT_EQ(CBentoContainer::LabelFlags(stream.Get()), 0x09);
    EXPECT_EQ(stream->GetPos(), 17);
    CBentoContainer::SetDocumentLabelFlag(stream.Get(), false);
    EXPECT_EQ(CBentoContainer::LabelFlags(stream.Get()), 0x08);
    TempRef<TTempStream> plain;
    plain.Attach(new TTempStream());
    plain->Write(40, std::string(40, 'x').data());
    CBentoContainer::SetDocumentLabelFlag(plain.Get(), true); // no start block: untouched
    EXPECT_EQ(CBentoContainer::LabelFlags(plain.Get()), 0);
}

TEST_F(BentoFile, AContainerFileIsToldByEitherOfItsLabels) {
    MakeDocument(1, 10);
    const std::vector<uint8_t> whole = FileBytes();
    const auto holds = [&](const std::vector<uint8_t>& bytes) {
        WriteFile(bytes);
        const TFilePath spec(Path());
        TempRef<TStream> stream;
        stream.Attach(spec.Open(kPermReadShared));
        const int32_t at = bytes.empty() ? 0 : 3;
        stream->SetPos(at);
        const bool answer = CBentoContainer::HoldsContainer(stream.Get());
        EXPECT_EQ(stream->GetPos(), at);
        return answer;
    };
    EXPECT_TRUE(holds(whole));
    std::vector<uint8_t> noStart = whole;
    std::fill(noStart.begin() + 4, noStart.begin() + 12, 0);
    EXPECT_TRUE(holds(noStart)); // the end label tells it
    std::vector<uint8_t> neither = noStart;
    std::fill(neither.end() - 24, neither.end() - 16, 0);
    EXPECT_FALSE(holds(neither));
    EXPECT_FALSE(holds({}));
    EXPECT_FALSE(holds(std::vector<uint8_t>(4096, 0x5A)));
}

TEST_F(BentoFile, CloseWithoutSaveKeepsTheDateAndASaveSetsIt) {
    const std::vector<uint32_t> ids = MakeDocument(2, 50);
    const int64_t old = 1400000000987654321;
    SetModNanoseconds(old);
    CBentoContainer* c = Open(false);
    {
        RItem item(c->ItemForReference(BentoCrash::StoredRef(ids[0])));
        item.Record()->Write(0, "zz", 2);
        // Written into the file, never committed.
        static_cast<XBentoItemRecord*>(item.Record())->WriteBack();
    }
    Done(c);
    EXPECT_EQ(ModNanoseconds(), old);
    EXPECT_EQ(ReadItems(ids)[0], Pattern(50, 0));

    c = Open(false);
    const int64_t before = HostFile::CurrentTime();
    c->Save();
    Done(c);
    EXPECT_GE(ModNanoseconds(), before - 1000000000);
}

TEST_F(BentoFile, AFileWithoutStartBlockIsSavedThroughACopyThatReplacesIt) {
    const std::vector<uint32_t> ids = MakeDocument(3, 200);
    std::vector<uint8_t> file = FileBytes();
    std::memcpy(file.data(), "Othr", 4); // another type code: no start block for this container
    WriteFile(file);
    struct stat before {};
    stat(Path().c_str(), &before);
    // Held open, the old file keeps its inode number to itself.
    const int old = HostFile::Open(Path(), HostFile::TAccess::kRead, false, nullptr);
    CBentoContainer* c = Open(false);
    EXPECT_EQ(c->LabelMode(), 0);
    {
        RItem item(c->ItemForReference(BentoCrash::StoredRef(ids[1])));
        item.Record()->Write(0, "changed", 7);
    }
    c->Save();
    // The container goes on on the new file: a second save and more changes.
    {
        RItem item(c->ItemForReference(BentoCrash::StoredRef(ids[2])));
        item.Record()->Write(0, "again", 5);
    }
    c->Save();
    Done(c);
    struct stat after {};
    stat(Path().c_str(), &after);
    EXPECT_NE(before.st_ino, after.st_ino);
    HostFile::Close(old, nullptr);
    const std::vector<uint8_t> saved = FileBytes();
    EXPECT_EQ(std::string(saved.begin(), saved.begin() + 4), "Othr"); // left as it was
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.path))
        ++entries;
    EXPECT_EQ(entries, 1u); // no copy left beside it
    const auto items = ReadItems(ids);
    std::vector<uint8_t> second = Pattern(200, 1);
    std::memcpy(second.data(), "changed", 7);
    std::vector<uint8_t> third = Pattern(200, 2);
    std::memcpy(third.data(), "again", 5);
    EXPECT_EQ(items[1], second);
    EXPECT_EQ(items[2], third);
}

// A file without a start block is saved through a copy beside it. Where the copy cannot be made
// (its name would be too long) or cannot be written whole (the disk is full at any point of the
// save), the save fails with the system's error; the close after it tells nothing more, detaches
// the records still held and leaves the file as it was before the save, with nothing beside it.
TEST_F(BentoFile, ACloseAfterAFailedSaveThroughACopyClosesAndKeepsTheFile) {
    const std::vector<uint32_t> ids = MakeDocument(3, 2000);
    std::vector<uint8_t> file = FileBytes();
    std::memcpy(file.data(), "Othr", 4); // another type code: no start block for this container
    const std::string shortPath = Path();
    fileName = std::string(246, 'n') + ".vdoc"; // 251 bytes: the copy's name would be too long
    std::filesystem::rename(shortPath, Path());
    WriteFile(file);
    const auto saveAndClose = [&](int64_t room) {
        CBentoContainer* c = Open(false);
        EXPECT_EQ(c->LabelMode(), 0);
        RItem held(c->ItemForReference(BentoCrash::StoredRef(ids[1])));
        held.Record()->Write(0, "changed", 7);
        held.Record()->SetSize(6000, 0);
        int32_t saved = 0;
        {
            // The disk stays full for the close too: it must need no room.
            HostFile::TFullDiskForTesting full(room);
            saved = ErrorCodeOf([&] { c->Save(); });
            EXPECT_EQ(ErrorCodeOf([&] { c->Close(); }), 0) << "room " << room;
        }
        EXPECT_EQ(held.Record()->ItemContainer(), nullptr) << "room " << room;
        held = RItem();
        c->Release();
        return saved;
    };
    // The system's "name too long"; room for everything.
    EXPECT_EQ(saveAndClose(-1), 206);
    EXPECT_EQ(FileBytes(), file);
    fileName = "doc.vdoc";
    std::filesystem::rename(std::filesystem::path(folder.path) / (std::string(246, 'n') + ".vdoc"),
                            Path());
    int failures = 0;
    for (int64_t room = 0;; room += 1024) {
        const int32_t saved = saveAndClose(room);
        if (saved == 0) break; // room enough: saved
        ++failures;
        EXPECT_EQ(saved, 112) << "room " << room; // the system's "disk full"
        EXPECT_EQ(FileBytes(), file) << "room " << room;
        size_t entries = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.path))
            ++entries;
        EXPECT_EQ(entries, 1u) << "room " << room;
        if (HasFailure()) break;
    }
    EXPECT_GT(failures, 5);
    const auto items = ReadItems(ids);
    std::vector<uint8_t> changed = Pattern(2000, 1);
    std::memcpy(changed.data(), "changed", 7);
    changed.resize(6000);
    EXPECT_EQ(items[0], Pattern(2000, 0));
    EXPECT_EQ(items[1], changed);
    EXPECT_EQ(items[2], Pattern(2000, 2));
}

// A file without a start block opened for writing and closed unchanged is not copied: its
// folder, dated back, keeps its date (a copy made and deleted beside the file would change it).
TEST_F(BentoFile, AnUnchangedFileWithoutStartBlockIsClosedWithoutACopy) {
    MakeDocument(3, 2000);
    std::vector<uint8_t> file = FileBytes();
    std::memcpy(file.data(), "Othr", 4);
    WriteFile(file);
    CBentoContainer* c = Open(false);
    EXPECT_EQ(c->LabelMode(), 0);
    const timespec old[2] = {{1400000000, 0}, {1400000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, folder.path.c_str(), old, 0), 0);
    Done(c);
    struct stat after {};
    stat(folder.path.c_str(), &after);
    EXPECT_EQ(after.st_mtim.tv_sec, 1400000000);
    EXPECT_EQ(FileBytes(), file);
}

TEST_F(BentoFile, CompactionCopiesTheDocumentIntoASmallerFile) {
    const std::vector<uint32_t> ids = MakeDocument(40, 3000);
    CBentoContainer* c = Open(false);
    EXPECT_FALSE(c->WantsCompaction(false)); // not saved in this session
    EXPECT_TRUE(c->WantsCompaction(true));
    for (size_t i = 20; i < ids.size(); ++i) {
        RItem item(c->ItemForReference(BentoCrash::StoredRef(ids[i])));
        item.Record()->SetSize(0, 0);
    }
    c->SetLabelKind(2);
    c->SetLabelFlags(0, 0x04, false);
    c->Save();
    EXPECT_GT(c->FreeSpaceRatio(), 13107);
    EXPECT_TRUE(c->WantsCompaction(false));
    Done(c);
    const int64_t date = 1300000000555555555;
    SetModNanoseconds(date);
    const size_t oldSize = FileBytes().size();

    CBentoContainer::CompactFile(Path(), kFileType);
    const std::vector<uint8_t> file = FileBytes();
    EXPECT_LT(file.size(), oldSize * 3 / 4);
    EXPECT_EQ(file[28], 2);
    EXPECT_EQ(file[29], 0x04);
    EXPECT_EQ(ModNanoseconds(), date);
    const auto items = ReadItems(ids);
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(items[i], i < 20 ? Pattern(3000, int(i)) : std::vector<uint8_t>()) << i;
    c = Open(false);
    RItem root;
    c->RootItem(&root);
    ASSERT_FALSE(root.IsEmpty());
    EXPECT_EQ(static_cast<XBentoItemRecord*>(root.Record())->ItemID(), ids[0]);
    c->Save();
    EXPECT_EQ(c->FreeSpaceRatio(), 0);
    EXPECT_FALSE(c->WantsCompaction(false)); // nothing free
    Done(c);
}

// A compaction that runs out of room, at any of its steps, fails with the full disk (not with a
// bare container error, which the user is shown as an unexpected one), and leaves the document
// as it was and nothing beside it. The document holds a value without data: the copy's last
// step notes it, and the full disk found after that note is still told as the full disk.
TEST_F(BentoFile, ACompactionThatRunsOutOfRoomTellsTheFullDiskAndKeepsTheFile) {
    const std::vector<uint32_t> ids = MakeDocument(40, 3000);
    CBentoContainer* c = Open(false);
    for (size_t i = 20; i < ids.size(); ++i) {
        RItem item(c->ItemForReference(BentoCrash::StoredRef(ids[i])));
        item.Record()->SetSize(0, 0);
    }
    {
        RItem item(c->ItemForReference(BentoCrash::StoredRef(ids[1])));
        CMContainer bento = c->BentoContainer();
        CMObject o = static_cast<XBentoItemRecord*>(item.Record())->Object();
        CMReleaseValue(CMNewValue(o, CMDeclareProperty(bento, "Vorlano:Test:Empty"),
                                  CMDeclareType(bento, "Vorlano:Test:Bytes")));
    }
    c->Save();
    Done(c);
    const std::vector<uint8_t> before = FileBytes();
    int failures = 0;
    for (int64_t room = 0;; room += 512) {
        HostFile::TFullDiskForTesting full(room);
        const int32_t code = ErrorCodeOf([&] { CBentoContainer::CompactFile(Path(), kFileType); });
        full.SpaceReturns();
        if (code == 0) break; // room enough: compacted
        ++failures;
        EXPECT_EQ(code, 112) << "room " << room; // the system's "disk full"
        EXPECT_EQ(FileBytes(), before) << "room " << room;
        size_t entries = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.path))
            ++entries;
        EXPECT_EQ(entries, 1u) << "room " << room;
    }
    EXPECT_GT(failures, 50);
    EXPECT_LT(FileBytes().size(), before.size());
    const auto items = ReadItems(ids);
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(items[i], i < 20 ? Pattern(3000, int(i)) : std::vector<uint8_t>()) << i;
}

// Where no file can be made beside the document (here: its name is too long to take the hidden
// copy's longer name), the compaction fails with the system's error for it, not a bare container
// error, and leaves the document as it was and nothing beside it.
TEST_F(BentoFile, ACompactionThatCannotMakeItsCopyTellsTheSystemsReason) {
    const std::vector<uint32_t> ids = MakeDocument(4, 300);
    const std::string shortPath = Path();
    fileName = std::string(246, 'n') + ".vdoc"; // 251 bytes: the longest a name may be is 255
    std::filesystem::rename(shortPath, Path());
    const std::vector<uint8_t> before = FileBytes();
    // The system's "name too long".
    EXPECT_EQ(ErrorCodeOf([&] { CBentoContainer::CompactFile(Path(), kFileType); }), 206);
    EXPECT_EQ(FileBytes(), before);
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.path))
        ++entries;
    EXPECT_EQ(entries, 1u);
    const auto items = ReadItems(ids);
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(items[i], Pattern(300, int(i))) << i;
}

TEST_F(BentoFile, AFailedCompactionKeepsTheOldFile) {
    MakeDocument(5, 100);
    std::vector<uint8_t> file = FileBytes();
    // A table of contents that names an object twice over: readable label, damaged contents.
    const uint32_t tocOffset = uint32_t(file[file.size() - 8]) << 24 |
                               uint32_t(file[file.size() - 7]) << 16 |
                               uint32_t(file[file.size() - 6]) << 8 | file[file.size() - 5];
    file[tocOffset] = 0x30;
    WriteFile(file);
    EXPECT_ERROR_STATUS(CBentoContainer::CompactFile(Path(), kFileType), kStatusContainerError);
    EXPECT_EQ(FileBytes(), file);
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.path))
        ++entries;
    EXPECT_EQ(entries, 1u);
    TempRef<TTempStream> some;
    some.Attach(new TTempStream());
    EXPECT_ERROR_STATUS(CBentoContainer::CopyCompacted(nullptr, some.Get(), kFileType),
                        kStatusMissing);
}

// ---- update mode and moving into another stream ----

CBentoContainer* OpenForUpdate(const std::string& path) {
    TempRef<TStream> stream;
    stream.Attach(TFilePath(path).Open(kPermReadShared));
    TempRef<CBentoContainer> c;
    c.Attach(new CBentoContainer(nullptr, kFileType));
    c->OpenOnStream(stream.Get(), false, false, false);
    return c.Forget();
}

TEST_F(BentoFile, UpdateModeReadsTheFileAndKeepsEveryChangeApart) {
    const std::vector<uint32_t> ids = MakeDocument(3, 300);
    SetModNanoseconds(1'500'000'000'123'456'789);
    const std::vector<uint8_t> before = FileBytes();
    // Two layers over the same file at once: each names its own.
    CBentoContainer* c = OpenForUpdate(Path());
    CBentoContainer* other = OpenForUpdate(Path());
    EXPECT_TRUE(c->UpdateMode());
    EXPECT_EQ(c->RequestWriteable(), kStatusContainerNotWriteable);
    EXPECT_EQ(c->LabelMode(), 2) << "the file's start block is read through the target";
    RItem root;
    c->RootItem(&root);
    ASSERT_FALSE(root.IsEmpty());
    EXPECT_EQ(static_cast<XBentoItemRecord*>(root.Record())->ItemID(), ids[0]);
    EXPECT_EQ(ItemBytesOf(root), Pattern(300, 0));
    root = RItem();
    {
        RItem item(c->ItemForReference(BentoCrash::StoredRef(ids[1])));
        EXPECT_EQ(ItemBytesOf(item), Pattern(300, 1));
        item.Record()->Write(0, "changed", 7);
        RItem added(c->MakeItem(5, 0, nullptr));
        added.Record()->Write(0, "added", 5);
        c->SetRootItem(added.Record());
        c->Save(); // nothing reaches the file
    }
    {
        RItem item(c->ItemForReference(BentoCrash::StoredRef(ids[1])));
        const std::vector<uint8_t> bytes = ItemBytesOf(item);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 7), "changed");
        RItem unchanged(other->ItemForReference(BentoCrash::StoredRef(ids[1])));
        EXPECT_EQ(ItemBytesOf(unchanged), Pattern(300, 1));
        RItem newRoot;
        c->RootItem(&newRoot);
        EXPECT_EQ(ItemBytesOf(newRoot), std::vector<uint8_t>({'a', 'd', 'd', 'e', 'd'}));
    }
    EXPECT_ERROR_STATUS(c->MoveContentsTo(nullptr, "moved"), kStatusContainerNotWriteable);
    Done(other);
    Done(c);
    EXPECT_EQ(FileBytes(), before);
    EXPECT_EQ(ModNanoseconds(), 1'500'000'000'123'456'789);
    EXPECT_EQ(ReadItems(ids)[1], Pattern(300, 1));
}

TEST_F(BentoFile, ItemsChangedAfterTheFileWasReadAheadReadBackAsChanged) {
    // Every item is read first (the file is read ahead), then items are changed, some grown,
    // and read back between the changes; in update mode the changes stay in the layer and the
    // file as it was, in a writable document they are saved and read again from the file.
    for (const bool writable : {false, true}) {
        std::filesystem::remove(Path());
        const std::vector<uint32_t> ids = MakeDocument(60, 400);
        const std::vector<uint8_t> before = FileBytes();
        std::vector<std::vector<uint8_t>> model;
        for (size_t i = 0; i < ids.size(); ++i)
            model.push_back(Pattern(400, int(i)));
        CBentoContainer* c = writable ? Open(false) : OpenForUpdate(Path());
        auto itemBytes = [&](size_t i) {
            RItem item(c->ItemForReference(BentoCrash::StoredRef(ids[i])));
            return ItemBytesOf(item);
        };
        for (size_t i = 0; i < ids.size(); ++i)
            ASSERT_EQ(itemBytes(i), model[i]) << i;
        uint32_t seed = 113;
        auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
        for (int step = 0; step < 200; ++step) {
            const size_t i = next() % ids.size();
            std::vector<uint8_t> bytes(next() % 600 + 1, uint8_t(next()));
            const size_t at = next() % (model[i].size() + 1);
            {
                RItem item(c->ItemForReference(BentoCrash::StoredRef(ids[i])));
                item.Record()->Write(int32_t(at), bytes.data(), int32_t(bytes.size()));
            }
            if (at + bytes.size() > model[i].size()) model[i].resize(at + bytes.size());
            std::copy(bytes.begin(), bytes.end(), model[i].begin() + ptrdiff_t(at));
            if (step % 50 == 49) c->Save();
            ASSERT_EQ(itemBytes(i), model[i]) << "step " << step << (writable ? " writable" : "");
            const size_t other = next() % ids.size();
            ASSERT_EQ(itemBytes(other), model[other]) << "step " << step << " other";
        }
        c->Save();
        Done(c);
        if (writable) {
            EXPECT_EQ(ReadItems(ids), model);
        } else {
            EXPECT_EQ(FileBytes(), before);
        }
    }
}

TEST_F(BentoFile, UpdateModeOnSomethingThatIsNoContainerFails) {
    WriteFile(std::vector<uint8_t>(100, 0x41));
    EXPECT_ERROR_STATUS(OpenForUpdate(Path()), kStatusContainerError);
    // The failed open left nothing registered that a later layer could meet.
    MakeDocument(1, 10);
    CBentoContainer* c = OpenForUpdate(Path());
    Done(c);
}

TEST_F(BentoFile, MovingIntoAnotherFileLeavesTheOldOneAsSavedAndGoesOnInTheNew) {
    const std::vector<uint32_t> ids = MakeDocument(3, 200);
    CBentoContainer* c = Open(false);
    std::vector<uint8_t> atSave;
    int64_t savedAt = 0;
    {
        RItem item(c->ItemForReference(BentoCrash::StoredRef(ids[1])));
        item.Record()->Write(0, "unsaved", 7);
        c->Save();
        atSave = FileBytes();
        savedAt = ModNanoseconds();
        item.Record()->Write(0, "changed", 7);
        // Data written straight into the file behind what the save left: the move cuts it off.
        RItem added(c->MakeItem(0, kItemNoPacking, nullptr));
        std::vector<uint8_t> big(20000, 0x5A);
        added.Record()->Write(0, big.data(), int32_t(big.size()));
        static_cast<XBentoItemRecord*>(added.Record())->WriteBack();
    }
    const std::string movedPath = folder.path + "/moved.vdoc";
    {
        TempRef<TStream> target;
        target.Attach(TFilePath(movedPath).Create(kPermReadWriteExclusive));
        c->MoveContentsTo(target.Get(), "ignored");
    }
    EXPECT_FALSE(c->IsTemporary());
    CStr name;
    ASSERT_NE(c->Name(&name), nullptr);
    EXPECT_EQ(name.ToUTF8(), "moved.vdoc");
    c->Save();
    Done(c);
    // Cut back to the end of the last save (space that save left free may hold newer bytes).
    EXPECT_EQ(FileBytes().size(), atSave.size());
    EXPECT_EQ(ModNanoseconds(), savedAt) << "the date of the last save comes back";
    // The old file is the document of its last save; the new one has the changes after it.
    std::vector<uint8_t> saved = Pattern(200, 1);
    std::memcpy(saved.data(), "unsaved", 7);
    EXPECT_EQ(ReadItems(ids)[1], saved);
    std::filesystem::rename(movedPath, Path());
    std::vector<uint8_t> changed = Pattern(200, 1);
    std::memcpy(changed.data(), "changed", 7);
    EXPECT_EQ(ReadItems(ids)[1], changed);
}

TEST_F(BentoFile, MovingWithoutTargetGoesIntoATemporaryStreamWithTheName) {
    const std::vector<uint32_t> ids = MakeDocument(2, 100);
    const std::vector<uint8_t> before = FileBytes();
    CBentoContainer* c = Open(false);
    {
        RItem item(c->ItemForReference(BentoCrash::StoredRef(ids[0])));
        item.Record()->Write(0, "temporary", 9);
    }
    c->MoveContentsTo(nullptr, "Untitled");
    EXPECT_TRUE(c->IsTemporary());
    EXPECT_EQ(c->Name(), "Untitled");
    c->Save();
    {
        RItem item(c->ItemForReference(BentoCrash::StoredRef(ids[0])));
        const std::vector<uint8_t> bytes = ItemBytesOf(item);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 9), "temporary");
    }
    Done(c);
    EXPECT_EQ(FileBytes(), before);
}

// ---- the progress of a compaction ----

// Notes what a compaction shows; cancels at the step `cancelAt` (0: never).
class TNotedProgress final : public ITaskProgress {
public:
    void SetTask(const CStr* text) override { tasks.push_back(text ? text->ToUTF8() : "?"); }
    void StartProgress(int32_t newRange) override { range = newRange; }
    void Step(int32_t count) override {
        done += count;
        if (++steps == cancelAt) Cancel();
    }
    std::vector<std::string> tasks;
    int32_t range = -1;
    int64_t done = 0;
    int steps = 0;
    int cancelAt = 0;
};

TEST_F(BentoFile, CompactionShowsItsStepsAndCopiedBytes) {
    MakeDocument(10, 9000);
    const size_t size = FileBytes().size();
    TNotedProgress progress;
    CBentoContainer::CompactFile(Path(), kFileType, &progress);
    EXPECT_EQ(progress.range, int32_t(size));
    EXPECT_EQ(progress.tasks.size(), 4u); // reading, preparing, copying, writing
    // A step for every block of 4096 bytes of every value copied (the items are packed).
    EXPECT_GE(progress.steps, 10);
    EXPECT_GT(progress.done, int64_t(size) / 2);
    EXPECT_LE(progress.done, int64_t(size));
}

TEST_F(BentoFile, ACancelledCompactionKeepsTheOldFile) {
    const std::vector<uint32_t> ids = MakeDocument(10, 9000);
    const std::vector<uint8_t> before = FileBytes();
    TNotedProgress progress;
    progress.cancelAt = 5;
    try {
        CBentoContainer::CompactFile(Path(), kFileType, &progress);
        ADD_FAILURE() << "the cancel did not end the compaction";
    } catch (CException* e) {
        EXPECT_TRUE(e->IsA(kCCancelExceptionClassTag));
        e->Release();
    }
    EXPECT_EQ(FileBytes(), before);
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.path))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

// ---- a file reached through a symbolic link ----

size_t EntriesIn(const std::string& path) {
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(path))
        ++entries;
    return entries;
}

// Counts, at the first step of a compaction, the entries of the link's folder and of the
// folder the link leads to.
class TFolderWatch final : public ITaskProgress {
public:
    TFolderWatch(std::string linkFolder, std::string fileFolder)
        : linkFolder(std::move(linkFolder)), fileFolder(std::move(fileFolder)) {}
    void SetTask(const CStr*) override {}
    void StartProgress(int32_t) override {}
    void Step(int32_t) override {
        if (linkEntries >= 0) return;
        linkEntries = int(EntriesIn(linkFolder));
        fileEntries = int(EntriesIn(fileFolder));
    }
    std::string linkFolder, fileFolder;
    int linkEntries = -1, fileEntries = -1;
};

TEST_F(BentoFile, AFileReachedThroughALinkIsReplacedWhereTheLinkLeads) {
    enum class Replacing { kCompaction, kSaveThroughACopy };
    for (const Replacing replacing : {Replacing::kCompaction, Replacing::kSaveThroughACopy}) {
        SCOPED_TRACE(replacing == Replacing::kCompaction ? "compaction" : "save through a copy");
        const std::vector<uint32_t> ids = MakeDocument(3, 5000);
        if (replacing == Replacing::kSaveThroughACopy) {
            std::vector<uint8_t> file = FileBytes();
            std::memcpy(file.data(), "Othr", 4); // no start block: saved through a copy
            WriteFile(file);
        }
        // Where the machine has no second file system, the file's folder lies in this one.
        const std::string linkFolder = folder.path + "/links";
        std::filesystem::create_directory(linkFolder);
        const TestChild::TFolderElsewhere elsewhere(linkFolder);
        SCOPED_TRACE(elsewhere.otherFileSystem ? "on another file system" : "in another folder");
        const std::string file = elsewhere.path + "/doc.vdoc";
        std::filesystem::copy_file(Path(), file);
        std::filesystem::remove(Path());
        std::filesystem::create_symlink(file, Path());

        if (replacing == Replacing::kCompaction) {
            TFolderWatch watch(folder.path, elsewhere.path);
            CBentoContainer::CompactFile(Path(), kFileType, &watch);
            // The new file is made beside the old one, not beside the link.
            EXPECT_EQ(watch.linkEntries, 2); // the link and the links' folder
            EXPECT_EQ(watch.fileEntries, 2);
        } else {
            CBentoContainer* c = Open(false);
            EXPECT_EQ(c->LabelMode(), 0);
            {
                RItem item(c->ItemForReference(BentoCrash::StoredRef(ids[1])));
                item.Record()->Write(0, "changed", 7);
            }
            c->Save();
            Done(c);
        }
        EXPECT_TRUE(std::filesystem::is_symlink(Path())) << "the link stays a link";
        EXPECT_EQ(std::filesystem::read_symlink(Path()), std::filesystem::path(file));
        EXPECT_EQ(EntriesIn(folder.path), 2u);
        EXPECT_EQ(EntriesIn(elsewhere.path), 1u); // no copy left beside the file
        const auto items = ReadItems(ids);
        std::vector<uint8_t> second = Pattern(5000, 1);
        if (replacing == Replacing::kSaveThroughACopy) std::memcpy(second.data(), "changed", 7);
        EXPECT_EQ(items[0], Pattern(5000, 0));
        EXPECT_EQ(items[1], second);
        std::filesystem::remove(Path());
        std::filesystem::remove_all(linkFolder);
    }
}

} // namespace
