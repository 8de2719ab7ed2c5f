// Making, naming and finding components in a document's component list: the flags of new
// components, the refusals of CreateComponent and what they leave, default names, LookupByName
// with hidden components and case, and the flag words' change notices.
#include "components/component_list/component_list.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/ind_list.h"
#include "core/lists/var_item_list.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "core/streams/file_stream.h"
#include "core/strings/str.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "storage/item_containers/bento_container.h"
#include "storage/container/cm_api.h"
#include "storage/documents/mivo_document.h"
#include "storage/tests/documents/quiet_document_windows.h"

#include "core/strings/str_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <string>
#include <utility>
#include <vector>

namespace component_list_test {

// Creates components in a document stored in a temporary Bento file and watches what the component
// list, its subsets and the inventory make of them. Two component classes carry most cases: one
// can be built through the constructor registry, the other is known to the class list but has no
// maker, so its creation fails halfway. The fixture opens nothing by itself; a test calls
// NewDocument, works with 1-based entry numbers from Make, and Close takes everything down.
// Counters, the class's last default value and the service callbacks are global, so they are reset
// by SetUp or restored by the test that changes them.
constexpr char kListFileType[] = "C#+D";
constexpr uint32_t kListDocClusterType = 0x6D042;
constexpr uint32_t kMadeClassTag = 0x7E61842;       // made through the constructor registry
constexpr uint32_t kUnmakeableClassTag = 0x7E62842; // a component class nobody can make

// Counts the default names handed out, not the components made: unnamed components and failed
// creations leave it alone.
int gMadeCount = 0;
// Compared before and after a failed creation to see whether a component was built and let go
// again.
int gDestroyedCount = 0;

// A component kind made through the constructor registry; its default name counts up.
class CMadeComponent : public CMivoComponent {
public:
    static TClass sClass;
    // Gives the class both ways into being: Make for new components and Stored for those read from
    // a file. The maker's two parameters are entered in the order in which Make takes them, home
    // first and then the entry number.
    static void RegisterClass() {
        const int32_t maker = RegisterMaker(sClass.tag, &Make);
        gConstructorList->AddParameter(maker, kParamComponentHeadSlot, kTypeObjectPtr, 0, 4, 0);
        gConstructorList->AddParameter(maker, kParamComponentEntry, kTypeComponentEntry, 0, 4, 0);
        gClassList->RegisterClass(&sClass, 0, sizeof(CMadeComponent), &Stored);
    }
    TClass* Class() const override { return &sClass; }
    CMadeComponent(const CObject* owner, int32_t index)
        : CMivoComponent(owner, nullptr, 0, index) {}
    CMadeComponent(const RItem& item, TClassInstanceSize size) : CMivoComponent(item, size) {}
    ~CMadeComponent() override { ++gDestroyedCount; }
    // The type's default value is taken from the properties; the rest applied as usual.
    void Initialize(const TValue* value, bool* done, const TValue* properties, bool apply,
                    TMessage* message) override {
        // Cleared at the start, so -1 after a creation means that the component last initialised
        // was given no default value.
        sDefaultValue = -1;
        // The record type is checked before the cast. A plain value such as an Int32 of 5 skips
        // the block and goes on to the base, which refuses it.
        if (properties && properties->RecordType() != 0) {
            const auto* record = static_cast<const TRecord*>(properties);
            TempRef<TValue> given(record->LookupElement(kElemComponentDefaultValue));
            if (given) {
                sDefaultValue = static_cast<int32_t>(given->payload);
                TRecord rest;
                // The zero ends the list of elements to leave out.
                const uint32_t leftOut[] = {kElemComponentDefaultValue, 0};
                // The base gets a copy without the default value, and the caller's record, which
                // is const here, stays whole.
                record->Clone(&rest, leftOut);
                CMivoComponent::Initialize(value, done, &rest, apply, message);
                return;
            }
        }
        CMivoComponent::Initialize(value, done, properties, apply, message);
    }
    // One value for the whole class, so it tells about the latest component and no other.
    static inline int32_t sDefaultValue = -1;
    // Counts up before building the text, so the first component of a test is "Made 1". A new
    // string is handed to the caller.
    CStr* CreateDefaultName() override {
        const std::string name = "Made " + std::to_string(++gMadeCount);
        return new CStr(name.c_str());
    }
    // The registry passes its arguments as plain machine words; they are turned back into the
    // owning object and a 32-bit entry number.
    static CObject* Make(uintptr_t home, uintptr_t index) {
        return new CMadeComponent(reinterpret_cast<CObject*>(home), static_cast<int32_t>(index));
    }
    static CObject* Stored(const RItem& item, TClassInstanceSize size) {
        return new CMadeComponent(item, size);
    }
};
TClass CMadeComponent::sClass(kMadeClassTag, kCMivoComponentClassTag, 1,
                              &CMadeComponent::RegisterClass);

// Known to the class list as a component class but without a maker. It passes the class check in
// CreateComponent and fails later, once an entry has been reserved.
class CUnmakeableComponent : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass() {
        gClassList->RegisterClass(&sClass, 0, sizeof(CUnmakeableComponent), nullptr);
    }
    TClass* Class() const override { return &sClass; }
    CStr* CreateDefaultName() override { return nullptr; }
};
TClass CUnmakeableComponent::sClass(kUnmakeableClassTag, kCMivoComponentClassTag, 1,
                                    &CUnmakeableComponent::RegisterClass);

// Holds one document at a time, in a file of the temporary folder. The pointers its helpers answer
// are borrowed from the document or its container.
class ComponentListTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        gMadeCount = 0;
        gDestroyedCount = 0;
    }
    // The document is closed while the kernel set up by the base still stands.
    void TearDown() override {
        Close();
        KernelTest::TearDown();
    }
    std::string Path() const { return folder.path + "/components.vld"; }
    // Builds up from the outside in: stream, container, cluster, document as cluster head, root
    // item. Initialize comes last, when the document has its place in the file, and the pointer
    // returned is held by the cluster.
    CMivoDocument* NewDocument() {
        TempRef<TStream> stream;
        stream.Attach(TFilePath(Path()).Create(kPermReadWriteExclusive));
        container = new CBentoContainer(nullptr, kListFileType);
        container->OpenNew(stream.Get());
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, kListDocClusterType, 1);
        auto* document = new CMivoDocument(placeholder, true);
        cluster.SetClusterHead(document, &placeholder);
        // Gives up the creating reference; from here the cluster holds the document.
        document->Release();
        container->SetRootItem(cluster.Item().Record());
        document->Initialize(nullptr, nullptr);
        return document;
    }
    // Can be called twice, or in a test that opened nothing: without a container it returns at
    // once, and the last line puts it back into that state.
    void Close() {
        if (!container) return;
        // An emptied cluster item is not asked for its head, and a cluster without a head is
        // passed over.
        if (CObject* head = cluster.Item().IsEmpty() ? nullptr : cluster.ClusterHead()) {
            // Holds the document for the length of CloseDocument, so it cannot go away inside its
            // own method.
            head->AddRef();
            static_cast<CMivoDocument*>(head)->CloseDocument();
            head->Release();
        }
        // The reference into the container is given up before the container is closed and
        // released.
        cluster = RClusterItem();
        container->Close();
        container->Release();
        container = nullptr;
    }
    static CComponentList* List(CMivoDocument* document) {
        return static_cast<CComponentList*>(document->ComponentList());
    }
    // A new component of the made kind; answers its entry.
    static int32_t Make(CMivoDocument* document, uint16_t flags = 0) {
        CComponentList* list = List(document);
        RClusterItem item =
            list->CreateComponent(document, kMadeClassTag, flags, nullptr, nullptr, nullptr);
        // CreateComponent answers the cluster, so the entry number is looked up from it. The tests
        // take numbers above 0 as valid.
        return list->IndexOfItem(item);
    }
    // The component in an entry, without a reference for the caller.
    static CMivoComponent* At(CMivoDocument* document, int32_t index) {
        return static_cast<CMivoComponent*>(List(document)->ComponentObjectAt(index));
    }
    static std::string Name(CComponentList* list, int32_t index) {
        CStr name;
        return list->GetComponentName(index, &name)->ToUTF8();
    }

    // The objects of the file (clusters among them).
    int32_t ItemObjects() const {
        // Walks the objects of the container from the null start until null comes back. Equal
        // totals before and after a failed creation show that no cluster was left in the file.
        int32_t n = 0;
        CMContainer bento = container->BentoContainer();
        for (CMObject o = CMNextObject(bento, nullptr); o; o = CMNextObject(bento, o))
            ++n;
        return n;
    }

    TEnglishProgramResources english;
    TestChild::TTempFolder folder;
    CBentoContainer* container = nullptr;
    RClusterItem cluster;
};

TEST_F(ComponentListTest, NewComponentsGetAutoDeleteUnlessFixed) {
    CMivoDocument* document = NewDocument();
    ASSERT_NE(List(document), nullptr);
    struct Case {
        uint16_t flags;
        uint16_t expected;
    };
    // Auto-delete is added unless the caller asks for a fixed component, and the other flags pass
    // through. Openable becomes openable with auto-delete, while fixed and unnamed stays exactly
    // that.
    for (const Case& c : {Case{0, kCompAutoDelete}, Case{kCompFixed, kCompFixed},
                          Case{kCompOpenable, kCompOpenable | kCompAutoDelete},
                          Case{kCompFixed | kCompUnnamed, kCompFixed | kCompUnnamed}}) {
        const int32_t index = Make(document, c.flags);
        ASSERT_GT(index, 0);
        CMivoComponent* component = At(document, index);
        ASSERT_NE(component, nullptr);
        EXPECT_EQ(component->ComponentFlags(), c.expected) << c.flags;
        // The flags live in the component and in its list entry, and both have to agree after
        // creation.
        EXPECT_EQ(List(document)->ComponentFlags(index), c.expected) << c.flags;
        EXPECT_EQ(component->ComponentIndex(), index);
        EXPECT_FALSE(component->Initializing());
        // Without auto-delete it holds a stored reference of its own beside the list's.
        const int32_t uses =
            List(document)->ComponentItemAt(index).Item().Record()->StoredUseCount();
        EXPECT_EQ(uses, (c.expected & kCompAutoDelete) ? 1 : 2) << c.flags;
    }
}

// A component type of the made kind whose class data give a default value.
constexpr int32_t kMadeType = 3;
constexpr int32_t kMadeDefault = 77;
// Answers 0 for a class outside the types, and 3 for the made class.
int32_t MadeTypeOf(uint32_t classTag) {
    return classTag == kMadeClassTag ? kMadeType : 0;
}
// Returns false for a foreign type and leaves data unwritten.
bool MadeClassData(int32_t type, TComponentClassData* data) {
    if (type != kMadeType) return false;
    data->classTag = kMadeClassTag;
    // The default value goes through an optional pointer, which a caller interested in the class
    // tag alone may leave null.
    if (data->defaultValue)
        *data->defaultValue = TValue(kTypeInt32, static_cast<uintptr_t>(kMadeDefault));
    return true;
}

std::vector<CMivoComponent*> gToldNew;
bool gFailTelling = false;
// Notes the component before throwing, so a refusal is recorded too. The pointers are kept without
// references and only compared.
void NoteNewComponent(CMivoComponent* component) {
    gToldNew.push_back(component);
    if (gFailTelling) ThrowError(kStatusPropertyRefused);
}

// Checks two ways of naming the kind, by type number and by class tag value, with and without a
// properties record. That makes four creations, and the type's 77 must arrive in all of them.
TEST_F(ComponentListTest, ATypesDefaultValueComesWithThePropertiesAndTheServiceIsTold) {
    CMivoDocument* document = NewDocument();
    CComponentList* list = List(document);
    // Both calls replace global hooks and hand back the former ones, which are put in place again
    // at the end so that later tests do not run through these.
    const TComponentTypeCalls before = SetComponentTypeCalls({&MadeTypeOf, &MadeClassData});
    const TNewComponentListener listener = SetNewComponentListener(&NoteNewComponent);
    gToldNew.clear();
    const TValue byType(kTypeComponentTypeNumber, static_cast<uintptr_t>(kMadeType));
    const TValue byClass(kTypeTag, static_cast<uintptr_t>(kMadeClassTag));
    TRecord properties(kTypeRecord, 1);
    for (const TValue* kind : {&byType, &byClass}) {
        for (const TValue* given :
             {static_cast<const TValue*>(nullptr), static_cast<const TValue*>(&properties)}) {
            const RClusterItem item =
                list->CreateComponent(document, *kind, 0, nullptr, given, nullptr);
            EXPECT_EQ(CMadeComponent::sDefaultValue, kMadeDefault);
            ASSERT_FALSE(gToldNew.empty());
            EXPECT_EQ(gToldNew.back(), item.ClusterHead()) << "told once initialised";
        }
    }
    EXPECT_EQ(gToldNew.size(), 4u);
    // Made by its class alone, outside the types, it gets no default value.
    Make(document);
    // The reset to -1 in Initialize makes this meaningful: the 77 from the round before does not
    // linger. The listener is told all the same, hence five notes.
    EXPECT_EQ(CMadeComponent::sDefaultValue, -1);
    EXPECT_EQ(gToldNew.size(), 5u);
    SetNewComponentListener(listener);
    SetComponentTypeCalls(before);
}

TEST_F(ComponentListTest, AFailedCreationPutsTheClustersBack) {
    CMivoDocument* document = NewDocument();
    CComponentList* list = List(document);
    // One component is made first, so the object count below is taken from a list already in use.
    // The last lines then expect one more object for one more component.
    Make(document);
    const int32_t objects = ItemObjects();
    const TNewComponentListener listener = SetNewComponentListener(&NoteNewComponent);
    const TValue notARecord(kTypeInt32, static_cast<uintptr_t>(5));
    TRecord refused(kTypeRecord, 1);
    refused.SetElement(0x7E61F1A, const_cast<TValue*>(&notARecord), true); // no such property
    struct Case {
        const char* what;
        uint32_t classTag;
        const TValue* properties;
        bool failTelling;
        int32_t status;
        int destroyed; // components made and let go
    };
    // The last column separates early from late failures. Without a maker nothing is built, so 0
    // is destroyed; in the other cases the component exists by the time of the failure and must go
    // again.
    const Case cases[] = {
        {"no constructor", kUnmakeableClassTag, nullptr, false, kStatusNoComponentMaker, 0},
        {"properties no record", kMadeClassTag, &notARecord, false, kStatusPropertiesNotRecord, 1},
        {"properties refused", kMadeClassTag, &refused, false, kStatusPropertyRefused, 1},
        {"the service refuses", kMadeClassTag, nullptr, true, kStatusPropertyRefused, 1},
    };
    for (const Case& c : cases) {
        // Switched per case, because the listener stays installed throughout and should throw in
        // the last one alone.
        gFailTelling = c.failTelling;
        const int destroyed = gDestroyedCount;
        SCOPED_TRACE(c.what);
        EXPECT_ERROR_STATUS(
            list->CreateComponent(document, c.classTag, 0, nullptr, c.properties, nullptr),
            c.status);
        EXPECT_EQ(ItemObjects(), objects) << c.what;
        EXPECT_EQ(gDestroyedCount - destroyed, c.destroyed) << c.what;
        // The failed creation leaves its entry at the end of the list, so Count() names it, but
        // the entry holds no component.
        EXPECT_FALSE(list->ComponentValid(list->Count())) << c.what;
    }
    // Switched off before the next Make, which would otherwise fail in the listener.
    gFailTelling = false;
    SetNewComponentListener(listener);
    // Sound again afterwards, in one more object.
    EXPECT_TRUE(list->ComponentValid(Make(document)));
    EXPECT_EQ(ItemObjects(), objects + 1);
}

TEST_F(ComponentListTest, DefaultNamesComeFromTheComponent) {
    CMivoDocument* document = NewDocument();
    CComponentList* list = List(document);
    const int32_t first = Make(document);
    const int32_t second = Make(document);
    EXPECT_EQ(Name(list, first), "Made 1");
    EXPECT_EQ(Name(list, second), "Made 2");
    const int32_t unnamed = Make(document, kCompUnnamed);
    EXPECT_EQ(Name(list, unnamed), "") << "an unnamed component is not asked";
    // Three components but two names: the counter shows that the unnamed one was not asked, where
    // an empty name alone would leave that open.
    EXPECT_EQ(gMadeCount, 2);
}

// Separates refusals by the class check, which come before an entry is reserved, from later
// failures, which leave one invalid entry behind. Neither may leave a change notice.
TEST_F(ComponentListTest, RefusalsLeaveOnlyAnInvalidEntry) {
    CMivoDocument* document = NewDocument();
    CComponentList* list = List(document);
    Make(document);
    const int32_t count = list->Count();
    auto* watcher = new CObject(nullptr);
    list->AddObserver(watcher);
    // Suspended, the notices are collected and not delivered, so LastNotification can be compared
    // with the mark taken next.
    list->SuspendNotifications();
    TListChangeInfo* before = list->LastNotification();

    // The component list has a valid class tag, but its class is no component class, so the check
    // looks beyond whether the class exists.
    EXPECT_ERROR_STATUS(
        list->CreateComponent(document, kCComponentListClassTag, 0, nullptr, nullptr, nullptr),
        kStatusNotAComponentClass);
    EXPECT_ERROR_STATUS(list->CreateComponent(document, 0x7E6F842, 0, nullptr, nullptr, nullptr),
                        kStatusNotAComponentClass); // an unknown class
    EXPECT_EQ(list->Count(), count) << "refused before any entry is made";

    EXPECT_ERROR_STATUS(
        list->CreateComponent(document, kUnmakeableClassTag, 0, nullptr, nullptr, nullptr),
        kStatusNoComponentMaker);
    ASSERT_EQ(list->Count(), count + 1);
    EXPECT_FALSE(list->ComponentValid(count + 1)) << "the reserved entry holds no item";
    EXPECT_EQ(list->LastNotification(), before) << "the notices are dropped";

    const TValue notARecord(kTypeInt32, static_cast<uintptr_t>(5));
    const int32_t made = gMadeCount;
    EXPECT_ERROR_STATUS(
        list->CreateComponent(document, kMadeClassTag, 0, nullptr, &notARecord, nullptr),
        kStatusPropertiesNotRecord);
    // Two failures, two invalid entries: a reserved entry is not used again by the next failed
    // creation.
    ASSERT_EQ(list->Count(), count + 2);
    EXPECT_FALSE(list->ComponentValid(count + 2));
    // The default name is asked for after initialisation has succeeded, so a failure there uses up
    // no number.
    EXPECT_EQ(gMadeCount, made) << "no default name for a failed component";
    EXPECT_EQ(list->LastNotification(), before);
    list->ResumeNotifications();
    list->RemoveObserver(watcher);
    watcher->Release();

    // The list goes on working after the failures.
    const int32_t next = Make(document);
    EXPECT_TRUE(list->ComponentValid(next));
}

// ValidComponentFlags must agree with ComponentValid and ComponentFlags for good entries, and
// leave the caller's word untouched for reserved, removed and out-of-range ones.
TEST_F(ComponentListTest, AValidEntrysFlagsComeInOneLookUpAndAnyOtherLeavesThemAlone) {
    CMivoDocument* document = NewDocument();
    CComponentList* list = List(document);
    const int32_t plain = Make(document);
    const int32_t hidden = Make(document);
    list->SetComponentFlags(hidden,
                            static_cast<uint16_t>(list->ComponentFlags(hidden) | kCompHidden));
    const int32_t flagged = Make(document);
    list->SetComponentFlags(flagged, static_cast<uint16_t>(list->ComponentFlags(flagged) | 0x20));
    // A creation that fails after the reservation is how the test gets an entry without a
    // component.
    EXPECT_ERROR_STATUS(
        list->CreateComponent(document, kUnmakeableClassTag, 0, nullptr, nullptr, nullptr),
        kStatusNoComponentMaker);
    const int32_t reserved = list->Count();
    const int32_t removed = Make(document);
    // The component is deleted first and its list entry removed in a second step.
    ASSERT_TRUE(At(document, removed)->DeleteComp(nullptr, 0));
    list->RemoveComponent(removed);
    const struct {
        const char* what;
        int32_t index;
    } cases[] = {{"plain", plain},     {"hidden", hidden},
                 {"flagged", flagged}, {"reserved", reserved},
                 {"removed", removed}, {"zero", 0},
                 {"negative", -1},     {"past the end", list->Count() + 1}};
    for (const auto& c : cases) {
        // A value no entry here carries, so an untouched word can be told from one that was
        // written as 0.
        constexpr uint16_t kUntouched = 0xBEEF;
        uint16_t flags = kUntouched;
        const bool valid = list->ValidComponentFlags(c.index, &flags);
        EXPECT_EQ(valid, list->ComponentValid(c.index)) << c.what;
        EXPECT_EQ(flags, valid ? list->ComponentFlags(c.index) : kUntouched) << c.what;
    }
    // Guards against two look-ups that agree on wrong flags: the marks set above must really be
    // there.
    uint16_t flags = 0;
    ASSERT_TRUE(list->ValidComponentFlags(hidden, &flags));
    EXPECT_TRUE(flags & kCompHidden);
    ASSERT_TRUE(list->ValidComponentFlags(flagged, &flags));
    EXPECT_EQ(flags & 0x20, 0x20);
}

TEST_F(ComponentListTest, BlankNamesAreRefused) {
    CMivoDocument* document = NewDocument();
    CComponentList* list = List(document);
    const int32_t index = Make(document);
    // Covers a text with no characters and texts of nothing but spaces or tabs. The refusal must
    // leave the former name in place, as the next check shows.
    for (const char16_t* blank : {u"", u" ", u"\t  "})
        EXPECT_ERROR_STATUS(list->SetComponentName(index, CStr(blank)), kStatusComponentNameEmpty);
    EXPECT_EQ(Name(list, index), "Made 1");
    list->SetComponentName(index, CStr(u"Sales"));
    EXPECT_EQ(Name(list, index), "Sales");
    EXPECT_EQ(list->LookupByName(CStr(u"Sales")), index);
    // 0 stands for no match, since entries are numbered from 1.
    EXPECT_EQ(list->LookupByName(CStr(u"Made 1")), 0) << "the old name is gone";
}

// Records which windows were told of which renamed component.
class TRenameRecorder : public TQuietDocumentWindows {
public:
    // Keeps the bare pointers; they are compared while the test still holds the windows and the
    // document.
    void ComponentRenamed(CObject* window, CObject* component) override {
        told.emplace_back(window, component);
    }
    std::vector<std::pair<CObject*, CObject*>> told;
};

TEST_F(ComponentListTest, ARenameTellsEveryWindowOfTheDocument) {
    CMivoDocument* document = NewDocument();
    CComponentList* list = List(document);
    const int32_t index = Make(document);
    TRenameRecorder recorder;
    // The document keeps no order among its windows that a caller could count on; the
    // higher address is opened first so that an order by opening or by address is not assumed.
    TempRef<CObject> low(new CObject), high(new CObject);
    // std::less orders unrelated pointers on every platform, which the built-in comparison does
    // not promise.
    if (std::less<CObject*>()(high.Get(), low.Get())) std::swap(low, high);
    document->SetWindow(high.Get(), true);
    document->SetWindow(low.Get(), true);
    list->SetComponentName(index, CStr(u"Zebra"));
    // Sent while both windows are open, so a notice for the refused name would show up as extra
    // pairs.
    EXPECT_ERROR_STATUS(list->SetComponentName(index, CStr(u" ")), kStatusComponentNameEmpty);
    // The windows are taken from the document before the temporary references let them go.
    document->SetWindow(high.Get(), false);
    document->SetWindow(low.Get(), false);
    CObject* component = At(document, index);
    std::vector<std::pair<CObject*, CObject*>> expected{{high.Get(), component},
                                                        {low.Get(), component}};
    // Both sides are sorted, so the comparison sees which pairs came and how often, but not in
    // what order.
    std::sort(expected.begin(), expected.end());
    std::sort(recorder.told.begin(), recorder.told.end());
    EXPECT_EQ(recorder.told, expected) << "each window once, a refused name tells none";
}

TEST_F(ComponentListTest, EveryRowOfTheComponentsFolderHasATitle) {
    CMivoDocument* document = NewDocument();
    TempRef<CIndList> inventory(document->CreateCompListForInventory());
    ASSERT_NE(inventory.Get(), nullptr);
    // Row 1 of the inventory is the components folder; its row number is passed as the parameter
    // of the property.
    const TValue folder(kTypeIndex, uintptr_t{1});
    TValue below;
    ASSERT_EQ(inventory->GetProperty(0x7D18A, &below, &folder, false), 0);
    // The object taken out of the value comes with a reference, which the holder gives back at the
    // end of the scope.
    TSafeObjPtr held(below.AcquireObject(kCIndListClassTag));
    auto* rows = static_cast<CIndList*>(held.Get());
    ASSERT_NE(rows, nullptr);
    ASSERT_GE(rows->Count(), 3) << "the document's shared lists";
    for (int32_t i = 1; i <= rows->Count(); ++i) {
        const TValue row(kTypeIndex, static_cast<uintptr_t>(i));
        TValue title;
        // Row properties are judged by sign here: zero and positive answers count as success.
        EXPECT_GE(rows->GetProperty(0x6A03A, &title, &row, false), 0) << "row " << i;
        TSafeObjPtr text(title.AcquireStr());
        EXPECT_TRUE(text.Get() && !static_cast<CStr*>(text.Get())->IsEmpty())
            << "row " << i << " (entry " << std::hex << rows->At(i) << ")";
    }
}

TEST_F(ComponentListTest, LookupPrefersExactThenCaseAndSkipsHidden) {
    CMivoDocument* document = NewDocument();
    CComponentList* list = List(document);
    const int32_t lower = Make(document);
    const int32_t upper = Make(document);
    const int32_t hidden = Make(document);
    list->SetComponentName(lower, CStr(u"chart"));
    list->SetComponentName(upper, CStr(u"Chart"));
    list->SetComponentName(hidden, CStr(u"Secret"));
    list->SetComponentFlags(hidden, list->ComponentFlags(hidden) | kCompHidden);
    EXPECT_EQ(list->LookupByName(CStr(u"chart")), lower);
    EXPECT_EQ(list->LookupByName(CStr(u"Chart")), upper);
    // Neither name matches exactly, so case is ignored, and "chart" wins because it has the lower
    // entry number.
    EXPECT_EQ(list->LookupByName(CStr(u"CHART")), lower) << "case aside, the first";
    EXPECT_EQ(list->LookupByName(CStr(u"Secret")), 0) << "only a hidden one carries it";
    EXPECT_EQ(list->LookupByName(CStr(u"none")), 0);
    // A hidden exact match does not hide a visible one that differs in case.
    list->SetComponentFlags(upper, list->ComponentFlags(upper) | kCompHidden);
    // The exact match "Chart" is hidden now and drops out altogether, which leaves "chart" as the
    // match without regard to case.
    EXPECT_EQ(list->LookupByName(CStr(u"Chart")), lower);
}

// Both flag words are written back unchanged and must leave the last notice as it was. The write
// with 0x20 added then proves that a notice would have been seen.
TEST_F(ComponentListTest, TheSameFlagWordSendsNoNotice) {
    CMivoDocument* document = NewDocument();
    CComponentList* list = List(document);
    const int32_t index = Make(document);
    auto* watcher = new CObject(nullptr);
    list->AddObserver(watcher); // notices are collected only for a list that is watched
    list->SuspendNotifications();
    // The mark to compare with: as long as the same pointer comes back, no notice was added.
    TListChangeInfo* before = list->LastNotification();
    list->SetComponentFlags(index, list->ComponentFlags(index));
    list->SetComponentFlags2(index, list->ComponentFlags2(index));
    EXPECT_EQ(list->LastNotification(), before);
    list->SetComponentFlags(index, static_cast<uint16_t>(list->ComponentFlags(index) | 0x20));
    TListChangeInfo* changed = list->LastNotification();
    ASSERT_NE(changed, before);
    EXPECT_EQ(changed->index, index);
    list->ClearNotifications(before);
    list->ResumeNotifications();
    list->RemoveObserver(watcher);
    watcher->Release();
    EXPECT_EQ(list->ComponentFlags(index), kCompAutoDelete | 0x20);
}

// Answers -1 for a component without a stored item, which no real count can be confused with.
int32_t UseCount(CMivoComponent* component) {
    Sorvex::IItemRecord* item = component->ClusterItem();
    return item ? item->StoredUseCount() : -1;
}

// Auto-delete and a stored reference of the component's own exclude each other. Switching off adds
// one use and switching on takes it back, so a round trip ends at the count it began with.
TEST_F(ComponentListTest, AutoDeleteAndTheStoredReference) {
    CMivoDocument* document = NewDocument();
    CComponentList* list = List(document);
    const int32_t index = Make(document);
    CMivoComponent* component = At(document, index);
    ASSERT_NE(component->ClusterItem(), nullptr);
    const int32_t count = UseCount(component);
    // The answer tells a change from none: 0 when the state was right already, kStatusChangeDone
    // when it was switched.
    EXPECT_EQ(component->SetAutoDelete(true), 0) << "already on";
    EXPECT_EQ(UseCount(component), count);
    EXPECT_EQ(component->SetAutoDelete(false), kStatusChangeDone);
    EXPECT_EQ(UseCount(component), count + 1) << "a reference of its own";
    EXPECT_EQ(list->ComponentFlags(index), 0) << "the list follows";
    EXPECT_EQ(component->SetAutoDelete(false), 0);
    EXPECT_EQ(UseCount(component), count + 1);
    EXPECT_EQ(component->SetAutoDelete(true), kStatusChangeDone);
    EXPECT_EQ(UseCount(component), count);
    EXPECT_EQ(list->ComponentFlags(index), kCompAutoDelete);

    CMivoComponent* fixed = At(document, Make(document, kCompFixed));
    // A fixed component may not be deleted along with its containers, so the request is refused
    // and its flags stay.
    EXPECT_EQ(fixed->SetAutoDelete(true), kStatusPropertyRefused);
    EXPECT_EQ(fixed->ComponentFlags(), kCompFixed);
}

// A repeated show or hide must write nothing, which is read from the last notice. Hiding also
// takes the component out of LookupByName, and showing brings it back.
TEST_F(ComponentListTest, HidingAndShowing) {
    CMivoDocument* document = NewDocument();
    CComponentList* list = List(document);
    const int32_t index = Make(document);
    list->SetComponentName(index, CStr(u"Plan"));
    CMivoComponent* component = At(document, index);
    auto* watcher = new CObject(nullptr);
    list->AddObserver(watcher);
    list->SuspendNotifications();
    TListChangeInfo* before = list->LastNotification();
    component->ShowHide(true);
    EXPECT_EQ(list->LastNotification(), before) << "shown already: no flags written";

    component->ShowHide(false);
    EXPECT_EQ(component->ComponentFlags(), kCompAutoDelete | kCompHidden);
    EXPECT_EQ(list->ComponentFlags(index), kCompAutoDelete | kCompHidden);
    EXPECT_EQ(list->LookupByName(CStr(u"Plan")), 0);
    TListChangeInfo* hidden = list->LastNotification();
    EXPECT_NE(hidden, before);
    component->ShowHide(false);
    EXPECT_EQ(list->LastNotification(), hidden) << "hidden already: no flags written";
    list->ClearNotifications(before);
    list->ResumeNotifications();
    list->RemoveObserver(watcher);
    watcher->Release();

    // Nothing re-installs it: it loses auto-delete and holds a reference of its own.
    const int32_t count = UseCount(component);
    component->ShowHide(true);
    EXPECT_EQ(component->ComponentFlags(), 0);
    EXPECT_EQ(list->ComponentFlags(index), 0);
    EXPECT_EQ(UseCount(component), count + 1);
    EXPECT_EQ(list->LookupByName(CStr(u"Plan")), index);
}

TEST_F(ComponentListTest, TheLastContainerGoingHidesAnAutoDeleteComponent) {
    CMivoDocument* document = NewDocument();
    CComponentList* list = List(document);
    const int32_t index = Make(document);
    CMivoComponent* component = At(document, index);
    component->ClusterItem()->ChangeUseCount(true); // as a placing tenant holds one
    // The first call hides the component and keeps auto-delete. The second one, made on a hidden
    // component, takes the hidden mark away again and leaves auto-delete as the only flag.
    component->LastContainerGone();
    EXPECT_EQ(list->ComponentFlags(index), kCompAutoDelete | kCompHidden);
    // Hidden already (a hide for undo): the hidden mark goes instead.
    component->LastContainerGone();
    EXPECT_EQ(component->ComponentFlags(), kCompAutoDelete);
    // Balances the use added above, so the component is closed with the count it was made with.
    component->ClusterItem()->ChangeUseCount(false);

    CMivoComponent* kept = At(document, Make(document, kCompFixed));
    kept->LastContainerGone();
    EXPECT_EQ(kept->ComponentFlags(), kCompFixed) << "no auto-delete: stays shown";
}

TEST_F(ComponentListTest, DeletingWithoutUndoDeletesTheCluster) {
    CMivoDocument* document = NewDocument();
    CComponentList* list = List(document);
    const int32_t index = Make(document);
    CMivoComponent* component = At(document, index);
    EXPECT_EQ(component->MakeUndoer(nullptr, kCmdDeleteComponent, false, 0), nullptr)
        << "no undo here";
    // No reference is held here, so the component pointer must not be used after this call; what
    // follows goes by entry number.
    EXPECT_TRUE(component->DeleteComp(nullptr, 0));
    EXPECT_EQ(gDestroyedCount, 1) << "the cluster and its head are gone";
    // DeleteComp took the cluster; the list's entry is removed by a call of its own.
    list->RemoveComponent(index);
    EXPECT_FALSE(list->ComponentValid(index));
}

// Notes the change notices that reach it.
class CListingWatcher : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        // The optional parameter makes the handler receive the change's tag as its second
        // argument, where OnChanged picks it up.
        const int32_t p = RegisterMethod(&sClass, kMsgChanged, &OnChanged);
        AddParameter(&sClass, p, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
    }
    TClass* Class() const override { return &sClass; }
    CListingWatcher() : CObject(nullptr) {}
    static uintptr_t OnChanged(CObject* self, uintptr_t change) {
        static_cast<CListingWatcher*>(self)->changes.push_back(static_cast<uint32_t>(change));
        return 0;
    }
    // Collected in order of arrival; the tests clear it between steps to see one step's notices by
    // themselves.
    std::vector<uint32_t> changes;
};
TClass CListingWatcher::sClass(ClassId(0xF3661), kCObjectClassTag, 0,
                               &CListingWatcher::RegisterClass);

TEST_F(ComponentListTest, ListingOptionsTellTheFirstListedComponentAndReorderTheSubsets) {
    CMivoDocument* document = NewDocument();
    CComponentList* list = List(document);
    const int32_t first = Make(document);
    list->SetComponentName(first, CStr(u"Beta"));
    list->SetComponentName(Make(document), CStr(u"Alpha"));
    TempRef<CListingWatcher> watcher(new CListingWatcher);
    // Only the first component is watched, since it is the one expected to carry the notice for
    // the listing.
    At(document, first)->AddObserver(watcher.Get());
    TempRef<CIndList> subset(list->CreateSubset(document, 0, 0));
    // The option may change the order of the rows but not their number, so the count is kept for
    // comparison.
    const int32_t rowsBefore = subset->Count();
    const TValue on(kTypeBoolean, 1u);
    EXPECT_EQ(document->SetProperty(0x145129A, &on, nullptr), 0x3C028);
    EXPECT_NE(std::find(watcher->changes.begin(), watcher->changes.end(), 0x1048CAu),
              watcher->changes.end());
    EXPECT_EQ(subset->Count(), rowsBefore) << "in order again, with the same rows";
    // The third option takes the first's value before the second changes.
    watcher->changes.clear();
    EXPECT_EQ(document->SetProperty(0x14512AA, &on, nullptr), 0x3C028);
    TValue third;
    ASSERT_EQ(document->GetProperty(0x14512BA, &third, nullptr, false), 0);
    // The third option was never set here. It reads true because the first was on when the second
    // changed.
    EXPECT_TRUE(third.GetBoolean());
    EXPECT_FALSE(watcher->changes.empty());
    // The third alone changes no listing.
    watcher->changes.clear();
    const TValue off(kTypeBoolean, 0u);
    // An empty change list afterwards shows that the third option is stored without telling the
    // listed component.
    EXPECT_EQ(document->SetProperty(0x14512BA, &off, nullptr), 0x3C028);
    EXPECT_TRUE(watcher->changes.empty());
    // Taken off before the temporary reference releases the watcher, so the component does not go
    // on notifying it.
    At(document, first)->RemoveObserver(watcher.Get());
}

TEST_F(ComponentListTest, AClassSubsetOfTheUserInterfaceGivesNoRowStateOfItsOwn) {
    CMivoDocument* document = NewDocument();
    CComponentList* list = List(document);
    list->SetComponentName(Make(document), CStr(u"One"));
    TempRef<CIndList> plain(list->CreateSubset(document, kMadeClassTag, 0));
    // Same class and same rows as the plain subset; the flag alone makes the difference checked
    // below.
    TempRef<CIndList> scopes(list->CreateSubset(document, kMadeClassTag, kSubsetNoRowState));
    EXPECT_EQ(plain->Count(), 1);
    EXPECT_EQ(scopes->Count(), 1);
    TValue state;
    EXPECT_EQ(plain->GetProperty(0x10481A, &state, nullptr, false), 0);
    TValue none;
    // A negative status means that the subset itself gives no answer to the property which the
    // plain one answers with 0.
    EXPECT_LT(scopes->GetProperty(0x10481A, &none, nullptr, false), 0);
    // The rows answer as in any subset.
    const TValue row(kTypeIndex, 1u);
    TValue title;
    EXPECT_EQ(scopes->GetProperty(0x6A03A, &title, &row, false), 0);
}

TEST_F(ComponentListTest, TheNamesOfADocumentAreListedByTheComponentsThatDefineThem) {
    CMivoDocument* document = NewDocument();
    CComponentList* list = List(document);
    const int32_t naming = Make(document);
    list->SetComponentName(naming, CStr(u"Prices"));
    list->SetComponentName(Make(document), CStr(u"Notes"));
    auto* names = new CStrList(nullptr, 0, 0);
    // The key marks the string list as one of defined names; only the component called "Prices"
    // gets such a list.
    names->SetListKey(kPropListDefinedNames);
    At(document, naming)->AddPropertyList(names); // the component holds it now
    TValue out;
    ASSERT_EQ(document->GetProperty(0x14510EA, &out, nullptr, false), 0);
    TSafeObjPtr held(out.AcquireObject(kCStrListClassTag));
    auto* ways = static_cast<CStrList*>(held.Get());
    ASSERT_NE(ways, nullptr);
    ASSERT_EQ(ways->Count(), 2);
    // Of the two ways of listing, row 2 is the one by component, and its rows below are asked for
    // next.
    const TValue byComponent(kTypeIndex, 2u);
    TValue state;
    ASSERT_EQ(ways->GetProperty(0x10482A, &state, &byComponent, false), 0);
    EXPECT_EQ(state.GetInt16(), 1);
    TValue below;
    ASSERT_EQ(ways->GetProperty(0x7D18A, &below, &byComponent, false), 0);
    TSafeObjPtr rows(below.AcquireObject(kCIndListClassTag));
    ASSERT_NE(rows.Get(), nullptr);
    auto* components = static_cast<CIndList*>(rows.Get());
    ASSERT_EQ(components->Count(), 1) << "only the component with names";
    // The rows hold entry numbers of the component list, so they can be compared directly with
    // what Make answered.
    EXPECT_EQ(components->At(1), naming);
}

TEST_F(ComponentListTest, SubsetsPutFixedFirstAndLeaveHiddenOut) {
    CMivoDocument* document = NewDocument();
    CComponentList* list = List(document);
    list->SetComponentName(Make(document), CStr(u"Gamma"));
    list->SetComponentName(Make(document), CStr(u"alpha"));
    list->SetComponentName(Make(document), CStr(u"Beta"));
    const int32_t hidden = Make(document);
    list->SetComponentName(hidden, CStr(u"Aaa"));
    At(document, hidden)->ShowHide(false);
    // Made last and named "Zed", so neither creation order nor name could bring it to the front;
    // only being fixed does.
    list->SetComponentName(Make(document, kCompFixed), CStr(u"Zed"));
    // CreateSubset hands over a reference, which is released once the names have been read.
    CIndList* subset = list->CreateSubset(document, 0, 0);
    std::vector<std::string> order;
    for (int32_t i = 1; i <= subset->Count(); ++i) {
        const std::string name = Name(list, subset->At(i));
        if (!name.empty()) order.push_back(name); // the document's own lists carry no name
    }
    subset->Release();
    // The fixed one first, the hidden one left out, the others as the name list orders names
    // (not by their UTF-16 units, which would put "alpha" last).
    EXPECT_EQ(order, (std::vector<std::string>{"Zed", "alpha", "Beta", "Gamma"}));
}

// The inventory's list lives only while the document is open: a document that made it is
// stored as before.
TEST_F(ComponentListTest, ADocumentThatShowsItsInventoryIsStillStored) {
    CMivoDocument* document = NewDocument();
    Make(document);
    TempRef<CIndList> inventory(document->CreateCompListForInventory());
    ASSERT_NE(inventory.Get(), nullptr);
    int32_t status = 0;
    try {
        // Writes the document's whole cluster, so an object tied to the document that cannot be
        // stored would make this throw.
        gClassList->FlattenCluster(&cluster);
    } catch (CException* e) {
        // Turns an exception into a failed expectation with its message, and the exception object
        // is released here.
        status = -1;
        e->Release();
    }
    EXPECT_EQ(status, 0) << "the document's cluster is written";
}

// The inventory's list: the components folder first, the document's components after it in the
// inventory's order; the folder row answers its title, its token and its expansion, which the
// document keeps; the list follows components made and removed.
TEST_F(ComponentListTest, TheInventoryListsTheComponentsBelowTheFolder) {
    CMivoDocument* document = NewDocument();
    CComponentList* list = List(document);
    list->SetComponentName(Make(document), CStr(u"Gamma"));
    list->SetComponentName(Make(document), CStr(u"alpha"));
    TempRef<CIndList> inventory(document->CreateCompListForInventory());
    ASSERT_NE(inventory.Get(), nullptr);
    {
        // The second request must answer the same object. Its extra reference goes at the end of
        // the block, while the inventory stays with the document.
        TempRef<CIndList> again(document->CreateCompListForInventory());
        EXPECT_EQ(again.Get(), inventory.Get()) << "made once and kept by the document";
    }
    // Starts at row 2 to pass over the folder, and drops empty names because the document's own
    // lists are rows too.
    const auto names = [&] {
        std::vector<std::string> order;
        for (int32_t i = 2; i <= inventory->Count(); ++i) {
            const std::string name = Name(list, inventory->At(i));
            if (!name.empty()) order.push_back(name);
        }
        return order;
    };
    ASSERT_GE(inventory->Count(), 1);
    // The folder is no component, so its row holds -1 where the others hold an entry number.
    EXPECT_EQ(inventory->At(1), -1) << "the folder first";
    EXPECT_EQ(names(), (std::vector<std::string>{"alpha", "Gamma"}));

    const TValue folder(kTypeIndex, uintptr_t{1});
    TValue title;
    ASSERT_EQ(inventory->GetProperty(0x7D01A, &title, &folder, false), 0);
    TSafeObjPtr text(title.AcquireStr());
    ASSERT_NE(text.Get(), nullptr);
    EXPECT_EQ(static_cast<CStr*>(text.Get())->ToUTF8(), "Components");
    TValue token;
    ASSERT_EQ(inventory->GetProperty(0x7D11A, &token, &folder, false), 0);
    // Checked before the casts below, which treat the value as a token.
    ASSERT_TRUE(TToken::IsToken(&token));
    EXPECT_EQ(static_cast<TToken*>(&token)->Object(), document);
    TValue* part = static_cast<TToken*>(&token)->PartCode();
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->payload, uintptr_t{0x17FE842});

    // The folder opens and closes through the tree's expansion and through the open message.
    const auto state = [&] {
        TValue info;
        EXPECT_EQ(inventory->GetProperty(0x10482A, &info, &folder, false), 0);
        return info.GetInt32();
    };
    EXPECT_EQ(state(), 1) << "closed";
    const TValue on(kTypeBoolean, 1);
    EXPECT_EQ(inventory->SetProperty(0x10483A, &on, &folder), 0);
    EXPECT_EQ(state(), 3) << "open";
    TValue kept;
    // The open state is also found in the document's own property, so it does not depend on the
    // list object.
    ASSERT_EQ(document->GetDocuPropertyOrDefault(0x14512CA, &kept), 0);
    EXPECT_TRUE(kept.GetBoolean());
    // The open message works as a switch: sent with the folder's token while the folder is open,
    // it closes it.
    EXPECT_EQ(document->OpenMsg(nullptr, &token), 0);
    EXPECT_EQ(state(), 1) << "closed again";

    // A new component comes in sorted after the folder; a removed one goes.
    const int32_t made = Make(document);
    // The row must end up where the name "Aaa" belongs, ahead of "alpha", although the component
    // was made last.
    list->SetComponentName(made, CStr(u"Aaa"));
    EXPECT_EQ(inventory->At(1), -1);
    EXPECT_EQ(names(), (std::vector<std::string>{"Aaa", "alpha", "Gamma"}));
    // A renamed one moves to its new place.
    list->SetComponentName(made, CStr(u"Zulu"));
    EXPECT_EQ(names(), (std::vector<std::string>{"alpha", "Gamma", "Zulu"}));
    // A name typed into a row renames the component, which moves to its place.
    {
        TempRef<CStr> typed(new CStr(u"Beta"));
        TValue name;
        name.Set(typed.Get(), kCStrClassTag);
        // With the folder in row 1, "alpha", "Gamma" and "Zulu" fill rows 2 to 4, so row 4 is the
        // one renamed.
        const TValue zuluRow(kTypeIndex, uintptr_t{4});
        EXPECT_GE(inventory->SetProperty(0x7D01A, &name, &zuluRow), 0);
        EXPECT_EQ(names(), (std::vector<std::string>{"alpha", "Beta", "Gamma"}));
    }
    // The renamed "Beta" leaves the inventory as soon as its list entry goes, with no separate
    // refresh.
    list->RemoveComponent(made);
    EXPECT_EQ(inventory->At(1), -1);
    EXPECT_EQ(names(), (std::vector<std::string>{"alpha", "Gamma"}));
}

} // namespace component_list_test

namespace component_list_test {

// Style-change notices reach the document's components in list order, each with a reference.
TEST_F(ComponentListTest, StyleNoticesReachEveryComponentOfTheDocument) {
    CMivoDocument* document = NewDocument();
    // The document's own lists are components of it as well.
    const int32_t before = document->StyleNoticeReceiverCount();
    // One receiver per list entry, so the counts can be compared without knowing how many lists a
    // new document brings.
    EXPECT_EQ(before, List(document)->Count());
    const int32_t first = Make(document);
    const int32_t second = Make(document);
    ASSERT_EQ(document->StyleNoticeReceiverCount(), before + 2);
    for (const int32_t index : {first, second}) {
        // Receivers are counted from 0 and list entries from 1, hence the subtraction. The object
        // comes with a reference that the caller must release.
        CObject* receiver = document->AcquireStyleNoticeReceiver(index - 1);
        EXPECT_EQ(receiver, At(document, index));
        if (receiver) receiver->Release();
    }
    // With two components added the last receiver is number before + 1, so before + 2 is the first
    // one past the end and answers null.
    EXPECT_EQ(document->AcquireStyleNoticeReceiver(before + 2), nullptr) << "past the list";
}

// The list's entries in a new value list, with the entries at `a` and `b` changed places: what a
// visit that gives the dictionary another value list leaves.
void SwapEntriesInANewValueList(CComponentList* list, int32_t a, int32_t b) {
    auto* old = static_cast<CVarItemList*>(list->ValueList());
    TempRef<CVarItemList> now;
    now.Attach(new CVarItemList(list, 0, 4, 0, kRecordComponentEntry));
    // Sized to the full count first, because the loop replaces entries and does not append them.
    now->SetArrayCount(list->Count(), 0);
    for (int32_t i = 1; i <= list->Count(); ++i) {
        // Takes a from b, b from a, and any other entry from its own place. With a = 2 and b = 3
        // the old order 1, 2, 3 is read as 1, 3, 2.
        const int32_t from = i == a ? b : i == b ? a : i;
        RItem record;
        uint8_t words[8] = {};
        uint32_t size = 0;
        // Fetches the item and the raw words together with their real size, so the copy keeps an
        // entry's length as well as its content.
        old->GetAt(from, &record, words, sizeof words, &size);
        now->ReplaceAt(i, record.Record(), words, size);
    }
    // Forget gives the temporary's reference away to the list, so the new value list is not
    // released at the end of the function.
    list->SetValueList(now.Forget());
}

// A visit that gives the list another value list: the walk goes on over the new list's entries.
TEST_F(ComponentListTest, AWalkGoesOnOverTheValueListThatAVisitGaveTheList) {
    CMivoDocument* document = NewDocument();
    CComponentList* list = List(document);
    const int32_t a = Make(document), b = Make(document), c = Make(document);
    // The callback is a function without captures, so the list, the two entries and the result
    // travel through its data pointer.
    struct TWalk {
        CComponentList* list;
        int32_t b, c;
        std::vector<CObject*> seen;
    } walk{list, b, c, {}};
    list->Walk(
        kMadeClassTag,
        [](CObject* component, void* data) {
            auto* w = static_cast<TWalk*>(data);
            // An empty result marks the first visit, so the swap happens once, in the middle of
            // the walk. The walk then finds c in b's old place and b in c's.
            if (w->seen.empty()) SwapEntriesInANewValueList(w->list, w->b, w->c);
            w->seen.push_back(component);
        },
        &walk);
    // The same swap a second time restores the order, so At() below answers the components that b
    // and c stood for at the start. The visits themselves ran a, c, b.
    SwapEntriesInANewValueList(list, b, c); // as they were
    EXPECT_EQ(walk.seen,
              (std::vector<CObject*>{At(document, a), At(document, c), At(document, b)}));
}

} // namespace component_list_test
