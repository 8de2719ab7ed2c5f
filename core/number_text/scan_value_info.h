// TScanValueInfo: the conventions by which numbers, dates, times and durations are read from
// text and written to it: separators, signs, digit counts, date order, currency and clock. Either
// the fixed conventions of the SYLK exchange format or the user's system settings. Documents
// store the record as it is, so its layout is fixed (108 bytes; an older form holds the first 54).
#pragma once

#include <cstddef>
#include <cstdint>

// Value types of the record: the full form and the older 54-byte one.
constexpr uint32_t kTypeScanValueInfo = 0x00071940;
constexpr uint32_t kTypeScanValueInfoOld = 0x00071840;
constexpr int32_t kScanValueInfoSize = 108;
constexpr int32_t kScanValueInfoOldSize = 54;

// Date orders.
enum : uint8_t {
    kDateMDY = 0,
    kDateDMY = 1,
    kDateYMD = 2,
    kDateMYD = 3,
    kDateDYM = 4,
    kDateYDM = 5,
};
constexpr uint8_t kTwelveHourClock = 0xFF;
constexpr uint32_t kCurrencyBlank = 0x1; // currencyFlags: a blank between symbol and amount

// The application preference: group digits with the thousands separator.
constexpr uint32_t kPrefUseThousands = 0x000B881A;

struct TScanValueInfo {
    uint8_t hourDigits;
    uint8_t minuteDigits;
    uint8_t secondDigits;
    uint8_t dayDigits;
    uint8_t monthDigits;
    uint8_t yearDigits;
    uint8_t dateOrder;
    uint8_t useThousands;
    uint16_t dateSeparator;
    uint16_t timeSeparator;
    uint16_t dayLetter;
    uint16_t dayLetterAlt;
    uint16_t hourLetter;
    uint16_t hourLetterAlt;
    uint16_t minuteLetter;
    uint16_t minuteLetterAlt;
    uint16_t secondLetter;
    uint16_t secondLetterAlt;
    uint16_t decimalSeparator;
    uint16_t minusSign;
    uint16_t plusSign;
    uint16_t exponentLetter;
    uint16_t exponentLetterAlt;
    uint16_t listSeparator;
    uint16_t thousandsSeparator;
    uint16_t currencySymbol[4];
    uint8_t currencyFirst;
    uint8_t negativeMinus;
    uint8_t leadingZero;
    uint8_t currencyDecimals;
    uint8_t fullCentury;
    uint8_t twelveHour;
    uint16_t amDesignator[4];
    uint16_t pmDesignator[4];
    uint16_t amDesignatorAlt[4];
    uint16_t pmDesignatorAlt[4];
    uint8_t metric;
    uint8_t reserved1;
    int16_t reserved2;
    uint32_t currencyFlags;
    uint32_t reserved3[3];

    // An all-zero record; fill it with one of the Fill functions.
    TScanValueInfo();
    // The SYLK settings when sylk, else the user's system settings.
    explicit TScanValueInfo(bool sylk);

    void Clear();
    void FillSylkish();
    void FillSystemData(bool unused = false);

private:
    // Overwrites the exchange conventions with the program's settings resource, if any.
    void ReadProgramSettings();
};

static_assert(sizeof(TScanValueInfo) == kScanValueInfoSize);
static_assert(offsetof(TScanValueInfo, dateSeparator) == 8);
static_assert(offsetof(TScanValueInfo, currencySymbol) == 42);
static_assert(offsetof(TScanValueInfo, currencyFirst) == 50);
static_assert(offsetof(TScanValueInfo, amDesignator) == 56);
static_assert(offsetof(TScanValueInfo, metric) == 88);
static_assert(offsetof(TScanValueInfo, currencyFlags) == 92);

// The first 54 bytes of an older record widened to the full form: four-digit years unless
// yearDigits is 2, the 24-hour clock, " AM"/" PM", metric, everything else 0.
void ExpandOldScanValueInfo(const uint8_t* old, TScanValueInfo* out);
// Reverses the byte order of a stored record of `type` in place (`length` bytes available).
void SwapScanValueInfo(uint8_t* data, int32_t length, uint32_t type);
// The manager of both record types: byte-order swapping of stored records and the widening of
// the older form; everything else as for any block of data.
uint32_t ScanValueInfoTypeManager(int32_t operation, void* block);
// Makes the decimal, thousands and list separators distinct, as locale data may not.
void MakeSeparatorsDistinct(uint16_t* decimal, uint16_t* thousands, uint16_t* list);
