// The rulers of a new document: its description list starts empty and inherits the home
// document's, so the description its rulers show is brought over from the home document on
// first use, and the document keeps it.
#include "components/styles/ruler_desc.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/lists/use_var_list.h"
#include "core/persistence/cluster_item.h"
#include "core/streams/file_stream.h"
#include "core/strings/str.h"
#include "core/tests/test_domain_list.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_containers/bento_container.h"
#include "storage/tests/document_file_fixture.h"
#include "ui/panes/std_ruler_controller.h"

#include <gtest/gtest.h>
#include <string>

namespace new_document_rulers_test {

constexpr char kFileType[] = "C#+D";
constexpr uint32_t kClusterType = 0x6D042;

// The home document is put back however a test ends.
class THomeDocument {
public:
    explicit THomeDocument(CMivoDocument* home) : before(CMivoDocument::HomeDocument()) {
        CMivoDocument::SetHomeDocument(home);
    }
    ~THomeDocument() { CMivoDocument::SetHomeDocument(before); }
    THomeDocument(const THomeDocument&) = delete;
    THomeDocument& operator=(const THomeDocument&) = delete;

private:
    CMivoDocument* before;
};

class NewDocumentRulersTest : public DocumentFileTest {
protected:
    NewDocumentRulersTest() : DocumentFileTest("home.vld", kFileType, kClusterType) {}
    void TearDown() override {
        if (made) {
            made->AddRef();
            made->CloseDocument();
            madeCluster = RClusterItem();
            made->Release();
            madeContainer->Close();
            madeContainer->Release();
        }
        DocumentFileTest::TearDown();
    }
    // A new document in a file of its own, set up as the program sets up a new document.
    CMivoDocument* NewInheritingDocument() {
        TempRef<TStream> stream;
        stream.Attach(TFilePath(folder.path + "/new.vld").Create(kPermReadWriteExclusive));
        madeContainer = new CBentoContainer(nullptr, kFileType);
        madeContainer->OpenNew(stream.Get());
        CObject* slot = nullptr;
        madeCluster = RClusterItem(madeContainer, &slot, kClusterType, 1);
        made = new CMivoDocument(slot, true);
        madeCluster.SetClusterHead(made, &slot);
        made->Release();
        madeContainer->SetRootItem(madeCluster.Item().Record());
        made->Initialize(nullptr, nullptr);
        made->Opened(0);
        return made;
    }
    static std::string NameOf(CRulerDescList* list, int32_t index) {
        CStr name;
        CRulerDesc* desc = list ? list->DescAt(index) : nullptr;
        return desc && desc->Name(&name) ? name.ToUTF8() : std::string();
    }
    static int16_t ShownDesc(CMivoDocument* document, int orientation) {
        void* out = nullptr;
        CreateMivoStdRulerController(nullptr, IID_IVLRulerController, &out, document, nullptr, 0);
        TempRef<IVLRulerController> rulers(static_cast<IVLRulerController*>(out));
        return rulers ? rulers->RulerDescIndex(orientation) : -1;
    }

    TEnglishProgramResources english;
    CBentoContainer* madeContainer = nullptr;
    RClusterItem madeCluster;
    CMivoDocument* made = nullptr;
};

TEST_F(NewDocumentRulersTest, ANewDocumentsRulersShowTheHomeDocumentsFirstDescription) {
    THomeDocument noHome(nullptr);
    CMivoDocument* home = NewDocument(true);
    home->Initialize(nullptr, nullptr);
    home->Opened(0);
    CRulerDescList* homeList = RulerDescListOf(home);
    ASSERT_NE(homeList, nullptr);
    const std::string first = NameOf(homeList, 1);
    ASSERT_FALSE(first.empty()) << "the home document has the program's descriptions";
    EXPECT_EQ(ShownDesc(home, 0), 1);

    THomeDocument withHome(home);
    CMivoDocument* document = NewInheritingDocument();
    CRulerDescList* list = RulerDescListOf(document);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list, homeList);
    // Both axes resolve, to a copy of the home document's first description in the document's
    // own list.
    for (int orientation : {0, 1}) {
        SCOPED_TRACE(orientation);
        const int16_t shown = ShownDesc(document, orientation);
        ASSERT_GT(shown, 0);
        EXPECT_EQ(NameOf(list, shown), first);
        EXPECT_NE(list->DescAt(shown), nullptr);
    }
    // Once brought over it stays: the next window shows the same one without another copy.
    const int16_t again = ShownDesc(document, 0);
    EXPECT_EQ(again, ShownDesc(document, 0));
    EXPECT_EQ(again, ShownDesc(document, 1));
    // The document's property reads as a reference into its own list.
    TValue value;
    ASSERT_EQ(document->GetProperty(kDocuPrefRulerDescH, &value, nullptr, false), 0);
    EXPECT_EQ(list->ResolveStyleReference(&value, kCRulerDescClassTag), again);
}

// A description of the home document that nothing names (unnamed, its last use a piece's) is
// brought over into the new document with the resolve's use as its only one. The document
// keeps it with that use, as after any save and reopen: however windows and axes that show it
// change or go, it is never freed under another that still shows it.
TEST_F(NewDocumentRulersTest, ADescriptionOnlyAWindowHoldsStaysWhileAnyWindowShowsIt) {
    THomeDocument noHome(nullptr);
    CMivoDocument* home = NewDocument(true);
    home->Initialize(nullptr, nullptr);
    home->Opened(0);
    CRulerDescList* homeList = RulerDescListOf(home);
    ASSERT_NE(homeList, nullptr);
    const int32_t unnamed = homeList->AddDescription(CStr(u"R"), 0, 1, 8, 0x10000, 1);
    ASSERT_GT(unnamed, 0);
    homeList->Elements()->UseAt(unnamed);       // a piece of the home document uses it
    homeList->DescAt(unnamed)->SetBasedUpon(1); // what a deleted style in use falls back on
    ASSERT_GE(homeList->DeleteStyle(unnamed, true), 0);
    ASSERT_NE(homeList->DescAt(unnamed), nullptr) << "in use, it stays without its name";
    ASSERT_EQ(homeList->UseCountAt(unnamed), 1);

    THomeDocument withHome(home);
    CMivoDocument* document = NewInheritingDocument();
    CRulerDescList* list = RulerDescListOf(document);
    ASSERT_NE(list, nullptr);
    XMivoStdRulerController* ctl[3] = {nullptr, nullptr, nullptr};
    TempRef<IVLRulerController> rulers[3];
    for (int w = 0; w < 3; ++w) {
        void* out = nullptr;
        ctl[w] = CreateMivoStdRulerController(nullptr, IID_IVLRulerController, &out, document,
                                              nullptr, 0);
        ASSERT_TRUE(ctl[w]);
        rulers[w] = TempRef<IVLRulerController>(static_cast<IVLRulerController*>(out));
    }
    const TValue chained(kTypeRulerDescRef, static_cast<uintptr_t>(StyleReference(1, unnamed)));
    const TValue firstDesc(kTypeRulerDescRef, static_cast<uintptr_t>(1));
    // The first window shows it on both axes, the second on its horizontal one.
    ASSERT_EQ(ctl[0]->SetProperty(kPropRulerDescH, &chained, nullptr), kStatusChanged);
    ASSERT_EQ(ctl[0]->SetProperty(kPropRulerDescV, &chained, nullptr), kStatusChanged);
    ASSERT_EQ(ctl[1]->SetProperty(kPropRulerDescH, &chained, nullptr), kStatusChanged);
    const int16_t shown = rulers[0]->RulerDescIndex(kRulerHorizontal);
    ASSERT_GT(shown, 1);
    EXPECT_EQ(rulers[0]->RulerDescIndex(kRulerVertical), shown);
    EXPECT_EQ(rulers[1]->RulerDescIndex(kRulerHorizontal), shown);
    auto stays = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_NE(list->DescAt(shown), nullptr);
        EXPECT_EQ(list->UseCountAt(shown), 1);
    };
    stays("brought over once");
    // The axis that brought it over changes: the other axis still shows it.
    ASSERT_EQ(ctl[0]->SetProperty(kPropRulerDescH, &firstDesc, nullptr), kStatusChanged);
    EXPECT_EQ(rulers[0]->RulerDescIndex(kRulerVertical), shown);
    stays("one axis changed");
    // That window goes, then the other: the document keeps it.
    ctl[0]->Disconnect();
    EXPECT_EQ(rulers[1]->RulerDescIndex(kRulerHorizontal), shown);
    stays("the first window gone");
    ctl[1]->Disconnect();
    stays("every window that showed it gone");
    // Shown again, it is the same description, not another copy.
    ASSERT_EQ(ctl[2]->SetProperty(kPropRulerDescV, &chained, nullptr), kStatusChanged);
    EXPECT_EQ(rulers[2]->RulerDescIndex(kRulerVertical), shown);
    stays("shown again");
}

} // namespace new_document_rulers_test
