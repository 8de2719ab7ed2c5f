// The uses of a document's ruler descriptions while windows show them: a window names its
// descriptions without keeping a use, so showing, changing, restoring and closing windows, and
// saving the document meanwhile, leave every description's use count as it was, and a
// description that no window shows any more may be deleted.
#include "components/styles/ruler_desc.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/lists/use_var_list.h"
#include "core/tests/test_domain_list.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/clean_clusters_check.h"
#include "storage/tests/document_file_fixture.h"
#include "ui/panes/std_ruler_controller.h"

#include <gtest/gtest.h>
#include <vector>

namespace ruler_desc_uses_test {

constexpr char kFileType[] = "C#+D";
constexpr uint32_t kClusterType = 0x6D042;

class RulerDescUsesTest : public DocumentFileTest {
protected:
    RulerDescUsesTest() : DocumentFileTest("uses.vld", kFileType, kClusterType) {}

    static std::vector<int32_t> Uses(CRulerDescList* list) {
        std::vector<int32_t> uses;
        for (int32_t i = 1; list && list->DescAt(i); ++i)
            uses.push_back(list->UseCountAt(i));
        return uses;
    }
    // A window's controller shown and let go as a window does: the description of one axis
    // chosen, changed back, the other axis' restored from a stored state, then disconnected.
    static void ShowWindow(CMivoDocument* document, int16_t other) {
        void* out = nullptr;
        XMivoStdRulerController* made = CreateMivoStdRulerController(
            nullptr, IID_IVLRulerController, &out, document, nullptr, 0);
        ASSERT_TRUE(made);
        TempRef<IVLRulerController> hold(static_cast<IVLRulerController*>(out));
        EXPECT_EQ(made->RulerDescIndex(kRulerHorizontal), 1);
        EXPECT_EQ(made->RulerDescIndex(kRulerVertical), 1);
        for (int16_t index : {other, other, int16_t(1)}) {
            TValue value(kTypeRulerDescRef, static_cast<uintptr_t>(index));
            EXPECT_GE(made->SetProperty(kPropRulerDescH, &value, nullptr), 0);
            EXPECT_EQ(made->RulerDescIndex(kRulerHorizontal), index);
        }
        TTaggedMallocAccess block(0);
        block.SetTypedData(kPropRulerDescV, kTypeRulerDescIndex, &other, sizeof other);
        made->RestoreState(&block);
        EXPECT_EQ(made->RulerDescIndex(kRulerVertical), other);
        made->StoreState(&block);
        made->Disconnect();
    }

    TEnglishProgramResources english;
};

TEST_F(RulerDescUsesTest, WindowsShownAndClosedAgainAndAgainLeaveTheUseCountsAsTheyWere) {
    CMivoDocument* document = NewDocument(true);
    document->Initialize(nullptr, nullptr);
    document->Opened(0);
    CRulerDescList* list = RulerDescListOf(document);
    ASSERT_NE(list, nullptr);
    const std::vector<int32_t> before = Uses(list);
    ASSERT_GE(before.size(), 2u) << "a new document has the program's descriptions";
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ShowWindow(document, 2);
        EXPECT_EQ(Uses(list), before);
    }
    // Two windows at once, the document saved while both are open, then both closed.
    void* first = nullptr;
    void* second = nullptr;
    CreateMivoStdRulerController(nullptr, IID_IVLRulerController, &first, document, nullptr, 0);
    CreateMivoStdRulerController(nullptr, IID_IVLRulerController, &second, document, nullptr, 0);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(Uses(list), before);
    Save(document);
    static_cast<IVLRulerController*>(first)->Release();
    static_cast<IVLRulerController*>(second)->Release();
    EXPECT_EQ(Uses(list), before);

    // The file saved while windows were open holds the counts as they were, and keeps them
    // through more showings.
    document = Reopen();
    ASSERT_NE(document, nullptr);
    document->Opened(0);
    list = RulerDescListOf(document);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Uses(list), before);
    ShowWindow(document, 2);
    EXPECT_EQ(Uses(list), before);

    // No window shows description 1 now: it holds only its name's use and may be deleted.
    EXPECT_EQ(list->UseCountAt(1), 1);
    EXPECT_GE(list->DeleteStyle(1, false), 0);
    EXPECT_EQ(list->DescAt(1), nullptr) << "deleted, not only unnamed";
}

// A file saved before, with a count that grew at every showing, opens and works: the count is
// kept as stored (nothing can tell which of its uses are real) and no longer grows.
TEST_F(RulerDescUsesTest, AnInflatedStoredCountIsKeptAndNoLongerGrows) {
    CMivoDocument* document = NewDocument(true);
    document->Initialize(nullptr, nullptr);
    document->Opened(0);
    CRulerDescList* list = RulerDescListOf(document);
    ASSERT_NE(list, nullptr);
    list->Elements()->ResetUseCount(1, 5);
    Save(document);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        document = Reopen();
        ASSERT_NE(document, nullptr);
        document->Opened(0);
        list = RulerDescListOf(document);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->UseCountAt(1), 5);
        ShowWindow(document, 2);
        EXPECT_EQ(list->UseCountAt(1), 5);
        Save(document);
    }
}

// A saved document opened and shown again leaves its ruler list unmarked: a window names the
// descriptions the document holds in use without taking a use and giving it back, each of
// which marked the list, so the save after it does not write the list (with the same bytes).
// The save passes the clean-clusters check, and a real change after the showing is written.
TEST_F(RulerDescUsesTest, AShowingOfASavedDocumentLeavesItsRulerListUnmarked) {
    CMivoDocument* document = NewDocument(true);
    document->Initialize(nullptr, nullptr);
    document->Opened(0);
    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    document->Opened(0);
    CRulerDescList* list = RulerDescListOf(document);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Flags() & kObjClusterDirty, 0) << "the reading marks nothing";
    const std::vector<int32_t> before = Uses(list);
    ASSERT_FALSE(before.empty());
    {
        void* out = nullptr;
        XMivoStdRulerController* made = CreateMivoStdRulerController(
            nullptr, IID_IVLRulerController, &out, document, nullptr, 0);
        ASSERT_TRUE(made);
        TempRef<IVLRulerController> hold(static_cast<IVLRulerController*>(out));
        EXPECT_EQ(made->RulerDescIndex(kRulerHorizontal), 1);
        EXPECT_EQ(made->RulerDescIndex(kRulerVertical), 1);
        EXPECT_EQ(Uses(list), before);
        EXPECT_EQ(list->Flags() & kObjClusterDirty, 0) << "the window's rulers mark nothing";
        {
            clean_clusters_check::TCleanClustersLook look;
            look.step = "shown and saved";
            Save(document);
            EXPECT_EQ(look.saves, 1);
            for (const std::string& line : look.found)
                ADD_FAILURE() << line;
        }
        // A change of the list while the window shows it is written.
        list->Elements()->ResetUseCount(1, before[0] + 2);
        EXPECT_NE(list->Flags() & kObjClusterDirty, 0) << "a real change marks it";
        Save(document);
        made->Disconnect();
    }
    document = Reopen();
    ASSERT_NE(document, nullptr);
    document->Opened(0);
    list = RulerDescListOf(document);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->UseCountAt(1), before[0] + 2) << "the change after the showing was written";
}

} // namespace ruler_desc_uses_test
