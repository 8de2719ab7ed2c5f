// The windows a product document keeps: entries of its persistent-window list, made as it is
// saved and read back as it opens, and the windows a close only hides until the document
// closes them.
#include "storage/documents/mivo_document.h"
#include "storage/tests/document_file_fixture.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "storage/address_lists/var_addr_list.h"
#include "storage/item_addresses/address.h"

#include <gtest/gtest.h>

#include <map>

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
    void SelectWindow(CObject*) override {}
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
        DocumentFileTest::TearDown();
        SetDocumentWindows(before);
    }
    TFlagWindows windows;
    IDocumentWindows* before = nullptr;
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

TEST_F(MivoDocumentWindowsTest, ClosingOneOfTwoWindowsHidesItUntilTheHiddenOnesClose) {
    CMivoDocument* document = NewDocument();
    windows.document = document;
    TempRef<CStr> one(new CStr);
    TempRef<CStr> two(new CStr);
    document->SetWindow(one.Get(), true);
    document->SetWindow(two.Get(), true);
    EXPECT_TRUE(document->CloseWindow(one.Get(), nullptr));
    EXPECT_TRUE(windows.flags[one.Get()] & kWindowFlagHidden) << "the window is only hidden";
    EXPECT_EQ(document->WindowList()->size(), 2u);
    EXPECT_EQ(windows.closed, 0);
    EXPECT_TRUE(document->HasHiddenWindows());
    document->CloseHiddenWindows();
    EXPECT_EQ(windows.closed, 1);
    ASSERT_EQ(document->WindowList()->size(), 1u);
    EXPECT_EQ(document->WindowList()->front(), two.Get()) << "the visible window stays";
    EXPECT_FALSE(document->HasHiddenWindows());
    // Nothing hidden: closing again closes nothing more.
    document->CloseHiddenWindows();
    EXPECT_EQ(windows.closed, 1);
    document->SetWindow(two.Get(), false);
}

TEST_F(MivoDocumentWindowsTest, TheLastVisibleWindowIsNotHidden) {
    CMivoDocument* document = NewDocument();
    windows.document = document;
    TempRef<CStr> hidden(new CStr);
    TempRef<CStr> shown(new CStr);
    document->SetWindow(hidden.Get(), true);
    document->SetWindow(shown.Get(), true);
    ASSERT_TRUE(document->CloseWindow(hidden.Get(), nullptr));
    // The one window left on the screen closes for real (a close request would close the
    // document with it).
    EXPECT_TRUE(document->CloseWindow(shown.Get(), nullptr));
    EXPECT_FALSE(windows.flags[shown.Get()] & kWindowFlagHidden);
    EXPECT_EQ(windows.closed, 1);
    document->CloseHiddenWindows();
    EXPECT_TRUE(document->WindowList()->empty());
}

} // namespace docu_windows_test
