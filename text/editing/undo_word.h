// CUndoWord: the undo record of typing and of a few text commands. One record covers a run of
// consecutive typing (the text continues the last record rather than making a new one), a
// drag and drop inside the text, a transposition, a marker's creation or new index entries.
// What a change removed is kept in a hidden scrap text of the same document; undoing swaps the
// text back and keeps what it replaces for redo. A record whose text died, or whose ranges no
// longer name live pointers of the text, does nothing and answers so.
#pragma once

#include "core/persistence/cluster_store.h"
#include "runtime/application/undo/undoer.h"
#include "text/calculated/calculated_text.h"

#include <cstdint>

class CFixedList;
class CStr;
class ITextContents;

constexpr uint32_t kCUndoWordClassTag = 0x15E6142;
// The undo menu text of the record.
constexpr int16_t kUndoWordNumber = 1101;
// What a record undoes.
constexpr uint32_t kUndoKindTyping = 0x7D064;
constexpr uint32_t kUndoKindDragAndDrop = ~kUndoKindTyping; // 0xFFF82F9B
constexpr uint32_t kUndoKindMarkerMade = 0x1454824;
constexpr uint32_t kUndoKindIndexEntries = 0x1484014;
constexpr uint32_t kUndoKindHyperLinkMade = 0x160F854;
constexpr uint32_t kUndoKindTranspose = 0x15E0A04;
// The marking bits of a character were set to kCharBitsSetValue (the special-character
// command), or cleared (the complement; the delete keys at a marked character). The record's
// element key keeps the bits the character had before.
constexpr uint32_t kUndoKindCharBitsSet = 0x15E0A14;
constexpr uint32_t kUndoKindCharBitsCleared = ~kUndoKindCharBitsSet; // 0xFEA1F5EB
constexpr uint8_t kCharBitsSetValue = 0x4;
// The record of one index-entry marker: its element code.
constexpr uint32_t kRecordTypeUndoMarkerInfo = 0x15EC040;

class CUndoWord final : public CUndoer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A record of the kind with empty ranges, holding a zombie reference on the text; `home`
    // is the object whose cluster stores it (none: the record is not stored).
    CUndoWord(CObject* text, uint32_t undoTag, uint32_t undoKind, const CObject* home = nullptr);
    CUndoWord(const RItem& item, TClassInstanceSize size);
    ~CUndoWord() override;

    // The text while it lives, else null (and the record forgets it).
    CObject* PipeHead();
    uint32_t UndoKind() const { return undoKind; }
    uint32_t ElementKey() const { return elementKey; }
    void SetElementKey(uint32_t key) { elementKey = key; }
    bool Undone() const { return undone; }
    const TSimpleTextSelection& Range() const { return range; }
    const TSimpleTextSelection& OtherRange() const { return otherRange; }
    const RItem& Scrap() const { return scrap; }
    const CStr* Name() const { return name; }

    // Keeps the range's text for undo: a range inside the kept one adds nothing, one that
    // touches it grows it on that side, any other starts the kept text anew.
    void PreserveText(const TSimpleTextSelection& given, bool rangeOnly);
    // Whether a change over the range may go on in this record: it lies in or touches the
    // text the record covers (a record covering nothing yet takes any). Typing elsewhere, the
    // caret moved away by keys, is a step of its own.
    bool Adjoins(const TTextRange& given);
    // Swaps the kept text back (undo and redo of typing and of a drag and drop); false when
    // the record can do nothing.
    bool RestoreText();
    void SwapUndoBuffers(bool withRanges);
    // Turns the record into a drag and drop: `source` where the text came from, `destination`
    // where it lies now.
    void MakeDragAndDrop(const TTextRange& source, const TTextRange& destination);
    // The range becomes copies of the given pointers (a marker's range, a transposition).
    void SetRange(const TTextRange& given);
    void PreserveName(const CStr* string);
    void AddMarkerUndoInfo(uint32_t markerKey);
    void AddMarkerRedoInfo(const TSimpleTextSelection& markerRange);
    int32_t MarkerInfoCount() const;

    void UndoRedo() override;
    // Deleted from the document: the ranges and style uses go before the inherited step.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    // The marking bits of the character at the range's start, written for the state the
    // record is now in; false when the record can do nothing.
    bool RestoreCharBits();

    // Called before text is copied back; tests make it fail.
    static void (*sBeforeCopyBack)(CUndoWord* record);

private:
    static CObject* Make(const RItem& item, TClassInstanceSize size);
    ITextContents* LiveText();
    // Selects what the record's range holds now, in the selection that shows the text.
    void SelectRange();
    // Whether both pointers of the range are live pointers of the text.
    bool RangeLive(const TSimpleTextSelection& r);
    void FreeRange(TSimpleTextSelection* r);
    void DeleteScrap();
    void ReleaseParaStyle(int16_t* index);
    CObject* ScrapText() const;
    // Copies of the range's pointers, the start staying in front of text put in at it and the
    // end moving behind it.
    TSimpleTextSelection CopyRange(const TTextRange& r);

    // Stored (in this order).
    CObject* text = nullptr; // zombie-held
    TSimpleTextSelection range;
    RItem scrap;
    TSimpleTextSelection otherRange;
    RItem otherScrap;
    uint32_t undoKind = 0;
    uint32_t elementKey = 0;
    CFixedList* markers = nullptr; // owned
    bool undone = false;
    CStr* name = nullptr; // owned
    int16_t paraStyle = 0;
    int16_t otherParaStyle = 0;
    // Not stored: the element type of `markers` (marker codes, or ranges after an undo).
    bool markersAreRanges = false;
};
