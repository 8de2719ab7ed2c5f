// TArithmetic: static operations on numbers, texts, dates and durations held in values. This
// header gathers the whole class; its members are implemented by topic: reading numbers,
// dates, times and durations from text (core/arithmetic_text.cpp), the calendar and the writing
// of dates and times (core/date_time.cpp), calendar names and tables (core/calendar_names.cpp),
// and the arithmetic and comparison of values.
#pragma once

#include <cstdint>

class CStr;
class TStream;
class TValue;
struct THandle;
struct TScanValueInfo;

// Value types of dates and durations: doubles counted in days from 1904-01-01.
constexpr uint32_t kTypeDateTime = 0x000AF040;
constexpr uint32_t kTypeDuration = 0x000AF840;

// Arithmetic status codes: 0x800B8808 | (n << 4).
constexpr int32_t kArithDivideByZero = static_cast<int32_t>(0x800B8828);
constexpr int32_t kArithNotANumber = static_cast<int32_t>(0x800B8838);
constexpr int32_t kArithNotFinite = static_cast<int32_t>(0x800B8868);
constexpr int32_t kArithUnknownOperation = static_cast<int32_t>(0x800B8878);
constexpr int32_t kArithIntegerOverflow = static_cast<int32_t>(0x800B8888);
constexpr int32_t kArithBadDate = static_cast<int32_t>(0x800B8898);
// Values of this kind carry an error code as their payload.
constexpr uint32_t kKindError = 0x00052000;

// Operations of TArithmetic::Arithmetic.
enum : int {
    kArithAdd = 1,
    kArithSubtract = 2,
    kArithMultiply = 3,
    kArithDivide = 4,
    kArithRemainder = 5,
    kArithPower = 6,
    kArithConcat = 7,
    kArithNegate = 8,
    kArithPlus = 9,
    kArithBitAnd = 11,
    kArithBitOr = 12,
    kArithBitXor = 13,
    kArithBitNot = 14,
    kArithBitSet = 15,
    kArithBitClear = 16,
    kArithBitTest = 17,
    kArithBitToggle = 18,
    kArithEqual = 19,
    kArithNotEqual = 20,
    kArithGreater = 21,
    kArithGreaterEqual = 22,
    kArithLess = 23,
    kArithLessEqual = 24,
    kArithAnd = 25,
    kArithOr = 26,
    kArithNot = 27,
    kArithConcatBlank = 28,
};

// Flags of ScanUniNumber and the low byte of TextToValue's flags.
constexpr uint16_t kScanSign = 0x0001;        // a leading sign is accepted
constexpr uint16_t kScanDecimals = 0x0002;    // a decimal part is accepted
constexpr uint16_t kScanExponent = 0x0004;    // an exponent is accepted
constexpr uint16_t kScanTrimBlanks = 0x0008;  // blanks around the text are ignored
constexpr uint16_t kScanPrefix = 0x0010;      // the value may be a prefix of the text
constexpr uint16_t kScanIntAsDouble = 0x0020; // integers become doubles
constexpr uint16_t kScanSylk = 0x0040;        // SYLK settings; no thousands separators
constexpr uint16_t kScanStrictSylk = 0x0080;  // strict exchange reading
// The high byte of TextToValue's flags: the kinds of value wanted.
constexpr uint16_t kScanWantInteger = 0x0100;
constexpr uint16_t kScanWantReal = 0x0200;
constexpr uint16_t kScanWantDate = 0x0400;
constexpr uint16_t kScanWantTime = 0x0800;
constexpr uint16_t kScanWantDuration = 0x1000;
constexpr uint16_t kScanKeepText = 0x2000;
constexpr uint16_t kScanPercent = 0x4000;
constexpr uint16_t kScanWantValues = 0x1F00;

class TArithmetic {
public:
    // --- Number text: scan settings and scanning ---------------------------------------------
    // The SYLK settings, made once on first use and kept until exit.
    static TScanValueInfo* sSylkScanInfo;
    // The application's settings from the system, made on first use.
    static TScanValueInfo* sApplScanInfo;
    // Whether numbers group digits with the thousands separator; copied into the application's
    // settings on every access.
    static bool sUseThousendsSetting;

    static TScanValueInfo* SylkScanInfo();
    static TScanValueInfo* ApplScanInfo();
    // Discards the application's settings and answers fresh ones (after the user changed the
    // system settings). Pointers to the old ones become invalid.
    static TScanValueInfo* GetNewApplScanInfo();
    // The settings a function uses for a null pointer: SYLK under flag 0x40, else the
    // application's.
    static TScanValueInfo* ResolveScanInfo(TScanValueInfo* settings, uint16_t flags);

    // 0-9 for the ASCII and the full-width digits, -1 for anything else.
    static int UnicodeToDigit(uint16_t unit);
    // The empty value, Unicode text of length 0, or a CStr that is null or empty.
    static bool IsEmpty(const TValue* value);
    // Reads an integer, real number, date, time, duration or percentage from `length` bytes of
    // text in `encoding` (0 means 0x200): from `text`, or from the stream at its position
    // (the position is restored). Answers the bytes of the source that form the value (UTF-16
    // bytes for two-byte text, characters otherwise), or -1 with `result` unchanged.
    static int TextToValue(const THandle* text, TStream* stream, int length, int16_t encoding,
                           TScanValueInfo* settings, uint16_t flags, TValue* result);

    // --- Calendar ----------------------------------------------------------------------------
    static bool IsLeapYear(int year);
    static int DaysInYear(int year);
    static int DaysInMonth(int year, int month);
    // The date-time moved by whole months, the day clamped to the new month's length; the
    // time of day stays.
    static double AddMonthsToDate(double dateTime, int32_t months);
    // Days between two dates counted with 30-day months.
    static int32_t DateDiff30(double from, double to);
    static int ISOWeekOfYear(double dateTime);

    // --- Calendar names and tables ------------------------------------------------------------
    // Appends the names (as strings) to each non-null value: months from January, their
    // abbreviations, weekdays from Sunday, their abbreviations. The locale's names, or the
    // program's own when the locale gives none.
    static void GetCalendarNames(TValue* months, TValue* monthAbbrevs, TValue* weekdays,
                                 TValue* weekdayAbbrevs);
    // The calendar table's answer for a key, with its value; 15 and 0 without an entry.
    static uint16_t CalendarSource(uint16_t key, int16_t* value);
    // The Japanese era name and era year of a Gregorian year into `out` (room for 20 units);
    // answers the characters written, 0 without an era table.
    static int Greogrian2JapYear(int year, uint16_t* out, bool shortName);
    // The Gregorian year of an era name and era year; false when the era is unknown or the
    // era year beyond its end.
    static bool Jap2GreogrianYear(const CStr* era, int eraYear, int* year);
    // The locale's format picture: 1, 2 long date; 3 short date; 4, 5 time; else empty.
    static CStr* SysDateSylkValueFormat(int which);

    // --- Writing dates, times and durations --------------------------------------------------
    // Forms: 1, 2 long date; 3 short date; 4 time with seconds; 5 without (system formats);
    // 6 and 9 numeric date (and time when not midnight); 7 and 10 time; 8 and 11 duration.
    // Forms 9-11 use the SYLK settings for a null pointer. UTF-16 into `out` (room in bytes),
    // no terminator; answers the bytes written.
    static int SecondsToSystemText(double value, int form, TScanValueInfo* settings, void* out,
                                   int room);
    static CStr* SecondsToSystemText(double value, int form, TScanValueInfo* settings);

    // --- Arithmetic and comparison of values -------------------------------------------------
    // Applies op to value and other and leaves the result in value (other may be value
    // itself). inPlace is accepted for callers that keep doubles in the value record; a
    // double here always has a block of its own.
    static void Arithmetic(int op, TValue* value, const TValue* other, bool inPlace,
                           TScanValueInfo* settings);
    static void ArithAdd(TValue* value, const TValue* other, bool inPlace,
                         TScanValueInfo* settings);
    static void ArithSub(TValue* value, const TValue* other, bool inPlace,
                         TScanValueInfo* settings);
    static void ArithMul(TValue* value, const TValue* other, bool inPlace,
                         TScanValueInfo* settings);
    static void ArithDiv(TValue* value, const TValue* other, bool inPlace,
                         TScanValueInfo* settings);
    // 1 equal, 2 less, 4 greater, 8 nearly equal (with 2 or 4, or 9 for equal); 0 no order.
    // op is the comparison (19-24) that asks; it decides how texts compare.
    static uint16_t Compare(const TValue* a, const TValue* b, int op, TScanValueInfo* settings);

    // The value as a number: kTypeFixed (into *fixed) or kTypeDouble (into *number); 0 when it
    // is none. An error value throws its own code.
    static uint32_t ReadNumber(const TValue* value, int32_t* fixed, double* number,
                               TScanValueInfo* settings);
    static bool WantNumber(const TValue* value, double* number, TScanValueInfo* settings);
    static double ReadTNum(const TValue* value, TScanValueInfo* settings);
    static bool ReadBoolean(const TValue* value, TScanValueInfo* settings);
    static int32_t ReadIntNumber(const TValue* value, TScanValueInfo* settings);
    static int32_t IntOnlyNumber(const TValue* value, TScanValueInfo* settings);
    // A new Unicode text value (one reference for the caller).
    static TValue* ConvertToText(const TValue* value, TScanValueInfo* settings);
    // Throws 0x800B8868 for a NaN or an infinity.
    static void CheckMathErr(double x);

    // The text of an arithmetic error code into `into`, or a new string when into is null.
    static CStr* ErrorToText(int32_t code, CStr* into);
    // A new string with the amount in the settings' currency form; places < 0 shows two
    // decimals only where the amount or the settings call for them.
    static CStr* NumberToCurrency(double amount, int places, TScanValueInfo* settings);
    // Roman numerals, zero-terminated (room for 48 characters); answers the length.
    static int Arabic2MCMLX(int value, char* out, bool lowercase);
};

// Scans UTF-16 text from `start` up to `end` (characters). `intLength` and `intValue` are
// always set: the longest prefix that is an integer of 1 to 9 significant digits and at most
// 0x7FFF in magnitude (0 when there is none). `numberLength` and `number` (each optional)
// receive the whole number scanned; the length stays 0 when there is none.
void ScanUniNumber(const THandle& text, int start, int end, TScanValueInfo* settings,
                   uint16_t flags, int* intLength, int* intValue, int* numberLength,
                   double* number);

// The text of a CStr (its first 256 bytes) read as a number, date, time or duration into
// `result`; the fixed-point 0 when it reads as nothing.
void CStrToNumber(const TValue* text, TValue* result, TScanValueInfo* settings);
