// The chain tests' fixture: a layout of real pages, each page with a component of test frames
// lying on it (containers a chain can link), and a small test text that can be a chain's
// contents. The frames keep what each shows; the text records the notices it gets and keeps 4
// bytes of data per element. Both are stored with the document.
#pragma once

#include "core/kernel/token.h"
#include "core/tests/application_fixture.h"
#include "host/kernel/thread.h"
#include "core/tests/exception_expect.h"
#include "layout/chains/pipeline.h"
#include "layout/tests/layout_fixture.h"
#include "runtime/hooks/ask_user_service.h"
#include "storage/item_addresses/address.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CFixedAddrList;
class CTextReflow;
class CWordContents;
class RClusterItem;

namespace chain_test {

constexpr uint32_t kTestFramesClassTag = 0x7E71842;
constexpr uint32_t kTestTextClassTag = 0x7E72842;
// The part of a frame in its component.
constexpr uint32_t kFramePart = 0x40000000;
// The bounds of a frame made by message.
constexpr uint32_t kElemFrameBounds = 0x0007D017;
// Which frame of a page stands for a frame of a master part, as a master chain's updater asks.
constexpr uint32_t kMsgFindMatchForMasterPiece = 0x014518F4;
constexpr uint32_t kMsgTestMasterPieceMatch = 0x01451904;
constexpr uint32_t kElemMasterPiece = 0x01451957;
constexpr uint32_t kElemPieceMatch = 0x01451967;
constexpr uint32_t kElemSlavePiece = 0x01451977;
constexpr uint32_t kElemMatches = 0x01451987;

// What the test text was told, in order: the message and the element index it carried.
struct TNotice {
    uint32_t tag;
    int16_t element;
    bool operator==(const TNotice& other) const {
        return tag == other.tag && element == other.element;
    }
};

// Frames on one page: each frame shows at most one tenant (its address) and has an extent.
class CTestFrames : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    CTestFrames(const CObject* owner, int32_t index);
    CTestFrames(const RItem& item, TClassInstanceSize size);
    ~CTestFrames() override;
    CStr* CreateDefaultName() override { return nullptr; }

    // The frames lie on the page of the layout.
    void PlaceOn(CPages* layout, int16_t pageIndex);
    int16_t AddFrame(const TPoint& extent);
    // The token of a frame, as chains see their containers.
    TToken FrameToken(int16_t frame);
    TAddress FrameAddress(int16_t frame) { return TAddress(this, kFramePart | uint32_t(frame)); }
    TAddress TenantAt(int16_t frame);
    // The containers of the frames are the page they lie on.
    TIterator* GetContainersIterator(const TToken* filter, TToken* single, int reserved) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

    std::vector<uint32_t> log; // messages received
    // The answer to a band of a text's lines (none while bandRight is 0): one interval, the
    // band moved down by bandDrop; and the frames asked.
    Fixed bandLeft = 0;
    Fixed bandRight = 0;
    Fixed bandDrop = 0;
    std::vector<int16_t> bandFrames;
    // The frames made by message: the class asked for and the bounds.
    std::vector<std::pair<uint32_t, TRect>> created;
    int32_t queryAnswer = 0;         // the answer to a query among them
    bool failViews = false;          // the view messages throw
    bool failMasterContents = false; // the master contents' change throws
    // At each master contents' change: which of these master objects' copies were to be taken
    // again although read from a file.
    std::vector<uint32_t> askedRetaken;
    std::vector<std::vector<uint32_t>> retaken;

private:
    static uintptr_t InstallTenant(CObject* self, TMessage* message);
    static uintptr_t DeInstallTenant(CObject* self, TMessage* message);
    static uintptr_t GetExtend(CObject* self, TMessage* message);
    static uintptr_t IrregularSect(CObject* self, TMessage* message);
    static uintptr_t Logged(CObject* self, TMessage* message);
    static uintptr_t CreateFrame(CObject* self, TMessage* message);
    static uintptr_t CheckMaster(CObject* self, TMessage* message);
    // Frame k of these frames stands for frame k of a master part's frames.
    static uintptr_t FindMatch(CObject* self, TMessage* message);
    static uintptr_t TestMatch(CObject* self, TMessage* message);
    int16_t MasterFrameOf(const TValue* piece);
    int16_t FrameOf(const TValue* part) const;

    CFixedAddrList* frames = nullptr; // stored, owned: per frame its tenant and extent
    TAddress layoutAddress;           // stored
    int16_t pageIndex = 0;            // stored
};

// A text that flows through chains: installs itself in the chain that asks for it, answers
// that it can flow and along `next` only, and records the notices of the chain.
class CTestText : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    CTestText(const CObject* owner, int32_t index);
    CTestText(const RItem& item, TClassInstanceSize size);
    CStr* CreateDefaultName() override { return nullptr; }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // Places in the text are the text itself.
    int32_t TokenAccessor(int32_t request, void* params) override;

    std::vector<TNotice> notices;
    // The address each chain-changed notice named, as it was when the notice arrived.
    std::vector<TAddress> noticeTargets;
    bool chainable = true;           // not stored
    bool empty = false;              // not stored
    std::vector<int16_t> mergeModes; // the data modes of the data merged into it

private:
    static uintptr_t InstallInContainer(CObject* self, TMessage* message);
    static uintptr_t Notice(CObject* self, TMessage* message);
    static uintptr_t SetData(CObject* self, TMessage* message);
};

// Answers the chain's merge question as told and counts the questions; installed for its
// lifetime.
class TMergeQuestion final : public IAskUserService {
public:
    TMergeQuestion() : before(gAskUserService) { gAskUserService = this; }
    ~TMergeQuestion() override { gAskUserService = before; }
    TMergeQuestion(const TMergeQuestion&) = delete;
    TMergeQuestion& operator=(const TMergeQuestion&) = delete;
    void AskUser(uint32_t question, CObject*, TRecord* record) override {
        questions.push_back(question);
        TValue yes(kTypeBoolean, answer ? 1u : 0u);
        record->DeleteElement(kElemAnswer);
        record->AddElement(kElemAnswer, &yes, true);
    }
    std::vector<uint32_t> questions;
    bool answer = true;

private:
    IAskUserService* before;
};

// What a chain element shows: the text positions of its lines and their bounds.
struct TElementLines {
    std::vector<std::pair<int32_t, int32_t>> spans;
    std::vector<TRect> bounds;
    bool operator==(const TElementLines& other) const;
};

// The lines each reflow shows, laid out first; every reflow is expected to show some.
std::vector<TElementLines> ElementLines(const std::vector<CTextReflow*>& shown);

// The walk of a chain: element indexes in flow order.
std::vector<int16_t> WalkOf(CPipeline* chain, int16_t start = 0, bool directOnly = false,
                            bool horiOnly = false);

} // namespace chain_test

class CLoom;

// A program loom for one test, whose threads end with it however the test ends: the master
// pages' passes run on its thread, when it is yielded to or waited for.
class TTestLoom {
public:
    TTestLoom();
    ~TTestLoom();
    TTestLoom(const TTestLoom&) = delete;
    TTestLoom& operator=(const TTestLoom&) = delete;

private:
    CLoom* loom;
};

// The test application, which also remembers what was posted to whom.
class TChainApplication final : public TTestApplication {
public:
    void PostNotification(TMessage* message, CObject* receiver) override {
        if (message) posted.push_back({message->MessageTag(), receiver});
        TTestApplication::PostNotification(message, receiver);
    }
    void PoseAlert(uint32_t alertId, const CStr* text, CObject* object, bool flag) override {
        alertThreads.push_back(HostCurrentThreadId());
        TTestApplication::PoseAlert(alertId, text, object, flag);
    }
    std::vector<std::pair<uint32_t, CObject*>> posted;
    std::vector<int32_t> alertThreads; // the thread each alert was shown on
};

class ChainTest : public LayoutTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new chain of the document, answered without a reference.
    CPipeline* NewChain();
    chain_test::CTestText* NewText();
    // The frames of page `index` (made on first use), each page holding `perPage` frames.
    chain_test::CTestFrames* FramesOn(int16_t index);
    TToken Frame(int16_t page, int16_t frame) { return FramesOn(page)->FrameToken(frame); }
    // A new chain of three frames, two on page 1 and one on page 2, in flow order.
    CPipeline* NewThreeFrameChain();
    // A new word text of the document holding the characters, installed as the chain's
    // contents; `item` holds it.
    CWordContents* NewChainedWordText(CPipeline* chain, const std::u16string& chars,
                                      RClusterItem* item);
    // Paragraphs of nine words, 220 words in all: more than three frames hold.
    static std::u16string ParagraphsOfWords();
    // The reflows of the text for the chain's elements, in chain order.
    static std::vector<CTextReflow*> ElementReflows(CWordContents* text, CPipeline* chain);
    // Shows the text in the frame, as a text in a plain frame is shown.
    void ShowIn(chain_test::CTestText* text, int16_t page, int16_t frame);
    // The walk of a chain: element indexes in flow order.
    static std::vector<int16_t> Walk(CPipeline* chain, int16_t start = 0, bool directOnly = false,
                                     bool horiOnly = false) {
        return chain_test::WalkOf(chain, start, directOnly, horiOnly);
    }
    // A tree of elements from {element, next, hori} triples (elements numbered in order),
    // without containers; the first is the head.
    static void Build(CPipeline* chain, const std::vector<std::array<int16_t, 3>>& links);
    // Delivers the notifications posted so far.
    int32_t Deliver();

    std::unique_ptr<TChainApplication> application;
    std::vector<chain_test::CTestFrames*> frames; // by page index - 1
};
