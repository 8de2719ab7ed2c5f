/*
 * Tests the OLE manager in three jobs: mapping clipboard formats to tags and back, taking data out
 * of a data object, and keeping the program's scrap and the host clipboard in step. The format
 * table is static, so the fixture builds it before it makes a manager and disposes of it after the
 * manager is released. The scrap test reads static counters of a test data object to see when one
 * is made, rendered or destroyed. The clipboard, the data object maker and the scrap texts belong
 * to the process, so the tests that change them clean up themselves.
 */
#include "transfer/ole/ole_manager.h"

#include "core/kernel/handle.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/types_array.h"
#include "core/services/service_registry.h"
#include "core/tests/exception_expect.h"
#include "core/tests/test_domain_list.h"
#include "host/window/clipboard/clipboard.h"
#include "runtime/application/application.h"
#include "runtime/hooks/scrap_service.h"
#include "transfer/ole/data_object.h"
#include "transfer/ole/ole_clipboard.h"
#include "transfer/tests/ole/test_data_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace OleTest;

namespace {

constexpr uint32_t kTextTag = 0x4C040;
constexpr uint32_t kUnicodeTextTag = 0x55040;
constexpr uint32_t kMetafileTag = 0x58840;
constexpr uint32_t kEnhMetafileTag = 0x5A040;
constexpr uint32_t kDropShapeTag = 0x53445368;

// Copies the bytes between Lock and Unlock, so the result does not depend on the lock. An empty
// item is answered first, without locking anything.
std::vector<uint8_t> Bytes(const RItem& item) {
    if (item.IsEmpty()) return {};
    THandle access;
    item.Lock(&access, false);
    const uint8_t* p = access.Lock();
    std::vector<uint8_t> bytes(p, p + item.Size());
    item.Unlock(&access);
    return bytes;
}

// Empties the host clipboard (the tests' clipboard is the process's).
void EmptyHostClipboard() {
    // Emptying needs the clipboard open, and closing it lets the next user open it. If it cannot
    // be opened, it is left as it is.
    if (HostOpenClipboard(nullptr)) {
        HostEmptyClipboard();
        HostCloseClipboard();
    }
}

class OleManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        COleMgr::BuildFormatTable();
        manager = new COleMgr;
    }
    void TearDown() override {
        manager->Release();
        COleMgr::DisposeFormatTable();
    }
    // Built before SetUp runs and destroyed after TearDown, so the resources are there for the
    // building of the table as well as for its disposal.
    TEnglishProgramResources english;
    COleMgr* manager = nullptr;
};

TEST_F(OleManagerTest, TheFormatTableMapsFormatsAndTagsBothWays) {
    // A named format gets its number at run time, so the test has to ask for it by name; the table
    // must hold the number given in this process.
    const uint32_t dropShape = HostRegisterClipboardFormat(u"SorvexDropShape");
    ASSERT_GE(dropShape, kClipboardFirstRegistered);
    const struct {
        uint32_t format;
        uint32_t tag;
    } known[] = {{CF_TEXT, kTextTag},
                 {CF_UNICODETEXT, kUnicodeTextTag},
                 {CF_METAFILEPICT, kMetafileTag},
                 {CF_ENHMETAFILE, kEnhMetafileTag},
                 {dropShape, kDropShapeTag}};
    // Each pair is looked up from both sides, so an entry that works in one direction alone is
    // noticed.
    for (const auto& k : known) {
        SCOPED_TRACE(k.format);
        EXPECT_EQ(COleMgr::ClipFormat2Tag(k.format), k.tag);
        EXPECT_EQ(COleMgr::Tag2ClipFormat(k.tag), k.format);
    }
    // A miss is answered differently by direction: kNoMivoTag for an unknown format, 0 for an
    // unknown tag.
    EXPECT_EQ(COleMgr::ClipFormat2Tag(0x1234), kNoMivoTag) << "a format not in the table";
    EXPECT_EQ(COleMgr::ClipFormat2Tag(0), kNoMivoTag);
    EXPECT_EQ(COleMgr::Tag2ClipFormat(0x999), 0u) << "a tag not in the table";
}

TEST(OleFormatTable, ARecordCountThatIsNegativeOrPastTheResourceIsRefused) {
    struct TCase {
        std::vector<uint8_t> bytes;
        int32_t count; // -1: refused
    };
    // Two bytes of count, low byte first, then two records of 12 bytes. A count of 3 would need 2
    // + 36 = 38 bytes where 26 are there. FF 7F reads as 32767 and FF FF, being signed, as -1. A
    // single byte is too short for the count itself.
    std::vector<uint8_t> two(2 + 24, 0);
    two[0] = 2;
    std::vector<uint8_t> tooMany = two;
    tooMany[0] = 3;
    std::vector<uint8_t> huge = two;
    huge[0] = 0xFF;
    huge[1] = 0x7F;
    const std::vector<TCase> cases = {
        {{0, 0}, 0},        {two, 2},     {tooMany, -1}, {huge, -1},
        {{0xFF, 0xFF}, -1}, {{0x00}, -1}, {{}, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes.size() << " bytes");
        // Keeps -1 when the call throws, which is how the cases mark a refusal.
        int32_t got = -1;
        try {
            got = COleMgr::FormatRecordCount(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
        } catch (CException* e) {
            EXPECT_TRUE(e->IsA(kCErrorExceptionClassTag));
            e->Release();
        }
        EXPECT_EQ(got, c.count);
    }
}

TEST_F(OleManagerTest, MediaModifiersAndAcceptableFormats) {
    // The media come as a list closed by 0, and combined in the return value. CF_BITMAP has one,
    // so the list ends at media[1]; CF_METAFILEPICT has three, so it ends at media[3].
    uint32_t media[5];
    EXPECT_EQ(COleMgr::GetMediaForClipformat(CF_BITMAP, media), TYMED_GDI);
    EXPECT_EQ(media[1], 0u);
    EXPECT_EQ(COleMgr::GetMediaForClipformat(CF_METAFILEPICT, media),
              TYMED_MFPICT | TYMED_HGLOBAL | TYMED_FILE);
    EXPECT_EQ(std::vector<uint32_t>(media, media + 4),
              (std::vector<uint32_t>{TYMED_MFPICT, TYMED_HGLOBAL, TYMED_FILE, 0}));
    EXPECT_EQ(COleMgr::GetMediaForClipformat(CF_ENHMETAFILE, media),
              TYMED_ENHMF | TYMED_HGLOBAL | TYMED_FILE);
    EXPECT_EQ(COleMgr::GetMediaForClipformat(CF_TEXT, media), TYMED_HGLOBAL | TYMED_FILE);

    FORMATETC record;
    // CF_TEXT goes by TYMED_HGLOBAL or TYMED_FILE, so a record with TYMED_ISTREAM alone shares
    // nothing with it. One shared medium is enough, as the next check shows.
    COleMgr::SetSimpleFormatEtc(&record, CF_TEXT, TYMED_ISTREAM);
    EXPECT_EQ(record.dwAspect, DVASPECT_CONTENT);
    EXPECT_EQ(record.lindex, -1);
    EXPECT_EQ(COleMgr::AcceptableFormat(&record), kNoMivoTag) << "only on TYMED_ISTREAM";
    record.tymed = TYMED_ISTREAM | TYMED_HGLOBAL;
    EXPECT_EQ(COleMgr::AcceptableFormat(&record), kTextTag);
    // A usable medium does not help a format that has no tag.
    COleMgr::SetSimpleFormatEtc(&record, 0x1234, TYMED_HGLOBAL);
    EXPECT_EQ(COleMgr::AcceptableFormat(&record), kNoMivoTag);

    // Three key bits have an effect: 0x04 gives 0x02, 0x08 gives 0x10 and 0x20 gives 0x01. So
    // 0x0D, which is 0x08 + 0x04 + 0x01, gives 0x12, its lowest bit adding nothing, and 0x2C has
    // the three and gives 0x13.
    const struct {
        uint32_t keys;
        uint8_t modifiers;
    } keys[] = {{0x0D, 0x12}, {0x04, 0x02}, {0x08, 0x10}, {0x20, 0x01}, {0x03, 0x00}, {0x2C, 0x13}};
    for (const auto& k : keys)
        EXPECT_EQ(COleMgr::MakeMivoModifiers(k.keys), k.modifiers) << k.keys;
}

TEST_F(OleManagerTest, GetFlavorDataTakesEachFormatByItsMedium) {
    auto* object = new TTestDataObject("abc", nullptr);
    // A new test object starts without a reference. This one is the test's, and the Release at the
    // end gives it back.
    object->AddRef();
    // Unicode text gets the byte order mark FF FE in front and has no closing zero: 2 + 3 * 2 = 8
    // bytes.
    EXPECT_EQ(Bytes(manager->GetFlavorData(object, CF_UNICODETEXT)),
              (std::vector<uint8_t>{0xFF, 0xFE, 0x61, 0x00, 0x62, 0x00, 0x63, 0x00}));
    EXPECT_EQ(Bytes(manager->GetFlavorData(object, CF_TEXT)),
              (std::vector<uint8_t>{0x61, 0x62, 0x63}));
    EXPECT_TRUE(manager->GetFlavorData(object, CF_BITMAP).IsEmpty()) << "GDI is not taken";
    // TYMED_MFPICT is refused; the block on TYMED_HGLOBAL comes as it is.
    EXPECT_EQ(Bytes(manager->GetFlavorData(object, CF_METAFILEPICT)), MetafileBlock());
    // A format the object does not offer gives an empty item and no exception.
    EXPECT_TRUE(manager->GetFlavorData(object, CF_ENHMETAFILE).IsEmpty());
    EXPECT_TRUE(manager->IsFormatAvailable(object, CF_METAFILEPICT));
    EXPECT_FALSE(manager->IsFormatAvailable(object, CF_ENHMETAFILE));

    TTypesArray types;
    // The types keep the order in which the object lists its formats.
    EXPECT_TRUE(manager->GetExternalDataTypes(object, &types));
    ASSERT_EQ(types.Count(), 3) << "CF_BITMAP is not in the table";
    EXPECT_EQ(types[0].type, kTextTag);
    EXPECT_EQ(types[1].type, kUnicodeTextTag);
    EXPECT_EQ(types[2].type, kMetafileTag);
    object->Release();
}

TEST_F(OleManagerTest, TheDataObjectAnswersItsInterfaceCalls) {
    auto* object = new TTestDataObject("abc", nullptr);
    object->AddRef();
    // Not null, to show that the refused call clears the pointer; 3 is neither of the two data
    // directions.
    IEnumFORMATETC* formats = reinterpret_cast<IEnumFORMATETC*>(1);
    EXPECT_EQ(object->EnumFormatEtc(3, &formats), kEInvalidArg);
    EXPECT_EQ(formats, nullptr);
    ASSERT_EQ(object->EnumFormatEtc(DATADIR_GET, &formats), kSOK);

    FORMATETC records[5];
    uint32_t fetched = 9;
    // The object lists four formats: text, Unicode text, metafile and bitmap. With two skipped, a
    // request for five yields two and kSFalse, the answer for fewer than asked.
    EXPECT_EQ(formats->Skip(2), kSOK);
    EXPECT_EQ(formats->Next(5, records, &fetched), kSFalse);
    EXPECT_EQ(fetched, 2u) << "two records were left";
    EXPECT_EQ(records[0].cfFormat, CF_METAFILEPICT);
    EXPECT_EQ(records[1].cfFormat, CF_BITMAP);
    EXPECT_EQ(formats->Next(5, records, &fetched), kSFalse);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(formats->Next(0, records, &fetched), kEInvalidArg);
    EXPECT_EQ(formats->Reset(), kSOK);
    // Five is more than the four there are. Reset is needed before the list can be read from its
    // start again.
    EXPECT_EQ(formats->Skip(5), kSFalse);
    formats->Reset();
    formats->Skip(1);
    IEnumFORMATETC* clone = nullptr;
    ASSERT_EQ(formats->Clone(&clone), kSOK);
    // The count may be left out when a single record is asked for.
    EXPECT_EQ(clone->Next(1, records, nullptr), kSOK);
    EXPECT_EQ(records[0].cfFormat, CF_UNICODETEXT) << "the clone stands where the original did";
    EXPECT_EQ(formats->Clone(nullptr), kEInvalidArg);
    clone->Release();
    formats->Release();

    FORMATETC asked;
    STGMEDIUM medium{};
    COleMgr::SetSimpleFormatEtc(&asked, CF_TEXT, TYMED_ISTREAM);
    // GetData and QueryGetData report the same mismatch with different codes.
    EXPECT_EQ(object->GetData(&asked, &medium), kEInvalidArg) << "not offered on that medium";
    EXPECT_EQ(object->QueryGetData(&asked), kEUnexpected);
    asked.tymed = TYMED_HGLOBAL;
    EXPECT_EQ(object->QueryGetData(&asked), kSOK);
    EXPECT_EQ(object->GetDataHere(&asked, &medium), kENotImpl);
    FORMATETC canonical = asked;
    // Not null, so that the check below shows the call clearing the device field.
    canonical.ptd = reinterpret_cast<DVTARGETDEVICE*>(8);
    EXPECT_EQ(object->GetCanonicalFormatEtc(&asked, &canonical), kDataSSameFormatEtc);
    EXPECT_EQ(canonical.ptd, nullptr);
    EXPECT_EQ(object->GetCanonicalFormatEtc(&asked, nullptr), kEInvalidArg);
    medium.tymed = TYMED_FILE;
    EXPECT_EQ(object->SetData(&asked, &medium, 1), kEInvalidArg) << "the medium's kind differs";
    medium.tymed = TYMED_HGLOBAL;
    EXPECT_EQ(object->SetData(&asked, &medium, 1), kSOK);
    EXPECT_EQ(object->DAdvise(&asked, 0, nullptr, nullptr), kENotImpl);
    void* other = nullptr;
    EXPECT_EQ(object->QueryInterface(IID_IStorage, &other), kENoInterface);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(object->QueryInterface(IID_IDataObject, &other), kSOK);
    // The AddRef at the top and the successful QueryInterface make 2; the refused one took no
    // reference.
    EXPECT_EQ(object->RefCount(), 2u);
    object->Release();
    // Read between the two releases, which shows that the last one is what destroys the object.
    const int destroyed = TTestDataObject::sDestroyed;
    object->Release();
    EXPECT_EQ(TTestDataObject::sDestroyed, destroyed + 1);
}

// The scrap service's side that hears of a take-over: it hands the channel back to the
// manager as the program's new scrap, as the clipboard service does.
class TWinScrapStandIn : public IScrapService {
public:
    explicit TWinScrapStandIn(COleMgr* manager) : manager(manager) {
        // Attach takes over the reference that the acquire call returned, so it is released once,
        // with the member.
        registry.Attach(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        registry->RegisterService(kScrapServiceId, this);
    }
    // Runs before the registry member is destroyed, so there is still a registry to call.
    ~TWinScrapStandIn() { registry->UnregisterService(kScrapServiceId, this); }
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid != IID_IVLUnknown && iid != IID_IScrapService) return nullptr;
        AddRef();
        return this;
    }
    int32_t AddRef() override { return ++references; }
    // Counts down without deleting, because the object lives on the test's stack.
    int32_t Release() override { return --references; }
    // Reached from within a take-over, so HandleScrapRequest is entered while the clipboard is
    // still changing hands. heard counts the notices, and the test expects a single one.
    void SetScrap(CObject* scrap) override {
        ++heard;
        manager->HandleScrapRequest(scrap);
    }
    CObject* AcquireScrap() override { return nullptr; }
    bool HasData() override { return false; }
    int32_t GetData(TValue*) override { return kStatusNotHandled; }
    void Terminate() override {} // keeps no scrap
    COleMgr* manager;
    int heard = 0;

private:
    TempRef<ISorvexServiceRegistry> registry;
    int32_t references = 1;
};

// Reading can have a side effect: if the program's own data object holds the clipboard, the text
// is rendered now and sRendered goes up.
std::string ClipboardText() {
    std::vector<uint8_t> data;
    if (!HostGetClipboardData(CF_TEXT, &data)) return "<none>";
    // c_str() ends the text at its first zero byte, which drops the terminator stored with it.
    return std::string(data.begin(), data.end()).c_str();
}

// Plays another program: emptying the clipboard takes it from its present owner, which sets off
// the manager's take-over. A failed ASSERT leaves this helper alone, and the calling test goes on.
void PutForeignText(const std::string& text) {
    ASSERT_TRUE(HostOpenClipboard(nullptr));
    HostEmptyClipboard();
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    HostSetClipboardData(CF_TEXT, bytes);
    HostCloseClipboard();
}

// When the manager brings the clipboard in as the program's scrap, it sets a marker. The scrap
// request that follows is that import coming back, so it clears the marker and is not exported.
// Without this the program would replace foreign data with its own copy of it.
TEST_F(OleManagerTest, OnlyTheScrapRequestsThatAreNoEchoReachTheClipboard) {
    auto* application = new CApplication;
    TWinScrapStandIn service(manager);
    // The number given to CTestScrap picks its text from this list, so CTestScrap(1) is "second".
    ScrapTexts() = {"first", "second", "third"};
    DataObjectManager() = manager;
    const auto previousMaker = COleMgr::SetDataObjectMaker(&MakeTestDataObject);
    // Has to be on the clipboard before SetUpScrap, which imports what it finds there.
    PutForeignText("foreign");
    const int made = TTestDataObject::sMade;
    const int destroyed = TTestDataObject::sDestroyed;

    CObject* startChannel = manager->SetUpScrap();
    // The channel is a reference of the test's and is not needed further; it may be null.
    if (startChannel) startChannel->Release();
    EXPECT_TRUE(manager->HoldsMarker());
    auto* first = new CTestScrap(0);
    manager->HandleScrapRequest(first);
    EXPECT_FALSE(manager->HoldsMarker());
    EXPECT_EQ(TTestDataObject::sMade, made) << "the echo of the start-up import is not exported";
    EXPECT_EQ(ClipboardText(), "foreign");

    auto* second = new CTestScrap(1);
    const int rendered = TTestDataObject::sRendered;
    manager->HandleScrapRequest(second);
    EXPECT_EQ(TTestDataObject::sMade, made + 1);
    EXPECT_EQ(TTestDataObject::sRendered, rendered) << "nothing is rendered until asked for";
    EXPECT_TRUE(HostIsClipboardFormatAvailable(CF_UNICODETEXT));
    // This read renders the text. Asking above whether a format is available did not.
    EXPECT_EQ(ClipboardText(), "second");
    EXPECT_EQ(TTestDataObject::sRendered, rendered + 1) << "the one format asked for";
    IDataObject* object = manager->ClipboardDataObject();
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(manager->IsClipboard(object));
    EXPECT_TRUE(manager->Hooked());
    // Another holder's reference too: the take-over gives every one back but OLE's.
    object->AddRef();
    // The test's own AddRef is one of the three. The take-over below gives it back too, so the
    // test must neither release nor use object after that.
    EXPECT_EQ(static_cast<TTestDataObject*>(static_cast<CDataObject*>(object))->RefCount(), 3u);

    // Another program takes the clipboard over.
    PutForeignText("taken over");
    EXPECT_EQ(TTestDataObject::sDestroyed, destroyed + 1) << "OLE's last reference went";
    EXPECT_FALSE(manager->Hooked()) << "the clipboard window is restored";
    EXPECT_EQ(service.heard, 1) << "the scrap service heard of the new clipboard";
    EXPECT_FALSE(manager->HoldsMarker()) << "its answer was the echo, not exported";
    EXPECT_EQ(ClipboardText(), "taken over");

    auto* third = new CTestScrap(2);
    // The marker is down, so this request is exported and makes the second data object.
    manager->HandleScrapRequest(third);
    EXPECT_EQ(ClipboardText(), "third");
    EXPECT_EQ(TTestDataObject::sMade, made + 2);
    // A null scrap empties the clipboard.
    manager->HandleScrapRequest(nullptr);
    EXPECT_EQ(ClipboardText(), "<none>");
    EXPECT_EQ(TTestDataObject::sDestroyed, destroyed + 2);
    // Exported once more, so that CleanUpScrap has a data object to let go of.
    manager->HandleScrapRequest(third);

    // The end: the data stays on the clipboard; the object goes without another notice.
    manager->CleanUpScrap();
    EXPECT_EQ(TTestDataObject::sDestroyed, destroyed + 3);
    EXPECT_EQ(ClipboardText(), "third");
    EXPECT_EQ(service.heard, 1);

    first->Release();
    second->Release();
    third->Release();
    // The maker, the manager pointer and the texts outlive the fixture and would reach later tests
    // if they stayed.
    COleMgr::SetDataObjectMaker(previousMaker);
    DataObjectManager() = nullptr;
    ScrapTexts().clear();
    EmptyHostClipboard();
    application->Release();
}

TEST_F(OleManagerTest, TheClipboardReadsBackAsADataObject) {
    PutForeignText("pasted");
    IDataObject* clipboard = manager->GetScrapDataObject();
    ASSERT_NE(clipboard, nullptr);
    // PutForeignText stored seven bytes with the closing zero; six come back, without it.
    EXPECT_EQ(Bytes(manager->GetFlavorData(clipboard, CF_TEXT)),
              (std::vector<uint8_t>{'p', 'a', 's', 't', 'e', 'd'}));
    // Text is not converted on the way: the Unicode format was not put there, so it is empty.
    EXPECT_TRUE(manager->GetFlavorData(clipboard, CF_UNICODETEXT).IsEmpty());
    clipboard->Release();
    EmptyHostClipboard();
}

// Needs no fixture, as the application makes the manager itself.
TEST(OleManagerApplication, TheApplicationMakesOneManagerAndKeepsIt) {
    auto* application = new CApplication;
    CObject* first = application->AcquireOleManager();
    CObject* second = application->AcquireOleManager();
    EXPECT_EQ(first, second);
    EXPECT_TRUE(first->IsA(kCOleMgrClassTag));
    EXPECT_TRUE(OleInitialized());
    // These give back the test's two references. The application's own keeps the manager alive
    // until the application is released, and OLE ends with it.
    first->Release();
    second->Release();
    application->Release();
    EXPECT_FALSE(OleInitialized()) << "the manager ended with the application";
}

} // namespace
