// A selection cloned into a document: the clone goes into the parameter block (one piece: its
// object and part; several: their list), the document's behaviours may clone a piece in its
// place, and blocks asking for another form are refused.
#include "storage/documents/document.h"

#include "core/kernel/exception.h"
#include "core/kernel/token.h"
#include "core/kernel/token_iterator.h"
#include "core/kernel/value.h"
#include "core/lists/list.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/application/selections/selection.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// What the part of a clone is: the source's part and this.
constexpr int32_t kSelCloneShift = 100;

void SelCloneSetPart(TToken* token, CObject* object, int32_t part) {
    auto* code = new TValue(kTypeInt32, static_cast<uint32_t>(part));
    token->SetToken(object, code);
    code->Release();
}

int32_t SelClonePart(const TToken& token) {
    const TValue* part = token.PartCode();
    return part ? part->GetInt32() : -1;
}

// Clones each piece as a new object whose part is the source's part moved by kSelCloneShift.
class TSelCloneDocument : public CDocument {
public:
    int32_t ClonePieceSelf(const TToken* token, TToken* result, CObject*, const TValue*) override {
        auto* clone = new CObject;
        SelCloneSetPart(result, clone, SelClonePart(*token) + kSelCloneShift);
        result->UseRealUseCount(true);
        clone->Release(); // the token holds it
        made.push_back(clone);
        return static_cast<int32_t>(made.size());
    }
    std::vector<CObject*> made; // not counted: compared only
};

// A behaviour that clones every piece itself, as the same object with part 1.
class CSelCloneBehavior : public CDocuBehavior {
public:
    explicit CSelCloneBehavior(CObject* answer) : answer(answer) {}
    bool ClonePiece(const TToken*, TToken* result, CObject*, const TValue*,
                    int32_t* index) override {
        SelCloneSetPart(result, answer, 1);
        *index = 9;
        return true;
    }

private:
    CObject* answer;
};

// Selects pieces of one source object by their parts.
class CSelCloneSelection : public CSelection {
public:
    void GetSelectionToken(TValue* out) override {
        for (int32_t part : parts) {
            TToken t;
            SelCloneSetPart(&t, source, part);
            out->AddToList(&t, true, true);
        }
    }
    CObject* source = nullptr;
    std::vector<int32_t> parts;
};

class SelectionCloneTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        document = new TSelCloneDocument;
        source = new CObject;
        selection = new CSelCloneSelection;
        selection->source = source;
    }
    void TearDown() override {
        selection->Release();
        source->Release();
        document->Release();
        KernelTest::TearDown();
    }
    void Select(std::vector<int32_t> parts) {
        selection->parts = std::move(parts);
        selection->ForgetSelectionToken();
    }
    // A block of the form, into the document.
    TClonePB Block(uint32_t form) {
        TClonePB pb;
        pb.value1 = form;
        pb.destination = document;
        pb.resultValue = &resultValue;
        return pb;
    }
    static std::vector<int32_t> Parts(const TValue& list) {
        std::vector<int32_t> parts;
        if (list.IsEmpty()) return parts;
        TTokenIterator each(&list, kTokenIteratePieces);
        for (TToken* t = nullptr; each.PlusPlus(&t) && t;)
            parts.push_back(SelClonePart(*t));
        return parts;
    }

    TSelCloneDocument* document = nullptr;
    CObject* source = nullptr;
    CSelCloneSelection* selection = nullptr;
    TValue resultValue;
};

TEST_F(SelectionCloneTest, OnePieceGivesItsCloneAndPart) {
    Select({7});
    for (uint32_t form : {0u, kClonePurposePiece}) {
        SCOPED_TRACE(form);
        resultValue.Dispose();
        TClonePB pb = Block(form);
        EXPECT_EQ(selection->Clone(&pb), nullptr);
        ASSERT_NE(pb.result, nullptr);
        EXPECT_EQ(pb.result, document->made.back());
        // The block's reference keeps the clone.
        EXPECT_GE(pb.result->AddRef(), 2);
        pb.result->Release();
        if (form == kClonePurposePiece) {
            EXPECT_EQ(resultValue.GetInt32(), 7 + kSelCloneShift);
        } else {
            EXPECT_TRUE(resultValue.IsEmpty());
        }
        pb.result->Release();
    }
    EXPECT_EQ(document->made.size(), 2u);
}

TEST_F(SelectionCloneTest, SeveralPiecesGiveTheListOfTheirClones) {
    Select({1, 2, 3});
    TClonePB pb = Block(kClonePurposePiece);
    EXPECT_EQ(selection->Clone(&pb), nullptr);
    EXPECT_EQ(pb.result, nullptr);
    EXPECT_EQ(Parts(resultValue), (std::vector<int32_t>{101, 102, 103}));
    ASSERT_EQ(document->made.size(), 3u);
    // The list holds the clones.
    TTokenIterator each(&resultValue, kTokenIteratePieces);
    size_t k = 0;
    for (TToken* t = nullptr; each.PlusPlus(&t) && t; ++k)
        EXPECT_EQ(t->Object(), document->made[k]);
    // A plain clone leaves the result value alone.
    resultValue.Dispose();
    TClonePB plain = Block(0);
    selection->Clone(&plain);
    EXPECT_TRUE(resultValue.IsEmpty());
    EXPECT_EQ(document->made.size(), 6u);
}

TEST_F(SelectionCloneTest, ABehaviourClonesThePieceInTheDocumentsPlace) {
    Select({4});
    auto* behavior = new CSelCloneBehavior(source);
    document->AttachBehavior(behavior);
    TClonePB pb = Block(kClonePurposePiece);
    selection->Clone(&pb);
    EXPECT_EQ(pb.result, source);
    EXPECT_EQ(resultValue.GetInt32(), 1);
    EXPECT_TRUE(document->made.empty());
    if (pb.result) pb.result->Release();
    document->DetachBehavior(behavior);
    behavior->Release();
}

TEST_F(SelectionCloneTest, DoneBlocksOtherTargetsAndNothingSelectedLeaveAllAlone) {
    Select({5});
    CObject* other = new CObject;
    struct TCase {
        const char* what;
        bool done;
        CObject* result;
        CObject* destination;
    } cases[] = {
        {"done", true, nullptr, document},
        {"with a result", false, other, document},
        {"not into a document", false, nullptr, other},
        {"nowhere", false, nullptr, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TClonePB pb = Block(kClonePurposePiece);
        pb.done = c.done;
        pb.result = c.result;
        pb.destination = c.destination;
        EXPECT_EQ(selection->Clone(&pb), nullptr);
        EXPECT_EQ(pb.result, c.result);
        EXPECT_TRUE(resultValue.IsEmpty());
    }
    Select({});
    TClonePB pb = Block(kClonePurposePiece);
    selection->Clone(&pb);
    EXPECT_EQ(pb.result, nullptr);
    EXPECT_TRUE(resultValue.IsEmpty());
    EXPECT_TRUE(document->made.empty());
    other->Release();
}

TEST_F(SelectionCloneTest, OtherFormsAndAPieceWithAPartOfItsOwnAreRefused) {
    Select({6});
    TClonePB other = Block(0x1490040);
    EXPECT_ERROR_STATUS(selection->Clone(&other), kStatusCloneRequestRefused);
    auto* part = new TValue(kTypeInt32, static_cast<uint32_t>(3));
    TClonePB withPart = Block(kClonePurposePiece);
    withPart.element = part;
    EXPECT_ERROR_STATUS(selection->Clone(&withPart), kStatusSelNotAnObject);
    // A plain clone does not look at the part.
    TClonePB plain = Block(0);
    plain.element = part;
    selection->Clone(&plain);
    ASSERT_NE(plain.result, nullptr);
    plain.result->Release();
    part->Release();
    EXPECT_EQ(document->made.size(), 1u);
}

} // namespace
