/*
 * Answers whether the parts named by two tokens stand in a relation, by asking the objects the
 * tokens lead to. TestTokenRelation wraps each token in a TRelationSide, which holds the
 * references for the length of the call, and puts the question to the first side. When that side
 * cannot tell, the second is asked the converse question.
 */
#include "core/kernel/token_relation.h"

#include "core/kernel/object.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"

namespace {

constexpr int32_t kRelationEqual = 1;
constexpr int32_t kRelationBefore = 2;
constexpr int32_t kRelationAfter = 4;

// The token itself, or the one element of a list of one; null for anything else.
TValue* SingleToken(const TToken* token) {
    if (!token || !token->IsSingleValue()) return nullptr;
    if (TToken::IsTokenList(token))
        return static_cast<const TValueList*>(static_cast<const TValue*>(token))->NthElement(1);
    // The destructor of TRelationSide releases the token, so a plain token needs a reference of
    // its own here.
    token->AddRef();
    return const_cast<TToken*>(token);
}

class TRelationSide {
public:
    explicit TRelationSide(const TToken* t) : token(static_cast<TToken*>(SingleToken(t))) {
        CObject* object = token ? **token : nullptr;
        live = object != nullptr;
        if (object)
            relation =
                static_cast<IVLTokenRelation*>(object->AcquireInterface(IID_IVLTokenRelation));
    }
    ~TRelationSide() {
        if (relation) relation->Release();
        if (token) token->Release();
    }
    TRelationSide(const TRelationSide&) = delete;
    TRelationSide& operator=(const TRelationSide&) = delete;

    // Needs a non-null relation, which TestTokenRelation checks before each call.
    int32_t Test(int32_t r, const TRelationSide& other) const {
        return relation->TestRelation(token->PartCode(), r, other.token);
    }

    TToken* token;
    IVLTokenRelation* relation = nullptr;
    bool live = false;
};

} // namespace

int32_t ConverseRelation(int32_t relation) {
    // Bits other than 1, 2 and 4 are dropped: 3 (equal or before) becomes 5, and 8 becomes 0,
    // which TestTokenRelation takes as no converse.
    return (relation & kRelationEqual) | ((relation & kRelationBefore) ? kRelationAfter : 0) |
           ((relation & kRelationAfter) ? kRelationBefore : 0);
}

int32_t TestTokenRelation(const TToken* a, int32_t relation, const TToken* b) {
    if (!a || !b) return kRelationUnknown;
    const TRelationSide first(a);
    const TRelationSide second(b);
    if (!first.live || !second.live) return kRelationUnknown;
    const int32_t converse = ConverseRelation(relation);
    if (first.relation) {
        const int32_t r = first.Test(relation, second);
        // If the second side cannot tell either, the first side's negative answer is the one
        // returned.
        if (r < 0 && second.relation && converse != 0) {
            const int32_t r2 = second.Test(converse, first);
            if (r2 >= 0) return r2;
        }
        return r;
    }
    if (!second.relation) return kRelationUnknown;
    if (converse == 0) return kRelationNoConverse;
    const int32_t r = second.Test(converse, first);
    return r >= 0 ? r : kRelationUnknown;
}
