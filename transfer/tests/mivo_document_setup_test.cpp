// Setting up a new product document: the components its creation record describes are made
// with it and kept when unused, and a class that is no component here is refused plainly.
#include "components/component_list.h"
#include "components/mivo_component.h"
#include "core/kernel/class_list.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "core/streams/file_stream.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "storage/bento_container.h"
#include "storage/mivo_document.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace document_setup_test {

// The expected file type and cluster type are handed to the container as they stand; the tests
// read neither back.
constexpr char kSetupFileType[] = "C#+D";
constexpr uint32_t kSetupClusterType = 0x6D042;
// One tag ties three things together: the class object below, the kind registered in SetUp and the
// descriptions written into the creation records.
constexpr uint32_t kDescribedClassTag = 0x7E5B842;

// A component a new document is asked to make; made auto-delete, as new components are.
class CDescribedComponent : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass() {
        gClassList->RegisterClass(&sClass, 0, sizeof(CDescribedComponent), &Stored);
    }
    TClass* Class() const override { return &sClass; }
    explicit CDescribedComponent(const CObject* owner) : CMivoComponent(owner, nullptr, 0, 0) {}
    CDescribedComponent(const RItem& item, TClassInstanceSize size) : CMivoComponent(item, size) {}
    CStr* CreateDefaultName() override { return nullptr; }
    static CObject* Stored(const RItem& item, TClassInstanceSize size) {
        return new CDescribedComponent(item, size);
    }
    // The maker the kind is registered with. The component is built on the home object it is given
    // and needs nothing from the document.
    static CObject* Make(CObject* home, CMivoDocument*) { return new CDescribedComponent(home); }
};
TClass CDescribedComponent::sClass(kDescribedClassTag, kCMivoComponentClassTag, 1,
                                   &CDescribedComponent::RegisterClass);

// Each test starts with no container; NewDocument() opens one and Close() takes it down again,
// either in the middle of a test or from TearDown.
class MivoDocumentSetupTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        // RegisterKind hands back a kind, kept here so that TearDown can put it back; a zero class
        // tag in it means there is nothing to restore.
        kindBefore = CComponentList::RegisterKind(
            {kDescribedClassTag, &CDescribedComponent::Make, nullptr, nullptr});
    }
    void TearDown() override {
        // The document is closed while its components' kind is still registered; unregistering
        // first would leave live components without their kind.
        Close();
        CComponentList::UnregisterKind(kDescribedClassTag);
        if (kindBefore.classTag) CComponentList::RegisterKind(kindBefore);
        KernelTest::TearDown();
    }
    // The pointer returned is borrowed: the creation reference is released here and the cluster
    // keeps the document alive until Close(). Call Close() before a second call, since container
    // and cluster are simply overwritten and the same file name is created again.
    CMivoDocument* NewDocument() {
        TempRef<TStream> stream;
        stream.Attach(TFilePath(folder.path + "/setup.vld").Create(kPermReadWriteExclusive));
        container = new CBentoContainer(nullptr, kSetupFileType);
        container->OpenNew(stream.Get());
        // The cluster item has to exist before the document, because the document is constructed
        // on the placeholder; SetClusterHead then makes the document the cluster's head.
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, kSetupClusterType, 1);
        auto* document = new CMivoDocument(placeholder, true);
        cluster.SetClusterHead(document, &placeholder);
        document->Release();
        container->SetRootItem(cluster.Item().Record());
        return document;
    }
    // May be called repeatedly: without a container it does nothing, so TearDown can follow a test
    // that has closed its document itself.
    void Close() {
        if (!container) return;
        if (CObject* head = cluster.Item().IsEmpty() ? nullptr : cluster.ClusterHead()) {
            // The extra reference keeps the document alive until CloseDocument has returned,
            // whatever references that call lets go.
            head->AddRef();
            static_cast<CMivoDocument*>(head)->CloseDocument();
            head->Release();
        }
        // The member stops referring to the container's cluster before the container is closed and
        // released.
        cluster = RClusterItem();
        container->Close();
        container->Release();
        container = nullptr;
    }
    // The indexes of the document's components of the class.
    static std::vector<int32_t> EntriesOf(CMivoDocument* document, uint32_t classTag) {
        // Anything but a component list in the document gives an empty result, not a failure.
        // Indexes start at 1, so the loop includes Count(), and an entry's class is asked for only
        // once the entry is known to be valid.
        std::vector<int32_t> found;
        CObject* held = document->ComponentList();
        if (!CObject::IsA(held, kCComponentListClassTag)) return found;
        auto* list = static_cast<CComponentList*>(held);
        for (int32_t i = 1; i <= list->Count(); ++i)
            if (list->ComponentValid(i) && list->ComponentClassAt(i) == classTag)
                found.push_back(i);
        return found;
    }
    // A creation record listing the classes as component descriptions.
    static void Describe(TRecord* record, const std::vector<uint32_t>& classes) {
        // One tag value is added for each class, in the order given and with duplicates kept: two
        // equal tags make a list of two descriptions.
        TValueList descriptions(static_cast<int>(classes.size()), false);
        for (uint32_t tag : classes) {
            TValue one(kTypeTag, tag);
            descriptions.AddElement(&one, true);
        }
        record->AddElement(CMivoDocument::kElemComponentDescriptions, &descriptions, true);
    }

    TEnglishProgramResources english;
    TestChild::TTempFolder folder;
    CBentoContainer* container = nullptr;
    RClusterItem cluster;
    CComponentList::TKind kindBefore;
};

TEST_F(MivoDocumentSetupTest, TheDescribedComponentsAreMadeWithTheDocumentAndKept) {
    CMivoDocument* document = NewDocument();
    TRecord record(0, 1);
    // The same class is listed twice to show that a component is made per description, not per
    // class.
    Describe(&record, {kDescribedClassTag, kDescribedClassTag});
    document->Initialize(nullptr, &record);
    const std::vector<int32_t> entries = EntriesOf(document, kDescribedClassTag);
    ASSERT_EQ(entries.size(), 2u);
    auto* list = static_cast<CComponentList*>(document->ComponentList());
    for (int32_t index : entries) {
        SCOPED_TRACE(index);
        auto* component = static_cast<CMivoComponent*>(list->ComponentObjectAt(index));
        ASSERT_NE(component, nullptr);
        // The flag is checked on the component and on its list entry, since both answer for it,
        // and the component must also know the index it is listed under.
        EXPECT_EQ(component->ComponentFlags() & kCompAutoDelete, 0) << "kept when unused";
        EXPECT_EQ(list->ComponentFlags(index) & kCompAutoDelete, 0);
        EXPECT_EQ(component->ComponentIndex(), index);
    }
    // A document made without descriptions has none of them.
    Close();
    document = NewDocument();
    // The kind is still registered here, so an empty result shows that the creation record, not
    // the registration, brings the components about.
    document->Initialize(nullptr, nullptr);
    EXPECT_TRUE(EntriesOf(document, kDescribedClassTag).empty());
}

TEST_F(MivoDocumentSetupTest, ADescriptionOfNoComponentClassIsRefused) {
    CMivoDocument* document = NewDocument();
    TRecord record(0, 1);
    // This tag differs from kDescribedClassTag, and the fixture registers no kind for it.
    Describe(&record, {0x7E5B042});
    // The status lies above the largest int32_t, hence the cast. The document whose set-up failed
    // is still the cluster's head and is closed by TearDown like the others.
    EXPECT_ERROR_STATUS(document->Initialize(nullptr, &record), static_cast<int32_t>(0x8007D058));
}

} // namespace document_setup_test
