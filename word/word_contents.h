// CWordContents: the contents of the word-processing component, one story of formatted text:
// its blocks and style runs, its ranges and selection values, replacement and editing, its
// calculated-text lists (footnotes, formulas, markers, floating objects), its containers and
// reflows, its storing, cloning and piece copies, its message handlers, and the building of a
// text from a text access. The workers live in the word_*.cpp files beside it.
#pragma once

#include "components/kernel/mivo_component.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/object_list.h"
#include "text/editing/text_view_kinds.h"
#include "text/calculated/calculated_text.h"
#include "text/calculated/edition_owner.h"
#include "text/calculated/text_marker_owner.h"
#include "text/editing/typing_text.h"
#include "text/engine/text_block_list.h"
#include "text/engine/text_contents.h"
#include "text/reflow/line_composer.h"
#include "text/reflow/text_reflow.h"
#include "text/text_access/text_access.h"

#include <cstdint>
#include <string>
#include <vector>

class CCharStyle;
class CStyleRunsList;
namespace TPX {
class IUCS2Mapper;
}
class CTextSelList;
class CTextBlockList;
class CDrawStyleList;
class CTextStyles;

class CStr;
class CStyle;
class ISorvexTextAccess;
class CWordModuleDocument;
class CChapters;
class CFloatingObjects;
class CFootnotes;
class CFormulas;
class CHyperLinks;
class CTextMarkersList;
class CParaStyle;
class CUndoWord;
class CView;
class CWordEditions;
class CWordRefAdmin;
class TViewsIterator;
struct TTextSelection;
struct TStyleIndexList;
struct TTokGetElementParams;
struct TTokPieceParams;
struct TTokPositionParams;
struct TTokContainerParams;
struct TTokDescribeParams;
class TAddress;
class TRecord;
class TToken;
struct TRect;
class IVLUnknown;
struct TGUID;

// The range record of the stored ranges: start and end pointer, one byte per end.
constexpr uint32_t kRecordTypeTextRange = 0x15E5140;
// The flag word of a new text.
constexpr uint32_t kNewTextFlags = 0x100001D;
// Flag-word bits of the text itself.
constexpr uint32_t kTextFlagFixedKinds = 0x40;            // transfer copy or undo store
constexpr uint32_t kTextFlagUndoStore = 0x200;            // hidden text of a typing undo record
constexpr uint32_t kTextFlagNoFloating = 0x8000;          // takes no floating objects
constexpr uint32_t kTextFlagCurrentBlockForm = 0x1000000; // blocks in the current stored form
// Defaults of the separator-line factors (16.16): a third of the width, 1.5 times the line.
constexpr int32_t kDefaultRuleLengthFactor = 0x5555;
constexpr int32_t kDefaultRuleWidthFactor = 0x18000;
constexpr uint16_t kDefaultReflowOptions = 0x0C00;
// Replacement flags of ReplaceText.
constexpr uint16_t kReplaceCharsOnly = 0x1; // no invalidation, no paragraph reflow
constexpr uint16_t kReplaceInvalidateBit4 = 0x2;
constexpr uint16_t kReplaceReport = 0x4;         // the character replacement reports its result
constexpr uint16_t kReplaceQuietWordCheck = 0x8; // the words around it are not hyphenated again
constexpr uint16_t kReplaceCharPropFlag = 0x10;
// The words' marks around it are not renewed: the caller renews them once over all it put in
// (an import of many pieces, each of which would renew the whole word it stands in again).
constexpr uint16_t kReplaceNoWordCheck = 0x20;
// The change notice a replacement of a non-empty range sends.
constexpr uint32_t kChangeTextReplaced = 0x7D064;
// The change an element's removal (a section, a publisher) announces to the text's observers.
constexpr uint32_t kChangeSectionsChanged = 0x148608A;
// Paste preflight answer bits.
constexpr int32_t kPreflightAllowed = 0x1;
constexpr int32_t kPreflightRemoveInside = 0x2;

// Container messages and their elements: install the text in a container, a text chain changed,
// a container's area changed, the range a subset of chain elements lays out (as a token).
constexpr uint32_t kMsgWordInstall = 0x1451814;
constexpr uint32_t kMsgWordPipelineChanged = 0x14518C4;
constexpr uint32_t kMsgWordContainerArea = 0x1451874;
constexpr uint32_t kMsgSubsetToToken = 0x146C014;
constexpr uint32_t kElemInstallContainer = 0x1451817;
constexpr uint32_t kElemContElement = 0x1451907;
constexpr uint32_t kElemSubsetElements = 0x146C017;
constexpr uint32_t kElemSubsetToken = 0x146C027;
// The record type of a container slot's data: the 4-byte reflow index.
constexpr uint32_t kRecordTypeReflowIndex = 0x15E7040;
// The reflow-options property (true: the options 0x0CEF).
constexpr uint32_t kPropReflowOptions = 0x15E099A;

// Flag-word bits behind boolean properties (the others beside the layout's own).
constexpr uint32_t kTextFlagHyphenation = 0x1;
constexpr uint32_t kTextFlagRestartNumbers = kTextFlagFootnotesPerBox;
constexpr uint32_t kTextFlagFootnoteMarks = 0x20;
constexpr uint32_t kTextFlagNoRecalculation = 0x1000;
// While set, a change marks the text quietly dirty.
constexpr uint32_t kTextFlagNitDirty = kTextFlagMinorChanges;
// The boolean properties of the flag bits.
constexpr uint32_t kPropHyphenation = 0x15E08CA;
constexpr uint32_t kPropBalancedColumns = 0x15E087A;
constexpr uint32_t kPropComposeBit4 = 0x15E09BA;
constexpr uint32_t kPropNotesAtEnd = 0x15E088A;
constexpr uint32_t kPropRestartNumbers = 0x15E0A0A;
constexpr uint32_t kPropFootnoteMarks = 0x15E0A1A;
constexpr uint32_t kPropWidestSegment = 0x15E092A;
constexpr uint32_t kPropWholePoints = 0x15E093A;
constexpr uint32_t kPropNoRecalculation = 0x14548DA;
constexpr uint32_t kPropVerticalText = 0x14608BA;
// Other properties of the whole text.
constexpr uint32_t kPropBodyEmpty = 0x145490A;
constexpr uint32_t kPropFixedKindsCopy = 0x14548BA;
constexpr uint32_t kPropRedrawViews = 0x14548AA;
constexpr uint32_t kPropTextRulerKind = 0x146C09A;
constexpr uint32_t kPropRuleLengthFactor = 0x15E090A;
constexpr uint32_t kPropRuleWidthFactor = 0x15E091A;
constexpr uint32_t kPropRevealRange = 0x15E09CA;
constexpr int32_t kStatusInsertionRefused = static_cast<int32_t>(0x815E0828);
constexpr uint32_t kPropFootnoteMarksString = 0x15E09FA;
// Range properties: counts, the union of the column areas, the metrics maxima.
constexpr uint32_t kPropCharacterCount = 0x15E081A;
constexpr uint32_t kPropWordCount = 0x15E082A;
constexpr uint32_t kPropParagraphCount = 0x15E083A;
constexpr uint32_t kPropWholeTextRect = 0x15E08DA;
// The whole line style between the columns and above the footnotes.
constexpr uint32_t kPropColumnRuleLine = 0x15E08EA;
constexpr uint32_t kPropFootnoteRuleLine = 0x15E08FA;
constexpr uint32_t kPropMetricsLineHeight = 0x15E0A8A;
constexpr uint32_t kPropMetricsAscent = 0x15E0A9A;
constexpr uint32_t kPropMetricsDescent = 0x15E0AAA;
// The reflow options of the reflow-options property.
constexpr uint16_t kReflowOptionsAll = 0x0CEF;
// Value types of the answers.
constexpr uint32_t kTypeInt16Value = 0x34080;
constexpr uint32_t kTypeFixedRatio = 0xB6000;
// Statuses of the property table.
constexpr int32_t kStatusChangedRedraw = 0x1454818;
constexpr int32_t kStatusWrongDirection = static_cast<int32_t>(0x8003C078);
constexpr int32_t kStatusNoRecordForm = static_cast<int32_t>(0x8003C098);
constexpr int32_t kStatusContainsItself = static_cast<int32_t>(0x81454868);
constexpr int32_t kStatusNoTextPlace = static_cast<int32_t>(0x8003B018);
// Invalidation flags that lay a range out again.
constexpr uint16_t kInvalidateLayout = 11;
// The restore record of a range's styles, and its key of the whole paragraphs it covers; the
// character-style and paragraph-style tags whose state it captures.
constexpr uint32_t kRecordTypeRestore = 0x15EE040;
constexpr uint32_t kKeyRestoreWholeRange = 0x15E8842;
constexpr uint32_t kPropApplyCharStyle = 0x147411A;
constexpr uint32_t kPropApplyParaStyle = 0x147517A;
// While true, the optional hyphens (character 31) of imported text become hyphenation marks.
constexpr uint32_t kPrefKeepImportedHyphens = 0x15E502A;
// The list separator of stored lists.
constexpr char16_t kStoredListSeparator = u',';

// One-shot switches of the next character-property change: the range as given (not widened
// over a paragraph end), and no layout invalidation. The change clears them.
extern bool gExactCharPropertyRange;
extern bool gSkipParagraphInvalidation;
// Passes a selection value's style index to the paragraph styles without the characters
// following.
extern TValue gRangeStyleValue;
// Transposing found nothing to swap.
constexpr int32_t kStatusNothingToSwap = 0x3B028;
// More kinds of StyleIndexesOfRange: the paragraph runs, and every run's own style.
constexpr uint32_t kStyleIndexesParaRuns = 0xFEB8AFBD;
constexpr uint32_t kStyleIndexesOwnStyles = 0x147F842;

class CTextSelList;
// The put-data message and its elements: the data, its type, the transfer mode, select the
// result, the text selection list, no undo.
constexpr uint32_t kMsgPutData = 0x7D1A4;
constexpr uint32_t kElemPutDataValue = 0x7D267;
constexpr uint32_t kElemPutDataType = 0x7D167;
constexpr uint32_t kElemPutDataMode = 0x7D1E7;
constexpr uint32_t kElemPutDataSelect = 0x7D217;
constexpr uint32_t kElemPutDataSelection = 0x7D227;
constexpr uint32_t kElemPutDataNoUndo = 0x7D247;
// A put that subscribes: the flag, and the edition the message carries for the new subscriber
// (a file specification, or a pointer to one that the subscriber gets a copy of).
constexpr uint32_t kElemPutDataSubscribe = 0x7D297;
constexpr uint32_t kElemPutDataEdition = 0x8A827;
constexpr uint32_t kTypeFileSpecPointer = 0x1F6850;
constexpr uint16_t kSubscriberSectionFlags = 16;
// The word texts' string list of the program's resources; its first string names new texts.
constexpr int16_t kStrListWordTexts = 5000;
constexpr int32_t kStrTextDefaultName = 1;
// The text of the progress shown while text is inserted.
constexpr int32_t kStrInsertProgress = 8;
// The text of the progress shown while lines are counted.
constexpr int32_t kStrLineCountProgress = 11;
// The import of a text access (its data element) into the target's range.
constexpr uint32_t kMsgImportTextAccess = 0x7D014;
constexpr uint32_t kElemImportData = 0x7D017;
// Data types put into a text: formulas, a piece of text, a named part of a component, a
// text-access object, a component.
constexpr uint32_t kPutFormula = 0x14AF040;
constexpr uint32_t kPutFormulaLocal = 0x14AF840;
constexpr uint32_t kPutPiece = 0x15E5842;
constexpr uint32_t kPutPartName = 0x1499000;
constexpr uint32_t kPutTextAccess = kCTextAccessClassTag;
constexpr uint32_t kPutComponent = 0x1454842;
// Transfer modes: moved within the same text, not recorded for undo (two forms), above this a
// typing-undo record, absent.
constexpr int16_t kTransferModeMove = 3;
constexpr int16_t kTransferModeNoUndo = 6;
constexpr int16_t kTransferModeNoUndo2 = 26;
constexpr int16_t kTransferModeTypingAbove = 14;
constexpr int16_t kTransferModeDefault = 10;
// Whether a transfer in the mode records nothing for undo.
constexpr bool IsNoUndoMode(int16_t mode) {
    return mode == kTransferModeNoUndo || mode == kTransferModeNoUndo2;
}
// A put into the place of a selection list's ranges that keeps them after what comes in.
constexpr int16_t kTransferModeKeepSelection = 16;
// Invalidation flags of a range a piece goes into, and of other data put in.
constexpr uint16_t kInvalidatePiece = 9;
constexpr uint16_t kInvalidateInserted = 13;
// The hyperlink property that gives its address.
constexpr uint32_t kPropHyperlinkAddress = 0x160F81A;
// Options of a tracked click: no hyperlink is followed.
constexpr uint16_t kTrackNoFollow = 0x2;
constexpr uint16_t kTrackOneStep = 0x4;
// Mouse selection: the unit and mode tags of a mouse-down (characters, words, paragraphs; a
// new selection, an extension of the only range, a further range), the modifier table that
// gives them, and the cursor while the mouse selects.
constexpr uint32_t kSelectNewChars = 0x15E0927;
constexpr uint32_t kSelectNewWords = 0x15E0937;
constexpr uint32_t kSelectNewParagraphs = 0x15E0947;
constexpr uint32_t kSelectExtendChars = 0x15E0957;
constexpr uint32_t kSelectExtendWords = 0x15E0967;
constexpr uint32_t kSelectExtendParagraphs = 0x15E0977;
constexpr uint32_t kSelectAddChars = 0x15E0987;
constexpr uint32_t kSelectAddWords = 0x15E0997;
constexpr uint32_t kSelectAddParagraphs = 0x15E09A7;
constexpr uint32_t kModsMouseSelection = 0x15E08C4;
constexpr uint32_t kCursorSelecting = 0x15E1827;
// The open message the reveal sends a text that no view shows, and the scroll a view gets.
constexpr uint32_t kMsgOpenTextView = 0x7D084;
constexpr uint32_t kMsgScrollViewTo = 0xFD814;
constexpr uint32_t kElemScrollRecord = 0xFD837;
constexpr uint32_t kRecordTypeScrollTo = 0xA5850;
constexpr int32_t kScrollKindRect = 4;
// The pointer's path while the mouse selects: each step the view the pointer lies over (null:
// the one tracked so far) and the point in that view's coordinates. The program's own source
// follows the mouse; tests script it.
class ISelectionTrackSteps {
public:
    // False once the button was released or the gesture cancelled.
    virtual bool NextStep(CView** view, TPoint* point) = 0;
    // Whether the steps ended because the user called the gesture off (Escape).
    virtual bool Cancelled() const { return false; }

protected:
    ~ISelectionTrackSteps() = default;
};
struct TPutDataOptions {
    int16_t mode = kTransferModeDefault;
    bool selectResult = false;
    bool noUndo = false;
    CTextSelList* selection = nullptr; // not counted
    CObject* dropView = nullptr;       // the view the data was dropped into, not counted
};

// Set for one placement of a component: it keeps its own size however large. Each placement
// clears it.
extern bool gKeepPlacedSize;

class CWordContents;
// The pages a range lies on, as the index and contents generation receives them.
struct TPages {
    int32_t one = 0;   // always 1
    int32_t first = 0; // page numbers (16-bit values)
    int32_t last = 0;
    int32_t spare = 0;
};
static_assert(sizeof(TPages) == 16, "the pages record is 16 bytes");
using TPagesCallback = void (*)(void* userData, int32_t number, const TPages* pages);
// The filter of the marker-names dictionary and the element properties it serves: a token of
// the name's part of the text, the text of its marker's range.
constexpr uint32_t kMarkerNamesFilter = 0x15E0AC7;
constexpr uint32_t kPropNameToken = 0x7D11A;
constexpr uint32_t kPropNameRangeText = 0x145487A;
// Modes of GetPagesXREF (the first word of its user data): index entries, headings.
constexpr int32_t kPagesIndexEntries = 0;
constexpr int32_t kPagesHeadings = 1;
// GetPagesXREF's user data: the mode, three words of the collector's own, and the record a
// heading's text goes into before its pages are reported (null: the collector wants none).
// The record holds the text's first characters (at most kHeadingTextChars, a string under
// kElemDirectObject) and its runs (kElemHeadingRuns, type kTypeHeadingRuns: a 32-bit count of
// pairs, then per run its 16-bit character count and character style index).
class TRecord;
struct TPagesXREFContext {
    int32_t mode = kPagesHeadings;
    int32_t own[3] = {};
    TRecord* heading = nullptr;
};
constexpr int32_t kHeadingTextChars = 1024;
constexpr uint32_t kElemHeadingRuns = 0x1484037;
constexpr uint32_t kTypeHeadingRuns = 0x1498040;
constexpr int32_t kStatusPagesRefused = static_cast<int32_t>(0x8003B028);
// Bits of CTextBlockList::CompareRanges: the first range inside the second, overlapping it.
constexpr int32_t kRangeCompareInside = 0x02;
constexpr int32_t kRangeCompareOverlaps = 0x01;
// The number of the page of the page owner on which the text's position is laid out (false
// when the owner shows none), and the outline level of a heading at a position (0: none). By
// default the containers that show the position name the page, and the contents level of the
// paragraph style makes the heading; tests put their own in.
// What a page owner answers for a container's part: the number of its page.
constexpr uint32_t kPropPageOfPart = 0x148404A;
using TPageLookupCall = bool (*)(CWordContents* text, int32_t position, CObject* pageOwner,
                                 int16_t* page);
using THeadingLevelCall = int32_t (*)(CWordContents* text, int32_t position);
TPageLookupCall SetPageLookupCall(TPageLookupCall call);
THeadingLevelCall SetHeadingLevelCall(THeadingLevelCall call);
// The symbol-font services of a character-property change, installed by the font mapping and
// the undo of character replacements: whether a character of [from, to) needs mapping for the
// font the property gives; asking the user (true: map); mapping the characters of [from, to)
// (each replacement recorded for undo), answering whether any changed.
struct TSymbolFontCalls {
    bool (*mappingNeeded)(CWordContents*, uint32_t, const TValue*, int32_t, int32_t,
                          CStr* fontName) = nullptr;
    bool (*askUser)(CWordContents*, const CStr& fontName) = nullptr;
    bool (*mapCharacters)(CWordContents*, int32_t, int32_t) = nullptr;
};
extern TSymbolFontCalls gSymbolFontCalls;

// The calculated-text lists of a text, in the order a replacement asks them.
enum TElementListKind : int32_t {
    kListFloatingObjects = 0,
    kListFootnotes,
    kListChapters,
    kListFormulas,
    kListEditions,
    kListTextMarkers,
    kListHyperLinks,
    kElementListKinds
};
// The flag byte of the editions element over a new text's end mark.
constexpr uint8_t kEndMarkEditionFlags = 6;
// Selectors of GetViewsIterator: the open word and small-text views, every other view.
constexpr uint32_t kViewsOpenWordViews = 0x14519E7;
constexpr uint32_t kViewsNotOpenWordViews = 0x14519F7;

// A range as the resolving operations give it: the caller owns its two pointers.
struct TTextRangeInfo {
    int32_t start = 0;
    int32_t end = 0;
    uint8_t startByte = 0;
    uint8_t endByte = 0;
    uint8_t startSide = 0;
    uint8_t endSide = 0;
    bool backwards = false;
    uint8_t spare = 0;
};
// Frees the range's pointers (those it still has) when the scope ends.
struct TRangeInfoFree {
    CTextBlockList* blocks;
    TTextRangeInfo* range;
    ~TRangeInfoFree();
};

// Text flags: a mouse click or a select-all ends the typing record (the next change starts a
// new one); no typing undo at all.
constexpr uint32_t kTextFlagNoUndoMerge = 0x400;
constexpr uint32_t kTextFlagNoTypingUndo = 0x2000;
// The flags of a hidden scrap text.
constexpr uint32_t kTextFlagsScrap = kTextFlagFixedKinds | kTextFlagUndoStore;

class CWordContents : public CMivoComponent,
                      public ITextContents,
                      public ITextElementOwner,
                      public ITextFlow,
                      public ITypingText,
                      public ITextMarkerOwner,
                      public ITextEditionOwner {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A new, empty text of the owner's document; Initialize gives it its storage.
    CWordContents(const CObject* owner, int32_t index);
    CWordContents(const RItem& item, TClassInstanceSize size);
    ~CWordContents() override;

    // A numbered name of the module's own for a new text; none for one that goes with its
    // container (kCompAutoDelete).
    CStr* CreateDefaultName() override;
    // Gives a new text its storage and applies the property record when asked.
    void Initialize(const TValue* data, bool* dataUsed, const TValue* properties,
                    bool applyProperties, TMessage* message) override;
    // The storage of a new or freshly cloned text: the end-of-text mark alone, an empty body
    // range and (unless keepStyles) a first run of the sheet's default paragraph style.
    void NewTextStore(bool keepStyles);
    // Imports what a text access delivers in place of the range: characters, styles,
    // footnotes, formulas, floating objects and named markers (TWordTextImporter).
    void InsertContents(ISorvexTextAccess* access, const TTextRange* range);
    // A text ends with its own paragraph end: when a new text is made from a source (a file
    // opened) and what came in (from `from` to `end`) reaches the body's end, the paragraph end
    // that closed the source's last paragraph would leave an empty paragraph that the source
    // does not have, and goes. A paste keeps it. Answers whether it went.
    bool DropSourcesLastParagraphEnd(int32_t from, int32_t end);
    // Where the body ends, as a position: the notes' texts and the end mark stand behind it. An
    // import measures it before and after, since what it brings of the notes does not count to
    // where it ends in the body.
    int32_t BodyEndPosition() const;
    // Whether a position lies in a note laid out at a container's foot: behind the body's end,
    // with the notes not collected at the text's end (there they follow the body's own lines).
    bool PositionInNotes(int32_t position) const;
    // The layout that draws the position in the reflow's container: the notes' layout at its
    // foot for a position in a note while the notes are in use there, else the reflow.
    CTextReflow* LayoutOfPosition(CTextReflow* reflow, int32_t position) const;
    // Puts only the characters a text access delivers in place of the range. Characters 0 and
    // 31 are dropped; with keepHyphens each 31 leaves the hyphenation mark 4 on the character
    // behind it.
    void InsertContents(ISorvexTextAccess* access, const TTextRange* range, bool keepHyphens);
    // A new text access over the range a selection value designates (null: the body), asked
    // for the identifier; the caller holds the only reference. Null for another identifier.
    IVLUnknown* AcquireTextAccessInterface(const TValue* range, const TGUID& iid);
    // Copies the document's values of a 0-terminated tag list onto a range of the text; a
    // tag the document lacks or that fails leaves the text's own value.
    void ApplyDocumentDefaults(const uint32_t* tags, TValue* range);

    // Replaces a range (either way round) by count characters in a character style (null:
    // the style at the range's start); count 0 deletes. Answers -1 when a calculated-text
    // list refuses, else 0 or, under kReplaceReport, what the character replacement reported.
    int32_t ReplaceText(const TTextRange* range, CStyle* style, const char16_t* chars,
                        int32_t count, uint16_t flags);
    // The string's characters through ReplaceText.
    int32_t ReplaceTextWithString(const TTextRange* range, const CStr* string, CStyle* style,
                                  uint16_t flags);
    // Whether the text's calculated elements allow replacing the range.
    int32_t PastePreflight(const TTextRange* range);
    // Removes the calculated elements inside the range.
    int64_t PasteRemoveElements(const TTextRange* range);
    // Eight or more characters, or a line or paragraph end among them.
    static bool ContainsBreak(const char16_t* chars, int32_t count);
    // The character a text typed over something else starts with: a straight quotation mark
    // or apostrophe becomes the application's opening quote, any other stays as it is.
    static char16_t TransformOpenQoute(char16_t ch);
    // The paragraph style to every paragraph that starts in [start, end].
    void ApplyParagraphStyle(int32_t startTP, int32_t endTP, int32_t paraStyle);
    // The start of the paragraph that holds the position, and the end of the paragraph that
    // starts at `start`, for its paragraph style: the note area's start parts the text's last
    // paragraph (which has no separator of its own) from the first note's.
    int32_t StyledParagraphStart(int32_t position);
    int32_t StyledParagraphEnd(int32_t start);
    // Where the note area starts, for the paragraph styles; -1 while there is none usable.
    int32_t NotesStartForStyles();
    // The end of the text that the styles' runs reach: the note area's end, or the main text's.
    int32_t StyledTextEnd();
    // The character style over [start, end); what follows keeps the style it had.
    void ChangeCharProperty(int32_t startTP, int32_t endTP, int32_t charStyle);
    // Before a character style goes onto [from, to): the paragraphs behind the range keep their
    // paragraph style where a paragraph run starting in the range would carry the style on.
    void KeepParagraphStyleBehind(int32_t from, int32_t to);
    // Sets one character property over [start, end), widened over a line or paragraph end
    // that follows it (unless gExactCharPropertyRange): every run takes its character style's
    // variant with that value (relative: the value is added to each run's own), the runs split
    // at the ends and equal neighbours merged. Symbol-font mode 2 asks the user once whether
    // characters that need it are mapped (1: mapped). Answers 0x3C028, 0 when every character
    // had the value already (nothing changed), kStatusNoTextRange for an empty range, or the
    // style list's refusal.
    int32_t ChangeCharProperty(uint32_t tag, const TValue* value, int32_t startTP,
                               int32_t endTP) override;
    int32_t ChangeCharProperty(uint32_t tag, const TValue* value, bool relative, int32_t startTP,
                               int32_t endTP, bool noRecalc, int32_t symbolFontMode);
    // Swaps the two characters of a two-character range: 0x3B028 for equal characters or a
    // break among them, 0x8003B018 for another range or a 0 or floating anchor among them.
    int32_t TransposeCharacters(const TSimpleTextSelection* range, bool undo);
    // Deletes the range (an empty one: the character before it, or behind it when forward),
    // with typing undo unless noUndo. Unless keepWords, a range of whole words takes the
    // spaces before it (else behind it). 0x815E0828 when the text's elements refuse.
    int32_t DeleteText(const TTextRange* range, bool keepWords, bool forward, bool noUndo);
    // Changes the paragraph style of every paragraph the range touches, with the tag and the
    // value (a style, or one property of the paragraph styles); with a style other than
    // through gRangeStyleValue, character runs in the old style's own character style take
    // the new one's. Answers 0x3C028 or the style sheet's refusal.
    int32_t ApplyParagraphStyle(uint32_t tag, const TValue* value, const TTextRange* range);
    // The same over the range a value designates (the body without one); 0x8003B018 after
    // an exception.
    int32_t ApplyParagraphStyleToValue(uint32_t tag, const TValue* value, const TValue* part);
    // Names a text marker in the text's names: the given name, else its text (at most 62
    // characters, without anchors) when that starts with a letter, else the default name.
    // Answers the name's entry.
    int32_t MakeMarkerName(uint32_t marker, const CStr* name);
    // The object the document's names of the text's markers name (the text; a text of another
    // object's parts names that object).
    virtual CObject* MarkerNamesObject() { return this; }
    // MakeMarkerName, and the name entered in the document's names (not for a clipboard copy).
    int32_t NameTextMarker(uint32_t marker, const CStr* name);
    // A named text marker over the range (the default name without one), kept for undo;
    // answers the name's entry (0 when none was made).
    int32_t CreateTextMarker(const TSimpleTextSelection* range, const CStr* name);
    // The range of a valid element that holds [from, to) but not only it, refuses a partial
    // edit and may go as a whole; false when none does.
    bool ProtectedElementAround(int32_t from, int32_t to, int32_t* start, int32_t* end);
    // A footnote anchored at the range: its own text (number, tab, paragraph end) goes into the
    // note area behind the text of the last footnote anchored before it. With paraStyle 0 the
    // footnote is entered in the footnote list and the anchor becomes its reference character
    // (answers its code); with bit 0x8000 only the texts are made. 0 when nothing was made.
    uint32_t InsertFootnote(const TTextRange& anchor, TTextElemRecord* element, bool undo,
                            int16_t paraStyle);
    // A footnote of another text (or of this one) that comes over with its reference, now at
    // the range: a footnote of this text there, whose note takes the other's note text. A range
    // in the note area takes none.
    void TransferFootnoteFrom(CWordContents* from, const TTextElemRecord& source,
                              const TTextRange& range);
    // The footnote (by its element code) shows the mark as its own instead of its number; an
    // empty mark gives it its number again. False when there is no such footnote.
    bool SetFootnoteMark(uint32_t code, const std::u16string& mark);
    // The footnote's own mark, or the text's marks string when the text shows its footnotes
    // with marks; empty when it shows its number.
    std::u16string FootnoteMarks(uint32_t code);
    // The property table's operations for the style properties of ranges, where none are
    // installed yet.
    static void InstallEditingWorkers();
    // The property over the range a value designates (the whole text without one); an empty
    // selection gives it to the typing style of its owner's insertion point.
    int32_t SetCharProperty(uint32_t tag, const TValue* value, bool relative,
                            const TValue* rangeValue, int32_t symbolFontMode);
    // The property of the range's character styles, as the sheet combines them, or in record
    // form the range's runs with their character styles.
    int32_t GetCharProperty(uint32_t tag, TValue* out, const TValue* rangeValue, bool recordForm);
    // The style indexes the runs of a range use, by kind: character styles (0x1474042),
    // paragraph styles of the paragraphs touched (0x1475042) or the run indexes of their
    // paragraph runs (0xFEB8AFBD), every run's own style (0x147F842). A new list unless one is
    // given; null without a range. Never throws.
    TStyleIndexList* StyleIndexesOfRange(const TTextRange* range, uint32_t kind, int32_t* firstRun,
                                         int32_t* lastRun, TStyleIndexList* list = nullptr);
    TStyleIndexList* StyleIndexesOfValue(const TValue* value, uint32_t kind, int32_t* firstRun,
                                         int32_t* lastRun, TStyleIndexList* list = nullptr);
    // The style's value of the tag plus the increment (a new value), or null.
    TValue* StylePropertyWithDelta(int32_t index, uint32_t tag, const TValue* delta);
    // Moves the end over a line or paragraph end that follows it, and over the end mark from
    // the end of the body; answers whether it moved.
    bool ExtendOverParagraphEnd(int32_t from, int32_t* to);
    // Whether the property's value gives a symbol font (its name into *fontName) under which a
    // character of [from, to) would be mapped.
    bool SymbolFontMappingNeeded(uint32_t tag, const TValue* value, int32_t from, int32_t to,
                                 CStr* fontName);
    // Whether the mapper maps a character of [from, to) that has a Roman form.
    bool IsMappingForSymbolFontNeeded(TPX::IUCS2Mapper* mapper, int32_t from, int32_t to);
    // Maps the characters of [from, to) through the older mapping of the run's symbol font,
    // each replacement recorded in the undo step; answers whether any changed.
    bool MapSymbolFontCharacters(int32_t run, int32_t from, int32_t to);
    // Installs the symbol-font services of character changes and of text selections.
    static void InstallSymbolFontMapping();
    // A calculated-text list of the text (made when create is true and the text can); null
    // while the text has none of that kind.
    virtual ITextElementList* ElementList(int32_t kind, bool create);
    // The list an element code's high byte names (1 formulas, 2 floating objects, 3
    // footnotes, 5 editions, 7 chapters, 9 text markers, 11 hyperlinks), when the text has it.
    ITextElementList* ElementListOfCode(int32_t code);
    // The list kind an element code's high byte names, or -1 for kinds without a list.
    static int32_t ListKindOfCode(uint32_t code);
    // The footnotes from the first removed one on: the footnote reflows' numbering follows a
    // removal that took the count from countBefore to countAfter.
    void RenumberFootnotes(int32_t firstRemoved, int32_t countBefore, int32_t countAfter);
    // The footnote reflows' numbering follows `added` footnotes that came in with the range
    // (by Undo, Redo, a paste or a copy).
    void RenumberAddedFootnotes(const TTextRange& placed, int32_t added);
    // The renumbering both share: notes collected at the end lay out again as a whole; else
    // `shift` moves the number window of each container in a chain (answering whether it did),
    // and the views are drawn anew once when one moved. Used only where it is defined.
    template <typename TShift>
    void RenumberFootnoteWindows(TShift&& shift);

    // The reflows that lay the text out, under 1-based indexes; the text owns them.
    int32_t AddReflow(CTextReflow* reflow);
    CTextReflow* ReflowAt(int32_t index) const;
    int32_t ReflowCount() const;
    bool InvalidateReflows(const TTextRange* range, uint16_t flags) override;
    // The footnote area at the foot of the chain's container lays out again the part of the
    // range that lies in it.
    void InvalidateFootnoteArea(CTextReflow* head, const TTextRange* range, uint16_t flags);
    // The note area starts where the body ends: text put in at the body's end (typing there,
    // or Undo bringing back a deleted body) goes into the body, never into the notes.
    void KeepNoteAreaBehindBody();
    // Whether a footnote's reference may stand at the text position: anywhere in the body, up
    // to its end, but not in the note area.
    bool TakesFootnoteAtPosition(int32_t at) const;
    // Whether a footnote may be made over the range: it starts and ends in the body, so that
    // its reference goes into none of the notes.
    bool TakesFootnoteOver(const TTextRange& range) const;
    // Whether the range lies in the note area behind the body's end, where no reference
    // stands.
    bool InNoteAreaOnly(const TTextRange& range) const;

    // ITextFlow: the pipelines of the text's container slots. The reflow of an element is the
    // chain head that names the slot and the element.
    CTextReflow* ReflowOfElement(int32_t slot, int16_t element) override;
    int16_t NextPipeElement(int32_t slot, int16_t element) override;
    int16_t PreviousPipeElement(int32_t slot, int16_t element) override;
    bool PipeElementValid(int32_t slot, int16_t element) override;
    bool ContainerExtent(int32_t slot, int16_t element, TPoint* extent, bool* flag) override;
    int16_t ColumnRuleStyle() override { return columnRuleStyle; }
    int16_t FirstPipeElement(int32_t slot) override;
    // A reflow for the element, kept in the text's reflow list.
    CTextReflow* NewPipelineReflow(int32_t slot, int16_t element) override;
    // The element names its reflow's entry of the reflow list, is marked filled while the text
    // reaches it, and asks the layout for more containers when the text runs out of them.
    void NoteElementReflow(int32_t slot, int16_t element, CTextReflow* reflow) override;
    void SetElementFilled(int32_t slot, int16_t element, bool filled) override;
    bool ExtendPipeline(int32_t slot, int16_t element) override;
    // Whether the layout is still asked for more containers for the text: a frame's request
    // waits to be handed on, or a chain's element given has no reflow of the text yet. (The
    // chain's own record of the requests it sent is not asked: a request the layout answered
    // by adding a page stays in it.)
    bool ExtensionOutstanding();
    // Whether an element of the chain in the slot has no reflow of the text yet.
    bool HasUntakenElement(int32_t slot);
    int16_t NextPipeIndex(int32_t slot, int16_t element, uint32_t code) override;
    int16_t ContainerUniqueId(int32_t slot, int16_t element) override;
    bool FootnoteReference(int32_t position, int32_t* number, std::u16string* symbols) override;
    Fixed SmallCapsScale(int32_t position) override;
    void InvalidateReflowViews(CTextReflow* reflow, const TRect* rect) override;
    // The paragraph style at the position gives its columns and its drop cap.
    bool ParagraphColumns(int32_t position, int32_t* count, Fixed* gutter) override;
    int32_t DropCapLines(int32_t position) override;
    int32_t DropCapCharacters(int32_t position) override;
    Fixed DropCapScale(int32_t position) override;
    const TRParaProp* ParagraphPropAt(int32_t position) override;
    Fixed LineSpacing(int32_t position, Fixed lineHeight) override;
    int32_t InlineObjectAt(int32_t position, Fixed* width, TPieceMetric* metric) override;
    // The document's setting of how links are shown (its default where the document has none
    // of its own).
    bool LinkSetting(uint32_t tag, bool* on, TDirectColor* colour) override;
    // The container of the reflow (the chain element's, for a text chain) is asked where the
    // band's lines may go; -1 when it gives no answer.
    int32_t BandSpans(CTextReflow* reflow, TTwoSides* band, TBandSpan* spans, int32_t most,
                      bool quarterTurn, bool* mayStayEmpty) override;

    // The calculated-text lists, each made for the text on the first request with create;
    // null before. They live as long as the text.
    CFloatingObjects* FloatingObjects(bool create);
    CFootnotes* Footnotes(bool create);
    CChapters* Chapters(bool create);
    CFormulas* Formulas(bool create);
    CWordEditions* Editions(bool create);
    CTextMarkersList* TextMarkers(bool create);
    CHyperLinks* HyperLinks(bool create);
    CWordRefAdmin* RefAdmin(bool create);
    // The component placed at a floating object: the valid element that starts at `position`
    // and has a tenant gives its component's token (from the tenant's address) and, when
    // asked, its record. False when no element starts there or its component is gone.
    bool FloatingComponentAt(int32_t position, TToken* token, TTextElemRecord* record);
    // Places the component whose container slot is `slot` into the text at the position (a
    // token of the text): the position's text becomes one anchor character with a new
    // floating object whose tenant is the component; the tenant's address goes into
    // `tenantAddress`. A position whose part names a floating object that is already placed
    // (busy) uses that element again; one that is not gives its anchor to a new element. A new
    // element takes the component's size (at most 256 points on the larger side, unless
    // gKeepPlacedSize was set), and every placed element takes the document's default line and
    // fill styles and the inset of its line. Answers 0, kStatusContainsItself for a component
    // that holds the text, kStatusNoTextPlace when the position names no range.
    int32_t PlaceTenant(const TValue* position, const TAddress& slot, TAddress* tenantAddress);
    // The extent of a tenant's container: its floating object's size; the text itself (an
    // address without part) has 640 x 480 points. 0x8007D048 for an address of no tenant.
    int32_t TenantExtent(const TAddress* address, TPoint* extent);
    // A tenant asks for a new extent of its container (a size, or a rectangle whose size
    // counts): its floating object takes that size inside its inset and its paragraphs make
    // room. Answers what the object's size property answers, 0x1451828 for an address of no
    // tenant, kStatusBadParameter for an extent that is no size or has no area.
    int32_t ChangeTenantExtent(const TAddress* address, const TValue* extent);
    // The text itself, or a component placed in it (or in one of those, and so on).
    bool SearchInTenantTree(CMivoComponent* other) override;
    // A string given for a token that names a range of this text takes the range's place
    // (search and replace); every other set-data is the component's.
    int32_t SetData(TMessage* message, const TValue* target, const TValue* value) override;
    // The list that holds an element code, chosen by its high byte, never made; null for
    // kinds a plain text does not hold (4, 6, 8, 10 and above 11).
    virtual CCalculatedText* AnyTenants(uint32_t code);
    // The number of footnotes.
    int32_t FootnoteCount() override;
    // The positions of the own text of footnote `number` (from 1); false for none.
    bool FootnoteTextRange(int32_t number, int32_t* start, int32_t* end) override;
    bool FootnoteTextAround(int32_t position, int32_t* start, int32_t* end) override;
    // The last valid footnote whose anchor starts before the pointer's position.
    bool LastFootnoteBefore(int32_t pointer, TTextElemRecord* out);
    // The footnote whose own text the number character at the position opens, or 0.
    int32_t FootnoteOpenedAt(int32_t position);
    // The index of the n-th footnote inside the range (its record in `out`), or 0.
    int32_t FootnoteInRange(int32_t n, const TTextRange* range, TTextElemRecord* out);
    // i + 1 when footnote i + 1 exists (i at least 1), else 0.
    int32_t NextFootnoteIndex(int32_t i);
    // Half the width of the footnote separator line (16.16), cached until SeparatorChanged.
    int32_t HalfSeparatorWidth() override;
    Fixed SeparatorLengthFactor() override { return ruleLengthFactor; }
    int16_t SeparatorRuleStyle() override { return footnoteRuleStyle; }
    void SeparatorChanged(bool force);
    // ITextElementOwner: an element's characters go through ReplaceText.
    void DeleteElementText(const TTextRange& range) override;
    int32_t ReplaceElementText(const TTextRange& range, CStyle* style, const char16_t* chars,
                               int32_t count, uint16_t flags) override {
        return ReplaceText(&range, style, chars, count, flags);
    }

    // ---- typing undo ----
    // The record that a change of the kind goes into: the last record of the undo behaviour
    // when it is a typing record of this text that may be continued, else a new one added
    // to the undo behaviour; the range's text is kept when given. Null while no undo is
    // recorded. Continuing is refused once after kTextFlagNoUndoMerge.
    CUndoWord* BeginTypingUndo(uint32_t kind, bool continueRecord,
                               const TTextRange* range) override;
    // ITypingText
    int32_t TypingPreflight(const TTextRange& range) override { return PastePreflight(&range); }
    CCalculatedText* TenantsOf(uint32_t code) override { return AnyTenants(code); }
    CObject* NewScrapText() override;
    void CopyTextFrom(const TTextRange& range, CObject* source,
                      const TTextRange& sourceRange) override;
    // A piece clone into a place the clone's text made for it (the block's result, element
    // and clone element): the piece's characters with their character styles, markers and
    // hyperlinks replace the place's text. Every other clone is the component's.
    CObject* Clone(TClonePB* pb) override;
    // Copies the piece the element names into the place the other element names in `into`.
    // A piece cloned on its own: a new text of the destination document holding it.
    CObject* CopyPieceIntoNewText(TClonePB* pb);
    void CopyPieceInto(const TValue* element, CWordContents* into, const TValue* intoElement);
    void TransposeChars(const TTextRange& range) override;
    int32_t ParaStyleStartingAt(int32_t pointer) override;
    void SetParaStyleAt(int32_t pointer, int32_t paraStyle) override;
    void UseParaStyle(int32_t paraStyle, bool use) override;
    void BreakTypingUndo() override { textFlags |= kTextFlagNoUndoMerge; }
    int32_t DeleteTyped(const TTextRange& range, bool forward) override;
    int32_t TransposeTyped(const TTextRange& range) override;
    void RemoveWhiteSpaceAfter(int32_t pointer) override;
    bool ApplyNextParaStyle(int32_t pointer) override;
    bool ClearOwnBreakBefore(int32_t pointer) override;
    bool FootnoteJumpTarget(const TTextRange& range, TTextRange* target) override;
    void CharBitsChanged(const TTextRange& range) override;
    void RangeValueOf(const TTextRange& range, TValue* out) override;
    void SelectionValueOf(const TTextRange* range, CObject* owner, uint16_t kind,
                          TValue* out) override;
    int32_t SetRangeProperty(uint32_t tag, const TValue* value, const TValue* range,
                             int32_t symbolFontMode) override {
        return SetPropertyForRange(tag, value, range, false, symbolFontMode);
    }
    // ITextEditionOwner
    void EditionSelectionValue(const TTextRange& range, TValue* out) override {
        SelectionValueOf(&range, nullptr, 0, out);
    }
    bool KeepsUndoneText() const override { return (textFlags & kTextFlagUndoStore) != 0; }
    // ITextMarkerOwner
    CUDict* CalcPropertyDict(bool create) override;
    void DropCalcPropertyDict() override;
    void AddElementName(const CStr& name, uint32_t code) override;
    int32_t ReferenceCount() override;
    bool ReferenceAt(int32_t index, uint32_t* marker, uint32_t* key) override;
    void RemoveDocumentName(const CStr&) override {}
    // The paragraph style in effect at the position, or null.
    CParaStyle* ParagraphStyleAt(int32_t position);
    CINDEXList* IndexList(bool create) override;
    uint32_t CreateINDEXEntry(const TTextRange& range, int32_t first, int32_t second) override;
    CCalculatedText* MarkersList(bool create) override;
    void NotifyReferences(uint32_t code) override;

    // The text's views, not counted: one view, or a list of them.
    void AddView(CView* view);
    bool RemoveView(CView* view);
    // The views, through a filter when given; null without views.
    TViewsIterator* NewViewsIterator(bool (*filter)(CObject* view, uint32_t parameter) = nullptr,
                                     uint32_t parameter = 0);
    TIterator* GetViewsIterator(const TValue* filter, uint32_t selector) override;
    void InvalidateVisibleViews();
    // The text's own window content; an open text refuses with kStatusNotOpenable.
    IVLUnknown* OpenContent(const TGUID& iid);

    // Tells observers and views that a range changed. The views are not built yet: the text
    // keeps the count and the positions of the last range told.
    virtual void BroadcastChangeNotification(const TTextRange& range, bool flag);
    int32_t ChangeBroadcasts() const { return changeBroadcasts; }
    int32_t LastChangeStart() const { return lastChangeStart; }
    int32_t LastChangeEnd() const { return lastChangeEnd; }
    // A page's copy of a master page's text: the master text's change count it was copied at,
    // -1 when not known (a copy read from a file, or no copy).
    int32_t CopiedAtChange() const { return copiedAtChange; }
    void SetCopiedAtChange(int32_t count) { copiedAtChange = count; }

    // Selection values. A new value takes over the two pointers of the range, puts them in
    // order and lets text put in at either edge stay outside (flags 0x8 and 0x10: no text).
    TValue* NewSelectionValue(const TTextRange* range, CObject* owner, uint16_t flags,
                              TValue* into);
    TValue* SelectionValue(const TTextRange* range, CObject* owner, uint16_t flags);
    // From a range record: second to first when it is backwards.
    TValue* RangeValue(const TTextRangeInfo* range, TValue* into, uint16_t flags);
    // The form with the element code of a part of a multi-part text (part 0: the plain one).
    TValue* ElementSelectionValue(int32_t part, const TTextRange* range);
    // A range by character positions alone (no text pointers): flag 0x1 marks the end, 0x2 an
    // insertion point.
    static TValue* PositionRangeValue(int32_t start, int32_t end, uint16_t flag);
    static bool IsSelectionValueWith(const TValue* value, uint16_t mask);
    // An address part that is not an element code.
    static bool IsPlainAddressPart(const TValue* value);
    static int32_t ElementCodeOf(const TValue* value);
    // Puts a range record's start first, with its sides, turning its backwards flag.
    void OrderSelection(TTextRangeInfo* range);
    // Resolves a value that designates text of this text. With `out` it receives new
    // pointers (start gravity 0, end 0x40) the caller frees; a value naming no text then
    // throws kStatusNoTextRange (0x8007D048).
    bool ValueToTextRange(const TValue* value, TTextRangeInfo* out, bool wholeTextIfNone,
                          bool includeElementEnd);
    bool HasTextRange(const TValue* value) {
        return ValueToTextRange(value, nullptr, false, false);
    }
    // Characters, words or paragraphs at the start and at the end of a range; the fixed
    // kinds while the text is a transfer copy or an undo store.
    void SelectionKinds(const TTextRange* range, uint32_t* startKind, uint32_t* endKind);

    int32_t RuleLengthFactor() const { return ruleLengthFactor; }
    int32_t RuleWidthFactor() const { return ruleWidthFactor; }
    uint16_t ReflowOptions() const { return reflowOptions; }
    int16_t FootnoteRuleStyle() const { return footnoteRuleStyle; }
    int16_t ModuleStringIndex() const { return moduleStringIndex; }
    int32_t NoteAreaAnchor() const { return noteAreaAnchor; }
    TTextRange NoteArea() const { return {noteArea.start, noteArea.end, 0}; }
    uint32_t FixedStartKind() const { return fixedStartKind; }
    uint32_t FixedEndKind() const { return fixedEndKind; }
    void SetFixedKinds(uint32_t start, uint32_t end) {
        fixedStartKind = start;
        fixedEndKind = end;
    }
    void SetRuleFactors(int32_t length, int32_t width) {
        ruleLengthFactor = length;
        ruleWidthFactor = width;
        halfSeparatorWidth = -1;
    }
    void SetModuleStringIndex(int16_t index) { moduleStringIndex = index; }
    // The separator's line style; its half width stays cached until SeparatorChanged.
    void SetFootnoteRuleStyle(int16_t index) { footnoteRuleStyle = index; }
    // The line style of the guides between columns (0: none).
    void SetColumnRuleStyle(int16_t index) { columnRuleStyle = index; }
    // Gives the text its print behaviour once; none for a clipboard copy or a text of the
    // clipboard document.
    void AttachPrintHandler();
    // The word module document of the text's document, made when missing; cached.
    CWordModuleDocument* WordModuleDocument();
    // Long insertions in pieces set this; WaitWhileBusy lets other threads run meanwhile.
    bool Busy() const { return busy; }
    void SetBusy(bool on) { busy = on; }
    void WaitWhileBusy();
    // Reading checks the storage; once the cluster is in, the runs are validated, the blocks
    // repaired and (once per text) the words marked.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    // ITextContents
    uint32_t TextFlags() const override { return textFlags; }
    void SetTextFlags(uint32_t bits, uint32_t mask) override {
        textFlags = (textFlags & ~mask) | (bits & mask);
    }
    CTextBlockList* TextBlocks() const override { return textBlocks; }
    CStyleRunsList* StyleRuns() const override { return styleRuns; }
    CTextStyles* TextStyles() const override { return textStyles; }
    int32_t EndOfTextTP() const override;
    TTextRange BodyRange() const override;
    TTextRange WholeRange() const override;
    bool HasFootnotes() const override;
    void AddHeldPointers(std::vector<int32_t>* into) const override;
    // The character style a formula's result is written in: the one at the start of the
    // formula's range (null for none). `from`, `to`: the range's positions in order.
    CCharStyle* FormulaResultStyle(const TTextElemRecord& formula, int32_t* from, int32_t* to);
    int32_t CurrentRangeEndTP() const override;
    void OrderRange(TTextRange* range) override;
    void TextLengthChanged() override;

    // The store part of cloning the contents: copies of the source's blocks, pointers and
    // style runs (clone kind 0 or 3 of `pb`) with the source's own range, for these contents,
    // which have no store yet.
    void CloneTextStoreFrom(CWordContents* source, const TClonePB& pb);
    // The whole store of a copy: these contents' own store (a new one, holding nothing) goes,
    // and they take copies of the source's blocks, pointers, style runs, note area and element
    // lists (footnotes, floating objects, chapters, editions, markers, formulas, hyperlinks),
    // the lists' elements on the same pointers.
    void CloneWholeStoreFrom(CWordContents* source, const TClonePB& pb);

    // An edit session restricts the text to a range until it is closed.
    void OpenEditSession(int32_t endPointer);
    void CloseEditSession();
    int32_t EditSessionEnd() const { return editSessionEnd; }
    // A request that the views hear of the next change of the text's length.
    void RequestLengthChange() { lengthChangePending = true; }
    bool LengthChangePending() const { return lengthChangePending; }
    // Served when a replacement changed the length while a request was pending.
    virtual void UpdateContainerViews();

    // The text's calculation interface, made on the first request; the text owns it.
    CObject* CalcInterface();

    // ---- properties ----
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* param, bool recordForm) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* param) override;
    // The settings of the text as a whole; kStatusRefused for tags it does not answer.
    int32_t GetWholeTextProperty(uint32_t tag, TValue* out, const TValue* param, bool recordForm);
    // Counts of ranges, one answer for each range of the parameter.
    int32_t GetRangeProperty(uint32_t tag, TValue* out, const TValue* param);
    // The floating objects and the hyperlinks of the range in `param` answer or take the
    // request; `taken` tells whether one of them did (the status is then the answer).
    int32_t GetElementProperty(uint32_t tag, TValue* out, const TValue* param, bool recordForm,
                               bool* taken);
    int32_t SetElementProperty(uint32_t tag, const TValue* value, const TValue* param, bool* taken);
    // The style properties of the range in `param`, and the tags that put components,
    // formulas or chapter names into it or reveal it; `taken` as above.
    int32_t GetStyleProperty(uint32_t tag, TValue* out, const TValue* param, bool recordForm,
                             bool* taken);
    int32_t SetStyleProperty(uint32_t tag, const TValue* value, const TValue* param, bool relative,
                             int32_t symbolFontMode, bool* taken);
    // A setting of the text or of a range (relative: the value is an increment).
    int32_t SetPropertyForRange(uint32_t tag, const TValue* value, const TValue* param,
                                bool relative, int32_t symbolFontMode);
    // The stored list separator (a comma) for the application's, or back for storage.
    static std::u16string SwapListSeparator(const std::u16string& text, bool forStorage);
    // The body range holds no character.
    bool BodyIsEmpty() const;
    // The views are made again for a new text direction.
    void RebuildViewsForDirection();

    // ---- property workers ----
    // The style-change message (0x1451054, kind in 0x3B017); answers 0.
    static void RegisterStyleChangeMessage();
    // A style list of the kind changed: the runs whose style (for paragraph styles the
    // paragraph style in effect) changed since the text last looked are laid out again, and
    // the text takes the document's seed. Answers the number of runs laid out again.
    int32_t HandleStyleChange(uint32_t kind);
    // After a character property changed over the characters from..to: the formulas there
    // that show values formatted by it recalculate (a paragraph style: those of the whole
    // paragraphs).
    void RecalcFormulasForProperty(uint32_t tag, int32_t from, int32_t to);
    // Re-encodes the main text through the older character mappings of `kind` of its
    // character styles, run by run (documents of an older format).
    void ConvertVersion5Mapping(int32_t kind);
    // The laid-out lines from the range's start to its end in the slot's reflows: at least 1;
    // -1 without a reflow; a failure answers the count so far negated (-1 for none). Never
    // throws.
    int32_t CountLines(const TTextRange& range, int32_t slot);
    // Puts a component (a token of one, or a value a new one is made from) into the text over
    // the range: 0x81454868 when the component holds the text itself, 0x8003C038 for a token
    // that names no component of the document; 0x3C028 once placed.
    int32_t PlaceComponent(const TValue* range, const TValue* component, bool isToken, bool noUndo);
    // Replaces the range by a chapter number of the format (its name), with typing undo when
    // asked: the format's text stands there until the renumbering writes the number. A format
    // without a level changes nothing; kStatusInsertionRefused where a paste is refused.
    int32_t InsertChapter(const TValue* range, const TValue* name, bool undo, CStyle* style);
    // Replaces the range by one space (in the style; null: the style at the range) with a
    // formula element over it, and has the formula service compile the formula (a source
    // text, or an address value) into it: 0x8003B018 without the service, 0x815E0828 when the
    // range may not be replaced. An element the service attached no formula to goes again.
    int32_t InsertFormula(uint32_t tag, const TValue* range, const TValue* formula, bool undo,
                          CStyle* style);
    // Installs the property workers in the text's property table.
    static void InstallPropertyWorkers();

    // ---- data put into the text ----
    static void RegisterTransferMessages();
    // The import message (0x7D014): a text access given as its data goes into the target's
    // range (the whole body without one); any other data passes on (0x3B018).
    int32_t ImportTextAccess(TMessage* message);
    // The put-data message (0x7D1A4): its elements read into a PutData call.
    int32_t PutDataMsg(TMessage* message);
    // Puts the data of the type into the target token's range (the end of the body without
    // one): 0x815E0828 for a piece refused there or a text-access source that cannot be had,
    // 0x81454868 for a component that holds the text; a move within the text (mode 3) is one
    // drag-and-drop undo step.
    int32_t PutData(TToken* target, const TValue* data, uint32_t type,
                    const TPutDataOptions& options);
    // 0x815E0828 when the value's range of this text holds the token's place, the place
    // reaches from the body into a note (with a beep), or the text's elements refuse a paste
    // there; else 0.
    int32_t CanPasteInto(const TToken* token, const TValue* value);
    // Whether what is put over the range would reach from the body into a note, or lie behind
    // the notes, where typing is refused: then it beeps as a typed key does there, and the
    // caller changes nothing.
    bool BeepWhereInsertIsRefused(const TTextRange& range);
    // The page-reference formula text of a token naming a part of a component by number.
    static bool PageReferenceText(const TValue* data, CStr* formula);
    void HideSelectionHilites();
    void ShowSelectionHilites();
    // Every view of the text drops the line heights it measured: the layout they came from
    // may differ now.
    void FlushViewLineCaches();
    // Every view of the text hears that the text up to `end` is laid out again (-1: all of it).
    void TellViewsOfInvalidation(int32_t end);
    // ---- editions of the text ----
    static void RegisterEditionMessages();
    // The make-address message of a section (0x1452034): an edition element over the
    // position for a subscriber (kind 0x1452037) or a publisher (0x1452047), numbered with
    // the section; its code goes into the address with this text as object. 0x815E0878 or
    // 0x815E0858 when the range may not take one, 0x81452018 for another kind, 0x815E0828
    // when the element cannot be made.
    int32_t NewEditionElement(const TValue* position, uint32_t kind, int32_t section,
                              TAddress* out);
    // The free-address message (0x1452014): the element of the code goes (0x3B018 for a code
    // that names no list of the text; 0 and nothing happens for an element that is gone).
    int32_t DeleteElementOfAddress(uint32_t code);
    // After a put that asked to subscribe: the message's edition becomes a subscriber
    // section of the document at the target; its number, 0 without an edition or a section
    // list.
    int32_t SubscribeEdition(const TToken* target, TMessage* message);
    // ---- reveal, hit tests and mouse tracking ----
    // Message 0x7D134: the range of the target is shown in a view of the text and selected
    // there; a text that no view shows is asked to open one first. 0x8007D048 without a range.
    int32_t RevealAndSelect(TMessage* message);
    // The text selection list of the view's context target (throws 0x80041018 without one):
    // the one it has for this text (told that it will change), else a new one with a caret at
    // the record's position when given.
    CTextSelList* MakeSelection(CView* view, const TTextSelection* at);
    // The range of the one part of this text that the view edits, when the view shows a part
    // of a text that keeps several (a chart's title among its other texts): a selection made
    // there stays inside it. False for a view of the whole text.
    virtual bool PartRangeOfView(CView* view, TSimpleTextSelection* out);
    // The range of the unit (a mouse-selection tag of any mode) at the point of the word view;
    // a character unit gives the position itself with `caret`, else one character. The range
    // holds new pointers. 0x8007D048 when the view shows no reflow of this text.
    int32_t HitTestRange(const TPoint& point, TTextRange* range, CView* view, uint32_t unit,
                         bool caret);
    // Follows the mouse from the point in the view, selecting by the unit and mode the
    // modifiers and click count choose; moving into another view of this text tracks there.
    // Answers the view tracked last. `steps` stands in for the mouse (null: the mouse).
    CView* TrackSelection(CTextSelList* selection, const TPoint& point, uint8_t modifiers,
                          CView* view, uint8_t clicks, uint16_t options,
                          ISelectionTrackSteps* steps = nullptr);
    // The mouse-selection tag the modifiers and click count choose (a new selection by
    // characters when the table has none).
    static uint32_t MouseSelectionMode(uint8_t modifiers, uint8_t clicks);
    // Follows the calculated-text element clicked in: a hyperlink's address goes to the
    // desktop launcher. The small text answers the same click through this once it is a text
    // of its own kind.
    int32_t HandleCalculatedTextClick(uint32_t code);
    // The hyperlink under the range's start, or 0.
    uint32_t HyperlinkAt(const TTextRange& range);
    // The end of a click: a caret in a hyperlink follows it unless the options say not to.
    int32_t FinishClick(const TTextRange& range, uint16_t options);

    // ---- references ----
    // String 9 of the word texts' strings with the marker's start and end positions (a new
    // string unless one is given); an empty string (or null) for no valid marker.
    virtual CStr* TextMarkerRangeText(uint32_t marker, CStr* string);
    // While the range is drawn onto an output with a flatten state: each named marker inside
    // it (or starting in it) is noted with the output's page in the "PageRefList".
    void CollectPageReferences(const TTextRange& drawn, IVLUnknown* focus);
    // Reports the pages of the index entries (mode 0) or the headings (mode 1) to the
    // callback; 0x8003B028 for an undo store or another mode; without a page owner 0 at once.
    virtual int32_t GetPagesXREF(CObject* pageOwner, TPagesCallback callback, void* userData);
    // The record of the heading that lies in [from, to): its first characters and their runs
    // (see TPagesXREFContext); emptied first. Nothing for a null record.
    void HeadingContents(int32_t from, int32_t to, TRecord* out);
    bool PagesOfRange(const TTextRange& range, TPages* pages, CObject* pageOwner);
    // A token of the text (or its part value) or of its index-entry list, resolved to new
    // pointers; 0x8007D048 for other objects and markers without a range.
    void RangeOfToken(const TValue* value, TTextRangeInfo* out, bool wholeTextIfNone,
                      bool includeElementEnd);
    // A hyperlink over the range in place of those that overlap it; its element code.
    uint32_t NewHyperlinkElement(const TTextRange& range);

    // ---- token requests ----
    // Elements (characters, words, paragraphs, insertion points) by index, by the span
    // between two tokens and relative to a range; counts; the piece a property of a range
    // names; insertion positions; the container of a part; the description of a range.
    // Failures throw 0x8007D038, 0x8007D048 or 0x8007D058; the rest goes to the component.
    int32_t TokenAccessor(int32_t request, void* params) override;
    // The elements of one range for an element or count request (the count goes into the
    // request); a new value, or null.
    TValue* ResolveElements(int32_t request, void* params, const TTextRangeInfo& range,
                            int32_t baseCode);
    // From the earlier start to the later end of the two tokens of a list (new pointers);
    // 0x8007D038 unless both name ranges of this text.
    void RangeFromTokenPair(const TSimpleValue* pair, TTextRangeInfo* out);
    // The words of [from, to) as a list of selection values; null on failure.
    TValue* WordsOfRange(int32_t from, int32_t to, int32_t baseCode);

    // ---- the select message ----
    // The select message (0x7D134) of a token naming a range of this text: the range becomes
    // the single record of the sender's selection of this text, else of the text's selection
    // that got its target last (nothing without one). Any other token passes to the base.
    static void RegisterSelectMessage();
    int32_t SelectRangeMsg(TMessage* message);
    CTextSelList* SelectionToSelectIn(CObject* sender);
    // The delete message (0x7D064) of a token naming this text: each range of its part goes
    // (a typing undo step unless element 0x7D1D7 asks for none) and the selection it was made
    // in names its moved ranges anew; a token without a part deletes the whole component. Other
    // tokens pass to the base.
    int32_t DeleteRangeMsg(TMessage* message);
    // The make-a-footnote message (0x15E09C4) of a token naming a range of this text before its
    // note area: a footnote anchored there, a typing undo step unless element 0x7D247 asks for
    // none; the sending selection's caret then goes into the note. Its query tells whether the
    // sender's single record may take one.
    int32_t MakeFootnoteMsg(TMessage* message);
    // The walk of the text services through the text (message 0x1488014): a new
    // TWordSaRIterator for the asking handler's kind, over the scope, start and end tokens.
    static void RegisterSearchIteratorMessage();

    // The context that editing a selection uses: the own text of the footnote whose text,
    // widened by a character on each side, holds a selection behind the body; else the body.
    // `out` receives new pointers (gravity 0) the caller frees.
    virtual void SmartContext(TSimpleTextSelection* out, const TSimpleTextSelection* selection);
    TIterator* MakeSearchIterator(uint32_t kind, uint16_t options, const TToken* scope,
                                  const TToken* from, const TToken* to);

    // ---- reflows of the containers ----
    // The container messages of the class.
    static void RegisterReflowMessages();
    // The reflow a stored index names: none for 0, an index beyond the list or a discarded
    // reflow.
    CTextReflow* ReflowOfIndex(int32_t index);
    // Removes the reflow at the index; one still being set up is only marked discarded.
    void DeleteReflowAt(int32_t index);
    // Reading drops the reflows marked discarded.
    void DropDiscardedReflows();
    // The reflow of a slot that shows the text directly, by the index its data holds.
    int32_t SlotReflowIndex(int32_t slot);
    CTextReflow* SlotReflow(int32_t slot);
    // The slot whose address, or whose host's container, the address names; 0 for none.
    int32_t SlotOfAddress(const TAddress* address);
    // The reflow's chain laid out anew (its direction following the text's); every reflow of
    // every container the same way.
    void ResetReflowLayout(CTextReflow* reflow);
    void ResetAllReflows();
    // The open views of the containers' reflows hear of the reason (the reflow-options
    // property lays them out again); nothing without open views.
    void UpdateContainerViews(uint32_t reason);
    // The reflow that lays out the position in the slot (from the chain element on), limit
    // being the end of what is laid out; null without a slot.
    CTextReflow* ReflowAtPosition(int32_t position, bool atEnd, int32_t slot, int32_t limit,
                                  int16_t element) override;
    // The container messages.
    int32_t InstallInContainer(const TToken* container);
    int32_t PipelineChanged(const TAddress* address);
    void ContainerMoved(const TAddress* address);
    int32_t ContainerAreaChanged(int16_t element, const TAddress* address, const TRect* area,
                                 bool extentFlag = false);
    int32_t SubsetToToken(const TAddress* address, const std::vector<int16_t>& elements,
                          TToken* out);

    // ---- what the containers show ----
    // The messages of the text's containers: the range one shows, one going, a view of one.
    static void RegisterContainerMessages();
    // The range from the first character of the container's reflow (a chain element's) to its
    // last, cut to the body, as a selection value in the token: 0x8003B028 when the address
    // names no container or no reflow lays it out.
    int32_t ContainerRange(const TAddress* address, int16_t element, TToken* out);
    // The container (one element of a chain when `element` is not 0, or sent by the chain)
    // shows the text no more: its reflows go, the chain's others are rebuilt and the
    // selections in it hear of it; a whole container is de-installed. 0x8003B018 when the
    // address names no container.
    int32_t ContainerRemoved(const TAddress* address, int16_t element, bool fromChain);
    // A new view (the caller's reference) of the reflow the kind names: a container's own
    // (kViewsNotOpenWordViews; the chain element's), the text's first own-window reflow or a
    // new one (kViewsOpenWordViews), or the reflow of a slot, a new view slot for 0 (the
    // free and the temporary kinds). Without a rectangle 640 by 480 points. Null without a
    // reflow and for other kinds.
    CView* MakeReflowView(int32_t slot, int16_t element, uint32_t kind, const TRect* rect,
                          uint32_t flags);
    // A view slot of its own (no host, skipped by the page lookups) with a new own-window
    // reflow of the area's size, which is answered; the slot goes with ContainerRemoved.
    CTextReflow* AddViewSlotReflow(const TRect& area);
    // The containers that show the text, tokens of each chain element's container in place of
    // the chain, hidden ones skipped; with a filter whose part names a range, only those whose
    // reflows hold its start. Null without containers.
    TIterator* GetContainersIterator(const TToken* filter, TToken* single, int reserved) override;
    // A slot's data names its own reflow: the copy takes the head alone.
    void CopyContainerData(const TAddress& from, const TAddress& to, bool data) override;
    // Tells each text selection shown in the slot (0: every slot) that its selection changed.
    void NotifyTextSelections(int32_t slot);
    // Whether the reflow, a reflow stacked below or above it (those out of the chain left
    // out), starts at or before the position and ends after it.
    bool ReflowsHoldPosition(CTextReflow* reflow, int32_t position);
    // The filters of a search for the container that shows a text position (the text is the
    // user object, the position the user value): a container or chain element passes when its
    // reflows hold the position; of a chain, the first element that passes is chosen (0: none).
    static bool RangeShownFilter(int32_t slot, int16_t pipeIndex, const TPipeElement* element,
                                 CObject* text, uint32_t position);
    static int32_t RangePipeIndexFilter(int32_t slot, CObject* pipeline, CObject* text,
                                        uint32_t position);
    int32_t OpenViewCount() const { return openViewCount; }
    void SetOpenViewCount(int32_t count) { openViewCount = count; }
    int32_t LengthChangesServed() const { return lengthChangesServed; }

private:
    static CObject* Make(const RItem& item, TClassInstanceSize size);
    // The text selections shown in the slot (0: every slot), held, so that telling one may
    // change the list: the text's own selections, or with `amongObservers` those among the
    // text's observers.
    std::vector<TempRef<CTextSelList>> CollectTextSelections(int32_t slot, bool amongObservers);
    class TRangeHold;
    int32_t PutPiece(TToken* target, const TValue* data, const TPutDataOptions& options,
                     bool noUndo, TTextRangeInfo& range);
    int32_t PutTextAccess(TToken* target, const TValue* data, const TPutDataOptions& options,
                          bool noUndo, TTextRangeInfo& range);
    // A selection value over [from, to) with the element code and selection flags.
    TValue* SpanValue(int32_t from, int32_t to, int32_t baseCode, uint16_t flags);
    int32_t ElementRequest(int32_t request, void* params);
    int32_t InsertionPointRequest(TTokGetElementParams* p);
    int32_t PieceRequest(TTokPieceParams* p);
    int32_t InsertionPositionRequest(TTokPositionParams* p);
    int32_t ContainerRequest(TTokContainerParams* p);
    int32_t DescribeRequest(TTokDescribeParams* p);
    // The list of a TElementListKind, made when create is true.
    CCalculatedText* ListOfKind(int32_t kind, bool create);
    // The pipeline the slot holds and the element's record; false without either.
    bool PipeElementOf(int32_t slot, int16_t element, TPipeElement* record);
    // The pipeline the slot holds, when the installed calls can walk it.
    CObject* PipelineOfSlot(int32_t slot);
    // Element |n| of the chain in the slot shows the text no more: its data and its reflow go
    // and the chain's reflows are rebuilt; for n > 0 the selections in the slot hear of it
    // and the reflow that follows takes the container's extent again.
    void RemoveElementReflow(int32_t slot, int16_t element);
    // Whether the reflow's share may show the range (one not laid out may show any).
    bool ShowsRange(CTextReflow* reflow, const TTextRange* range);
    // A read text's list fields each hold a list of their kind for this text, or nothing.
    void CheckStoredLists();
    void ReleaseStyle(int32_t index);
    void UseStyle(int32_t index);
    // The named base of a character-style variant that differs from it in nothing (the
    // holder's use moved to it), else the index itself.
    int16_t PlainBaseOf(int16_t index);
    // Merges equal neighbours among the runs from the one before start to two behind end.
    void MergeRunsAround(int32_t startTP, int32_t endTP);
    void FreeReflowEntry(int32_t index, CTextReflow* reflow);
    int32_t SetFlagProperty(uint32_t tag, const TValue* value);
    // A setting of the whole text the user changed (its value before): one step of Edit > Undo.
    void RecordSettingUndo(uint32_t tag, bool before);
    // A property of the elements of a range the text changed for one of its tenants (the value
    // before, in record form, adopted): one step of Edit > Undo within the user's.
    void RecordElementUndo(uint32_t tag, TValue* range, TValue* before);
    // The record of the range's character-style (or paragraph-style) runs, each run's style
    // used by the record; and putting such a record back.
    int32_t RestoreRecordOf(uint32_t tag, const TValue* param, TValue* out);
    int32_t ReplayRestoreRecord(uint32_t tag, const TValue* value);
    // Puts back the values of a floating-object record (pairs of an object's address and its
    // value) on the frame parts it names.
    int32_t ReplayFloatingRecord(uint32_t tag, const TRecord* record, uint16_t partBits);
    int32_t CountInRange(uint32_t tag, const TTextRangeInfo& range);
    // Raises `largest` to the metric (line height above the base line, ascent or descent) of
    // the character style of each run in the range; false when no run lies in it.
    bool LargestRunMetric(uint32_t tag, const TTextRangeInfo& range, Fixed* largest);
    void InvalidateFootnoteElements();
    // The separator line a selection value names (flag 0x8 the column rule, 0x10 the footnote
    // rule), or null when it names none.
    int16_t* SeparatorRuleOf(const TValue* param);
    CDrawStyleList* DocumentDrawStyles() const;

    struct TStoredRange {
        int32_t start = 0;
        int32_t end = 0;
        uint8_t startByte = 0;
        uint8_t endByte = 0;
    };

    // Stored (in this order).
    uint32_t textFlags = kNewTextFlags;
    CIndexToObjectList reflows;           // owned; the chain heads
    TStoredRange bodyRange;               // start sticks left, end right
    int16_t columnRuleStyle = 0;          // line style between columns; 0 none
    int32_t noteAreaAnchor = 0;           // where the footnote area opens (sticks right)
    CStyleRunsList* styleRuns = nullptr;  // owned
    CTextBlockList* textBlocks = nullptr; // owned
    int16_t moduleStringIndex = 0;        // footnote marks string in the module's list; 0 none
    int16_t footnoteRuleStyle = 0;        // line style of the footnote separator; 0 none
    int32_t ruleLengthFactor = kDefaultRuleLengthFactor;
    int32_t ruleWidthFactor = kDefaultRuleWidthFactor;
    TStoredRange noteArea;           // footnote area behind the main text; 0, 0 while none
    CFootnotes* footnotes = nullptr; // owned, made on request
    CFloatingObjects* floatingObjects = nullptr; // owned, made on request
    CChapters* chapters = nullptr;               // owned, made on request
    CWordEditions* editions = nullptr;           // owned, made on request
    CTextMarkersList* textMarkers = nullptr;     // owned, made on request
    CFormulas* formulas = nullptr;               // owned, made on request
    uint32_t fixedStartKind = 0; // kinds every selection reports under kTextFlagFixedKinds
    uint32_t fixedEndKind = 0;
    uint16_t reflowOptions = kDefaultReflowOptions;
    CWordRefAdmin* refAdmin = nullptr; // owned, made on request
    CHyperLinks* hyperLinks = nullptr; // owned, made on request
    // Not stored.
    CObject* calcInterface = nullptr; // owned, made on request
    int32_t halfSeparatorWidth = -1;  // cache; -1 not computed
    bool busy = false;
    int32_t openViewCount = 0;
    CTextStyles* textStyles = nullptr; // not owned
    uint16_t styleChangeSeed = 0;
    CWordModuleDocument* moduleDocument = nullptr; // cache, not owned
    CObject* views = nullptr; // one view or (viewsIsList) a list of them, not counted
    bool viewsIsList = false;
    int32_t changeBroadcasts = 0;
    int32_t copiedAtChange = -1;
    int32_t lastChangeStart = 0;
    int32_t lastChangeEnd = 0;
    int32_t editSessionEnd = 0;
    bool lengthChangePending = false;
    int32_t lengthChangesServed = 0;
};
