// The windows a product document keeps: entries of its persistent-window list, made as it is
// saved and read back as it opens, its windows listed in the order they came, and the windows a
// close only hides until the document closes them.
#include "storage/documents/mivo_document.h"
#include "storage/tests/document_file_fixture.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/persistence/cluster_item.h"
#include "core/strings/str.h"
#include "storage/address_lists/var_addr_list.h"
#include "storage/item_addresses/address.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

namespace docu_windows_test {

constexpr char kWindowsType[] = "VTst";
constexpr uint32_t kWindowsClusterType = 0x6D042;

// The status a call throws, 0 when it throws none.
template <typename Call>
int32_t ThrownStatus(Call call) {
    try {
        call();
    } catch (CException* e) {
        const int32_t status = e->IsA(CErrorException::sClass.tag)
                                   ? static_cast<CErrorException*>(e)->ErrorCode()
                                   : -1;
        e->Release();
        return status;
    }
    return 0;
}

// The windows' side: flags kept per window; a hidden window takes the hidden flag, a closed
// one leaves its document.
class TFlagWindows final : public IDocumentWindows {
public:
    uint32_t WindowFlags(CObject* window) override { return flags[window]; }
    uint32_t WindowId(CObject*) override { return 0; }
    void SelectWindow(CObject* window) override {
        if (onSelect) onSelect(window);
    }
    void PrepareClose(CObject*) override {}
    void CloseWindow(CObject* window) override {
        ++closed;
        if (document) document->SetWindow(window, false);
    }
    void HideWindow(CObject* window) override { flags[window] |= kWindowFlagHidden; }
    CObject* ModelessFrontWindow() override { return nullptr; }
    std::map<CObject*, uint32_t> flags;
    CDocument* document = nullptr;
    int closed = 0;
    std::function<void(CObject*)> onSelect;
};

class MivoDocumentWindowsTest : public DocumentFileTest {
protected:
    MivoDocumentWindowsTest()
        : DocumentFileTest("windows.vtst", kWindowsType, kWindowsClusterType) {}
    void SetUp() override {
        DocumentFileTest::SetUp();
        before = SetDocumentWindows(&windows);
    }
    void TearDown() override {
        // The test's windows leave the document before it closes, however the test ended.
        if (windows.document)
            for (const TempRef<CStr>& w : owned)
                windows.document->SetWindow(w.Get(), false);
        DocumentFileTest::TearDown();
        SetDocumentWindows(before);
    }
    // A window of the test in the document's list; the fixture owns it.
    CObject* AddWindow(CMivoDocument* document) {
        windows.document = document;
        owned.emplace_back(new CStr);
        document->SetWindow(owned.back().Get(), true);
        return owned.back().Get();
    }
    TFlagWindows windows;
    IDocumentWindows* before = nullptr;
    std::vector<TempRef<CStr>> owned;
};

TEST_F(MivoDocumentWindowsTest, EntriesGoAtTheEndAndAreKeptWithTheDocument) {
    CMivoDocument* document = NewDocument();
    EXPECT_EQ(ThrownStatus([&] { document->OpenPersWindow(1); }), kStatusMissing)
        << "without the list there is nothing to open";
    const TAddress first(document, 7);
    const TAddress second(document, 3);
    EXPECT_EQ(document->CreatePersWindow(&first), 1);
    // A later window with a smaller address still goes last: the first keeps its index.
    EXPECT_EQ(document->CreatePersWindow(&second), 2);
    ASSERT_NE(document->PersWndList(), nullptr);
    EXPECT_TRUE(document->PersWndList()->IsA(kCVarAddrListClassTag));
    Save(document);
    CMivoDocument* read = Reopen();
    ASSERT_NE(read, nullptr);
    CVarList* list = read->PersWndList();
    ASSERT_NE(list, nullptr) << "a reopened document finds its windows again";
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(static_cast<CVarAddrList*>(list)->AddressAt(1).Part(), 7u);
    EXPECT_EQ(static_cast<CVarAddrList*>(list)->AddressAt(2).Part(), 3u);
}

TEST_F(MivoDocumentWindowsTest, IndicesOutsideTheListOpenNothing) {
    CMivoDocument* document = NewDocument();
    const TAddress shown(document, 0);
    ASSERT_EQ(document->CreatePersWindow(&shown), 1);
    for (int32_t index : {0, -1, 2, 0x7FFF, 0x10000, INT32_MIN})
        EXPECT_EQ(ThrownStatus([&] { document->OpenPersWindow(index); }), 0) << index;
}

TEST_F(MivoDocumentWindowsTest, WindowsAreListedInTheOrderTheyCameWhateverTheirAddresses) {
    CMivoDocument* document = NewDocument();
    windows.document = document;
    // Windows whose addresses fall as they come, so that an order by address shows.
    for (int i = 0; i < 4; ++i)
        owned.emplace_back(new CStr);
    std::vector<CObject*> came;
    for (const TempRef<CStr>& w : owned)
        came.push_back(w.Get());
    std::sort(came.begin(), came.end(), std::greater<>());
    for (CObject* w : came)
        document->SetWindow(w, true);
    document->SetWindow(came[1], true); // a window already listed stays where it is
    ASSERT_NE(document->WindowList(), nullptr);
    EXPECT_EQ(*document->WindowList(), came);
    document->SetWindow(came[1], false);
    EXPECT_EQ(*document->WindowList(), (std::vector<CObject*>{came[0], came[2], came[3]}));
    // The document brings the first window that came, unless it is hidden.
    std::vector<CObject*> selected;
    windows.onSelect = [&](CObject* w) { selected.push_back(w); };
    document->Select(0);
    windows.flags[came[0]] |= kWindowFlagHidden;
    document->Select(0);
    EXPECT_EQ(selected, (std::vector<CObject*>{came[0], came[2]}));
}

TEST_F(MivoDocumentWindowsTest, ClosingOneOfTwoWindowsHidesItUntilTheHiddenOnesClose) {
    CMivoDocument* document = NewDocument();
    CObject* one = AddWindow(document);
    CObject* two = AddWindow(document);
    ASSERT_FALSE(document->IsChanged());
    EXPECT_TRUE(document->CloseWindow(one, nullptr));
    EXPECT_TRUE(windows.flags[one] & kWindowFlagHidden) << "the window is only hidden";
    EXPECT_FALSE(document->IsChanged()) << "hiding a window changes nothing the document keeps";
    EXPECT_EQ(document->WindowList()->size(), 2u);
    EXPECT_EQ(windows.closed, 0);
    EXPECT_TRUE(document->HasHiddenWindows());
    document->CloseHiddenWindows();
    EXPECT_EQ(windows.closed, 1);
    ASSERT_EQ(document->WindowList()->size(), 1u);
    EXPECT_EQ(document->WindowList()->front(), two) << "the visible window stays";
    EXPECT_FALSE(document->HasHiddenWindows());
    // Nothing hidden: closing again closes nothing more.
    document->CloseHiddenWindows();
    EXPECT_EQ(windows.closed, 1);
}

TEST_F(MivoDocumentWindowsTest, TheLastVisibleWindowClosesWithTheHiddenOnes) {
    CMivoDocument* document = NewDocument();
    CObject* hidden = AddWindow(document);
    CObject* shown = AddWindow(document);
    ASSERT_TRUE(document->CloseWindow(hidden, nullptr));
    // The one window left on the screen closes for real (a close request would close the
    // document with it), and no hidden window stays behind with nothing on the screen.
    EXPECT_TRUE(document->CloseWindow(shown, nullptr));
    EXPECT_FALSE(windows.flags[shown] & kWindowFlagHidden);
    EXPECT_EQ(windows.closed, 2);
    EXPECT_TRUE(document->WindowList()->empty());
}

// A close of a window already hidden closes that window only, with or without a close
// request: the window still on the screen and its document stay.
TEST_F(MivoDocumentWindowsTest, ClosingAHiddenWindowClosesOnlyThatWindow) {
    for (const bool withRequest : {false, true}) {
        CMivoDocument* document = NewDocument();
        // The last round's windows are gone: new ones may take their memory, not their flags.
        windows.flags.clear();
        windows.closed = 0;
        CObject* hidden = AddWindow(document);
        CObject* shown = AddWindow(document);
        ASSERT_TRUE(document->CloseWindow(hidden, nullptr));
        TMessage request(kMsgCloseQuery, nullptr);
        EXPECT_TRUE(document->CloseWindow(hidden, withRequest ? &request : nullptr));
        EXPECT_EQ(windows.closed, 1) << withRequest;
        ASSERT_EQ(document->WindowList()->size(), 1u) << withRequest;
        EXPECT_EQ(document->WindowList()->front(), shown) << withRequest;
        EXPECT_FALSE(windows.flags[shown] & kWindowFlagHidden) << withRequest;
        document->SetWindow(shown, false);
        windows.document = nullptr;
        owned.clear();
        Close();
    }
}

// A window opened from the list may let the list go (here its selection drops the list's
// objects): the showing goes on with what the document then holds, not with the list it
// fetched first.
TEST_F(MivoDocumentWindowsTest, ShowingOutlivesTheListGoingWhileAWindowOpens) {
    CMivoDocument* document = NewDocument();
    AddWindow(document);
    const TAddress shown(document, 0);
    ASSERT_EQ(document->CreatePersWindow(&shown), 1);
    ASSERT_EQ(document->CreatePersWindow(&shown), 2);
    int selected = 0;
    windows.onSelect = [&](CObject*) {
        ++selected;
        RClusterItem states = document->WindowStates();
        states.DisposeClusterObjects();
    };
    document->Show(0);
    EXPECT_EQ(selected, 1) << "the second entry went with the list";
    EXPECT_EQ(document->PersWndList(), nullptr);
    EXPECT_TRUE(document->Visible());
    windows.onSelect = nullptr;
}

// The windows' entries made while a save writes them leave the saved document unchanged.
TEST_F(MivoDocumentWindowsTest, EntriesMadeByASaveLeaveTheDocumentUnchanged) {
    CMivoDocument* document = NewDocument();
    CMivoDocument::TSaveServices services;
    services.savePersistentWindows = [](CMivoDocument* saved) -> CObject* {
        const TAddress address(saved, 5);
        saved->CreatePersWindow(&address);
        return nullptr;
    };
    struct TRestore {
        CMivoDocument::TSaveServices before;
        ~TRestore() { CMivoDocument::SetSaveServices(before); }
    } restore{CMivoDocument::SetSaveServices(services)};
    Save(document);
    ASSERT_NE(document->PersWndList(), nullptr);
    EXPECT_EQ(document->PersWndList()->Count(), 1);
    EXPECT_FALSE(document->IsChanged());
    // Outside a save a new entry is a change of the document.
    const TAddress later(document, 6);
    document->CreatePersWindow(&later);
    EXPECT_TRUE(document->IsChanged());
}

} // namespace docu_windows_test
