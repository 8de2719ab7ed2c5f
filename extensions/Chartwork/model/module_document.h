// CGModuleDocument: the chart module's part of one document, shared by every chart of it. It
// owns the small text whose numbered parts hold every chart text (titles, axis titles, series
// and category names, labels), the automatic colour cycles and fill patterns from which new
// series take their look, and the one running in-place edit of a chart text. It also tells the
// user what the charts cannot do (a value list that is full).
#pragma once

#include "core/lists/fixed_list.h"
#include "core/persistence/cluster_item.h"
#include "graphics/values/colour.h"
#include "graphics/values/matrix.h"
#include "storage/documents/module_document.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

constexpr uint32_t kCGModuleDocumentClassTag = 0x16BE042;
// The module kind under which a document keeps it: the chart module's class.
constexpr uint32_t kCgModuleKind = 0x16A8042;
// The alert that tells the user, and the module's string list of its texts.
constexpr uint32_t kCgNoteAlert = 0x9F0A7;
constexpr int16_t kCgNoteStrings = 6000;
// The default name of a new chart: string 1 of this list, its parameter the chart's number.
// How far the field under a text edited in the plot area reaches beyond the edit's view.
constexpr int32_t kCgEditFieldMargin = 2 << 16;
constexpr int16_t kCgNameStrings = 6031;
constexpr int32_t kCgNameString = 1;
// The default text of a chart's title: string 2 of the same list.
constexpr int32_t kCgDefaultTitleString = 2;
// The names of the default number formats of chart labels, and how the format list seeks them
// (its own entry, the inherited chain, else the pair of that name compiled).
constexpr int16_t kCgFormatNameStrings = 6043;
constexpr uint16_t kCgFormatSearch = 3;

// Stored fields.
constexpr uint32_t kCgFieldClassicColours = 0x16BE055;
constexpr uint32_t kCgFieldPatterns = 0x16BE065;
constexpr uint32_t kCgFieldSmallText = 0x16BE025;
constexpr uint32_t kCgFieldCurrentColours = 0x16BE075;
// Element types of the colour and pattern lists.
constexpr uint32_t kTG8PatternRecordTag = 0x16DE842;
constexpr uint32_t kTG8PatternRowsField = 0x16DE815;
// What a new module document reads from the module's resources: the classic and the current
// automatic colours (resource dictionary entries) and the fill patterns.
constexpr uint32_t kCgClassicColoursKey = 0x16A8057;
constexpr uint32_t kCgCurrentColoursKey = 0x16A8237;
constexpr uint32_t kResTypePatterns = 0x50415423; // 'PAT#'
constexpr int16_t kCgPatternsId = 3000;
// The construction mode of a copy: it takes its lists from its source, not the resources.
constexpr int kCgModuleDocumentNoResources = -16;
// The document property that keeps a document on the classic colours, and the first document
// format whose charts take the current colours.
constexpr uint32_t kDocuPropCgClassicColours = 0x16A80AA;
constexpr int32_t kCgCurrentColoursFormat = 1024;

// The icon of the document's default gallery entry, and the document property naming that
// entry (a record of a gallery group and an entry number; by default the contents' default
// group, entry 1).
constexpr uint32_t kPropCgDefaultGalleryIcon = 0x16BE01A;
constexpr uint32_t kDocuPropCgDefaultGallery = 0x16A80BA;

// Part alignments (enumerations).
constexpr uint32_t kCgAlignLeft = 0x6C656674;   // 'left'
constexpr uint32_t kCgAlignRight = 0x72676874;  // 'rght'
constexpr uint32_t kCgAlignCentre = 0x63656E74; // 'cent'
constexpr uint32_t kCgAlignFull = 0x66756C6C;   // 'full'
// Part properties the module document sets: the alignment and the text style.
constexpr uint32_t kPropCgPartAlignment = 0x147501A;
constexpr uint32_t kPropCgPartTextStyle = 0x1474042;
constexpr uint32_t kTypeTextStyleIndex = 0x1479080;
// The least height of a part's area (2 points).
constexpr int32_t kCgLeastPartHeight = 0x20000;
// Draw-style properties of a series' automatic look, and what ActualiseAutoDrawStyle sets.
constexpr uint32_t kPropCgStyleColour = 0x7D02A;
constexpr uint32_t kPropCgStylePattern = 0x148C04A;
constexpr uint32_t kCgNoPattern = 0x4E506174; // 'NPat'
constexpr uint8_t kAutoNoPattern = 0x02;
constexpr uint8_t kAutoColour = 0x04;
constexpr uint8_t kAutoPattern = 0x08;
// Small-text requests the module document answers as the text's owner.
constexpr uint32_t kPropCgSmallTextQuiet = 0x15FA01A;
constexpr uint32_t kPropCgSmallTextStopEdit = 0x15FA02A;
// What the owner of an edited text is told when it shows its text again, and the tags of
// titles for the edited text and for its formula.
constexpr uint32_t kPropCgShowText = 0x16C204A;
constexpr uint32_t kCgTextPartTag = 0x16A808A;
constexpr uint32_t kCgTitleFormulaTag = 0x7D01A;
// The answers of the owner's requests.
constexpr uint32_t kTypeSmallTextPart = 0x147B000;
constexpr int32_t kStatusCgNoPartValue = static_cast<int32_t>(0x8007D048);
constexpr int32_t kStatusCgPartUnused = static_cast<int32_t>(0x8007D018);
constexpr int32_t kStatusCgPartNotified = 0x16A8848;

// An 8×8 one-bit fill pattern, one byte per row.
struct TG8Pattern {
    std::array<uint8_t, 8> rows{};
    static void RegisterClass();
};
static_assert(sizeof(TG8Pattern) == 8, "a pattern is eight bytes");

// The readers of the colour and pattern resources (outside data): a 16-bit count, then the
// entries, low byte first. A count below 0, above the limit or past the bytes reads nothing.
constexpr int32_t kCgMostAutoEntries = 1024;
std::optional<std::vector<TDirectColor>> ReadCgColourTable(const uint8_t* bytes, int32_t size);
std::optional<std::vector<TG8Pattern>> ReadCgPatternTable(const uint8_t* bytes, int32_t size);

class CGContents;
class IFocus;
class TToken;
class CGSelObject;
class CSmallText;
class CView;
struct TRect;
struct TResSpec;
struct TTransformData;

// The part's alignment when the text answers one enumeration for it (an answer with its
// possible values included); 0 otherwise.
uint32_t CgPartAlignment(CSmallText* text, uint32_t part);
// The alignment is a paragraph property: it is set through a code of the whole part.
void CgSetPartAlignment(CSmallText* text, uint32_t part, uint32_t alignment);

class CGModuleDocument : public CModuleDocument {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A new module document of the document; unless the mode is kCgModuleDocumentNoResources
    // its colours and patterns come from the module's resources.
    explicit CGModuleDocument(CDocument* document, int mode = 0);
    CGModuleDocument(const RItem& item, TClassInstanceSize size);
    ~CGModuleDocument() override;
    CGModuleDocument(const CGModuleDocument&) = delete;
    CGModuleDocument& operator=(const CGModuleDocument&) = delete;

    // An alert with string n of the module's list 6000 (4: a value list is full). Without its
    // text the alert is shown all the same.
    void NoteUser(int16_t n);

    // The small text whose parts hold the chart texts of the document, made on first use at the
    // head of its own cluster in the document's store (null without one), with this module
    // document as its owner.
    CSmallText* SmallText();
    CSmallText* GetSmallText() { return SmallText(); }
    // The number the next new chart of the document is named with (1 first).
    int32_t NextChartNumber() { return ++chartNumber; }

    // ---- automatic colours and patterns ----
    CFixedList& ClassicColours() { return classicColours; }
    CFixedList& Patterns() { return patterns; }
    CFixedList* CurrentColours() const { return currentColours; }
    // The lists take the given colours and patterns (a null list stays as it is); the current
    // colours are made when missing.
    void SetAutoLook(const std::vector<TDirectColor>* classic,
                     const std::vector<TDirectColor>* current, const std::vector<TG8Pattern>* rows);
    // Whether the document keeps the classic colours (its property, or no current colours).
    bool UsesClassicColours();
    // The colour and the pattern of a series at the position (from 1; below 1 counts as 1),
    // cycling through the list; nothing from an empty list.
    std::optional<TDirectColor> AutoColour(int32_t position);
    std::optional<TG8Pattern> AutoPattern(int32_t position);
    // Gives a series' draw style its automatic look through the document's draw style list:
    // with kAutoColour its colour, with kAutoPattern its pattern ('NPat' with kAutoNoPattern).
    void ActualiseAutoDrawStyle(CGContents* contents, int16_t position, int16_t* style,
                                uint8_t flags);
    // A document format conversion: from a format before 1024 the current colours are loaded
    // and the document keeps its classic ones; to one before 1024 they go.
    void ConvertFormat(int32_t oldFormat, int32_t newFormat);

    // ---- parts of the small text ----
    // A new part at the end of the small text, its address data its own number, with the
    // alignment and the text style; 0 without a small text.
    uint32_t NewSTPart(CGSelObject* owner, uint16_t textStyle, const TValue* address,
                       const TRect* area, uint16_t partFlags, uint32_t alignment);
    void DeleteSTPart(uint32_t part, CGSelObject* owner, const TValue* address);
    bool TransferSTPart(uint32_t part, CGSelObject* owner, const TValue* address);
    // A copy of a part of another module document's small text; 0 when it has none.
    uint32_t CloneSTPartFrom(CGModuleDocument* source, uint32_t part);
    // The part's text measured at the width (16.16) and where it lies in its area as its
    // alignment says; lines, when asked, its line count.
    void GetSMMetrics(uint32_t part, int32_t width, TRect* text, TRect* area, int16_t* lines);
    void DrawSmallText(uint32_t part, const TRect* rect, CView* view, IFocus* focus,
                       TTransformData* transform);
    void AreaChange(uint32_t part, CView* view, const TRect* rect);

    // ---- the edit session ----
    // Edits a part in place in the view: a running session is stopped first.
    void StartEditSession(CGSelObject* owner, uint32_t tag, uint32_t part, CView* view,
                          TTransformData* transform, int32_t fixedWidth, const TRect* area,
                          bool keepLeft, uint16_t editFlags);
    // The mapping of an edit: its scale reset to 1 and its translation moved so that the area
    // (before the mapping) lies inside the view's bounds, as far as it fits; an empty area only
    // loses the scale.
    static TSMatrix KeptInView(const TSMatrix& mapping, const TRect& area, CView* view);
    // Ends the session; a changed text loses the formula it came from. False without one.
    // `takeWindow`: the chart's selection becomes the window's again; not when the edit's
    // selection was left for another one, which keeps the window.
    bool StopEditSession(bool takeWindow = true);
    bool EditSessionRunning() const { return session != nullptr; }
    // A click elsewhere in a chart ends the edit of the document's chart text running there.
    static void StopEditOnClick(CGContents* contents);
    uint32_t EditedPart() const;
    // The view in which the running edit shows its text, when it runs in the host; else null.
    CView* EditViewIn(const CView* host) const;
    // The field a host draws under that view: the view's frame, kCgEditFieldMargin outside it.
    static TRect EditField(CView* edit);

    // Every chart of the document recomputes its automatic colours.
    void AutoColorsChanged();
    // A change notice of the document: when the property that keeps the classic colours changed,
    // a document without current colours is converted to take them, and the charts recompute
    // their colours (status 0); other notices 0x3B018, for the base class.
    int32_t DocumentChanged(uint32_t changedTag);

    // The chart contents that uses the part (none: null).
    CGContents* GetContentsUsingSmallTextPart(uint32_t part, TToken* token);
    // While a new part is made and filled, before any list holds it, the look-ups of its user
    // answer none at once: each would search every entry of every list, and a list of n
    // parts would take n^2 steps to fill. The mark holds for the guard's life.
    struct TUnlistedPart {
        TUnlistedPart(CGModuleDocument* module, uint32_t part);
        ~TUnlistedPart();
        TUnlistedPart(const TUnlistedPart&) = delete;
        TUnlistedPart& operator=(const TUnlistedPart&) = delete;
        CGModuleDocument* module;
        uint32_t before;
    };
    int32_t HandleTokenAccessorForSmallTextPart(uint32_t part, int32_t kind, void* params);

    // The icon of the gallery entry a look names (a record of group and entry number; without
    // them the default group and entry 1), the number clamped to the group's entries.
    static void GalleryIconOfLook(const TValue* look, TResSpec* icon);

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // The classic colours property tells the charts to recompute their colours.
    bool HearsDocument() const override { return true; }
    // The making pass copies the lists into a new module document of the target; other
    // purposes than a plain copy are refused (0x80050818).
    CObject* Clone(TClonePB* pb) override;
    // After reading: the small text gets its owner again, the lists their element types, and a
    // colour or pattern list stored at another width is emptied at its own.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

private:
    struct TEditSession;
    // The icon of the document's default gallery entry (its number clamped to the group).
    void DefaultGalleryIcon(TResSpec* icon);
    void LoadResourceLists(bool classic, bool withPatterns, bool current);
    void TellListsTheirTypes();
    void InstallAsOwner(CSmallText* text);
    TEditSession* SessionOn(uint32_t part) const;
    // Draws anew where the field under the edit's view stood and stands now.
    void InvalidateEditField(TEditSession* s);
    // An edit in the plot area's section brings it in front of the other sections of its chart
    // view while the edit lasts; the end of the edit puts it back in its place.
    static void BringSectionInFront(CView* view, TEditSession* s);
    static void PutSectionBack(TEditSession* s);

    CFixedList classicColours;            // embedded
    CFixedList patterns;                  // embedded
    RClusterItem smallTextItem;           // the small text heads its own cluster
    CFixedList* currentColours = nullptr; // owned
    std::unique_ptr<TEditSession> session;
    int32_t chartNumber = 0;
    bool convertingForColours = false; // DocumentChanged is converting the document
    uint32_t unlistedPart = 0;         // made, in no list yet (TUnlistedPart)
};
