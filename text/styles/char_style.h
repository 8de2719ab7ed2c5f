// CCharStyle: the run-time face of one character style of a document's text style sheet. What
// is stored is only the style's own record (tagged elements behind the element header): the
// properties in which it differs from its base. The object resolves that record along the chain
// of bases into one flat record (TRCharProp) with a ready drawing style and hands it out by
// pointer to everything that measures or draws text; it is also where the properties are read,
// changed and inherited.
#pragma once

#include "components/styles/style.h"
#include "core/numeric/fixed_geometry.h"
#include "graphics/values/style.h"
#include "text/style_records/char_records.h"
#include "text/styles/char_style_interfaces.h"
#include "text/styles/style_codes.h"
#include "text/styles/text_style_ref.h"

#include <cstdint>
#include <vector>

class CDrawStyle;
class CDrawStyleList;
class CFontDescriptor;
class CMivoDocument;
class IFocus;
class RShape;
class RTransform;
class CTextStyles;
struct TOnOffStyleBits;
struct TTextExplParams;

constexpr uint32_t kCCharStyleClassTag = 0x1474042;
// The class a character style is made under when it is to name itself on initialisation.
constexpr uint32_t kCNamingCharStyleClassTag = 0x145F042;
// The optional constructor parameter that asks for the naming.
constexpr uint32_t kParamNameStyle = 0x1474027;
// The icon of a character style's title, and the font state of a style that names itself.
constexpr int16_t kCharStyleTitleIcon = 3304;
constexpr uint16_t kFontStateNameStyle = 0xFFFF;
// The string lists of character styles: their texts, and the names of languages by code and
// by the code's low byte.
constexpr int16_t kCharStyleTextsList = 3014;
constexpr int32_t kCharStyleTextNamed = 15; // "^0" the base's name, "^1" the language's
constexpr int16_t kLanguageNamesList = 3015;
constexpr int16_t kLanguageTableList = 3010;
constexpr int32_t kCharStyleTextKind = 10;   // the kind's name
constexpr int32_t kCharStyleTextUnnamed = 5; // the name of a new style given none
// The flags of a new style: entered anew, and made without a parent.
constexpr uint16_t kNewStyleEntered = 0x1;
constexpr uint16_t kNewStyleNoParent = 0x2;
// The texts of explanations: the clauses of the properties, the words around the style bits
// and the bits' names (text n for bit n, counted from 1).
constexpr int16_t kCharClauseList = 3022;
constexpr int16_t kCharExplainList = 3021;
constexpr int16_t kStyleBitNamesList = 3023;
constexpr int16_t kUnderlineNamesList = 3018;
constexpr int16_t kCaseNamesList = 3019;
// The properties of explanations: the whole style's, and the kind's name.
constexpr uint32_t kCharPropExplanation = 0x147F82A;
constexpr uint32_t kCharPropKindName = 0x147F83A;
constexpr char16_t kExplanationSeparator[] = u", ";

// Stored value types of the own record.
constexpr uint32_t kTypePoints = 0x1495000;      // 16.16 points
constexpr uint32_t kTypeScaleFraction = 0xB6000; // 16.16 fraction, 0x10000 = 100 %
constexpr uint32_t kTypeLanguage = 0x34080;      // 16-bit language code
constexpr uint32_t kTypeCharCount = 0x3B880;     // 16-bit count
constexpr uint32_t kTypeDrawStyleRef = 0x147C080;
constexpr uint32_t kTypeFormatRef = 0x147B880;
constexpr uint32_t kTypeTextStyleRef = kTypeTextStyleReference;
constexpr uint32_t kTypeStyleWord = 0xA4000;       // a plain style-bit word
constexpr uint32_t kTypeStyleMetrics = 0x80045080; // up to 10 16-bit indexes of the sheet
constexpr int kMaxStyleMetrics = 10;

// Properties (and the element tags of the own record).
constexpr uint32_t kCharPropSize = 0x7A05A;
constexpr uint32_t kCharPropStyleBits = 0x7A09A;
constexpr uint32_t kCharPropFont = 0x7A0AA;
constexpr uint32_t kCharPropFontWithFace = 0x7A0DA;  // the font, as a value with its typeface
constexpr uint32_t kCharPropTypeFace = 0x7A0BA;      // a typeface within the font's family
constexpr uint32_t kCharPropFontMatched = 0x147415A; // marker: set by typeface matching
constexpr uint32_t kCharPropResolvedFont = 0x147416A;
constexpr uint32_t kCharPropStyleMetrics = 0x14741FA;
constexpr uint32_t kCharPropColor = 0x145E01A;
constexpr uint32_t kCharPropLineStyle = 0x14741EA;
constexpr uint32_t kCharPropStyleObject = 0x147422A; // the character style itself
constexpr uint32_t kCharPropFormat = 0x1469840;
constexpr uint32_t kCharPropLanguage = 0x147402A;
constexpr uint32_t kCharPropCase = 0x147403A;
constexpr uint32_t kCharPropUnderline = 0x14740BA;
constexpr uint32_t kCharPropTracking = 0x147404A;
constexpr uint32_t kCharPropBaselineOffset = 0x147405A;
constexpr uint32_t kCharPropHyphenate = 0x147406A;
constexpr uint32_t kCharPropHyphenFewest = 0x147407A;
constexpr uint32_t kCharPropHyphenMinWord = 0x147408A;
constexpr uint32_t kCharPropHorScale = 0x14740EA;
constexpr uint32_t kCharPropSmallCapsH = 0x147418A;
constexpr uint32_t kCharPropSmallCapsV = 0x14741AA;
constexpr uint32_t kCharPropOffsetScale = 0x14741BA;
constexpr uint32_t kCharPropDrawShift = 0x14741CA;
constexpr uint32_t kCharPropHyperlink = 0x147420A;
constexpr uint32_t kCharPropObsoleteFaceBits = 0x147417A;
constexpr uint32_t kCharPropObsolete = 0x147412A;

// The style bits a style's own record stores, and the marks of the combined word.
constexpr uint32_t kStoredStyleBits = 0xA0E1B;
constexpr uint32_t kCombinedInherits = 0x40000000;
constexpr uint32_t kUnderlineGroup = 0x18000;
constexpr uint32_t kCaseGroup = 0x7000;

// Font state of a style: a typeface match or update waiting for the next invalidation, and
// the resolved font registered as in use.
constexpr uint16_t kFontStateMatchPending = 0x4;
constexpr uint16_t kFontStateUpdatePending = 0x8;
constexpr uint16_t kFontStateUseRegistered = 0x10;
// Set by the style metrics when they attach their tables.
constexpr uint16_t kFontStateMetricsAttached = 0x1 | 0x2;
// Style flags of the fonts: the typeface was matched; a style whose base is being made waits.
constexpr uint16_t kStyleFontsMatched = 0x200;
constexpr uint16_t kStyleWaitsForMatch = 0x80;
// Style flag: the stored style metrics are valid (a copy in the same sheet may keep them).
constexpr uint16_t kStyleMetricsValid = 0x100;
// Validation flags: leave the fonts as requested; resolve the face also without implicit
// typefaces.
constexpr uint16_t kValidateNoFontMatch = 0x200;
constexpr uint16_t kValidateFontMatch = 0x100;
// Invalidation flags: give the font use up; match the typeface again.
constexpr uint16_t kInvalDropFontUse = 0x100;
constexpr uint16_t kInvalMatchTypeFace = 0x1000;
// Invalidation reason: stored style metrics were dropped.
constexpr uint16_t kInvalMetricsDropped = 0x8;
// Typeface matching: measured against the style's own resolved record, not the base's.
constexpr uint16_t kMatchAgainstOwn = 0x10;
// The style bits a face of a family may carry of itself (bold, italic, outline, shadow, small
// capitals): a record naming a font and all of these needs no face of its own.
constexpr uint32_t kFaceStyleBits = 0x41B;

// A property answered by something other than a plain value (an object, a text).
constexpr int32_t kStatusPropertyDone = 0x3C0A8;
constexpr int32_t kStatusStyleBitsOutside = static_cast<int32_t>(0x81474028);
constexpr int32_t kStatusStyleBitsConflict = static_cast<int32_t>(0x81474018);

constexpr Fixed kDefaultCharSize = 0xC0000; // 12 points
// Where underline and strike-through lie when the font tells nothing: underline kind 0 (one
// point below the base line), strike-through kind 3 (23 hundredths of the height above it).
constexpr int kUnderlineKindDefault = 0;
constexpr int kStrikeKindDefault = 3;
constexpr Fixed kDoubleUnderlineGap = 0x20000; // 2 points
constexpr uint16_t kDefaultLanguage = 0x8007;
// Two language codes of old documents that gain a bit in the format update.
constexpr uint16_t kLanguageOldCodeA = 0x8006;
constexpr uint16_t kLanguageOldCodeB = 0x4006;
constexpr uint16_t kLanguageUpdatedBit = 0x2000;
constexpr Fixed kDefaultSmallScale = 0xC000; // 75 %

// The resolved properties that are copied byte for byte from a base.
struct TCharPropFields {
    int16_t resolvedFont = 1;
    int16_t requestedFont = 1;
    uint32_t styleBits = 0;
    int16_t textColor = 0;
    int16_t valueFormat = 1;
    int16_t lineStyle = 0;
    uint16_t language = kDefaultLanguage;
    THyphenationInfo hyphenation;
    int16_t spare1 = 0; // the spares keep every field aligned and the record free of padding
    TTrackInfo baselineOffset;
    int16_t spare2 = 0;
    TTrackInfo tracking;
    int16_t spare3 = 0;
    Fixed drawingShift = 0;
    Fixed smallCapsHScale = kDefaultSmallScale;
    Fixed smallCapsVScale = kDefaultSmallScale;
    Fixed offsetSizeScale = kDefaultSmallScale;
    uint32_t caseCode = kCodeNone;
    Fixed horScale = 0x10000;
    uint32_t underlineCode = kCodeNone;
    int16_t hyperlink = 0;
    int16_t spare4 = 0;
};
static_assert(sizeof(TCharPropFields) == 72);

// The resolved character record: the drawing style (font, size, style bits, character extra,
// scales) and the properties it does not carry. Kept in memory only.
struct TRCharProp : TCharPropFields {
    RStyle style;
    mutable RStyle smallCapsStyle; // made on first request, kept until the record is rebuilt
    // The extra line spacing the line composer adds for the style: 16.16 points, or when
    // proportional a 16.16 factor of the font size. No stored property sets it yet, so it
    // stays 0 and is not compared.
    Fixed lineExtra = 0;
    bool lineExtraProportional = false;
    // Fields 3 to 20, and of the drawing styles size, style bits, extras and scales.
    bool operator==(const TRCharProp& other) const;
    // The drawing style for small capitals: the drawing style scaled by the small-capitals
    // scales (each only when positive and not 1.0); a copy.
    RStyle SmallCapsStyle(CMivoDocument* document) const;
};

class CCharStyle : public CStyle,
                   public Sorvex::INonTPXCharacterStyle,
                   public Sorvex::IHyphenationStyle,
                   public Sorvex::ICharacterStyleToRStyle,
                   public TPX::IBasicCharacterStyle,
                   public TPX::IExtendedCharacterStyle {
    // A preview resolves its record from its base's with its overrides put in.
    friend class CPreviewCharStyle;

public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CCharStyle(const CObject* owner);
    // A style that names itself in Initialize after its base and language (the flag only
    // tells this constructor from the first).
    CCharStyle(const CObject* owner, bool);
    ~CCharStyle() override;

    uint32_t Kind() const override { return kCCharStyleClassTag; }
    void Initialize(CStyleList* list, int32_t index, uint16_t flags, int32_t nameIndex,
                    int32_t basedUpon) override;
    // A new style: with 0x2 (no parent given) based on the sheet's default character style;
    // stored style metrics dropped; with 0x1 an unnamed style named and its base told.
    uint16_t InitializeNew(uint16_t flags, const TValue* value, const TRecord* record,
                           TMessage* message) override;

    // The resolved record for the display flags (0: the document's own look), owned by the
    // style and valid until it is next invalidated.
    const TRCharProp* GetStyleInfo(uint16_t displayFlags);
    void Validate(uint16_t flags) override;
    void Invalidate(uint32_t tag, uint16_t flags) override;
    int32_t SetBasedUpon(int32_t index) override;
    // Once a base is made (flag 0x80 taken away), the typeface matches waiting for it run.
    void SetStyleFlags(uint16_t bits, bool clear) override;
    // The resolved style bits with the case and underline bits and the marks.
    uint32_t CombinedStyleWord() {
        Validate(0);
        return combined;
    }
    int16_t Generation() const { return generation; }
    int32_t ColorIndex() { return GetStyleInfo(0)->textColor; }
    int32_t LineStyleIndex() { return GetStyleInfo(0)->lineStyle; }
    Fixed AverageWidth();
    void AddStatistics(int32_t width, int32_t count);

    bool IsStyleProp(uint32_t tag) const override { return IsCharProp(tag); }
    static bool IsCharProp(uint32_t tag);
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    int32_t GetStyleProp(uint32_t tag, TValue* out, bool flag) override;
    int32_t SetStyleProp(uint32_t tag, const TValue* value, CStyle* base,
                         Sorvex::ITaggedAccess* record, uint16_t flags) override;
    bool Matches(XTaggedAccess* data, CStyle* style) const override;
    // Takes the style bits over from a piece's style (its resolved bits) or from the piece
    // itself, stored relative to this style's base; the style object's own properties are
    // not taken; the rest as the base class does.
    int32_t DefineProperty(uint32_t tag, uint32_t inheritTag, const TToken* piece,
                           CStyle* pieceStyle, Sorvex::ITaggedAccess* record) override;
    // Modes 1 and 2: the base's test, then equal resolved records; mode 3: the same base,
    // class and name and matching own records; other modes 0.
    uint16_t Compare(const CStyle* other, int mode, uint16_t flags) const override;
    // Adds or gives back one use of each entry the record refers to: the requested and
    // resolved fonts and the stored style metrics of the sheet, the colour and line style of
    // the document's draw styles and the value format of its format list.
    void UseFreeRefs(bool use, Sorvex::ITaggedAccess* record) override;
    // A clone of `source`: within one sheet each reference gains a use; from another sheet the
    // fonts come over into this sheet, the colour and line style into this document's draw
    // styles and the value format into its format list, each index rewritten (an entry that
    // cannot come over drops its element); stored style metrics are dropped (this document
    // measures anew), and within the sheet kept only while the source's are valid. A detached
    // source pins its size and font first. A clone that is the sheet's default character style
    // is flagged as the default.
    void CloneRefs(CStyle* source, TStyleClonePB* pb) override;
    // One use for each font descriptor and each stored style metric the record names.
    void CollectUseCounts(TStyleUseCounts* counts) override;
    // Appends the style's title: its icon and its name.
    int32_t CollectTitle(TValue* out) override;
    // The drawing style of a drop capital over `lines` lines at `scale` (16.16) for the
    // display flags: scaled by lines x scale, plus, over several lines of horizontal text,
    // (lines - 1) x descent / ascent.
    RStyle DropCapStyle(bool vertical, int32_t lines, Fixed scale, uint16_t displayFlags);
    // Makes this style (a run-time one, no entry of its sheet, based on a text style) the style
    // of drop capitals: its resolved drawing style is the one DropCapStyle gives for these
    // arguments, also after any later resolution.
    void ScaleAsDropCap(bool vertical, int32_t lines, Fixed scale, uint16_t displayFlags);
    // After loading a document of an older format: obsolete elements and codes; true when
    // something changed.
    bool UpdateFormat();

    // Changes an on/off pair by a word or a pair (see the style-bit rules); 0x3C028 when the
    // pair changed, else 0.
    // The interfaces other deliverables read the style through.
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return CStyle::AddRef(); }
    int32_t Release() override { return CStyle::Release(); }
    uint16_t GetLanguage() override { return GetStyleInfo(0)->language; }
    int32_t GetBaselineOffset(bool* relative) override;
    Fixed GetDrawingShift() override { return GetStyleInfo(0)->drawingShift; }
    Fixed GetOffsetSizeScale() override { return GetStyleInfo(0)->offsetSizeScale; }
    uint32_t GetCaseCode() override { return GetStyleInfo(0)->caseCode; }
    uint32_t GetUnderlineCode() override { return GetStyleInfo(0)->underlineCode; }
    bool GetStrikeThrough() override;
    uint8_t GetHyphenate() override { return GetStyleInfo(0)->hyphenation.hyphenate; }
    int16_t GetFewestCharacters() override { return GetStyleInfo(0)->hyphenation.fewest; }
    int16_t GetMinimumWordLength() override { return GetStyleInfo(0)->hyphenation.minWord; }
    RStyle GetDrawingStyle() override;
    int32_t GetGeneration() override { return generation; }
    IVLUnknown* AcquireStyleFontInstance(const TGUID& iid) override;
    Fixed GetSize() override;
    bool GetBold() override { return (CombinedStyleWord() & 0x1) != 0; }
    bool GetItalic() override { return (CombinedStyleWord() & 0x2) != 0; }
    bool GetSmallCaps() override { return (CombinedStyleWord() & 0x400) != 0; }
    bool GetUnderline() override { return (CombinedStyleWord() & 0x8000) != 0; }
    bool GetKuro() override { return (CombinedStyleWord() & 0x800) != 0; }
    // Needs the document's draw styles: none yet.
    IVLUnknown* AcquireColor() override;
    double GetHorizontalScale() override { return GetStyleInfo(0)->horScale / 65536.0; }
    double GetVerticalScale() override { return 1.0; }
    double GetTracking(bool* relative) override;
    bool GetExtendedFlag() override { return false; }

    static int32_t ChangeStdStyleBits(TOnOffStyleBits* bits, const TValue* value);
    // The style-word bits of a case and an underline code.
    static uint32_t CodeBitsOf(uint32_t caseCode, uint32_t underlineCode);
    // A preview of the style (a preview character style on it, outside the sheet), one
    // reference for the caller; null for a style that is no entry.
    CStyle* CreateExceptionPreview() override;
    // Tracking or baseline offset as a measure value: the amount as points or as a fraction by
    // its relative flag.
    static void TrackingValue(const TTrackInfo* info, TValue* out);
    // Writes a tracking or baseline offset from a value (a measure value, a fraction for a
    // relative amount, else points) starting from `current` (or the record's element), or
    // removes it when it equals the base's. 0x3C028 when the record changed.
    int32_t ChangeTracking(uint32_t tag, const TValue* value, const TTrackInfo* current,
                           Sorvex::ITaggedAccess* record, const TTrackInfo* base);
    // A fill-style property of the text colour (0x7D02A, ...): the document's draw styles give
    // a fill style with the property, from the stored colour or the one in effect; its index is
    // stored as the colour (none when it is the base's). 0x3C028 when the record changed.
    int32_t SetTextColorProp(uint32_t tag, const TValue* value, const TRCharProp* base,
                             Sorvex::ITaggedAccess* record);
    // Removes the on bits the base already has and the off bits it lacks.
    static void DropBackExceptionStyleBits(const TRCharProp* base, TOnOffStyleBits* bits);

    // Explains a style's own record (or a search-and-replace record, then with a null sheet):
    // one clause per property present, in a fixed order, each from the clause list with its
    // value put in; style bits in three passes (on, off, inverted). Elements of another stored
    // type than expected give no clause.
    static void ExplainExceptions(CTextStyles* sheet, TTextExplParams* params);
    // The name of a language: the value list's name of the code, else the language table's
    // name of its low byte, else the number.
    static CStr* LanguageName(uint16_t code);

    // ---- what the drawing style does not carry ----
    // Transforms the shape's text to the style's case (nothing for "----").
    virtual void ApplyXtraStyles(RShape shape);
    // Draws the text shape at `origin` with the text colour (nothing at all for a colour that
    // does not print when the focus prints or the document shows itself as printed; without
    // `drawText` the shape as it is), then underline and strike-through with the style's line
    // style through `transform`.
    virtual void DrawXtraStyles(RShape shape, IFocus* focus, const TPoint& origin, bool caseDone,
                                RTransform* transform, bool drawText);
    // The fill style of the text colour (kCharPropColor) or the line style
    // (kCharPropLineStyle) with a reference; null for other tags or missing entries.
    virtual CDrawStyle* AcquireDrawStyleToUse(uint32_t tag);
    // The document's draw styles, or null.
    CDrawStyleList* DrawStyles() const;
    // The fill a style without a colour of its own paints its text with: the standard ink that
    // lines paint with (the list's default fill is the white that frames and containers are
    // filled with, on which such text would not show).
    static int16_t TextInkOf(const CDrawStyleList* styles);
    // The base lines of underline by kind (0: one point below `y`; 1: one point below the
    // depth; 2: one point above the height measured up from the depth) and of strike-through
    // (3: 23 hundredths of the height above `y` in whole 16.16 units; other kinds: on `y`).
    static Fixed UnderlinePosition(int kind, Fixed y, Fixed height, Fixed depth);
    static Fixed StrikePosition(int kind, Fixed y, Fixed height);

    // ---- fonts ----
    // Without implicit typefaces: makes the record's font the face of its family that shows
    // the record's style bits (marked as set by matching when the record named no font); a
    // record without font and bits only loses a stale mark.
    void MatchSchnitt(Sorvex::ITaggedAccess* record, uint16_t flags);
    // MatchSchnitt on the own record, unless a base is still being made: then the sheet runs
    // it once that base changes again.
    void SafeMatchSchnitt(uint16_t flags);
    // The face of font descriptor `font`'s family for `styleBits`, entered in the sheet with
    // one use for the caller; 0 when the sheet has no such font or it cannot be had.
    static int32_t FaceFor(CTextStyles* sheet, int32_t font, uint32_t styleBits);
    uint16_t FontState() const { return fontState; }
    // With implicit typefaces, after the record's on/off bits went from `before` to `after`:
    // when a switched bit is one the family has faces for, the record's font becomes the
    // family's face for the new bits (plus the base's bits not switched off).
    void UpdateTypeFaceAfterStyleChange(Sorvex::ITaggedAccess* record,
                                        const TOnOffStyleBits& before,
                                        const TOnOffStyleBits& after);
    // Converts the own record to the sheet's typeface mode: on, the face in use moves to the
    // derived element (a font set by matching goes, so that the style inherits again); off,
    // the derived face becomes the font element (marked as set by matching when the record
    // had no font). The style is left unresolved without telling anyone.
    void SetUseImplicitTypeFaceProp(bool on);
    // The version-5 character mapping of `kind` of the resolved font as `iid` (one
    // reference); null without a font.
    IVLUnknown* AcquireVL5Mapping(int32_t kind, const TGUID& iid);
    // ---- stored style metrics ----
    // The indexes of the record's stored style metrics (at most 10).
    static std::vector<int32_t> StoredMetrics(Sorvex::ITaggedAccess* record);
    // Drops the record's stored metrics (their uses given back) and, unless flags has 0x4,
    // clears the metrics-valid flag and does the same for every style based on this one whose
    // own record does not set `tag` (all of them for tag 0 or the style bits).
    void SetMetricInvalid(Sorvex::ITaggedAccess* record, uint32_t tag, uint16_t flags);
    // Drops the record's stored metrics; the style resolves anew when one was missing or not
    // the one its drawing style measures with.
    void RemoveMetric(Sorvex::ITaggedAccess* record);
    // Drops the stored metrics of the kinds (bit 0x2 vertical, 0x1 the others) and resets
    // them in the drawing style; true when anything was dropped.
    bool OverrideMetric(uint16_t kinds);
    // The bits of the stored metrics that no longer fit the font (0x2 vertical, 0x1 others).
    uint16_t MetricCheck();
    // Attaches the metric tables to the drawing style of a record being resolved: the stored
    // ones (when the document stores metrics; a stored index without entry asks for a retry),
    // then, once the sheet's styles are validated, a width table, a kerning table (with the
    // kerning bit) and, when metrics are stored, a vertical metric, each new one stored as a
    // style metric of the document when metrics are stored. Before the sheet's styles are
    // validated a style still needing a table asks for a retry.
    void ValidateMetrices(TRCharProp* record, CFontDescriptor* font,
                          Sorvex::ITaggedAccess* ownRecord, bool* retry);
    // Whether the document keeps the metrics its lines were broken with.
    bool StoresMetrics() const;
    // Each stored metric becomes the sheet's equivalent for the resolved font (dropped when
    // there is none), when the resolved font differs from the requested one.
    void UpdateMetricForImplicitTypeFaceProp();
    // The sheet brought the stored metrics of an older document up to date: the style forgets
    // what it measured with and resolves again.
    void MetricsConverted();
    // A property the metrics are measured by changed in the own record (the font, the size or
    // the style bits): the stored metrics of this style and of the styles inheriting the
    // property go.
    void MetricsChanged(uint32_t tag);

private:
    // Writes the list of stored metrics (removes it when empty).
    static void WriteStoredMetrics(Sorvex::ITaggedAccess* record, const std::vector<int32_t>& list);
    // Frees the resolved record and empties the drawing styles without telling anyone.
    void ForgetResolution();
    CTextStyles* Sheet() const;
    // Flags the style as the sheet's default when it is the sheet's default character style.
    void FlagAsDefault();
    // Decides the resolved font of a record being resolved (with implicit typefaces the face
    // for the requested bits, kept in the derived element), then gives the drawing style its
    // font: the face's own bits join the requested ones.
    // Answers the face's own style bits.
    uint32_t ResolveFonts(Sorvex::ITaggedAccess* own, const TRCharProp* base, uint16_t flags);
    // Tells the font of the descriptor it is in use (and the one held before that it is not).
    void RegisterFontUse(int32_t font);
    void ReleaseFontUse();
    // After the style bits or the underline changed: the face is to be updated (implicit
    // typefaces) or matched at the invalidation.
    void TypeFaceChanged();
    // A new font for the record from a value: the sheet resolves it; 0x3C028 when the record
    // changed.
    int32_t SetFont(const TValue* value, const TRCharProp* base, Sorvex::ITaggedAccess* record,
                    uint16_t flags);
    // The explanation of the whole style: the kind's words, the base's name and the own record.
    CStr* Explanation();
    void FreeDisplay();
    // Names a style made to name itself: after its base and its language.
    void NameAfterBase(CStyleList* list, int32_t index);
    // Enters the name in the sheet as this style's; false when the sheet has no names.
    bool EnterName(const CStr& name);
    void ApplyOwnRecord(Sorvex::ITaggedAccess* own, const TRCharProp* base);
    int32_t SetStyleBits(const TValue* value);
    int32_t SetBitInherited(uint32_t bit, bool inherit);

    uint16_t fontState = 0;
    TRCharProp resolved;
    uint32_t combined = 0;
    TRCharProp* display = nullptr; // owned
    int16_t displayFlags = 0;
    int16_t generation = 0;
    int32_t widthSum = 0;
    int32_t widthCount = 0;
    IVLUnknown* fontInUse = nullptr; // counted: the resolved font's instance
    // A style of drop capitals: over how many lines, at what scale, for which display flags
    // (lines 0: an ordinary style).
    int32_t dropLines = 0;
    Fixed dropScale = 0x10000;
    bool dropVertical = false;
    uint16_t dropFlags = 0;
};
