// The clone operation of a product document: nesting, the clone table and the passes that run
// when the outermost operation closes.
#include "storage/documents/mivo_document.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/tests/exception_expect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// An object that records the passes it is cloned in; in the making pass it answers a new one
// of its kind (unless told to answer nothing or to fail).
class TClonePassProbe final : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    explicit TClonePassProbe(std::vector<int>* passes) : passes(passes) {}

    CObject* Clone(TClonePB* pb) override {
        passes->push_back(pb->phase);
        if (pb->phase == kClonePassTransfer && failTransfer) ThrowError(kStatusBadParameter);
        if (enterPiecesIn && pb->phase == enterInPass) {
            for (int i = 0; i < 200; ++i) {
                auto* piece = new TClonePassProbe(passes);
                auto* copy = new TClonePassProbe(passes);
                enterPiecesIn->AddClone(piece, nullptr, copy, nullptr);
                entered->push_back(piece);
                entered->push_back(copy);
            }
        }
        if (pb->phase == kClonePassMake || pb->phase == kClonePassPieces) {
            if (answerNothing) return nullptr;
            if (!pb->result) pb->result = new TClonePassProbe(passes);
        }
        return pb->result;
    }

    std::vector<int>* passes;
    bool answerNothing = false;
    bool failTransfer = false;
    // In these passes the probe enters so many pieces of its own that the table moves.
    CMivoDocument* enterPiecesIn = nullptr;
    int enterInPass = -1;
    std::vector<CObject*>* entered = nullptr;
};
TClass TClonePassProbe::sClass(ClassId(0xF0311), kCObjectClassTag, 0,
                               &TClonePassProbe::RegisterClass);

// An object whose cleanup pass looks through the clone table of the operation it is part of.
class TCloneTableLook final : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    TCloneTableLook() : CObject(nullptr) {}

    CObject* Clone(TClonePB* pb) override {
        if (pb->phase != kClonePassCleanup || looked) return pb->result;
        looked = true;
        CMivoDocument::TClonedPiece found;
        firstOfSource = document->FindClone(source, nullptr, 1, &found);
        secondOfSource = document->FindClone(source, nullptr, firstOfSource + 1, &found);
        secondClone = found.clone;
        laterMade = document->FindClone(later, nullptr, 1, &found) > 0 ? found.clone : nullptr;
        barrenFound = document->FindClone(barren, nullptr, 1, nullptr);
        CObject* lastEntered = entered->at(entered->size() - 2);
        lastPiece = document->FindClone(lastEntered, nullptr, 1, nullptr);
        readded = document->AddClone(lastEntered, nullptr, entered->back(), nullptr);
        return pb->result;
    }

    CMivoDocument* document = nullptr;
    CObject* source = nullptr;
    CObject* later = nullptr;
    CObject* barren = nullptr;
    std::vector<CObject*>* entered = nullptr;
    bool looked = false;
    int32_t firstOfSource = 0, secondOfSource = 0, barrenFound = -1, lastPiece = 0, readded = 0;
    CObject* secondClone = nullptr;
    CObject* laterMade = nullptr;
};
TClass TCloneTableLook::sClass(ClassId(0xF0312), kCObjectClassTag, 0,
                               &TCloneTableLook::RegisterClass);

class MivoDocumentCloneTest : public ::testing::Test {
protected:
    void SetUp() override { CClassList::FirstStart(); }
    void TearDown() override {
        document->Release();
        CClassList::ShutDown();
    }
    CMivoDocument* document = new CMivoDocument;
};

TEST_F(MivoDocumentCloneTest, NestedOperationsRunThePassesOnceAtTheOutermostClose) {
    std::vector<int> passes;
    auto* source = new TClonePassProbe(&passes);
    auto* clone = new TClonePassProbe(&passes);
    EXPECT_EQ(document->CloneLevel(), 0);
    EXPECT_TRUE(document->CloneControl(0, CMivoDocument::kCloneKindCopy, nullptr));
    EXPECT_FALSE(document->CloneControl(0, CMivoDocument::kCloneKindCopy, nullptr));
    EXPECT_EQ(document->CloneLevel(), 2);
    EXPECT_EQ(document->CloneKind(), CMivoDocument::kCloneKindCopy);
    const int32_t at = document->AddClone(source, nullptr, clone, nullptr);
    EXPECT_EQ(at, 1);
    // The same pair again is the same entry.
    EXPECT_EQ(document->AddClone(source, nullptr, clone, nullptr), 1);
    document->CloneControl(1, CMivoDocument::kCloneKindCopy, nullptr);
    EXPECT_EQ(document->CloneLevel(), 1);
    EXPECT_TRUE(passes.empty());
    document->CloneControl(1, CMivoDocument::kCloneKindCopy, nullptr);
    EXPECT_EQ(document->CloneLevel(), 0);
    EXPECT_EQ(document->CloneKind(), 0);
    EXPECT_EQ(document->CloneCount(), 0);
    // The clone replaced its references, then cleaned up.
    EXPECT_EQ(passes, (std::vector<int>{kClonePassTransfer, kClonePassCleanup}));
    source->Release();
    clone->Release();
}

TEST_F(MivoDocumentCloneTest, ThePiecesRegisteredForLaterAreMadeOrDroppedAndFound) {
    std::vector<int> passes;
    auto* later = new TClonePassProbe(&passes);
    auto* nothing = new TClonePassProbe(&passes);
    nothing->answerNothing = true;
    document->CloneControl(0, CMivoDocument::kCloneKindCopy, nullptr);
    TValue part(kTypeInt32, 7);
    document->AddClone(later, &part, nullptr, nullptr);
    document->AddClone(nothing, nullptr, nullptr, nullptr);
    CMivoDocument::TClonedPiece found;
    EXPECT_EQ(document->FindClone(later, &part, 1, &found), 1);
    EXPECT_EQ(found.source, later);
    TValue otherPart(kTypeInt32, 8);
    EXPECT_EQ(document->FindClone(later, &otherPart, 1, nullptr), 0);
    TValue any(1, 0);
    EXPECT_EQ(document->FindClone(later, &any, 1, nullptr), 1);
    EXPECT_EQ(document->FindClone(nothing, nullptr, 1, nullptr), 2);
    document->CloneControl(1, CMivoDocument::kCloneKindCopy, nullptr);
    // The first made its clone in the pieces' pass, which then went through the other passes;
    // the one that made nothing was dropped.
    EXPECT_EQ(passes, (std::vector<int>{kClonePassPieces, kClonePassPieces, kClonePassTransfer,
                                        kClonePassCleanup}));
    later->Release();
    nothing->Release();
}

// A piece is cloned once per operation: asked again it gives the same clone; a clone the
// caller made is filled, not replaced; a piece that makes nothing leaves the result as it was.
TEST_F(MivoDocumentCloneTest, APieceIsClonedOnceAndRegisteredWithItsClone) {
    std::vector<int> passes;
    auto* source = new TClonePassProbe(&passes);
    auto* given = new TClonePassProbe(&passes);
    auto* barren = new TClonePassProbe(&passes);
    barren->answerNothing = true;
    auto* part = new TValue(kTypeInt32, 7);
    auto* otherPart = new TValue(kTypeInt32, 8);
    document->CloneControl(0, CMivoDocument::kCloneKindCopy, nullptr);
    const TToken piece(source, part);
    TToken first, second, into, none;
    const int32_t at = document->ClonePiece(&piece, &first, nullptr, nullptr);
    EXPECT_EQ(at, 1);
    CObject* clone = first.Object();
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, source);
    EXPECT_EQ(document->ClonePiece(&piece, &second, nullptr, nullptr), at) << "met again";
    EXPECT_EQ(second.Object(), clone);
    EXPECT_EQ(passes, std::vector<int>{kClonePassMake}) << "made once";
    CMivoDocument::TClonedPiece found;
    EXPECT_EQ(document->FindClone(source, part, 1, &found), at);
    EXPECT_EQ(found.clone, clone);

    // Another part of the same object is another piece, cloned into the caller's clone.
    const TToken other(source, otherPart);
    EXPECT_EQ(document->ClonePiece(&other, &into, given, nullptr), 2);
    EXPECT_EQ(into.Object(), given);

    const TToken nothing(barren, nullptr);
    EXPECT_EQ(document->ClonePiece(&nothing, &none, nullptr, nullptr), 0);
    EXPECT_EQ(none.Object(), nullptr);
    EXPECT_EQ(document->ClonePiece(nullptr, &none, nullptr, nullptr), 0);
    EXPECT_EQ(document->CloneCount(), 2);
    passes.clear();
    document->CloneControl(1, CMivoDocument::kCloneKindCopy, nullptr);
    // Both clones completed their references, then cleaned up.
    EXPECT_EQ(passes, (std::vector<int>{kClonePassTransfer, kClonePassTransfer, kClonePassCleanup,
                                        kClonePassCleanup}));
    part->Release();
    otherPart->Release();
    source->Release();
    given->Release();
    barren->Release();
}

// A copy of many pieces: each entry keeps its own place, part and references as the table grows,
// the same piece met again is its own entry, and the end of the operation lets everything go.
TEST_F(MivoDocumentCloneTest, ManyEntriesKeepTheirPlacesPartsAndReferences) {
    constexpr int kPieces = 300;
    std::vector<int> passes;
    std::vector<CObject*> sources, clones;
    for (int i = 0; i < kPieces; ++i) {
        sources.push_back(new TClonePassProbe(&passes));
        clones.push_back(new TClonePassProbe(&passes));
    }
    document->CloneControl(0, CMivoDocument::kCloneKindCopy, nullptr);
    for (int i = 0; i < kPieces; ++i) {
        TValue part(kTypeInt32, i);
        ASSERT_EQ(document->AddClone(sources[i], &part, clones[i], nullptr), i + 1);
    }
    for (int i = 0; i < kPieces; ++i) {
        TValue part(kTypeInt32, i);
        EXPECT_EQ(document->AddClone(sources[i], &part, clones[i], nullptr), i + 1);
        CMivoDocument::TClonedPiece found;
        ASSERT_EQ(document->FindClone(sources[i], &part, 1, &found), i + 1);
        EXPECT_EQ(found.clone, clones[i]);
        ASSERT_NE(found.element, nullptr);
        EXPECT_TRUE(found.element->Equal(part));
        EXPECT_EQ(sources[i]->RefCount(), 2) << "one reference of the table, taken once";
        EXPECT_EQ(clones[i]->RefCount(), 2);
    }
    EXPECT_EQ(document->CloneCount(), kPieces);
    document->CloneControl(2, CMivoDocument::kCloneKindCopy, nullptr);
    EXPECT_EQ(document->CloneCount(), 0);
    for (int i = 0; i < kPieces; ++i) {
        EXPECT_EQ(sources[i]->RefCount(), 1);
        EXPECT_EQ(clones[i]->RefCount(), 1);
        sources[i]->Release();
        clones[i]->Release();
    }
}

// A pass of one clone may enter more pieces (a clone that copies what it names): the table grows
// and moves under the pass, which must go on with the entries as they now lie; pieces entered in
// a pass get the later passes too, and a source found by its entry stays found.
TEST_F(MivoDocumentCloneTest, PiecesEnteredDuringAPassMoveTheTableAndGetTheLaterPasses) {
    for (const int pass : {kClonePassPieces, kClonePassTransfer, kClonePassCleanup}) {
        SCOPED_TRACE(pass);
        std::vector<int> passes;
        std::vector<CObject*> entered;
        auto* later = new TClonePassProbe(&passes); // registered for the pieces pass
        auto* source = new TClonePassProbe(&passes);
        auto* clone = new TClonePassProbe(&passes);
        CObject* grower = pass == kClonePassPieces ? later : clone;
        static_cast<TClonePassProbe*>(grower)->enterPiecesIn = document;
        static_cast<TClonePassProbe*>(grower)->enterInPass = pass;
        static_cast<TClonePassProbe*>(grower)->entered = &entered;
        document->CloneControl(0, CMivoDocument::kCloneKindCopy, nullptr);
        document->AddClone(later, nullptr, nullptr, nullptr);
        document->AddClone(source, nullptr, clone, nullptr);
        document->CloneControl(1, CMivoDocument::kCloneKindCopy, nullptr);
        ASSERT_EQ(entered.size(), 400u);
        // Every clone entered before or during the passes got the cleanup pass: the two
        // first clones (the later piece's made one included) and the 200 entered.
        EXPECT_EQ(std::count(passes.begin(), passes.end(), kClonePassCleanup), 202);
        if (pass != kClonePassCleanup) {
            EXPECT_EQ(std::count(passes.begin(), passes.end(), kClonePassTransfer), 202);
        }
        EXPECT_EQ(document->CloneCount(), 0);
        for (size_t i = 0; i < entered.size(); ++i) {
            EXPECT_EQ(entered[i]->RefCount(), 1);
            entered[i]->Release();
        }
        static_cast<TClonePassProbe*>(grower)->enterPiecesIn = nullptr;
        later->Release();
        source->Release();
        clone->Release();
    }
}

// The table is searched by source after an entry left it from the middle (a piece registered
// for later that nothing came of) and pieces were entered behind it: the look runs in the
// cleanup pass, when every entry lies where it ends.
TEST_F(MivoDocumentCloneTest, EntriesAreFoundByTheirPlacesAfterOneLeavesFromTheMiddle) {
    std::vector<int> passes;
    std::vector<CObject*> entered;
    auto* barren = new TClonePassProbe(&passes);
    barren->answerNothing = true;
    auto* later = new TClonePassProbe(&passes);
    later->enterPiecesIn = document;
    later->enterInPass = kClonePassPieces;
    later->entered = &entered;
    auto* source = new TClonePassProbe(&passes);
    auto* clone = new TClonePassProbe(&passes);
    auto* look = new TCloneTableLook;
    look->document = document;
    look->source = source;
    look->later = later;
    look->barren = barren;
    look->entered = &entered;
    document->CloneControl(0, CMivoDocument::kCloneKindCopy, nullptr);
    document->AddClone(barren, nullptr, nullptr, nullptr);
    document->AddClone(source, nullptr, clone, nullptr);
    document->AddClone(later, nullptr, nullptr, nullptr);
    document->AddClone(source, nullptr, later, nullptr); // a second entry of the same source
    document->AddClone(look, nullptr, look, nullptr);
    document->CloneControl(1, CMivoDocument::kCloneKindCopy, nullptr);

    ASSERT_TRUE(look->looked);
    // barren left the front: the source's entries are the first and the third.
    EXPECT_EQ(look->firstOfSource, 1);
    EXPECT_EQ(look->secondOfSource, 3);
    EXPECT_EQ(look->secondClone, later);
    EXPECT_NE(look->laterMade, nullptr);
    EXPECT_EQ(look->barrenFound, 0);
    // Four entries lie in front of the 200 pieces: the last is the 204th.
    EXPECT_EQ(look->lastPiece, 204);
    EXPECT_EQ(look->readded, 204) << "the same pair is not entered twice";
    for (CObject* object : entered)
        object->Release();
    for (CObject* object : {barren, later, source, clone})
        object->Release();
    look->Release();
}

TEST_F(MivoDocumentCloneTest, AFailedTransferStillCleansUpAndIsRethrownAndAFailureCloseRunsNoPass) {
    std::vector<int> passes;
    auto* source = new TClonePassProbe(&passes);
    auto* clone = new TClonePassProbe(&passes);
    clone->failTransfer = true;
    document->CloneControl(0, 0, nullptr);
    document->AddClone(source, nullptr, clone, nullptr);
    EXPECT_ERROR_STATUS(document->CloneControl(1, 0, nullptr), kStatusBadParameter);
    EXPECT_EQ(passes, (std::vector<int>{kClonePassTransfer, kClonePassCleanup}));
    EXPECT_EQ(document->CloneLevel(), 0);

    passes.clear();
    document->CloneControl(0, 0, nullptr);
    document->AddClone(source, nullptr, clone, nullptr);
    document->CloneControl(2, 0, nullptr);
    EXPECT_TRUE(passes.empty());
    EXPECT_EQ(document->CloneCount(), 0);
    EXPECT_FALSE(document->CloneControl(5, 0, nullptr));
    source->Release();
    clone->Release();
}

TEST_F(MivoDocumentCloneTest, CloneIfNeedBeClonesOneLevelDeeperAndPutsTheBlockBack) {
    std::vector<int> passes;
    auto* source = new TClonePassProbe(&passes);
    CObject* made = nullptr;
    TClonePB block;
    block.kind = CMivoDocument::kCloneKindCopy;
    block.value1 = kClonePurposePiece;
    block.depth = 1;
    struct TDepthProbe final : CObject {
        CObject* Clone(TClonePB* pb) override {
            depth = pb->depth;
            purpose = pb->value1;
            destination = pb->destination;
            return nullptr;
        }
        uint8_t depth = 0;
        uint32_t purpose = 1;
        CObject* destination = nullptr;
    };
    auto* probe = new TDepthProbe;
    EXPECT_EQ(CMivoDocument::CloneIfNeedBe(probe, &block, document, &made), nullptr);
    EXPECT_EQ(probe->depth, 2);
    EXPECT_EQ(probe->purpose, 0u);
    EXPECT_EQ(probe->destination, document);
    EXPECT_EQ(block.depth, 1);
    EXPECT_EQ(block.value1, kClonePurposePiece);
    EXPECT_EQ(block.destination, nullptr);
    EXPECT_EQ(CMivoDocument::CloneIfNeedBe(source, &block, nullptr, &made), made);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsA(TClonePassProbe::sClass.tag));
    made->Release();
    // Without an object the clone stays as it was.
    CObject* none = nullptr;
    EXPECT_EQ(CMivoDocument::CloneIfNeedBe(nullptr, &block, nullptr, &none), nullptr);
    probe->Release();
    source->Release();
}

TEST_F(MivoDocumentCloneTest, AWholeDocumentIsClonedOnlyAsAPlainCloneIntoAStream) {
    TClonePB piece;
    piece.kind = CMivoDocument::kCloneKindCopy;
    piece.value1 = kClonePurposePiece;
    EXPECT_ERROR_STATUS(document->Clone(&piece), static_cast<int32_t>(0x80050818));
    TClonePB noStream;
    noStream.kind = CMivoDocument::kCloneKindCopy;
    noStream.destination = document;
    EXPECT_ERROR_STATUS(document->Clone(&noStream), kStatusBadParameter);
    // Any other pass is the base's: the result given comes back.
    TClonePB later;
    later.phase = kClonePassTransfer;
    later.result = document;
    EXPECT_EQ(document->Clone(&later), document);
}

} // namespace
