// The records of a text selection and the sorted list that keeps them. A record is a range of
// one text given by two text pointers that the selection owns (the text engine moves them as
// text changes), the kind of the range and, for the selection record, the line side of each
// end and whether the user made it backwards. CMivoWordSelection keeps the records of one
// CTextSelList in text order and derives the typing style from the caret.
#pragma once

#include "core/lists/fixed_list.h"
#include "core/lists/list_iterator.h"
#include "text/calculated/calculated_text.h"

#include <cstdint>
#include <vector>

class CCharStyle;
class CTextSelList;
class CTextStyles;
class CTPList;
class ITextContents;

constexpr uint32_t kCMivoWordSelectionClassTag = 0x15F1042;
// The selection record (a range and four bytes more).
constexpr uint32_t kRecordTypeTextSelection = 0x15E1140;
constexpr int16_t kTextSelectionBytes = 14;
constexpr int16_t kSimpleTextSelectionBytes = 10;

// Status: the operation needs exactly one selection.
constexpr int32_t kStatusNeedsSingleSelection = static_cast<int32_t>(0x815E0818);
// Status: nothing selected.
constexpr int32_t kStatusNothingSelected = static_cast<int32_t>(0x80087818);

// The user's answers to the symbol-font question.
constexpr uint8_t kSymbolMapAccepted = 1;
constexpr uint8_t kSymbolMapRefused = 255;

// A selection record: a range, the line side of each end (0 the following line, 1 the line
// before, 2 reached backwards while extending), whether it was made from its end towards its
// start, and one flag more that the selection only clears and copies.
struct TTextSelection {
    TSimpleTextSelection range;
    int8_t startAffinity = 0;
    int8_t endAffinity = 0;
    bool backwards = false;
    bool lastFlag = false;
} __attribute__((packed));
static_assert(sizeof(TTextSelection) == kTextSelectionBytes, "a selection record is 14 bytes");

// The stored bytes of the records, low byte first or (hiLo) high byte first: the pointers are
// 32-bit numbers, everything else single bytes.
void StoreSimpleSelection(const TSimpleTextSelection& range, uint8_t* out, bool hiLo);
TSimpleTextSelection LoadSimpleSelection(const uint8_t* bytes, bool hiLo);
void StoreTextSelection(const TTextSelection& record, uint8_t* out, bool hiLo);
TTextSelection LoadTextSelection(const uint8_t* bytes, bool hiLo);
// Turns the pointers of n stored selection records between the byte orders, in place.
void TurnTextSelections(uint8_t* bytes, int32_t n);

// Puts a record's start before its end: the ends and their sides swap and `backwards` turns.
void OrderTextSelection(CTPList* tps, TTextSelection* record);

class CMivoWordSelection : public CFixedList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The records of a selection, sorted by Compare; the style list is the document's.
    CMivoWordSelection(CTextSelList* owner, CTextStyles* styles);
    CMivoWordSelection(const RItem& item, TClassInstanceSize size);
    ~CMivoWordSelection() override;

    // The start pointers decide (1 same position, 2 before, 4 after), at the same position the
    // ends.
    void Compare(TListCompareFilterData* data) override;
    // After reading: the style list fetched again, records stored high byte first turned, and
    // records that name no pointer of the text or lie backwards dropped.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    CTextSelList* Owner() const { return owner; }
    void SetOwner(CTextSelList* selection) { owner = selection; }
    // The selection's text, or null once the text is gone.
    ITextContents* Text() const;
    CTPList* TPs() const;
    int16_t TypingStyle() const { return typingStyle; }
    int16_t StartRun() const { return startRun; }
    bool MixedParaStyles() const { return mixedParaStyles; }
    CTextStyles* TextStyles() const { return textStyles; }
    void SetTextStyles(CTextStyles* styles) { textStyles = styles; }
    // Maps characters typed in a symbol font in place (asking the user once when the
    // setting asks).
    void MapSymbolFont(char16_t* chars, int32_t count);
    uint8_t SymbolMapAnswer() const { return symbolMapAnswer; }
    void SetSymbolMapAnswer(uint8_t answer) { symbolMapAnswer = answer; }

    // The record at a 1-based index (a cleared record outside the list).
    TTextSelection RecordAt(int32_t index);
    // True for exactly one record, copied into `out`; `caret` tells whether it is empty.
    bool SingleSelection(TTextSelection* out, bool* caret);
    // Exactly one record, a caret, and (unless anyAffinity) with equal sides.
    bool IsSelectionValid(const TTextSelection* record, bool anyAffinity);
    // Exactly one record that is not a valid caret.
    bool IsSingleRange(TTextSelection* record, bool anyAffinity);
    // Puts a copy of the record in order, clamped into the part range, with the sticky flag
    // on a caret's start and on every end; the list owns its pointers. Answers its index.
    int32_t InsertSelection(const TTextSelection& record);
    // The record at the index becomes the given one (its old pointers freed when asked).
    void ReplaceSelection(int32_t index, const TTextSelection& record, bool freeOld);
    // Frees the record's pointers and removes it.
    void RemoveSelection(int32_t index);
    // Every record, the sorting turned off first (the selection is going).
    void RemoveAll();
    // Takes a new typing style (a paragraph style gives its character style), holding one use
    // of it; answers whether it changed.
    bool SetTypingStyle(int16_t index);
    // Typing style, start run and mixed-paragraph flag from the record (null: the single one);
    // answers whether any of them changed.
    bool UpdateSelection(const TTextSelection* record);
    // The typing style becomes its variant with the property (without ending the typing in
    // progress); answers the style list's status.
    int32_t SetTypingStyleProperty(uint32_t tag, const TValue* value);
    // The character style typing uses, or null.
    CCharStyle* TypingCharStyle();
    void UpdateTypingStyleIfUnset();
    // The text changed: a deleted text leaves the list without owner's text; any other
    // object's deletion drops the typing style. Other notices are not handled.
    int32_t ChangeNotice(CObject* changed, uint32_t notice);
    // The document's style list again (after the list was read).
    void RefetchTextStyles();
    // Stored records whose pointers name no live pointer of the text, share a pointer (with
    // another record, the part range, their other end or `taken`: the sorted pointers other
    // holders of the text have), or whose start lies behind its end, are dropped without
    // freeing anything; answers how many went.
    int32_t DropUnsoundRecords(const std::vector<int32_t>& taken = {});
    // Every record goes without its pointers being freed (they were never checked as its own).
    void ForgetRecords();

private:
    static CObject* Make(const RItem& item, TClassInstanceSize size);
    // The sticky flags: a caret on both ends, a range on its end only.
    void SetStickyFlags(TTextSelection* record);
    void ClampIntoPart(TTextSelection* record);
    // The character style a caret at the record's start gives to typing.
    int16_t CaretStyle(const TTextSelection& record, int32_t run, bool atRunStart);

    // Stored (in this order).
    CTextSelList* owner = nullptr; // not counted
    int16_t typingStyle = 0;
    int16_t startRun = 0;
    bool mixedParaStyles = false;
    // Not stored.
    CTextStyles* textStyles = nullptr; // not counted
    uint8_t symbolMapAnswer = 0;
};

// A walk over the records of a selection list.
class TTextSelListIter : public TListIterator {
public:
    explicit TTextSelListIter(CMivoWordSelection* list) : TListIterator(list) {}
    // The next record into `out` (may be null); at the end the record is cleared and the
    // answer is false.
    bool NextSelection(TTextSelection* out);
};
