// The pieces of a class in a selection (token request 3): selected objects of the class, the
// pieces selected actors find in their parts, each object asked once.
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/token_iterator.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/selections/selection.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

constexpr uint32_t kSelPieceClassTag = ClassId(0xF6420);
// A class no selected object is of and no actor holds.
constexpr uint32_t kSelOtherClassTag = ClassId(0xF6421);

// A property the pieces answer and take.
constexpr uint32_t kSelPieceProp = 0xF642A;
// A part the selection holds nothing of: the fill of a drawn object.
constexpr uint32_t kSelFillPart = 0x0145C88A;

class CSelClassPiece : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kSelPieceProp) return CObject::GetProperty(tag, out, parameter, flag);
        ++asked;
        out->AddToList(kTypeInt32, 7u, false);
        return 0;
    }
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        if (tag != kSelPieceProp) return CObject::SetProperty(tag, value, parameter);
        ++set;
        return 0;
    }
    int asked = 0;
    int set = 0;
};
TClass CSelClassPiece::sClass(kSelPieceClassTag, kCObjectClassTag, 0,
                              &CSelClassPiece::RegisterClass);

// An actor holding pieces: asked for the piece class, it names its two held pieces.
class CSelPieceHolder : public CActor {
public:
    int32_t TokenAccessor(int32_t request, void* params) override {
        auto* p = static_cast<TTokPieceParams*>(params);
        if (request != kTokRequestPiece || p->propertyTag != kSelPieceClassTag)
            return CActor::TokenAccessor(request, params);
        ++asked;
        partAsked = p->partCode ? p->partCode->GetInt32() : -1;
        for (CObject* piece : held) {
            TToken t(piece, nullptr);
            p->destination->AddToList(&t, true, true);
        }
        return 0;
    }
    std::vector<CObject*> held;
    int asked = 0;
    int32_t partAsked = 0;
};

// Selects the objects given, each with its part (-1: none).
class CSelPiecesSelection : public CSelection {
public:
    void GetSelectionToken(TValue* out) override {
        for (auto& [object, part] : selected) {
            TToken t;
            if (part >= 0) {
                auto* code = new TValue(kTypeInt32, static_cast<uint32_t>(part));
                t.SetToken(object, code);
                code->Release();
            } else {
                t.SetToken(object, nullptr);
            }
            out->AddToList(&t, true, true);
        }
    }
    std::vector<std::pair<CObject*, int32_t>> selected;
};

std::vector<CObject*> SelPieceObjects(const TValue& list) {
    std::vector<CObject*> objects;
    if (list.IsEmpty()) return objects;
    TTokenIterator each(&list, kTokenIteratePieces);
    for (TToken* t = nullptr; each.PlusPlus(&t) && t;)
        objects.push_back(t->Object());
    return objects;
}

class SelectionPiecesTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        for (auto& p : pieces)
            p = new CSelClassPiece;
        plain = new CObject;
        holder = new CSelPieceHolder;
        holder->held = {pieces[2], pieces[3]};
        selection = new CSelPiecesSelection;
    }
    void TearDown() override {
        selection->Release();
        holder->Release();
        plain->Release();
        for (auto* p : pieces)
            p->Release();
        KernelTest::TearDown();
    }
    // Request 3 for the class; the status, and the objects answered in `out`.
    int32_t Ask(uint32_t classTag, std::vector<CObject*>* out, TValue* part = nullptr) {
        TToken answer;
        TTokPieceParams params{part, classTag, &answer};
        const int32_t status = selection->HandleTokenAccessor(kTokRequestPiece, &params);
        *out = SelPieceObjects(answer);
        return status;
    }
    CSelClassPiece* pieces[4] = {};
    CObject* plain = nullptr;
    CSelPieceHolder* holder = nullptr;
    CSelPiecesSelection* selection = nullptr;
};

TEST_F(SelectionPiecesTest, PiecesOfTheClassComeFromTheObjectsAndTheActorsSelected) {
    // A piece selected twice, an actor with its part twice, an object of another class.
    selection->selected = {{pieces[0], -1}, {pieces[0], 4}, {plain, -1},
                           {holder, 5},     {holder, 6},    {pieces[1], -1}};
    std::vector<CObject*> found;
    EXPECT_EQ(Ask(kSelPieceClassTag, &found), 0);
    EXPECT_EQ(found, (std::vector<CObject*>{pieces[0], pieces[2], pieces[3], pieces[1]}));
    EXPECT_EQ(holder->asked, 1);
    EXPECT_EQ(holder->partAsked, 5);
    // The selection's own property resolution is the same request.
    TValue resolved;
    EXPECT_EQ(selection->ResolveSelProp(kSelPieceClassTag, &resolved), 0);
    EXPECT_EQ(SelPieceObjects(resolved), found);
}

TEST_F(SelectionPiecesTest, NothingOfTheClassOrAPartGivenIsNotSupported) {
    selection->selected = {{pieces[0], -1}, {holder, 5}, {plain, -1}};
    std::vector<CObject*> found;
    EXPECT_EQ(Ask(kSelOtherClassTag, &found), kStatusTokenRequestUnsupported);
    EXPECT_TRUE(found.empty());
    // Without a document the document class is looked for among the pieces like any other.
    EXPECT_EQ(Ask(kPropDocumentObject, &found), kStatusTokenRequestUnsupported);
    TValue part(kTypeInt32, 3);
    EXPECT_EQ(Ask(kSelPieceClassTag, &found, &part), kStatusTokenRequestUnsupported);
    EXPECT_EQ(holder->asked, 0);
    selection->selected.clear();
    selection->ForgetSelectionToken();
    EXPECT_EQ(Ask(kSelPieceClassTag, &found), kStatusTokenRequestUnsupported);
}

// A part value (as a command's target carries it) holds its part code in itself: the pieces of
// that part are asked, and a part the selection holds nothing of is refused, not thrown.
TEST_F(SelectionPiecesTest, APartValueNamesThePiecesAPropertyGoesTo) {
    selection->selected = {{pieces[0], -1}, {plain, -1}, {pieces[1], -1}};
    const TValue part(kTypeSelProperty, kSelPieceClassTag);
    TValue out;
    EXPECT_EQ(selection->GetProperty(kSelPieceProp, &out, &part, false), 0);
    EXPECT_EQ(pieces[0]->asked, 1);
    EXPECT_EQ(pieces[1]->asked, 1);
    const TValue seven(kTypeInt32, 7u);
    EXPECT_EQ(selection->SetProperty(kSelPieceProp, &seven, &part), 0);
    EXPECT_EQ(pieces[0]->set, 1);
    EXPECT_EQ(pieces[1]->set, 1);
    const TValue fill(kTypeSelProperty, kSelFillPart);
    EXPECT_EQ(selection->GetProperty(kSelPieceProp, &out, &fill, false), kStatusRefused);
    EXPECT_EQ(selection->SetProperty(kSelPieceProp, &seven, &fill), kStatusRefused);
    EXPECT_EQ(pieces[0]->asked + pieces[1]->asked, 2);
    EXPECT_EQ(pieces[0]->set + pieces[1]->set, 2);
}

} // namespace
