// Opening a stored product document: module documents kept in the document's own cluster move
// to clusters of their own (or stay when they do not), and the document's date and printed look
// are stored with it.
#include "storage/documents/mivo_document.h"
#include "storage/tests/document_file_fixture.h"

#include <gtest/gtest.h>
#include <string>

#include "core/kernel/class_list.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/number_text/date_time.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "core/streams/file_stream.h"
#include "core/tests/child_process.h"
#include "storage/item_containers/bento_container.h"
#include "storage/documents/module_document.h"
#include "core/tests/live_observers.h"

namespace docu_opening_test {

constexpr char kOpeningType[] = "VTst";
constexpr uint32_t kOpeningClusterType = 0x6D042;
constexpr uint32_t kMovingKind = 0x7E5A1;
constexpr uint32_t kStayingKind = 0x7E5A2;
constexpr uint32_t kHearingKind = 0x7E5A3; // stays, and hears its document

// A module document that, as the document opens, moves to a cluster of its own when its
// kind says so, and counts the requests.
class CMovingModuleDocument : public CModuleDocument {
public:
    static TClass sClass;
    static void RegisterClass() {
        gClassList->RegisterClass(&sClass, 0, sizeof(CMovingModuleDocument), &Make);
    }
    TClass* Class() const override { return &sClass; }
    using CModuleDocument::CModuleDocument;
    static CObject* Make(const RItem& item, TClassInstanceSize size) {
        return new CMovingModuleDocument(item, size);
    }
    bool MoveToCluster() override {
        ++asked;
        return ModuleKind() == kMovingKind;
    }
    bool HearsDocument() const override { return ModuleKind() == kHearingKind; }
    static inline int asked = 0;
};
TClass CMovingModuleDocument::sClass(ClassId(0xF3650), kCModuleDocumentClassTag, 0,
                                     &CMovingModuleDocument::RegisterClass);

class MivoDocumentOpeningTest : public DocumentFileTest {
protected:
    MivoDocumentOpeningTest()
        : DocumentFileTest("opening.vtst", kOpeningType, kOpeningClusterType) {}
    static bool Attached(CMivoDocument* document, CObject* behaviour) {
        for (CBehavior* b = document->FirstBehavior(); b; b = b->NextBehavior())
            if (b == behaviour) return true;
        return false;
    }
};

// A document that alone holds its container (as a new untitled one does) and is held beyond
// its close: its module documents leave it while their item is still there, and letting the
// document go afterwards touches nothing of the closed container.
TEST_F(MivoDocumentOpeningTest, ModuleDocumentsLeaveADocumentHeldBeyondItsClose) {
    CMivoDocument* document = nullptr;
    {
        TempRef<TStream> stream;
        stream.Attach(TFilePath(Path()).Create(kPermReadWriteExclusive));
        auto* own = new CBentoContainer(nullptr, kOpeningType);
        own->OpenNew(stream.Get());
        CObject* placeholder = nullptr;
        RClusterItem root(own, &placeholder, kOpeningClusterType, 1);
        document = new CMivoDocument(placeholder, true);
        root.SetClusterHead(document, &placeholder);
        own->SetRootItem(root.Item().Record());
        own->Release(); // the document holds it through its cluster
    }
    auto* module = new CMovingModuleDocument(document, kStayingKind);
    document->AddModuleDocument(module);
    TempRef<CModuleDocument> held;
    held.Attach(module); // the test's own reference, beyond the document's
    document->CloseDocument();
    EXPECT_EQ(document->LookupModuleDocument(kStayingKind), nullptr);
    EXPECT_EQ(module->Document(), nullptr);
    EXPECT_FALSE(Attached(document, module));
    document->Release();
}

// A module document that hears its document stops observing it as it leaves it: let go of by
// the document, replaced by another of its kind, or leaving as the document closes. No notice
// reaches it then and the document holds nothing of it (no zombie hold keeps its memory); one
// held by someone else lives on unobserving.
TEST_F(MivoDocumentOpeningTest, AModuleDocumentThatLeavesItsDocumentNoLongerObservesIt) {
    enum class TLeaving { kLetGo, kReplaced, kClosed };
    for (const TLeaving leaving : {TLeaving::kLetGo, TLeaving::kReplaced, TLeaving::kClosed}) {
        const int which = static_cast<int>(leaving);
        CMivoDocument* document = NewDocument();
        document->AddRef(); // held beyond its close
        TempRef<CMivoDocument> heldDocument;
        heldDocument.Attach(document);
        auto* module = new CMovingModuleDocument(document, kHearingKind);
        TempRef<CModuleDocument> held;
        held.Attach(module); // the test's own reference, beyond the document's
        document->AddModuleDocument(module);
        module->ObserveDocument();
        ASSERT_TRUE(live_observers::Observes(document, module)) << which;
        EXPECT_EQ(module->ZombieCount(), 1) << "held by the observation";
        if (leaving == TLeaving::kLetGo) {
            document->RemoveModuleDocument(kHearingKind);
        } else if (leaving == TLeaving::kReplaced) {
            auto* other = new CMovingModuleDocument(document, kHearingKind);
            document->AddModuleDocument(other);
            other->Release();
        } else {
            Close();
        }
        EXPECT_EQ(module->Document(), nullptr) << which;
        EXPECT_FALSE(live_observers::Observes(document, module)) << which;
        EXPECT_EQ(module->ZombieCount(), 0) << which;
        Close();
    }
}

TEST_F(MivoDocumentOpeningTest, ModuleDocumentsThatMoveToClustersOfTheirOwnLeaveTheDocument) {
    CMivoDocument* document = NewDocument();
    for (uint32_t kind : {kMovingKind, kStayingKind}) {
        auto* module = new CMovingModuleDocument(document, kind);
        document->AddModuleDocument(module);
        module->Release();
    }
    Save(document);
    CMovingModuleDocument::asked = 0;
    document = Reopen();
    ASSERT_NE(document, nullptr);
    // Read with the document, both are its behaviours until it opens.
    CModuleDocument* moving = document->LookupModuleDocument(kMovingKind);
    CModuleDocument* staying = document->LookupModuleDocument(kStayingKind);
    ASSERT_NE(moving, nullptr);
    ASSERT_NE(staying, nullptr);
    EXPECT_EQ(moving->ClusterItem(), document->ClusterItem());
    TempRef<CModuleDocument> movingHeld(moving);
    moving->AddRef();
    document->Opened(0);
    EXPECT_EQ(CMovingModuleDocument::asked, 2);
    // The one that moved is let go: no longer a module document, nor a behaviour.
    EXPECT_EQ(document->LookupModuleDocument(kMovingKind), nullptr);
    EXPECT_FALSE(Attached(document, moving));
    EXPECT_EQ(moving->Document(), nullptr);
    EXPECT_EQ(moving->RefCount(), 1) << "only the test holds it now";
    // The other is attached again.
    EXPECT_EQ(document->LookupModuleDocument(kStayingKind), staying);
    EXPECT_TRUE(Attached(document, staying));
    movingHeld = TempRef<CModuleDocument>();

    // Saved again, only the staying one is stored with the document.
    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->LookupModuleDocument(kMovingKind), nullptr);
    EXPECT_NE(document->LookupModuleDocument(kStayingKind), nullptr);
}

TEST_F(MivoDocumentOpeningTest, TheDateAndThePrintedLookAreStoredWithTheDocument) {
    CMivoDocument* document = NewDocument();
    EXPECT_EQ(document->DocuDate(), 0u) << "dated when it is set up";
    const uint32_t before = VHDateTime();
    document->StdInit(false, false);
    const uint32_t after = VHDateTime();
    EXPECT_GE(document->DocuDate(), before);
    EXPECT_LE(document->DocuDate(), after);
    // The date is the document property; setting the property sets the date.
    TValue date;
    ASSERT_EQ(document->GetDocuPropertyOrDefault(CMivoDocument::kDocuPropDate, &date), 0);
    EXPECT_EQ(date.typeId, kTypeUInt32);
    EXPECT_EQ(static_cast<uint32_t>(date.payload), document->DocuDate());
    TValue set(kTypeUInt32, 0x5A5A1234);
    document->SetDocuProperty(CMivoDocument::kDocuPropDate, &set);
    EXPECT_EQ(document->DocuDate(), 0x5A5A1234u);
    TValue printed(kTypeBoolean, 1);
    document->SetDocuProperty(0x145115A, &printed);
    EXPECT_TRUE(document->ShowAsPrinted());

    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->DocuDate(), 0x5A5A1234u);
    EXPECT_TRUE(document->ShowAsPrinted());
    TValue read;
    ASSERT_EQ(document->GetDocuPropertyOrDefault(0x145115A, &read), 0);
    EXPECT_TRUE(read.GetBoolean());
    // A stored document set up again keeps its date.
    document->StdInit(false, false);
    EXPECT_EQ(document->DocuDate(), 0x5A5A1234u);
}

TEST_F(MivoDocumentOpeningTest, TheMasterLockItsPasswordAndTheShortcutListAreStored) {
    CMivoDocument* document = NewDocument();
    document->StdInit(false, false);
    TRecord lock(kTypeRecord);
    TValue on(kTypeBoolean, 1);
    lock.SetElement(CMivoDocument::kElemLockState, &on, true);
    TempRef<CStr> secret(new CStr("Geheim 7"));
    TValue password(secret.Get(), kTypeCStr);
    lock.SetElement(CMivoDocument::kElemLockPassword, &password, true);
    ASSERT_EQ(document->SetProperty(0x145108A, &lock, nullptr), 0x3C028);
    ASSERT_NE(document->ShortcutList(true), nullptr);
    const std::u16string field = document->MasterLockPassword();

    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->MasterLock(), 1);
    EXPECT_EQ(document->MasterLockPassword(), field);
    EXPECT_NE(document->ShortcutList(false), nullptr);
    // The stored lock opens with its password only.
    TRecord unlock(kTypeRecord);
    TValue off(kTypeBoolean, 0);
    unlock.SetElement(CMivoDocument::kElemLockState, &off, true);
    unlock.SetElement(CMivoDocument::kElemLockPassword, &password, true);
    EXPECT_EQ(document->SetProperty(0x145108A, &unlock, nullptr), 0x3C028);
    EXPECT_EQ(document->MasterLock(), 0);
    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->MasterLock(), 0);
    EXPECT_TRUE(document->MasterLockPassword().empty());
}

TEST_F(MivoDocumentOpeningTest, TypographicFactorsAreStoredInFieldsOfTheirOwnAndInherited) {
    const uint32_t tags[] = {0x14510AA, 0x14510BA, 0x14510CA, 0x14510DA, 0x147418A, 0x14741AA};
    CMivoDocument* document = NewDocument();
    for (uint32_t tag : tags)
        EXPECT_FALSE(document->HasOwnDocuProperty(tag)) << std::hex << tag;
    int32_t value = 0x8000;
    for (uint32_t tag : tags) {
        TValue factor(kTypeFixed, static_cast<uint32_t>(value));
        document->SetDocuProperty(tag, &factor);
        value += 0x1111;
    }
    // A value of another type is taken as a number (an integer 2 is 2.0).
    TValue two(kTypeInt32, 2);
    document->SetDocuProperty(0x14510DA, &two);
    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    value = 0x8000;
    for (uint32_t tag : tags) {
        SCOPED_TRACE(testing::Message() << std::hex << tag);
        TValue read;
        ASSERT_EQ(document->GetDocuPropertyOrDefault(tag, &read), 0);
        EXPECT_EQ(read.typeId, kTypeFixed);
        EXPECT_EQ(static_cast<int32_t>(read.payload), tag == 0x14510DA ? 0x20000 : value);
        EXPECT_TRUE(document->HasOwnDocuProperty(tag));
        value += 0x1111;
    }
    // A document inheriting from it takes them when set up.
    auto* heir = new CMivoDocument(nullptr, false);
    heir->SetInheritDocu(document);
    heir->StdInit(false, false);
    TValue inherited;
    ASSERT_EQ(heir->GetDocuPropertyOrDefault(0x14741AA, &inherited), 0);
    EXPECT_EQ(static_cast<int32_t>(inherited.payload), 0x8000 + 5 * 0x1111);
    heir->SetInheritDocu(nullptr);
    heir->Release();
}

TEST_F(MivoDocumentOpeningTest, TheNoticeToCloseHiddenWindowsIsHandledAndEndsTheHiddenState) {
    CMivoDocument* document = NewDocument();
    document->SetHasHiddenWindows(true);
    TMessage notice(CMivoDocument::kMsgCloseHiddenWindows, nullptr);
    EXPECT_EQ(document->Message(&notice), 0);
    EXPECT_FALSE(document->HasHiddenWindows());
    // Answered the same with nothing hidden.
    TMessage again(CMivoDocument::kMsgCloseHiddenWindows, nullptr);
    EXPECT_EQ(document->Message(&again), 0);
}

} // namespace docu_opening_test
