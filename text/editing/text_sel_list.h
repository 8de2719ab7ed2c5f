// CTextSelList: the selection of one text (a word-processing text or a small text's part). It
// holds one or more ranges of the text, each possibly a caret, and is the object that typing,
// keys, clicks and property changes of the text reach while it is its context's current
// selection. The ranges are kept in a CMivoWordSelection; the selection may cover only its part
// range. A change of the records or of the text moves a refresh timer; the refresh (typing
// style, the element at the caret, the hilite request) runs once, 333 ms after the last change.
// While a recording hook is installed the typing since the selection last changed is handed to
// it when the selection stops being current.
#pragma once

#include "runtime/hooks/event_data.h"

#include "components/kernel/mivo_sel.h"
#include "text/editing/text_sel_properties.h"
#include "text/editing/text_selection.h"

#include <cstdint>

class CMivoComponent;
class CSubRuler;
class CTextSelList;
class CTimedAction;
class CView;
struct TPoint;
class ITextClickView;
class ITextContents;
class TMessage;
class XWordIMClient;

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
// Status: the text refuses the insertion at this place.
constexpr int32_t kStatusInsertRefused = static_cast<int32_t>(0x815E0828);
// Messages of typing: transposing two characters, marking the character at the caret, and
// typing a line break, a non-breaking hyphen or a no-break space.
constexpr uint32_t kMsgTransposeChars = 0x15E0A04;
constexpr uint32_t kMsgMarkSpecialChar = 0x15E0A14;
constexpr uint32_t kMsgTypeLineBreak = 0x15E0A24;
constexpr uint32_t kMsgTypeNonBreakingHyphen = 0x15E0A34;
constexpr uint32_t kMsgTypeNoBreakSpace = 0x15E0A44;
// The selection's input-method client takes the quick typer's context.
constexpr uint32_t kMsgUseQuickTyper = 0xFC014;
// The key groups of the modification table and the meanings of their entries.
constexpr uint32_t kModsArrowKeys = 0x15E08D4;
constexpr uint32_t kModsHomeEndKeys = 0x15E0B64;
constexpr uint32_t kModExtend = 0x15E09E7;
constexpr uint32_t kModWordOrParagraph = 0x15E09F7;
constexpr uint32_t kModPartRange = 0x15E0A07;
constexpr uint32_t kModLineOrFrameEnd = 0x15E0A17;
// The key that jumps between a footnote reference and its footnote text.
constexpr uint16_t kKeyFootnoteJump = 0x1000;
// Word movement gives up after this many steps.
constexpr int32_t kMaxWordMoveTries = 1024;
// The refresh runs this long after the last change.
constexpr uint32_t kRefreshDelayTicks = 333;
// The hilite request a selection posts to itself, with its 16-bit mode.
constexpr uint32_t kMsgTextSelHilite = 0x15E2814;
constexpr uint32_t kElemHiliteMode = 0xFD847;
constexpr uint32_t kTypeHiliteMode = 0x34080;
// The hilite mode while the refresh timer's refresh runs.
constexpr uint16_t kHiliteModeFromTimer = 0x20;
// Change notices of the text: the typing so far is to be recorded; the record starts anew.
constexpr uint32_t kNoticeRecordTyping = 0x67039;
constexpr uint32_t kNoticeRestartRecording = 0x67029;
// What recorded typing is handed on as: the typed text, a deletion; their elements.
constexpr uint32_t kMsgRecordTyped = 0x7D014;
constexpr uint32_t kMsgRecordDeleted = 0x7D064;
constexpr uint32_t kElemRecordText = 0x7D017;
constexpr uint32_t kElemRecordTarget = 0x3B017;

// The sub-rulers of a text (the tab and indent rulers) belong to the word processor above,
// which installs how they are made and told to update.
constexpr uint32_t kNoticeTextRulersChanged = 0x6E059;
struct TTextRulerCalls {
    // Whether the ruler runs down the page (its vertical slot).
    bool (*rulerVertical)(CObject* ruler) = nullptr;
    // A new text sub-ruler of the selection (vertical: for the vertical slot), handed to the
    // ruler, which keeps it.
    void (*addRuler)(CObject* ruler, CTextSelList* selection, bool vertical) = nullptr;
    // Whether the sub-ruler is a text ruler, and its update from the selection.
    bool (*isTextRuler)(CSubRuler* sub) = nullptr;
    void (*update)(CSubRuler* sub) = nullptr;
};
// Installs the calls; answers those installed before.
TTextRulerCalls SetTextRulerCalls(const TTextRulerCalls& calls);

// The text flag of a text whose other views follow each change of the current selection.
constexpr uint32_t kTextFlagUpdatesOtherViews = 0x20;
// The properties a small-text field's superview is told when the field's selection is about to
// be left, and when it is left for good.
constexpr uint32_t kPropFieldLeaving = 0x15FA01A;
constexpr uint32_t kPropFieldLeft = 0x15FA02A;
// The small-text field (the entry line) belongs to the views above, which install what a
// selection asks of it.
struct TSmallTextFieldCalls {
    // Whether the view is a small-text field.
    bool (*isField)(CObject* view) = nullptr;
    // The field's flow takes over the placement setting of the paragraph at the selection's
    // first record.
    void (*takeFieldOption)(CObject* view, CTextSelList* selection) = nullptr;
    // The field's superview is told the property (no value).
    void (*tellSuperView)(CObject* view, uint32_t property) = nullptr;
};
TSmallTextFieldCalls SetSmallTextFieldCalls(const TSmallTextFieldCalls& calls);

// The views of a text show the hilite of its selection; the word processor above installs how
// they draw it again after the selection changed (none installed: nothing is drawn).
using TSelectionHiliteCall = void (*)(CTextSelList* selection);
TSelectionHiliteCall SetSelectionHiliteCall(TSelectionHiliteCall call);
// A view that keeps measured lines of its own (an open text window's) forgets them; installed
// by the word processor above (none installed: nothing to forget).
using TLineCacheFlushCall = void (*)(CView* view);
TLineCacheFlushCall SetLineCacheFlushCall(TLineCacheFlushCall call);

// The shape that brings the selection's active end into sight in a view that is not an open
// text window's (a text frame's word view), in the view's coordinates and allocated with
// malloc; installed by the word processor above (none installed, or null: nothing revealed).
using TRevealShapeCall = TPolygon* (*)(CObject* view, CTextSelList* selection);
TRevealShapeCall SetRevealShapeCall(TRevealShapeCall call);

// Registers the command messages of a text selection (select-all, removing footnotes).
void RegisterTextSelCommands(TClass* cls);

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

    // Reading fetches the list's style list again and checks the records against the text:
    // at once when the text was read before, else once the text's cluster is read whole.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    // Once a text's cluster is read whole (its pointer list with it), each selection that the
    // text keeps and that was read with it checks its part range and its records against the
    // text's pointers.
    static void CheckReadSelections(CMivoComponent* text);
    // The sorted pointers of the text that other holders have: the text's own structures and
    // the text's other selections, those whose records are checked.
    std::vector<int32_t> PointersHeldElsewhere() const;
    // The refresh: style caches freed; with a reflow the recording restarts, the element at
    // the caret is computed anew and a single caret asks for its hilite.
    void SelectionChanged() override;
    // A property of the selected text changed.
    void SelectedChanged(uint32_t changeTag, bool post) override;
    // Becoming current, about to be left and left: typing waiting is inserted, the recorded
    // typing handed on.
    void Notify(int32_t code, uint16_t flags, int32_t kind, CSelection* other) override;
    // Observes the text (on) or stops observing it.
    void SwitchNotifications(bool on) override;
    // The area to bring into view: the active end of the single record. An open word view
    // gets the rectangle (-1, -1, p, p) of its character position p; a record whose flow waits
    // for layout asks for its hilite again once laid out and answers none for now.
    TPolygon* CalcRevealShape(uint16_t mode) override;
    // The drag's outline and, with data, a token of the text for each record: the text's range
    // value over copies of the record's pointers.
    void PrepareDrag(ISelectionDragger* dragger, bool withData) override;
    // The text ruler of the ruler's slot: the vertical one for a vertical text, the horizontal
    // one for any other.
    void InstallSubRulers(CObject* ruler) override;
    // ---- mouse-down ----
    // A mouse-down in a view of the text: resizes the selected floating object by a handle of
    // its frame, drags the selected text, selects a floating object, places the caret after a
    // click into the selection without a drag, or runs the text's click tracking; a context
    // click (flag bits 0x2, 0x4) keeps the selection and opens the context menu. Answers 1,
    // or 0 when the view, its text or its live reflow is
    // missing.
    int32_t TrackMouse(uint32_t modifiers, const TPoint& point, uint32_t options, uint8_t clicks,
                       ITextClickView* view, TEventData* event, uint8_t clickFlags = 0);
    // Sends the set-data message (0x7D014) of a token of the object with the part code and the
    // value: posted through the application's dispatcher (recorded, also while modal), or
    // delivered at once. A failure of the delivery is thrown.
    static void PostSetData(CObject* object, TValue* partCode, const TValue* value, bool post);
    int32_t TracksStarted() const { return tracksStarted; }
    // The first text sub-ruler shows the selection's settings again.
    void UpdateTextRuler();
    // Key downs and characters besides what the base wants, and Return unless it leaves the
    // field the selection is made for.
    uint32_t NeededEvents() override;
    // In a field that Tab leaves, the selection that owns the field picks the next one.
    bool SelectNext(bool backwards) override;

    // ---- typing ----
    // Collects the event's characters in the buffer of 10 and inserts them; Backspace and
    // Delete delete. False at the first character that is not taken.
    bool HandleChar(TCharEvents* events) override;
    // Inserts the characters at the single record (count 0 deletes the record's range), with
    // one typing undo step; throws 0x815E0828 when the text refuses, 0x815E0818 without
    // exactly one record and 0x80041018 without a document.
    void TypeCharacters(const char16_t* chars, int32_t count);
    // Types the characters as typed keys do (what waits in the buffer first): where the text
    // takes nothing (behind its notes, or over a range that reaches into them) it only beeps
    // and answers false; else it answers true, or throws as TypeCharacters does (not exactly
    // one record, the change refused).
    bool TypeAsKeys(const char16_t* chars, int32_t count);
    // Deletes the range, or the character before (forward: after) a caret; answers a status.
    int32_t DeleteChar(bool forward);
    // The handlers of the special-character and transposition messages.
    int32_t InsertSpecialChar(TMessage* message);
    int32_t TransposeChars(TMessage* message);
    int32_t UseQuickTyperMessage(TMessage* message);
    // Arrows, Home, End, Backspace, Delete and the footnote key.
    int32_t HandleKeyEvent(bool repeat, uint16_t key, uint8_t modifiers, TEventData* event,
                           TShortcutDesc* shortcut) override;
    uint16_t FieldOptions() const { return fieldOptions; }
    // Announces a change of the text through the selection's view, or the text without one.
    int32_t AnnounceChange();

    // ---- refresh and hilite ----
    // Stop cancels the refresh timer; otherwise it is armed for 333 ms from now (moved there
    // when armed already). Answers whether no timer existed before.
    bool ArmRefreshTimer(bool stop);
    bool RefreshArmed() const { return refreshTimer != nullptr; }
    // The caret's blinking and refresh: off stops the refresh, as when a style change may move
    // every caret (the caret is drawn afresh once the text is laid out again); on arms it.
    void SetCaretBlink(bool on) { ArmRefreshTimer(!on); }
    // Queues a hilite request; with one queued already a single caret re-arms the refresh
    // timer and anything else is dropped.
    void ScheduleHilite(uint16_t mode);
    bool HilitePending() const { return hilitePending; }
    // The handler of the hilite request: a single record is revealed (answers 0 always).
    int32_t DoHilite(uint16_t mode);
    int32_t HilitesShown() const { return hilitesShown; }
    // The text flow that shows the selection (a zombie reference is held on it); its
    // container becomes the selection's and the view its focus view.
    void SetReflow(CObject* newReflow, CView* view);
    // A selection made for a view takes the flow the view shows as its own (a zombie
    // reference is held on it), so that its changes show in the view from the start.
    void HoldViewReflow(CObject* flow);
    // The container that shows the single record's end (useEnd: its far end, else its near
    // one) becomes the selection's, in the view that shows the flow's chain; answers whether
    // the container or the view changed. The selection's own flow stands for the flow that
    // lays out that end.
    bool SyncContainer(bool useEnd);
    // A small-text field showing the selection takes the placement of the paragraph at the
    // first record.
    void SyncFieldOption();
    // With the text's flag 0x20, every view of the text but an open word view draws anew.
    void InvalidateOtherViews();
    // The change notice of the text or another object (message 0x3C334).
    int32_t ChangeNotice(CObject* changed, uint32_t notice);

    // ---- recording ----
    void StartRecordRange();
    void ArmRecording();
    // Hands the typing since the record range started to the recording hook; answers whether
    // something was handed on.
    bool RecordTyping();
    bool RecordArmed() const { return recordArmed; }
    // The input-method client, made when the selection becomes current with flag 0x4.
    XWordIMClient* IMClient() const { return imClient; }
    const TSimpleTextSelection& RecordRange() const { return recordRange; }

    // ---- elements at the caret ----
    void UpdateMarkerAtCaret();
    void UpdateLinkAtCaret();
    // The key of the reference whose marker the single record touches or overlaps; when the
    // record leaves it, its references are told and it is forgotten.
    void UpdateRefAtCaret();
    void ReleaseRefAtCaret();
    int32_t RefAtCaret() const { return refAtCaret; }

    // ---- properties, tokens and commands ----
    // One token per record (at most 0x7FFF): the text with a selection value of a copy of the
    // record, kind 35 for a caret and 32 for a range. Throws 0x80041018 without a document.
    void GetSelectionToken(TValue* out) override;
    int32_t TokenAccessor(int32_t request, void* params) override;
    // What the selection answers itself, the typing style at a caret, the text for each
    // record, then the component selection and the owner selection of a field.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // A character property at a caret changes the typing style only; anything else is set on
    // the text for each record (one undo step), or on the text as a whole.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // A character property set on the selection itself goes to its records, which tell whether
    // any character took another style.
    bool CanTellPropertySetChangedNothing(uint32_t tag, const TValue* part) const override;
    // A character property that the last set gave every selected character as it already had
    // it: nothing changed, so nothing is to be undone.
    bool PropertySetChangedNothing(uint32_t tag, int32_t answer) override {
        return answer == 0 && tag != 0 && tag == unchangedCharTag;
    }
    int32_t HandleChangeProp(uint32_t tag, const TValue* value, const TValue* parameter) override;
    int32_t GetSelProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // Widens a single caret over the character before it; answers whether it did (the record
    // is then the widened one, and UndoExtendCaretBack puts it back).
    bool ExtendCaretBack();
    void UndoExtendCaretBack();
    // Whether the single record lies at a floating object, resp. a hyperlink.
    bool FloatingObjectAtCaret();
    // The code of the floating object the single record covers exactly, 0 for none.
    uint32_t SelectedFloatingObject();
    // The element the selection covered when it last changed: when another one is selected
    // (or none), the focus view's measured lines are forgotten, as the element may be resized
    // through its handles.
    uint32_t SelectedElement() const { return selectedElement; }
    bool HyperlinkAtCaret(bool first);
    // Select-all: the part range (or the text's own) becomes the single record.
    int32_t SelectAll(TMessage* message);
    // Clear (the delete message naming this selection): the text's own deletion takes the
    // selected ranges away; refused at a bare caret, where nothing is selected to clear.
    int32_t Clear(TMessage* message);
    // The whole paragraphs around the first record, or the style run at its start, become the
    // single record.
    int32_t SelectStyleRange(TMessage* message);
    // Removes every footnote that touches or overlaps a record.
    int32_t RemoveFootnotes(TMessage* message);
    // A footnote at the single record, made by the text (the record's range becomes its
    // reference and the caret goes into the note); a query asks the text whether it can.
    int32_t MakeFootnote(TMessage* message);
    // A page or column break at the single record: see kMsgInsertBreak.
    int32_t InsertBreak(TMessage* message);
    // Insert Chapter Number…: asks for the numbering format and
    // puts a chapter number of it in place of the single record; see kMsgInsertChapterNumber.
    int32_t InsertChapterNumber(TMessage* message);
    // A ready-made formula (its number in the message) in place of the single record: see
    // kMsgInsertSpecialFormula. The calculation side installs the call that makes it; without
    // it the command is not for this selection.
    int32_t InsertSpecialFormula(TMessage* message);
    // (index of the ready-made formula, the text, the range value it replaces): a status.
    using TSpecialFormulaCall = int32_t (*)(int32_t index, CObject* text, TValue* range);
    static TSpecialFormulaCall SetSpecialFormulaCall(TSpecialFormulaCall call);
    // Posts the select message of the range (a selection value of the text) to the text
    // through the application, recorded.
    void PostSelectRange(const TTextRange& range);
    // An index entry over each record that is not a caret, taken back in one undo step.
    int32_t MakeIndexEntries(TMessage* message);
    // Makes a hyperlink of each selected range (one step of undo); greyed at a bare caret and
    // where a selected range already holds a link.
    int32_t MakeHyperlink(TMessage* message);
    // Whether the property's value gives a symbol font and a record holds characters that
    // would be mapped: the installed check of the text (none: false).
    using TNeedsSymbolMapping = bool (*)(CTextSelList* selection, uint32_t tag,
                                         const TValue* value);
    static TNeedsSymbolMapping SetNeedsSymbolMapping(TNeedsSymbolMapping check);

    CMivoWordSelection* WordSelection() const { return wordSelection; }
    // The text, or null once it is gone.
    ITextContents* Text() const;
    CTPList* TPs() const;
    int32_t Count() const;
    TTextSelection RecordAt(int32_t index) const;
    // The chain position of the container whose reflow lays out the caret (the moving end).
    int16_t CaretChainPosition() const override;

    // Adds a record (its pointers now belong to the list); quiet only frees the style caches,
    // else the typing style is updated and the change told. Answers its index; a record with
    // no start is not added (0).
    int32_t AddSelection(const TTextSelection& record, bool quiet);
    // A selection read back from a damaged file, none of its records sound (their text
    // pointers gone), has no caret and, with its part's pointers gone, no part: it takes the
    // text's body and a caret at its start, as a new selection does, so that keys and typing
    // reach the text. Answers whether the selection has a record.
    bool EnsureCaret();
    void RemoveSelectionAt(int32_t index, bool update);
    // Merges touching records and splits overlapping ones, from the index on; answers whether
    // any were.
    bool MergeSelections(int32_t index);
    void RemoveAllSelections();
    void SetPartRange(const TSimpleTextSelection& range);
    // The part range's own pointers into the first ten bytes of `out`.
    void PartRangeRecord(TSimpleTextSelection* out) const;
    const TSimpleTextSelection& PartRange() const { return partRange; }
    // The range the records may cover: the part range, except that a part range that is the
    // text's own range stands for the whole text, whose footnotes' own texts lie behind it.
    TTextRange CoverableRange() const;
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
    // The text refused an insertion at the selection (until the selection changes).
    void SetInsertRefused(bool refused) { insertRefused = refused; }
    int32_t ChangesTold() const { return changesTold; }
    // The key under which the window's rulers know the selection (0: no rulers).
    uint32_t RulerKey() const { return rulerKey; }
    // The text is going: the selection no longer names it.
    void TextGone();
    // Lets go of everything the selection holds in its text and its flows: the refresh timer,
    // the flow, the input-method client, its ranges and its records. The destructor does so,
    // and a selection that is left for good.
    void Detach();
    CObject* Reflow() const { return reflow; }
    // Whether typing at the single record would reach into the notes' numbers or paragraph
    // ends, where the text takes nothing; typed keys, the inserting commands and a composition
    // of the input method then only beep.
    bool TypingRefusedHere();
    // Beeps where the text takes nothing (behind the notes, or over a range that reaches into
    // them), as a typed key does there: true when it did, and the caller types nothing.
    bool BeepWhereTypingIsRefused();

private:
    // What waits in the typing buffer goes in first; then as BeepWhereTypingIsRefused, for
    // the commands that insert at the selection.
    bool FlushAndBeepWhereRefused();
    static CObject* Make(const RItem& item, TClassInstanceSize size);
    // The text answers, or sets, the property for each record; answers combined.
    int32_t GetForRecords(uint32_t tag, TValue* out, bool flag);
    int32_t SetForRecords(uint32_t tag, const TValue* value);
    // The selection value of a part selector (0: none named; false: not one record).
    bool SelectorValue(uint32_t selector, TValue* out, int32_t* status);
    int32_t AskOwner(uint32_t tag, TValue* out, const TValue* parameter, bool flag);
    // The typing style's answer for a character property at a caret.
    int32_t TypingStyleProperty(uint32_t tag, TValue* out, bool flag);
    int32_t SetTypingStyle(uint32_t tag, const TValue* value);
    // After a set that changed something: counts it as a change of the text, unless the set
    // counted already (`counted`), so that one change counts once.
    void AfterPropertySet(uint32_t tag, int32_t answer, bool typingStyleOnly, bool counted,
                          const TValue* parameter);
    void FreePointers(TSimpleTextSelection* range);
    // The element of the list kind whose range holds the single record and ends with it.
    int32_t ElementAtCaret(uint32_t kind);
    // Whether the marker is valid and its range touches or overlaps the single record.
    bool MarkerTouchesRecord(uint32_t marker);
    bool IsSmallText() const;
    // A small-text field that shows the selection tells its superview the property.
    void TellField(uint32_t property);
    // Whether a quote typed at the position opens: at a paragraph start, after a line end or
    // white space; `paragraphStart` tells the first.
    bool AtParagraphStartOrAfterSpace(int32_t position, bool* paragraphStart);
    // The marker or hyperlink at the caret takes the chunk's text, or (white space and
    // punctuation) does not; after the chunk the element is stored back.
    void TextElementsBeforeChunk(char16_t first);
    void TextElementsAfterChunk();
    // One movement of the single record for a key; answers whether a vertical movement found
    // no position (the caller beeps).
    bool MoveForKey(uint16_t key, uint8_t modifiers);
    // Stored pointers are outside data: a part range whose pointers the text does not hold,
    // or that names one pointer twice or one that another holder has, goes without freeing
    // anything, and so do records that name no live pointer, share one or lie backwards.
    void CheckStoredRecords();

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
    CTimedAction* refreshTimer = nullptr; // owned by the loom; holds a zombie reference here
    XWordIMClient* imClient = nullptr;    // counted
    int32_t changesTold = 0;
    int32_t hilitesShown = 0;
    int32_t tracksStarted = 0;
    uint32_t rulerKey = 0;
    uint16_t fieldOptions = 0;
    // The marker or link that takes the chunk being typed (0: none).
    int32_t pendingElement = 0;
    uint32_t selectedElement = 0;
    // Around the chunk typed behind a link's end, which loses the link's look (0: none; its
    // pointers owned).
    TSimpleTextSelection linkEndRange;
    // While a caret is widened over the character before it: the caret's own start.
    int32_t widenedFrom = 0;
    // Read with its text, whose pointers are not read yet: nothing it names is checked.
    bool recordsUnchecked = false;
    uint32_t unchangedCharTag = 0; // the character property the last set changed nowhere
};
