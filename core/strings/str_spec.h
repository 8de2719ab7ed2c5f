// TStrSpec: names a string that is held directly, an element of a string list, or an entry of
// a resource string list, in that order of preference.
#pragma once

#include <cstdint>

class CStr;
struct TLengthPrefixed;
class CStrList;
class TValue;

// A resource string reference: low 16 bits the string-list id, top 8 bits the index.
constexpr uint32_t kTypeResStringRef = 0x4A000;

class TStrSpec {
public:
    TStrSpec() = default;
    ~TStrSpec();
    TStrSpec(const TStrSpec&) = delete;
    TStrSpec& operator=(const TStrSpec&) = delete;

    // From a value: a resource string reference, a string (held), or anything that converts
    // to a string.
    void Set(const TValue* value, bool flag);
    void SetList(CStrList* list, int32_t index); // the list is not counted
    void SetResource(int16_t id, int32_t index);

    // The string: with `out` filled and answered; else a new one (or the held one with a
    // reference) that the caller releases; null when there is none.
    CStr* AsString(CStr* out);
    int32_t Get(char* buffer, int32_t size, int16_t encoding);
    // Length-prefixed, asked for by name (see CStr::Get).
    int32_t Get(TLengthPrefixed buffer, int32_t size, int16_t encoding);
    int32_t Get(unsigned char* buffer, int32_t size, int16_t encoding) = delete;
    int32_t Get(void* buffer, int32_t size, int16_t encoding);
    bool IsEmpty();

private:
    void Clear();

    int16_t resourceId = 0;
    uint32_t resourceWord = 0;
    CStrList* list = nullptr;
    int32_t index = 0;
    CStr* str = nullptr;
};
