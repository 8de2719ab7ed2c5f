// CSaR: the search and replace of the program, a traversal that walks the texts of its scope
// and stops at each piece that holds the search text. It keeps the search and replacement texts,
// the options and the formats a match must carry or a replacement gets, and hands them to every
// step of the walk in its search record; each text's own iterator does the finding and answers
// where the match lies. A match is shown by selecting it and replaced by sending the set-data
// message to the text that holds it. The application owns the one search object.
#pragma once

#include "components/kernel/traversal.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class IVLUnknown;
class TMessage;
class TRecord;

// The messages of search and replace (registered with the low four bits 0: each answers its
// message, kind 4, and its query, kind 0xC).
constexpr uint32_t kMsgSaRFind = 0x1496814;            // the next match from the current position
constexpr uint32_t kMsgSaRFindFromStart = 0x1496874;   // from the start of the scope
constexpr uint32_t kMsgSaRFindFromDialog = 0x1496854;  // the dialog's Find Next
constexpr uint32_t kMsgSaRDialogFromStart = 0x1496884; // the dialog's Find from the start
constexpr uint32_t kMsgSaRFindSelection = 0x1496894;   // the selected text, found again
constexpr uint32_t kMsgSaRReplace = 0x1496824;
constexpr uint32_t kMsgSaRReplaceAll = 0x1496864;
constexpr uint32_t kMsgSaRClearSearchFormats = 0x1496834;
constexpr uint32_t kMsgSaRClearReplaceFormats = 0x1496844;
// Opens the search dialog, or brings it to the front; it stays open beside the documents.
constexpr uint32_t kMsgSaROpenDialog = 0x14968C4;
// The dialog's buttons besides Find Next and Replace All: Replace (the match shown, then the
// next one found), the format windows of the text to find and of the replacement, and No
// Formats.
constexpr uint32_t kMsgSaRReplaceFromDialog = 0x14968F4;
constexpr uint32_t kMsgSaRFindFormatsFromDialog = 0x14968D4;
constexpr uint32_t kMsgSaRReplaceFormatsFromDialog = 0x14968E4;
constexpr uint32_t kMsgSaRNoFormatsFromDialog = 0x1496904;

// Properties of the search object.
constexpr uint32_t kPropSaRSearchText = 0x149681A;
constexpr uint32_t kPropSaRReplaceText = 0x149682A;
constexpr uint32_t kPropSaRMatchCase = 0x149683A;
constexpr uint32_t kPropSaRWholeWords = 0x149684A;
constexpr uint32_t kPropSaRBackwards = 0x149685A;
constexpr uint32_t kPropSaRExactCharacters = 0x149686A;
constexpr uint32_t kPropSaRSearchFormatsText = 0x149687A;
constexpr uint32_t kPropSaRReplaceFormatsText = 0x149688A;
constexpr uint32_t kPropSaRReplaceFieldActive = 0x149689A;
// The payload of a parameter value (type kTypeSaRFormats) that makes a property tag name an
// attribute of the search or the replacement formats.
constexpr uint32_t kTypeSaRFormats = 0x77800;
constexpr uint32_t kSaRSearchFormats = 0x1496817;
constexpr uint32_t kSaRReplaceFormats = 0x1496827;

// The search dialog's window template and the answers its template gives its buttons (Close is
// the cancel answer): besides the searching ones, the buttons that open the format windows of
// the search and of the replacement and the one that drops both formats.
constexpr uint32_t kSearchDialog = 0x145D257;
constexpr int32_t kSearchDialogFindNext = 1;
constexpr int32_t kSearchDialogClose = 2;
constexpr int32_t kSearchDialogReplace = 3;
constexpr int32_t kSearchDialogReplaceAll = 4;
constexpr int32_t kSearchDialogFindFormat = 5;
constexpr int32_t kSearchDialogReplaceFormat = 6;
constexpr int32_t kSearchDialogNoFormats = 7;

// The format windows of the search and of the replacement: a pop-up of the fonts, the size as a
// text, check boxes for bold, italic and underline (the record's booleans under their tags);
// OK (the default), Cancel and Clear, which empties the formats.
constexpr uint32_t kFindFormatDialog = 0x14968D7;
constexpr uint32_t kReplaceFormatDialog = 0x14968E7;
constexpr uint32_t kFormatFieldSize = 0x1496A47;
constexpr uint32_t kFormatFieldBold = 0x1496A17;
constexpr uint32_t kFormatFieldItalic = 0x1496A27;
constexpr uint32_t kFormatFieldUnderline = 0x1496A37;
constexpr int32_t kFormatDialogOK = 1;
constexpr int32_t kFormatDialogCancel = 2;
constexpr int32_t kFormatDialogClear = 3;
// The search dialog's own texts: the first entry of the format windows' font pop-up (any font,
// the font left as it is), a size that is no size, the name of an unnamed text's scope.
constexpr int16_t kStrListFormatDialog = 805;
constexpr int32_t kStrAnyFont = 1;
constexpr int32_t kStrUnchangedFont = 2;
constexpr int32_t kStrBadSize = 3;
// The scope of a text that has no name of its own.
constexpr int32_t kStrUnnamedText = 4;

// Status codes of search and replace.
constexpr int32_t kStatusSaRModal = static_cast<int32_t>(0x80066818);
constexpr int32_t kStatusSaRNoMatchShown = static_cast<int32_t>(0x81496818);
constexpr int32_t kStatusSaRNothingToFind = static_cast<int32_t>(0x81496828);
constexpr int32_t kStatusSaRNoSearchFormats = static_cast<int32_t>(0x81496838);
constexpr int32_t kStatusSaRNoReplaceFormats = static_cast<int32_t>(0x81496848);
constexpr int32_t kStatusSaRNotFound = static_cast<int32_t>(0x81496858);
constexpr int32_t kStatusSaRNoSelection = static_cast<int32_t>(0x80087818);

// The resources: the escape sequences of the texts (each string with the code of its
// character), the separator of a format description, and the cautions of a search that reached
// the end and of Replace All.
constexpr int16_t kStrListSearchEscapes = 3060;
constexpr int16_t kStrListStyleExplanation = 3021;
constexpr int32_t kStrFormatSeparator = 6;
constexpr int16_t kCautionListApplication = 3000;
constexpr int32_t kCautionSearchFromStart = 9;
constexpr int32_t kCautionReplaceAll = 10;

// The asking of a window with a record (the window layer installs it): the window of the
// template is shown for `owner`; its fields start from the record's elements of their tags and,
// unless it ends with the cancel answer, write into them. With choices, its pop-up offers them
// with *chosen (from 1) chosen and puts the user's choice there. With a formats tag (the
// search's or the replacement's formats) the window's target is those formats of `owner`, and
// its font controller edits their font. Answers how it ended.
struct TSearchDialogAsk {
    uint32_t templateId = 0;
    CObject* owner = nullptr;
    TRecord* record = nullptr;
    const std::vector<std::u16string>* choices = nullptr;
    int32_t* chosen = nullptr;
    uint32_t formatsTag = 0;
};
using TAskWithRecord = int32_t (*)(const TSearchDialogAsk& ask);
TAskWithRecord SetSearchDialogAsker(TAskWithRecord ask);

// The open search dialog as the window layer shows it (the window layer installs it). `read`
// puts what its fields hold into the record under the search object's property tags (the texts
// and the options) and the scope chosen into *scope (from 1; 0 when it offers none). `show`
// shows the search object's state, a record as CSaR::FillDialogRecord makes it: a change of a
// text (its tag) that text, any other change (0 or an option's tag) the options and the format
// descriptions, leaving the texts the user may be typing alone. `bind` makes the search
// object the window's main target. `scopes` offers the scopes by name in its "Search in"
// pop-up, the current one (from 1) chosen.
struct TSearchDialogFace {
    void (*read)(CObject* dialog, TRecord* record, int32_t* scope) = nullptr;
    void (*show)(CObject* dialog, TRecord* record, uint32_t changeTag) = nullptr;
    void (*bind)(CObject* dialog, CObject* target) = nullptr;
    void (*scopes)(CObject* dialog, const std::vector<std::u16string>* names,
                   int32_t current) = nullptr;
};
// Answers the face installed before (tests put it back).
const TSearchDialogFace* SetSearchDialogFace(const TSearchDialogFace* face);

class CSaR : public CTraversal {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CSaR(const CObject* owner);
    ~CSaR() override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    int32_t DoChangedNoti(TMessage* message, CObject* changed, uint32_t changeTag) override;
    // The document's selection, or, while it is away (the search dialog was in front), the one
    // last seen there or the match last shown.
    TToken SelectionToken() override;
    void GetStart(TToken* start, CObject** view) override;
    // What the document's selection object last said: whether it holds more than a caret.
    bool SelectionHasContents(const TToken& selection) override;

    // The text to look for, as the user gave it; its prepared form (escapes expanded) is what is
    // searched for. A new text resets the walk.
    void SetSearchText(const CStr& text);
    const CStr& SearchText() const { return searchText; }
    const CStr& SearchPrepared() const { return searchPrepared; }
    void SetReplaceText(const CStr& text);
    const CStr& ReplaceText() const { return replaceText; }
    const CStr& ReplacePrepared() const { return replacePrepared; }
    void SetSearchOptions(uint16_t options) { searchData.options = options; }
    uint16_t SearchOptions() const { return searchData.options; }
    // The next match in the direction: true with the match's position in *found (when given),
    // false when the scope holds no further match. The plain walk, without showing.
    bool FindNext(bool backwards, TToken* found);
    // The record that every step of the walk receives.
    TTraversalData& SearchData() { return searchData; }
    TRecord* SearchFormats() const { return searchFormats; }
    TRecord* ReplaceFormats() const { return replaceFormats; }
    // Takes the records (owned from now on; null drops them).
    void SetSearchFormats(TRecord* formats);
    void SetReplaceFormats(TRecord* formats);
    bool ShowingMatch() const { return showingMatch; }
    // Whether a search or a Replace All is walking the scope now.
    bool Walking() const { return walks > 0; }

    // One search: true at a match (shown when `show`). Empty search text without formats opens
    // the dialog and finds nothing; a miss from the start throws kStatusSaRNotFound, a miss
    // from elsewhere asks whether to go on from the start.
    bool Next(bool fromStart, bool show);
    // Replaces the current match; `token` receives the replacement's position.
    void Replace(bool once, TToken* token);
    // Replaces every match of the scope; answers how many.
    int32_t ReplaceAll();
    bool NothingToFind() const { return searchText.IsEmpty() && !searchFormats; }

    // The message handlers (a query answers without acting).
    int32_t FindMsg(TMessage* message);
    int32_t FindFromDialogMsg(TMessage* message);
    int32_t FindSelectionMsg(TMessage* message);
    int32_t ReplaceMsg(TMessage* message);
    int32_t ReplaceAllMsg(TMessage* message);
    int32_t ClearSearchFormats(TMessage* message);
    int32_t ClearReplaceFormats(TMessage* message);
    int32_t OpenDialogMsg(TMessage* message);
    int32_t ReplaceFromDialogMsg(TMessage* message);
    int32_t FormatsFromDialogMsg(TMessage* message);
    int32_t NoFormatsFromDialogMsg(TMessage* message);

    // Finds the open search dialog when none is known (observing it and becoming its main
    // target) and takes what its fields hold: run before every search and replacement.
    void BindDialog();
    // The open dialog this object knows, or null (also once it has closed).
    CObject* Dialog();
    // The texts, the options and the format descriptions, under their property tags.
    void FillDialogRecord(TRecord* record);
    // The format window of the search (or of the replacement): the formats change as the user
    // chose; false when the window was cancelled.
    bool AskFormats(bool replacement);

    // The scopes the dialog offers, by name, and the current one (from 1); the search object
    // keeps the list of scopes from the dialog's first showing on, and remembers the scopes
    // named so that the dialog's choice is read by the scope it named, not by its place.
    std::vector<std::u16string> ScopeNames(int32_t* current);
    // Searches the scope of that kind from now on (the document, the selection, ...); false when
    // it is not offered.
    bool ChooseScope(uint32_t kind);

    // What the format window shows of a format record, and the record its answers make of it
    // (null for none; the font chosen from `fonts`, entry 1 being none).
    static void FillFormatRecord(TRecord* formats, TRecord* fields);
    static TRecord* FormatsOfFields(TRecord* formats, TRecord* fields,
                                    const std::vector<TempRef<IVLUnknown>>& fonts, int32_t font);

    // One escape: the sequence and the character that stands for it.
    using TEscapes = std::vector<std::pair<std::u16string, char16_t>>;
    // The escapes of the resources (string list kStrListSearchEscapes); none without it.
    static TEscapes ResourceEscapes();
    // The text with every escape sequence replaced by its character, read from left to right:
    // at each place the sequence that starts first wins (on a tie the later entry), and a
    // character put in is never read again as part of a sequence.
    static CStr ExpandSearchEscapes(const CStr& text, const TEscapes& escapes);
    // A readable description of a format record ("" for none).
    static CStr DescribeFormats(TRecord* formats);

private:
    // Whether a modal window stands in front of the desktop.
    static bool UnderModalWindow();
    // Stores a text into `text` and its expansion into `prepared`; whether it changed.
    bool StoreText(const TValue* value, CStr* text, CStr* prepared);
    int32_t SetOption(uint16_t bit, const TValue* value, uint32_t tag);
    int32_t FormatProperty(TRecord** formats, uint32_t tag, TValue* out, const TValue* value,
                           bool set);
    // Stops hearing the document's selection while a search changes it, and hears it again
    // (after the notices the search caused) when there is a reason to.
    void PauseWatching();
    void WatchSelectionAgain();
    // The shown match no longer is a reason to follow the selection.
    void StopShowingMatch();
    // The dialog's fields and options into the object.
    void TakeDialogRecord(TRecord* record);
    // A change of the object: its observers hear it, and the open dialog shows it.
    void NoteChange(uint32_t tag);
    void ForgetDialog();
    // The scopes list brought up to date (made on first use).
    void RefreshScopes();
    // The open dialog's "Search in" pop-up offers the scopes as they are now (only when they
    // or the current one changed).
    void ShowDialogScopes();
    // The scope the dialog's choice `choice` (from 1) named, as it is now offered; 0 for none.
    int32_t OfferedIndexOfChoice(int32_t choice) const;

    CStr searchText;
    CStr searchPrepared; // what is searched for
    CStr replaceText;
    CStr replacePrepared; // what is put in
    TTraversalData searchData;
    TRecord* searchFormats = nullptr;  // owned
    TRecord* replaceFormats = nullptr; // owned
    TToken lastSelection;
    CObject* scopes = nullptr; // the scopes list, one reference, from the dialog's first showing
    CObject* dialog = nullptr; // the open search dialog, observed and zombie-held, not counted
    bool takingDialog = false; // while the dialog's fields are taken, they are not shown again
    // The scopes the dialog's pop-up offers (by place), its names and the choice it showed.
    std::vector<TScope> dialogScopes;
    std::vector<std::u16string> dialogScopeNames;
    int32_t dialogScopeChoice = 0;
    bool selectionHasContents = false; // as the selection object answered when last seen
    bool replaceFieldActive = false;
    bool showingMatch = false;
    int32_t walks = 0; // the walks under way (Next and ReplaceAll)
};
