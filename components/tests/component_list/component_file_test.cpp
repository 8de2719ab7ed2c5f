// Components in a document saved into a real file and read back: the stored references that
// tenant entries hold, a component's generic addresses, and an undo record of a deletion that a
// save keeps for the next opening.
#include "components/kernel/comp_undoer.h"
#include "components/component_list/component_list.h"
#include "components/kernel/containers.h"
#include "components/kernel/mivo_component.h"
#include "components/kernel/tenants.h"
#include "components/styles/unit_list.h"
#include "components/tests/host_messages.h"
#include "components/tests/named_component.h"
#include "storage/address_lists/fixed_addr_list.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/persistence/cluster.h"
#include "core/tests/exception_expect.h"
#include "core/strings/str_list.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/application/undo/undoer.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/mivo_document.h"
#include "storage/sections/section_list.h"
#include "storage/container/cm_api.h"
#include "storage/item_containers/bento_container.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace component_file_test {

using named_component::CNamedComponent;
using named_component::kNamedClassTag;

constexpr uint32_t kFileHostClassTag = 0x7E72842;
constexpr uint32_t kFieldFileHostTenants = 0x7E72815;
constexpr uint32_t kTypeTenantsPtr = kCTenantsClassTag | 0x10;
// What the host keeps for each tenant: a number of its own.
constexpr uint32_t kTypeTenantNumber = 0x34800;

// A host that keeps its tenants in a stored tenant list.
class CFileHost : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t c = named_component::RegisterComponentKind<CFileHost>(&sClass);
        gClassList->AddField(c, kFieldFileHostTenants, kTypeTenantsPtr, 0,
                             VL_FIELD_OFFSET(CFileHost, tenants));
        host_messages::EnterHandler(&sClass, kMsgInstallTenant, &InstallTenant);
    }
    TClass* Class() const override { return &sClass; }
    CFileHost(const CObject* owner, int32_t index)
        : CMivoComponent(owner, nullptr, kCompFixed, index) {}
    CFileHost(const RItem& item, TClassInstanceSize size) : CMivoComponent(item, size) {}
    ~CFileHost() override {
        if (tenants) tenants->Release();
    }
    static CObject* Make(uintptr_t home, uintptr_t index) {
        return new CFileHost(reinterpret_cast<CObject*>(home), static_cast<int32_t>(index));
    }
    static CObject* Stored(const RItem& item, TClassInstanceSize size) {
        return new CFileHost(item, size);
    }
    CStr* CreateDefaultName() override { return nullptr; }
    static uintptr_t InstallTenant(CObject* self, TMessage* message) {
        auto* host = static_cast<CFileHost*>(self);
        TAddress* slot = host_messages::AddressIn(message, kElemContSlotAddress);
        TAddress* out = host_messages::AddressIn(message, kElemContTenantAddress);
        if (!slot || !out) return static_cast<uintptr_t>(kStatusNotHandled);
        if (!host->tenants) host->tenants = new CTenants(host, 4, kTypeTenantNumber, 0);
        const uint32_t number = 100 + static_cast<uint32_t>(host->tenants->Count());
        host->tenants->NewTenant(slot, &number, out);
        host->SetClusterDirty();
        return 0;
    }

    CTenants* tenants = nullptr; // stored; owned
};
TClass CFileHost::sClass(kFileHostClassTag, kCMivoComponentClassTag, 1, &CFileHost::RegisterClass);

CUndoBehavior* UndoBehaviorOf(CMivoDocument* document) {
    for (CBehavior* b = document->FirstBehavior(); b; b = b->NextBehavior())
        if (b->IsA(kCUndoBehaviorClassTag)) return static_cast<CUndoBehavior*>(b);
    return nullptr;
}

class ComponentFileTest : public named_component::NamedComponentTest {
protected:
    static CComponentList* ListOf(CMivoDocument* d) {
        return static_cast<CComponentList*>(d->ComponentList());
    }
    int32_t MakeIn(uint32_t classTag) {
        const RClusterItem item =
            List()->CreateComponent(document, classTag, 0, nullptr, nullptr, nullptr);
        return List()->IndexOfItem(item);
    }
    static CMivoComponent* At(CMivoDocument* d, int32_t index) {
        return static_cast<CMivoComponent*>(ListOf(d)->ComponentObjectAt(index));
    }
    static int32_t Uses(CMivoDocument* d, int32_t index) {
        return ListOf(d)->ComponentItemAt(index).Item().Record()->StoredUseCount();
    }
    // The persistent id of the entry's cluster: the id of its object in the file.
    static uint32_t ObjectId(CMivoDocument* d, int32_t index) {
        return ObjectIdOf(ListOf(d)->ComponentItemAt(index).Item().Record());
    }
    // Saves the document, reads it back from its file and opens it as the program does.
    void SaveAndReopen() {
        Save(document);
        document = Reopen();
        ASSERT_NE(document, nullptr);
        document->Opened(0);
    }
};

TEST_F(ComponentFileTest, TheStoredReferencesOfTenantEntriesComeBackWithTheFile) {
    const int32_t host = MakeIn(kFileHostClassTag);
    const int32_t twice = MakeIn(kNamedClassTag);
    const int32_t once = MakeIn(kNamedClassTag);
    const int32_t alone = MakeIn(kNamedClassTag);
    const TToken hostToken(At(document, host), nullptr);
    At(document, twice)->MakeContainers(0)->InstallInContainer(&hostToken, 0, nullptr, 0);
    At(document, twice)->MakeContainers(0)->InstallInContainer(&hostToken, 0, nullptr, 0);
    At(document, once)->MakeContainers(0)->InstallInContainer(&hostToken, 0, nullptr, 0);
    const int32_t base = Uses(document, alone);
    ASSERT_EQ(Uses(document, twice), base + 2) << "one stored reference per entry";
    ASSERT_EQ(Uses(document, once), base + 1);

    SaveAndReopen();
    EXPECT_EQ(Uses(document, alone), base);
    EXPECT_EQ(Uses(document, twice), base + 2);
    EXPECT_EQ(Uses(document, once), base + 1);
    auto* read = static_cast<CFileHost*>(At(document, host));
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->tenants, nullptr);
    ASSERT_EQ(read->tenants->Count(), 3);
    const std::vector<int32_t> owners{twice, twice, once};
    for (int32_t i = 1; i <= 3; ++i) {
        const TAddress slot = read->tenants->AddressAt(i);
        EXPECT_EQ(slot.Item(), ListOf(document)->ComponentItemAt(owners[i - 1]).Item().Record())
            << i;
        const TAddress tenant = read->tenants->TenantAddress(i);
        EXPECT_EQ(CTenants::ResolveAddr(read->tenants, &tenant), i);
        uint32_t number = 0;
        read->tenants->GetAt(i, &number);
        EXPECT_EQ(number, 100u + static_cast<uint32_t>(i - 1)) << "the host's data per entry";
    }
    // The entries hold the references: one tenant let go gives its stored reference back.
    read->tenants->DeInstall(3);
    EXPECT_EQ(Uses(document, once), base);
}

TEST_F(ComponentFileTest, GenericAddressesComeBackWithTheFileAndStayOutOfCopies) {
    const int32_t index = MakeIn(kNamedClassTag);
    CMivoComponent* component = At(document, index);
    auto* names = new CStrList(component, 0, 0);
    names->InsertInOrder(CStr(u"kept"));
    const TValue mark(kTypeInt32, 4711);
    TAddress object, valued, owner;
    component->MakeGenericAddr(&object, names, nullptr);
    component->MakeGenericAddr(&valued, names, &mark);
    component->MakeGenericAddr(&owner, nullptr, &mark);
    names->Release();
    const uint32_t parts[] = {object.Part(), valued.Part(), owner.Part()};

    SaveAndReopen();
    component = At(document, index);
    ASSERT_NE(component, nullptr);
    const auto address = [&](uint32_t part) { return TAddress(component, part); };
    CObject* found = component->ResolveGenericAddr(address(parts[0]));
    ASSERT_NE(found, nullptr);
    ASSERT_TRUE(found->IsA(kCStrListClassTag));
    EXPECT_EQ(found->ClusterHead(), component);
    CStr text;
    static_cast<CStrList*>(found)->GetAt(1, &text);
    EXPECT_EQ(text.ToUTF8(), "kept");
    TToken token;
    ASSERT_NE(component->ResolveGenericAddr(address(parts[1]), &token), nullptr);
    EXPECT_EQ(*token, found);
    ASSERT_NE(token.PartCode(), nullptr);
    EXPECT_TRUE(token.PartCode()->Equal(mark));
    ASSERT_NE(component->ResolveGenericAddr(address(parts[2]), &token), nullptr);
    EXPECT_EQ(*token, component) << "a value alone stands for the component";

    // A copy of the component read back has none of them.
    TempRef<CMivoComponent> copy;
    copy.Attach(named_component::CopyOf(component, document));
    ASSERT_NE(copy.Get(), nullptr);
    EXPECT_EQ(copy->GetPropertyList(kListKeyGenericObjects), nullptr);
    EXPECT_EQ(copy->GetPropertyList(kListKeyGenericValues), nullptr);
    EXPECT_NE(component->GetPropertyList(kListKeyGenericObjects), nullptr);
}

// The section an update message names is brought up to date by the document's section list.
TEST_F(ComponentFileTest, AnUpdateFromALinkGoesToTheDocumentsSectionList) {
    CMivoComponent* component = At(document, MakeIn(kNamedClassTag));
    TAddress place;
    TValue mark(kTypeInt32, 1);
    component->MakeGenericAddr(&place, nullptr, &mark);
    const auto add = [&](uint32_t kind) {
        TSectionRecord record;
        record.kind = kind;
        record.flags = kSectionUpdated;
        return document->SectionList()->AddSection(place, record);
    };
    const int32_t publisher = add(kSectionPublisher);
    const int32_t subscriber = add(kSectionSubscriber);
    const auto update = [&](int32_t section, bool force) {
        TMessage message(kMsgUpdateSection, nullptr, 0, 2, kElemSectionNumber, kEncode32, 0x35800u,
                         static_cast<uint32_t>(section), kElemSectionForce, kEncode32, kTypeBoolean,
                         force ? 1u : 0u);
        return component->Message(&message);
    };
    EXPECT_ERROR_STATUS(update(publisher, true), kStatusBadParameter); // subscribers only
    EXPECT_EQ(update(subscriber, false), 0) << "no edition found: nothing to do";
    EXPECT_ERROR_STATUS(update(subscriber, true), kStatusMissing); // no edition to read
}

// A component that leaves the document takes its sections with it, and no others.
TEST_F(ComponentFileTest, AComponentTakenOutOfTheDocumentCancelsItsSections) {
    CMivoComponent* leaving = At(document, MakeIn(kNamedClassTag));
    CMivoComponent* staying = At(document, MakeIn(kNamedClassTag));
    TValue mark(kTypeInt32, 1);
    TAddress own, kept;
    leaving->MakeGenericAddr(&own, nullptr, &mark);
    staying->MakeGenericAddr(&kept, nullptr, &mark);
    TSectionRecord record;
    record.kind = kSectionSubscriber;
    CSectionList* sections = document->SectionList();
    const int32_t gone = sections->AddSection(own, record);
    const int32_t stays = sections->AddSection(kept, record);
    leaving->FlattenExtra(kFlattenTakenOut, nullptr);
    EXPECT_FALSE(sections->ReadSection(gone, nullptr));
    EXPECT_TRUE(sections->ReadSection(stays, nullptr));
    EXPECT_NE(staying->GetPropertyList(kListKeyGenericObjects), nullptr);
}

// A component deleted with nothing to bring it back (no undo) leaves the file with the next
// save: its object goes, whether it kept itself (no auto-delete) or only its making kept it,
// and the file reads back with the other components and without the deleted one's name.
TEST_F(ComponentFileTest, ADeletedComponentsObjectLeavesTheFileWithTheNextSave) {
    // The short way of making one (a document's own lists, a copy's target) as well.
    struct TShortKind {
        TShortKind()
            : before(CComponentList::RegisterKind({kNamedClassTag, &Make, nullptr, nullptr})) {}
        ~TShortKind() {
            CComponentList::UnregisterKind(kNamedClassTag);
            if (before.classTag) CComponentList::RegisterKind(before);
        }
        static CObject* Make(CObject* home, CMivoDocument*) { return new CNamedComponent(home, 0); }
        CComponentList::TKind before;
    };
    document->Opened(0); // as the program opens one
    const int32_t kept = MakeIn(kNamedClassTag);
    const int32_t made = MakeIn(kNamedClassTag);
    const int32_t own = MakeIn(kNamedClassTag);
    int32_t shortly = 0;
    {
        const TShortKind kind;
        shortly = List()->IndexOfItem(List()->CreateComponent(document, kNamedClassTag));
    }
    ASSERT_TRUE(List()->ComponentValid(shortly));
    At(document, own)->SetAutoDelete(false);
    List()->SetComponentName(own, CStr(u"Gone"));
    List()->SetComponentName(kept, CStr(u"Stays"));
    Save(document);
    const uint32_t madeId = ObjectId(document, made), ownId = ObjectId(document, own);
    const uint32_t shortId = ObjectId(document, shortly);
    const int32_t before = FileObjects();
    ASSERT_TRUE(InFile(madeId));
    ASSERT_TRUE(InFile(ownId));
    ASSERT_TRUE(InFile(shortId));

    EXPECT_TRUE(At(document, made)->DeleteComp(nullptr, 0));
    EXPECT_TRUE(At(document, own)->DeleteComp(nullptr, 0));
    EXPECT_TRUE(At(document, shortly)->DeleteComp(nullptr, 0));
    EXPECT_FALSE(List()->ComponentValid(made));
    EXPECT_FALSE(List()->ComponentValid(own));
    EXPECT_FALSE(List()->ComponentValid(shortly)) << "its entry went with it";
    Save(document);
    EXPECT_FALSE(InFile(madeId)) << "deleted by the save";
    EXPECT_FALSE(InFile(ownId)) << "its own reference went with it";
    EXPECT_FALSE(InFile(shortId));
    EXPECT_EQ(FileObjects(), before - 3);

    // Read back: the file holds neither, and the rest of the document as it was.
    document = Reopen();
    ASSERT_NE(document, nullptr);
    document->Opened(0);
    EXPECT_FALSE(InFile(madeId));
    EXPECT_FALSE(InFile(ownId));
    EXPECT_FALSE(InFile(shortId));
    EXPECT_EQ(FileObjects(), before - 3);
    EXPECT_FALSE(ListOf(document)->ComponentValid(made));
    EXPECT_FALSE(ListOf(document)->ComponentValid(own));
    EXPECT_FALSE(ListOf(document)->ComponentValid(shortly));
    EXPECT_EQ(ListOf(document)->LookupByName(CStr(u"Gone")), 0);
    EXPECT_EQ(ListOf(document)->LookupByName(CStr(u"Stays")), kept);
    ASSERT_NE(At(document, kept), nullptr);
    EXPECT_TRUE(At(document, kept)->IsA(kNamedClassTag));
    // Saved again, the file stays as it is.
    Save(document);
    EXPECT_EQ(FileObjects(), before - 3);
}

// A component deleted from before the end of the list: its entry's slot is freed for the next
// component (the list stays as long), and the freed slot lets go of the item with it, so that
// the save deletes the object; a component made next takes the slot, and the file reads back.
TEST_F(ComponentFileTest, AComponentDeletedBeforeTheListsEndLeavesTheFileToo) {
    const int32_t first = MakeIn(kNamedClassTag);
    const int32_t later = MakeIn(kNamedClassTag);
    List()->SetComponentName(later, CStr(u"Later"));
    Save(document);
    const uint32_t firstId = ObjectId(document, first);
    const int32_t before = FileObjects();
    const int32_t count = List()->Count();

    EXPECT_TRUE(At(document, first)->DeleteComp(nullptr, 0));
    EXPECT_EQ(List()->Count(), count) << "the slot is freed, not cut off";
    Save(document);
    EXPECT_FALSE(InFile(firstId));
    EXPECT_EQ(FileObjects(), before - 1);
    const int32_t next = MakeIn(kNamedClassTag);
    EXPECT_EQ(next, first) << "the freed slot is reused";
    List()->SetComponentName(next, CStr(u"Next"));

    SaveAndReopen();
    EXPECT_EQ(FileObjects(), before);
    EXPECT_EQ(ListOf(document)->LookupByName(CStr(u"Later")), later);
    EXPECT_EQ(ListOf(document)->LookupByName(CStr(u"Next")), next);
    ASSERT_NE(At(document, later), nullptr);
    ASSERT_NE(At(document, next), nullptr);
    EXPECT_NE(ObjectId(document, next), 0u);
}

// A short make that fails (its kind's make throws, or the kind has neither make nor
// constructor), or a cluster head that fails to be made, leaves no object in the file: the item
// its cluster made goes with the cluster.
TEST_F(ComponentFileTest, AFailedShortMakeLeavesNoObjectInTheFile) {
    constexpr uint32_t kThrowingClassTag = 0x7E72843;
    constexpr uint32_t kUnknownClassTag = 0x7E72844;
    struct TThrowingKind {
        TThrowingKind()
            : before(CComponentList::RegisterKind({kThrowingClassTag, &Make, nullptr, nullptr})) {}
        ~TThrowingKind() {
            CComponentList::UnregisterKind(kThrowingClassTag);
            if (before.classTag) CComponentList::RegisterKind(before);
        }
        static CObject* Make(CObject*, CMivoDocument*) { ThrowError(kStatusMissing); }
        CComponentList::TKind before;
    };
    MakeIn(kNamedClassTag);
    Save(document);
    const int32_t before = FileObjects();
    {
        const TThrowingKind kind;
        EXPECT_ERROR_STATUS(List()->CreateComponent(document, kThrowingClassTag), kStatusMissing);
    }
    EXPECT_EQ(List()->CreateComponent(document, kUnknownClassTag).Item().Record(), nullptr);
    // A contents' cluster whose head fails to be made, the same way.
    auto* store = dynamic_cast<IClusterStore*>(document->Container());
    ASSERT_NE(store, nullptr);
    EXPECT_ERROR_STATUS(NewClusterHead(store, kThrowingClassTag,
                                       [](CObject*) -> CObject* { ThrowError(kStatusMissing); }),
                        kStatusMissing);
    Save(document);
    EXPECT_EQ(FileObjects(), before) << "no empty object stays";
    SaveAndReopen();
    EXPECT_EQ(FileObjects(), before);
}

constexpr uint32_t kFailingCopyClassTag = 0x7E72845;
constexpr uint32_t kFailingListClassTag = 0x7E72846;

// The copy that fails half way (as one that meets a damaged cluster of its own does): the class
// whose copy into a place made for it throws, and the item of that place.
struct TFailingCopy {
    static inline uint32_t sFailingTag = 0;
    static inline RItem sCopyItem;
    template <class Base>
    static CObject* Clone(Base* self, TClonePB* pb) {
        CObject* made = self->Base::Clone(pb);
        if (self->Class()->tag != sFailingTag || pb->phase != kClonePassMake || !pb->result)
            return made;
        if (Sorvex::IItemRecord* item = pb->result->ClusterItem()) {
            item->AddRef();
            sCopyItem = RItem(item);
        }
        ThrowError(kStatusMissing);
    }
    // Makes the copies of the class fail while it lives; after, no copy fails and no item is
    // kept.
    struct TFails {
        explicit TFails(uint32_t tag) { sFailingTag = tag; }
        ~TFails() {
            sFailingTag = 0;
            sCopyItem = RItem();
        }
        TFails(const TFails&) = delete;
        TFails& operator=(const TFails&) = delete;
    };
};

// A component and a list whose copies fail so.
class CFailingCopy : public CNamedComponent {
public:
    static TClass sClass;
    static void RegisterClass() { named_component::RegisterComponentKind<CFailingCopy>(&sClass); }
    TClass* Class() const override { return &sClass; }
    using CNamedComponent::CNamedComponent;
    static CObject* Make(uintptr_t home, uintptr_t index) {
        return new CFailingCopy(reinterpret_cast<CObject*>(home), static_cast<int32_t>(index));
    }
    static CObject* Stored(const RItem& item, TClassInstanceSize size) {
        return new CFailingCopy(item, size);
    }
    CObject* Clone(TClonePB* pb) override { return TFailingCopy::Clone<CNamedComponent>(this, pb); }
};
TClass CFailingCopy::sClass(kFailingCopyClassTag, kCMivoComponentClassTag, 1,
                            &CFailingCopy::RegisterClass);

class CFailingList : public CUnitList {
public:
    static TClass sClass;
    static void RegisterClass() {
        gClassList->RegisterClass(&sClass, 1, sizeof(CFailingList), &Stored);
    }
    TClass* Class() const override { return &sClass; }
    using CUnitList::CUnitList;
    static CObject* Stored(const RItem& item, TClassInstanceSize size) {
        return new CFailingList(item, size);
    }
    CObject* Clone(TClonePB* pb) override { return TFailingCopy::Clone<CUnitList>(this, pb); }
};
TClass CFailingList::sClass(kFailingListClassTag, kCUnitListClassTag, 0,
                            &CFailingList::RegisterClass);

// A document copied whole into another, one of whose components or lists fails to be copied: the
// failure is passed on, the half copy leaves the other document (no entry names it, nothing keeps
// its item, so no object stays for it in the file) and the source keeps all it had.
TEST_F(ComponentFileTest, AComponentWhoseCopyFailsLeavesNoHalfCopyInTheDocumentCopiedInto) {
    // Copies are made the short way, as a document's own lists are.
    struct TShortKind {
        TShortKind(uint32_t tag, CObject* (*make)(CObject*, CMivoDocument*))
            : tag(tag), before(CComponentList::RegisterKind({tag, make, nullptr, nullptr})) {}
        ~TShortKind() {
            CComponentList::UnregisterKind(tag);
            if (before.classTag) CComponentList::RegisterKind(before);
        }
        uint32_t tag;
        CComponentList::TKind before;
    };
    const TShortKind named(kNamedClassTag, [](CObject* home, CMivoDocument*) -> CObject* {
        return new CNamedComponent(home, 0);
    });
    const TShortKind failingComponent(
        kFailingCopyClassTag,
        [](CObject* home, CMivoDocument*) -> CObject* { return new CFailingCopy(home, 0); });
    const TShortKind failingList(
        kFailingListClassTag,
        [](CObject* home, CMivoDocument*) -> CObject* { return new CFailingList(home); });
    MakeIn(kNamedClassTag);
    const int32_t component = MakeIn(kFailingCopyClassTag);
    const int32_t list =
        List()->IndexOfItem(List()->CreateComponent(document, kFailingListClassTag));
    MakeIn(kNamedClassTag);
    const int32_t sourceCount = List()->Count();
    for (const uint32_t failing : {kFailingCopyClassTag, kFailingListClassTag}) {
        SCOPED_TRACE(failing);
        CMivoDocument* target = NewDocumentInContainer(
            nullptr, "C#+D", kCItemDocumentClassTag,
            [](CObject* placeholder) { return new CMivoDocument(placeholder, false); });
        TClonePB pb;
        pb.phase = kClonePassMake;
        pb.result = target;
        RItem copy;
        {
            const TFailingCopy::TFails fails(failing);
            EXPECT_EQ(ErrorCodeOf([&] { document->Clone(&pb); }), kStatusMissing);
            copy = std::exchange(TFailingCopy::sCopyItem, RItem());
        }
        ASSERT_NE(copy.Record(), nullptr) << "the copy was made and entered";
        CComponentList* into = ListOf(target);
        ASSERT_NE(into, nullptr);
        for (int32_t i = 1; i <= into->Count(); ++i) {
            if (!into->ComponentValid(i)) continue;
            EXPECT_NE(into->ComponentItemAt(i).Item().Record(), copy.Record()) << i;
            EXPECT_NE(into->ComponentClassAt(i), failing) << i;
        }
        EXPECT_EQ(copy.Record()->StoredUseCount(), 0);
        target->CloseDocument();
        target->Release();
        EXPECT_EQ(List()->Count(), sourceCount);
        EXPECT_EQ(List()->ComponentClassAt(component), kFailingCopyClassTag);
        EXPECT_EQ(List()->ComponentClassAt(list), kFailingListClassTag);
        ASSERT_NE(List()->ComponentObjectAt(list), nullptr);
    }
}

// The save settles the undo history first; records that are current when the save keeps its
// records (made by a step of the save, as a window writing its state may) come back with the
// next opening. The step runs with the document while the test's scope lasts.
class TDuringSave {
public:
    using TStep = void (*)(CMivoDocument* document, CMivoComponent* component);
    TDuringSave(CMivoComponent* component, TStep step) {
        sComponent = component;
        sStep = step;
        before = CMivoDocument::SetThumbnailMaker([](CMivoDocument* d, CObject*) -> TStream* {
            sStep(d, sComponent);
            return nullptr;
        });
    }
    ~TDuringSave() {
        CMivoDocument::SetThumbnailMaker(before);
        sComponent = nullptr;
        sStep = nullptr;
    }
    TDuringSave(const TDuringSave&) = delete;
    TDuringSave& operator=(const TDuringSave&) = delete;

private:
    static inline CMivoComponent* sComponent = nullptr;
    static inline TStep sStep = nullptr;
    CMivoDocument::TThumbnailMaker before;
};

constexpr uint32_t kDeleteCommand = 0x7E720;
constexpr uint32_t kComponentRecordKind = 0x7E721;

// Deletes the component under undo: hidden, with the record in the current step.
void DeleteUnderUndo(CMivoDocument* document, CMivoComponent* component) {
    TempRef<CCompUndoer> record;
    record.Attach(new CCompUndoer(component, nullptr, kDeleteCommand, false));
    component->ShowHide(false);
    UndoBehaviorOf(document)->AddUndo(record.Get(), 7);
}

// A record of the component's own cluster in the current step.
void AddComponentRecord(CMivoDocument* document, CMivoComponent* component) {
    const TToken created(component, nullptr);
    TempRef<CUndoer> record;
    record.Attach(new CCreateUndoer(component, kComponentRecordKind, &created));
    UndoBehaviorOf(document)->AddUndo(record.Get(), 7);
}

class ComponentFileUndoTest : public ComponentFileTest {
protected:
    void SetUp() override {
        DocumentFileTest::SetUp();
        document = NewDocument(true);
        document->Initialize(nullptr, nullptr);
    }
    bool Hidden(int32_t index) {
        CMivoComponent* c = At(document, index);
        return c && (c->ComponentFlags() & kCompHidden) != 0;
    }
};

TEST_F(ComponentFileUndoTest, ADeletionDroppedWithTheHistoryDeletesTheHiddenComponent) {
    const int32_t deleted = MakeIn(kNamedClassTag);
    const int32_t undone = MakeIn(kNamedClassTag);
    DeleteUnderUndo(document, At(document, deleted));
    ASSERT_TRUE(Hidden(deleted));
    CUndoBehavior* undo = UndoBehaviorOf(document);
    // Dropped with the history, the record was only released: its component stayed hidden in
    // the file for ever.
    undo->KillUndo();
    EXPECT_EQ(At(document, deleted), nullptr) << "the hidden component goes for good";
    // One shown again by an undo stays when its record goes.
    {
        TempRef<CCompUndoer> record;
        record.Attach(new CCompUndoer(At(document, undone), nullptr, kDeleteCommand, false));
        At(document, undone)->ShowHide(false);
        undo->AddUndo(record.Get(), 8);
    }
    undo->Undo();
    ASSERT_FALSE(Hidden(undone));
    undo->KillUndo();
    ASSERT_NE(At(document, undone), nullptr);
    EXPECT_FALSE(Hidden(undone));
}

TEST_F(ComponentFileUndoTest, ADeletionKeptBySavingIsUndoneAndRedoneAfterReopening) {
    const int32_t index = MakeIn(kNamedClassTag);
    const int32_t uses = Uses(document, index);
    {
        TDuringSave deleting(At(document, index), &DeleteUnderUndo);
        Save(document);
    }
    EXPECT_TRUE(Hidden(index));
    EXPECT_EQ(Uses(document, index), uses + 1) << "the record keeps the component in the file";
    EXPECT_EQ(At(document, index)->GetPropertyList(kListKeyGenericObjects), nullptr)
        << "the save's addresses are gone again in memory";

    document = Reopen();
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->SavedUndoAddresses(), nullptr);
    ASSERT_EQ(document->SavedUndoAddresses()->Count(), 1);
    document->Opened(0);
    EXPECT_EQ(document->SavedUndoAddresses(), nullptr);
    ASSERT_TRUE(Hidden(index)) << "hidden in the file";
    EXPECT_EQ(Uses(document, index), uses + 1);
    CUndoBehavior* undo = UndoBehaviorOf(document);
    ASSERT_NE(undo, nullptr);
    ASSERT_EQ(undo->Undoers().size(), 1u);
    ASSERT_TRUE(undo->Undoers()[0]->IsA(kCCompUndoerClassTag));
    EXPECT_EQ(static_cast<CCompUndoer*>(undo->Undoers()[0])->Component(), At(document, index));
    EXPECT_EQ(At(document, index)->GetPropertyList(kListKeyGenericObjects), nullptr)
        << "the opening frees the record's address";

    undo->Undo();
    EXPECT_FALSE(Hidden(index)) << "shown on undo";
    undo->Redo();
    EXPECT_TRUE(Hidden(index)) << "hidden on redo";
}

TEST_F(ComponentFileUndoTest, ARecordOfAComponentsClusterComesBackByTheComponentsAddress) {
    const int32_t index = MakeIn(kNamedClassTag);
    {
        TDuringSave recording(At(document, index), &AddComponentRecord);
        Save(document);
    }
    EXPECT_EQ(At(document, index)->GetPropertyList(kListKeyGenericObjects), nullptr);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->SavedUndoAddresses(), nullptr);
    ASSERT_EQ(document->SavedUndoAddresses()->Count(), 1);
    const TAddress kept =
        static_cast<CFixedAddrList*>(document->SavedUndoAddresses())->AddressAt(1);
    EXPECT_EQ(kept.Item(), ListOf(document)->ComponentItemAt(index).Item().Record())
        << "the component's own generic address";
    EXPECT_EQ(kept.Part() & 0xFF000000u, 0x90000000u);
    document->Opened(0);
    CUndoBehavior* undo = UndoBehaviorOf(document);
    ASSERT_NE(undo, nullptr);
    ASSERT_EQ(undo->Undoers().size(), 1u);
    EXPECT_EQ(undo->Undoers()[0]->Kind(), kComponentRecordKind);
    EXPECT_EQ(undo->Undoers()[0]->ClusterHead(), At(document, index));
    EXPECT_EQ(At(document, index)->GetPropertyList(kListKeyGenericObjects), nullptr)
        << "the opening frees the address";
}

// The save drops the undo history first: a component whose deletion is still undoable then
// goes for good, and its object leaves the file with that save; one whose deletion was undone
// stays, and comes back whole with the file.
TEST_F(ComponentFileUndoTest, ADeletionUndoneStaysAndOneStillUndoableLeavesTheFileAtTheSave) {
    const int32_t undone = MakeIn(kNamedClassTag);
    const int32_t dropped = MakeIn(kNamedClassTag);
    List()->SetComponentName(undone, CStr(u"Back"));
    List()->SetComponentName(dropped, CStr(u"Gone"));
    Save(document);
    const uint32_t undoneId = ObjectId(document, undone), droppedId = ObjectId(document, dropped);
    const int32_t before = FileObjects();
    CUndoBehavior* undo = UndoBehaviorOf(document);
    ASSERT_NE(undo, nullptr);

    DeleteUnderUndo(document, At(document, undone));
    ASSERT_TRUE(Hidden(undone));
    undo->Undo();
    ASSERT_FALSE(Hidden(undone));
    DeleteUnderUndo(document, At(document, dropped));
    ASSERT_TRUE(Hidden(dropped));
    EXPECT_TRUE(InFile(droppedId)) << "the record can still bring it back";
    Save(document);
    EXPECT_EQ(At(document, dropped), nullptr);
    EXPECT_FALSE(InFile(droppedId));
    EXPECT_TRUE(InFile(undoneId));
    EXPECT_EQ(FileObjects(), before - 1);
    const int32_t uses = Uses(document, undone);

    document = Reopen();
    ASSERT_NE(document, nullptr);
    document->Opened(0);
    EXPECT_FALSE(InFile(droppedId));
    EXPECT_FALSE(ListOf(document)->ComponentValid(dropped));
    EXPECT_EQ(ListOf(document)->LookupByName(CStr(u"Gone")), 0);
    ASSERT_NE(At(document, undone), nullptr);
    EXPECT_FALSE(Hidden(undone));
    EXPECT_EQ(Uses(document, undone), uses);
    EXPECT_EQ(ListOf(document)->LookupByName(CStr(u"Back")), undone);
}

} // namespace component_file_test
