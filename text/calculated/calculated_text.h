// CCalculatedText: a list of the text elements of one kind that a text keeps for the program
// (formulas, floating objects, footnotes, editions, chapter numbers, markers, hyperlinks).
// Each element covers the characters between two text pointers of its text and carries a
// flag word and data of its kind. An element's code is its kind in the top byte and its
// 1-based index in the low 24 bits; every operation uses only the low 24 bits as the index.
// The kinds are in text_element_kinds.h.
#pragma once

#include "core/lists/fixed_list.h"
#include "text/engine/text_contents.h"

#include <cstdint>
#include <cstring>
#include <typeinfo>

class CTextBlockList;
class CTPList;

constexpr uint32_t kCCalculatedTextClassTag = 0x15F3842;
// The stored range of a text: two text pointers and two bytes.
constexpr uint32_t kRecordTypeSimpleTextSelection = 0x15E5140;
// The record every element begins with: a range and the flag word.
constexpr uint32_t kRecordTypeTextElem = 0x15E8040;
// The element order (invalid before valid, then by start), a registered list filter.
constexpr uint32_t kTextElemCompareFilter = 0x15F3817;
constexpr int16_t kTextElemHeadBytes = 12;
// The largest element record of any kind.
constexpr int16_t kTextElemMaxBytes = 32;
constexpr uint32_t kTextElemIndexMask = 0xFFFFFF;

// Element flags.
constexpr uint16_t kElemBusy = 0x0001;          // its own text is being rewritten
constexpr uint16_t kElemRefusePartial = 0x0002; // an edit partly over it is refused
constexpr uint16_t kElemRefuseWhole = 0x0004;   // an edit over all of it is refused
constexpr uint16_t kElemValid = 0x0008;
constexpr uint16_t kElemTransferMarks = 0x0030;
constexpr uint16_t kElemNotTransferred = 0x0040;
constexpr uint16_t kElemSubkind = 0x0100;

// Flags of DoPrepareForPassiveStorage.
constexpr uint16_t kPassiveKeepPasteForm = 0x1;
constexpr uint16_t kPassiveEmptyTakesText = 0x2;

// Codes whose high byte names no list.
constexpr uint32_t kFirstElementCode = 0x1000000;
constexpr uint32_t kLastElementCode = 0xBFFFFFF;

inline uint32_t ElementCode(uint32_t kind, int32_t index) {
    return (kind << 24) | (static_cast<uint32_t>(index) & kTextElemIndexMask);
}
inline int32_t ElementIndex(uint32_t code) {
    return static_cast<int32_t>(code & kTextElemIndexMask);
}
inline uint32_t ElementKind(uint32_t code) {
    return code >> 24;
}

// A range as elements keep it: start and end text pointer and two bytes of the kinds.
struct TSimpleTextSelection {
    int32_t start = 0;
    int32_t end = 0;
    int8_t kind = 0;
    int8_t kindExtra = 0;
} __attribute__((packed));
static_assert(sizeof(TSimpleTextSelection) == 10, "a stored range is ten bytes");

// The head of every element record.
struct TTextElemInfo {
    TSimpleTextSelection range;
    uint16_t flags = 0;

    bool Valid() const { return (flags & kElemValid) != 0; }
    TTextRange Range() const { return {range.start, range.end, 0}; }
} __attribute__((packed));
static_assert(sizeof(TTextElemInfo) == kTextElemHeadBytes, "the element head is 12 bytes");

// A whole element record of any kind: the head, then the kind's data.
struct TTextElemRecord {
    TTextElemInfo head;
    uint8_t data[kTextElemMaxBytes - kTextElemHeadBytes] = {};

    // The kind's data at its offset in the record (offsets count from the record's start).
    template <typename T>
    T Data(int offset) const {
        T value;
        std::memcpy(&value, reinterpret_cast<const uint8_t*>(this) + offset, sizeof value);
        return value;
    }
    template <typename T>
    void SetData(int offset, T value) {
        std::memcpy(reinterpret_cast<uint8_t*>(this) + offset, &value, sizeof value);
    }
};
static_assert(sizeof(TTextElemRecord) == kTextElemMaxBytes, "records are packed");

class CCalculatedText;
class CStr;
class CStyle;
class TValue;

// The transfer mode of a move inside one text.
constexpr uint16_t kTransferWithinText = 3;
// Replace flags an element's rewrite asks for: the word check quiet, a character property.
constexpr uint16_t kElemReplaceQuiet = 0x8;
constexpr uint16_t kElemReplaceCharProp = 0x10;

// What a list asks of its text beyond the text engine's face: deleting or rewriting an
// element's characters goes through the text's own replacement, which keeps runs and lists
// sound.
class ITextElementOwner {
public:
    virtual void DeleteElementText(const TTextRange& range) = 0;
    // Replaces the range by count characters in the style (null: the style at the start);
    // answers -1 when a list refuses.
    virtual int32_t ReplaceElementText(const TTextRange& range, CStyle* style,
                                       const char16_t* chars, int32_t count, uint16_t flags) = 0;
    // Sets one character property over [start, end) (a link's look).
    virtual int32_t ChangeCharProperty(uint32_t tag, const TValue* value, int32_t startTP,
                                       int32_t endTP) = 0;

protected:
    ~ITextElementOwner() = default;
};

// What a paste preflight tells: the list asked (by its kind number) and the refusing
// element's code (0 when the paste is allowed). Eight bytes, so that a caller may pass any
// eight-byte buffer.
struct TPastePreflightInfo {
    uint32_t kind = 0;
    uint32_t code = 0;
};
static_assert(sizeof(TPastePreflightInfo) == 8, "the preflight answer is two words");

// An element filter of the walks: true lets the element through.
using TTextElemFilter = bool (*)(const TTextElemRecord& record, CCalculatedText* list);

class CCalculatedText : public CFixedList, public ITextElementList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A new list of the text's elements of one kind.
    CCalculatedText(CObject* text, uint32_t kind, int16_t recordSize, uint16_t listFlags,
                    uint32_t recordType);
    CCalculatedText(const RItem& item, TClassInstanceSize size);
    ~CCalculatedText() override;

    // Clone pass 0 copies the kind and the passive mode into the copy the kind made.
    CObject* Clone(TClonePB* pb) override;
    // Reading checks that the stored list is one of its kind, for a text.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    uint32_t Kind() const { return kind; }
    bool PassiveMode() const { return passiveMode; }
    void SetPassiveMode(bool on) { passiveMode = on; }
    CObject* Owner() const { return owner; }
    ITextContents* Text() const;
    CTextBlockList* Blocks() const;
    CTPList* TPs() const;

    // The element operations of the kinds.
    // Marks the record valid, puts it in (in text order in a sorted list, else in a free slot
    // or at the end) and answers its code; the list takes over the record's pointers.
    virtual uint32_t CreateTextElem(TTextElemRecord* record);
    virtual void ReplaceTextElem(uint32_t code, const TTextElemRecord* record);
    // Makes the element invalid; unless keepSlot it leaves the list (later indexes move down
    // in a sorted list); with deleteText its characters go too; its pointers are disposed.
    virtual void DeleteTextElem(uint32_t code, bool deleteText, bool keepSlot);
    // The element into the record (its valid bit clear first); false when the index names no
    // allocated slot (the head is then cleared).
    virtual bool GetTextElem(uint32_t code, TTextElemRecord* record);
    // Removes the valid, idle elements inside the range; answers the code of the first.
    virtual uint32_t PasteRemoveElements(const TTextRange* range, bool deleteText);

    // The first valid element overlapping or inside the range, by start (0: none).
    uint32_t FindFirstTextElem(const TTextRange& range, TTextElemRecord* out = nullptr);
    // The valid element whose range equals the range.
    uint32_t FindTextElem(const TTextRange& range);
    // The element at a position (elements of at most one character; a longer one is repaired
    // first); footnotes also by their own text.
    uint32_t FindTextElemAt(int32_t pointer);
    // The first valid element (list order) whose start lies at or after the pointer.
    uint32_t FindElementAtOffset(int32_t pointer);
    // The first valid element whose start lies at the pointer.
    uint32_t FindElementStartingAt(int32_t pointer);
    // The previous busy bit; unchanged when already so or the element is not valid.
    bool ChangeBusyState(uint32_t code, bool busy);
    // The paste form (text put in at either edge goes into the element) and the stored form.
    static void DoPrepareForPaste(ITextContents* text, TSimpleTextSelection* range);
    static void DoPrepareForPassiveStorage(ITextContents* text, TSimpleTextSelection* range,
                                           uint16_t flags);
    void PrepareForPaste(TTextElemRecord* record);
    void PrepareForPassiveStorage(TTextElemRecord* record);
    // Copies the elements inside the source range of this text into the destination text at
    // the destination range (mode kTransferWithinText: a move within the same text). Busy
    // elements, those marked not to be transferred, and an edition marked 0x0100 that equals
    // the source range stay behind.
    void TransferParts(const TTextRange& source, CObject* destination,
                       const TTextRange& destinationRange, uint16_t mode);
    // The kind builds its element over the range in the destination text; the base does not.
    virtual void TransferSinglePart(uint32_t code, const TTextRange& range, CObject* destination,
                                    uint16_t mode);
    // Rewrites an element's text (busy meanwhile, in its paste form); the first flag asks a
    // quiet word check, the second a character property change. The busy state and the stored
    // form come back even when the rewrite throws.
    void PasteText(uint32_t code, CStyle* style, const char16_t* chars, int32_t count, bool first,
                   bool second);
    void PasteText(uint32_t code, const CStr* string, CStyle* style, bool first, bool second);
    void PasteText(uint32_t code, const TValue* value, CStyle* style, bool first, bool second);
    // Kinds whose elements cover exactly one character mend longer ones; the base does not.
    virtual void Repair() {}
    // The renumbering request of the chapter list; the base keeps no request.
    virtual void RequestRecalc(uint32_t code);
    // The outline style the borders of the kind's elements are drawn in (0: none).
    static int16_t OutlineStyleOfKind(uint32_t kind);
    // Elements whose pointers name no live pointer of the text are dropped (stored lists are
    // outside data); answers how many went.
    int32_t DropDeadElements();
    // Adds the pointers the elements hold: their own ranges and the text they designate.
    void AddHeldPointers(std::vector<int32_t>* into);
    // The number of valid elements.
    int32_t ValidCount();
    // Whether any element is valid (the walk stops at the first).
    bool AnyValid();

    // ITextElementList: the replacement of the text asks its lists through these.
    // Bit 1: the range may be replaced; bit 2: it holds whole elements. `info` (null, or a
    // TPastePreflightInfo) receives the list and the refusing element's code.
    int32_t PastePreflight(const TTextRange* range, void* info) override;
    int64_t PasteRemoveElements(const TTextRange* range) override {
        return PasteRemoveElements(range, false);
    }
    int32_t ElementCount() override { return ValidCount(); }
    int32_t CreateTextElem(const TTextRange* range, uint8_t elementFlags) override {
        TTextElemRecord record;
        record.head.range.start = range ? range->start : 0;
        record.head.range.end = range ? range->end : 0;
        record.head.flags = elementFlags;
        return static_cast<int32_t>(CreateTextElem(&record));
    }
    bool ElementRange(int32_t index, TTextRange* out) override;

    // A list kept in order whose order was only marked unsure by changes that left every
    // element in its place (a busy bit or the kind's data rewritten) is settled again without
    // a pass of comparisons; any other change sorts as the list base does.
    void Sort() override;
    // Rewrites by value, inserts out of order, exchanges, a count set and the stream form may
    // move elements: the order is sorted again. (The list base's inline insert, called through
    // a base pointer, would leave the kept order believed: these lists are not filled that way.)
    bool VReplaceAt(int32_t index, const TValue* value) override;
    void ReadContents(TStream& stream) override;
    int32_t InsertBefore(int32_t index, const void* bytes, bool unsorted) {
        if (unsorted) orderKept = false;
        return CFixedList::InsertBefore(index, bytes, unsorted);
    }
    void SwapElements(int32_t a, int32_t b) override;
    void SetArrayCount(int32_t n, uint16_t how) override;

protected:
    int32_t InsertBytesBefore(int32_t index, const void* element, bool unsorted) override;
    // The text an element designates: its own range, unless the kind points elsewhere.
    virtual TTextRange DesignatedRange(const TTextElemRecord& record) const {
        return record.head.Range();
    }
    // The empty list of the same kind for a clone (pass 0 without a result).
    virtual CCalculatedText* MakeEmpty(CObject* text) = 0;
    // The kind number and record size of the class (a stored list must match them).
    virtual uint32_t KindNumber() const = 0;
    virtual int16_t KindRecordSize() const = 0;
    // Turns the numbers of the kind's data behind the head of one record between byte orders.
    virtual void SwapKindData(uint8_t* record) const = 0;

private:
    // Records stored in the other byte order are turned here, number by number, before the
    // list base takes them: the records are packed, while the general reading of structured
    // list elements gives an embedded range its padded width (twelve bytes, not ten).
    void TurnStoredRecords();
    // The element whose start pointer is `self`: `code` when it still names it, else found by
    // a walk (0: gone).
    uint32_t CodeOfElementStartingWith(uint32_t code, int32_t self);
    // Whether the valid element at `index`, starting with the pointer `start`, stands in text
    // order with the elements beside it (as their starts lie now).
    bool StandsBetweenNeighbours(int32_t index, int32_t start);
    // The preflight's answer over the elements (their bytes in place) of a list kept in text
    // order in which no element refuses (1 or 3), found by halving; 0 when the list is not
    // such a list.
    int32_t InOrderPreflight(const uint8_t* elements, int32_t from, int32_t to);

    CObject* owner = nullptr; // the text, a counted reference
    uint32_t kind = 0;
    bool passiveMode = false;
    // Text() of the owner and class it was found for: the walks over the elements ask it at
    // every element, and the owner field is written by reading and cloning as well.
    mutable const CObject* textFoundFor = nullptr;
    mutable const std::type_info* textFoundType = nullptr;
    mutable ITextContents* textFound = nullptr;
    // The list's order is unsure only because of rewrites that kept each element's valid bit
    // and start pointer, the two things that order it: the order is the one last settled.
    bool orderKept = false;
};

// A walk over the valid elements of a list, forwards or backwards.
class TTextElemIter {
public:
    TTextElemIter(CCalculatedText* list, bool backwards = false);
    // The next valid element the filter lets through into `record`; false at the end (the
    // head then cleared).
    bool NextValid(TTextElemRecord* record, TTextElemFilter filter = nullptr);
    int32_t CurrentIndex() const { return current; }
    uint32_t CurrentCode() const;
    void Reset();

private:
    CCalculatedText* list;
    bool backwards;
    int32_t current = 0;
};
