// TStringList: reading a string-list resource ('Str#'): numbered strings, optionally with a
// value and an icon id per entry. The list keeps its resource locked for its whole life and
// is meant to be a short-lived local. Also the ResGetString shortcuts.
#pragma once

#include "core/kernel/handle.h"
#include "core/kernel/storage_item.h"

#include <cstdint>

class CDomain;
class CStr;
class TValue;
struct TResSpec;

// Flags of a string list's first header word.
constexpr uint16_t kStrListUnicode = 0x8000;          // UTF-16 strings, each after an encoding word
constexpr uint16_t kStrListValues = 0x4000;           // entries carry a value block
constexpr uint16_t kStrListIcons = 0x2000;            // entries carry an icon resource id
constexpr uint16_t kStrListHeaderAccessKeys = 0x1000; // strings carry an access-key marker byte

// String lists of the main program that the foundation reads.
constexpr int16_t kStrListArithmeticErrors = 706;
constexpr int16_t kStrListCalendarNames = 707;

class TStringList {
public:
    // The 'Str#' resource of that id of the domain (the main program's when null).
    TStringList(int16_t id, CDomain* domain);
    explicit TStringList(const TResSpec& spec);
    explicit TStringList(const RItem& item);
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;
    ~TStringList();

    // Locks the item and reads the header; a list without item, or one whose header does not
    // fit, has count 0 and finds nothing.
    void Init();

    int32_t Count() const { return count; }
    uint16_t ListFlags() const { return listFlags; }

    // Entry `index` (1-based) as text, into str when given, else into a new string. Outside
    // 1..count the string is emptied. With access-key markers, a CAccessKeyStr (and a new
    // string) gets the key in its normal form; a plain CStr gets the text alone.
    CStr* GetString(int32_t index, CStr* str);
    // As GetString, but null for an index out of range or an empty entry.
    CStr* GetNonEmptyString(int32_t index, CStr* str);
    bool IsEmptyString(int32_t index);
    // The entry's value (lists with values); otherwise the value is emptied.
    TValue* GetValue(int32_t index, TValue* value);
    // The entry's icon: spec names this list's file or domain and the icon id; id 0 for a list
    // without icons or an index out of range.
    TResSpec* GetIcon(int32_t index, TResSpec* spec);

private:
    // The parts of one entry, checked against the locked bytes.
    struct TEntry {
        const uint8_t* text = nullptr; // after the length (and marker byte)
        int32_t textLength = 0;        // bytes of text (no encoding word, no marker)
        uint8_t marker = 0;
        const uint8_t* value = nullptr;
        int32_t valueLength = 0;
        int16_t icon = 0;
    };
    // Positions to the entry; false outside 1..count or when the entry runs past the data.
    bool SetPos(int32_t index);
    // Reads the entry at `offset` from the first entry; answers the size of the whole entry,
    // or -1 when it does not fit.
    int32_t ReadEntry(int32_t offset, TEntry* entry) const;
    bool Entry(int32_t index, TEntry* entry);

    RItem item;
    uint16_t listFlags = 0;
    int32_t count = 0;
    int16_t encoding = 0;
    THandle data;             // the locked bytes, cursor at the first entry
    int32_t dataSize = 0;     // bytes from the first entry to the end
    int32_t cachedIndex = 0;  // the entry last positioned to
    int32_t cachedOffset = 0; // and its offset from the first entry
    bool locked = false;
};

// String `index` of string list `listId` of the domain (the main program's when null).
CStr* ResGetString(int32_t index, int16_t listId, CDomain* domain, CStr* str);
CStr* ResGetString(int16_t listId, int32_t index, CStr* str, CDomain* domain);
CStr* ResGetString(RItem& list, int32_t index, CStr* str);
// New strings owned by the caller.
CStr* NewResGetVarString(int16_t listId, int32_t index, CDomain* domain);
CStr* NewResGetConstString(int16_t listId, int32_t index, CDomain* domain);

// One string of a module's string lists: the list's id and the string's 1-based index (0 names
// none). Read with ResGetString.
struct TStrListRef {
    int16_t listId = 0;
    uint16_t index = 0;
};
