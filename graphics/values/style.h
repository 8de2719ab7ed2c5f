// Styles: how a shape's outline is stroked (width, joins, caps, dashes, an 8x8 pattern, offsets)
// and how text is set (through the owned text-style data and character-style record). RStyle is
// the shared handle to a TStyleData record and follows the handle discipline of the inks
// (graphics/values/ink.h).
#pragma once

#include "core/numeric/fixed_point.h"
#include "graphics/values/text_style_data.h"

#include <cstdint>
#include <vector>

class CStr;
class CTextLayoutRules;
namespace Sorvex {
class ITaggedAccess;
}
class IFocus;
struct TCharStyleData;
struct TFMHeader;
struct TGUID;

// Attribute bits.
constexpr uint32_t kStyleInside = 0x4;
constexpr uint32_t kStyleOutside = 0x8;
constexpr uint32_t kStyleSquareCaps = 0x10000;
constexpr uint32_t kStyleRoundCaps = 0x20000;
constexpr uint32_t kStylePattern = 0x800000;
constexpr uint32_t kStyleDottedHairline = 0x1000000;

// Join flags.
constexpr uint32_t kJoinRound = 0x1;
constexpr uint32_t kJoinBevel = 0x2;

struct T8Pattern {
    uint8_t rows[8]; // first row first
};

struct TJoinRecord {
    uint32_t flags = 0;
    Fixed miterLimit = kFixedOne;
};

// Accepted by SetCap and not stored: caps are attribute bits.
struct TCapRecord {
    uint32_t flags = 0;
};

// The exchange form of a dash: a 16-bit count followed directly by that many 16.16 lengths,
// 2 + 4 x count bytes in one block from the memory manager.
struct TDashRecord {
    int16_t count;

    Fixed Length(int32_t i) const;
    void SetLength(int32_t i, Fixed length);
    int32_t Bytes() const { return ByteSize(count); }
    static int32_t ByteSize(int16_t count) { return 2 + 4 * (count > 0 ? count : 0); }
    // A new block for the count, freed with Free.
    static TDashRecord* New(int16_t count);
    // Both missing, one missing and the other empty, or the same bytes.
    static bool Equal(const TDashRecord* a, const TDashRecord* b);
};

// The working form of a dash.
struct TDashDescriptor {
    int16_t count = 0;
    uint16_t word = 0; // 0 when built from a dash record
    Fixed phase = 0;
    std::vector<Fixed> lengths;

    bool operator==(const TDashDescriptor& other) const = default;
};

struct TStyleData {
    int32_t useCount = 1;
    Fixed lineWidth = kFixedOne;
    Fixed orthogonalShift = 0;
    Fixed startOffset = 0;
    Fixed endOffset = 0;
    uint32_t attributes = 0;
    int32_t curveError = 0;
    Sorvex::TTextStyleData* textStyleData = nullptr; // owned
    TCharStyleData* charStyle = nullptr;             // owned
    T8Pattern pattern;                               // valid while kStylePattern is set
    uint32_t joinFlags = 0;
    Fixed miterLimit = kFixedOne;
    TDashDescriptor* dashDescriptor = nullptr; // owned
    TDashRecord* dashRecord = nullptr;         // owned block
    bool pixelLineWidth = true;
    uint8_t spare = 0;
    int16_t changeStamp = 0;

    TStyleData() = default;
    TStyleData(const TStyleData&) = delete;
    TStyleData& operator=(const TStyleData&) = delete;
    ~TStyleData();
};

class RStyle {
public:
    RStyle() = default;
    explicit RStyle(TStyleData* record);
    RStyle(const RStyle& other);
    // With `privateCopy`: a new record that clones the text-style data and copies the
    // character-style record, the dash descriptor and the dash record.
    RStyle(const RStyle& other, bool privateCopy);
    ~RStyle() { Dispose(); }

    RStyle& operator=(const RStyle& other);
    RStyle& operator=(TStyleData* record);

    void Dispose();
    void Free();
    void Use() const;
    int32_t UseCount() const { return record ? record->useCount : 0; }
    void Init();

    // ---- line side ----
    Fixed LineWidth() const { return record ? record->lineWidth : kFixedOne; }
    bool IsPixelLineWidth() const { return !record || record->pixelLineWidth; }
    Fixed OrthogonalShift() const { return record ? record->orthogonalShift : 0; }
    Fixed StartOffset() const { return record ? record->startOffset : 0; }
    Fixed EndOffset() const { return record ? record->endOffset : 0; }
    uint32_t Attributes() const { return record ? record->attributes : 0; }
    int32_t CurveError() const { return record ? record->curveError : 0; }
    TJoinRecord* GetJoin(TJoinRecord* out) const;
    // The pattern, or null when none is set.
    const T8Pattern* Pattern() const;
    // A copy in a new block (freed with Free), or null.
    TDashRecord* GetDash() const;
    // A new copy the caller deletes, or null.
    TDashDescriptor* CopyDash() const;

    void SetLineWidth(Fixed width);
    void SetPixelLineWidth(Fixed width);
    void SetOrthogonalShift(Fixed shift);
    void SetStartOffset(Fixed offset);
    void SetEndOffset(Fixed offset);
    void SetAttributes(uint32_t attributes); // the pattern bit keeps its value
    void SetJoin(const TJoinRecord* join);
    void SetCap(const TCapRecord* cap);
    void SetDash(const TDashRecord* dash);
    void SetDash(const TDashDescriptor& dash);
    void SetDashPhase(Fixed phase);
    void ClearDash();
    void Set8Pattern(const T8Pattern* pattern);
    void SetCurveError(int32_t error);

    // ---- text side ----
    Fixed GetSize();
    void SetSize(Fixed size);
    void SetFontInstance(IVLUnknown* font);
    // The prepared font's interface `iid` with a reference, or null.
    IVLUnknown* AcquireFontInstance(const TGUID& iid);
    uint32_t GetStdStyles() const;
    void SetStdStyles(uint32_t bits);
    Fixed GetChExtra() const;
    void SetChExtra(Fixed extra);
    Fixed GetSpExtra() const;
    void SetSpExtra(Fixed extra);
    Fixed GetHorScale() const;
    void SetHorScale(Fixed scale);
    Fixed GetVerScale() const;
    void SetVerScale(Fixed scale);
    void ConcatHScale(Fixed factor);
    void ConcatVScale(Fixed factor);
    void ConcatScale(Fixed factor);
    void CharStyleMetric(TCharStyleMetric* out) const;
    int32_t GetMetricKinds(uint32_t kinds[3]) const;
    TFMTable* AcquireMetric(uint32_t kind) const;
    void SetMetric(TFMTable* table);
    void ResetMetric(uint32_t kind);
    void InitForMetricTables();
    // How the table fits the style's prepared font; a null table throws 0x80041018.
    int32_t CheckMetric(TFMTable* table, uint16_t flags);
    // The width of `byteLength` bytes of text in `encoding`: two-byte Unicode (0x8000) is
    // measured as it is, any other encoding is converted through the Unicode service first (no
    // service: 0x80041018; a service without the conversion interface: the missing-interface
    // error; an encoding it cannot name: 0x80041018).
    Fixed MeasureText(const void* text, int32_t byteLength, uint16_t encoding, Fixed* widths,
                      Fixed* extra, IFocus* focus);
    Fixed TextWidth(const CStr& text);

    // ---- character-style side ----
    TCharStyleData* CharStyle() const;
    int32_t GetEncodings(int16_t* out, int32_t room) const;
    bool IsResolutionDependentMetricAllowed() const;
    void SetResolutionDependentMetricAllowed(bool allowed);
    void SetLayoutRules(CTextLayoutRules* rules);
    bool MayUseSameWidths(const TStyleData* other) const;

    // ---- statics ----
    // The record of user-interface style `index` (1..24, any other index style 3) with its
    // count raised, or null while the styles are not there.
    static TStyleData* GetDefaultCharStyle(int16_t index);
    // The metric table stored in a style's tagged data (the vertical, then the width, then the
    // kerning element), with one reference; null when there is none or it cannot be trusted.
    static TFMTable* ResolveMetric(Sorvex::ITaggedAccess* block);
    static RStyle PrintableDefStyle(int32_t index);
    // Answers true; the identifier is not set.
    static bool FindFontID(const CStr& name, int32_t* id);
    // Whether widths of the font at `size` are its widths per em scaled, so that a table per em
    // serves; false for a font that cannot tell.
    static bool IsWidthTableLinear(IVLUnknown* font, Fixed size);
    // Tables made from the installed font (runtime tables, one reference): widths of
    // U+0000..U+007F at `size` (0: per em), every kerning pair at 12 fraction bits, and the
    // vertical measures of the style's prepared font at its size. A null font throws 0x80041018,
    // one that cannot be measured the missing-interface error.
    static TFMTable* CreateWidthTable(IVLUnknown* font, Fixed size, uint16_t flags);
    static TFMTable* CreateKernTable(IVLUnknown* font);
    TFMTable* CreateVerticalMetricTable();
    // The table that stored metric data of the older layout describes (one reference), or null
    // when it describes none that can be trusted.
    static TFMTable* ConvertMetricFormat(const TFMHeader& header, Sorvex::ITaggedAccess* block);
    static void SetInterCharacterDistances() {}
    // Copies from user-interface style `index` the size and the standard style bits where
    // their flags are set (the font once the typography service is there).
    void SetDraftStyle(int32_t index, int16_t unused, bool font, bool size, bool styles, bool);

    TStyleData* Record() const { return record; }
    int16_t ChangeStamp() const { return record ? record->changeStamp : 0; }
    TStyleData* Detach() {
        TStyleData* r = record;
        record = nullptr;
        return r;
    }

private:
    TStyleData* Changing();
    // The offsets' rule: an empty style stays empty for 0, an equal value changes nothing.
    void SetOffset(Fixed TStyleData::*field, Fixed value);
    // The text-style data that queries read: the record's, else user-interface style 3's.
    Sorvex::TTextStyleData* TextData() const;
    // The record's own text-style data, made normal when missing (lowering the stamp).
    Sorvex::TTextStyleData* OwnTextData();

    TStyleData* record = nullptr;
};

static_assert(sizeof(RStyle) == sizeof(void*), "a handle is one pointer");

// The standard pattern styles: empty from program load, given their patterns with the standard
// inks (InitStandardInks).
extern RStyle kLightGrayPatStyle;
extern RStyle kGrayPatStyle;
extern RStyle kDarkGrayPatStyle;
