// Setting up a new product document: the components its creation record describes are made
// with it and kept when unused, a class that is no component here is refused plainly, and its
// text styles and format list are components of it that come back when it is read.
#include "calc/format/format_data_list.h"
#include "calc/format/format_list.h"
#include "components/component_list/component_list.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/class_list.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "core/streams/file_stream.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "core/tests/test_domain_list.h"
#include "storage/item_containers/bento_container.h"
#include "storage/tests/document_file_fixture.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/text_styles.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace document_setup_test {

constexpr char kSetupFileType[] = "C#+D";
constexpr uint32_t kSetupClusterType = 0x6D042;
constexpr uint32_t kDescribedClassTag = 0x7E5E842;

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
    static CObject* Make(CObject* home, CMivoDocument*) { return new CDescribedComponent(home); }
};
TClass CDescribedComponent::sClass(kDescribedClassTag, kCMivoComponentClassTag, 1,
                                   &CDescribedComponent::RegisterClass);

class MivoDocumentSetupTest : public DocumentFileTest {
protected:
    MivoDocumentSetupTest() : DocumentFileTest("setup.vld", kSetupFileType, kSetupClusterType) {}
    void SetUp() override {
        KernelTest::SetUp();
        kindBefore = CComponentList::RegisterKind(
            {kDescribedClassTag, &CDescribedComponent::Make, nullptr, nullptr});
    }
    void TearDown() override {
        Close();
        CComponentList::UnregisterKind(kDescribedClassTag);
        if (kindBefore.classTag) CComponentList::RegisterKind(kindBefore);
        DocumentFileTest::TearDown();
    }
    // The component of the first entry of the class (loaded), or null.
    static CObject* FirstOf(CMivoDocument* document, uint32_t classTag) {
        const std::vector<int32_t> entries = EntriesOf(document, classTag);
        if (entries.empty()) return nullptr;
        return static_cast<CComponentList*>(document->ComponentList())
            ->ComponentObjectAt(entries.front());
    }
    static int32_t FormatCount(CFormatList* list) {
        return list && list->Formats() ? list->Formats()->Count() : -1;
    }
    // The indexes of the document's components of the class.
    static std::vector<int32_t> EntriesOf(CMivoDocument* document, uint32_t classTag) {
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
        TValueList descriptions(static_cast<int>(classes.size()), false);
        for (uint32_t tag : classes) {
            TValue one(kTypeTag, tag);
            descriptions.AddElement(&one, true);
        }
        record->AddElement(CMivoDocument::kElemComponentDescriptions, &descriptions, true);
    }

    TEnglishProgramResources english;
    CComponentList::TKind kindBefore;
};

TEST_F(MivoDocumentSetupTest, TheDescribedComponentsAreMadeWithTheDocumentAndKept) {
    CMivoDocument* document = NewDocument(true);
    TRecord record(0, 1);
    Describe(&record, {kDescribedClassTag, kDescribedClassTag});
    document->Initialize(nullptr, &record);
    const std::vector<int32_t> entries = EntriesOf(document, kDescribedClassTag);
    ASSERT_EQ(entries.size(), 2u);
    auto* list = static_cast<CComponentList*>(document->ComponentList());
    for (int32_t index : entries) {
        SCOPED_TRACE(index);
        auto* component = static_cast<CMivoComponent*>(list->ComponentObjectAt(index));
        ASSERT_NE(component, nullptr);
        EXPECT_EQ(component->ComponentFlags() & kCompAutoDelete, 0) << "kept when unused";
        EXPECT_EQ(list->ComponentFlags(index) & kCompAutoDelete, 0);
        EXPECT_EQ(component->ComponentIndex(), index);
    }
    // A document made without descriptions has none of them.
    Close();
    document = NewDocument(true);
    document->Initialize(nullptr, nullptr);
    EXPECT_TRUE(EntriesOf(document, kDescribedClassTag).empty());
}

TEST_F(MivoDocumentSetupTest, ADescriptionOfNoComponentClassIsRefused) {
    CMivoDocument* document = NewDocument(true);
    TRecord record(0, 1);
    Describe(&record, {0x7E5E042});
    EXPECT_ERROR_STATUS(document->Initialize(nullptr, &record), static_cast<int32_t>(0x8007D058));
}

// The home document is put back however a test ends.
class TSetupHomeDocument {
public:
    TSetupHomeDocument() : before(CMivoDocument::HomeDocument()) {
        CMivoDocument::SetHomeDocument(nullptr);
    }
    ~TSetupHomeDocument() { CMivoDocument::SetHomeDocument(before); }
    TSetupHomeDocument(const TSetupHomeDocument&) = delete;
    TSetupHomeDocument& operator=(const TSetupHomeDocument&) = delete;

private:
    CMivoDocument* before;
};

TEST_F(MivoDocumentSetupTest, TextStylesAndTheFormatListAreComponentsOfTheDocument) {
    TSetupHomeDocument noHome;
    CMivoDocument* document = NewDocument(true);
    document->Initialize(nullptr, nullptr);
    document->Opened(0);
    // Made through the component list, and the document's own lists.
    CObject* sheet = FirstOf(document, kCTextStylesClassTag);
    CObject* formats = FirstOf(document, kCFormatListClassTag);
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(formats, nullptr);
    EXPECT_EQ(EntriesOf(document, kCTextStylesClassTag).size(), 1u);
    EXPECT_EQ(EntriesOf(document, kCFormatListClassTag).size(), 1u);
    EXPECT_EQ(document->TextStyles(), sheet);
    EXPECT_EQ(document->FormatList(), formats);
    // Filled from the default resources, as a document without an inherited one is.
    const int32_t count = FormatCount(document->FormatList());
    EXPECT_GT(count, 0);
    EXPECT_GT(document->TextStyles()->DefaultCharStyle(), 0);

    // Stored with the document and joined to it again when it opens.
    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    document->Opened(0);
    sheet = FirstOf(document, kCTextStylesClassTag);
    formats = FirstOf(document, kCFormatListClassTag);
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(formats, nullptr);
    EXPECT_EQ(document->TextStyles(), sheet);
    EXPECT_EQ(document->FormatList(), formats);
    EXPECT_EQ(FormatCount(document->FormatList()), count);
    EXPECT_EQ(EntriesOf(document, kCFormatListClassTag).size(), 1u) << "no second list made";

    // A document set up from this one gets copies of both lists.
    TempRef<TStream> other;
    other.Attach(TFilePath(folder.path + "/from.vld").Create(kPermReadWriteExclusive));
    auto* otherContainer = new CBentoContainer(nullptr, kSetupFileType);
    otherContainer->OpenNew(other.Get());
    CObject* slot = nullptr;
    RClusterItem otherCluster(otherContainer, &slot, kSetupClusterType, 1);
    auto* made = new CMivoDocument(slot, true);
    otherCluster.SetClusterHead(made, &slot);
    made->Release();
    otherContainer->SetRootItem(otherCluster.Item().Record());
    made->InitFromDocument(document, nullptr);
    CObject* madeFormats = FirstOf(made, kCFormatListClassTag);
    ASSERT_NE(madeFormats, nullptr);
    EXPECT_NE(madeFormats, formats);
    EXPECT_EQ(made->FormatList(), madeFormats);
    EXPECT_EQ(FormatCount(made->FormatList()), count);
    ASSERT_NE(FirstOf(made, kCTextStylesClassTag), nullptr);
    EXPECT_EQ(made->TextStyles(), FirstOf(made, kCTextStylesClassTag));
    made->AddRef();
    made->CloseDocument();
    otherCluster = RClusterItem();
    made->Release();
    otherContainer->Close();
    otherContainer->Release();
}

TEST_F(MivoDocumentSetupTest, TheCalculationAreaInstallsTheFormatListRepair) {
    // Opening a document written before 4.1 repairs its format list through this hook.
    const CMivoDocument::TFormatListRepair installed = CMivoDocument::SetFormatListRepair(nullptr);
    CMivoDocument::SetFormatListRepair(installed);
    ASSERT_NE(installed, nullptr);
    TSetupHomeDocument noHome;
    CMivoDocument* document = NewDocument(true);
    document->Initialize(nullptr, nullptr);
    document->Opened(0);
    const int32_t count = FormatCount(document->FormatList());
    ASSERT_GT(count, 0);
    installed(document);
    EXPECT_EQ(FormatCount(document->FormatList()), count) << "a repair takes no format away";
}

} // namespace document_setup_test
