// TToken: a value that names an object, or a part of it, so that it can be handed around: the
// selection gives commands a token of what is selected, converters and scripting address
// elements through tokens, messages carry their target as one. The payload points at a token
// record {object, part code, property tag}; the object is held by a zombie hold (it may die
// meanwhile) unless the token keeps a real reference. A value list of tokens is a token list.
#pragma once

#include "core/kernel/value.h"

#include <cstdint>

class TMessage;
class TValueList;

constexpr uint32_t kTypeToken = 0x00064040;
constexpr uint32_t kTypeElementTag = 0x00077800; // a tag handed as the part code of a property
constexpr uint32_t kTypeKeyword = 0x00064800;    // a four-character keyword

// The token's bits of the value's flag word.
constexpr uint16_t kTokenProperty = 0x8000;     // the record has the property tag
constexpr uint16_t kTokenRealUseCount = 0x4000; // the record holds a real reference

// The data size of a token value.
constexpr int16_t kObjectTokenSize = 8;
constexpr int16_t kPropertyTokenSize = 12;

// Status codes of tokens.
constexpr int32_t kStatusNotAToken = static_cast<int32_t>(0x8007D048);
constexpr int32_t kStatusTokenObjectGone = static_cast<int32_t>(0x8003C088);
constexpr int32_t kStatusNotMyToken = static_cast<int32_t>(0x80064018);

// The record a token's payload points at. In memory it always has room for the tag.
struct TTokenRecord {
    CObject* object;
    TValue* partCode; // counted; null names the object as a whole
    uint32_t propertyTag;
};

class TToken : public TValue {
public:
    TToken() = default; // names nothing
    TToken(CObject* object, TValue* partCode);
    TToken(CObject* object, uint32_t propertyTag, TValue* partCode);
    // Tokens of a derived token type; its manager is looked up on first use.
    TToken(uint32_t type, CObject* object, TValue* partCode);
    TToken(uint32_t type, CObject* object, uint32_t propertyTag, TValue* partCode);
    TToken(const TToken& other) : TValue(other) {}
    TToken& operator=(const TToken& other) {
        TValue::operator=(other);
        return *this;
    }

    // Makes the value a token of the object (a zombie hold, or a real reference when the value
    // already keeps one) and the part code (referenced). A null object throws 0x80041018.
    void SetToken(CObject* object, TValue* partCode);
    void SetToken(uint32_t type, CObject* object, TValue* partCode);
    void SetToken(CObject* object, uint32_t propertyTag, TValue* partCode);
    void SetToken(uint32_t type, CObject* object, uint32_t propertyTag, TValue* partCode);
    // Replaces the part code of a token, of every token of a list, or makes an object
    // reference a token of its object.
    void SetPartCode(TValue* partCode);
    // Keeps the object alive (true) or lets it die (false).
    void UseRealUseCount(bool real);
    void AddTokenToList(CObject* object, TValue* partCode, bool allowDuplicate, bool realUseCount);
    void ConvertToPropertyToken(uint32_t propertyTag);
    void SetPropertyTag(uint32_t propertyTag);
    static void FreeToken(TToken** token);

    // The live object named (one object for a whole list), else null.
    CObject* operator*() const;
    // The record's object without a test for life; null for anything but a token.
    CObject* Object() const;
    TValue* PartCode() const;
    uint32_t Property() const;
    bool IsPropertyToken() const { return IsToken(this) && (flags & kTokenProperty); }

    using TSimpleValue::Compare;
    uint16_t Compare(const TToken& other) const { return TSimpleValue::Compare(other, nullptr); }
    // The token of the property's value; a copy for an object token.
    void GetPieceToken(TToken* destination) const;
    // Makes the token (or destination) name the part of its object that the tag names.
    int32_t ApplyTargetTag(uint32_t tag, bool asElement, TToken* destination);
    // Makes the token an insertion position at the place in or around its part.
    void MakeInsertionPos(uint32_t position);
    // Throws 0x8007D048 when the token names a part rather than an object.
    void VerifyIsObj(CObject* object) const;

    // The object handles the message (0 when it died); a value that is no token goes to the
    // non-object token handlers.
    int32_t Message(TMessage* message, uint32_t tag) const;
    // Puts the data (a file, a token, any value or channel) into the place the token names:
    // a translator, the objects' own exchange or the target reading a channel. A zero mode is
    // read from the message (10 when absent); without `accepted` the token's accepted
    // flavours are read. The data exchange is installed by the transfer area.
    void SetData(TMessage* message, const TValue* data, int16_t mode, const TValueList* accepted,
                 TValueList* results) const;
    void SetData(TMessage* message, const TValue* data, const TValueList* accepted, int16_t mode,
                 uint32_t, TValueList* results) const {
        SetData(message, data, mode, accepted, results);
    }
    int32_t GetProperty(uint32_t propertyTag, TValue* out, uint32_t elementTag, bool flag) const;
    int32_t SetProperty(uint32_t propertyTag, const TValue* value, uint32_t elementTag) const;

    // Whether the value is a token: of the token type or of a type whose kind is the token's.
    static bool IsToken(const TSimpleValue* value);
    static bool IsTokenList(const TSimpleValue* value);
    // The value as a token; a value that is not one throws 0x8007D048.
    static const TToken* Verify(const TSimpleValue* value);
    static TTokenRecord* RecordOf(const TSimpleValue* value);

private:
    void Fill(uint32_t type, bool keepManagerLookup, CObject* object, bool property,
              uint32_t propertyTag, TValue* partCode);
};

// Handlers of messages sent to values that name no object. The application registers the one
// handler of the program; the newest registration is asked first.
class TNonObjTokenReg {
public:
    using THandler = int32_t (*)(const TToken* token, TMessage* message, uint32_t tag);
    explicit TNonObjTokenReg(THandler handler);
    ~TNonObjTokenReg();
    TNonObjTokenReg(const TNonObjTokenReg&) = delete;
    TNonObjTokenReg& operator=(const TNonObjTokenReg&) = delete;

    // The first answer other than 0x80064018 (not mine); 0x8003B028 when no handler took it.
    static int32_t Handle(const TToken* token, TMessage* message, uint32_t tag);

    TNonObjTokenReg* next;
    THandler handler;
    static TNonObjTokenReg* sNonObjTokenReg;
};

uint32_t TokenTypeManager(int32_t operation, void* block);

// The data exchange behind TToken::SetData, installed by the transfer area; answers the one it
// replaces. Without it SetData throws 0x8007D078 (nothing can take the data).
using TTokenSetData = void (*)(const TToken* target, TMessage* message, const TValue* data,
                               int16_t mode, const TValueList* accepted, TValueList* results);
TTokenSetData SetTokenDataExchange(TTokenSetData exchange);
