// The series engine of filling: it analyses the values of a source line of cells, decides what
// kind of series they make (a copy of the pattern, an arithmetic or geometric progression,
// dates by days, weeks, months, quarters or years, month or weekday names, numbers inside
// texts) and produces the values that continue it. The contents' fill, the fill-series
// command's preview and the fill handle's feedback each run one engine.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/interfaces.h"

#include <cstdint>
#include <string>
#include <vector>

class CSpContents;
class TValue;
struct T3DRange;

// Fill kinds.
constexpr uint32_t kSpFillKindAutomatic = 0x66644175; // "fdAu"
constexpr uint32_t kSpFillKindCopy = 0x6664434F;      // "fdCO"
constexpr uint32_t kSpFillKindAdd = 0x66644164;       // "fdAd"
constexpr uint32_t kSpFillKindMultiply = 0x66644D75;  // "fdMu"
constexpr uint32_t kSpFillKindDate = 0x66644461;      // "fdDa"
// Date units.
constexpr uint32_t kSpFillUnitDay = 0x64617956;     // "dayV"
constexpr uint32_t kSpFillUnitWeek = 0x77656B56;    // "wekV"
constexpr uint32_t kSpFillUnitMonth = 0x6D6F6E56;   // "monV"
constexpr uint32_t kSpFillUnitQuarter = 0x71756156; // "quaV"
constexpr uint32_t kSpFillUnitYear = 0x79656156;    // "yeaV"
constexpr uint32_t kSpFillUnitHour = 0x686F7556;    // "houV"
constexpr uint32_t kSpFillUnitMinute = 0x6D696E56;  // "minV"
constexpr uint32_t kSpFillUnitSecond = 0x73656B56;  // "sekV"

// Series flags: the low bits are the kinds, the high ones how a value is written.
constexpr uint16_t kSpSeriesAutomatic = 0x0001;
constexpr uint16_t kSpSeriesCopy = 0x0002;
constexpr uint16_t kSpSeriesArithmetic = 0x0004;
constexpr uint16_t kSpSeriesGeometric = 0x0008;
constexpr uint16_t kSpSeriesDate = 0x0010;
constexpr uint16_t kSpSeriesMonths = 0x0020;
constexpr uint16_t kSpSeriesWeekdays = 0x0040;
constexpr uint16_t kSpSeriesMonthAbbrevs = 0x0080;
constexpr uint16_t kSpSeriesWeekdayAbbrevs = 0x0100;
constexpr uint16_t kSpSeriesKindMask = 0x0FFF;
constexpr uint16_t kSpSeriesNumberAtEnd = 0x1000;
constexpr uint16_t kSpSeriesFirstUpper = 0x2000;
constexpr uint16_t kSpSeriesSecondUpper = 0x4000;
constexpr uint16_t kSpSeriesLastOfMonth = 0x8000;

// {2AFF5840-A723-49E2-B198-B25E2AF27DAC}
inline constexpr TGUID IID_ISpFillDown = {
    0x2AFF5840, 0xA723, 0x49E2, {0xB1, 0x98, 0xB2, 0x5E, 0x2A, 0xF2, 0x7D, 0xAC}};

class ISpFillDown : public IVLUnknown {
public:
    // Prepares a series from explicit values (a value list, or one value).
    virtual int32_t Setup(const TValue* values, bool reverse, uint32_t kind, uint32_t unit,
                          const TValue* step, const TValue* limit) = 0;
    // Reads at most *count cells of the range's first column (vertical) or row from its start
    // (its end in reverse) and prepares the series from them.
    virtual int32_t SetupFromRange(const T3DRange* range, int16_t* count, bool vertical,
                                   bool reverse, uint32_t kind, uint32_t unit, const TValue* step,
                                   const TValue* limit) = 0;
    // The kind decided: "fdAu", "fdCO", "fdMu" or "fdAd"; 0 for nothing to do.
    virtual uint32_t Kind() = 0;
    // The value after the previous one; false when the series stops.
    virtual bool Next(TValue* out) = 0;
    // The n-th value after the source (from 1); false when the limit was passed.
    virtual bool ValueAt(int32_t n, TValue* out) = 0;

protected:
    ~ISpFillDown() = default;
};

class TFillDownHandler final : public ISpFillDown {
public:
    explicit TFillDownHandler(CSpContents* contents);

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override;
    int32_t Release() override;

    int32_t Setup(const TValue* values, bool reverse, uint32_t kind, uint32_t unit,
                  const TValue* step, const TValue* limit) override;
    int32_t SetupFromRange(const T3DRange* range, int16_t* count, bool vertical, bool reverse,
                           uint32_t kind, uint32_t unit, const TValue* step,
                           const TValue* limit) override;
    uint32_t Kind() override;
    bool Next(TValue* out) override;
    bool ValueAt(int32_t n, TValue* out) override;

    uint16_t SeriesFlags() const { return flags; }

    // One source value as the engine reads it.
    struct TSource {
        enum : uint8_t { kEmpty, kNumber, kDate, kTime, kText, kError, kOther } kind = kEmpty;
        double number = 0;
        std::u16string text;
        uint32_t type = 0;
        int32_t error = 0;
        TValue* value = nullptr; // the value itself, for copies
    };

private:
    ~TFillDownHandler();
    void Clear();
    uint16_t Analyse(uint16_t allowed, double* stepOut);
    uint16_t AnalyseNumbers(uint16_t allowed, double* stepOut);
    uint16_t AnalyseTexts(uint16_t allowed, double* stepOut);
    uint16_t AnalyseNames(uint16_t bit, double* stepOut);
    double StepFor(double s, uint32_t unit) const;
    bool ReadLimit(const TValue* limit, uint16_t allowed);
    void Names(uint16_t bit, std::vector<std::u16string>* out) const;

    int16_t refCount = 1;
    CSpContents* contents;
    std::vector<TSource> sources;
    // The list read from a range, kept while its elements are the sources (counted).
    TValue* readList = nullptr;
    double step = 0;
    uint16_t flags = 0;
    double start = 0;
    double limitValue = 0;
    std::u16string affix;
    bool reverse = false;
    uint8_t state = 0;
    int32_t counter = 0;
};
