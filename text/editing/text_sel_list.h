// CTextSelList: the selection of one text (a word-processing text or a small text's part). It
// holds one or more ranges of the text, each possibly a caret, and is the object that typing,
// keys, clicks and property changes of the text reach while it is its context's current
// selection. The ranges are kept in a CMivoWordSelection; the selection may cover only its part
// range. What the refresh, hilite and typing add comes with their own work: here a change of
// the records is told through SelectionChanged, which counts it.
#pragma once

#include "components/kernel/mivo_sel.h"
#include "text/editing/text_selection.h"

#include <cstdint>

class CMivoComponent;
class CView;
class ITextContents;

constexpr uint32_t kCTextSelListClassTag = 0x15E2A42;
// The ruler key of a text selection: the class of the word-processing text.
constexpr uint32_t kTextSelRulerKey = 0x15E0842;
// Options of the view a selection is made for: a text field, in which Return and Tab leave
// the field, and a view without rulers.
constexpr uint16_t kViewOptionReturnLeaves = 0x1;
constexpr uint16_t kViewOptionTabLeaves = 0x4;
constexpr uint16_t kViewOptionTextField = 0x10;
constexpr uint16_t kViewOptionNoRulers = 0x100;
// The container index that stands for none.
constexpr int16_t kNoContainerIndex = 0x7FFF;
constexpr int32_t kTypedCharsRoom = 10;

class CTextSelList : public CMivoSel {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A selection of the text's part range (null: the whole text) with the initial record
    // (null: a caret at the text's start). The view options are those of `view`.
    CTextSelList(CMivoComponent* text, const TSimpleTextSelection* partRange,
                 CContextTarget* target, int16_t containerIndex, CView* view,
                 const TTextSelection* initial, uint16_t viewOptions = 0);
    CTextSelList(const RItem& item, TClassInstanceSize size);
    ~CTextSelList() override;

    // Reading checks the records against the text; the list's style list is fetched again.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    void SelectionChanged() override;

    CMivoWordSelection* WordSelection() const { return wordSelection; }
    // The text, or null once it is gone.
    ITextContents* Text() const;
    CTPList* TPs() const;
    int32_t Count() const;
    TTextSelection RecordAt(int32_t index) const;

    // Adds a record (its pointers now belong to the list); quiet only frees the style caches,
    // else the typing style is updated and the change told. Answers its index; a record with
    // no start is not added (0).
    int32_t AddSelection(const TTextSelection& record, bool quiet);
    void RemoveSelectionAt(int32_t index, bool update);
    // Merges touching records and splits overlapping ones, from the index on; answers whether
    // any were.
    bool MergeSelections(int32_t index);
    void RemoveAllSelections();
    void SetPartRange(const TSimpleTextSelection& range);
    // The part range's own pointers into the first ten bytes of `out`.
    void PartRangeRecord(TSimpleTextSelection* out) const;
    const TSimpleTextSelection& PartRange() const { return partRange; }
    // A record with new copies of the record's pointers (the caller frees them).
    TTextSelection CloneRecord(const TTextSelection& record);
    // 0 for exactly one record, else throws kStatusNeedsSingleSelection.
    int32_t RequireSingleSelection();
    // Preparing: each record's pointers in the stored form of the text's elements; otherwise
    // the sticky flag on both ends of every record again.
    void PrepareForPassiveStorage(bool prepare);
    void FreeStyleCaches();
    // Inserts the typed characters that wait (typing fills the buffer); called before every
    // change of the records.
    void FlushTyping();

    int32_t MarkerAtCaret() const { return markerAtCaret; }
    int32_t LinkAtCaret() const { return linkAtCaret; }
    bool InsertRefused() const { return insertRefused; }
    int32_t ChangesTold() const { return changesTold; }
    // The key under which the window's rulers know the selection (0: no rulers).
    uint32_t RulerKey() const { return rulerKey; }
    // The text is going: the selection no longer names it.
    void TextGone();

private:
    static CObject* Make(const RItem& item, TClassInstanceSize size);
    void FreePointers(TSimpleTextSelection* range);

    // Stored (in this order).
    CMivoWordSelection* wordSelection = nullptr; // owned
    TSimpleTextSelection partRange;              // its pointers owned
    CObject* reflow = nullptr;                   // zombie-held
    bool insertRefused = false;
    // Not stored.
    int32_t markerAtCaret = -1;
    int32_t linkAtCaret = -1;
    CObject* charStyleCache = nullptr; // owned
    CObject* paraStyleCache = nullptr; // owned
    TSimpleTextSelection recordRange;  // its pointers owned
    int32_t recordStartPos = 0;
    int32_t recordEndPos = 0;
    bool recordArmed = false;
    bool hilitePending = false;
    int32_t refAtCaret = 0;
    char16_t typedChars[kTypedCharsRoom] = {};
    int16_t typedCount = 0;
    int32_t changesTold = 0;
    uint32_t rulerKey = 0;
};
