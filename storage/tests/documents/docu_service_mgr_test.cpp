/*
 * Checks service managers, which answer list properties for the documents of the current chain by
 * a number that counts from 1. What the chain targeteer can settle comes from there; a request for
 * a list token goes to the manager's callback, and other tags are then asked of the list that
 * token names. The fixture sets up a chain of Home and Report, and the test callback notes in
 * sAsked the numbers it gets, which shows whether a request went that far. The chain and sAsked
 * are global, so the fixture resets both around a test.
 */
#include "storage/documents/docu_service_mgr.h"

#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/lists/list.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "storage/documents/docu_chain_targeteer.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int32_t> sAsked; // the document numbers the test callback was asked for

// Sets the token to the chain document itself.
int32_t DocumentTokenProc(int32_t operation, TDocuServicePB* pb) {
    if (operation != kDocuServiceSetToken) return operation - 1;
    sAsked.push_back(pb->document);
    // Document numbers count from 1 and chain positions from 0, so number 2 fetches position 1,
    // the target.
    pb->token->SetToken(gDocuChainTargeteer.ChainDocument(pb->document - 1), nullptr);
    return 0;
}

class DocuServiceMgrTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        home = new CMivoDocument;
        home->ChangeName(u"Home");
        target = new CMivoDocument;
        target->ChangeName(u"Report");
        target->SetInheritDocu(home);
        gDocuChainTargeteer.SetTargetPiece(target, nullptr);
        sAsked.clear();
    }
    void TearDown() override {
        // The chain's hold on the documents ends before the fixture drops its own references.
        gDocuChainTargeteer.ClearTargetPiece(false);
        target->Release();
        home->Release();
        sAsked.clear();
        KernelTest::TearDown();
    }
    CMivoDocument* home = nullptr;
    CMivoDocument* target = nullptr;
};

TEST_F(DocuServiceMgrTest, ManagersListNewestFirstAndLeaveWhenDestroyed) {
    // Managers may be registered already, so the checks are made against the earlier head of the
    // list and not against null.
    CDocuServiceMgr* before = CDocuServiceMgr::First();
    auto* a = new CDocuServiceMgr(0x7000017, &DocumentTokenProc);
    auto* b = new CDocuServiceMgr(0x7000027, nullptr);
    EXPECT_EQ(CDocuServiceMgr::First(), b);
    EXPECT_EQ(b->Next(), a);
    EXPECT_EQ(a->Next(), before);
    EXPECT_TRUE(a->Flags() & kDocuServiceMgrFlag);
    // The older manager sits between the newer one and the rest, so its destruction has to join b
    // to what followed it.
    a->Release();
    EXPECT_EQ(b->Next(), before);
    b->Release();
    EXPECT_EQ(CDocuServiceMgr::First(), before);
}

TEST_F(DocuServiceMgrTest, TheTokenOfDocumentOneIsTheOutermostDocumentsList) {
    auto* manager = new CDocuServiceMgr(0x7000017, &DocumentTokenProc);
    TValue one(kTypeIndex, 1u), two(kTypeIndex, 2u), out;
    ASSERT_EQ(manager->GetProperty(kPropListToken, &out, &one, false), 0);
    ASSERT_TRUE(TToken::IsToken(&out));
    EXPECT_EQ(*static_cast<const TToken&>(out), home);
    ASSERT_EQ(manager->GetProperty(kPropListToken, &out, &two, false), 0);
    EXPECT_EQ(*static_cast<const TToken&>(out), target);
    // Two requests reach the callback twice, with the numbers passed through unchanged.
    EXPECT_EQ(sAsked, (std::vector<int32_t>{1, 2}));
    // Other tags are asked of the list the token names: here the document's name.
    TValue name;
    ASSERT_EQ(manager->GetProperty(kDocuPropName, &name, &one, false), 0);
    CStr* text = name.AcquireStr();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->ToUTF16(), u"Home");
    text->Release();
    manager->Release();
}

TEST_F(DocuServiceMgrTest, TheChainAnswersFirstAndRefusesNumbersBeyondIt) {
    auto* manager = new CDocuServiceMgr(0x7000017, &DocumentTokenProc);
    TValue kind, count, three(kTypeIndex, 3u), out;
    EXPECT_EQ(manager->GetProperty(kPropListContentKind, &kind, nullptr, false), 0);
    EXPECT_EQ(kind.typeId, kTypeInt16);
    EXPECT_EQ(kind.GetInt16(), 520);
    // The count belongs to the whole chain, so a number beyond it is ignored here, while the two
    // tags below refuse it.
    EXPECT_EQ(manager->GetProperty(kPropListCount, &count, &three, false), 0);
    EXPECT_EQ(count.GetIndex(), 2);
    EXPECT_EQ(manager->GetProperty(kPropListToken, &out, &three, false), kStatusRefused);
    EXPECT_EQ(manager->GetProperty(kPropElementName, &out, &three, false), kStatusChainIndexBeyond);
    EXPECT_TRUE(sAsked.empty());
    manager->Release();
}

TEST_F(DocuServiceMgrTest, AManagerWithoutCallbackIsAPlainObjectBeyondTheChain) {
    auto* manager = new CDocuServiceMgr(0x7000027, nullptr);
    CObject plain;
    TValue one(kTypeIndex, 1u), a, b;
    // Both answers are compared with those of a bare object, so the test holds whatever status
    // that object gives. Number 1 lies within the chain, which leaves the missing callback as the
    // reason that the token request falls through.
    for (const uint32_t tag : {kPropListToken, kPropClassTag}) {
        EXPECT_EQ(manager->GetProperty(tag, &a, &one, false),
                  plain.GetProperty(tag, &b, &one, false));
    }
    EXPECT_EQ(manager->GetProperty(kPropClassTag, &a, nullptr, false), 0);
    EXPECT_EQ(a.GetTag(), kCDocuServiceMgrClassTag);
    manager->Release();
}

// Counts the list-change messages that reach it.
class CListChangeCounter : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMethod(&sClass, kMsgListChange, &Heard); }
    TClass* Class() const override { return &sClass; }
    CListChangeCounter() : CObject(nullptr) {}
    // The cast relies on the handler being registered for this class alone.
    static uintptr_t Heard(CObject* self) {
        ++static_cast<CListChangeCounter*>(self)->heard;
        return 0;
    }
    int heard = 0;
};
TClass CListChangeCounter::sClass(ClassId(0xF3671), kCObjectClassTag, 0,
                                  &CListChangeCounter::RegisterClass);

TEST_F(DocuServiceMgrTest, AnObservedManagerPassesTheChainsChangesOnUntilItsLastObserverGoes) {
    auto* manager = new CDocuServiceMgr(0x7000037, &DocumentTokenProc);
    auto* counter = new CListChangeCounter;
    manager->AddObserver(counter);
    auto* other = new CMivoDocument;
    gDocuChainTargeteer.SetTargetPiece(other, nullptr); // the chain changes
    // Any number of messages will do, because one switch may be announced in several steps.
    EXPECT_GT(counter->heard, 0);
    manager->RemoveObserver(counter);
    const int before = counter->heard;
    // Going back to the fixture's target also takes the other document out of the chain before its
    // last reference is released below.
    gDocuChainTargeteer.SetTargetPiece(target, nullptr);
    EXPECT_EQ(counter->heard, before) << "no longer observed, the manager follows no chain";
    counter->Release();
    manager->Release();
    other->Release();
}

} // namespace
