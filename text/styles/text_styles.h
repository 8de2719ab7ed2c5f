// CTextStyles: a document's text style sheet, the style list of its character styles (and, as
// they come, paragraph styles, font descriptors and style metrics), addressed by 16-bit index.
// Index -2 stands for the group of all character styles, the root every character style without
// a base hangs from; -3 for the group of all paragraph styles.
#pragma once

#include "components/styles/style_list.h"
#include "core/numeric/fixed_point.h"
#include "text/styles/metric_registry.h"

#include <cstdint>
#include <memory>
#include <vector>

class CCharStyle;
class CDocumentTypeFaces;
class CFontsListList;
class CUseVarList;
class TLegacyMetricConverter;
class CFontDescriptor;
class CStyleMetric;
class TFMTable;
class TRecord;
class TValue;
namespace TPX {
class IFontAccess;
class IFontInstanceCollection;
} // namespace TPX
namespace Sorvex {
class ITaggedAccess;
}

class IDropTypes;
struct TActaDropTestResult;

constexpr uint32_t kCTextStylesClassTag = 0x1473042;
constexpr int32_t kCharStyleGroup = -2;
// The persistent field of the default character style's index.
constexpr uint32_t kFieldDefaultCharStyle = 0x1473015;
constexpr uint32_t kFieldDefaultParaStyle = 0x1473025;
// The metric records of a document older than format 4: a use-counted list, each element a
// 12-byte table header in the older layout in front of a tagged block; gone after the update.
constexpr uint32_t kFieldLegacyMetricList = 0x1473035;
constexpr uint32_t kTypeLegacyMetricList = 0xD3852;
// The document's word whether an old document's language codes are brought up to date.
constexpr uint32_t kDocPropFormatUpdate = 0x145120A;
constexpr int32_t kParaStyleGroupIndex = -3;
constexpr uint32_t kCharGroupCode = 0x1000000;
constexpr uint32_t kParaGroupCode = 0x5000000;
constexpr uint32_t kParaGroupBit = 0x4000000;
constexpr int16_t kCharGroupIcon = 3305;
constexpr int16_t kParaGroupIcon = 3307;
constexpr uint32_t kTypeInsertHere = 0x1464000;
constexpr uint32_t kSheetPropGroupTitle = 0x6A03A;
constexpr uint32_t kSheetPropGroupToken = 0x1454842;
constexpr uint32_t kSheetPropHierarchy = 0x7D18A;
constexpr uint32_t kResTypeStyleSheet = 0x53745368; // 'StSh'
constexpr int16_t kDefaultStyleSheets = 3000;
constexpr uint16_t kSheetDefaultsInherited = 0x2 | 0x8;
constexpr int32_t kStatusNoStyleNamed = static_cast<int32_t>(0x8147F838);
// Dropping and pasting styles.
constexpr uint32_t kMsgDropTest = 0x104024;
constexpr int16_t kDropModeOverwrite = 10; // the default; within the sheet a drop re-bases
constexpr int16_t kDropModeNew = 17;       // the drop made a new style
constexpr int32_t kStatusDropTargetMissing = static_cast<int32_t>(0x8007D048);
constexpr int32_t kStatusDropTargetKind = static_cast<int32_t>(0x8007D058);
constexpr uint8_t kSheetValidated = 2;
// Documents of formats below this one are brought up to date after reading.
constexpr int kSheetPresentFormat = 4;
// The character style of a text given by a token of the sheet.
constexpr uint32_t kCharPropStyleToken = 0x147411A;
// Bit of the persistent flag word: the font element names the font the user chose and a
// derived element the face in use (else typeface matching rewrites the font element itself).
constexpr uint16_t kSheetImplicitTypeFaces = 0x100;

// The windows that show character and paragraph styles (also what GetInfo answers for the
// palette of a style or group of either kind).
constexpr uint32_t kCharStyleWindow = 0x145D127;
constexpr uint32_t kParaStyleWindow = 0x145D157;
// Opens the window of a kind (or finds it open) and answers it (not counted), or null when it
// cannot be had. The application installs it; without one a dropped style opens no window.
using TStyleWindowOpener = CObject* (*)(uint32_t windowKind);
// Installs the opener (null: none) and answers the one installed before.
TStyleWindowOpener SetStyleWindowOpener(TStyleWindowOpener opener);

// Missing fonts: the question shown and its elements (the number of names, the names, whether
// the document stores no metrics), and the message asking the document's components which of
// the styles listed in the 6-byte records (TFontUseRecord) they use.
constexpr uint32_t kAlertMissingFonts = 0x145D4B7;
constexpr uint32_t kElemMissingFontCount = 0x1473047;
constexpr uint32_t kElemMissingFontNames = 0x1473057;
constexpr uint32_t kElemMissingFontNoMetrics = 0x14730B7;
constexpr uint32_t kMsgFontUses = 0x14548B4;
constexpr uint32_t kParamFontUses = 0x1454897;
constexpr uint32_t kTypeFontUsesPtr = 0x17D4050;
constexpr int16_t kGenericTextsList = 700;
constexpr int32_t kTextNameSeparator = 57;
struct TFontUseRecord {
    int16_t style;
    int16_t font;
    uint8_t inUse;
    uint8_t spare;
};
static_assert(sizeof(TFontUseRecord) == 6);
// The program's mapping of symbol fonts (a four-character preference, read once): 'no  '
// switches it off; the default is 'ask '.
constexpr uint32_t kPrefSymbolFontMapping = 0x145027A;
constexpr uint32_t kSymbolMappingAsk = 0x61736B20; // 'ask '
constexpr uint32_t kSymbolMappingNo = 0x6E6F2020;  // 'no  '
uint32_t MappingForSymbolFontsState();
// The font service matched its font instances anew: each open document's sheet is told.
void DocumentsFontInstancesChanged();
// Forgets the setting read, so that it is read again (tests change the preference).
void ForgetMappingForSymbolFontsState();

// The program's handling of document fonts (a four-character preference): off, or on (the
// default, as any other value).
constexpr uint32_t kPrefDocuFontHandling = 0x147E01A;
constexpr uint32_t kDocuFontsOff = 0x44464F66; // 'DFOf'
constexpr uint32_t kDocuFontsOn = 0x44464F6E;  // 'DFOn'

class CTextStyles : public CStyleList {
public:
    static TClass sClass;
    // The class with its two persistent default indexes.
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CTextStyles(const CObject* owner, CActor* next, uint16_t flags, int32_t index);
    // A stored sheet read back.
    CTextStyles(const RItem& item, TClassInstanceSize size);
    ~CTextStyles() override;

    // -2 and -3: the groups' placeholders (made on first request, the same one after, in the
    // document's run-time home).
    CStyle* StyleAt(int32_t index, uint32_t kind) override;
    // The text style sheet of the document's inherited document, or null.
    CStyleList* InheritList() override;
    // The style at the index of any class, else the class's default.
    CStyle* TextStyleAt(int32_t index, uint32_t classTag);
    // The default character (paragraph) style's index with one use for the caller.
    int32_t DefaultCharStyle();
    int32_t DefaultParaStyle();
    // The default of the class with one use for the caller; 0 for another class.
    int32_t DefaultStyleIndex(uint32_t classTag);
    // The default character or paragraph style (no use added), or null for another class.
    CStyle* DefaultSheet(uint32_t classTag);
    void SetDefaultCharStyle(int32_t index) { defaultCharStyle = static_cast<int16_t>(index); }
    void SetDefaultParaStyle(int32_t index) { defaultParaStyle = static_cast<int16_t>(index); }
    // Gives one use back: index 0 does nothing; the last use of a character style that a
    // paragraph style still caches keeps it; a paragraph style takes its character style with
    // it when nothing else uses that.
    void DeleteAt(int32_t index) override;
    // In order: the component number with 0x1000000 and with 0x5000000 (the two groups).
    void AddToInventoryList(CList32* list) override;
    // Sets the character style (tags 0x147411A, 0x1474042) or paragraph style (0x147517A,
    // 0x1475042) a piece of text keeps in *slot: 0 when it is already that style, 0x3C028 when
    // the slot changed or the value named a style of the other kind (the slot then stays),
    // kStatusNoStyleNamed when the value names none and flags bit 0x1 (none allowed) is clear.
    // Other tags, and a tag aimed at a slot of the other kind, change the holder's own variant
    // of its style (SetDirectStyleProp).
    int32_t SetDirectProperty(int16_t* slot, uint32_t tag, const TValue* value, uint16_t flags);
    // The two defaults of a new sheet: from the program's 'StSh' resources resourceId
    // (character) and resourceId + 1 (paragraph); with 0, transferred from the inherited
    // document's sheet (flag bits 0x2 and 0x8 then set). Both are flagged 0x30.
    void InitList(int16_t resourceId);
    // After the sheet was read: each default that no longer validates is replaced by the
    // inherited document's default, else by the program's 'StSh' style (flagged 0x30).
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    void RepairDefaults();
    // After a document of an older format was read (major version below 4): the styles take
    // the present format (below 2), the character styles are validated once; true when
    // anything changed.
    bool UpdateStylesAfterLoad(int major, int minor, int codeVersion);
    // Every character style gets at least the uses that the styles report for it.
    void RepairUseCounts();
    // The metric records of an older document as read (the sheet takes the reference).
    void SetLegacyMetricList(CUseVarList* list);
    CUseVarList* LegacyMetricList() const { return legacyMetrics; }
    // While an older document is updated after reading: what the character styles hand their
    // old metric indexes to; else null.
    TLegacyMetricConverter* LegacyConverter() const { return converter.get(); }
    // 0: the character styles of a sheet just read are not validated yet; 1: running; 2: done.
    uint8_t ValidationState() const { return validationState; }
    // While a stored sheet is being read: its character styles are not validated yet (0).
    void SetValidationState(uint8_t state) { validationState = state; }
    // Document fonts are used unless the handling is kDocuFontsOff.
    void ChangeDocuFontHandling(uint32_t mode) { documentFonts = mode != kDocuFontsOff; }
    bool DocumentFontsEnabled() const { return documentFonts; }
    // Whether style metrics are to be saved in the form of format 5.
    bool SaveMetricsV5() const { return saveMetricsV5; }
    // Set from the document while an old document's styles update their format.
    bool FormatUpdateFlag() const { return formatUpdate; }
    // The format update of the styles of a document older than format 2.
    bool UpdateOldFormatStyles();
    // Bit 0x1 for a character property, 0x2 for a paragraph property.
    uint16_t PropertyInfo(uint32_t tag) override { return TextStylesInfo(tag); }
    static uint16_t TextStylesInfo(uint32_t tag);
    // Edits a format record of search and replace (made on first need, freed when it empties):
    // the style attribute of the tag takes the value, an empty value removes it. 0x3C028 when
    // the record changed, 0 when not, 0x8003C038 for a tag that is no style attribute.
    static int32_t SetSaRProp(TRecord** record, uint32_t tag, const TValue* value);
    // With a group value (type 0x1464800, 0x1000000 characters, 0x5000000 paragraphs) as the
    // parameter: the group's title (0x6A03A), its icon and title (0x7D01A) and a token of this
    // sheet naming the group (0x1454842, refused without the parameter); 0x7D15A the general
    // style class.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // The size a character style takes for size 0: the font collection's default.
    Fixed DefaultFontSize() const { return defaultFontSize; }
    void SetDefaultFontSize(Fixed size) { defaultFontSize = size; }

    // ---- the document's fonts ----
    // The collection all font lookups of the document go through (from the font service), or
    // null while there is none.
    TPX::IFontInstanceCollection* FontCollection() const { return fontCollection; }
    bool UsesImplicitTypeFaces() const { return (SectionFlags() & kSheetImplicitTypeFaces) != 0; }
    // The descriptor of a live font with one use for the caller: the first unnamed descriptor
    // of the same font, else a new one bound to it. A null font throws 0x80041018.
    int32_t AcquireDocuFont(IVLUnknown* font);
    // The descriptor a value names, with one use for the caller: a text style reference (0 for
    // index 0; 0x81473018 when its entry is no font descriptor), or anything the collection
    // finds or makes a font for (0x81473018 when it finds none).
    int32_t ResolveFont(const TValue* value, const uint32_t* options);
    // The descriptor at the index, or null.
    CFontDescriptor* FontAt(int32_t index);
    // The first unnamed descriptor whose string `tag` equals `name`, case ignored; or null.
    CFontDescriptor* FindFont(uint32_t tag, const CStr& name);
    // ResolveFont with the options.
    int32_t ResolveFontRecord(const TRecord* record, uint32_t options);
    // The font a property value names, with one use for the caller: 0 for no value; for the
    // font properties the font the value names; for a character style (0x1474042, 0x147411A)
    // that style's resolved font; 0 for anything else.
    int32_t AcquireFontOfPropertyValue(uint32_t tag, const TValue* value);
    // Unless the program maps no symbol fonts, the font of the property value when it is a
    // symbol font: its index goes to *fontIndex with the use for the caller and its access is
    // answered (one reference); else null and no use is left behind.
    TPX::IFontAccess* AcquireFontForMappingForSymbolFont(uint32_t tag, const TValue* value,
                                                         int32_t* fontIndex);
    // Switches the sheet's typeface mode: every character style is resolved in the old mode
    // and converted (with implicit typefaces their stored metrics then follow the face in use).
    void SetUseImplicitTypeFaceProp(bool on);
    // The fonts character styles use changed: the lists of the document's fonts are told.
    void StyleFontsChanged(Sorvex::ITaggedAccess* style);
    uint32_t StyleFontChanges() const { return styleFontChanges; }
    // Sets each descriptor's use count to the references character styles make to it (the
    // requested and the resolved font elements); a descriptor no style names goes.
    void ValidateFontUses();
    // The font service matched instances anew: the styles whose resolved font is a descriptor
    // now matched to another font are told their document style changed.
    void DocFontInstancesChanged();
    // When the document is shown: tells the user (alert 0x145D4B7) which of the document's
    // fonts are missing, leaving out, marked unused, those only unnamed styles use that no
    // component of the document claims.
    void ScriptFontMetricCheck();

    // ---- postponed typeface matches ----
    // Matches of a character style's typeface that wait until `trigger` is changed again.
    void PostponeMatchSchnitt(CStyle* trigger, CCharStyle* style, uint16_t argument);
    // Forgets every match that `style` triggers or is to be matched by.
    void RemovePostponedMatchSchnitt(CStyle* style);
    // Runs, in order, the matches that `trigger` holds back.
    void DoPostponedMatchSchnitt(CStyle* trigger);
    int32_t PostponedMatchCount() const { return static_cast<int32_t>(postponed.size()); }

    // A drop test: accepted (verdict 40) at the first of the drag's types that is the class
    // the target's place takes (a style's own class, a group's class, else any style).
    int32_t DropTest(const TValue* target, IDropTypes* drag, TActaDropTestResult* result);
    // Drops or pastes the style the source token names at the target: on an insert-here place
    // of the sheet a style of this sheet is re-based (modes up to 10), a style of another sheet
    // overwrites the same-named style the user gives up, else arrives as a new style (mode 17);
    // on a style of classTag that style is overwritten (mode 10). The result gets a token of
    // the style; with open it is shown to the view, or without a view to the style window of
    // its kind, opened first.
    int32_t SetDataFromToken(const TValue* target, const TValue* source, uint32_t classTag,
                             int16_t* mode, bool open, CObject* view, TValue* result);
    // A paragraph style transferred by name whose character style differs from the one of its
    // name here gets (or reuses) a variant of that style with the character style it brings.
    void CheckStyleTransferedByName(TStyleTransferData* data) override;
    // A text style of another document comes as the style of its name here (a variant of it
    // when their characters differ).
    int ReasonForOtherListsStyle() const override { return kStyleTransferByName; }
    // For the palette question: the window of character or paragraph styles when the item (the
    // info's style, else the place its token names, else its class tag) is of that kind.
    uint32_t GetInfo(int what, TStyleInfo* info) override;

private:
    static void RegisterDropMessages();
    static uintptr_t DropTestMsg(CObject* self, uintptr_t target, uintptr_t dragger,
                                 uintptr_t result);
    static uintptr_t SetDataFromTokenMsg(CObject* self, uintptr_t target, uintptr_t source,
                                         uintptr_t tag, uintptr_t mode, uintptr_t open,
                                         uintptr_t view, uintptr_t result);
    int32_t CopyStyle(CStyle* from, int32_t base);
    int32_t OverwriteStyle(CStyle* onto, CStyle* from);
    // Clones a dropped style with the drop's settings, marked as being made.
    int32_t CloneDropped(CStyle* from, TStyleClonePB* pb);
    void ValidateCharStyles();
    // Takes the program's document font handling (off when it says kDocuFontsOff).
    void ReadDocuFontHandling();

    void BindFontCollection();
    // A new or read sheet's default text without a font of its own takes the font service's
    // default document font, so that it shows and prints in an installed face, not the
    // fallback, and the font lists know it.
    void GiveDefaultFont();
    // A new sheet's default paragraph style without a character style of its own takes the
    // default character style, so that text in no style of its own has that style's font and
    // size.
    void GiveDefaultParaCharStyle();
    // Before the sheet is written: every character style binds its metrics and every style
    // metric stores its table into its entry (documents that keep metrics only).
    void SaveStyleMetrics();
    struct TPostponedMatch {
        CStyle* trigger;
        CCharStyle* style;
        uint16_t argument;
    };

    int16_t defaultCharStyle = 0;
    int16_t defaultParaStyle = 0;
    Fixed defaultFontSize = 0xC0000;
    uint8_t validationState = kSheetValidated;
    bool documentFonts = true;
    bool saveMetricsV5 = false;
    bool formatUpdate = false;
    CStyle* charGroup = nullptr;                            // owned
    CStyle* paraGroup = nullptr;                            // owned
    TPX::IFontInstanceCollection* fontCollection = nullptr; // counted
    std::vector<TPostponedMatch> postponed;                 // newest first
    CUseVarList* legacyMetrics = nullptr;                   // owned, stored
    std::unique_ptr<TLegacyMetricConverter> converter;
    // Takes the older metric list out of the document.
    void FreeLegacyMetricList();

    // ---- style metrics and the run-time tables of the fonts ----
public:
    // Enters the table into the registry of its kind (widths or kerning; others are ignored)
    // with the font descriptor and the style metric that stores it (0: none).
    void SetRuntimeMetric(TFMTable* table, int16_t font, int16_t metric);
    // The metric no longer stores the table; an entry left without font and metric goes.
    void RemoveStyleMetric(TFMTable* table, int16_t metric);
    // The descriptor goes: its tables are no longer its; entries left empty go.
    void RemoveFontDescriptor(int16_t font);
    // The width table of the descriptor's font at `size` (16.16), with one reference: the
    // registered one of that size, the font's table per em where the font scales linearly,
    // else a new one made from the font. A descriptor without a font throws 0x80041018.
    TFMTable* AcquireWidthTable(int16_t font, int32_t size);
    // The kerning table of the descriptor's font, with one reference, made when there is none.
    TFMTable* AcquireKernTable(int16_t font);
    // The style metric that stores the table (one use for the caller), made when there is
    // none: an equal vertical metric is shared; a width or kerning table keeps its metric.
    int32_t AcquireDocuMetric(TFMTable* table, CFontDescriptor* font);
    // A style metric of the font equal to the metric at the index (one use for the caller): a
    // vertical metric is shared as it is; a width or kerning table of the font that compares
    // equal takes the values it lacks from it; else a copy stored for the font. 0 when the
    // index holds no metric with a table.
    int16_t AcquireEquivalentMetric(int16_t metric, int16_t font);
    // The style metric at the index, or null.
    CStyleMetric* StyleMetricAt(int32_t index);
    // The installed font `instance` is to measure again: the run-time tables of its
    // descriptor go and every character style on it drops its stored metrics of `flags`' kinds
    // (0x1 widths and kerning, 0x2 vertical). Answers whether a style dropped any.
    bool OverrideMetric(uint16_t flags, IVLUnknown* instance);
    // The same for every font of the sheet; answers whether there was a descriptor or a style
    // dropped a metric.
    bool OverrideMetric(uint16_t flags);
    // With `keep` (never for the home document) every character style resolves again and binds
    // its stored metrics; without, every one gives its stored metrics up.
    void FixPersMetrics(bool keep);
    const TMetricRegistry& WidthRegistry() const { return widthRegistry; }
    // The list of the document's fonts with their metric-check bits (one reference), made and
    // built from the character styles on first request; the sheet keeps only a pointer.
    CFontsListList* AcquireFontsListList();
    // The list goes.
    void ForgetFontsListList(CFontsListList* list);
    // The flat list of the typefaces the character styles use (one reference), built anew from
    // the styles on every request; the sheet keeps only a pointer.
    CDocumentTypeFaces* AcquireDocumentTypeFaces();
    void ForgetDocumentTypeFaces(CDocumentTypeFaces* list);
    const TMetricRegistry& KernRegistry() const { return kernRegistry; }

private:
    // A new empty element of the class, added without notices; the document is marked only as
    // needing a write, with no change counted.
    int32_t AddQuietElement(uint32_t classTag);
    // The registry of the table's kind, or null.
    TMetricRegistry* RegistryOf(const TFMTable* table);
    // The font of the descriptor (one reference): no descriptor or font throws 0x80041018.
    IVLUnknown* AcquireDescriptorFont(int16_t font);

    TMetricRegistry widthRegistry;
    TMetricRegistry kernRegistry;
    CFontsListList* fontsLists = nullptr;    // not counted; the list clears it
    CDocumentTypeFaces* typeFaces = nullptr; // not counted; the list clears it
    // The list of the document's fonts re-checks the metric bits of the instance (all fonts
    // when null) for the kinds in `flags`, when there is a list.
    void RecheckFontListMetrics(uint16_t flags, IVLUnknown* instance);
    uint32_t styleFontChanges = 0;
};
