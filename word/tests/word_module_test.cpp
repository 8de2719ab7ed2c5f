// The word module and the module document each document gets for its texts.
#include "core/kernel/constructor_list.h"
#include "core/kernel/memory_manager.h"
#include "core/strings/str_list.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "word/testing/styled_text_place.h"
#include "word/word_module.h"

#include <gtest/gtest.h>

namespace {

using word_testing::TStyledTextPlace;

// Exercises the word module object and the module document that a document keeps for its texts.
// Each test starts from a fresh place, whose text leads to the module document; from there the
// tests ask for the string list, purge, and clone. The list and the clone belong together, since a
// clone must carry a list of its own. The last test leaves the place's text aside and follows the
// global module pointer through the life of one module.
class WordModuleTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
    }
    void TearDown() override {
        delete place;
        KernelTest::TearDown();
    }
    TStyledTextPlace* place = nullptr;
};

TEST_F(WordModuleTest, ATextFindsTheOneModuleDocumentOfItsDocument) {
    CWordModuleDocument* module = place->Text()->WordModuleDocument();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(place->document->LookupModuleDocument(kCWordModuleDocumentClassTag), module);
    EXPECT_TRUE(module->PurgeInstalled());
    // A second text of the document finds the same one.
    CObject* placeholder = nullptr;
    // The second text is the head of a cluster of its own in the same container, so it shares
    // nothing with the first text but the document.
    RClusterItem second(place->container, &placeholder, word_testing::kStyledTextClusterType, 1);
    auto* text = new CWordContents(placeholder, 0);
    second.SetClusterHead(text, &placeholder);
    text->Release();
    text->Initialize(nullptr, nullptr, nullptr, false, nullptr);
    EXPECT_EQ(text->WordModuleDocument(), module);
}

TEST_F(WordModuleTest, TheStringListIsMadeOnRequestAndOnce) {
    CWordModuleDocument* module = place->Text()->WordModuleDocument();
    // With false the list is only looked up, so the answer stays null until a call with true has
    // made one.
    EXPECT_EQ(module->StrList(false), nullptr);
    CStrList* list = module->StrList(true);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(module->StrList(true), list);
    EXPECT_EQ(module->StrList(false), list);
}

TEST_F(WordModuleTest, APurgeFreesNothingWhenNoReflowHasLines) {
    CWordModuleDocument* module = place->Text()->WordModuleDocument();
    EXPECT_EQ(module->Purge(0), 0);
    EXPECT_EQ(module->Purge(kWordPurgeEnough), 0);
    EXPECT_EQ(gMemManager.PurgeMemory(0), gMemManager.PurgeMemory(0)); // runs through it
}

TEST_F(WordModuleTest, TheCloneRefusesPurposesOtherThanPlainAndPiece) {
    CWordModuleDocument* module = place->Text()->WordModuleDocument();
    module->StrList(true)->InsertInOrder(CStr(u"*"));
    // Three other purposes must each end in an exception with the refusal status; the trace names
    // the one that failed.
    for (uint32_t purpose : {1u, 17u, 0x51041u}) {
        SCOPED_TRACE(purpose);
        TClonePB pb;
        pb.value1 = purpose;
        EXPECT_EQ(ErrorStatusOf([&] { module->Clone(&pb); }), kStatusCloneRequestRefused);
    }
    TClonePB piece;
    piece.value1 = kClonePurposePiece;
    piece.value2 = 1; // with a clone value
    EXPECT_EQ(ErrorStatusOf([&] { module->Clone(&piece); }), kStatusCloneRequestRefused);
    TClonePB plain;
    CObject* clone = module->Clone(&plain);
    ASSERT_NE(clone, nullptr);
    ASSERT_TRUE(clone->IsA(kCWordModuleDocumentClassTag));
    auto* copy = static_cast<CWordModuleDocument*>(clone);
    ASSERT_NE(copy->StrList(false), nullptr);
    // The copied list is another object with the same single entry, so a later change to one
    // document's marks leaves the other's alone.
    EXPECT_NE(copy->StrList(false), module->StrList(false));
    EXPECT_EQ(copy->StrList(false)->Count(), 1);
    clone->Release();
}

TEST_F(WordModuleTest, TheModuleIsTheProgramsOne) {
    EXPECT_EQ(gWordModule, nullptr);
    // Made by its constructor id, as the module list of the resources makes it.
    CWordModule::RegisterClass();
    TGenericFunction make = nullptr;
    ASSERT_NE(gConstructorList->FindConstructor(kWordModuleConstructor, &make), 0);
    auto* module = reinterpret_cast<CObject* (*)()>(make)();
    ASSERT_TRUE(module->IsA(kCWordModuleClassTag));
    EXPECT_EQ(gWordModule, module);
    EXPECT_EQ(static_cast<CWordModule*>(module)->Initialize(), 0);
    // The global follows the object's life: set while the module exists, null again after this
    // last release.
    module->Release();
    EXPECT_EQ(gWordModule, nullptr);
}

} // namespace
