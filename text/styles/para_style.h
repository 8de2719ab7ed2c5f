// CParaStyle: the run-time face of one paragraph style of a document's text style sheet. The
// style stores only the paragraph properties in which it differs from its base (tagged elements
// behind the element header); the object resolves them along the chain of bases into one flat
// record (TRParaProp) that the line composer and the text flow read for every paragraph.
#pragma once

#include "components/styles/style.h"
#include "core/numeric/fixed_point.h"
#include "text/style_records/para_records.h"
#include "text/styles/para_style_interfaces.h"
#include "text/styles/text_style_ref.h"

#include <cstdint>
#include <vector>

class CCharStyle;
class CTextStyles;
class XTabListCache;
struct TPoint;
struct TTextExplParams;

constexpr uint32_t kCParaStyleClassTag = 0x1475042;
// The paragraph group of the sheet: the root every paragraph style without a base hangs from.
constexpr int32_t kParaStyleGroup = -3;

// Properties (and the element tags of the own record).
constexpr uint32_t kParaPropTabs = 0x147510A;
constexpr uint32_t kParaPropTabChange = 0x147511A;
constexpr uint32_t kParaPropDefaultTab = 0x14750CA;
constexpr uint32_t kParaPropCharStyle = 0x1474042;
constexpr uint32_t kParaPropOldCharStyle = 0x14752FA; // before format 4.1.128
constexpr uint32_t kParaPropLinked = 0x147551A;
constexpr uint32_t kParaPropLeftIndent = 0x147505A;
constexpr uint32_t kParaPropRightIndent = 0x147506A;
constexpr uint32_t kParaPropFirstIndent = 0x147507A;
constexpr uint32_t kParaPropSpaceBefore = 0x14750AA;
constexpr uint32_t kParaPropSpaceAfter = 0x14750BA;
constexpr uint32_t kParaPropLineSpacing = 0x147502A;
constexpr uint32_t kParaPropAddedLine = 0x14752DA;
constexpr uint32_t kParaPropAddedBefore = 0x147536A;
constexpr uint32_t kParaPropAddedAfter = 0x147538A;
constexpr uint32_t kParaPropDropCaps = 0x14754BA;
constexpr uint32_t kParaPropDropHeight = 0x14754CA;
constexpr uint32_t kParaPropDropCount = 0x14754DA;
constexpr uint32_t kParaPropDropDepth = 0x14754EA;
constexpr uint32_t kParaPropDropScale = 0x14754FA;
constexpr uint32_t kParaPropBreakBefore = 0x147530A;
constexpr uint32_t kParaPropJustMin = 0x14753AA;
constexpr uint32_t kParaPropJustDesired = 0x14753CA;
constexpr uint32_t kParaPropJustMax = 0x14753EA;
constexpr uint32_t kParaPropColumnGap = 0x147513A;
constexpr uint32_t kParaPropAlignment = 0x147501A;
constexpr uint32_t kParaPropAlignToGrid = 0x147516A;
constexpr uint32_t kParaPropKeepWithNext = 0x14750EA;
constexpr uint32_t kParaPropLinesAtEnd = 0x147546A;
constexpr uint32_t kParaPropLinesCarried = 0x147548A;
constexpr uint32_t kParaPropContentsLevel = 0x14754AA;
constexpr uint32_t kParaPropColumns = 0x147512A;
constexpr uint32_t kParaPropHanging = 0x147550A;
constexpr uint32_t kParaPropLetterSpaced = 0x147552A;
constexpr uint32_t kParaPropStyleObject = 0x147504A;
constexpr uint32_t kParaPropSheetToken = 0x147517A;
constexpr uint32_t kParaPropTabListObject = 0x147535A;
constexpr uint32_t kParaPropTabListObject2 = 0x147537A;
// Elements of a tab change record.
constexpr uint32_t kTabElementPosition = 0x7D09A;
constexpr uint32_t kTabElementOldPosition = 0x14751EA;
constexpr uint32_t kTabElementKind = 0x147520A;
constexpr uint32_t kTabElementCharacter = 0x147521A;
constexpr uint32_t kTabElementInherited = 0x149A11A;

// Stored value types.
constexpr uint32_t kTypeParaPoints = 0x1493800; // 16.16 points, not negative
constexpr uint32_t kTypeParaSigned = 0x1495000; // 16.16 points, either sign
constexpr uint32_t kTypeParaFraction = 0xB6000;
constexpr uint32_t kTypeStyleRef = kTypeTextStyleReference;
// A spacing record as a measure value: absolute in points or relative, of the four choices.
constexpr uint32_t kTypeSpacingValue = 0x1493040;
constexpr int16_t kSpacingChoices = 15;
constexpr int16_t kSpacingChoiceSingle = 2;   // line spacing of exactly one line
constexpr int16_t kSpacingChoiceMultiple = 3; // spacing before or after in lines
// The texts of spacing values: single line spacing as written, and the word read as it.
constexpr int16_t kSpacingTextsList = 3000;
constexpr int32_t kSpacingTextSingle = 33;
constexpr int32_t kSpacingWordSingle = 34;

// Four-character codes.
constexpr uint32_t kParaCodeNone = 0x2D2D2D2D;      // "----"
constexpr uint32_t kTabCodeLeft = 0x6C656674;       // "left"
constexpr uint32_t kTabCodeRight = 0x72676874;      // "rght"
constexpr uint32_t kTabCodeCentred = 0x63656E74;    // "cent"
constexpr uint32_t kTabCodeDecimal = 0x64656369;    // "deci"
constexpr uint32_t kTabCodeJustified = 0x54614A75;  // "TaJu"
constexpr uint32_t kTabCodeNone = 0x54614E6F;       // "TaNo"
constexpr uint32_t kAlignCodeFull = 0x66756C6C;     // "full"
constexpr uint32_t kAlignCodeFullLast = 0x6666756C; // "fful"

// The texts of explanations: the clauses, the names of alignments and of breaks, and the
// words for a paragraph without character style.
constexpr int16_t kParaClauseList = 3028;
constexpr int16_t kAlignmentNamesList = 3009;
constexpr int16_t kBreakNamesList = 3035;
constexpr int16_t kParaCharStyleNamesList = 3065;

constexpr Fixed kMaxIndent = 0x3600000;     // 864 points
constexpr Fixed kMaxAddedSpace = 0x8000000; // 2048 points
constexpr Fixed kMaxColumnGap = 0x27100000; // 10000 points
constexpr Fixed kMaxJustification = 0x50000;
constexpr Fixed kDefaultTabDistance = 0x240000; // 36 points
constexpr int kMaxColumns = 9;

constexpr int32_t kStatusBadAlignment = static_cast<int32_t>(0x81475028);
constexpr int32_t kStatusBadCode = static_cast<int32_t>(0x8007D118);
constexpr int32_t kStatusTabNoPosition = static_cast<int32_t>(0x81475048);
constexpr int32_t kStatusTabContradiction = static_cast<int32_t>(0x81475038);
constexpr int32_t kStatusTabNotInBase = static_cast<int32_t>(0x81475058);
constexpr int32_t kStatusBadElement = static_cast<int32_t>(0x8003B018);

// Display flags of GetStyleInfo.
constexpr uint16_t kParaDisplayNoIndents = 0x100;
constexpr uint16_t kParaDisplayNoTabs = 0x200;
constexpr uint16_t kParaDisplayNoSpacing = 0x400;
constexpr uint16_t kParaDisplayPlain = 0x800;
constexpr uint16_t kParaDisplayLeft = 0x1000;
constexpr uint16_t kParaDisplayMask = 0x1F00;

// The fields a paragraph style copies from its base as they are.
struct TParaPropFields {
    TRTabInfo defaultTab{kDefaultTabDistance, kTabLeft, 0};
    int16_t charStyle = 0;
    int16_t linkedStyle = 0;
    Fixed leftIndent = 0;
    Fixed rightIndent = 0;
    Fixed firstIndent = 0;
    TRLineInfo spaceBefore;
    TRLineInfo spaceAfter;
    TRLineInfo lineSpacing;
    Fixed addedLine = 0;
    Fixed addedBefore = 0;
    Fixed addedAfter = 0;
    TDropCaps dropCaps;
    uint32_t breakBefore = kParaCodeNone;
    Fixed justMin = 0x10000;
    Fixed justDesired = 0x10000;
    Fixed justMax = 0x10000;
    Fixed columnGap = 0;
    uint8_t alignment = 0;
    uint8_t alignToGrid = 0;
    uint8_t keepWithNext = 0;
    uint8_t linesAtEnd = 1;
    uint8_t linesCarried = 1;
    uint8_t contentsLevel = 0;
    uint8_t columns = 1;
    uint8_t hanging = 0;
    uint8_t letterSpaced = 0;
    bool operator==(const TParaPropFields&) const = default;
};

// The resolved paragraph record, kept in memory only.
struct TRParaProp : TParaPropFields {
    std::vector<TRTabInfo> tabs; // sorted by position
    int32_t negativeTabs = 0;    // tabs whose position counts from the right edge

    // The tab at exactly that position, or null.
    const TRTabInfo* TabAt(int32_t position) const;
    // The tabs for a column of `width`: negative positions counted from the right edge (made
    // again only when the width changes); the resolved tabs themselves when none is negative.
    const TRTabInfo* TransformTabs(int32_t width) const;
    int32_t TabCount(int32_t width) const;
    // All fields but the character style, and the tabs entry by entry.
    bool operator==(const TRParaProp& other) const;
    // Drops the tabs made for a width (the tabs changed).
    void ForgetWidthTabs() const;

private:
    mutable std::vector<TRTabInfo> widthTabs;
    mutable int32_t widthTabsFor = 0;
    mutable bool widthTabsMade = false;
};

// What a tab change asks (ReadTabValue); absent parts are flagged.
struct TTabRequest {
    TRTabInfo tab;
    bool hasPosition = false;
    bool hasKind = false;
    bool hasCharacter = false;
    bool hasOldPosition = false;
    int32_t oldPosition = 0;
    int32_t inherit = 0; // -1 inherit, 1 own, 0 not asked
};

class CParaStyle : public CStyle, public Sorvex::IParagraphStyle {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CParaStyle(const CObject* owner);
    ~CParaStyle() override;

    uint32_t Kind() const override { return kCParaStyleClassTag; }
    void Initialize(CStyleList* list, int32_t index, uint16_t flags, int32_t nameIndex,
                    int32_t basedUpon) override;

    // The resolved record for the display flags, owned by the style, valid until the style is
    // next invalidated.
    const TRParaProp* GetStyleInfo(uint16_t displayFlags);
    void Validate(uint16_t flags) override;
    void Invalidate(uint32_t tag, uint16_t flags) override;
    int32_t SetBasedUpon(int32_t index) override;
    // The paragraph's character style (not counted), looked up once per validation.
    CCharStyle* CharStyleCache();
    // The cached character style as it stands (nothing is looked up).
    CCharStyle* PeekCharStyleCache() const { return charStyleCache; }
    // The distance from line to line for a line of `lineHeight`: points as they are, a fraction
    // of the line height, plus the added spacing; never below 0.
    int32_t CalculateLineSpacing(int32_t lineHeight, uint16_t displayFlags);
    // The tabs for a line of `width` with the automatic tabs (counted; the caller releases).
    XTabListCache* AcquireTabCache(int32_t width);

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return CStyle::AddRef(); }
    int32_t Release() override { return CStyle::Release(); }
    IVLUnknown* AcquireCharacterStyle(const TGUID& iid) override;
    int32_t Reserved() override { return 0; }
    uint8_t GetAlignment() override { return GetStyleInfo(0)->alignment; }
    Fixed GetLeftIndent() override { return GetStyleInfo(0)->leftIndent; }
    Fixed GetRightIndent() override { return GetStyleInfo(0)->rightIndent; }
    Fixed GetFirstLineIndent() override { return GetStyleInfo(0)->firstIndent; }
    int16_t GetLineSpacing(int32_t* value, Fixed* added) override;
    int16_t GetSpaceBefore(int32_t* value, Fixed* added) override;
    int16_t GetSpaceAfter(int32_t* value, Fixed* added) override;
    IVLUnknown* AcquireTabInfo(int32_t width, const TGUID& iid) override;
    uint8_t GetColumns() override { return GetStyleInfo(0)->columns; }
    Fixed GetColumnGap() override { return GetStyleInfo(0)->columnGap; }
    bool GetAlignToGrid() override { return GetStyleInfo(0)->alignToGrid != 0; }
    bool GetHangingLineStarts() override { return GetStyleInfo(0)->hanging != 0; }
    bool GetKeepWithNext() override { return GetStyleInfo(0)->keepWithNext != 0; }
    uint32_t GetBreakBefore() override { return GetStyleInfo(0)->breakBefore; }
    Sorvex::IParagraphStyle* AcquireLinkedStyle() override;

    bool IsStyleProp(uint32_t tag) const override { return IsParaProp(tag); }
    static bool IsParaProp(uint32_t tag);
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    int32_t GetStyleProp(uint32_t tag, TValue* out, bool flag) override;
    int32_t SetStyleProp(uint32_t tag, const TValue* value, CStyle* base,
                         Sorvex::ITaggedAccess* record, uint16_t flags) override;
    // Modes 1 and 2: the base's test, then equal records and character styles; mode 3 the base
    // class's answer; other modes 0.
    uint16_t Compare(const CStyle* other, int mode, uint16_t flags) const override;
    // One use of each style the record names (character style, old character style, linked
    // style other than this one).
    void UseFreeRefs(bool use, Sorvex::ITaggedAccess* record) override;
    // Counts the same references as UseFreeRefs.
    void CollectUseCounts(TStyleUseCounts* counts) override;
    // A copy from another sheet brings the styles its record names into this one (an old-tag
    // character style is written under the present tag) and, without a base here, pins what
    // the source showed of its character style, default tab and column gap; the sheet's
    // default is flagged as such. A copy within the sheet takes its own uses.
    void CloneRefs(CStyle* source, TStyleClonePB* pb) override;
    void RemoveProperty(uint32_t tag, Sorvex::ITaggedAccess* record) override;
    // Takes one property of a source paragraph style (or of a piece) over: the default tab and
    // the drop capitals as own values (none when they equal the base's), the tab list as its
    // differences from the base's tabs; the tokens and objects that name a style answer 0.
    int32_t DefineProperty(uint32_t tag, uint32_t inheritTag, const TToken* piece,
                           CStyle* pieceStyle, Sorvex::ITaggedAccess* record) override;
    // After loading a document older than format 4.1.128: the character style kept under its
    // old tag moves to the present one; true when something changed.
    bool UpdateFormat();

    // The record's tab list kept sorted: a new position inserted, an existing one replaced;
    // 0x3C028 for a change, else 0.
    static int32_t SetTab(const TRTabInfo& tab, Sorvex::ITaggedAccess* record);
    static int32_t RemoveTab(int32_t position, Sorvex::ITaggedAccess* record);
    // Reads a tab request: a plain position or a record of the five known elements.
    static int32_t ReadTabValue(const TValue* value, CObject* converter, TTabRequest* out,
                                bool oldPositionAllowed);
    // Changes one tab (direct: a sheet style edited through SetProperty).
    static int32_t DoTabChange(const TValue* value, CParaStyle* style,
                               Sorvex::ITaggedAccess* record, CTextStyles* sheet, bool direct);
    // One member of the drop capitals, height and depth coupled; removed when equal to the base.
    // A change discards the drop capitals' style.
    int32_t SetDropCapProp(uint32_t tag, const TValue* value, Sorvex::ITaggedAccess* record,
                           const TDropCaps* base);
    // The character style of the paragraph's drop capitals (owned by this style), made from
    // `textStyle` in the document's run-time home and scaled over the drop capitals' lines (with
    // align to grid and a grid, scaled further so that they span whole grid steps); null when
    // the drop capitals are off. Kept while the grid, the character, the text style and its
    // generation stay the same. The height they occupy and the distance from the paragraph's
    // top to their base line are given through the out-parameters when these are not null.
    // A character marks drop capitals of vertical text; they are laid out as horizontal ones.
    CCharStyle* DropCapStyle(uint16_t character, CCharStyle* textStyle, const TPoint* grid,
                             int32_t* height, int32_t* baseline, uint16_t displayFlags);
    void KillDropCapStyle();
    // The drop capitals' style as it stands (nothing is made).
    CCharStyle* PeekDropCapStyle() const { return dropStyle; }
    // Explains a style's own record (or a search-and-replace record): one clause of list 3028
    // per property present, in the order of the property table, values named from lists 3009
    // (alignment) and 3035 (break before); the linked style is left out.
    static void ExplainExceptions(CTextStyles* sheet, TTextExplParams* params, bool);
    // The spacing record under `tag` as a spacing value (kTypeSpacingValue) added to `out`.
    static void SpacingValue(uint32_t tag, const TRLineInfo* info, TValue* out);
    // Spacing record from a value (a measure value, a record, or a fraction/points).
    int32_t ChangeSpacing(uint32_t tag, const TValue* value, const TRLineInfo* current,
                          Sorvex::ITaggedAccess* record, const TRLineInfo* base);

private:
    // A character property: the paragraph's character style becomes the sheet's variant that
    // holds it (removed from the record when that is the base's character style).
    int32_t SetCharacterProp(uint32_t tag, const TValue* value, const TRParaProp* base,
                             Sorvex::ITaggedAccess* record, uint16_t flags);
    // Its two halves: the sheet finds or makes the variant (which may grow the sheet, so that a
    // record inside the sheet's storage is detached meanwhile; *slot holds a use of it), and
    // the record takes it. The first answers the sheet's status; at 0 or below no slot.
    int32_t CharacterVariant(uint32_t tag, const TValue* value, uint16_t flags, int16_t* slot);
    int32_t StoreCharacterVariant(int16_t slot, const TRParaProp* base,
                                  Sorvex::ITaggedAccess* record);
    void FreeCaches();
    void ApplyOwnRecord(Sorvex::ITaggedAccess* own);
    static void MergeTab(std::vector<TRTabInfo>* tabs, const TRTabInfo& tab);
    CTextStyles* Sheet() const;

    TRParaProp resolved;
    TRParaProp* display = nullptr; // owned
    uint16_t displayFlags = 0;
    CCharStyle* charStyleCache = nullptr; // not counted
    bool charStyleLooked = false;
    XTabListCache* tabCache = nullptr; // counted
    // The drop capitals' style and what it was made for.
    CCharStyle* dropStyle = nullptr; // owned
    int32_t dropBaseline = 0;
    int32_t dropHeight = 0;
    uint32_t dropKey = 0;                // bit 0: made for a character; bits 16-31: that one
    TPoint* dropGrid = nullptr;          // owned; null when made without a grid
    CCharStyle* dropTextStyle = nullptr; // not counted: compared only
    int16_t dropTextGeneration = 0;
    uint16_t dropDisplayFlags = 0;
};

// The tab stops of one line width, with the automatic tabs of the default distance.
// The manager of spacing values: single line spacing (choice 2) turns into its text, and that
// word (any case, spaces around it ignored) into a spacing value of single line spacing; every
// other operation is the default one's.
uint32_t SpacingValueTypeManager(int32_t operation, void* parameters);

class XTabListCache final : public Sorvex::IComposingTabInfo {
public:
    XTabListCache(int32_t width, const TRTabInfo& defaultTab, int32_t count, const TRTabInfo* tabs);
    XTabListCache(const XTabListCache&) = delete;
    XTabListCache& operator=(const XTabListCache&) = delete;
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++references; }
    int32_t Release() override;
    bool GetNextTab(int32_t x, int32_t* position, int16_t* kind, CStr** character) override;

    // The first stop after x: true when there is one, its position, kind and character.
    bool NextTab(int32_t x, int32_t* position, int16_t* kind, int16_t* character) const;
    int32_t Width() const { return width; }
    int32_t Count() const { return static_cast<int32_t>(tabs.size()); }
    bool AutomaticTabs() const { return automatic; }

private:
    ~XTabListCache() = default;
    int32_t references = 1;
    int32_t width;
    TRTabInfo defaultTab;
    bool automatic = true;
    std::vector<TRTabInfo> tabs;
};
