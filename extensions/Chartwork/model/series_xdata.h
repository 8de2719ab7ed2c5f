// Per-value overrides of the data series of one chart: TGSeriesXData is one set of overrides
// (the stored 28-byte record), CGSeriesXDataList the use-counted list of them that the contents
// owns. Values (of any series) with exactly the same overrides share one element; a series maps
// its value numbers to element numbers. The union of override bits lets a chart without
// overrides answer every per-value question without looking at a value.
#pragma once

#include "core/lists/fixed_list.h"
#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class CGContents;
class CGSeries;
class CMivoDocument;

constexpr uint32_t kTGSeriesXDataTag = 0x16E1040;
constexpr uint32_t kCGSeriesXDataListClassTag = 0x16E1842;
constexpr uint32_t kCgSeriesXDataFilterTag = 0x16E1842;

// Override mask bits: which fields of a record count.
constexpr uint32_t kXDataFore = 0x1; // fore style and colour flags
constexpr uint32_t kXDataBack = 0x2;
constexpr uint32_t kXDataExtra = 0x4;
constexpr uint32_t kXDataTextBack = 0x8;
constexpr uint32_t kXDataLabelOffset = 0x400;
constexpr uint32_t kXDataTextStyle = 0x800;
constexpr uint32_t kXDataLeader = 0x1000;
constexpr uint32_t kXDataDropX = 0x2000;
constexpr uint32_t kXDataDropY = 0x4000;
constexpr uint32_t kXDataDropZ = 0x8000;
constexpr uint32_t kXDataPlacement = 0x10000;
constexpr uint32_t kXDataAll = 0x1FFFF;

// Value bits of a record (and the series bits): leader line, label placement, drop lines.
constexpr uint32_t kXValueLeader = 1u << 28;
constexpr uint32_t kXValuePlacement = 0x1F00000;
constexpr uint32_t kXValueDropX = 1u << 29;
constexpr uint32_t kXValueDropY = 1u << 30;
constexpr uint32_t kXValueDropZ = 1u << 31;

// The stored record; its layout is the element layout of the document.
struct TGSeriesXData {
    static void RegisterClass();

    uint32_t mask = 0;
    int16_t fore = 0;
    int16_t back = 0;
    int16_t extra = 0;
    int16_t textBack = 0;
    int16_t textStyle = 0;
    uint8_t colourFlags = 0;
    uint8_t spare = 0;
    Fixed distance = 0;
    Fixed angle = 0;
    uint32_t valueBits = 0;
};
static_assert(sizeof(TGSeriesXData) == 28, "the stored record is 28 bytes");

class CGSeriesXDataList : public CUseFixedList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGSeriesXDataList(CGContents* owner);
    // A list kept in the storage of `storage` (the contents' by default).
    CGSeriesXDataList(const CObject* storage, CGContents* owner);
    CGSeriesXDataList(const RItem& item, TClassInstanceSize size);
    ~CGSeriesXDataList() override;
    CGSeriesXDataList(const CGSeriesXDataList&) = delete;
    CGSeriesXDataList& operator=(const CGSeriesXDataList&) = delete;

    CObject* Clone(TClonePB* pb) override;
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    CGContents* Owner() const { return owner; }
    // The contents that read the list owns it, whatever the stored field named.
    void AdoptOwner(CGContents* contents) { owner = contents; }
    // Every override bit set since the list was made (or since a series removed it).
    uint32_t UnionOfFlags() const { return unionOfFlags; }
    // Clears those of the bits that no element in use still overrides: a series giving up its
    // overrides of a kind must not hide another series' overrides of it.
    void ClearUnionBits(uint32_t bits);
    // The override bits of every element in use.
    uint32_t MaskInUse();
    int32_t CachedElement() const { return cachedElement; }
    // Forgets the working copy (after elements were brought in from elsewhere).
    void ClearCache();

    // Getters: element e's override, else the series' own value. Element 0, a free slot or
    // an element beyond the list answers the series' value.
    int16_t GetForeColor(int32_t e, const CGSeries* series, bool zeroForSeries);
    int16_t GetBackColor(int32_t e, const CGSeries* series);
    int16_t GetExtraColor(int32_t e, const CGSeries* series);
    int16_t GetTextBackColor(int32_t e, const CGSeries* series);
    int16_t GetTextStyle(int32_t e, const CGSeries* series, bool ownOnly);
    uint8_t GetColorFlags(int32_t e, const CGSeries* series);
    void GetLabelOffset(int32_t e, int32_t* distance, int32_t* angle, const CGSeries* series);
    bool GetSpiderLegs(int32_t e, const CGSeries* series);
    uint32_t GetSpiderLegsPos(int32_t e, const CGSeries* series, bool ownOnly);
    bool GetDropLineX(int32_t e, const CGSeries* series);
    bool GetDropLineY(int32_t e, const CGSeries* series);
    bool GetDropLineZ(int32_t e, const CGSeries* series);

    // Setters answer the element that now holds the value's overrides (0: none left). A
    // negative style (or -1 for the flags) removes the override.
    int32_t SetForeColor(int32_t e, int16_t style);
    int32_t SetForeColor(int32_t e, int16_t style, uint8_t colourFlags, int32_t autoPosition);
    int32_t SetBackColor(int32_t e, int16_t style);
    int32_t SetExtraColor(int32_t e, int16_t style);
    int32_t SetTextBackColor(int32_t e, int16_t style);
    int32_t SetTextStyle(int32_t e, int16_t style);
    int32_t SetLabelOffset(int32_t e, int32_t distance, int32_t angle);
    int32_t SetSpiderLegs(int32_t e, int v);
    int32_t SetSpiderLegsPos(int32_t e, uint32_t v);
    int32_t SetDropLineX(int32_t e, int v);
    int32_t SetDropLineY(int32_t e, int v);
    int32_t SetDropLineZ(int32_t e, int v);

    // The record of element e (all zero for 0 or an element not in use).
    void GetCache(int32_t e, TGSeriesXData* out);
    // Replaces e's overrides by the record (style uses do not change).
    int32_t SetCache(int32_t e, const TGSeriesXData* record);
    // After element e was brought in from the source document: its styles become valid here.
    void CallCloneAidFor(int32_t e, TClonePB* pb, CMivoDocument* source, CMivoDocument* target);

private:
    // Whether e names an element in use.
    bool InUse(int32_t e);
    void LoadCache(int32_t e);
    int32_t StoreCache();
    int32_t SetStyle(int32_t e, int16_t TGSeriesXData::*field, uint32_t bit, int16_t style,
                     bool textStyles);
    int32_t SetFlag(int32_t e, uint32_t maskBit, uint32_t valueBit, int v);
    void UseStyle(bool textStyles, int16_t style, bool use);

    TGSeriesXData cache;
    int32_t cachedElement = 0;
    CGContents* owner = nullptr; // not held: the contents owns the list
    uint32_t unionOfFlags = 0;
};
