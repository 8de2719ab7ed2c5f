// Token-accessor requests: how tokens ask the object they name for its elements, the piece a
// property names, insertion positions and the relation of two parts. Actors answer them; actors
// belong to the runtime, which installs the call when the library loads. Without it no object
// supports a request.
#pragma once

#include "core/kernel/identifier.h"

#include <cstdint>

class CObject;
class TSimpleValue;
class TToken;
class TValue;

constexpr uint32_t kCActorClassTag = ClassId(213);

// Request numbers (the first argument of CActor::HandleTokenAccessor).
constexpr int32_t kTokRequestGetElement = 0;
constexpr int32_t kTokRequestCount = 2;
constexpr int32_t kTokRequestPiece = 3;
constexpr int32_t kTokRequestInsertionPos = 7;
constexpr int32_t kTokRequestContainer = 8;
constexpr int32_t kTokRequestDescribe = 9;
constexpr int32_t kTokRequestRelation = 10;

// Status codes of token requests.
constexpr int32_t kStatusTokenRequestUnsupported = static_cast<int32_t>(0x8007D018);
constexpr int32_t kStatusUnknownPositionKeyword = static_cast<int32_t>(0x8007D038);
// A position out of range, or a token with a part code where an object is required.
constexpr int32_t kStatusBadTokenPosition = static_cast<int32_t>(0x8007D048);
constexpr int32_t kStatusNoPiece = static_cast<int32_t>(0x8007D088);
constexpr int32_t kStatusNoInsertionPlace = static_cast<int32_t>(0x8007D0E8);

// Key forms and absolute-position keywords of element requests.
constexpr uint32_t kKeyFormIndex = 0x696E6478;     // 'indx'
constexpr uint32_t kKeyFormRelative = 0x72656C65;  // 'rele'
constexpr uint32_t kKeyFormRange = 0x72616E67;     // 'rang': between two tokens
constexpr uint32_t kRelativeNext = 0x6E657874;     // 'next'
constexpr uint32_t kRelativePrevious = 0x70726576; // 'prev'
constexpr uint32_t kPositionFirst = 0x66697273;    // 'firs'
constexpr uint32_t kPositionLast = 0x6C617374;     // 'last'
constexpr uint32_t kPositionMiddle = 0x6D696464;   // 'midd'
constexpr uint32_t kPositionAny = 0x616E7920;      // 'any '
constexpr uint32_t kPositionAll = 0x616C6C20;      // 'all '
constexpr uint32_t kPositionDefault = 0x44666C74;  // 'Dflt': the default insertion position

// Request 0: the element of the container's part selected by class, key form and key data.
// The block is cleared before use.
struct TTokGetElementParams {
    TValue* partCode;
    uint32_t reserved1;
    uint32_t elementClass;
    uint32_t keyForm;
    TSimpleValue* keyData; // an index (negative: from the end) or a keyword
    uint32_t reserved2;
    uint32_t reserved3;
    TValue* result; // receives the element's token

    // The key data as a 1-based index among maxIndex elements; 0 for all of them.
    int32_t ResolveAbsolutePosToIndex(int32_t maxIndex) const;
    // Whether resolving the key data needs the number of elements.
    bool AbsolutePosNeedsMaxIndex() const;
};

// Request 2: the number of elements of the class in the part (the whole object without one).
struct TTokCountParams {
    TValue* partCode;
    uint32_t elementClass;
    int32_t count;
};

// Request 3: the destination becomes the token of the property's value (the piece).
struct TTokPieceParams {
    TValue* partCode;
    uint32_t propertyTag;
    TToken* destination;
};

// Request 7: the result becomes an insertion position at the place in or around the part.
struct TTokPositionParams {
    TValue* partCode;
    uint32_t propertyTag; // 0 for object tokens
    uint32_t position;
    TToken* result;
};

// Request 8: the result becomes the token of the object that encloses the part (or, without a
// part, the object).
struct TTokContainerParams {
    TValue* partCode;
    TToken* result;
};

// Request 9: the part described for a script as class, key form and key data; `index` counts
// the levels of the description from the innermost (1).
struct TTokDescribeParams {
    TValue* partCode;
    int32_t index;
    uint32_t elementClass;
    uint32_t keyForm;
    TValue* keyData;
};
// The key form of a property and the property a selection is described as.
constexpr uint32_t kKeyFormProperty = 0x70726F70; // 'prop'

// Request 10: the relation of the part to another token: 1 equal, 2 before, 4 after.
struct TTokRelationParams {
    TValue* partCode;
    uint32_t propertyTag; // 0 for object tokens
    const TToken* other;
    uint16_t relation;
};

class ITokenAccess {
public:
    // Offers the request to the actor's behaviours and then to the actor itself.
    virtual int32_t HandleTokenAccessor(CObject* actor, int32_t request, void* params) const = 0;

protected:
    ~ITokenAccess() = default;
};

// The installed implementation, or null.
extern const ITokenAccess* gTokenAccess;

bool IsActor(const CObject* object);
// The request answered by an actor; 0x8007D018 for any other object or without the runtime.
int32_t SendTokenRequest(CObject* object, int32_t request, void* params);
