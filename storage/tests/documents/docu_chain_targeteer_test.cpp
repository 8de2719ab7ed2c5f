/*
 * Checks the global chain targeteer, which turns a target document and the documents it inherits
 * from into a list with the outermost one first. The tests build linked documents with the
 * fixture, hand one to SetTargetPiece and read the chain back, either by position from 0 or
 * through GetProperty with a parameter that counts from 1. The targeteer outlives a single test
 * and holds the documents in its chain, so the target has to be cleared before the fixture gives
 * up its own references.
 */
#include "storage/documents/docu_chain_targeteer.h"

#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/list_fixture.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class DocuChainTargeteerTest : public KernelTest {
protected:
    // The target goes first, while the fixture still owns a reference to the documents it made,
    // and the base comes last so that the documents are released while the kernel is still up.
    void TearDown() override {
        gDocuChainTargeteer.ClearTargetPiece(false);
        for (CMivoDocument* d : documents)
            d->Release();
        documents.clear();
        KernelTest::TearDown();
    }
    // The new document's first reference stays in the list for TearDown, so a test uses the
    // pointer without releasing it. A null source leaves the document at the outer end of a chain.
    CMivoDocument* Document(const char16_t* name, CMivoDocument* from = nullptr) {
        auto* d = new CMivoDocument;
        d->ChangeName(name);
        d->SetInheritDocu(from);
        documents.push_back(d);
        return d;
    }
    static std::u16string NameOf(const TValue& v) {
        CStr* s = v.AcquireStr();
        // A value that yields no string reads as empty text, so a missing name shows up as a
        // failed comparison and not as a crash.
        if (!s) return u"";
        std::u16string text = s->ToUTF16();
        s->Release();
        return text;
    }
    std::vector<CMivoDocument*> documents;
};

TEST_F(DocuChainTargeteerTest, TheChainListsTheInheritedDocumentsOutermostFirst) {
    CMivoDocument* home = Document(u"Home");
    CMivoDocument* stationery = Document(u"Stationery", home);
    CMivoDocument* target = Document(u"Report", stationery);
    gDocuChainTargeteer.SetTargetPiece(target, nullptr);
    ASSERT_EQ(gDocuChainTargeteer.ChainCount(), 3);
    EXPECT_EQ(gDocuChainTargeteer.ChainDocument(0), home);
    EXPECT_EQ(gDocuChainTargeteer.ChainDocument(1), stationery);
    EXPECT_EQ(gDocuChainTargeteer.ChainDocument(2), target);
    EXPECT_EQ(gDocuChainTargeteer.ChainDocument(3), nullptr);

    TValue count;
    EXPECT_EQ(gDocuChainTargeteer.GetChainProperty(kPropListCount, &count, 0), 0);
    EXPECT_EQ(count.typeId, kTypeIndex);
    EXPECT_EQ(count.GetIndex(), 3);
    // By a 1-based parameter, as the user interface asks.
    for (int32_t n = 1; n <= 3; ++n) {
        // Parameter n stands for position n - 1, so 1 reads Home at position 0 and 3 reads Report
        // at position 2.
        TValue parameter(kTypeIndex, static_cast<uint32_t>(n)), name;
        EXPECT_EQ(gDocuChainTargeteer.GetProperty(kPropElementName, &name, &parameter, false), 0);
        EXPECT_EQ(NameOf(name), std::u16string(n == 1   ? u"Home"
                                               : n == 2 ? u"Stationery"
                                                        : u"Report"));
    }
}

TEST_F(DocuChainTargeteerTest, ATargetWithoutInheritedDocumentGivesAChainOfOne) {
    CMivoDocument* target = Document(u"Alone");
    gDocuChainTargeteer.SetTargetPiece(target, nullptr);
    TValue parameter(kTypeIndex, 1u), name, count;
    EXPECT_EQ(gDocuChainTargeteer.GetProperty(kPropListCount, &count, nullptr, false), 0);
    EXPECT_EQ(count.GetIndex(), 1);
    EXPECT_EQ(gDocuChainTargeteer.GetProperty(kPropElementValue, &name, &parameter, false), 0);
    EXPECT_EQ(NameOf(name), u"Alone");
}

TEST_F(DocuChainTargeteerTest, IndexesOutsideTheChainAreRefusedAndPassedOn) {
    gDocuChainTargeteer.SetTargetPiece(Document(u"Alone"), nullptr);
    TValue out;
    // The two ends answer differently: below 0 is a plain refusal, while 1, just past the only
    // element, has a status of its own.
    EXPECT_EQ(gDocuChainTargeteer.GetChainProperty(kPropElementName, &out, -1), kStatusRefused);
    EXPECT_EQ(gDocuChainTargeteer.GetChainProperty(kPropElementName, &out, 1),
              kStatusChainIndexBeyond);
    EXPECT_EQ(gDocuChainTargeteer.GetChainProperty(0x12345A, &out, 0), kStatusRefused);
    // Element 0 and one beyond the count go to the targeteer, as any tag it does not know.
    CTargeteer plain(true);
    TValue zero(kTypeIndex, 0u), two(kTypeIndex, 2u), a, b;
    const int32_t plainAnswer = plain.GetProperty(kPropElementName, &a, &zero, false);
    EXPECT_EQ(gDocuChainTargeteer.GetProperty(kPropElementName, &b, &zero, false), plainAnswer);
    EXPECT_EQ(gDocuChainTargeteer.GetProperty(kPropElementName, &b, &two, false), plainAnswer);
    EXPECT_TRUE(b.IsEmpty());
}

TEST_F(DocuChainTargeteerTest, ASwitchAnnouncesOnlyFromTheFirstDifferingPosition) {
    CMivoDocument* home = Document(u"Home");
    CMivoDocument* first = Document(u"First", home);
    CMivoDocument* middle = Document(u"Middle", home);
    CMivoDocument* second = Document(u"Second", middle);
    gDocuChainTargeteer.SetTargetPiece(first, nullptr); // Home, First
    auto* watcher = new CChangeWatcher;
    gDocuChainTargeteer.AddObserver(watcher);
    const uint16_t before = gDocuChainTargeteer.ChangeCount();
    gDocuChainTargeteer.SetTargetPiece(second, nullptr); // Home, Middle, Second
    // Unhooked before the checks, so the clearing in TearDown cannot reach a watcher already
    // released.
    gDocuChainTargeteer.RemoveObserver(watcher);
    EXPECT_EQ(gDocuChainTargeteer.ChangeCount(), before + 1);
    std::vector<TSeenChange> seen;
    for (const auto& message : watcher->messages)
        seen.insert(seen.end(), message.begin(), message.end());
    // Home keeps place 1 and goes unreported. First leaves place 2, then Middle and Second come in
    // at places 2 and 3, counted from 1.
    const std::vector<TSeenChange> expected = {
        {kListChangeDeleted, 2, 0}, {kListChangeInserted, 2, 0}, {kListChangeInserted, 3, 0}};
    EXPECT_EQ(seen, expected);
    watcher->Release();
}

TEST_F(DocuChainTargeteerTest, AnInheritanceCircleEndsTheChain) {
    CMivoDocument* a = Document(u"A");
    CMivoDocument* b = Document(u"B", a);
    a->SetInheritDocu(b);
    // From B the walk reaches A, whose source is B again, so it stops with two documents and A as
    // the outermost.
    gDocuChainTargeteer.SetTargetPiece(b, nullptr);
    EXPECT_EQ(gDocuChainTargeteer.ChainCount(), 2);
    EXPECT_EQ(gDocuChainTargeteer.ChainDocument(0), a);
    EXPECT_EQ(gDocuChainTargeteer.ChainDocument(1), b);
    a->SetInheritDocu(nullptr); // the circle's references go
}

TEST_F(DocuChainTargeteerTest, ClearingTheTargetEmptiesTheChainAndLetsTheDocumentsGo) {
    CMivoDocument* home = Document(u"Home");
    CMivoDocument* target = Document(u"Report", home);
    gDocuChainTargeteer.SetTargetPiece(target, nullptr);
    EXPECT_EQ(home->ZombieCount(), 1);
    EXPECT_EQ(target->ZombieCount(), 2) << "the chain's hold and the target token's";
    gDocuChainTargeteer.ClearTargetPiece(false);
    EXPECT_EQ(gDocuChainTargeteer.ChainCount(), 0);
    // The target still inherits from Home at this point, so the inheritance link is not part of
    // this count.
    EXPECT_EQ(home->ZombieCount(), 0);
    EXPECT_EQ(target->ZombieCount(), 0);
}

} // namespace
