// File lists: entries shared by use count, their files and kinds, copies between documents'
// lists, the open document of an entry, and the program's documents making theirs on demand.
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/application/application.h"
#include "storage/documents/mivo_document.h"
#include "transfer/files/file_spec.h"
#include "transfer/files/file_list.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class FileListTest : public KernelTest {
protected:
    static TFileSpec File(const std::string& path) {
        TFileSpec file;
        file.SetNativePath(path);
        return file;
    }
    static std::string PathOf(CFileList* list, int32_t entry) {
        TFileSpec file;
        return list->GetFileSpec(entry, &file) ? file.NativePath() : std::string("-");
    }
};

constexpr uint32_t kLink = 0x154A0C7;

TEST_F(FileListTest, EntriesAreSharedByKindAndFile) {
    auto* document = new CMivoDocument;
    EXPECT_EQ(document->FileList(false), nullptr);
    CFileList* list = document->FileList(true);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(document->FileList(true), list) << "one list per document";

    EXPECT_EQ(list->Create(File("/books/a.vld"), kLink), 1);
    EXPECT_EQ(list->Create(File("/books/a.vld"), kLink), 1) << "the same link, one more use";
    EXPECT_EQ(list->UseCountAt(1), 2);
    EXPECT_EQ(list->Create(File("/books/a.vld"), 0), 2) << "another kind of link";
    EXPECT_EQ(list->Create(File("/books/b.vld"), kLink), 3);
    list->SetMacFileType(3, 0x43232B44);
    EXPECT_EQ(list->Create(TFileSpec(), kLink), 0) << "a file without a name";

    EXPECT_EQ(PathOf(list, 3), "/books/b.vld");
    EXPECT_EQ(list->KindAt(3), kLink);
    EXPECT_EQ(list->FileTypeAt(3), 0x43232B44u);
    list->SetMacFileType(2, 0x54455854);
    EXPECT_EQ(list->FileTypeAt(2), 0x54455854u);
    EXPECT_EQ(PathOf(list, 2), "/books/a.vld") << "the path stays";
    for (int32_t bad : {0, 4, -1}) {
        EXPECT_EQ(PathOf(list, bad), "-");
        EXPECT_EQ(list->KindAt(bad), 0u);
    }

    // An entry goes with its last use; its number is made again for the next file.
    list->DeleteAt(1);
    EXPECT_TRUE(list->ElementValid(1));
    list->DeleteAt(1);
    EXPECT_FALSE(list->ElementValid(1));
    EXPECT_EQ(PathOf(list, 1), "-");
    EXPECT_EQ(list->Create(File("/books/c.vld"), kLink), 1);
    document->Release();
}

TEST_F(FileListTest, TransferCopiesAnEntryIntoAnotherList) {
    auto* source = new CMivoDocument;
    auto* target = new CMivoDocument;
    CFileList* from = source->FileList(true);
    CFileList* to = target->FileList(true);
    from->Create(File("/books/x.vld"), 0);
    const int32_t entry = from->Create(File("/books/a.vld"), kLink);
    to->Create(File("/books/a.vld"), kLink);
    // The same link there already: one more use of it, the type as it is there.
    EXPECT_EQ(CFileList::Transfer(to, from, entry), 1);
    EXPECT_EQ(to->UseCountAt(1), 2);
    EXPECT_EQ(from->UseCountAt(entry), 1) << "the source keeps its use";
    EXPECT_EQ(CFileList::Transfer(to, from, 1), 2);
    EXPECT_EQ(PathOf(to, 2), "/books/x.vld");
    EXPECT_EQ(CFileList::Transfer(to, from, 9), 0);
    EXPECT_EQ(CFileList::Transfer(nullptr, from, 1), 0);
    source->Release();
    target->Release();
}

TEST_F(FileListTest, TheOpenDocumentOfAnEntryComesFromTheApplicationsList) {
    auto* application = new CApplication;
    auto* home = new CMivoDocument;
    auto* linked = new CMivoDocument;
    linked->SetFile(TFilePath("/books/linked.vld"));
    linked->ChangeName(u"Linked");
    CFileList* list = home->FileList(true);
    const int32_t entry = list->Create(File("/books/linked.vld"), kLink);
    EXPECT_EQ(list->FindOpenDocument(entry), nullptr) << "not open";
    application->AddDocument(linked);
    application->AddDocument(linked);
    EXPECT_EQ(application->DocumentList().size(), 1u) << "a document is in the list once";
    EXPECT_EQ(list->FindOpenDocument(entry), linked);
    EXPECT_EQ(list->FindOpenDocument(entry + 1), nullptr);
    // Found by its name too, equal or nearly; removing it closes it for the list.
    EXPECT_EQ(application->FindDocument(CStr(u"Linked"), 0, 0), linked);
    EXPECT_EQ(application->FindDocument(CStr(u"Linked"), 1, 0), linked);
    EXPECT_EQ(application->FindDocument(CStr(u"Unlinked"), 0, 0), nullptr);
    application->RemoveDocument(linked);
    EXPECT_EQ(list->FindOpenDocument(entry), nullptr);
    EXPECT_EQ(application->FindDocument(CStr(u"Linked"), 0, 0), nullptr);
    application->Release();
    home->Release();
    linked->Release();
}

// A document whose close has begun is losing its container: the list does not hand it out
// (a copy opened anew of the same file is the one found), but a document looking itself up
// from its own close still finds itself.
TEST_F(FileListTest, ADocumentWhoseCloseHasBegunIsNotTheOpenDocumentOfAnEntry) {
    auto* application = new CApplication;
    auto* home = new CMivoDocument;
    auto* closing = new CMivoDocument;
    auto* anew = new CMivoDocument;
    for (CMivoDocument* d : {closing, anew}) {
        d->SetFile(TFilePath("/books/linked.vld"));
        d->ChangeName(u"Linked");
    }
    CFileList* list = home->FileList(true);
    const int32_t entry = list->Create(File("/books/linked.vld"), kLink);
    application->AddDocument(closing);
    closing->SetDocuFlag(kDocuAboutToBeClosed, true);
    struct TCase {
        const char* what;
        bool anewOpen;
        const CDocument* own;
        const CDocument* found;
    } cases[] = {
        {"only the closing one", false, nullptr, nullptr},
        {"the closing one asking about itself", false, closing, closing},
        {"another asking", false, home, nullptr},
        {"a copy opened anew behind it", true, nullptr, anew},
    };
    for (const TCase& c : cases) {
        if (c.anewOpen) application->AddDocument(anew);
        EXPECT_EQ(list->FindOpenDocument(entry, c.own), c.found) << c.what;
        EXPECT_EQ(CFileList::FindOpenDocumentNamed(CStr(u"Linked"), c.own), c.found) << c.what;
    }
    // The application's own look-ups still list it: its close notices find it there.
    EXPECT_EQ(application->FindDocument(CStr(u"Linked"), 0, 0), closing);
    application->RemoveDocument(anew);
    application->RemoveDocument(closing);
    application->Release();
    home->Release();
    closing->Release();
    anew->Release();
}

} // namespace
