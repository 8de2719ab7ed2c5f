// TSafeTokenPtr holds one token value with a reference. A held position record (a container
// token and a position in it) is resolved at once into the token of that insertion position.
#pragma once

#include <cstdint>

class TRecord;
class TToken;
class TValue;

constexpr uint32_t kRecordTypePosition = 0x00069040;
constexpr uint32_t kElemPositionContainer = 0x7D0F7;
constexpr uint32_t kElemPosition = 0x7D107;

class TSafeTokenPtr {
public:
    TSafeTokenPtr() = default;
    explicit TSafeTokenPtr(const TValue* value);
    TSafeTokenPtr(const TRecord* record, uint32_t elementTag);
    TSafeTokenPtr(const TSafeTokenPtr& other);
    ~TSafeTokenPtr();
    TSafeTokenPtr& operator=(const TSafeTokenPtr& other);
    TSafeTokenPtr& operator=(const TValue* value);
    // Holds the record's element (the old value released first).
    void Set(const TRecord* record, uint32_t elementTag);

    TToken* Get() const { return value; }
    TToken* operator->() const { return value; }
    operator TToken*() const { return value; }

private:
    void Hold(TValue* referenced);
    TToken* value = nullptr;
};

// The insertion position that a position record describes, into `result`: the container
// token's actor answers request 7. With `strict`, a container that is no token or no actor
// throws 0x8007D0E8.
void ResolvePositionRecord(const TValue* record, TValue* result, bool strict);
