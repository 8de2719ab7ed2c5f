// CStrList: a persistent list of strings held as variable-size elements: the names of styles,
// fonts and other named things of a document, optionally use-counted so that one entry can be
// shared, kept sorted, searched with the script manager's comparisons, and able to invent a
// fresh name for a copy.
#pragma once

#include "core/lists/var_list.h"
#include "core/strings/str.h"

#include <cstring>
#include <vector>

constexpr uint32_t kCStrListClassTag = 0xDF042;

// Whether n bytes are the same, compared inline a word at a time: names are short, and a call
// would cost more than the comparison.
inline bool SameBytes(const uint8_t* a, const uint8_t* b, uint32_t n) {
    auto word = [](const uint8_t* p) {
        uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    auto half = [](const uint8_t* p) {
        uint32_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    if (n >= 8) {
        for (uint32_t i = 0; i + 8 < n; i += 8)
            if (word(a + i) != word(b + i)) return false;
        return word(a + n - 8) == word(b + n - 8); // the last eight, overlapping
    }
    if (n >= 4) return half(a) == half(b) && half(a + n - 4) == half(b + n - 4);
    for (uint32_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Options in the high byte of the list's flag word.
constexpr uint16_t kStrListUseCounts = 0x0100; // every element begins with a use count
constexpr uint16_t kStrListUTF16 = 0x0200;     // UTF-16 text without an encoding word
constexpr uint16_t kStrListIndexToken = 0x0400;
constexpr uint16_t kStrListAccessKeys = 0x0800; // an access-key byte; read as CAccessKeyStr
// A list option of the low byte: comparisons are exact (no nearly-equal matches).
constexpr uint16_t kStrListExact = 0x0080;

// Flag of FindEqual: look on for a closer match.
constexpr uint16_t kFindClosest = 0x8000;
constexpr uint16_t kFindRelaxed = kFindClosest | 0x3;

class CStrList : public CVarList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CStrList();
    CStrList(const RItem& item, TClassInstanceSize size);
    CStrList(const CObject* owner, int32_t capacity, int16_t sizeHint);
    CStrList(const CObject* owner, int32_t capacity, int16_t sizeHint, uint16_t options);

    using CVarList::GetAt;
    using CVarList::InsertBefore;
    using CVarList::InsertInOrder;
    using CVarList::ReplaceAt;

    int32_t InsertBefore(int32_t index, const CStr& str);
    int32_t InsertInOrder(const CStr& str);
    // Answers whether the element changed, and then notifies the change.
    bool ReplaceAt(int32_t index, const CStr& str);
    // Fills `out` (or a new string when null); null for an empty or freed slot.
    CStr* GetAt(int32_t index, CStr* out);
    void DeleteAt(int32_t index) override;

    void UseAt(int32_t index);
    void UseFreeAt(int32_t index, bool use);
    int32_t UseCountAt(int32_t index);
    // Sets the use count of a list with counts; 0 or less frees the element.
    void SetUseCountAt(int32_t index, int32_t count);

    // The first element after `after` equal to the string, else (unless exact) the first
    // nearly equal one; the comparison code goes to *code.
    int32_t Find(const CStr& str, int32_t after, uint16_t* code);
    int32_t FindEqual(const CStr& str, uint16_t flags, int32_t after);
    int32_t NewIfNotThere(const CStr& str);
    // A name for a copy of `name` that no element has yet.
    CStr* MakeCloneName(const CStr& name, CStr* out);

    uint16_t StrCompare(int32_t index, const CStr& str);
    uint16_t StrCompare(int32_t index, CStrList* other, int32_t otherIndex);
    bool StrEqual(int32_t index, const CStr& str, uint16_t flags);
    bool StrEqual(int32_t index, CStrList* other, int32_t otherIndex, uint16_t flags);
    // Whether the element holds the string's own bytes in the string's encoding: the exact
    // equality that a lookup by name meets most, compared in place on the raw bytes.
    bool HoldsBytesOf(int32_t index, const CStr& str) {
        uint32_t size = 0;
        const uint8_t* p = RawAddress(index, &size, false);
        const uint16_t options = ListFlags();
        uint32_t skip =
            static_cast<uint32_t>(CountBytes()) + ((options & kStrListAccessKeys) ? 1 : 0);
        if (!p || size < skip) return false;
        uint16_t encoding = 0;
        if (options & kStrListUTF16) {
            if (size > skip) encoding = static_cast<uint16_t>(kStrEncodingUTF16);
        } else {
            if (size - skip < sizeof encoding) return false;
            std::memcpy(&encoding, p + skip, sizeof encoding);
            skip += sizeof encoding;
        }
        uint32_t length = size - skip;
        if (encoding & kEncodingTwoByteBit) length &= ~1u;
        return encoding == static_cast<uint16_t>(str.Encoding()) &&
               length == static_cast<uint32_t>(str.ByteLength()) &&
               SameBytes(p + skip, str.Bytes(), length);
    }
    uint16_t HashValue(int32_t index, uint16_t flags);
    // Over the whole text, for indexes that live only in memory.
    uint32_t HashWholeText(int32_t index, uint16_t flags);
    // The text bytes of an element without copying; answers their count.
    int32_t GetCharsAddr(int32_t index, THandle* out, int16_t* encoding);

    void Compare(TListCompareFilterData* data) override;
    void VGetAt(int32_t index, TValue* out) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t VInsertBefore(int32_t index, const TValue* value, bool unsorted) override;
    int32_t VInsertInOrder(const TValue* value) override;
    bool VReplaceAt(int32_t index, const TValue* value) override;
    int32_t VFind(const TValue* value) override;
    CObject* Clone(TClonePB* pb) override;

    uint16_t Options() const { return ListFlags() & 0xFF00; }

protected:
    // Elements read from a cluster written high byte first: the use count, the encoding word
    // and the UTF-16 units of each element are put into the program's byte order.
    void SwapStoredHeaders() override;
    // The element's data without the use count.
    uint32_t DataSize(const CStr& str) const;
    bool WriteStr(int32_t index, const CStr& str);

private:
    int32_t CountBytes() const { return (ListFlags() & kStrListUseCounts) ? 4 : 0; }
    // Builds the element's data (after the use count).
    void BuildData(const CStr& str, std::vector<uint8_t>* out) const;
    // The text of element bytes: where it starts, its length and encoding.
    bool ParseElement(const uint8_t* element, int32_t size, const uint8_t** text, int32_t* length,
                      uint16_t* encoding, uint8_t* key) const;
    bool ElementText(int32_t index, const uint8_t** text, int32_t* length, uint16_t* encoding);
    // A hash of the element's text by `hash`(text, length, encoding); 0 for an unreadable one.
    template <typename Hash>
    auto HashElement(int32_t index, Hash hash);
    uint16_t EqualOptions() const { return (ListFlags() & kStrListExact) ? 0 : kFindRelaxed; }
};
