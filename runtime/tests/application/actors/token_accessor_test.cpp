// Tokens that ask actors: relations, pieces, targets, insertion positions and the token-list
// dispatch of the select and delete messages.
#include "runtime/application/actors/actor.h"

#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/safe_token.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/token_iterator.h"
#include "core/kernel/value_list.h"
#include "core/numeric/float_helpers.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"

#include <vector>

namespace {

class TokenAccessorTest : public KernelTest {};

constexpr uint32_t kPropPiece = 0x7A21A;       // answered with a piece token
constexpr uint32_t kPropUnsupported = 0x7A22A; // the request is not supported
constexpr uint32_t kPropRefused = 0x7A23A;     // answered with 0x8003C038
constexpr uint32_t kPropThrows = 0x7A24A;      // the request throws
constexpr uint32_t kPropFallback = 0x7A25A;    // only the property answers, with a token
constexpr int32_t kPieceCode = 77;
constexpr int32_t kStatusOwnFailure = static_cast<int32_t>(0x80777718);

// Sets the token to the object with a part code of its own (tokens keep their part codes).
void SetPart(TToken* token, CObject* object, int32_t part) {
    auto* code = new TValue(kTypeInt32, static_cast<uint32_t>(part));
    token->SetToken(object, code);
    code->Release();
}

// An actor whose parts are numbers: the relation of two parts is their order, a piece is the
// part 77, and an insertion position is the part of the position code.
class CPartActor : public CActor {
public:
    int32_t TokenAccessor(int32_t request, void* params) override {
        requests.push_back(request);
        switch (request) {
        case kTokRequestRelation: {
            auto* p = static_cast<TTokRelationParams*>(params);
            const int32_t mine = p->partCode ? p->partCode->GetInt32() : 0;
            const TValue* theirs = p->other->PartCode();
            const int32_t other = theirs ? theirs->GetInt32() : 0;
            p->relation = mine < other ? 2 : 4;
            return 0;
        }
        case kTokRequestPiece: {
            auto* p = static_cast<TTokPieceParams*>(params);
            if (p->propertyTag == kPropUnsupported || p->propertyTag == kPropFallback)
                return kStatusTokenRequestUnsupported;
            if (p->propertyTag == kPropRefused) return kStatusRefused;
            if (p->propertyTag == kPropThrows) ThrowError(kStatusOwnFailure);
            SetPart(p->destination, this, kPieceCode);
            return 0;
        }
        case kTokRequestInsertionPos: {
            auto* p = static_cast<TTokPositionParams*>(params);
            SetPart(p->result, this, static_cast<int32_t>(p->position));
            return 0;
        }
        default:
            return CActor::TokenAccessor(request, params);
        }
    }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kPropFallback) return CActor::GetProperty(tag, out, parameter, flag);
        TToken piece;
        SetPart(&piece, this, 5);
        out->Set(&piece, true);
        return 0;
    }
    std::vector<int32_t> requests;
};

// A behaviour that takes the insertion-position requests of its actor.
class CPositionBehavior : public CBehavior {
public:
    int32_t TokenAccessor(CActor* actor, int32_t request, void* params) override {
        if (request != kTokRequestInsertionPos) return kStatusTokenRequestUnsupported;
        static_cast<TTokPositionParams*>(params)->result->SetToken(actor, nullptr);
        return 1;
    }
};

int32_t PartOf(const TToken& token) {
    return token.PartCode() ? token.PartCode()->GetInt32() : -1;
}

TEST_F(TokenAccessorTest, BehavioursAnswerBeforeTheActor) {
    auto* actor = new CPartActor;
    auto* behavior = new CPositionBehavior;
    behavior->AddTo(actor);
    TToken result;
    TTokPositionParams params{nullptr, 0, kPositionDefault, &result};
    EXPECT_EQ(actor->HandleTokenAccessor(kTokRequestInsertionPos, &params), 1);
    EXPECT_TRUE(actor->requests.empty());
    // From the behaviour on, the actor's own accessor answers.
    EXPECT_EQ(actor->HandleTokenAccessor(kTokRequestInsertionPos, &params, behavior), 0);
    EXPECT_EQ(actor->requests, std::vector<int32_t>{kTokRequestInsertionPos});
    EXPECT_EQ(actor->HandleTokenAccessor(kTokRequestGetElement, &params),
              kStatusTokenRequestUnsupported);
    auto* plain = new CActor;
    EXPECT_EQ(plain->HandleTokenAccessor(kTokRequestPiece, &params),
              kStatusTokenRequestUnsupported);
    // Objects that are no actors support no request.
    auto* object = new CObject;
    EXPECT_EQ(SendTokenRequest(object, kTokRequestPiece, &params), kStatusTokenRequestUnsupported);
    behavior->Remove();
    behavior->Release();
    object->Release();
    plain->Release();
    actor->Release();
}

TEST_F(TokenAccessorTest, CompareAsksTheActorWhenThePartsDiffer) {
    auto* actor = new CPartActor;
    TValue one(kTypeInt32, 1), two(kTypeInt32, 2), alsoOne(kTypeInt32, 1);
    const TToken a(actor, &one), b(actor, &two), c(actor, &alsoOne);
    EXPECT_EQ(a.Compare(c), kCompareEqual);
    EXPECT_TRUE(actor->requests.empty()); // the objects and parts agree: no request
    EXPECT_EQ(a.Compare(b), 2);
    EXPECT_EQ(b.Compare(a), 4);
    EXPECT_FALSE(a.Equal(b)); // equal keeps only the equal bit
    EXPECT_EQ(actor->requests, (std::vector<int32_t>{10, 10, 10}));
    actor->Release();
}

TEST_F(TokenAccessorTest, PieceTokensThroughRequestThreeAndTheProperty) {
    auto* actor = new CPartActor;
    TToken piece;
    TToken(actor, kPropPiece, nullptr).GetPieceToken(&piece);
    EXPECT_EQ(*piece, actor);
    EXPECT_EQ(PartOf(piece), kPieceCode);
    // Not supported: the property's own value, a token, is the piece.
    TToken(actor, kPropFallback, nullptr).GetPieceToken(&piece);
    EXPECT_EQ(PartOf(piece), 5);
    // An object token is its own piece; the token may be its own destination.
    TToken self(actor, kPropPiece, nullptr);
    self.GetPieceToken(&self);
    EXPECT_EQ(PartOf(self), kPieceCode);
    EXPECT_FALSE(self.flags & kTokenProperty);
    TToken copy;
    self.GetPieceToken(&copy);
    EXPECT_TRUE(copy.Equal(self));
    EXPECT_ERROR_STATUS(TToken(actor, kPropRefused, nullptr).GetPieceToken(&piece), kStatusRefused);
    // No actor and not of the class named: no piece.
    auto* object = new CObject;
    EXPECT_ERROR_STATUS(TToken(object, kPropPiece, nullptr).GetPieceToken(&piece), kStatusNoPiece);
    // A property token becomes its piece before taking the new tag.
    TToken property(actor, kPropPiece, nullptr);
    property.ConvertToPropertyToken(kPropRefused);
    EXPECT_EQ(property.Property(), kPropRefused);
    EXPECT_EQ(PartOf(property), kPieceCode);
    object->Release();
    actor->Release();
}

TEST_F(TokenAccessorTest, ApplyTargetTagMapsFailures) {
    auto* actor = new CPartActor;
    auto* object = new CObject;
    struct TCase {
        CObject* object;
        uint32_t tag;
        int32_t status;
    };
    const TCase cases[] = {
        {actor, kPropPiece, 0},
        {actor, kPropUnsupported, kStatusNoPiece},
        {actor, kPropRefused, kStatusNoPiece},
        {actor, kPropThrows, kStatusNoPiece},
        {object, kPropPiece, kStatusNoPiece}, // its property is refused: 0x8003C038
    };
    for (const TCase& c : cases) {
        TToken token(c.object, nullptr);
        TToken destination;
        EXPECT_EQ(token.ApplyTargetTag(c.tag, true, &destination), c.status) << std::hex << c.tag;
    }
    // Not as an element: the tag becomes the part code.
    TToken token(actor, nullptr);
    TToken destination;
    EXPECT_EQ(token.ApplyTargetTag(kPropPiece, false, &destination), 0);
    ASSERT_NE(destination.PartCode(), nullptr);
    EXPECT_EQ(destination.PartCode()->Type(), kTypeElementTag);
    EXPECT_EQ(destination.PartCode()->payload, kPropPiece);
    EXPECT_EQ(token.PartCode(), nullptr);
    // As an element of the object's own class: the object alone.
    EXPECT_EQ(token.ApplyTargetTag(kCActorClassTag, true, nullptr), 0);
    EXPECT_EQ(*token, actor);
    // A property holding an object reference names that object.
    TToken plain(object, nullptr);
    EXPECT_EQ(plain.ApplyTargetTag(kPropSelf, true, nullptr), 0);
    EXPECT_EQ(*plain, object);
    object->Release();
    actor->Release();
}

TEST_F(TokenAccessorTest, SafeTokenPtrResolvesPositionRecords) {
    auto* actor = new CPartActor;
    TToken container(actor, nullptr);
    TRecord position(kRecordTypePosition, 2, kElemPositionContainer, kEncodeCopy, &container,
                     kElemPosition, kEncode32, kTypeEnumeration, 42);
    {
        TSafeTokenPtr held(&position);
        ASSERT_TRUE(TToken::IsToken(held.Get()));
        EXPECT_EQ(PartOf(*held.Get()), 42);
        EXPECT_EQ(actor->requests, std::vector<int32_t>{kTokRequestInsertionPos});
        TSafeTokenPtr copy;
        copy = held;
        EXPECT_EQ(copy.Get(), held.Get());
    }
    // The same through the value conversion.
    TValue* converted = position.Convert(kTypeToken);
    EXPECT_EQ(PartOf(*static_cast<TToken*>(converted)), 42);
    converted->Release();
    // Inside a record element.
    TRecord message(0x3B040, 1, kElemDirectObject, kEncodeCopy, &position);
    TSafeTokenPtr element(&message, kElemDirectObject);
    EXPECT_EQ(PartOf(*element.Get()), 42);

    TValue number(kTypeInt32, 1);
    auto* object = new CObject;
    TToken notActor(object, nullptr);
    const TRecord bad[] = {
        TRecord(kRecordTypePosition, 2, kElemPositionContainer, kEncodeCopy, &number, kElemPosition,
                kEncode32, kTypeEnumeration, 1),
        TRecord(kRecordTypePosition, 2, kElemPositionContainer, kEncodeCopy, &notActor,
                kElemPosition, kEncode32, kTypeEnumeration, 1),
    };
    for (const TRecord& r : bad)
        EXPECT_ERROR_STATUS(TSafeTokenPtr held(&r), kStatusNoInsertionPlace);
    // A position record holds no part code where an object is asked for.
    EXPECT_ERROR_STATUS(static_cast<TToken*>(static_cast<TValue*>(&position))->VerifyIsObj(actor),
                        kStatusBadTokenPosition);
    container.VerifyIsObj(actor);
    object->Release();
    actor->Release();
}

TEST_F(TokenAccessorTest, MakeInsertionPosAsksRequestSeven) {
    auto* actor = new CPartActor;
    TToken token(actor, nullptr);
    token.MakeInsertionPos(kPositionDefault);
    EXPECT_EQ(PartOf(token), static_cast<int32_t>(kPositionDefault));
    auto* object = new CObject;
    TToken other(object, nullptr);
    EXPECT_ERROR_STATUS(other.MakeInsertionPos(kPositionDefault), kStatusTokenRequestUnsupported);
    object->Release();
    actor->Release();
}

// Notes the target each select message it handles names.
TMessage* gDispatched = nullptr;
std::vector<std::pair<CObject*, int32_t>> gSelected;

class CSelectable : public CActor {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMethod(&sClass, kMsgSelect, &Select); }
    TClass* Class() const override { return &sClass; }
    static uintptr_t Select(CObject* self) {
        TValue* target = gDispatched->LookupParameter(kElemDirectObject);
        const auto* token = static_cast<TToken*>(target);
        gSelected.emplace_back(self, TToken::IsToken(token) ? PartOf(*token) : -2);
        if (target) target->Release();
        return 0;
    }
};
TClass CSelectable::sClass(ClassId(0xF0310), kCActorClassTag, 0, &CSelectable::RegisterClass);

TEST_F(TokenAccessorTest, ListDispatchSendsToEveryTokenAndRestoresTheTarget) {
    auto* a = new CSelectable;
    auto* b = new CSelectable;
    TValue one(kTypeInt32, 1), two(kTypeInt32, 2);
    TToken list(a, &one);
    list.AddTokenToList(b, &two, true, false);
    TMessage message(kMsgSelect, nullptr, 0, 1, kElemDirectObject, kEncodeCopy, &list);
    gDispatched = &message;
    gSelected.clear();
    TMsgHandler handler = TMsgReg::Lookup(kMsgSelect);
    ASSERT_EQ(handler, &DispatchToTokenList);
    EXPECT_EQ(TMsgReg::Lookup(kMsgDelete), &DispatchToTokenList);
    handler(&message, kMsgSelect);
    EXPECT_EQ(gSelected, (std::vector<std::pair<CObject*, int32_t>>{{a, 1}, {b, 2}}));
    TValue* target = message.LookupParameter(kElemDirectObject);
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(target->Equal(list));
    target->Release();

    // A single object token simply receives the message.
    gSelected.clear();
    TToken single(b, &two);
    TMessage direct(kMsgSelect, nullptr, 0, 1, kElemDirectObject, kEncodeCopy, &single);
    gDispatched = &direct;
    DispatchToTokenList(&direct, kMsgSelect);
    EXPECT_EQ(gSelected, (std::vector<std::pair<CObject*, int32_t>>{{b, 2}}));
    // No target: nothing happens.
    TMessage none(kMsgSelect, nullptr);
    DispatchToTokenList(&none, kMsgSelect);
    gDispatched = nullptr;
    a->Release();
    b->Release();
}

} // namespace
