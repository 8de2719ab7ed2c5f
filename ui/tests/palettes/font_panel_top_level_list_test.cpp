// The font panel's top level: its nodes follow the target document, and the open state of each
// node is kept in the settings.
#include "ui/palettes/fonts/font_panel_top_level_list.h"

#include "core/collections/collection_interfaces.h"
#include "core/collections/collection_service.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/services/runtime_service.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/fonts_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Sorvex;

namespace {

// The value does not fit a positive int32_t, so the cast makes it negative. The tests expect it
// for an index below 0 or at or past Count(): -1 and 1 with one node, 2 with two.
constexpr int32_t kStatusIndexRange = static_cast<int32_t>(0x800CE018);

// Preferences in memory.
class XMemoryPrefs final : public XBase<TInterfaceList<IRuntimeService>> {
public:
    // Takes its own reference, so the dictionary outlives the TempRef in SetUp that made it. The
    // destructor gives it back.
    explicit XMemoryPrefs(IMutableDictionary* r) : root(r) { root->AddRef(); }
    ~XMemoryPrefs() override { root->Release(); }
    void Unused(int32_t) override {}
    // Every caller reaches the same root, so what a list writes here can be read back through
    // StateNode, and a later list finds it too.
    IVLUnknown* AcquirePreferences(const TGUID& iid) override {
        return root->AcquireInterface(iid);
    }
    IVLUnknown* AcquirePreferenceKeys(const TGUID&) override { return nullptr; }
    // Only a call with false counts, so a begin and end pair adds one to saves.
    void EditPreferences(bool begin) override {
        if (!begin) ++saves;
    }
    IMutableDictionary* root;
    int saves = 0;
};

// Writes down what the observers are told.
class XRecorder final : public XBase<TInterfaceList<IListObserver>> {
public:
    void InsertBefore(int32_t index) override { told.push_back("insert " + std::to_string(index)); }
    void DeleteAt(int32_t index) override { told.push_back("delete " + std::to_string(index)); }
    void Exchange(int32_t, int32_t) override { told.push_back("exchange"); }
    void AllChanged() override { told.push_back("all"); }
    // The tag's value is not written down, only whether there was one: index 0 gives "change 0"
    // with tag zero and "change 0 aspect" with any other.
    void ChangeAt(int32_t index, uint32_t tag) override {
        told.push_back("change " + std::to_string(index) + (tag ? " aspect" : ""));
    }
    bool IsZombie() override { return false; }
    std::vector<std::string> told;
};

class FontPanelTopLevelListTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        TempRef<ICollectionService> collections(AcquireCollectionService());
        TempRef<IMutableDictionary> root(static_cast<IMutableDictionary*>(
            collections->CreateObject(kCollectionKindDictionary, IID_IMutableDictionary, 0)));
        prefs = new XMemoryPrefs(root.Get());
        // The service must be registered before a test makes a list, since the list takes its
        // nodes' open state from these preferences.
        Registry()->RegisterService(kRuntimeServiceId, static_cast<IRuntimeService*>(prefs));
    }
    void TearDown() override {
        // Only some tests open a document. One of them has already sent TargetChange(false), so
        // here that call comes a second time.
        if (document) {
            document->TargetChange(false, nullptr);
            document->Release();
        }
        // Withdrawn with the same interface pointer that was registered, and before the fixture
        // drops its own reference.
        Registry()->UnregisterService(kRuntimeServiceId, static_cast<IRuntimeService*>(prefs));
        prefs->Release();
        KernelTest::TearDown();
    }
    static TempRef<ISorvexServiceRegistry> Registry() {
        return TempRef<ISorvexServiceRegistry>(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    }
    // The panel's node in the settings (one reference).
    IMutableDictionary* StateNode() {
        IMutableDictionary* node = prefs->root;
        // The loop releases each node it leaves, so the root needs a reference of its own here.
        // Without it the first step would take away the one that prefs holds.
        node->AddRef();
        for (const char* key : {"Palettes", "States", "tag0145D7D7"}) {
            // A child already there has to be kept: Stored walks this path again after a list has
            // written its values, and must find them.
            IMutableDictionary* child = static_cast<IMutableDictionary*>(node->SetNew(
                node->KeyForName(key), kCollectionKindDictionary, IID_IMutableDictionary, false));
            node->Release();
            node = child;
        }
        return node;
    }
    bool Stored(const char* key, bool byDefault) {
        TempRef<IMutableDictionary> node(StateNode());
        return node->GetBoolean(node->KeyForName(key), byDefault);
    }
    // A missing text comes back as an empty string, so the caller's comparison fails instead of
    // the test crashing.
    static std::string Title(CFontPanelTopLevelList* list, int32_t index) {
        TValue out;
        EXPECT_EQ(list->GetElementProperty(index, kFontsListElementTitle, &out, nullptr), 0x3C0A8);
        TempRef<CStr> text(out.AcquireStr());
        return text ? text->ToUTF8() : std::string();
    }
    // Call it at most once in a test: the fixture has room for one document, and TearDown releases
    // just that one.
    void OpenDocument() {
        document = new CMivoDocument;
        document->TargetChange(true, nullptr);
    }

    XMemoryPrefs* prefs = nullptr;
    CMivoDocument* document = nullptr;
};

TEST_F(FontPanelTopLevelListTest, WithoutADocumentTheInstalledFontsAloneShowInTheirKeptState) {
    TEnglishProgramResources resources;
    {
        // Written before the list is made. An installed node with nothing kept starts closed, so
        // the open state expected below can only come from this value.
        TempRef<IMutableDictionary> node(StateNode());
        node->SetBoolean(node->KeyForName("InstalledExpanded"), true, false);
    }
    TempRef<CFontPanelTopLevelList> list(new CFontPanelTopLevelList);
    ASSERT_EQ(list->Count(), 1);
    // 2 means open; a closed node with a list beneath it gives 1.
    EXPECT_EQ(list->SubTreeState(0), 2);
    EXPECT_EQ(Title(list.Get(), 0), "All Fonts");
    EXPECT_ERROR_STATUS(list->SubTreeState(1), kStatusIndexRange);
    EXPECT_ERROR_STATUS(list->SubTreeState(-1), kStatusIndexRange);
    TValue kind;
    EXPECT_EQ(list->GetProperty(kPropFontPanelItemKind, &kind, nullptr, false), 0);
    EXPECT_EQ(kind.payload, 0x8000u);
}

// The application's property of the panel's list makes a new one each time, through the
// constructor the list's class enters.
TEST_F(FontPanelTopLevelListTest, TheConstructorListMakesANewListEachTime) {
    ASSERT_TRUE(gConstructorList);
    TMessage creation(kCFontPanelTopLevelListClassTag, nullptr);
    TempRef<CObject> one(gConstructorList->Construct(&creation));
    TempRef<CObject> two(gConstructorList->Construct(&creation));
    ASSERT_TRUE(CObject::IsA(one.Get(), kCFontPanelTopLevelListClassTag));
    ASSERT_TRUE(CObject::IsA(two.Get(), kCFontPanelTopLevelListClassTag));
    // Both are still held here, so the second cannot have been given the address of a freed first
    // one.
    EXPECT_NE(one.Get(), two.Get());
    TempRef<IVLUnknown> tree(one->AcquireInterface(IID_IHierachicalListProvider));
    EXPECT_TRUE(tree);
}

TEST_F(FontPanelTopLevelListTest, TheDocumentNodeComesAndGoesWithTheTargetDocument) {
    TEnglishProgramResources resources;
    TempRef<CFontPanelTopLevelList> list(new CFontPanelTopLevelList);
    TempRef<XRecorder> recorder(new XRecorder);
    list->AddObserver(recorder.Get());
    ASSERT_EQ(list->Count(), 1);
    OpenDocument();
    // Moving the target and telling the list are separate steps here; the target has to be moved
    // first for the list to find the new document.
    list->TargetChanged();
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->SubTreeState(0), 2) << "the document node starts open";
    EXPECT_EQ(list->SubTreeState(1), 1) << "the installed node starts closed";
    // rfind from position 0 matches only at the start, so this checks the beginning of the title
    // and leaves the document's name open.
    EXPECT_EQ(Title(list.Get(), 0).rfind("Fonts of \u201c", 0), 0u) << Title(list.Get(), 0);
    EXPECT_EQ(Title(list.Get(), 1), "All Fonts");
    list->TargetChanged(); // the same document still in front
    document->TargetChange(false, nullptr);
    list->TargetChanged();
    EXPECT_EQ(list->Count(), 1);
    // The document node goes in ahead of the installed one, which moves from 0 to 1 and back after
    // the delete. The single insert shows that the repeated TargetChanged added no second node.
    EXPECT_EQ(recorder->told,
              (std::vector<std::string>{"insert 0", "change 0", "change 0 aspect", "delete 0"}));
    // The recorder is declared after the list and so is let go first; it has to be off the list by
    // then.
    list->RemoveObserver(recorder.Get());
}

TEST_F(FontPanelTopLevelListTest, OpeningOrClosingANodeKeepsItsStateAtOnce) {
    // With the target set before the list is made, both nodes are there from the start, without a
    // TargetChanged.
    OpenDocument();
    {
        TempRef<CFontPanelTopLevelList> list(new CFontPanelTopLevelList);
        ASSERT_EQ(list->Count(), 2);
        list->SetSubTreeExpanded(0, false);
        list->SetSubTreeExpanded(1, true);
        // Each default is the opposite of the expected value, so a key that was never written
        // fails the check.
        EXPECT_FALSE(Stored("DocumentExpanded", true));
        EXPECT_TRUE(Stored("InstalledExpanded", false));
        // One save for each call, counted while the list still exists, so the state does not wait
        // for its destruction.
        EXPECT_EQ(prefs->saves, 2);
        EXPECT_ERROR_STATUS(list->SetSubTreeExpanded(2, true), kStatusIndexRange);
    }
    // A list made later (the next run) opens the nodes as they were left.
    TempRef<CFontPanelTopLevelList> again(new CFontPanelTopLevelList);
    // Both states are the reverse of how the nodes start (2 and 1), so they can only come from the
    // settings.
    EXPECT_EQ(again->SubTreeState(0), 1);
    EXPECT_EQ(again->SubTreeState(1), 2);
}

} // namespace
