// CGValueList: the column of chart cells that a chart uses for one role (the y values of a
// series, its x values, the category names, ...), named by its value-list tag. Axes and
// displayers read it through GetNumAt, which adds implicit values and fills gaps, and through
// the cached minimum, maximum, sum and stacking positions, which BuildStackingCache computes
// for all series of an axis group at once.
//
// The stored form holds the cells as 8-byte numbers in the stream's byte order, bit for bit
// (a text list adds each entry's kind and part index after its cell);
// a stored list is outside data and is read with its count and element size checked.
#pragma once

#include "core/lists/fixed_list.h"
#include "extensions/Chartwork/model/chart_value.h"

#include <cstdint>

class CGContents;
class CGScaler;
class CGSelObject;
class CGSeries;
class CMivoDocument;
class CStrList;
class CStr;
class TValue;
class TValueList;

constexpr uint32_t kCGValueListClassTag = 0x16C1042;

// Stored fields.
constexpr uint32_t kCgFieldListTag = 0x16C1015;
constexpr uint32_t kCgFieldListContents = 0x16C1075;
constexpr uint32_t kCgFieldListSeries = 0x16C1035;
constexpr uint32_t kCgFieldListFormula = 0x16C1045;
constexpr uint32_t kCgFieldListFlags = 0x16C1065;
constexpr uint32_t kCgFieldListFormat = 0x16C1085;
constexpr uint32_t kTypeCGContentsRef = 0x16A8852;
constexpr uint32_t kTypeCGSeriesRef = 0x16B4852;

// List flags.
constexpr uint16_t kListImplicitMask = 0x0007;
constexpr uint16_t kListImplicitIndex = 1;
constexpr uint16_t kListImplicitZero = 2;
constexpr uint16_t kListImplicitOne = 4;
constexpr uint16_t kListFromTable = 0x0008;
constexpr uint16_t kListTimeRanges = 0x0010;
constexpr uint16_t kListTimePoints = 0x0020;
constexpr uint16_t kListText = 0x0040;
constexpr uint16_t kListKindBits = 0x0070;
constexpr uint16_t kListNoFormulaText = 0x0100;
constexpr uint16_t kListPercentFormat = 0x4000;

// Cache state bits.
constexpr uint16_t kCacheMinMax = 0x40;
constexpr uint16_t kCacheStacking = 0x80;

// Value-list tags treated specially.
constexpr uint32_t kListTagSeriesX = 0x16B481A;
constexpr uint32_t kListTagSeriesY = 0x16B482A;
constexpr uint32_t kListTagCategories = 0x16B601A;
constexpr uint32_t kListTagCategories2 = 0x16B603A;
constexpr uint32_t kListTagLabelTexts = 0x16B48FA;
// A pie segment's distance pulled out of the circle.
constexpr uint32_t kListTagPullOut = 0x16B685A;

// Properties: the contents that keeps the formula, the formula text (the second one in
// row-and-column notation).
constexpr uint32_t kPropCgFormulaContents = 0x145A02A;
constexpr uint32_t kPropCgFormulaText = 0x145A03A;
constexpr uint32_t kPropCgFormulaTextR1C1 = 0x145A04A;

// A copy for another purpose than a plain or a piece copy is refused.
constexpr int32_t kCgBadCloneTarget = static_cast<int32_t>(0x80050818);

// The most elements a list holds.
constexpr int32_t kMaxListValues = 16000;

// Stacking position flags of an entry.
constexpr uint16_t kStackBottom = 0x0001;
constexpr uint16_t kStackTop = 0x0002;
constexpr uint16_t kStackAnswered = 0x0004;

// One entry of a stacking cache: where the top of the segment lies and its position flags.
#pragma pack(push, 1)
struct TGStackEntry {
    double cumulative = 0.0;
    uint16_t flags = 0;
};
#pragma pack(pop)
static_assert(sizeof(TGStackEntry) == 10, "a stacking entry is ten bytes");

class CGValueList : public CFixedList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A list owned by the (master) contents, or by the given owner (the head of a cluster).
    CGValueList(CGContents* contents, CGSeries* series, uint32_t tag, uint16_t flags,
                const CObject* owner = nullptr);
    CGValueList(const RItem& item, TClassInstanceSize size);
    ~CGValueList() override;
    CGValueList(const CGValueList&) = delete;
    CGValueList& operator=(const CGValueList&) = delete;

    // The contents' default number format.
    void Init();

    uint32_t Tag() const { return tag; }
    uint16_t ListFlags() const { return listFlags; }
    void SetListFlags(uint16_t f) { listFlags = f; }
    CGContents* Contents() const { return contents; }
    CGSeries* Series() const { return series; }
    // After reading: the list belongs to this series and contents, whatever its back links
    // named.
    void AdoptSeries(CGSeries* s) { series = s; }
    void AdoptContents(CGContents* c) { contents = c; }
    int32_t Formula() const { return formula; }
    // The owner learns its formula's number from the formula service.
    void SetFormula(int32_t f) { formula = f; }
    int16_t PicFormat() const { return picFormat; }
    // A text list renders its texts again in the new format.
    virtual void SetPicFormat(int16_t format) { picFormat = format; }
    uint16_t CacheState() const { return cacheState; }

    // The cell at index (1-based); empty past the end.
    TGValue CellAt(int32_t index);

    // 0 no value, 1 a value, 2 a filled-in value.
    uint16_t GetNumAt(int32_t index, double* out, CGScaler* axis);
    bool GetNumWithLimitAt(int32_t index, double* out, CGScaler* axis, const double& limit);
    bool GetDirectNumAt(int32_t index, double* out, uint16_t flags);
    void SetNumAt(int32_t index, double* value);
    void AddDirectNumAt(int32_t index, const double& x);
    void ReplaceDirectIfSmaller(int32_t index, const double& x);
    void ReplaceDirectIfBigger(int32_t index, const double& x);
    bool Equal(int32_t index, const double& x, uint16_t kind);
    virtual bool EqualString(int32_t index, const TValue* value);
    virtual CStr* GetTextAt(int32_t index, CStr* into, uint16_t format);

    int32_t CountSpecial(CGScaler* axis);
    bool GetMinMax(CGScaler* axis, double* min, double* max);
    bool GetSum(CGScaler* axis, double* sum);
    uint16_t GetStackPosition(CGScaler* axis, int32_t j, double* from, double* to);
    void ReadyForScaler(CGScaler* axis);
    // Fills the stacking caches of every series of the axis's group.
    static void BuildStackingCache(CGScaler* axis);

    bool SetValues(const TValue* values, uint16_t textStyle);
    // One converted value appended: its index, 0 when refused.
    virtual int32_t InsertInOrder(const TValue* value, uint16_t textStyle);
    // Appends an element of the width the list's class appends (a cell; a text list's entry);
    // 0 when the list is of another width (read from a damaged cluster): copying its own width
    // from the element would read past it.
    virtual int32_t InsertInOrder(const void* element);
    // The width of the elements the class appends.
    virtual int32_t AppendedElementBytes() const { return int32_t(sizeof(TGValue)); }

    void DeleteAt(int32_t index) override;
    void SetDirty();
    // Keeps a reference on the new cache (null: none).
    void SetStackingInfoCache(CFixedList* cache);
    CFixedList* StackingInfoCache() const { return stackCache; }

    // The list's formula as text (a list without one is given a formula of its constants);
    // property 0x145A02A names the contents, 0x145A03A and 0x145A04A the formula text, the
    // document's number format tags the list's format.
    virtual int32_t GetFormulaText(TValue* out, const TValue* parameter);
    void DeleteFormula();
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // The object a formula of the list belongs to: the series, or the contents' own object.
    CGSelObject* FormulaOwner() const;
    // The owner stops being known to the list when it goes (the contents or the series).
    void OwnerGone(const CObject* owner);

    // The making pass copies the list for the target's copy of its series and records the pair
    // with the target document; the transfer pass moves the number format and the formula.
    CObject* Clone(TClonePB* pb) override;
    // Taken out of its document: the formula, the cells with their texts and the number format
    // are given back.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    void WriteContents(TStream& stream) override;
    void ReadContents(TStream& stream) override;

protected:
    // A list whose elements are records of the type that begin with the cell (a text list's).
    CGValueList(CGContents* contents, CGSeries* series, uint32_t tag, uint16_t flags,
                int16_t elementSize, uint32_t elementType);
    // The string pool of the contents (null without one).
    CStrList* CellPool() { return Pool(); }
    // The constants of a formula made from the list's values, one element per entry.
    virtual void AddFormulaConstants(TValueList* constants);

private:
    void CalcMinMax(CGScaler* axis);
    bool IsTimeConsistent(CGScaler* axis) const;
    uint16_t FillGap(int32_t index, double* out, uint16_t acc);
    void AppendEmpty();
    // The contents' string pool, held by the list from its first use: releasing a text never
    // reaches a pool already gone.
    CStrList* Pool();
    void ReleaseText(const TGValue& cell);
    CMivoDocument* ListDocument() const;
    void TransferPass(CGValueList* source);
    void StoreCell(int32_t index, const TGValue& cell);

    uint16_t cacheState = 0;
    double minimum = 0.0;
    double maximum = 0.0;
    double sum = 0.0;
    CFixedList* stackCache = nullptr; // one reference
    uint32_t tag = 0;
    CGContents* contents = nullptr; // cleared when the contents goes
    CGSeries* series = nullptr;     // cleared when the series goes
    CStrList* pool = nullptr;       // one reference
    int32_t formula = 0;
    uint16_t listFlags = 0;
    int16_t picFormat = 0;
};
