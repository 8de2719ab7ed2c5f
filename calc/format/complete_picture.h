// TCompletePicture: a compiled number, date or time picture, one plain memory block (Malloc)
// that value format lists store behind their entries and the formatter works from. The block
// is two header bytes (section count, picture flags) followed by the sections:
//   7 header bytes (integer places, decimal places, decimal shift, extra, kind, options, N),
//   N code bytes, then the text style index (option 0x20), the fill style index (option 0x40)
//   and the condition value (4 bytes with option 0x10, else 8, when an operator is set).
// Multi-byte fields are in the machine's byte order in memory; EleConv turns stored ones.
//
// Pictures compile the general word, digit pictures (digit placeholders, decimal point,
// thousands grouping and scaling, percent and per-mille words, literal characters), fractions,
// scientific and engineering exponents, conditions in brackets, and one date section with the
// neutral picture words (years, months, days, weekdays, hours, minutes, seconds, quarters and
// the AM/PM designators), fill characters and spaces as wide as a character, and style names
// and colour names in brackets (a compiled picture holds one use of each style it names);
// they are written back as text, format numbers, dates and durations and read typed text.
#pragma once

#include <cstdint>

class CDocument;
class CMivoDocument;
class CStr;
class TValue;

// One section of a picture as it is chosen, built or read: the seven header bytes, the codes,
// the style indexes and the condition value in both forms.
struct TNumberPicture {
    uint8_t header[7] = {};
    uint8_t codes[255] = {};
    int16_t fillStyle = 0;
    int16_t textStyle = 0;
    int32_t fixedCondition = 0;
    double condition = 0;
};

// Picture flags (byte 1).
constexpr uint8_t kPictSamePrecision = 0x02;
constexpr uint8_t kPictHasNumberPart = 0x04;
constexpr uint8_t kPictHasDatePart = 0x08;

// Section kinds (low two bits of section byte 4) and flags.
constexpr uint8_t kSectionGeneral = 0;
constexpr uint8_t kSectionTextOnly = 1;
constexpr uint8_t kSectionFraction = 2;
constexpr uint8_t kSectionDigits = 3;
constexpr uint8_t kSectionKindMask = 0x03;
constexpr uint8_t kSectionHasFill = 0x04;
constexpr uint8_t kSectionGeneralText = 0x20; // a general section with literal text
constexpr uint8_t kSectionGrouping = 0x08;
constexpr uint8_t kSectionOwnSign = 0x10; // the section's own text shows the sign

// Section options (byte 5).
constexpr uint8_t kSectionOperatorMask = 0x07;
constexpr uint8_t kSectionMagnitude = 0x08; // the condition compares the value's magnitude
constexpr uint8_t kSectionFixedCondition = 0x10;
constexpr uint8_t kSectionTextStyle = 0x20;
constexpr uint8_t kSectionFillStyle = 0x40;

// Number codes.
constexpr uint8_t kCodeGeneralNumber = 1;
constexpr uint8_t kCodeDigitZero = 2;
constexpr uint8_t kCodeDigitOptional = 3;
constexpr uint8_t kCodeDigitSpace = 4;
constexpr uint8_t kCodeDecimalPoint = 5;
constexpr uint8_t kCodeFractionBar = 7;
constexpr uint8_t kCodeSignAlways = 8;
constexpr uint8_t kCodeSignMinus = 9;
constexpr uint8_t kCodeExponent = 10;      // "E"
constexpr uint8_t kCodeExponentLower = 11; // "e"
constexpr uint8_t kCodePercent = 12;
constexpr uint8_t kCodePerMille = 13;
constexpr uint8_t kCodeExpSignMinus = 14; // a space as wide as '-' for a positive exponent
constexpr uint8_t kCodeExpSignAlways = 15;
constexpr uint8_t kCodeEngExponent = 18; // engineering: the exponent a multiple of 3
constexpr uint8_t kCodeEngExponentLower = 19;
constexpr uint8_t kCodeFirstLiteral = 32;
constexpr uint8_t kCodeLastLiteral = 191;
constexpr uint8_t kCodeSpaceChar = 253;   // a space as wide as the 16-bit character that follows
constexpr uint8_t kCodeFillChar = 254;    // the 16-bit character that follows fills the width
constexpr uint8_t kCodeWideLiteral = 255; // followed by a 16-bit character, high byte first

// Condition operators (low bits of section byte 5).
constexpr uint8_t kConditionEqual = 1;
constexpr uint8_t kConditionNotEqual = 2;
constexpr uint8_t kConditionGreaterEqual = 3;
constexpr uint8_t kConditionLessEqual = 4;
constexpr uint8_t kConditionGreater = 5;
constexpr uint8_t kConditionLess = 6;

constexpr int32_t kPictHeaderBytes = 2;
constexpr int32_t kSectionHeaderBytes = 7;
// Date codes (in the date section) and the calendar parts (byte 0 of the date section).
constexpr uint8_t kDateYear2 = 6;
constexpr uint8_t kDateYear4 = 7;
constexpr uint8_t kDateMonth = 8;
constexpr uint8_t kDateMonth2 = 9;
constexpr uint8_t kDateMonthShort = 10;
constexpr uint8_t kDateMonthLong = 11;
constexpr uint8_t kDateDay = 12;
constexpr uint8_t kDateDay2 = 13;
constexpr uint8_t kDateWeekdayShort = 14;
constexpr uint8_t kDateWeekdayLong = 15;
constexpr uint8_t kDateHour = 20;
constexpr uint8_t kDateHour2 = 21;
constexpr uint8_t kDateMinute = 22;
constexpr uint8_t kDateMinute2 = 23;
constexpr uint8_t kDateSecond = 24;
constexpr uint8_t kDateSecond2 = 25;
constexpr uint8_t kDateQuarter = 26;
constexpr uint8_t kDateAmPm = 192; // followed by the form byte
constexpr uint8_t kPartSeconds = 0x01;
constexpr uint8_t kPartMinutes = 0x02;
constexpr uint8_t kPartHours = 0x04;
constexpr uint8_t kPartDays = 0x08;
constexpr uint8_t kPartWeeks = 0x10;
constexpr uint8_t kPartMonths = 0x20;
constexpr uint8_t kPartYears = 0x40;
constexpr uint8_t kPartWeekdays = 0x80;
constexpr uint8_t kDateTwelveHours = 0x01; // byte 4 of the date section
// Form byte of an AM/PM designator: two letters; each set bit writes that letter in lower case
// (0x01, 0x02 the first designator's letters, 0x04, 0x08 the second's).
constexpr uint8_t kAmPmTwoLetters = 0x10;

// Transfer leaves the style indexes as they are (a bit apart from the list transfer flags, so
// that a list's flags never ask for it by chance).
constexpr uint16_t kTransferKeepStyles = 0x8000;

// A notation bit of CompilePictFormat: the local notation reads the neutral date words too, so
// that a formula's picture text means the same in every language.
constexpr uint16_t kNotationNeutralWordsToo = 0x0002;

// Flags of DecompilePictFormat.
constexpr uint16_t kDecompileNeutral = 0x01;
constexpr uint16_t kDecompileApostrophe = 0x02;
constexpr uint16_t kDecompileNoDate = 0x04;
constexpr uint16_t kDecompileNoNumbers = 0x08;
constexpr uint16_t kDecompileStyleNames = 0x10;

// Reading typed text: how loosely the text matched (lower is closer).
constexpr int32_t kMatchNoDecimals = 300;
constexpr int32_t kMatchMissingDecimal = 50;
constexpr int32_t kMatchMissingGroup = 10;
constexpr int32_t kMatchSkippedSpace = 1;
constexpr int32_t kMatchSkippedLiteral = 50;
constexpr int32_t kMatchPartialDate = 500;
constexpr int32_t kMatchLeadingZero = 10;

// Text taken from a picture text; the rest is ignored.
constexpr int32_t kMaxPictureTextLength = 16000;
// Fractions approximate with denominators below 10^placeholders, at most this one.
constexpr int64_t kMaxFractionDenominator = 1000000000;
// The largest exponent a typed number may give.
constexpr int32_t kMaxTypedExponent = 1000;
// Typed exponent markers in another case than the picture's.
constexpr int32_t kMatchExponentCase = 5;

// A bracket of a picture text that holds a bad condition (thrown as a text error whose range is
// the offending character).
constexpr int32_t kStatusBadPictureText = static_cast<int32_t>(0x800A7818);

// A stored picture whose sections run past its bytes.
constexpr int32_t kStatusBadPicture = static_cast<int32_t>(0x8003B018);

struct TCompletePicture {
    uint8_t sectionCount;
    uint8_t flags;
    // The sections follow.

    // A new block owned by the caller: a null or empty text, or one that yields no section,
    // gives the general format. Bit 0 of `notation`: the neutral notation;
    // kNotationNeutralWordsToo: the local notation reading the neutral date words as well.
    static TCompletePicture* CompilePictFormat(const CStr* text, uint16_t notation,
                                               CMivoDocument* document);
    // One general number section; flags 0x06.
    static TCompletePicture* CreateGeneralFormat();
    // Null when size <= 0; else a copy of `size` bytes adapted to the target document.
    static TCompletePicture* CloneFormat(const TCompletePicture* picture, int32_t size,
                                         CDocument* from, CDocument* to, uint16_t flags);
    // At most one section, no date section, the first one of the general kind.
    static bool IsGeneralFormat(const TCompletePicture* picture);
    static uint8_t PictureFlags(const TCompletePicture* picture) { return picture->flags; }

    // The size of a picture in memory (it must be whole).
    int32_t ByteSize() const;
    // The size of a picture that lies in `available` bytes of outside data, or -1 when its
    // sections run past them; the sizes are single bytes, so either byte order reads alike.
    static int32_t CheckedByteSize(const uint8_t* bytes, int32_t available);
    // Puts the multi-byte fields of a stored picture of `available` bytes into the machine's
    // byte order; throws kStatusBadPicture when its sections run past the bytes.
    static void EleConv(uint8_t* bytes, int32_t available);

    // Brings the styles the sections name into the target document (each then holds one use
    // there), unless flags has kTransferKeepStyles; a style the target cannot take is no longer
    // named (its index becomes 0).
    void Transfer(CDocument* from, CDocument* to, uint16_t flags);
    // Takes the scaling by thousands (a negative decimal shift, a multiple of 3) out of every
    // number section, as older program versions wrote it into their currency formats; answers
    // how many sections were changed.
    int32_t RemoveNegativeExponents();
    // Gives back the style uses the picture holds in the document.
    void FreeReferences(CDocument* document);

    // The text of a number in the picture, written into `out` (replacing its contents).
    static void ValueToText(const TCompletePicture* picture, CMivoDocument* document, double number,
                            CStr* out);
    // The same for a value of a type: kTypeDouble or kTypeFixed (its 16.16 value in `number`),
    // kTypeDateTime or kTypeDuration (days). A date or duration without a date section, or a
    // duration whose section shows more than days, is written in the system's form.
    static void ValueToText(const TCompletePicture* picture, CMivoDocument* document, double number,
                            uint32_t type, CStr* out);
    // The same; *fillAt receives where in `out` (1-based) a number's fill character stands
    // once, or -1 when the text has none (dates show theirs as an ordinary character).
    static void ValueToText(const TCompletePicture* picture, CMivoDocument* document, double number,
                            uint32_t type, CStr* out, int32_t* fillAt);
    // The same; `drawn`: a '?' placeholder without a digit is a space as wide as a digit
    // (U+2007), so that drawn numbers line up; else it is an ordinary space.
    static void ValueToText(const TCompletePicture* picture, CMivoDocument* document, double number,
                            uint32_t type, CStr* out, int32_t* fillAt, bool drawn);

    // Whether some number section of the picture names a fill style (a colour).
    static bool NamesFillStyle(const TCompletePicture* picture);
    // Whether some number section repeats a fill character.
    static bool HasFill(const TCompletePicture* picture);

    // The text of the picture (replacing the contents of `out`); flags kDecompile....
    static void DecompilePictFormat(const TCompletePicture* picture, CStr* out, uint16_t flags,
                                    CMivoDocument* document);

    // The section that shows a value of the type (a 16.16 `fixed` for kTypeFixed, else
    // `number`) into *out (with headerOnly only its first six header bytes); false when the
    // picture has none for the value's kind. With two or three number sections the chosen one
    // shows no automatic minus sign.
    static bool GetPictFormat(const TCompletePicture* picture, uint32_t type, int32_t fixed,
                              double number, TNumberPicture* out, bool headerOnly);
    // Rounds a number as the section chosen for it shows it (`fixed` is the 16.16 value of a
    // kTypeFixed number, which *number holds as a double too); answers the value's type
    // afterwards: kTypeFixed when a fixed value stays exact, else kTypeDouble; the type as it
    // was for sections that do not round (general, text, dates).
    static uint32_t RoundNumber(const TCompletePicture* picture, uint32_t type, double* number,
                                int32_t fixed);

    // Whether the picture reads the zero-terminated UTF-16 text, with *penalty how loosely
    // (0: exactly as the picture writes it) and *value the value read (a double, a date or a
    // duration); `value` is left as it was when the text does not match.
    static bool MatchesFormat(const TCompletePicture* picture, const char16_t* text,
                              int32_t* penalty, CMivoDocument* document, TValue* value, bool flag);
};
