// A picture linked to its file, in a document saved, closed and read back: its section, its state
// word and its representations come back; a changed file is taken the first time the original
// is read; a moved file shows in the state and is asked for until found or given up.
#include "components/component_list/component_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/value_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/transfer.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "extensions/Picture/component/pict_contents.h"
#include "transfer/files/file_list.h"
#include "extensions/Picture/component/pict_stored_values.h"
#include "extensions/Picture/component/pict_registrations.h"
#include "extensions/Picture/component/pict_types.h"
#include "extensions/tests/Picture/pict_document_file.h"
#include "extensions/tests/Picture/test_bitmap_reader.h"
#include "pictures/tests/png/png_memory_writer.h"
#include "runtime/application/application.h"
#include "runtime/hooks/ask_user_service.h"
#include "runtime/tests/dispatch_fixture.h"
#include "storage/sections/section_list.h"
#include "storage/tests/document_file_fixture.h"
#include "transfer/files/file_spec.h"
#include "transfer/tests/translator_fixture.h"
#include "transfer/translator_registry/translator_registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pict_link_file_test {

using pict_test::Bytes;
using pict_test::ValueBytes;

constexpr const char* kPNGName = "Varnholtia:PNG";
constexpr Fixed kPt = 0x10000;
// The test's reader class, entered in the translators for files ending in "png".
constexpr uint32_t kLinkReaderClass = 0x7E5A842;
constexpr uint32_t kAskLocate = 0x0170C857;
constexpr uint32_t kElemLocateName = 0x0007D01A;
constexpr uint32_t kElemLocatedFile = 0x0007D017;
constexpr int32_t kStatusLinkMissing = static_cast<int32_t>(0x801F7838);
constexpr int32_t kStatusNoLinkTranslator = static_cast<int32_t>(0x8170C8C8);

int gImports = 0;

// A reader whose data may stay in the file, counting the imports it finishes.
class TLinkReader : public TTestBitmapReader {
public:
    uint16_t GetInfoFlags() override {
        return uint16_t(TTestBitmapReader::GetInfoFlags() | kPictInfoDataDroppable);
    }
    void ImportDone(CPictContents* contents) override {
        ++gImports;
        TTestBitmapReader::ImportDone(contents);
    }
};

CObject* MakeLinkReader() {
    return new TLinkReader;
}

// A translator for pictures that is no picture reader.
constexpr uint32_t kOtherTranslatorClass = 0x7E5B842;
CObject* MakeOtherTranslator() {
    return new CTranslator;
}

// Answers the question where the linked file is with the place given; counts the questions.
class TLocateAnswer final : public IAskUserService {
public:
    TLocateAnswer() : previous(gAskUserService) { gAskUserService = this; }
    ~TLocateAnswer() override { gAskUserService = previous; }
    void AskUser(uint32_t question, CObject*, TRecord* record) override {
        asked.push_back(question);
        if (asked.size() > kMostQuestions) Cancel(); // a loop that never ends fails the test
        TempRef<TValue> name;
        name.Attach(record->LookupElement(kElemLocateName));
        namedFile = name.Get() != nullptr;
        if (place.empty()) Cancel();
        TValue file;
        MakeFileValue(place, &file);
        record->SetElement(kElemLocatedFile, &file, true);
    }
    static constexpr size_t kMostQuestions = 3;
    IAskUserService* previous;
    std::string place;
    std::vector<uint32_t> asked;
    bool namedFile = false;
};

class PictLinkFileTest : public DocumentFileTest {
protected:
    PictLinkFileTest() : DocumentFileTest("linked.vdoc", "C#+D", 0x6D042) {}
    void SetUp() override {
        DocumentFileTest::SetUp();
        app = MakeDispatchProgram(&main, &loom);
        gImports = 0;
        RegisterMaker(kLinkReaderClass, &MakeLinkReader);
        translators = new CTranslators(true);
        previousTranslators = CTranslators::ReplaceInstance(translators);
        TransferTest::TTranResource resource(kLinkReaderClass);
        resource.Add(TransferTest::TTranEntry(kMatchSourceFile | kMatchTargetToken, u"Picture")
                         .Extension("png")
                         .Types(kDetailTargetTypes, {kCPictContentsClassTag}));
        const std::vector<uint8_t> bytes = resource.Bytes();
        translators->AddResourceData(bytes.data(), int32_t(bytes.size()), "test");
        ASSERT_TRUE(translators->LoadErrors().empty());
        path = folder.path + "/picture.png";
        png = WritePNG(path, 30, 20);
        document = NewDocument();
        document->Initialize(nullptr, nullptr);
    }
    void TearDown() override {
        Close();
        CTranslators::ReplaceInstance(previousTranslators);
        translators->Release();
        loom->KillThreads();
        app->Release();
        loom->Release();
        DocumentFileTest::TearDown();
    }
    static Bytes WritePNG(const std::string& where, int32_t width, int32_t height) {
        png_memory::TPicture made;
        made.width = width;
        made.height = height;
        const Bytes bytes = png_memory::Write(made);
        std::ofstream(where, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return bytes;
    }
    CComponentList* List() const { return static_cast<CComponentList*>(document->ComponentList()); }
    // A new picture without data, entered in the document's component list.
    CPictContents* NewPicture() {
        CObject* placeholder = nullptr;
        RClusterItem item(container, &placeholder, kCPictContentsClassTag, 1);
        auto* picture = new CPictContents(placeholder, 0);
        item.SetClusterHead(picture, &placeholder);
        picture->Release();
        List()->AddComponent(item);
        index = List()->IndexOfItem(item);
        return picture;
    }
    // A picture of the document imported from the file, linked, with or without a copy of the
    // data, and with an original screen representation.
    CPictContents* LinkedPicture(bool keepCopy) {
        CPictContents* picture = NewPicture();
        auto* reader = new TLinkReader;
        TFileSpec file;
        file.SetNativePath(path);
        reader->Initialize(nullptr, &file, nullptr, nullptr, 0, 0);
        TempRef<TMessage> m(new TMessage(0x7D014, nullptr));
        TValue yes(kTypeBoolean, uintptr_t(1));
        TValue copy(kTypeBoolean, uintptr_t(keepCopy ? 1 : 0));
        m->SetElement(kPictParamLink, &yes, true);
        m->SetElement(kPictParamKeepCopy, &copy, true);
        picture->SetDataFromPictTranslatorInfo(reader, kPictImportNew, m.Get());
        reader->Release();
        EXPECT_TRUE(picture->AddOrgScreenRep(pict_test::StreamOf(png), kPictTypePNG, nullptr));
        return picture;
    }
    CPictContents* Reopened() {
        Save(document);
        document = Reopen();
        if (!document) return nullptr;
        return dynamic_cast<CPictContents*>(List()->ComponentObjectAt(index));
    }
    // The bytes the reader's stream gives.
    static Bytes ReadAll(CPictReader* reader) {
        TTempPRStream data(reader);
        data.Stream()->SetPos(0);
        Bytes bytes;
        uint8_t chunk[4096];
        for (int32_t got; (got = data.Stream()->ReadMax(int32_t(sizeof chunk), chunk)) > 0;)
            bytes.insert(bytes.end(), chunk, chunk + got);
        return bytes;
    }
    // Moves the file's modification time on, as a later save of the file would.
    void Touch(int seconds) {
        namespace fs = std::filesystem;
        fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(seconds));
    }

    CMainThread* main = nullptr;
    CLoom* loom = nullptr;
    CApplication* app = nullptr;
    CTranslators* translators = nullptr;
    CTranslators* previousTranslators = nullptr;
    CMivoDocument* document = nullptr;
    int32_t index = 0;
    std::string path;
    Bytes png;
};

constexpr uint16_t kInOrderUnchanged =
    kPictStateValid | kPictStateLinkUnchanged | kPictStateLinkInOrder | kPictStateProfileInOrder;

TEST_F(PictLinkFileTest, ALinkedPictureReopensWithItsSectionStateAndRepresentations) {
    for (const bool keepCopy : {false, true}) {
        SCOPED_TRACE(keepCopy ? "with a copy" : "without a copy");
        if (keepCopy) {
            Close();
            document = NewDocument();
            document->Initialize(nullptr, nullptr);
        }
        CPictContents* picture = nullptr;
        try {
            picture = LinkedPicture(keepCopy);
        } catch (CException* e) {
            ADD_FAILURE() << "link " << std::hex
                          << (e->IsA(kCErrorExceptionClassTag)
                                  ? static_cast<CErrorException*>(e)->ErrorCode()
                                  : -1);
            throw;
        }
        ASSERT_NE(picture, nullptr);
        const int16_t section = picture->SectionIndex();
        ASSERT_NE(section, 0);
        EXPECT_EQ(picture->LinkAndProfileState(), kInOrderUnchanged);
        const uint16_t content = picture->PictInfo().contentFlags;

        CPictContents* back = nullptr;
        try {
            back = Reopened();
        } catch (CException* e) {
            ADD_FAILURE() << "reopen " << std::hex
                          << (e->IsA(kCErrorExceptionClassTag)
                                  ? static_cast<CErrorException*>(e)->ErrorCode()
                                  : -1);
            throw;
        }
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->SectionIndex(), section);
        EXPECT_EQ(back->PictInfo().contentFlags, content);
        CSectionList* sections = document->ExistingSectionList();
        ASSERT_NE(sections, nullptr);
        TSectionRecord record;
        ASSERT_TRUE(sections->ReadSection(section, &record));
        EXPECT_EQ(record.kind, kSectionSubscriber);
        TFileSpec source;
        ASSERT_TRUE(back->Source(&source, true));
        EXPECT_EQ(source.NativePath(), path);
        EXPECT_EQ(back->LinkAndProfileState(), kInOrderUnchanged);
        EXPECT_EQ(ValueBytes(back->PictDataItem(), kPropOriginalScreenRep, kPNGName), png);
        EXPECT_EQ(ValueBytes(back->PictDataItem(), kPropPictData, kPNGName),
                  keepCopy ? png : Bytes());
        EXPECT_EQ(back->PictInfo().size, TPoint(30 * kPt, 20 * kPt));
        // What scripts read of it.
        struct TRead {
            uint32_t tag;
            int32_t status;
            uintptr_t payload;
        };
        const TRead reads[] = {
            {0x0007D23A, 0x0003C0A8, uintptr_t(uint32_t(30 * kPt))},
            {0x0007D24A, 0x0003C0A8, uintptr_t(uint32_t(20 * kPt))},
            {0x0148703A, 0x0003C0A8, uintptr_t(uint16_t(section))},
            {0x0148608A, 0, 0},
            {0x0170C85A, 0x0003C0A8, 24},
            {0x0170CC5A, 0x0003C0A8, 8},
            {0x0170C86A, 0x0003C0A8, 0x636F6C6F},
            {0x0170CBCA, 0x0003C0A8, 0},
        };
        for (const TRead& r : reads) {
            TValue out;
            EXPECT_EQ(back->GetProperty(r.tag, &out, nullptr, false), r.status)
                << std::hex << r.tag;
            EXPECT_EQ(out.payload, r.payload) << std::hex << r.tag;
        }
        TValue file;
        EXPECT_EQ(back->GetProperty(0x0148604A, &file, nullptr, false), 0x0003C0A8);
        std::string named;
        EXPECT_TRUE(PathOfValue(file, &named));
        EXPECT_EQ(named, path);
        TValue name;
        EXPECT_EQ(back->GetProperty(0x0148605A, &name, nullptr, false), 0x0003C0A8);
        TempRef<CStr> text;
        text.Attach(name.AcquireStr());
        ASSERT_NE(text.Get(), nullptr);
        EXPECT_EQ(text->ToUTF8(), "picture.png");
        // The original: the kept copy, or the file through the translators' reader.
        TTempPictReader reader(back->AcquireOrgReader(kPictOrgMustExist));
        ASSERT_NE(reader.Get(), nullptr);
        EXPECT_EQ(ReadAll(reader.Get()), png);
        EXPECT_EQ(gImports, 1) << "an unchanged file is not taken again";
        gImports = 0;
    }
}

TEST_F(PictLinkFileTest, AChangedFileIsTakenTheFirstTimeTheOriginalIsRead) {
    CPictContents* picture = LinkedPicture(false);
    ASSERT_NE(picture, nullptr);
    CPictContents* back = Reopened();
    ASSERT_NE(back, nullptr);
    const Bytes larger = WritePNG(path, 40, 25);
    Touch(10);
    back->InvalidateLinkAndProfileState();
    EXPECT_EQ(back->LinkAndProfileState() & (kPictStateLinkMask | kPictStateLinkInOrder),
              kPictStateLinkChanged);
    gImports = 0;
    {
        TTempPictReader reader(back->AcquireOrgReader(kPictOrgAny));
        ASSERT_NE(reader.Get(), nullptr);
        EXPECT_EQ(ReadAll(reader.Get()), larger);
    }
    EXPECT_EQ(gImports, 1);
    EXPECT_EQ(back->PictInfo().size, TPoint(40 * kPt, 25 * kPt));
    EXPECT_TRUE(ValueBytes(back->PictDataItem(), kPropPictData, kPNGName).empty())
        << "the data still stay in the file";
    EXPECT_EQ(back->LinkAndProfileState(), kInOrderUnchanged);
    // Read again: the file is the one the picture holds.
    TTempPictReader again(back->AcquireOrgReader(kPictOrgAny));
    ASSERT_NE(again.Get(), nullptr);
    EXPECT_EQ(gImports, 1);
    // An update without force finds nothing to do.
    EXPECT_EQ(back->DoUpdateFromLink(nullptr, back->SectionIndex(), false), 0);
    EXPECT_EQ(gImports, 1);
}

TEST_F(PictLinkFileTest, AMovedFileGivesStateSixAndIsAskedForUntilFoundOrGivenUp) {
    CPictContents* picture = LinkedPicture(false);
    ASSERT_NE(picture, nullptr);
    CPictContents* back = Reopened();
    ASSERT_NE(back, nullptr);
    const std::string moved = folder.path + "/moved.png";
    std::filesystem::rename(path, moved);
    back->InvalidateLinkAndProfileState();
    const uint16_t state = back->LinkAndProfileState();
    EXPECT_EQ(state & kPictStateLinkMask, kPictStateLinkMissing);
    EXPECT_FALSE(state & kPictStateLinkInOrder);
    // Where it must exist, and headless, where no one can be asked: at once.
    EXPECT_ERROR_STATUS(back->AcquireOrgReader(kPictOrgMustExist), kStatusLinkMissing);
    EXPECT_THROW(
        {
            try {
                back->AcquireOrgReader(kPictOrgAny);
            } catch (CException* e) {
                const bool cancelled = e->IsA(kCCancelExceptionClassTag);
                e->Release();
                if (cancelled) throw 1;
            }
        },
        int);
    {
        // The user gives up.
        TLocateAnswer answer;
        EXPECT_THROW(
            {
                try {
                    back->AcquireOrgReader(kPictOrgAny);
                } catch (CException* e) {
                    const bool cancelled = e->IsA(kCCancelExceptionClassTag);
                    e->Release();
                    if (cancelled) throw 1;
                }
            },
            int);
        EXPECT_EQ(answer.asked, std::vector<uint32_t>{kAskLocate});
        EXPECT_TRUE(answer.namedFile);
    }
    // The user shows where the file went: the file list takes the place, the picture reads it.
    TLocateAnswer answer;
    answer.place = moved;
    {
        TTempPictReader reader(back->AcquireOrgReader(kPictOrgAny));
        ASSERT_NE(reader.Get(), nullptr);
        EXPECT_EQ(ReadAll(reader.Get()), png);
    }
    EXPECT_EQ(answer.asked, std::vector<uint32_t>{kAskLocate});
    TFileSpec source;
    ASSERT_TRUE(back->Source(&source, true));
    EXPECT_EQ(source.NativePath(), moved);
    EXPECT_EQ(back->LinkAndProfileState() & kPictStateLinkMask, kPictStateLinkUnchanged);
}

TEST_F(PictLinkFileTest, AFileNoTranslatorReadsIsShownAndAskedForAgain) {
    CPictContents* picture = LinkedPicture(false);
    ASSERT_NE(picture, nullptr);
    // The translators know the file no longer.
    CTranslators* empty = new CTranslators(true);
    CTranslators::ReplaceInstance(empty);
    EXPECT_ERROR_STATUS(picture->AcquireOrgReader(kPictOrgMustExist), kStatusNoLinkTranslator);
    {
        TLocateAnswer answer; // gives up
        EXPECT_THROW(
            {
                try {
                    picture->AcquireOrgReader(kPictOrgAny);
                } catch (CException* e) {
                    const bool cancelled = e->IsA(kCCancelExceptionClassTag);
                    e->Release();
                    if (cancelled) throw 1;
                }
            },
            int);
        EXPECT_EQ(answer.asked.size(), 1u) << "the failure is shown, then the file asked for";
    }
    CTranslators::ReplaceInstance(translators);
    empty->Release();
    // A translator for pictures that is no picture reader: that failure passes on unchanged,
    // and no one is asked.
    RegisterMaker(kOtherTranslatorClass, &MakeOtherTranslator);
    CTranslators* other = new CTranslators(true);
    TransferTest::TTranResource resource(kOtherTranslatorClass);
    resource.Add(TransferTest::TTranEntry(kMatchSourceFile | kMatchTargetToken, u"Other")
                     .Extension("png")
                     .Types(kDetailTargetTypes, {kCPictContentsClassTag}));
    const std::vector<uint8_t> bytes = resource.Bytes();
    other->AddResourceData(bytes.data(), int32_t(bytes.size()), "test");
    CTranslators::ReplaceInstance(other);
    {
        TLocateAnswer answer;
        EXPECT_ERROR_STATUS(picture->AcquireOrgReader(kPictOrgAny), kStatusPictNoPictureReader);
        EXPECT_TRUE(answer.asked.empty());
    }
    CTranslators::ReplaceInstance(translators);
    other->Release();
    EXPECT_EQ(picture->PictInfo().size, TPoint(30 * kPt, 20 * kPt)) << "the picture as it was";
    // Not linked at all.
    CPictContents* plain = NewPicture();
    EXPECT_ERROR_STATUS(plain->AcquireLinkReader(false), kStatusNotAvailable);
    EXPECT_EQ(plain->AcquireOrgReader(kPictOrgAny), nullptr);
}

TEST_F(PictLinkFileTest, TheLinksUpdateModeIsReadAndSetThroughItsSection) {
    constexpr uint32_t kPropUpdateMode = 0x0148601A;
    const TValue manual(kTypeTag, uintptr_t(kSectionModeManualCode));
    const TValue automatic(kTypeTag, uintptr_t(kSectionModeLinkCode));
    for (bool keepCopy : {true, false}) {
        SCOPED_TRACE(keepCopy);
        CPictContents* picture = LinkedPicture(keepCopy);
        ASSERT_GT(picture->SectionIndex(), 0);
        TValue mode;
        if (keepCopy) {
            // The data stay in the document: the section keeps the mode.
            EXPECT_EQ(picture->GetLinkUpdateMode(&mode), 0);
            EXPECT_EQ(uint32_t(mode.payload), kSectionModeLinkCode);
            EXPECT_EQ(picture->SetProperty(kPropUpdateMode, &manual, nullptr), kStatusFlagChanged);
            EXPECT_EQ(picture->SetProperty(kPropUpdateMode, &manual, nullptr), 0);
            EXPECT_EQ(picture->GetLinkUpdateMode(&mode), 0);
            EXPECT_EQ(uint32_t(mode.payload), kSectionModeManualCode);
            uint16_t flags = 0;
            document->ExistingSectionList()->LinkIndex(picture->SectionIndex(), &flags);
            EXPECT_EQ(flags & kSectionModeMask, kSectionManual);
            const TValue unknown(kTypeTag, uintptr_t(0x41424344));
            EXPECT_ERROR_STATUS(picture->SetLinkUpdateMode(&unknown), kStatusSectionBadUpdateMode);
        } else {
            // Data left to the file are always brought from it: only automatic is taken.
            EXPECT_EQ(picture->GetLinkUpdateMode(&mode), 0x0003C0A8);
            EXPECT_EQ(uint32_t(mode.payload), kSectionModeLinkCode);
            EXPECT_EQ(picture->SetLinkUpdateMode(&manual), kStatusPictLinkNotUpdatable);
            EXPECT_EQ(picture->SetLinkUpdateMode(&automatic), 0);
        }
    }
    // A picture that is not linked has no such property.
    CPictContents* plain = NewPicture();
    TValue mode;
    EXPECT_EQ(plain->GetLinkUpdateMode(&mode), kStatusRefused);
    EXPECT_EQ(plain->SetLinkUpdateMode(&manual), kStatusRefused);
}

} // namespace pict_link_file_test

namespace pict_link_file_test {

TEST_F(PictLinkFileTest, TheCopyOfALinkedFilesDataIsKeptOrDroppedWithoutTouchingSharers) {
    constexpr uint32_t kKeepCopy = 0x0007D27A;
    const TValue no(kTypeBoolean, uintptr_t(0));
    const TValue yes(kTypeBoolean, uintptr_t(1));
    // A plain picture with the same bytes shares the linked one's data object.
    CPictContents* plain = NewPicture();
    plain->SetPictData(pict_test::StreamOf(png), kPictTypePNG);
    CPictContents* picture = LinkedPicture(true);
    ASSERT_TRUE(picture->PictInfo().contentFlags & kPictContentLinked);
    EXPECT_EQ(picture->PictDataItem().Record(), plain->PictDataItem().Record());
    TValue out;
    EXPECT_EQ(picture->GetProperty(kKeepCopy, &out, nullptr, false), 0);
    EXPECT_EQ(out.payload, 1u);
    EXPECT_EQ(picture->SetProperty(kKeepCopy, &yes, nullptr), 0) << "unchanged";

    // Dropped: the picture moves to an object of its own without the data; the sharer keeps
    // its data and the original screen representation.
    EXPECT_GT(picture->SetProperty(kKeepCopy, &no, nullptr), 0);
    EXPECT_FALSE(picture->PictInfo().contentFlags & kPictContentKeepsData);
    EXPECT_NE(picture->PictDataItem().Record(), plain->PictDataItem().Record());
    EXPECT_EQ(ValueBytes(picture->PictDataItem(), kPropPictData, kPNGName), Bytes());
    EXPECT_EQ(ValueBytes(picture->PictDataItem(), kPropOriginalScreenRep, kPNGName), png);
    EXPECT_EQ(ValueBytes(plain->PictDataItem(), kPropPictData, kPNGName), png);
    EXPECT_EQ(plain->PictDataItem().UseCount(), 1);
    TValue mode;
    EXPECT_EQ(picture->GetLinkUpdateMode(&mode), 0x0003C0A8);
    EXPECT_EQ(uint32_t(mode.payload), kSectionModeLinkCode);
    EXPECT_EQ(picture->GetProperty(kKeepCopy, &out, nullptr, false), 0);
    EXPECT_EQ(out.payload, 0u);

    // Kept again: the file's data come into the document.
    EXPECT_GT(picture->SetProperty(kKeepCopy, &yes, nullptr), 0);
    EXPECT_TRUE(picture->PictInfo().contentFlags & kPictContentKeepsData);
    EXPECT_EQ(ValueBytes(picture->PictDataItem(), kPropPictData, kPNGName), png);

    // Not shared: dropping deletes the value from the picture's own object.
    CPictContents* alone = LinkedPicture(true);
    EXPECT_GT(alone->SetProperty(kKeepCopy, &no, nullptr), 0);
    EXPECT_EQ(ValueBytes(alone->PictDataItem(), kPropPictData, kPNGName), Bytes());

    // A picture that is not linked has nothing to keep; a link made with the option keeps its
    // copy as it is.
    EXPECT_EQ(plain->SetProperty(kKeepCopy, &no, nullptr), kStatusNotAvailable);
    picture->PictInfo().contentFlags |= kPictContentLinkOption;
    EXPECT_EQ(picture->SetProperty(kKeepCopy, &no, nullptr), int32_t(0x8003C078));
    picture->PictInfo().contentFlags &= uint16_t(~kPictContentLinkOption);
    picture->PictInfo().infoFlags &= uint16_t(~kPictInfoDataDroppable);
    EXPECT_EQ(picture->SetProperty(kKeepCopy, &no, nullptr), int32_t(0x8003C078));
}

} // namespace pict_link_file_test

namespace pict_link_file_test {

// A new picture made with an entry of the document's file list subscribes to that file without
// a copy of its data and stands as a substitute; an entry the list does not hold leaves it a
// plain new picture.
TEST_F(PictLinkFileTest, APictureMadeWithAFileListEntrySubscribesToThatFile) {
    TFileSpec file;
    file.SetNativePath(path);
    CFileList* files = document->FileList(true);
    const int32_t entry = files->Create(file, 0x50494354);
    ASSERT_GT(entry, 0);
    const int32_t usesBefore = files->UseCountAt(entry);

    CPictContents* picture = NewPicture();
    picture->PictInfo().contentFlags |= kPictContentKeepsData;
    const TValue value(CMivoDocument::kTypeFileListIndex, uintptr_t(entry));
    bool done = false;
    picture->Initialize(&value, &done, nullptr, false, nullptr);
    EXPECT_TRUE(done);
    ASSERT_GT(picture->SectionIndex(), 0);
    const uint16_t flags = picture->PictInfo().contentFlags;
    EXPECT_TRUE(flags & kPictContentLinked);
    EXPECT_FALSE(flags & kPictContentKeepsData) << "the data stay in the file";
    EXPECT_TRUE(flags & kPictContentSubstitute);
    EXPECT_TRUE(picture->HasPicture());
    EXPECT_EQ(document->ExistingSectionList()->LinkIndex(picture->SectionIndex()), entry);
    EXPECT_EQ(files->UseCountAt(entry), usesBefore + 1) << "the section holds a use";

    for (const int32_t missing : {0, entry + 5, -1, 0x12345}) {
        SCOPED_TRACE(missing);
        CPictContents* plain = NewPicture();
        const TValue none(CMivoDocument::kTypeFileListIndex, uintptr_t(uint32_t(missing)));
        bool ended = false;
        plain->Initialize(&none, &ended, nullptr, false, nullptr);
        EXPECT_TRUE(ended);
        EXPECT_EQ(plain->SectionIndex(), 0);
        EXPECT_FALSE(plain->PictInfo().contentFlags & kPictContentLinked);
        EXPECT_FALSE(plain->HasPicture());
    }
}

} // namespace pict_link_file_test

namespace pict_link_file_test {

// A new picture made with a record of values takes the record's picture type first: without
// data of its own it becomes a substitute of that type.
TEST_F(PictLinkFileTest, ANewPictureTakesTheRecordsPictureTypeFirst) {
    CPictContents* picture = NewPicture();
    TRecord record(kTypeRecord);
    TValue type(kTypeTag, uintptr_t(kPictTypeSubstEPS));
    record.SetElement(kPictPropTypeTag, &type, true);
    bool done = false;
    picture->Initialize(nullptr, &done, &record, true, nullptr);
    EXPECT_EQ(picture->PictType(), kPictTypeSubstEPS);
    EXPECT_TRUE(picture->PictInfo().contentFlags & kPictContentSubstitute);
    EXPECT_TRUE(picture->HasPicture());
    // Without applying the record nothing changes.
    CPictContents* plain = NewPicture();
    plain->Initialize(nullptr, &done, &record, false, nullptr);
    EXPECT_EQ(plain->PictType(), 0u);
    EXPECT_FALSE(plain->HasPicture());
}

} // namespace pict_link_file_test

namespace pict_link_file_test {

// A picture reader of its own class, which answers the translate message as the module's
// readers do.
constexpr uint32_t kTranslatingReaderClass = 0x7E5C842;
class TTranslatingReader : public TLinkReader {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
};
TClass TTranslatingReader::sClass(kTranslatingReaderClass, kCPictReaderClassTag, 0,
                                  &TTranslatingReader::RegisterClass);
CObject* MakeTranslatingReader(uintptr_t) {
    return new TTranslatingReader;
}

// A new picture made with a file takes it through its own token, as a pasted file is taken:
// the translator that reads it fills the picture. A value that nothing takes throws its
// status and leaves a plain picture without data or link.
TEST_F(PictLinkFileTest, ANewPictureMadeWithAnotherValueTakesItThroughItsToken) {
    static const bool registered =
        (CPictReader::RegisterReaderClass(&TTranslatingReader::sClass, &MakeTranslatingReader),
         true);
    ASSERT_TRUE(registered);
    CTranslators* reading = new CTranslators(true);
    TransferTest::TTranResource resource(kTranslatingReaderClass);
    resource.Add(TransferTest::TTranEntry(kMatchSourceFile | kMatchTargetToken, u"Picture")
                     .Extension("png")
                     .Types(kDetailTargetTypes, {kCPictContentsClassTag}));
    const std::vector<uint8_t> bytes = resource.Bytes();
    reading->AddResourceData(bytes.data(), int32_t(bytes.size()), "test");
    CTranslators::ReplaceInstance(reading);

    CPictContents* picture = NewPicture();
    TValue file;
    MakeFileValue(path, &file);
    bool done = false;
    EXPECT_EQ(ErrorStatusOf([&] { picture->Initialize(&file, &done, nullptr, false, nullptr); }),
              0);
    EXPECT_TRUE(done);
    EXPECT_TRUE(picture->HasPicture());
    EXPECT_EQ(picture->PictInfo().size, TPoint(30 * kPt, 20 * kPt));
    EXPECT_EQ(picture->SectionIndex(), 0) << "no link was asked for";
    EXPECT_EQ(gImports, 1);

    const std::string text = folder.path + "/notes.txt";
    std::ofstream(text) << "no picture";
    TValue other;
    MakeFileValue(text, &other);
    const TValue number(kTypeInt32, uintptr_t(7));
    struct TCase {
        const char* what;
        const TValue* value;
    };
    for (const TCase& c : {TCase{"a file no reader takes", &other}, TCase{"a number", &number}}) {
        SCOPED_TRACE(c.what);
        CPictContents* plain = NewPicture();
        bool ended = false;
        const int32_t status =
            ErrorStatusOf([&] { plain->Initialize(c.value, &ended, nullptr, false, nullptr); });
        EXPECT_EQ(status, kStatusTypeNotOffered) << std::hex << status;
        EXPECT_FALSE(ended);
        EXPECT_FALSE(plain->HasPicture());
        EXPECT_EQ(plain->PictType(), 0u);
        EXPECT_EQ(plain->SectionIndex(), 0);
    }
    EXPECT_EQ(gImports, 1);
    CTranslators::ReplaceInstance(translators);
    reading->Release();
}

} // namespace pict_link_file_test

namespace pict_link_file_test {

// A new picture starts from the document's settings, whatever its fields held: the document's
// colourising choice, no copy of linked data, no crop, the document's screening.
TEST_F(PictLinkFileTest, ANewPictureTakesTheDocumentsSettings) {
    // The document's representation colour mode by its code: 'CoCo' is mode 1, 'usAk' mode 0.
    for (const bool colorize : {true, false}) {
        SCOPED_TRACE(colorize);
        const TValue value(kTypeBoolean, uintptr_t(colorize ? 1 : 0));
        document->SetDocuProperty(kDocuPropColorize, &value);
        const TValue colourMode(kTypeEnumeration, uintptr_t(colorize ? 0x436F436F : 0x7573416B));
        document->SetDocuProperty(kDocuPropRepColorMode, &colourMode);
        CPictContents* picture = NewPicture();
        picture->PictInfo().contentFlags |=
            colorize ? kPictContentKeepsData : kPictContentKeepsData | kPictContentColorized;
        picture->StoredPrintProps().followsDocument = -1;
        picture->StoredPrintProps().lower = 1234;
        picture->SetRepColorMode(2);
        bool done = false;
        picture->Initialize(nullptr, &done, nullptr, false, nullptr);
        EXPECT_EQ(bool(picture->PictInfo().contentFlags & kPictContentColorized), colorize);
        EXPECT_FALSE(picture->PictInfo().contentFlags & kPictContentKeepsData);
        EXPECT_EQ(picture->StoredPrintProps().followsDocument, 1);
        EXPECT_EQ(picture->StoredPrintProps().lower, 0);
        EXPECT_EQ(picture->RepColorMode(), colorize ? 1 : 0);
        EXPECT_EQ(picture->CropRect(), kPictNotCropped);
    }
}

} // namespace pict_link_file_test
