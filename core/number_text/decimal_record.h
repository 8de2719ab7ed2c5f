// TDecimalRecord: a number as decimal digits, the common ground of every number formatter. It
// rounds a double (or an integer, or a 16.16 fixed-point value) to a number of places or of
// significant digits, exactly as correctly rounded decimal printing would, and lays the digits
// out as plain or exponential text by the scan settings. Also the small digit writers.
#pragma once

#include <cstdint>

class CStr;
class TValue;
struct TScanValueInfo;

// Room for the digits: a double has at most 17 significant digits; 15 are ever kept.
constexpr int kDecimalDigitsRoom = 20;
// Room a caller gives the layouts (AsStandardFixed, AsStandardExp, NumberToStandardText).
// Records whose fixed layout would be longer are laid out in exponential form.
constexpr int kDecimalTextRoom = 360;
// Counts of special records.
constexpr int16_t kDecimalInfinity = -1;
constexpr int16_t kDecimalQuietNaN = -2;
constexpr int16_t kDecimalSignallingNaN = -3;

struct TDecimalRecord {
    int16_t exponent = 0; // decimal exponent of the first digit; the NaN code for NaNs
    int16_t count = 0;    // digits; 0 zero, -1 infinity, -2 quiet NaN, -3 signalling NaN
    uint8_t negative = 0;
    int8_t rounding = 0; // 0 exact, +1 the digits lie below the value, -1 above it
    char digits[kDecimalDigitsRoom] = {};

    // Fill the record from a value times 10^shift, keeping digits by `step`: 0 `places` after
    // the decimal point; 1 `lead` + `places` significant digits; 2 or more an engineering form
    // whose exponent is a multiple of step (lead is 3 when step is 3).
    void ConvertFromTNum(double value, int lead, int places, int shift, int step);
    void ConvertFromInt32(int32_t value, int lead, int places, int shift, int step);
    void ConvertFromFixed(int32_t fixed, int lead, int places, int shift, int step);
    // The value rounded as ConvertFromTNum would keep it.
    static double RoundNumber(double value, int lead, int places, int shift, int step);

    // Drops the last n digits, rounding (a "5" after an upward rounding goes down).
    void RemoveDigits(int n);
    // Keeps `places` digits after the decimal point, rounding.
    void ReduceDigits(int places);
    bool RemoveTrailingZeroes();
    int MaxRoundingWithoutExpChange() const;
    // Digits after the decimal point up to the last non-zero one (with keepInexact, trailing
    // zeros of an inexact record count too).
    int RequiredDecimals(bool keepInexact) const;

    // 8-bit text without terminator into `out` (room kDecimalTextRoom); answer the length.
    int AsStandardFixed(char* out, TScanValueInfo* settings, uint16_t flags) const;
    int AsStandardExp(char* out, TScanValueInfo* settings, uint16_t flags) const;

    // 15 significant digits, exponential beyond 10^14 and below 10^-8.
    static int NumberToStandardText(double value, char* out, TScanValueInfo* settings,
                                    uint16_t flags);
    static int NumberToStandardText(int32_t fixed, char* out, TScanValueInfo* settings,
                                    uint16_t flags);
    // The general layouts into `into` (a new string in encoding 0x200 when null).
    static CStr* FixedToGeneral(int32_t fixed, int places, CStr* into, TScanValueInfo* settings,
                                uint16_t flags);
    static CStr* TNumToGeneral(double value, int places, bool scientific, CStr* into,
                               TScanValueInfo* settings, uint16_t flags);
    static CStr* NumberToGeneralFormat(const TValue* value, CStr* into, TScanValueInfo* settings,
                                       uint16_t flags);

private:
    void SetZero();
    void SetDigits(uint64_t value, int k);
};

// The decimal digits of a non-negative value, padded with zeros to at least minDigits; no sign,
// no terminator. Answer the digits written (Int32ToUniDigits: the position after them).
int Int16ToDigits(int16_t value, char* out, int minDigits);
int Int32ToDigits(int32_t value, char* out, int minDigits);
char16_t* Int32ToUniDigits(int32_t value, char16_t* out, int minDigits);
