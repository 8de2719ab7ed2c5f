// File lists as a document sees them: the entry header described in the document's class
// dictionary when the list is written, the shown name and path of an entry, and whether an
// entry is a given document.
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"
#include "core/persistence/docu_class_list.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "storage/documents/mivo_document.h"
#include "transfer/files/file_spec.h"
#include "transfer/files/file_list.h"
#include "transfer/tests/transfer_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace TransferTest;

constexpr uint32_t kPicture = 0x154A0D7;

class FileListLinksTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        list = new CFileList;
    }
    void TearDown() override {
        list->Release();
        KernelTest::TearDown();
    }
    TFileSpec Make(const std::string& relative) { return MadeFile(folder, relative); }
    std::string Shown(int32_t entry, uint16_t flags) {
        CStr text;
        return list->GetFileNameAndPath(entry, &text, flags) ? text.ToUTF8() : std::string("-");
    }

    TTempFolder folder;
    CFileList* list = nullptr;
};

TEST_F(FileListLinksTest, WritingTheListDescribesItsEntryHeaderOnce) {
    auto* dictionary = new CDocuClassList;
    TempRef<TTempStream> stream(new TTempStream);
    TFEFlattenPB pb;
    pb.stream = stream.Get();
    pb.classList = dictionary;
    list->FlattenExtra(kFlattenWriteExtra, &pb);
    const int32_t index = list->HeaderStructIndex(nullptr);
    ASSERT_GT(index, 0);
    EXPECT_EQ(dictionary->ClassType(index), kFileRefHeaderStruct);
    EXPECT_EQ(dictionary->UseCountAt(index), 1);
    TDocuClassEntry entry;
    ASSERT_TRUE(dictionary->Entry(index, &entry));
    EXPECT_EQ(entry.version, kFileRefHeaderVersion);
    ASSERT_EQ(entry.fields.size(), 4u);
    const uint32_t tags[] = {0x1F8015, 0x1F8025, 0x1F8035, 0x1F8045};
    const int16_t widths[] = {4, 4, 4, 2};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(entry.fields[i].tag, tags[i]);
        EXPECT_EQ(entry.fields[i].size, widths[i]);
    }
    EXPECT_EQ(dictionary->StoredBytes(index), static_cast<int32_t>(kFileRefHeaderBytes));
    // A second save keeps the one entry and its one use.
    list->FlattenExtra(kFlattenWriteExtra, &pb);
    EXPECT_EQ(list->HeaderStructIndex(dictionary), index);
    EXPECT_EQ(dictionary->UseCountAt(index), 1);
    dictionary->Release();
}

TEST_F(FileListLinksTest, ANameAndPathIsTheFoundFileElseTheStoredPlace) {
    const TFileSpec document = Make("docs/report.vld");
    const TFileSpec picture = Make("docs/photo.png");
    const int32_t entry = list->Create(&picture, kPicture, 0, &document);
    const std::string stored = folder / "docs/photo.png";
    const int32_t missing =
        list->Create(CStr((folder / "gone/old.png").c_str()), kPicture, 0, 0, nullptr);
    struct TCase {
        int32_t entry;
        uint16_t flags;
        std::string shown;
    } cases[] = {
        {entry, 0, stored},
        {entry, kFileListNoExistsTest, stored},
        {missing, 0, folder / "gone/old.png"},
        {missing, kFileListNoExistsTest, folder / "gone/old.png"},
        {0, 0, "-"},
        {missing + 1, 0, "-"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Shown(c.entry, c.flags), c.shown) << c.entry << " " << c.flags;
    // The file moves with its document: found beside it, while the stored place stays.
    std::filesystem::rename(folder / "docs", folder / "moved");
    TFileSpec anchor;
    anchor.SetNativePath(folder / "moved/report.vld");
    TFileSpec found;
    ASSERT_NE(list->GetFileSpec(entry, &found, &anchor), nullptr);
    EXPECT_EQ(Shown(entry, kFileListNoExistsTest), stored);
    // A new string when none is given; null and no string for an entry without a path.
    CStr* made = list->GetFileNameAndPath(missing, nullptr, kFileListNoExistsTest);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->ToUTF8(), std::string(folder / "gone/old.png"));
    made->Release();
}

TEST_F(FileListLinksTest, AnEntryIsTheDocumentOfItsFileOrOfItsName) {
    const TFileSpec picture = Make("docs/linked.vld");
    const int32_t entry = list->Create(&picture, kPicture, 0, nullptr);
    const int32_t unmatched =
        list->Create(CStr((folder / "gone/Draft.vld").c_str()), kPicture, 0, 0, nullptr);
    auto* same = new CMivoDocument;
    same->SetFile(TFilePath(folder / "docs/linked.vld"));
    auto* other = new CMivoDocument;
    other->SetFile(TFilePath(folder / "docs/other.vld"));
    auto* untitled = new CMivoDocument;
    untitled->ChangeName(u"Draft.vld");
    auto* stranger = new CMivoDocument;
    stranger->ChangeName(u"Notes.vld");
    struct TCase {
        CDocument* document;
        int32_t entry;
        bool is;
    } cases[] = {
        {same, entry, true},
        {other, entry, false},
        {untitled, entry, false},
        {nullptr, entry, false},
        // Never matched with a file: a document without a file and of the stored name.
        {untitled, unmatched, true},
        {stranger, unmatched, false},
        {same, unmatched, false},
        {same, 0, false},
        {same, unmatched + 1, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(list->LinkIsDocument(c.document, c.entry), c.is) << c.entry;
    // Once the file is gone and the entry was matched before, only the file counts.
    std::filesystem::remove(folder / "docs/linked.vld");
    untitled->ChangeName(u"linked.vld");
    EXPECT_FALSE(list->LinkIsDocument(untitled, entry));
    for (CMivoDocument* d : {same, other, untitled, stranger})
        d->Release();
}

TEST_F(FileListLinksTest, ReferenceValuesFollowTheirEntry) {
    const TFileSpec a = Make("docs/a.png");
    const TFileSpec b = Make("docs/b.png");
    const int32_t first = list->Create(&a, kPicture, 0, nullptr);
    const int32_t second = list->Create(&b, kPicture, 0, nullptr);
    auto value = [&](int32_t entry) {
        TValue v;
        v.Set(kFileListRefValueType, reinterpret_cast<uintptr_t>(new TFileListRef(list, entry)));
        return v;
    };
    auto held = [](const TValue& v) { return reinterpret_cast<TFileListRef*>(v.payload); };
    TValue one = value(first);
    TValue copy(one);
    ASSERT_NE(held(copy), held(one)) << "a copy is a reference of its own";
    EXPECT_EQ(held(copy)->List(), list);
    EXPECT_EQ(held(copy)->Index(), first);
    EXPECT_TRUE(one.Equal(copy));
    EXPECT_FALSE(one.Equal(value(second)));
    auto* otherList = new CFileList;
    {
        TValue elsewhere;
        elsewhere.Set(kFileListRefValueType,
                      reinterpret_cast<uintptr_t>(new TFileListRef(otherList, first)));
        EXPECT_FALSE(one.Equal(elsewhere)) << "another list";
    }
    otherList->Release();
    // The entry goes: every reference to it is cleared, and cleared ones are equal to nothing.
    list->DeleteAt(first);
    EXPECT_EQ(held(one)->List(), nullptr);
    EXPECT_EQ(held(copy)->Index(), 0);
    EXPECT_FALSE(one.Equal(copy));
    // A value that outlives its list holds a cleared reference.
    TValue late = value(second);
    list->Release();
    list = new CFileList;
    EXPECT_EQ(held(late)->List(), nullptr);
}

} // namespace
