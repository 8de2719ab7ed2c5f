// CFormatList: a document's list of value formats. Cells, character styles, formulas in text
// and page numbers hold a 16-bit, 1-based format index into their document's list and one use
// of that entry; the list keeps the use counts, names entries through the component's
// element-name dictionary (a named entry holds one use for its name), moves formats between
// the lists of documents, resolves references to formats of the documents a document inherits
// from, seeds new documents with default formats and formats values with the pictures.
//
// Format 1 is the general format every document receives. Whoever receives an index from
// AddFormat, TransferFormat, AquireNamedFormat or ResolveFormatReference holds one use of it and
// gives it back with DeleteAt.
#pragma once

#include "components/kernel/mivo_component.h"
#include "storage/documents/mivo_document_save.h"

#include <cstdint>

class CDomain;
class CFormatDataList;
class CIndList;
class TToken;
class CMivoDocument;
class CTextLayoutRules;
class RShape;
class RStyle;
class TStream;
struct TCharStyleMetric;
struct TCompletePicture;
struct TStyleIndexList;

// The block of FlattenExtra kFlattenConvertFormat: the document is converted from one stored
// format version to another.
struct TFormatConversion {
    uint16_t fromFormat = 0;
    uint16_t toFormat = 0;
};
// Below this stored format version, lists kept entries without a picture.
constexpr uint16_t kFormatVersionPictureEntries = 0x400;
// Resources of format changes in the home document: pairs of name and picture text to remove
// ('RVFm') and to add ('AVFm'), for documents older than the resource's version.
constexpr uint32_t kResTypeRemovedFormats = 0x5256466D; // 'RVFm'
constexpr uint32_t kResTypeAddedFormats = 0x4156466D;   // 'AVFm'
// Clone classes a format list is cloned for.

constexpr uint32_t kCFormatListClassTag = 0x146E842;
// Persistent fields.
constexpr uint32_t kFieldFormatListFormats = 0x146E815;
constexpr uint32_t kFieldFormatListNodeFlags = 0x146E825;
// The registered filter of the entries.
constexpr uint32_t kFormatDataListFilterTag = 0x146E827;
// The value-format property that styles and cells carry.
constexpr uint32_t kPropValueFormat = 0x1469840;
// A format reference: bits 25 to 31 the chain depth (0 = the owner document's own list), bits 0
// to 23 the format index; bit 24 with index 0 marks a group separator in user-interface lists.
constexpr uint32_t kTypeFormatReference = 0x147B880;
constexpr uint32_t kFormatReferenceKind = 0x14A0880;
// The part code type of a token of a whole format list (its datum the list's reference
// constant).
constexpr uint32_t kTypeFormatListPart = 0x1464800;
constexpr int kFormatDepthShift = 25;
constexpr uint32_t kFormatIndexMask = 0x00FFFFFF;
// The notation bit of a picture text that is written in the neutral notation.
constexpr uint16_t kPictureNeutralNotation = 0x1;

// Default formats of the home document: pairs of name and picture text (neutral notation).
constexpr int16_t kStrListDefaultFormats = 3027;
// Component flags of a format list: fixed, and it lists its own entries.
constexpr uint16_t kFormatListComponentFlags = 0x0480;

// Clone kinds and the transfer flags they give.
constexpr int kCloneKindCopyIn = 41;
constexpr int kCloneKindKeepIndex = 35;
constexpr uint32_t kTransferKeepIndex = 0x08;

// Statuses.
constexpr int32_t kStatusFormatUnresolved = static_cast<int32_t>(0x8147F838);
constexpr int32_t kStatusDoneWithChange = 0x0003C028;
constexpr int32_t kStatusBadFormatResource = static_cast<int32_t>(0x8003B018);
// The kind of values that read as numbers.
constexpr uint32_t kKindNumber = 0x49840;

class CFormatList : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A new empty list of the owner's document under that component index.
    CFormatList(const CObject* owner, int32_t index);
    CFormatList(const RItem& item, TClassInstanceSize size);
    ~CFormatList() override;

    CStr* CreateDefaultName() override { return nullptr; }
    void AddToInventoryList(CList32* list) override;
    // Asked for the list's own row (its inventory part), the list answers its title, plain and
    // with its icon; everything else as any component.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    void TearOff(CDocument*, int) override {}
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    // Phase 0 makes a list whose entries have the same indexes.
    CObject* Clone(TClonePB* pb) override;

    CFormatDataList* Formats();
    // The list's document: the one of its storage, else the one it was made for.
    CMivoDocument* FormatDocument() const;
    // A list that lives outside the document's storage names its document (not counted).
    void SetFormatDocument(CMivoDocument* document) { madeFor = document; }
    uint16_t NodeFlags() const { return nodeFlags; }

    // Entry access; an index that addresses no entry gives 0, null or false.
    int16_t NameIndex(int16_t index);
    // The name into `str` (or a new string when null); null for an unnamed entry.
    CStr* Name(int16_t index, CStr* str);
    // A copy of the picture in a new memory block (the caller frees it with Free).
    TCompletePicture* CompiledPicture(int16_t index);
    // The format index of the first entry of that name (an equal name first, else a nearly
    // equal one), or 0; takes no use.
    int16_t FindNamedFormat(const CStr& name);
    bool FormatHasNumberPart(int16_t index);
    bool FormatHasDatePart(int16_t index);
    // Whether a number section of the format repeats a fill character.
    bool FormatHasFill(int16_t index);
    bool PropertyInfo(uint32_t tag) const { return tag == kPropValueFormat; }
    // A format reference (depth 0) to a valid index into `out`: 0; else kStatusPropertyRefused.
    int32_t GetFormatProperty(int16_t index, uint32_t tag, TValue* out, bool flag);
    // GetFormatProperty for every valid index of the list, the answers combined (any success
    // wins); kStatusPropertyRefused for an empty list.
    int32_t GetStylePropertyForList(const TStyleIndexList* list, uint32_t tag, TValue* out);

    // Use counts.
    void UseAt(int16_t index);
    // The last use of a named entry takes its name with it; an entry without uses is freed.
    void DeleteAt(int16_t index);
    void UseFreeAt(int16_t index, bool use);
    int32_t UseCountAt(int16_t index);
    void SuspendUseCounts();
    void ResumeUseCounts();

    // Stores a copy of the picture: a new entry when `index` is 0, else entry `index` is
    // replaced. A named entry gets one use more for its name. Answers the format index, one use
    // for the caller.
    int16_t AddFormat(const TCompletePicture* picture, const CStr* name, int16_t index = 0);
    // Compiles the text (bit 0 of `notation`, kPictureNeutralNotation: the neutral notation; no
    // text: the general format).
    int16_t AddFormat(const CStr* text, uint16_t notation, const CStr* name);
    // The format named exactly as the picture (in the neutral notation), else the picture
    // added under its own name; one use for the caller. 0 for a picture that does not compile.
    int16_t AcquirePictureFormat(const CStr& picture);

    // The index here of format `index` of `source`, one use for the caller; the transfer cache
    // answers a repeated transfer of one source entry with the same entry.
    int32_t TransferFormat(CFormatList* source, int32_t index, int kind);
    // The named format with one use for the caller, or 0: this list's entry of that name;
    // with bit 0 of `search`, the first one of the chain behind it (copied here); with bit 1,
    // the pair of that name of string list `list` (kStrListDefaultFormats for 0) compiled and
    // added.
    int16_t AquireNamedFormat(const CStr& name, uint16_t search, int16_t list, CDomain* domain);
    // The format a value names, one use for the caller, or 0: a format reference of any chain
    // depth, a name, or a token of an entry of a format list. A depth-0 reference to a freed index
    // throws kStatusBadListIndex.
    int16_t ResolveFormatReference(const TValue* value);
    // Stores the format a value names into a 16-bit slot of the caller (one use moves with
    // it): kStatusDoneWithChange when the slot changed, 0 when it held that format already;
    // kStatusPropertyRefused for another tag; kStatusFormatUnresolved when nothing is named
    // and bit 0 of `flags` does not allow that.
    int32_t SetDirectProperty(int16_t* slot, uint32_t tag, const TValue* value, uint16_t flags);

    // For a named entry, another entry of an equal name and the same picture takes over its
    // users (*out: that entry, or 0 when there is none); nothing for an unnamed entry. Answers 0.
    int32_t MergeStyle(TMessage* message, int16_t index, int16_t* out);
    // Pictures of lists that hold a currency format of older program versions lose their
    // negative exponents; answers how many were changed (the list is then marked changed).
    int32_t Repair();

    // The text of a number in the format; format 1 stands in for an index that addresses none.
    void ValueToText(int16_t index, double number, CStr* str);
    // The same for a value type: kTypeDouble, kTypeFixed (16.16 in `number`), kTypeDateTime
    // or kTypeDuration.
    void ValueToText(int16_t index, double number, uint32_t type, CStr* str);
    // The same; *fillAt receives where (1-based) the text's fill character stands, or -1.
    void ValueToText(int16_t index, double number, uint32_t type, CStr* str, int32_t* fillAt,
                     bool drawn = false);
    // A number value (fixed or double) and a date or duration value in the format, into `str`
    // (replacing its contents); format 1 stands in for a missing one. Shapes, widths and the
    // decimal position come with the layout of formatted text: the shape is left as it is, the
    // widths are 0. A number's text style and colour are those its section names
    // (SectionStyles), else 0. A fill character shows once: `width` is a limit of the caller's,
    // not the width of a field to fill. `drawn` asks for the drawn form, whose '?' placeholders
    // without a digit are spaces as wide as a digit, so that drawn numbers line up on their
    // decimal points; else they are ordinary spaces.
    void PictureFormatForNumber(const TValue* value, int32_t width, const RStyle* style,
                                RShape* shape, int32_t* usedWidth, CStr* str, int16_t index,
                                bool alignDecimal, int32_t* decimalPosition,
                                TCharStyleMetric* metric, int32_t* textStyle, int32_t* colour,
                                CTextLayoutRules* rules, bool drawn = false);
    // A number's text with the fill character of its section repeated so that the text fills
    // `width` (16.16) in `style`: the text of a field that the fill stretches, as a cell's, in
    // the drawn form (see PictureFormatForNumber).
    void NumberTextToWidth(const TValue* value, int16_t index, int32_t width, const RStyle* style,
                           CStr* str);
    // The text style and the colour (fill style index) the section that shows the number
    // names; the colour is -1 when that section names none but another one does. Slots are left
    // as they are when nothing is named.
    void SectionStyles(int16_t index, uint32_t type, int32_t fixed, double number,
                       int32_t* textStyle, int32_t* colour);
    void PictureFormatForDate(const TValue* value, int32_t width, const RStyle* style,
                              RShape* shape, int32_t* usedWidth, CStr* str, int16_t index,
                              bool alignDecimal, int32_t* decimalPosition, int32_t textStyle,
                              CTextLayoutRules* rules);
    // Shows nothing: values are not shown as shapes by the list.
    void ValueToShape() {}
    // Rounds the number as the format shows it (`fixed`, when given, holds the 16.16 value of a
    // kTypeFixed number); answers the type after rounding, 0 for a missing format.
    uint32_t RoundNumber(int16_t index, uint32_t valueType, double* number, const int32_t* fixed);
    // Rounds a value in place: numbers (fixed, double, or anything of the number kind read as
    // one), dates and durations; empty values and strings stay.
    void RoundNumber(int16_t index, TValue* value);

    // Whether the format reads the typed text, and the value it reads (false for a missing one).
    bool MatchesFormat(int16_t index, const char16_t* text, TValue* value, bool flag);
    // The format of this list or of the inherited documents' that reads the typed text most
    // closely, with one use for the caller (copied here when it is an inherited one), or 0;
    // *out receives the value read.
    int32_t AcquireMatchingFormat(const char16_t* text, TValue* out);

    // Seeds a new list: with a string list, its pairs of name and picture (each entry holding
    // only its name's use); with 0, format 1 of the inherited document's list (its first general
    // format instead when format 1 is the old date format "21/8/1996" or "8/21/1996").
    void InitList(int16_t list);

    // In the home document, while a document of an older format version is converted: the
    // named formats that the format-change resources of the loaded domains remove and add.
    void AddOrRemoveFormatsToHomeDocu(const TFormatConversion* info);
    // One format-change resource (a version, a count of strings, the flattened strings as
    // pairs of name and picture text): applied when the document's old version is below the
    // resource's. A resource that ends early is applied as far as it goes and then refused
    // (kStatusBadFormatResource).
    void ApplyFormatChanges(TStream* resource, bool remove, uint16_t oldVersion);

    // The user-interface list of named formats across the chain of inherited documents (a new
    // reference): one entry per shown format, (depth << 25) | index, grouped by depth; a nearer
    // list's format hides an inherited one of the same name.
    CIndList* AcquireUIList(uint16_t flags);

    // An index list of the entries (a new reference), in index order, whose reference constant
    // is `partCodePayload`; the list's own properties use it.
    CIndList* CreateFormatList(int32_t partCodePayload);
    // Makes the token name the whole list with a part code of type kTypeFormatListPart whose
    // datum is `partCodePayload`.
    void SetListToken(TToken* token, int32_t partCodePayload);

    // The list of the document `depth` steps along the chain of inherited documents (this one
    // for 0), or null.
    CFormatList* ChainList(int depth);

private:
    // A number value's text in the format and where its fill character stands; answers the
    // type it was read as (kTypeFixed, kTypeDouble, else nothing was written).
    uint32_t NumberText(const TValue* value, int16_t index, CStr* str, int32_t* fillAt,
                        int32_t* fixed, double* number, bool drawn = false);
    // The entry's picture inside the list, or null.
    const TCompletePicture* Picture(int16_t index, int32_t* size);
    void Attach();

    CFormatDataList* formats = nullptr; // owned
    uint16_t nodeFlags = 0;
    CIndList* uiList = nullptr; // one reference; not stored
    CMivoDocument* madeFor = nullptr;
};

// The value of a format reference.
inline uint32_t FormatReference(int depth, int32_t index) {
    return (static_cast<uint32_t>(depth) << kFormatDepthShift) |
           (static_cast<uint32_t>(index) & kFormatIndexMask);
}
