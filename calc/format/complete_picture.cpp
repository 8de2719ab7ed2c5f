/*
 * Turns picture texts such as "#,##0.00;(0)" into compact byte pictures and back, and uses the
 * pictures to show and round values. A picture is a two-byte header followed by sections, each
 * made of a seven-byte header, its codes and a tail of style indexes and condition; a date
 * section, if there is one, comes last. Compiling splits the text at semicolons, weighs each part
 * as a date or a number and keeps the better reading. Formatting picks a section by type,
 * condition or sign and walks its codes. Styles named by a picture are uses held in the document,
 * so compiling gives them back on failure.
 */
#include "calc/format/complete_picture.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "host/text/locale_settings.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/value_list.h"
#include "core/number_text/arithmetic.h"
#include "core/number_text/scan_value_info.h"
#include "core/numeric/byte_order.h"
#include "core/numeric/float_helpers.h"
#include "core/number_text/date_time.h"
#include "core/number_text/decimal_record.h"
#include "core/strings/str.h"
#include "calc/format/picture_sections.h"
#include "calc/format/picture_styles.h"
#include "calc/format/picture_words.h"
#include "runtime/text_errors/text_error_exception.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Fixed characters of the neutral notation; the local notation takes the decimal and thousands
// separators from the document's number-scanning characters.
constexpr char16_t kDecimalChar = u'.';
constexpr char16_t kThousandsChar = u',';
constexpr char16_t kSectionChar = u';';
constexpr char16_t kEscapeChar = u'\\';
constexpr char16_t kQuoteChar = u'"';
constexpr char16_t kSecondQuoteChar = u'\'';
constexpr char16_t kPercentChar = u'%';
// A space as wide as a digit, where a '?' placeholder holds no digit: the drawn text keeps it so
// that numbers line up, the plain text has an ordinary space in its place.
constexpr char16_t kDigitWideSpace = u'\u2007';
// The next character fills the width, or leaves a blank as wide as itself.
constexpr char16_t kFillMarker = u'*';
constexpr char16_t kSpaceMarker = u'_';
constexpr uint16_t kNotationNeutral = 0x0001;

// The control characters a picture text is read with.
struct TNotationChars {
    char16_t decimal = kDecimalChar;
    char16_t thousands = kThousandsChar;
    const TLocalPictWords* words = nullptr; // the picture words, when they are read or written
};

// Answers the neutral pair when the notation is neutral or there are no scan settings. Otherwise
// both local separators are taken or neither: with ',' for decimals and '.' for thousands a
// picture reads "#.##0,00", but one unusable character, such as '#' or 0, leaves both neutral,
// since a mixed pair could give one character two meanings.
TNotationChars NotationChars(uint16_t notation, CMivoDocument* document) {
    TNotationChars chars;
    if (notation & kNotationNeutral) return chars;
    const TScanValueInfo* info =
        document ? document->ScanControlChars() : TArithmetic::ApplScanInfo();
    if (!info) return chars;
    // The separators are made distinct in local copies, so the document's own scan settings stay
    // as they are.
    uint16_t decimal = info->decimalSeparator, thousands = info->thousandsSeparator;
    uint16_t list = info->listSeparator;
    MakeSeparatorsDistinct(&decimal, &thousands, &list);
    // A separator that would read as another control character of the picture stays neutral.
    auto usable = [](char16_t c) {
        return c != 0 && c != kSectionChar && c != kEscapeChar && c != kQuoteChar &&
               c != kSecondQuoteChar && c != u'0' && c != u'#' && c != u'?' && c != kFillMarker &&
               c != kSpaceMarker;
    };
    if (usable(decimal) && usable(thousands) && decimal != thousands) {
        chars.decimal = decimal;
        chars.thousands = thousands;
    }
    return chars;
}
constexpr int kGeneralDigits = 10; // significant digits of the general format
constexpr int kMaxShownDecimals = 30;

// Whether a section's double condition value (in the machine's byte order) is a number: an
// infinite or undefined one could never be written as text and compiled again.
bool ConditionValueSound(const uint8_t* section) {
    // A section without a condition, or with one stored as a 16.16 number, has nothing that could
    // be infinite. The caller must already know that the whole tail lies inside its buffer,
    // because the eight bytes below are read unchecked.
    const uint8_t options = section[5];
    if (!(options & kSectionOperatorMask) || (options & kSectionFixedCondition)) return true;
    // The tail behind the codes holds a two-byte text style, a two-byte fill style and the
    // condition, in this order and each present only when its option bit is set. The condition so
    // starts 0, 2 or 4 bytes into the tail, often at an odd address, which is why it is copied out
    // and not read in place.
    const uint8_t* field = section + kSectionHeaderBytes + section[6];
    if (options & kSectionTextStyle) field += 2;
    if (options & kSectionFillStyle) field += 2;
    double value = 0;
    std::memcpy(&value, field, sizeof value);
    return std::isfinite(value);
}

// The size of the sections of a stored picture within `available` bytes, or -1 when one runs
// past them or (with `values`, for bytes in the machine's order) has an unsound condition value.
int32_t SectionsSize(const uint8_t* bytes, int32_t available, bool values) {
    if (available < kPictHeaderBytes) return -1;
    int32_t offset = kPictHeaderBytes;
    for (int k = 0; k < bytes[0]; ++k) {
        // PictSectionSize comes first and gets what is left of the buffer, so the condition is
        // read only when its bytes are known to be there. A picture of one plain general section
        // measures 2 + 7 + 1 = 10 bytes.
        const int32_t size = PictSectionSize(bytes + offset, available - offset);
        if (size < 0 || (values && !ConditionValueSound(bytes + offset))) return -1;
        offset += size;
    }
    return offset;
}

// One number section as it is built.
struct TSectionBuilder {
    // The bytes are: [0] integer places, [1] decimal places, [2] the power of ten as a signed
    // byte, [3] denominator places or the exponent step, [4] kind and flags, [5] options that say
    // what the tail holds, [6] the number of codes. A date section keeps its calendar parts in [0]
    // instead.
    uint8_t header[kSectionHeaderBytes] = {};
    std::vector<uint8_t> codes;
    std::vector<uint8_t> tail; // what follows the codes: style indexes, condition value
    int literals = 0;
    TPictStyleRef styles; // the styles its brackets name, one use each
    bool hasFill = false;

    // A character the section repeats to fill the width (the first one; a later one shows as
    // itself), or one whose width the section leaves blank.
    void AddWide(uint8_t code, char16_t c) {
        // In a section with two fill characters the second becomes an ordinary wide literal, so
        // one place at most can stretch. The code is changed before hasFill is set, otherwise the
        // first one would demote itself.
        if (code == kCodeFillChar && hasFill) code = kCodeWideLiteral;
        if (code == kCodeFillChar) hasFill = true;
        ++literals;
        codes.push_back(code);
        // The character follows its code high byte first, whatever the machine's byte order.
        // PictLiteralAt puts it together the same way, and EleConv can therefore leave the codes
        // alone.
        codes.push_back(static_cast<uint8_t>(c >> 8));
        codes.push_back(static_cast<uint8_t>(c & 0xFF));
    }

    void AddLiteral(char16_t c) {
        ++literals;
        // A character in the literal range is its own one-byte code; any other takes three bytes.
        // The euro sign U+20AC becomes the wide code, 0x20 and 0xAC, and counts three times
        // towards the limit of 255 codes but once as a literal.
        if (c >= kCodeFirstLiteral && c <= kCodeLastLiteral) {
            codes.push_back(static_cast<uint8_t>(c));
        } else {
            codes.push_back(kCodeWideLiteral);
            codes.push_back(static_cast<uint8_t>(c >> 8));
            codes.push_back(static_cast<uint8_t>(c & 0xFF));
        }
    }
};

// The length of `word` when the text at `pos` starts with it (ignoring case), else 0.
size_t WordAt(const std::u16string& text, size_t pos, const char16_t* word) {
    size_t n = 0;
    // Only the text is lowered, so the word has to be given in lower case. The length is tested
    // before the character is read, so a word cut off by the end of the text is no match.
    for (; word[n]; ++n)
        if (pos + n >= text.size() || LowerPictChar(text[pos + n]) != word[n]) return 0;
    return n;
}

bool IsDigitPlaceholder(char16_t c) {
    return c == u'0' || c == u'#' || c == u'?';
}

uint8_t DigitCode(char16_t c) {
    return c == u'0' ? kCodeDigitZero : c == u'#' ? kCodeDigitOptional : kCodeDigitSpace;
}

constexpr char16_t kOpenBracket = u'[';
constexpr char16_t kCloseBracket = u']';
constexpr const char16_t* kGeneralWord = u"general";
// The word after a condition's operator that compares the value's magnitude ("[>abs 5]").
constexpr const char16_t* kMagnitudeWord = u"abs";

// The words of the condition operators, longest first, with their operator numbers.
struct TOperatorWord {
    const char16_t* word;
    uint8_t op;
};
// ReadBracket takes the first word that fits, so the two-character operators must stay in front.
// With "<" tried before "<=", the bracket "[<=5]" would leave "=5" to be read as the number and
// fail.
constexpr TOperatorWord kOperatorWords[] = {
    {u"<>", kConditionNotEqual}, {u">=", kConditionGreaterEqual}, {u"<=", kConditionLessEqual},
    {u"=", kConditionEqual},     {u">", kConditionGreater},       {u"<", kConditionLess},
};

// One item of a number section's text after quotes, escapes and brackets are taken apart.
struct TPictItem {
    enum Kind {
        kLiteral,
        kDigit,
        kPoint,
        kThousands,
        kPercent,
        kPerMille,
        kMarker,
        kPlus,
        kMinus,
        kBar,
        kGeneral,
        kBracket,
        kFill,
        kSpace
    };
    Kind kind;
    char16_t c = 0;      // the character (literals, digits, markers)
    bool quoted = false; // a literal from quotes or an escape: never a picture word
    size_t start = 0;    // bracket contents: [start, end) of the section text
    size_t end = 0;
};

// Splits a number section's text into items.
std::vector<TPictItem> NumberItems(const std::u16string& text, const TNotationChars& chars) {
    std::vector<TPictItem> items;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        TPictItem item{TPictItem::kLiteral, c};
        // The escape, fill and space markers take the next character with them whatever it is, so
        // they are tested before the characters that have a meaning of their own. As the last
        // character of the section they have nothing to take and fall through to a plain literal.
        if (c == kEscapeChar && i + 1 < text.size()) {
            item.c = text[++i];
            item.quoted = true;
        } else if ((c == kFillMarker || c == kSpaceMarker) && i + 1 < text.size()) {
            item.kind = c == kFillMarker ? TPictItem::kFill : TPictItem::kSpace;
            item.c = text[++i];
        } else if (c == kQuoteChar || c == kSecondQuoteChar) {
            size_t close = text.find(c, i + 1);
            // A quote without its partner runs to the end of the section. The index is left on the
            // closing quote and the loop steps past it; an empty pair gives no item at all.
            if (close == std::u16string::npos) close = text.size();
            for (size_t k = i + 1; k < close; ++k)
                items.push_back({TPictItem::kLiteral, text[k], true});
            i = close;
            continue;
        } else if (c == kOpenBracket) {
            size_t close = text.find(kCloseBracket, i + 1);
            if (close == std::u16string::npos) close = text.size();
            // Only the range of the contents is kept, because what they mean is decided later and
            // a bad condition must be reported at its place in the text. A bracket that is not
            // closed ends with the section.
            item.kind = TPictItem::kBracket;
            item.start = i + 1;
            item.end = close;
            i = close;
        } else if (IsDigitPlaceholder(c)) {
            item.kind = TPictItem::kDigit;
        } else if (c == chars.decimal) {
            item.kind = TPictItem::kPoint;
        } else if (c == chars.thousands) {
            item.kind = TPictItem::kThousands;
        } else if (c == kPercentChar) {
            item.kind = TPictItem::kPercent;
        } else if (c == kPictPerMilleChar) {
            item.kind = TPictItem::kPerMille;
        } else if (c == u'E' || c == u'e') {
            item.kind = TPictItem::kMarker;
        } else if (c == u'+') {
            item.kind = TPictItem::kPlus;
        } else if (c == u'-') {
            item.kind = TPictItem::kMinus;
        } else if (c == kPictFractionBarChar) {
            item.kind = TPictItem::kBar;
        } else if (const size_t n = chars.words ? chars.words->GeneralWordAt(text, i)
                                                : WordAt(text, i, kGeneralWord)) {
            item.kind = TPictItem::kGeneral;
            i += n - 1;
        }
        items.push_back(item);
    }
    return items;
}

// A condition read from a bracket: the operator, 0 when the bracket names a style instead.
struct TCondition {
    uint8_t op = 0;
    bool magnitude = false; // the condition compares the value's magnitude
    bool fixed = false;
    int32_t fixedValue = 0;
    double value = 0;
};

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

// Reads the bracket [start, end) of a section that begins at `offset` (1-based) in the picture
// text; throws the text error at the offending character when it holds a bad condition.
TCondition ReadBracket(const std::u16string& text, size_t start, size_t end,
                       const TNotationChars& chars, int32_t offset) {
    // Blanks are allowed before and after the operator and behind the number. "[>=1000]" gives the
    // operator for greater or equal, a fixed value of 1000 * 65536 = 65536000 and the double 1000;
    // "[<0.5]" stays a double. A bracket without an operator returns with op 0 before anything can
    // be reported, and the caller takes it as a style name.
    TCondition condition;
    size_t i = start;
    while (i < end && IsBlank(text[i]))
        ++i;
    auto fail = [&](size_t at) {
        // Both numbers combine into a 1-based place in the whole picture text: in a section that
        // starts at character 6, index 2 of the section is character 8. Start and end are the
        // same, so the error marks one character.
        const auto position = offset + static_cast<int32_t>(at);
        ThrowTextError(kStatusBadPictureText, position, position);
    };
    for (const TOperatorWord& w : kOperatorWords) {
        const size_t n = std::char_traits<char16_t>::length(w.word);
        if (i + n <= end && text.compare(i, n, w.word) == 0) {
            condition.op = w.op;
            i += n;
            break;
        }
    }
    if (condition.op == 0) return condition; // a style name
    while (i < end && IsBlank(text[i]))
        ++i;
    // WordAt looks only at the end of the section text, so the end of the bracket needs its own
    // test.
    if (const size_t n = WordAt(text, i, kMagnitudeWord); n && i + n <= end) {
        condition.magnitude = true;
        i += n;
        while (i < end && IsBlank(text[i]))
            ++i;
    }
    if (i >= end) fail(end);
    // One number in the picture's own notation, and nothing behind it.
    std::string number;
    // The number is rebuilt with '.' as its decimal point, because strtod reads that and not the
    // picture's own separator. The scan stops at the first character that does not fit, a second
    // decimal point included, and whatever is left must be blank.
    size_t k = i;
    if (k < end && (text[k] == u'-' || text[k] == u'+')) number.push_back(char(text[k++]));
    bool digits = false, point = false;
    for (; k < end; ++k) {
        const char16_t c = text[k];
        if (c >= u'0' && c <= u'9') {
            number.push_back(static_cast<char>(c));
            digits = true;
        } else if (c == chars.decimal && !point) {
            number.push_back('.');
            point = true;
        } else {
            break;
        }
    }
    if (!digits) fail(k);
    if (k < end && (text[k] == u'E' || text[k] == u'e')) {
        size_t e = k + 1;
        std::string exponent = "e";
        if (e < end && (text[e] == u'-' || text[e] == u'+')) exponent.push_back(char(text[e++]));
        // At most four exponent digits are taken; a fifth stays behind and is reported as leftover
        // text. When no digit follows the marker, the position stays on the 'E' itself, which is
        // then reported.
        const size_t first = e;
        while (e < end && text[e] >= u'0' && text[e] <= u'9' && e - first < 4)
            exponent.push_back(static_cast<char>(text[e++]));
        if (e > first) {
            number += exponent;
            k = e;
        }
    }
    size_t rest = k;
    while (rest < end && IsBlank(text[rest]))
        ++rest;
    if (rest < end) fail(rest);
    condition.value = std::strtod(number.c_str(), nullptr);
    // An exponent such as 1E9999 passes the scan but reads as infinity, which could not be written
    // back as text.
    if (!std::isfinite(condition.value)) fail(i);
    // Whole numbers of the 16.16 range are kept as fixed numbers, as the number reader gives.
    if (condition.value == std::floor(condition.value) && std::fabs(condition.value) < 32768) {
        // The limit of 32768 keeps the product inside 32 bits, since 32768 * 65536 would be 2^31.
        // The double value is filled in either way.
        condition.fixed = true;
        condition.fixedValue = static_cast<int32_t>(condition.value) * 65536;
    }
    return condition;
}

// Compiles one number section; false when it does not fit a section (no digit placeholder and
// no text-only section allowed, two general words, or a general section with digit codes).
// `offset` is where the section starts in the picture text (1-based) for the text errors of
// its brackets; *condition receives the section's condition.
bool CompileNumberCodes(const std::u16string& text, bool textOnlyAllowed, bool neutral,
                        const TNotationChars& chars, int32_t offset, CMivoDocument* document,
                        TSectionBuilder* out, TCondition* condition);

// The style a bracket names, taken into the section unless it names one of that kind already.
void TakeBracketStyle(const std::u16string& text, size_t start, size_t end, bool neutral,
                      CMivoDocument* document, TSectionBuilder* out) {
    while (start < end && IsBlank(text[start]))
        ++start;
    while (end > start && IsBlank(text[end - 1]))
        --end;
    TPictStyleRef ref = ResolvePictStyleName(text.substr(start, end - start), neutral, document);
    // A swap moves the use into an empty slot of the section and leaves 0 behind. What stays in
    // the reference, such as the second of two fill names, is given back by the release below, so
    // each use ends up with exactly one holder.
    if (ref.fill && !out->styles.fill) std::swap(ref.fill, out->styles.fill);
    if (ref.text && !out->styles.text) std::swap(ref.text, out->styles.text);
    ReleasePictStyles(ref, document);
}

// Compiles one number section; false when it does not fit a section. The styles its brackets
// name are the builder's (given back when compiling throws).
bool CompileNumberSection(const std::u16string& text, bool textOnlyAllowed, bool neutral,
                          const TNotationChars& chars, int32_t offset, CMivoDocument* document,
                          TSectionBuilder* out, TCondition* condition) {
    try {
        return CompileNumberCodes(text, textOnlyAllowed, neutral, chars, offset, document, out,
                                  condition);
    } catch (...) {
        ReleasePictStyles(out->styles, document);
        // The builder is emptied after the release, so that nobody who still holds it can give the
        // same uses back twice.
        out->styles = TPictStyleRef();
        throw;
    }
}

// Works in two passes over the items, because a thousands mark, a point or an 'E' means different
// things depending on where the last digit, the exponent and the fraction bar are. "#,##0.00"
// gives the codes for # # # 0, the point and 0 0, with 4 integer places, 2 decimal places, the
// grouping flag and shift 0.
bool CompileNumberCodes(const std::u16string& text, bool textOnlyAllowed, bool neutral,
                        const TNotationChars& chars, int32_t offset, CMivoDocument* document,
                        TSectionBuilder* out, TCondition* condition) {
    const std::vector<TPictItem> items = NumberItems(text, chars);
    const size_t count = items.size();
    // The test of the index lets the lookahead below ask for k + 1 at the end of the section.
    // Quoted items do not count as anything but text.
    auto is = [&](size_t k, TPictItem::Kind kind) {
        return k < count && items[k].kind == kind && !items[k].quoted;
    };
    // Pass one: where the digits, the exponent and the fraction bar are.
    ptrdiff_t lastDigit = -1, exponentAt = -1, barAt = -1, numeratorAt = -1;
    int generals = 0;
    for (size_t k = 0; k < count; ++k) {
        // Digits behind the exponent marker belong to the exponent, so the last digit is that of
        // the mantissa.
        if (is(k, TPictItem::kDigit) && exponentAt < 0) lastDigit = static_cast<ptrdiff_t>(k);
        if (is(k, TPictItem::kGeneral)) ++generals;
        if (is(k, TPictItem::kMarker) && exponentAt < 0 && lastDigit >= 0 && barAt < 0) {
            // An 'E' is an exponent only behind a digit, outside a fraction and with a digit after
            // it or after its sign. "0.00E+00" has one; in "0 Euro" the 'E' stays a literal.
            size_t next = k + 1;
            if (is(next, TPictItem::kPlus) || is(next, TPictItem::kMinus)) ++next;
            if (is(next, TPictItem::kDigit)) exponentAt = static_cast<ptrdiff_t>(k);
        }
        if (is(k, TPictItem::kBar) && barAt < 0 && exponentAt < 0 && k > 0 &&
            is(k - 1, TPictItem::kDigit) && is(k + 1, TPictItem::kDigit)) {
            barAt = static_cast<ptrdiff_t>(k);
            numeratorAt = static_cast<ptrdiff_t>(k) - 1;
            while (numeratorAt > 0 && is(size_t(numeratorAt - 1), TPictItem::kDigit))
                --numeratorAt;
        }
    }
    if (barAt >= 0) {
        // The digits of a fraction end with its denominator.
        for (size_t k = size_t(barAt) + 1; is(k, TPictItem::kDigit); ++k)
            lastDigit = static_cast<ptrdiff_t>(k);
    }
    if (generals > 1) return false;
    const bool hasDigits = lastDigit >= 0;
    const bool fraction = barAt >= 0;
    // Pass two: the codes.
    int integerPlaces = 0, decimalPlaces = 0, denominatorPlaces = 0, shift = 0;
    bool afterPoint = false;
    uint8_t step = 0;
    for (size_t k = 0; k < count; ++k) {
        const TPictItem& item = items[k];
        const auto at = static_cast<ptrdiff_t>(k);
        const bool afterExponent = exponentAt >= 0 && at > exponentAt;
        switch (item.quoted ? TPictItem::kLiteral : item.kind) {
        case TPictItem::kBracket: {
            const TCondition read = ReadBracket(text, item.start, item.end, chars, offset);
            if (read.op == 0) {
                TakeBracketStyle(text, item.start, item.end, neutral, document, out);
                break;
            }
            if (condition->op != 0) {
                // A section has room for one condition, so a second one is an error, reported at
                // the first character inside its bracket.
                const auto position = offset + static_cast<int32_t>(item.start);
                ThrowTextError(kStatusBadPictureText, position, position);
            }
            *condition = read;
            break;
        }
        case TPictItem::kGeneral:
            out->codes.push_back(kCodeGeneralNumber);
            break;
        case TPictItem::kDigit:
            out->codes.push_back(DigitCode(item.c));
            if (afterExponent) break;
            if (fraction && at > barAt)
                ++denominatorPlaces;
            else if (fraction && at >= numeratorAt)
                ++decimalPlaces;
            else
                (afterPoint ? decimalPlaces : integerPlaces)++;
            break;
        case TPictItem::kPoint:
            if (hasDigits && !afterPoint && !afterExponent && !fraction) {
                // A picture such as ".00" gets an optional integer placeholder of its own, because
                // the digits of the whole part are written at the first integer placeholder.
                // Without it 12.5 would lose its 12.
                if (integerPlaces == 0) {
                    out->codes.push_back(kCodeDigitOptional);
                    ++integerPlaces;
                }
                out->codes.push_back(kCodeDecimalPoint);
                afterPoint = true;
            } else {
                out->AddLiteral(item.c);
            }
            break;
        case TPictItem::kThousands:
            // Between digit placeholders it groups; behind the last one it divides by 1000.
            if (hasDigits && at > lastDigit && !afterExponent) {
                // Each mark behind the last digit takes three from the power of ten and leaves no
                // code. "0,," has shift -6 and shows 1234567 as 1.
                shift -= 3;
            } else if (hasDigits && integerPlaces > 0 && !afterPoint &&
                       is(k + 1, TPictItem::kDigit) &&
                       !(fraction && (at + 1 == numeratorAt || at > barAt))) {
                // Grouping is kept as a flag without a code, so the place of the mark is not
                // remembered. "0,0" and "#,##0" set the same bit, and both grouping and writing
                // back count in threes from the right.
                out->header[4] |= kSectionGrouping;
            } else {
                out->AddLiteral(item.c);
            }
            break;
        case TPictItem::kPercent:
        case TPictItem::kPerMille:
            if (hasDigits) {
                // The sign is shown at its place and also scales the value: "0%" has shift 2 and
                // shows 0.256 as 26%. Without a digit placeholder there is nothing to scale and
                // the character is plain text.
                const bool percent = item.kind == TPictItem::kPercent;
                out->codes.push_back(percent ? kCodePercent : kCodePerMille);
                shift += percent ? 2 : 3;
            } else {
                out->AddLiteral(item.c);
            }
            break;
        case TPictItem::kMarker:
            if (at == exponentAt) {
                const bool lower = item.c == u'e';
                // In the neutral notation the number of integer placeholders tells the two kinds
                // apart: "##0.0E+0" has three and steps the exponent by 3, "0.00E+00" has one and
                // steps it by 1.
                const bool engineering = neutral && integerPlaces > 0 && integerPlaces % 3 == 0;
                step = engineering ? 3 : 1;
                out->codes.push_back(engineering
                                         ? (lower ? kCodeEngExponentLower : kCodeEngExponent)
                                         : (lower ? kCodeExponentLower : kCodeExponent));
            } else {
                out->AddLiteral(item.c);
            }
            break;
        case TPictItem::kPlus:
        case TPictItem::kMinus:
            if (exponentAt >= 0 && at == exponentAt + 1) {
                // A minus in the neutral notation leaves no code, and AppendExponent then writes a
                // sign for negative exponents alone. In the local notation its code makes a
                // positive exponent show a blank in the sign's place.
                if (item.kind == TPictItem::kPlus)
                    out->codes.push_back(kCodeExpSignAlways);
                else if (!neutral)
                    out->codes.push_back(kCodeExpSignMinus);
            } else {
                out->AddLiteral(item.c);
            }
            break;
        case TPictItem::kBar:
            if (at == barAt)
                out->codes.push_back(kCodeFractionBar);
            else
                out->AddLiteral(item.c);
            break;
        case TPictItem::kLiteral:
            out->AddLiteral(item.c);
            break;
        case TPictItem::kFill:
            out->AddWide(kCodeFillChar, item.c);
            break;
        case TPictItem::kSpace:
            out->AddWide(kCodeSpaceChar, item.c);
            break;
        }
    }
    if (out->hasFill) out->header[4] |= kSectionHasFill;
    // The power of ten has to fit a signed byte. 42 trailing thousands marks give -126 and fit, 43
    // give -129 and do not.
    if (shift > 127 || shift < -128) return false;
    // The counts are stored in one byte each, so a section with more is refused and not cut short.
    if (out->codes.size() > 255 || integerPlaces > 255 || decimalPlaces > 255 ||
        denominatorPlaces > 255)
        return false;
    out->header[6] = static_cast<uint8_t>(out->codes.size());
    if (generals > 0) {
        // A general section holds the general code, literal, fill and space characters only.
        const int n = static_cast<int>(out->codes.size());
        // PictLiteralAt moves the index past the two character bytes of a wide code, so these
        // bytes are not taken for codes. Any digit or sign code beside the general word makes the
        // section unusable.
        for (int k = 0; k < n; ++k)
            if (out->codes[size_t(k)] != kCodeGeneralNumber &&
                !PictLiteralAt(out->codes.data(), n, &k))
                return false;
        out->header[4] =
            static_cast<uint8_t>((out->literals > 0 ? kSectionGeneralText : kSectionGeneral) |
                                 (out->hasFill ? kSectionHasFill : 0));
        return true;
    }
    if (!hasDigits) {
        // A section without placeholders, such as the last one of "0;-0;none", is accepted only
        // when a number section was taken before it. An empty one is refused, so it leaves no
        // section behind.
        if (!textOnlyAllowed || out->codes.empty()) return false;
        out->header[4] = kSectionTextOnly;
        return true;
    }
    out->header[0] = static_cast<uint8_t>(integerPlaces);
    out->header[1] = static_cast<uint8_t>(decimalPlaces);
    // The cast through a signed byte keeps negative powers, and readers cast back the same way.
    // Byte 3 has two meanings, so code that reads it has to look at the section kind first.
    out->header[2] = static_cast<uint8_t>(static_cast<int8_t>(shift));
    out->header[3] = fraction ? static_cast<uint8_t>(denominatorPlaces) : step;
    out->header[4] |= fraction ? kSectionFraction : kSectionDigits;
    return true;
}

// The picture words of a date section (neutral notation), longest first for each letter. "m"
// and "mm" are months unless they stand next to hours or seconds.
struct TDateWord {
    const char16_t* word;
    uint8_t code;
    uint8_t parts;
};
constexpr TDateWord kDateWords[] = {
    {u"yyyy", kDateYear4, kPartYears},
    {u"yy", kDateYear2, kPartYears},
    {u"mmmm", kDateMonthLong, kPartMonths},
    {u"mmm", kDateMonthShort, kPartMonths},
    {u"mm", kDateMonth2, kPartMonths},
    {u"m", kDateMonth, kPartMonths},
    {u"dddd", kDateWeekdayLong, kPartWeekdays},
    {u"ddd", kDateWeekdayShort, kPartWeekdays},
    {u"dd", kDateDay2, kPartDays},
    {u"d", kDateDay, kPartDays},
    {u"hh", kDateHour2, kPartHours},
    {u"h", kDateHour, kPartHours},
    {u"ss", kDateSecond2, kPartSeconds},
    {u"s", kDateSecond, kPartSeconds},
    {u"q", kDateQuarter, kPartMonths},
};
constexpr const char16_t* kAmPmWord = u"am/pm";
constexpr const char16_t* kAmPmShortWord = u"a/p";

// The form byte of an AM/PM word as written: lower-case letters set their bits.
uint8_t AmPmForm(const std::u16string& text, size_t pos, bool twoLetters) {
    // The slash is skipped: the letters stand at 0, 1, 3 and 4 in the long word and at 0 and 2 in
    // the short one. "a/P" gives 0x01. The bits 0x01 and 0x04 mean the first letter of either half
    // in both forms, which AmPmDesignator relies on.
    auto lower = [&](size_t k) { return text[pos + k] >= u'a' && text[pos + k] <= u'z'; };
    if (twoLetters)
        return static_cast<uint8_t>(kAmPmTwoLetters | (lower(0) ? 0x01 : 0) |
                                    (lower(1) ? 0x02 : 0) | (lower(3) ? 0x04 : 0) |
                                    (lower(4) ? 0x08 : 0));
    return static_cast<uint8_t>((lower(0) ? 0x01 : 0) | (lower(2) ? 0x04 : 0));
}

bool IsMinutesNeighbour(uint8_t code) {
    return code == kDateHour || code == kDateHour2 || code == kDateSecond || code == kDateSecond2;
}

// The calendar parts a date word shows, 0 for a code that is no word of the compiler's.
uint8_t DatePartsOf(uint8_t code) {
    // Minutes have no entry in the table, because in the text they share "m" and "mm" with the
    // months.
    if (code == kDateMinute || code == kDateMinute2) return kPartMinutes;
    for (const TDateWord& w : kDateWords)
        if (w.code == code) return w.parts;
    return 0;
}

// Compiles a section as a date section; answers its score (10000 less the literal characters)
// or -1 when it shows no calendar part.
int CompileDateSection(const std::u16string& text, const TLocalPictWords* words,
                       TSectionBuilder* out) {
    // Walks the text once, with words tried at each position and everything else kept as a
    // literal. "m" is a month or a minute by its neighbours: in "hh:mm" the hour before makes it
    // minutes at once, in "mm:ss" it waits and the second settles it, in "d/m/yy" the year leaves
    // it a month. Literals between words do not change the neighbour. "hh:mm" has one literal and
    // so scores 9999.
    uint8_t parts = 0;
    uint8_t previous = 0;
    // A "m" or "mm" whose meaning waits for the next date word.
    std::ptrdiff_t pending = -1;
    auto settle = [&](bool minutes) {
        if (pending < 0) return;
        // The waiting word is held as an index, because the code list may move in memory while it
        // grows. Its part is noted only now, so a word that turns into minutes does not count as a
        // month.
        uint8_t& code = out->codes[static_cast<size_t>(pending)];
        if (minutes) {
            code = code == kDateMonth ? kDateMinute : kDateMinute2;
            parts |= kPartMinutes;
        } else {
            parts |= kPartMonths;
        }
        pending = -1;
    };
    auto addWord = [&](uint8_t code, uint8_t wordParts) {
        // The waiting word is settled before the new code is added, as it is the new word that
        // decides it. A month word right behind an hour or second needs no waiting.
        settle(IsMinutesNeighbour(code));
        if ((code == kDateMonth || code == kDateMonth2) && IsMinutesNeighbour(previous)) {
            code = code == kDateMonth ? kDateMinute : kDateMinute2;
            wordParts = kPartMinutes;
        } else if (code == kDateMonth || code == kDateMonth2) {
            pending = static_cast<std::ptrdiff_t>(out->codes.size());
            wordParts = 0;
        }
        out->codes.push_back(code);
        parts |= wordParts;
        previous = code;
    };
    for (size_t i = 0; i < text.size();) {
        const char16_t c = text[i];
        if (c == kEscapeChar && i + 1 < text.size()) {
            out->AddLiteral(text[i + 1]);
            i += 2;
            continue;
        }
        if ((c == kFillMarker || c == kSpaceMarker) && i + 1 < text.size()) {
            out->AddWide(c == kFillMarker ? kCodeFillChar : kCodeSpaceChar, text[i + 1]);
            i += 2;
            continue;
        }
        if (c == kQuoteChar || c == kSecondQuoteChar) {
            size_t end = text.find(c, i + 1);
            if (end == std::u16string::npos) end = text.size();
            for (size_t k = i + 1; k < end; ++k)
                out->AddLiteral(text[k]);
            i = end + 1;
            continue;
        }
        if (size_t n = WordAt(text, i, kAmPmWord)) {
            // An "m" still waiting here had no hour before it and is a month. The AM/PM code is
            // followed by a form byte, so whoever walks the codes has to step over two bytes.
            settle(false);
            out->codes.push_back(kDateAmPm);
            out->codes.push_back(AmPmForm(text, i, true));
            out->header[4] |= kDateTwelveHours;
            i += n;
            continue;
        }
        if (size_t n = WordAt(text, i, kAmPmShortWord)) {
            settle(false);
            out->codes.push_back(kDateAmPm);
            out->codes.push_back(AmPmForm(text, i, false));
            out->header[4] |= kDateTwelveHours;
            i += n;
            continue;
        }
        // The language's own date words, where it has them, else the neutral ones. A formula's
        // picture reads both, the neutral word first, so that a neutral text means what it
        // says in every language.
        const bool neutralFirst = words && words->NeutralWordsToo();
        const bool neutralWords = !words || !words->HasDateWords() || neutralFirst;
        // Tries the table in its order and moves past the first word that fits, so "mmm" must be
        // met before "mm".
        auto neutralWord = [&] {
            for (const TDateWord& w : kDateWords) {
                if (size_t n = WordAt(text, i, w.word)) {
                    addWord(w.code, w.parts);
                    i += n;
                    return true;
                }
            }
            return false;
        };
        auto localWord = [&] {
            uint8_t localCode = 0;
            const size_t n = words ? words->DateWordAt(text, i, &localCode) : 0;
            // A local word with a code that has no known calendar part is passed over, so it ends
            // up as literal text and not as a code the section could not account for.
            if (!n || !DatePartsOf(localCode)) return false;
            addWord(localCode, DatePartsOf(localCode));
            i += n;
            return true;
        };
        bool matched = false;
        if (neutralFirst)
            matched = neutralWord() || localWord();
        else
            matched = localWord() || (neutralWords && neutralWord());
        if (!matched) {
            out->AddLiteral(c);
            ++i;
        }
    }
    settle(false);
    // A section without a calendar part is no date at all, and more codes than the count byte can
    // hold make it unusable as well.
    if (parts == 0 || out->codes.size() > 255) return -1;
    if (out->hasFill) out->header[4] |= kSectionHasFill;
    out->header[0] = parts;
    out->header[6] = static_cast<uint8_t>(out->codes.size());
    return 10000 - out->literals;
}

// The picture is one flat block from Malloc that belongs to the caller. Its sections are found by
// walking their sizes, as no table of offsets is kept.
TCompletePicture* NewPicture(const std::vector<uint8_t>& bytes) {
    auto* picture =
        static_cast<TCompletePicture*>(Malloc(static_cast<uint32_t>(bytes.size()), kAllocThrow));
    std::memcpy(picture, bytes.data(), bytes.size());
    return picture;
}

// Writes at least `digits` digits and fills up with leading zeros: 7 with two digits is "07",
// while 123 stays "123". The loop runs once before it tests, so 0 becomes "0" and not an empty
// text. The number must not be negative.
void AppendNumber(int64_t n, int digits, std::u16string* text) {
    std::u16string d;
    do {
        d.insert(d.begin(), static_cast<char16_t>(u'0' + n % 10));
        n /= 10;
    } while (n > 0);
    while (static_cast<int>(d.size()) < digits)
        d.insert(d.begin(), u'0');
    *text += d;
}

// Ten significant digits hide the noise of binary fractions: 0.1 + 0.2 shows as 0.3. Long numbers
// change to an exponent, so 1234567890123 shows as 1.23456789E+12.
void AppendGeneral(double number, std::u16string* text) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*G", kGeneralDigits, number);
    for (const char* c = buffer; *c; ++c)
        text->push_back(static_cast<char16_t>(*c));
}

// The index of the exponent marker among the codes of a digit section with an exponent step,
// or -1.
int ExponentMarkerAt(const uint8_t* section) {
    // Byte 3 is an exponent step in a digit section only; in a fraction it counts denominator
    // places, hence the test of the kind.
    if ((section[4] & kSectionKindMask) != kSectionDigits || section[3] == 0) return -1;
    const uint8_t* codes = section + kSectionHeaderBytes;
    const int n = section[6];
    for (int k = 0; k < n; ++k) {
        if (PictLiteralAt(codes, n, &k)) continue;
        if (IsPictExponentCode(codes[k])) return k;
    }
    return -1;
}

// C++ division cuts towards zero, which would put small negative exponents in the wrong group.
// FloorDiv(-1, 3) is -((1 + 2) / 3) = -1, where -1 / 3 is 0. The divisor must be positive.
int FloorDiv(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The digits of the mantissa of `scaled` (a magnitude) with `places` decimals into *record,
// whose exponent is made relative to the mantissa; answers the exponent shown. The mantissa
// fills the integer placeholders; with step 3 the exponent is a multiple of 3.
int MantissaRecord(const uint8_t* section, double scaled, int places, TDecimalRecord* record) {
    // Finds the exponent first and then rounds to the digits that remain visible. With "##0.0E+0"
    // the value 12345 has its first digit at 10^4, the exponent shown is 3, and 4 - 3 + 1 + 1 = 3
    // digits are kept: 12.3E+3. A section without integer placeholders counts as having one.
    const int lead = section[0] > 0 ? section[0] : 1;
    const int step = section[3];
    auto shownExponent = [&](int e) {
        // With one integer place, step 3 and one decimal, the value 10 would get exponent 3 and a
        // mantissa of 0.01, which one decimal cannot show. One step less gives 10.0 with exponent
        // 0.
        const int x = FloorDiv(e + step - lead, step) * step;
        // Too few decimals for the mantissa's leading zeros: one step less.
        return places < x - e ? x - step : x;
    };
    record->ConvertFromTNum(scaled, 1, 14, 0, 1);
    if (record->count <= 0) return 0;
    int exponent = shownExponent(record->exponent);
    // Rounding to the digits shown may carry into a new leading digit: then once more.
    for (int pass = 0; pass < 2; ++pass) {
        // In "0.00E+00" the value 9.999 starts with exponent 0, rounds to 10.0 and so moves its
        // first digit to 10^1. The second round takes exponent 1 and the result is 1.00E+01.
        const int e = record->exponent;
        const int digits = e - exponent + 1 + places;
        // No digit of the value reaches the last place shown, so the result is an empty record,
        // which reads as zero.
        if (digits <= 0) {
            *record = TDecimalRecord();
            return 0;
        }
        record->ConvertFromTNum(scaled, digits < 15 ? digits : 15, 0, 0, 1);
        if (record->count <= 0 || shownExponent(record->exponent) == exponent) break;
        exponent = shownExponent(record->exponent);
    }
    // From here on the record describes the mantissa, so that AppendDigits can lay it out like any
    // other number. For 12345 shown as 12.3E+3 the first digit is at 4 - 3 = 1, the tens.
    record->exponent = static_cast<int16_t>(record->exponent - exponent);
    return exponent;
}

// Appends the character a literal, fill or space code at *k shows (moving *k past it); the
// first fill character's place in the text goes to *fillAt. False for any other code.
bool AppendCharCode(const uint8_t* codes, int n, int* k, std::u16string* text, int* fillAt) {
    // The kind of code is looked at first, because PictLiteralAt moves the index away from it.
    const bool fill = codes[*k] == kCodeFillChar;
    const char16_t c = PictLiteralAt(codes, n, k);
    if (!c) return false;
    // The place is noted before the character is added and counts from 0; ValueToText turns it
    // into a 1-based one at the end.
    if (fill && fillAt && *fillAt < 0) *fillAt = static_cast<int>(text->size());
    text->push_back(c);
    return true;
}

// The exponent part of a section: the marker, its sign and its digits, then the literals.
void AppendExponent(const uint8_t* section, int marker, int exponent, std::u16string* text,
                    int* fillAt) {
    const uint8_t* codes = section + kSectionHeaderBytes;
    const int n = section[6];
    const uint8_t markerCode = codes[marker];
    text->push_back(markerCode == kCodeExponentLower || markerCode == kCodeEngExponentLower ? u'e'
                                                                                            : u'E');
    // The first walk only counts the digit placeholders and looks for a sign code, because both
    // have to be known before the first digit is written.
    int places = 0;
    bool signCode = false;
    for (int k = marker + 1; k < n; ++k) {
        if (PictLiteralAt(codes, n, &k)) continue;
        places += IsPictDigitCode(codes[k]) ? 1 : 0;
        signCode = signCode || codes[k] == kCodeExpSignMinus || codes[k] == kCodeExpSignAlways;
    }
    std::u16string digits;
    // All digits go to the first placeholder, filled up to the number of places: "E+00" shows 4 as
    // E+04, and 123 still shows whole as E+123.
    AppendNumber(exponent < 0 ? -exponent : exponent, places, &digits);
    bool digitsWritten = false;
    for (int k = marker + 1; k < n; ++k) {
        const uint8_t code = codes[k];
        // The call itself writes the character, so nothing is left to do in this branch.
        if (AppendCharCode(codes, n, &k, text, fillAt)) {
        } else if (code == kCodeExpSignAlways) {
            text->push_back(exponent < 0 ? u'-' : u'+');
        } else if (code == kCodeExpSignMinus) {
            text->push_back(exponent < 0 ? u'-' : u' ');
        } else if (IsPictDigitCode(code) && !digitsWritten) {
            // A section without a sign code still has to show that an exponent is negative, and
            // the minus goes directly before the digits.
            if (!signCode && exponent < 0) text->push_back(u'-');
            *text += digits;
            digitsWritten = true;
        }
    }
}

// A fraction: the whole part and the rest as the nearest fraction whose denominator stays
// below ten to the denominator placeholders.
void FractionParts(const uint8_t* section, double number, int64_t* whole, int64_t* numerator,
                   int64_t* denominator) {
    // Needs the header bytes 0, 2 and 3 alone, so RoundNumber can call it with a header that has
    // no codes. The results are set before the range test, so that a value too large to split
    // leaves 0 0/1.
    const double scaled = std::fabs(number) * std::pow(10.0, static_cast<int8_t>(section[2]));
    *whole = *numerator = 0;
    *denominator = 1;
    if (!std::isfinite(scaled) || scaled >= 1e15) return; // shown in the general format
    const double rest = scaled - std::floor(scaled);
    *whole = static_cast<int64_t>(std::floor(scaled));
    int64_t limit = 1;
    for (int k = 0; k < section[3] && limit < kMaxFractionDenominator; ++k)
        limit *= 10;
    // Convergents of the continued fraction while the denominator stays below the limit.
    int64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    double x = rest;
    // For 0.75 the quotients 0, 1 and 3 give 0/1, 1/1 and 3/4, where the remainder vanishes and
    // the loop ends. For 3.14159 with two denominator places the fraction stays at 1/7, because
    // the next quotient 15 would need the denominator 15 * 7 + 1 = 106.
    for (int k = 0; k < 64; ++k) {
        // A partial quotient a hair below a whole number is that number.
        const double a = std::floor(x + 1e-9);
        // Stop before a quotient that takes the denominator past the limit (and before the
        // products could overflow).
        if (a > 1e15 || (q1 > 0 && a >= static_cast<double>(limit - q0) / q1)) break;
        const auto ai = static_cast<int64_t>(a);
        const int64_t p2 = ai * p1 + p0, q2 = ai * q1 + q0;
        if (q2 >= limit) break;
        p0 = p1;
        q0 = q1;
        p1 = p2;
        q1 = q2;
        const double f = x - a;
        if (f < 1e-12) break;
        x = 1 / f;
    }
    *numerator = q1 > 0 ? p1 : 0;
    *denominator = q1 > 0 ? q1 : 1;
    // 2.999 with one denominator place ends at 1/1, since the next quotient is far beyond the
    // limit. It then becomes 3 with the numerator 0.
    if (*numerator >= *denominator) { // a fraction equal to 1 carries into the whole part
        *whole += 1;
        *numerator = 0;
    }
    // Without whole placeholders the whole part moves into the numerator, so "?/?" shows 1.75 as
    // 7/4.
    if (section[0] == 0) {
        *numerator += *whole * *denominator;
        *whole = 0;
    }
}

// Writes a number of a fraction part into the placeholders of [from, to): right-aligned, with
// '0' for unused always-shown places and a space for unused space places.
void AppendPlaced(const uint8_t* codes, int from, int to, int64_t number, bool leftAligned,
                  std::u16string* text) {
    std::u16string digits;
    AppendNumber(number, 1, &digits);
    int places = 0;
    for (int k = from; k < to; ++k)
        places += IsPictDigitCode(codes[k]) ? 1 : 0;
    int spare = places - static_cast<int>(digits.size());
    std::u16string before, after;
    for (int k = from; k < to && spare > 0; ++k) {
        if (!IsPictDigitCode(codes[k])) continue;
        if (codes[k] == kCodeDigitZero) before.push_back(u'0');
        if (codes[k] == kCodeDigitSpace) (leftAligned ? after : before).push_back(kDigitWideSpace);
        --spare;
    }
    *text += before + digits + after;
}

// A fraction section: whole part, numerator, bar and denominator in their placeholders; the
// whole part or the fraction is left out with its literals where it is not needed.
void AppendFraction(const uint8_t* section, double number, std::u16string* text, int* fillAt) {
    const double scaled = std::fabs(number) * std::pow(10.0, static_cast<int8_t>(section[2]));
    // The same limits as in FractionParts, tested here again because a value outside them has no
    // parts to lay out and shows in the general format.
    if (!std::isfinite(scaled) || scaled >= 1e15) {
        AppendGeneral(std::fabs(number), text);
        return;
    }
    int64_t whole = 0, numerator = 0, denominator = 1;
    FractionParts(section, number, &whole, &numerator, &denominator);
    const uint8_t* codes = section + kSectionHeaderBytes;
    const int n = section[6];
    // The ranges of the parts: the whole placeholders, the numerator and the denominator.
    TPictFractionLayout layout;
    if (!PictFractionLayout(codes, n, &layout)) return;
    const int bar = layout.bar, firstDigit = layout.firstDigit;
    const int numeratorStart = layout.numeratorStart, denominatorEnd = layout.denominatorEnd;
    bool zeroInWhole = false, zeroInNumerator = false;
    for (int k = firstDigit; k < numeratorStart; ++k)
        zeroInWhole = zeroInWhole || codes[k] == kCodeDigitZero;
    for (int k = numeratorStart; k < bar; ++k)
        zeroInNumerator = zeroInNumerator || codes[k] == kCodeDigitZero;
    const bool hasWhole = section[0] > 0;
    const bool showWhole = hasWhole && (whole != 0 || numerator == 0 || zeroInWhole);
    const bool showFraction = !hasWhole || numerator != 0 || zeroInNumerator;
    bool wholeWritten = false;
    // The literals between the whole part and the numerator stand only between both.
    int lastWholeDigit = -1;
    for (int k = firstDigit; k >= 0 && k < numeratorStart; ++k) {
        if (PictLiteralAt(codes, n, &k)) continue;
        if (IsPictDigitCode(codes[k])) lastWholeDigit = k;
    }
    for (int k = 0; k < n; ++k) {
        const bool inWhole = hasWhole && k >= firstDigit && k <= lastWholeDigit;
        const bool between = hasWhole && k > lastWholeDigit && k < numeratorStart;
        const bool inFraction = k >= numeratorStart && k < denominatorEnd;
        // A part that is not needed takes its literals with it, and the text between whole part
        // and numerator, usually a blank, goes as soon as either of the two is missing.
        if ((inWhole && !showWhole) || (inFraction && !showFraction) ||
            (between && !(showWhole && showFraction))) {
            // A wide code in a part left out has to be skipped with its two character bytes, or
            // these would be read as codes.
            int skip = k;
            PictLiteralAt(codes, n, &skip);
            k = skip;
            continue;
        }
        const uint8_t code = codes[k];
        if (AppendCharCode(codes, n, &k, text, fillAt)) {
        } else if (k == numeratorStart) {
            AppendPlaced(codes, numeratorStart, bar, numerator, false, text);
        } else if (code == kCodeFractionBar) {
            text->push_back(kPictFractionBarChar);
            AppendPlaced(codes, bar + 1, denominatorEnd, denominator, true, text);
        } else if (inWhole && IsPictDigitCode(code) && !wholeWritten) {
            AppendPlaced(codes, firstDigit, numeratorStart, whole, false, text);
            wholeWritten = true;
        } else if (code == kCodePercent) {
            text->push_back(kPercentChar);
        } else if (code == kCodePerMille) {
            text->push_back(kPictPerMilleChar);
        }
    }
}

// A general section with literal text: the general format of the value among the literals.
void AppendGeneralSection(const uint8_t* section, double number, std::u16string* text,
                          int* fillAt) {
    const uint8_t* codes = section + kSectionHeaderBytes;
    const int n = section[6];
    for (int k = 0; k < n; ++k) {
        // The magnitude is written, since ValueToText has already put the minus in front or left
        // the sign to the section.
        const uint8_t code = codes[k];
        if (AppendCharCode(codes, n, &k, text, fillAt))
            continue;
        else if (code == kCodeGeneralNumber)
            AppendGeneral(std::fabs(number), text);
    }
}

// Collects the digits of the whole and the decimal part as text, fits them to the placeholders and
// then walks the codes once to merge them with the literals. 1234.5 with "#,##0.00" gives "1234"
// and "50", grouping makes it "1,234", and the codes join them to 1,234.50. The separators written
// are the neutral ones.
void AppendDigits(const uint8_t* section, double number, std::u16string* text, int* fillAt) {
    const int decimals = section[1];
    const int shift = static_cast<int8_t>(section[2]);
    const double scaled = std::fabs(number) * std::pow(10.0, shift);
    const int shown = decimals < kMaxShownDecimals ? decimals : kMaxShownDecimals;
    const int marker = ExponentMarkerAt(section);
    // Without an exponent a value this large would fill the text with hundreds of digits. With an
    // exponent only a value that is not finite takes this way out.
    if (!std::isfinite(scaled) || (marker < 0 && scaled >= 1e300)) {
        AppendGeneral(std::fabs(number), text);
        return;
    }
    const uint8_t* codes = section + kSectionHeaderBytes;
    // The codes of the mantissa end at the exponent marker.
    const int n = marker >= 0 ? marker : section[6];
    // The decimal value rounded half up at the last place shown, as every number formatter
    // rounds (the binary value's own rounding would make 2.25 show as 2.2).
    TDecimalRecord record;
    int exponent = 0;
    if (marker >= 0) {
        // The mantissa is taken from the scaled value, while the plain conversion below gets the
        // unscaled magnitude together with the shift.
        exponent = MantissaRecord(section, scaled, shown, &record);
    } else {
        record.ConvertFromTNum(std::fabs(number), section[0], shown, shift, 0);
    }
    std::string whole;
    std::string fraction;
    // The digit at 10^power, 0 where the record holds none.
    auto digitAt = [&record](int power) {
        // The record's first digit stands at 10^exponent and the others follow downwards. Powers
        // outside it read as zero, so 0.05 yields "0" for the whole part and "05" for two
        // decimals.
        const int i = record.exponent - power;
        return record.count > 0 && i >= 0 && i < record.count ? record.digits[i] : '0';
    };
    for (int power = record.count > 0 && record.exponent > 0 ? record.exponent : 0; power >= 0;
         --power)
        whole.push_back(digitAt(power));
    for (int place = 1; place <= shown; ++place)
        fraction.push_back(digitAt(-place));
    // The integer placeholders in order: those left without a digit write '0' (code 2), a
    // space as wide as a digit (code 4) or nothing.
    std::vector<uint8_t> wholeCodes;
    bool beforePoint = true;
    for (int k = 0; k < n; ++k) {
        // The two character bytes of a wide code are stepped over, because their values could
        // equal a digit code.
        if (IsPictWideCode(codes[k]))
            k += 2;
        else if (codes[k] == kCodeDecimalPoint)
            beforePoint = false;
        else if (beforePoint && codes[k] >= kCodeDigitZero && codes[k] <= kCodeDigitSpace)
            wholeCodes.push_back(codes[k]);
    }
    const bool zeroPlace =
        std::find(wholeCodes.begin(), wholeCodes.end(), kCodeDigitZero) != wholeCodes.end();
    // A zero in front of the point appears only where a '0' placeholder asks for it: 0.5 shows as
    // 0.50 in "0.00" and as .50 in "#.00".
    if (whole == "0" && !zeroPlace) whole.clear();
    // The placeholders without a digit, in the picture's order, go in front of the digits.
    int unused = static_cast<int>(wholeCodes.size()) - static_cast<int>(whole.size());
    std::u16string lead;
    // "000" with 7 has two unused places and gives 007, "?0" with 5 gives a digit-wide space and
    // 5. An unused '#' is counted off without writing anything. With more digits than placeholders
    // nothing is unused and all digits stay.
    for (size_t k = 0; unused > 0 && k < wholeCodes.size(); ++k, --unused) {
        if (wholeCodes[k] == kCodeDigitZero)
            lead.push_back(u'0');
        else if (wholeCodes[k] == kCodeDigitSpace)
            lead.push_back(kDigitWideSpace);
    }
    for (char c : whole)
        lead.push_back(static_cast<char16_t>(c));
    if (section[4] & kSectionGrouping) {
        // A group mark stands only between two digits.
        const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
        // Working from the right keeps the positions still to come valid after an insertion: in
        // 1234567 the marks go in at 4 and then at 1. Padding spaces in front of the digits get no
        // mark between them.
        for (int pos = static_cast<int>(lead.size()) - 3; pos > 0; pos -= 3)
            if (digit(lead[static_cast<size_t>(pos - 1)]) && digit(lead[static_cast<size_t>(pos)]))
                lead.insert(static_cast<size_t>(pos), 1, u',');
    }
    // Optional decimal places drop their trailing zeros.
    int decimalIndex = 0;
    std::vector<uint8_t> decimalCodes;
    beforePoint = true;
    for (int k = 0; k < n; ++k) {
        if (IsPictWideCode(codes[k]))
            k += 2;
        else if (codes[k] == kCodeDecimalPoint)
            beforePoint = false;
        else if (!beforePoint && codes[k] >= kCodeDigitZero && codes[k] <= kCodeDigitSpace)
            decimalCodes.push_back(codes[k]);
    }
    size_t keep = fraction.size();
    // With "0.0##" the value 1.5 has the decimals 500; the two optional zeros go and the one under
    // '0' would stay. Zeros under '?' are dropped as well, but the layout below puts a space in
    // their place.
    while (keep > 0 && keep <= decimalCodes.size() && decimalCodes[keep - 1] != kCodeDigitZero &&
           fraction[keep - 1] == '0')
        --keep;
    // The decimal point stands before the first decimal digit or space written.
    const bool pointShown =
        keep > 0 || std::find(decimalCodes.begin() +
                                  static_cast<std::ptrdiff_t>(std::min(keep, decimalCodes.size())),
                              decimalCodes.end(), kCodeDigitSpace) != decimalCodes.end();
    // Lay out: the integer digits at the first integer placeholder, the decimals at theirs.
    bool wholeWritten = false;
    beforePoint = true;
    for (int k = 0; k < n; ++k) {
        const uint8_t code = codes[k];
        if (IsPictWideCode(code)) {
            // A wide code that lacks its character bytes ends the walk, so nothing behind it is
            // read as a code.
            if (!AppendCharCode(codes, n, &k, text, fillAt)) k = n;
        } else if (code == kCodeDecimalPoint) {
            beforePoint = false;
            if (pointShown) text->push_back(kDecimalChar);
        } else if (code >= kCodeDigitZero && code <= kCodeDigitSpace) {
            if (beforePoint) {
                if (!wholeWritten) {
                    // The minus stays directly in front of the digits, after leading spaces.
                    const size_t spaces =
                        std::min(lead.find_first_not_of(kDigitWideSpace), lead.size());
                    if (spaces > 0 && !text->empty() && text->back() == u'-') {
                        text->insert(text->size() - 1, lead, 0, spaces);
                        text->append(lead, spaces);
                    } else {
                        *text += lead;
                    }
                }
                wholeWritten = true;
            } else if (decimalIndex < static_cast<int>(keep)) {
                // Decimals are handed out one by one in the order of their placeholders, so
                // literals between them keep their places, unlike in the whole part.
                text->push_back(static_cast<char16_t>(fraction[decimalIndex]));
                ++decimalIndex;
            } else if (code == kCodeDigitSpace) {
                text->push_back(kDigitWideSpace);
                ++decimalIndex;
            }
        } else if (code == kCodePercent) {
            text->push_back(kPercentChar);
        } else if (code == kCodePerMille) {
            text->push_back(kPictPerMilleChar);
        } else if (code >= kCodeFirstLiteral && code <= kCodeLastLiteral) {
            text->push_back(static_cast<char16_t>(code));
        }
    }
    if (marker >= 0) AppendExponent(section, marker, exponent, text, fillAt);
}

} // namespace

namespace {

// Whether a number section shows the same precision as the first one.
bool SamePrecision(const uint8_t* first, const uint8_t* other) {
    const uint8_t kind = first[4] & kSectionKindMask, otherKind = other[4] & kSectionKindMask;
    // Sections of different kinds count as equal only when both kinds come no later than the
    // text-only kind, so a text-only section beside a general one does not spoil the picture's
    // flag.
    if (kind != otherKind) return kind <= kSectionTextOnly && otherKind <= kSectionTextOnly;
    const int shift = static_cast<int8_t>(first[2]), otherShift = static_cast<int8_t>(other[2]);
    switch (kind) {
    case kSectionFraction:
        return first[3] == other[3] && shift == otherShift;
    case kSectionDigits:
        if (first[3] != other[3]) return false;
        // What counts is the last place of the value itself: "0.00%" shows 2 + 2 = 4 places of it,
        // the same as "0.0000", although the headers differ.
        if (first[3] == 0) return first[1] + shift == other[1] + otherShift;
        if (first[3] == 1) return first[1] == other[1];
        return first[1] == other[1] && shift == otherShift;
    default:
        return true;
    }
}

} // namespace

// Two header bytes, then one section: a count of 1 and the flags, the seven section bytes with the
// kind and a code count of 1, and the general code. The flags are those a compiled picture with
// one number section would get.
TCompletePicture* TCompletePicture::CreateGeneralFormat() {
    const std::vector<uint8_t> bytes = {1,
                                        kPictSamePrecision | kPictHasNumberPart,
                                        0,
                                        0,
                                        0,
                                        0,
                                        kSectionGeneral,
                                        0,
                                        1,
                                        kCodeGeneralNumber};
    return NewPicture(bytes);
}

namespace {

// Compiles a picture text; the style uses of the sections taken are listed in *takenStyles.
TCompletePicture* CompileSections(const CStr* text, uint16_t notation, CMivoDocument* document,
                                  std::vector<TPictStyleRef>* takenList) {
    // The list grows as sections are taken, so that the caller can give back the uses of earlier
    // sections when a later one throws. Once the picture is returned, these uses belong to it.
    std::vector<TPictStyleRef>& takenStyles = *takenList;
    TNotationChars chars = NotationChars(notation, document);
    const TLocalPictWords words(!(notation & kNotationNeutral),
                                (notation & kNotationNeutralWordsToo) != 0);
    chars.words = &words;
    // Text beyond the limit is ignored, not reported.
    const int32_t length =
        text->Len() < kMaxPictureTextLength ? text->Len() : kMaxPictureTextLength;
    std::vector<uint8_t> bytes = {0, 0};
    std::vector<uint8_t> dateSection;
    std::u16string section;
    int32_t sectionStart = 1;
    uint8_t first[kSectionHeaderBytes] = {};
    // Which number sections are taken: conditional ones while all before had conditions, up to
    // three unconditional ones, none after an unconditional one that follows conditions.
    bool allConditional = true, closed = false;
    int unconditional = 0;
    char16_t quote = 0; // the quote of an open quoted run
    bool bracket = false, hasBracket = false;
    for (int32_t pos = 1; pos <= length + 1; ++pos) {
        // The round after the last character brings a separator of its own, so the last section is
        // closed like the others, even inside an open quote or bracket.
        const char16_t c = pos <= length ? (*text)[pos] : kSectionChar;
        // A section separator in quotes, in brackets or behind an escape is text of the section.
        if (pos <= length && (quote || bracket || c != kSectionChar)) {
            section.push_back(c);
            if (quote) {
                // Inside quotes only the same quote character ends the run; markers, brackets and
                // the other quote are plain text there.
                if (c == quote) quote = 0;
            } else if (bracket) {
                if (c == kCloseBracket) bracket = false;
            } else if (c == kQuoteChar || c == kSecondQuoteChar) {
                quote = c;
            } else if (c == kOpenBracket) {
                bracket = hasBracket = true;
            } else if ((c == kEscapeChar || c == kFillMarker || c == kSpaceMarker) &&
                       pos < length) {
                // The character behind a marker is taken along unseen, so an escaped semicolon
                // does not end the section and an escaped quote opens nothing. Both characters are
                // kept, since the section compilers take them apart again.
                section.push_back((*text)[++pos]);
            }
            continue;
        }
        // Only the first date section counts, and no section with brackets is one; a tie makes
        // a number section.
        TSectionBuilder date;
        // An empty store stands for no date section so far. Once one is found, later parts are
        // read as numbers only.
        const int dateScore = dateSection.empty() && !hasBracket
                                  ? CompileDateSection(section, chars.words, &date)
                                  : -1;
        TSectionBuilder built;
        TCondition condition;
        const bool number =
            CompileNumberSection(section, bytes[0] > 0, (notation & kNotationNeutral) != 0, chars,
                                 sectionStart, document, &built, &condition);
        // Until the section's styles are listed as taken, they are given back on any failure.
        try {
            // The reading that leaves fewer characters as plain text wins. After a first number
            // section "d/m/yy" also passes as text with 6 literals and scores 9994, but as a date
            // it has 2 and scores 9998.
            const int numberScore = number ? 10000 - built.literals : -1;
            const bool isDate = dateScore >= 0 && (numberScore < 0 || numberScore < dateScore);
            bool taken = false;
            if (!isDate && number && !closed) {
                if (condition.op != 0) {
                    taken = allConditional;
                } else {
                    taken = unconditional < 3;
                    // Has to be worked out before allConditional is cleared in the next statement.
                    // In "[>100]0;[>10]0.0;0.00;0" the third section is taken and closes the list,
                    // so the fourth is dropped; in "0;-0;0;0" the limit of three drops it.
                    closed = bytes[0] > 0 && allConditional;
                    allConditional = false;
                    ++unconditional;
                }
            }
            if (isDate) {
                // The date is set aside and added after the loop, because SplitPictSections looks
                // for it in the last place wherever it stood in the text.
                dateSection.assign(date.header, date.header + kSectionHeaderBytes);
                dateSection.insert(dateSection.end(), date.codes.begin(), date.codes.end());
            } else if (taken && bytes[0] < 254) {
                // The section keeps the uses of the styles it names: text style, then fill style.
                std::vector<uint8_t> styleTail;
                auto addIndex = [&](int16_t index) {
                    const auto* b = reinterpret_cast<const uint8_t*>(&index);
                    styleTail.insert(styleTail.end(), b, b + sizeof index);
                };
                if (built.styles.text) {
                    built.header[5] |= kSectionTextStyle;
                    addIndex(built.styles.text);
                }
                if (built.styles.fill) {
                    built.header[5] |= kSectionFillStyle;
                    addIndex(built.styles.fill);
                }
                // Text style, fill style and condition must follow in this order, as the readers
                // find the condition by stepping over the styles whose bits are set.
                built.tail.insert(built.tail.begin(), styleTail.begin(), styleTail.end());
                // Listed first and cleared after: when the list cannot grow, the builder still
                // holds the uses and the handler below gives them back; once cleared, they are
                // released by the caller's list alone.
                takenStyles.push_back(built.styles);
                built.styles = TPictStyleRef();
                if (condition.op != 0) {
                    built.header[5] |= condition.op;
                    if (condition.magnitude) built.header[5] |= kSectionMagnitude;
                    // The value is stored in the machine's own byte order, 4 bytes for a 16.16
                    // number and 8 for a double. EleConv turns it round for data from elsewhere.
                    const auto* value = reinterpret_cast<const uint8_t*>(
                        condition.fixed ? static_cast<const void*>(&condition.fixedValue)
                                        : static_cast<const void*>(&condition.value));
                    if (condition.fixed) built.header[5] |= kSectionFixedCondition;
                    built.tail.insert(built.tail.end(), value, value + (condition.fixed ? 4 : 8));
                }
                if (bytes[0] == 0) {
                    // The later sections are compared with this first header. One that differs
                    // clears the flag for good, since nothing sets it again after the first
                    // section.
                    std::memcpy(first, built.header, sizeof first);
                    bytes[1] = kPictSamePrecision;
                } else if (!SamePrecision(first, built.header)) {
                    bytes[1] &= static_cast<uint8_t>(~kPictSamePrecision);
                }
                bytes[1] |= kPictHasNumberPart;
                // Number sections stop at 254, so that a date section added afterwards still fits
                // the one-byte count.
                ++bytes[0];
                bytes.insert(bytes.end(), built.header, built.header + kSectionHeaderBytes);
                bytes.insert(bytes.end(), built.codes.begin(), built.codes.end());
                bytes.insert(bytes.end(), built.tail.begin(), built.tail.end());
            }
        } catch (...) {
            ReleasePictStyles(built.styles, document);
            throw;
        }
        // A section not taken gives back the styles it named.
        ReleasePictStyles(built.styles, document);
        section.clear();
        hasBracket = bracket = false;
        sectionStart = pos + 1;
    }
    if (!dateSection.empty()) {
        ++bytes[0];
        bytes[1] |= kPictHasDatePart;
        bytes.insert(bytes.end(), dateSection.begin(), dateSection.end());
    }
    // Nothing usable in the text, for instance only semicolons, gives the general picture and not
    // one without sections.
    if (bytes[0] == 0) return TCompletePicture::CreateGeneralFormat();
    return NewPicture(bytes);
}

} // namespace

TCompletePicture* TCompletePicture::CompilePictFormat(const CStr* text, uint16_t notation,
                                                      CMivoDocument* document) {
    if (!text || text->IsEmpty()) return CreateGeneralFormat();
    std::vector<TPictStyleRef> taken;
    try {
        return CompileSections(text, notation, document, &taken);
    } catch (...) {
        // Reached, for example, when the second section holds a bad condition after the first has
        // taken its styles. The failing section has cleaned up after itself, so only the listed
        // ones are left.
        for (const TPictStyleRef& styles : taken)
            ReleasePictStyles(styles, document);
        throw;
    }
}

// The bytes are copied as they are, style indexes included, and Transfer is then given both
// documents to adapt the copy. The size comes from the caller and is not checked against the
// sections; a null picture or a size of 0 or less gives null. The copy belongs to the caller.
TCompletePicture* TCompletePicture::CloneFormat(const TCompletePicture* picture, int32_t size,
                                                CDocument* from, CDocument* to, uint16_t flags) {
    if (size <= 0 || !picture) return nullptr;
    auto* copy = static_cast<TCompletePicture*>(Malloc(static_cast<uint32_t>(size), kAllocThrow));
    std::memcpy(copy, picture, static_cast<size_t>(size));
    copy->Transfer(from, to, flags);
    return copy;
}

bool TCompletePicture::IsGeneralFormat(const TCompletePicture* picture) {
    if (picture->sectionCount > 1 || (picture->flags & kPictHasDatePart)) return false;
    const uint8_t* first = reinterpret_cast<const uint8_t*>(picture) + kPictHeaderBytes;
    return first[4] == 0;
}

// The limit given here stops nothing, so the picture must already be whole in memory. Bytes of a
// known length from elsewhere belong in CheckedByteSize.
int32_t TCompletePicture::ByteSize() const {
    return CheckedByteSize(reinterpret_cast<const uint8_t*>(this), 0x7FFFFFFF);
}

int32_t TCompletePicture::CheckedByteSize(const uint8_t* bytes, int32_t available) {
    return SectionsSize(bytes, available, true);
}

// Turns the style indexes and condition values round in place. The layout is checked first,
// without looking at values that are still in the other order. The codes need no change: they are
// single bytes, and wide characters are stored high byte first on every machine.
void TCompletePicture::EleConv(uint8_t* bytes, int32_t available) {
    if (SectionsSize(bytes, available, false) < 0) ThrowError(kStatusBadPicture);
    int32_t offset = kPictHeaderBytes;
    for (int k = 0; k < bytes[0]; ++k) {
        uint8_t* section = bytes + offset;
        const uint8_t options = section[5];
        uint8_t* field = section + kSectionHeaderBytes + section[6];
        if (options & kSectionTextStyle) {
            ChangeSex(field, 2);
            field += 2;
        }
        if (options & kSectionFillStyle) {
            ChangeSex(field, 2);
            field += 2;
        }
        if (options & kSectionOperatorMask) {
            const int32_t width = (options & kSectionFixedCondition) ? 4 : 8;
            ChangeSex(field, width);
            field += width;
        }
        // Now that the bytes are in the machine's order, the condition can be tested for a finite
        // value. The buffer has been changed by then, so after the error it is not usable as a
        // picture.
        if (!ConditionValueSound(section)) ThrowError(kStatusBadPicture);
        offset = static_cast<int32_t>(field - bytes);
    }
}

int32_t TCompletePicture::RemoveNegativeExponents() {
    const TPictSections sections = SplitPictSections(this);
    int32_t changed = 0;
    for (const uint8_t* section : sections.numbers) {
        const int shift = static_cast<int8_t>(section[2]);
        // Takes out whole steps of 1000, as trailing thousands marks make them: "0," has -3 and
        // becomes 0, while "0%" followed by a mark has 2 - 3 = -1 and stays. The marks have no
        // codes, so clearing the power also removes them from the text written later.
        if (shift < 0 && shift % 3 == 0) {
            const_cast<uint8_t*>(section)[2] = 0;
            ++changed;
        }
    }
    return changed;
}

void TCompletePicture::ValueToText(const TCompletePicture* picture, CMivoDocument* document,
                                   double number, CStr* out) {
    ValueToText(picture, document, number, kTypeDouble, out);
}

// ---- sections ----

int32_t PictSectionSize(const uint8_t* section, int32_t available) {
    // Needs the seven header bytes before it can look at anything, then adds the codes and the
    // parts of the tail whose bits are set. A section with a text style and a 16.16 condition and
    // 5 codes takes 7 + 5 + 2 + 4 = 18 bytes.
    if (available < kSectionHeaderBytes) return -1;
    int32_t size = kSectionHeaderBytes + section[6];
    const uint8_t options = section[5];
    if (options & kSectionTextStyle) size += 2;
    if (options & kSectionFillStyle) size += 2;
    const uint8_t op = options & kSectionOperatorMask;
    if (op > kConditionLess) return -1; // an operator no condition has
    if (op) size += (options & kSectionFixedCondition) ? 4 : 8;
    return size <= available ? size : -1;
}

void PictNumberChars(uint16_t notation, CMivoDocument* document, char16_t* decimal,
                     char16_t* thousands) {
    const TNotationChars chars = NotationChars(notation, document);
    *decimal = chars.decimal;
    *thousands = chars.thousands;
}

// Answers the character a code shows, or 0 when it shows none. For a wide code the index is left
// on its last byte, so the caller's own step leads to the next code: the wide code with 0x20 and
// 0xAC moves it from 0 to 2 and answers the euro sign. A space marker answers an ordinary blank.
char16_t PictLiteralAt(const uint8_t* codes, int n, int* k) {
    const uint8_t code = codes[*k];
    if (IsPictWideCode(code)) {
        // A wide code without room for its two bytes answers 0 and leaves the index where it is.
        if (*k + 2 >= n) return 0;
        const auto c = static_cast<char16_t>((codes[*k + 1] << 8) | codes[*k + 2]);
        *k += 2;
        return code == kCodeSpaceChar ? u' ' : c;
    }
    return code >= kCodeFirstLiteral && code <= kCodeLastLiteral ? static_cast<char16_t>(code) : 0;
}

// The entries point into the picture and last only as long as it does. The sizes are taken on
// trust here, so the picture must have passed the size check or come from the compiler above.
TPictSections SplitPictSections(const TCompletePicture* picture) {
    TPictSections sections;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(picture) + kPictHeaderBytes;
    const int count = picture->sectionCount;
    for (int k = 0; k < count; ++k) {
        if (k == count - 1 && (picture->flags & kPictHasDatePart))
            sections.date = p;
        else
            sections.numbers.push_back(p);
        p += PictSectionSize(p, 0x7FFFFFFF);
    }
    return sections;
}

// Steps over the styles to the condition and answers it as a double in both storage forms:
// 65536000 / 65536 is 1000. Without a condition the answer is 0, so callers have to look at the
// operator bits to tell that from a condition on 0.
double PictConditionValue(const uint8_t* section) {
    const uint8_t options = section[5];
    if (!(options & kSectionOperatorMask)) return 0;
    const uint8_t* field = section + kSectionHeaderBytes + section[6];
    if (options & kSectionTextStyle) field += 2;
    if (options & kSectionFillStyle) field += 2;
    if (options & kSectionFixedCondition) {
        int32_t fixed = 0;
        std::memcpy(&fixed, field, 4);
        return fixed / 65536.0;
    }
    double value = 0;
    std::memcpy(&value, field, 8);
    return value;
}

bool PictConditionHolds(const uint8_t* section, double number) {
    const uint8_t options = section[5];
    const uint8_t op = options & kSectionOperatorMask;
    if (op == 0) return false;
    const double condition = PictConditionValue(section);
    // The magnitude is taken before the comparison, so "[>abs 5]" holds for -7 as well as for 7.
    if (options & kSectionMagnitude) number = std::fabs(number);
    const uint16_t compared = VHCompare(number, condition);
    // Values that VHCompare finds nearly equal count as equal for each operator. A result a
    // rounding error above 5 meets ">=5" and "=5" but not ">5", so for such a value the operators
    // never contradict each other.
    const bool equal = (compared & (kCompareEqual | kCompareNearly)) != 0;
    switch (op) {
    case kConditionEqual:
        return equal;
    case kConditionNotEqual:
        return !equal;
    case kConditionGreaterEqual:
        return equal || number > condition;
    case kConditionLessEqual:
        return equal || number < condition;
    case kConditionGreater:
        return !equal && number > condition;
    case kConditionLess:
        return !equal && number < condition;
    default:
        return false;
    }
}

bool PictFractionLayout(const uint8_t* codes, int n, TPictFractionLayout* layout) {
    *layout = TPictFractionLayout();
    for (int k = 0; k < n && layout->bar < 0; ++k) {
        if (PictLiteralAt(codes, n, &k)) continue;
        if (IsPictDigitCode(codes[k]) && layout->firstDigit < 0) layout->firstDigit = k;
        if (codes[k] == kCodeFractionBar) layout->bar = k;
    }
    if (layout->firstDigit < 0 || layout->bar < 0) return false;
    layout->numeratorStart = layout->bar;
    while (layout->numeratorStart > 0 && IsPictDigitCode(codes[layout->numeratorStart - 1]))
        --layout->numeratorStart;
    layout->denominatorEnd = layout->bar + 1;
    while (layout->denominatorEnd < n && IsPictDigitCode(codes[layout->denominatorEnd]))
        ++layout->denominatorEnd;
    return true;
}

bool PictHasConditions(const TPictSections& sections) {
    for (const uint8_t* section : sections.numbers)
        if (section[5] & kSectionOperatorMask) return true;
    return false;
}

// The flag tells the caller to add no minus, because the choice of the section already speaks for
// the sign: -5 with "0;(0)" takes the second section and shows as (5). A single section without a
// condition leaves the minus to the caller. An empty list gives null.
const uint8_t* ChooseNumberSection(const TPictSections& sections, double number, bool* ownSign) {
    const size_t count = sections.numbers.size();
    *ownSign = count >= 2;
    if (count == 0) return nullptr;
    if (PictHasConditions(sections)) {
        // A conditional section takes the values its condition holds for; the unconditional
        // one after them takes what is left; the last section the rest.
        *ownSign = true;
        // The order of the sections matters, since the first one that fits is taken. With
        // "[>100]0;[>10]0.0;0.00" the value 50 fails the first, meets the second and shows as
        // 50.0, while 5 falls through to the third.
        for (const uint8_t* section : sections.numbers)
            if (!(section[5] & kSectionOperatorMask) || PictConditionHolds(section, number))
                return section;
        return sections.numbers.back();
    }
    // Without conditions the order is positive, negative, zero. With two sections zero goes to the
    // first one, since only a third section takes it away.
    if (count >= 2 && number < 0) return sections.numbers[1];
    if (count >= 3 && number == 0) return sections.numbers[2];
    return sections.numbers[0];
}

const TCalendarNames& CalendarNames() {
    // Read once, and again only when the locale or the resources (the fallback names) change.
    static TCalendarNames names;
    static uint32_t sResources = 0, sLocale = 0;
    const uint32_t resources = ResourceGeneration(), locale = HostLocaleGeneration();
    if (sResources == resources && sLocale == locale) return names;
    // The new names are built completely before they replace the old ones, and the generations are
    // noted last. A failure on the way leaves the old state, and the next call tries again.
    // Callers hold a reference to the one shared object, whose contents change with the next
    // reload.
    names = [] {
        TCalendarNames n;
        TValueList months, monthAbbrevs, weekdays, weekdayAbbrevs;
        TArithmetic::GetCalendarNames(&months, &monthAbbrevs, &weekdays, &weekdayAbbrevs);
        auto fill = [](const TValueList& list, std::vector<std::u16string>* out) {
            out->push_back(std::u16string()); // 1-based
            for (int32_t i = 1; i <= list.ElementCount(); ++i) {
                TValue* item = list.NthElement(i);
                CObject* object = item ? item->ObjectPayload() : nullptr;
                // An entry that is no string still gets an empty name, because leaving it out
                // would shift the names behind it to wrong months or days.
                out->push_back(object && object->IsA(kTypeCStr)
                                   ? static_cast<CStr*>(object)->ToUTF16()
                                   : std::u16string());
                if (item) item->Release();
            }
        };
        fill(months, &n.months);
        fill(monthAbbrevs, &n.monthAbbrevs);
        fill(weekdays, &n.weekdays);
        fill(weekdayAbbrevs, &n.weekdayAbbrevs);
        return n;
    }();
    sResources = resources;
    sLocale = locale;
    return names;
}

// The two halves use the bits 0x01 and 0x04 for their first letter and the bit above for the
// second. Form 0x01 so gives "a" for the morning and "P" for the afternoon; without the two-letter
// bit the second letter is cut off.
std::u16string AmPmDesignator(uint8_t form, bool second) {
    std::u16string word = second ? u"PM" : u"AM";
    const uint8_t firstBit = second ? 0x04 : 0x01;
    if (form & firstBit) word[0] = LowerPictChar(word[0]);
    if (!(form & kAmPmTwoLetters)) return word.substr(0, 1);
    if (form & (firstBit << 1)) word[1] = LowerPictChar(word[1]);
    return word;
}

namespace {

// The name at a 1-based index, or nothing.
void AppendName(const std::vector<std::u16string>& names, int index, std::u16string* text) {
    // An index without a name, 0 included, writes nothing.
    if (index >= 1 && index < static_cast<int>(names.size())) *text += names[index];
}

// A date or time of day in the date section.
void AppendDate(const uint8_t* section, double value, std::u16string* text) {
    // The value counts days. It is rounded to whole seconds before it is split, so a time a
    // fraction below midnight moves on to the next day and cannot show 24 hours or 60 seconds.
    double total = std::round(value * kSecondsPerDay);
    if (!std::isfinite(total) || std::fabs(total) > 1e15) total = 0;
    // Rounding down keeps the time of day positive for dates before day 0: -0.25 is day -1 with
    // 86400 - 21600 = 64800 seconds, that is 18:00 of the day before.
    auto dayNumber = static_cast<int64_t>(std::floor(total / kSecondsPerDay));
    auto seconds = static_cast<int64_t>(total - static_cast<double>(dayNumber) * kSecondsPerDay);
    TDateStruct date;
    try {
        // The throw brings a day outside the range to the same handler as an error from SetDate,
        // so both get the one fallback date, with the time at midnight.
        if (dayNumber < kFirstDayNumber || dayNumber > kLastDayNumber) throw 0;
        date.SetDate(static_cast<int32_t>(dayNumber));
    } catch (...) {
        // Outside the calendar: 1 January 1904.
        date = TDateStruct();
        date.SetDate(0);
        seconds = 0;
    }
    const int hours = static_cast<int>(seconds / 3600);
    const int minutes = static_cast<int>(seconds / 60 % 60);
    const int secs = static_cast<int>(seconds % 60);
    const bool twelve = (section[4] & kDateTwelveHours) != 0;
    const TCalendarNames& names = CalendarNames();
    const uint8_t* codes = section + kSectionHeaderBytes;
    const int n = section[6];
    for (int k = 0; k < n; ++k) {
        const uint8_t code = codes[k];
        switch (code) {
        case kDateYear2:
            AppendNumber(date.year % 100, 2, text);
            break;
        case kDateYear4:
            AppendNumber(date.year, 4, text);
            break;
        case kDateMonth:
            AppendNumber(date.month, 1, text);
            break;
        case kDateMonth2:
            AppendNumber(date.month, 2, text);
            break;
        case kDateMonthShort:
            AppendName(names.monthAbbrevs, date.month, text);
            break;
        case kDateMonthLong:
            AppendName(names.months, date.month, text);
            break;
        case kDateDay:
            AppendNumber(date.day, 1, text);
            break;
        case kDateDay2:
            AppendNumber(date.day, 2, text);
            break;
        case kDateWeekdayShort:
            AppendName(names.weekdayAbbrevs, date.weekday, text);
            break;
        case kDateWeekdayLong:
            AppendName(names.weekdays, date.weekday, text);
            break;
        case kDateHour:
        case kDateHour2: {
            int h = hours;
            // On the twelve-hour clock 0 and 12 both show as 12 and 13 shows as 1.
            if (twelve) h = h % 12 == 0 ? 12 : h % 12;
            AppendNumber(h, code == kDateHour2 ? 2 : 1, text);
            break;
        }
        case kDateMinute:
            AppendNumber(minutes, 1, text);
            break;
        case kDateMinute2:
            AppendNumber(minutes, 2, text);
            break;
        case kDateSecond:
            AppendNumber(secs, 1, text);
            break;
        case kDateSecond2:
            AppendNumber(secs, 2, text);
            break;
        case kDateQuarter:
            // Months 1 to 3 give (3 to 5) / 3 = 1, and month 12 gives 14 / 3 = 4.
            AppendNumber((date.month + 2) / 3, 1, text);
            break;
        case kDateAmPm:
            // The form byte is consumed together with its code, as it would otherwise be read as a
            // code itself. The afternoon starts at 43200 seconds, which is noon.
            if (k + 1 < n) *text += AmPmDesignator(codes[++k], seconds >= 43200);
            break;
        default:
            if (const char16_t c = PictLiteralAt(codes, n, &k)) text->push_back(c);
            break;
        }
    }
}

// An elapsed time: the largest part shown takes the whole amount. False when the section shows
// more than days.
bool AppendDuration(const uint8_t* section, double value, std::u16string* text) {
    const uint8_t parts = section[0];
    // Months, years, weeks and weekdays have no fixed length or no meaning for an amount of time.
    // Nothing has been written at this point, so the caller sees an empty text and uses the
    // system's own.
    if (parts & (kPartWeeks | kPartMonths | kPartYears | kPartWeekdays)) return false;
    static constexpr int64_t kUnits[] = {1, 60, 3600, 86400};
    static constexpr uint8_t kUnitParts[] = {kPartSeconds, kPartMinutes, kPartHours, kPartDays};
    int smallest = 0;
    while (smallest < 3 && !(parts & kUnitParts[smallest]))
        ++smallest;
    const double magnitude = std::fabs(value) * kSecondsPerDay;
    if (!std::isfinite(magnitude) || magnitude > 9e15) return false;
    const auto unit = static_cast<double>(kUnits[smallest]);
    // The amount is rounded once, at the smallest part shown, so that a carry reaches the larger
    // parts. 90 seconds in "h:mm" round to 2 minutes, and 59 minutes 40 seconds become 1:00.
    const auto total = static_cast<int64_t>(std::round(magnitude / unit)) * kUnits[smallest];
    // Each part is what is left below the next larger part that is shown.
    auto partValue = [&](int which) {
        // 1.5 days in "hh:mm" are 129600 seconds: no larger part is shown, so the hours are 36,
        // and the minutes are 2160 % 60 = 0, which gives 36:00. With days and minutes but no
        // hours, the minutes are taken modulo 1440.
        int64_t amount = total / kUnits[which];
        for (int larger = which + 1; larger < 4; ++larger)
            if (parts & kUnitParts[larger]) {
                amount %= kUnits[larger] / kUnits[which];
                break;
            }
        return amount;
    };
    // The minus goes in front of the first time part, behind any literals before it, and is
    // written once. A negative amount that rounds to 0 gets none.
    bool minusWritten = value >= 0 || total == 0;
    const uint8_t* codes = section + kSectionHeaderBytes;
    const int n = section[6];
    for (int k = 0; k < n; ++k) {
        const uint8_t code = codes[k];
        int which = -1, digits = 1;
        switch (code) {
        case kDateDay:
            which = 3;
            break;
        case kDateDay2:
            which = 3;
            digits = 2;
            break;
        case kDateHour:
            which = 2;
            break;
        case kDateHour2:
            which = 2;
            digits = 2;
            break;
        case kDateMinute:
            which = 1;
            break;
        case kDateMinute2:
            which = 1;
            digits = 2;
            break;
        case kDateSecond:
            which = 0;
            break;
        case kDateSecond2:
            which = 0;
            digits = 2;
            break;
        case kDateAmPm:
            // An amount of time has no morning or afternoon, so the code and its form byte are
            // both passed over.
            ++k;
            continue;
        default:
            if (const char16_t c = PictLiteralAt(codes, n, &k)) text->push_back(c);
            continue;
        }
        if (!minusWritten) {
            text->push_back(u'-');
            minusWritten = true;
        }
        AppendNumber(partValue(which), digits, text);
    }
    return true;
}

// The system's text of a date (or a duration) without a picture for it.
void AppendSystemDate(double value, bool duration, CMivoDocument* document, std::u16string* text) {
    TScanValueInfo* info =
        document ? const_cast<TScanValueInfo*>(document->ScanControlChars()) : nullptr;
    CStr* system = nullptr;
    try {
        system = TArithmetic::SecondsToSystemText(value, duration ? 8 : 6, info);
    } catch (CException* e) {
        // Beyond the calendar: a date shows 1 January 1904, a duration its number of days.
        e->Release();
        if (duration) {
            AppendGeneral(value, text);
            return;
        }
        system = TArithmetic::SecondsToSystemText(0, 6, info);
    }
    if (!system) return;
    *text += system->ToUTF16();
    // The string is ours to release once its characters have been copied.
    system->Release();
}

} // namespace

void TCompletePicture::ValueToText(const TCompletePicture* picture, CMivoDocument* document,
                                   double number, uint32_t type, CStr* out) {
    ValueToText(picture, document, number, type, out, nullptr);
}

void TCompletePicture::ValueToText(const TCompletePicture* picture, CMivoDocument* document,
                                   double number, uint32_t type, CStr* out, int32_t* fillAt) {
    ValueToText(picture, document, number, type, out, fillAt, false);
}

void TCompletePicture::ValueToText(const TCompletePicture* picture, CMivoDocument* document,
                                   double number, uint32_t type, CStr* out, int32_t* fillAt,
                                   bool drawn) {
    // Works on UTF-16 text and sets the result at the end. Dates and durations leave early, so for
    // them the fill place stays -1.
    int fill = -1;
    if (fillAt) *fillAt = -1;
    std::u16string text;
    const TPictSections sections = SplitPictSections(picture);
    if (type == kTypeDateTime || type == kTypeDuration) {
        const bool duration = type == kTypeDuration;
        // The system's text is used when the picture has no date section or AppendDuration turns
        // it down. AppendDate has no result, so the comma expression supplies false after it has
        // run. The test for an empty text keeps the two from being mixed.
        if (!sections.date || (duration ? !AppendDuration(sections.date, number, &text)
                                        : (AppendDate(sections.date, number, &text), false)))
            if (text.empty()) AppendSystemDate(number, duration, document, &text);
        *out = text.c_str();
        return;
    }
    // A fixed value arrives as its raw 16.16 number, so 98304 means 1.5. It must be converted
    // before a section is chosen, since conditions compare real values.
    if (type == kTypeFixed) number /= 65536.0;
    bool ownSign = false;
    const uint8_t* section = ChooseNumberSection(sections, number, &ownSign);
    const uint8_t kind = section ? section[4] & kSectionKindMask : kSectionGeneral;
    // The minus is the first thing in the text, before any literals of the section, and
    // AppendDigits may later move padding spaces in front of it. A text-only section shows its
    // text without a sign.
    if (number < 0 && !ownSign && kind != kSectionTextOnly) text.push_back(u'-');
    // Text-only sections share the path of the digits: with no placeholders they write their
    // literals alone. A general section with a single code needs no walk and ends in the last
    // branch, together with a picture that has no number section.
    if (section && (kind == kSectionDigits || kind == kSectionTextOnly))
        AppendDigits(section, number, &text, &fill);
    else if (section && kind == kSectionFraction)
        AppendFraction(section, number, &text, &fill);
    else if (section && section[6] > 1)
        AppendGeneralSection(section, number, &text, &fill);
    else
        AppendGeneral(std::fabs(number), &text);
    // One character replaces one character, so the fill place found earlier still fits.
    if (!drawn) std::replace(text.begin(), text.end(), kDigitWideSpace, u' ');
    *out = text.c_str();
    // The place of a number's fill character, 1-based like the string's characters.
    if (fillAt && fill >= 0) *fillAt = fill + 1;
}

// ---- writing a picture as text ----

namespace {

// Minutes are written with the letters of the months. They read back as minutes because they stand
// next to an hour or a second, by the rule in CompileDateSection.
const char16_t* DateWord(uint8_t code) {
    switch (code) {
    case kDateMinute:
        return u"m";
    case kDateMinute2:
        return u"mm";
    default:
        for (const TDateWord& w : kDateWords)
            if (w.code == code) return w.word;
        return nullptr;
    }
}

// Writes literal runs in quotes; a quote character inside a run is escaped outside them.
class TLiteralWriter {
public:
    // The writer adds to a text it does not own, and whoever writes to that text directly has to
    // call Close first, or the addition lands inside the quotes. The destructor closes a run that
    // is open at the end.
    TLiteralWriter(std::u16string* text, char16_t quote) : text(text), quote(quote) {}
    ~TLiteralWriter() { Close(); }
    void Add(char16_t c) {
        // The quote character cannot stand inside its own quotes. With double quotes the literals
        // 5"x become "5"\""x": the run is closed, the quote is escaped, and a new run starts with
        // the x.
        if (c == quote) {
            Close();
            text->push_back(kEscapeChar);
            text->push_back(c);
            return;
        }
        if (!open) text->push_back(quote);
        open = true;
        text->push_back(c);
    }
    void Close() {
        if (open) text->push_back(quote);
        open = false;
    }

private:
    std::u16string* text;
    char16_t quote;
    bool open = false;
};

// A fill character or a space as wide as a character at *k, written with its marker (and *k
// moved past it); false for any other code.
bool DecompileWide(const uint8_t* codes, int n, int* k, TLiteralWriter* literals,
                   std::u16string* text) {
    const uint8_t code = codes[*k];
    if (code != kCodeFillChar && code != kCodeSpaceChar) return false;
    // A code without its two bytes counts as handled and ends the caller's walk.
    if (*k + 2 >= n) {
        *k = n;
        return true;
    }
    const auto c = static_cast<char16_t>((codes[*k + 1] << 8) | codes[*k + 2]);
    *k += 2;
    literals->Close();
    text->push_back(code == kCodeFillChar ? kFillMarker : kSpaceMarker);
    text->push_back(c);
    return true;
}

// The style brackets of a number section: its character style (local notation only), then its
// fill style, each as a style name, or the fill as a colour name in the neutral notation.
void DecompileStyles(const uint8_t* section, uint16_t flags, CMivoDocument* document,
                     std::u16string* text) {
    const bool neutral = (flags & kDecompileNeutral) != 0;
    const uint8_t* field = section + kSectionHeaderBytes + section[6];
    // A name that would end the bracket early or read as a condition is left out: the text
    // must compile back to what it says.
    auto bracket = [&](const std::u16string& name) {
        // A name that starts with an operator character, such as "<5", would come back as a
        // condition, and one with a closing bracket would be cut in two. Leading blanks are
        // skipped in this test because ReadBracket skips them too.
        if (name.empty() || name.find(kCloseBracket) != std::u16string::npos) return;
        size_t first = 0;
        while (first < name.size() && IsBlank(name[first]))
            ++first;
        if (first == name.size() || name[first] == u'<' || name[first] == u'>' ||
            name[first] == u'=')
            return;
        text->push_back(kOpenBracket);
        *text += name;
        text->push_back(kCloseBracket);
    };
    int16_t index = 0;
    if (section[5] & kSectionTextStyle) {
        std::memcpy(&index, field, sizeof index);
        if (!neutral) bracket(PictTextStyleName(index, document));
        // The step is needed even when the neutral notation writes no text style, as the fill
        // index lies behind it.
        field += 2;
    }
    if (section[5] & kSectionFillStyle) {
        std::memcpy(&index, field, sizeof index);
        bracket(PictFillStyleName(index, neutral, (flags & kDecompileStyleNames) != 0, document));
    }
}

// The condition of a section as it is written: bracket, operator, value, bracket.
void DecompileCondition(const uint8_t* section, const TNotationChars& chars, std::u16string* text) {
    const uint8_t op = section[5] & kSectionOperatorMask;
    if (op == 0) return;
    const double value = PictConditionValue(section);
    text->push_back(kOpenBracket);
    for (const TOperatorWord& w : kOperatorWords)
        if (w.op == op) *text += w.word;
    if (section[5] & kSectionMagnitude) {
        *text += kMagnitudeWord;
        text->push_back(u' ');
    }
    char buffer[64] = {};
    // Whole numbers are written without an exponent, so 1000 gives "[>=1000]". Others take the
    // fewest digits that read back exactly: 0.1 needs one, although its stored value is not
    // exactly 0.1.
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
    } else {
        // The shortest text that reads back to the same value.
        for (int digits = 1; digits <= 17; ++digits) {
            std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
            if (std::strtod(buffer, nullptr) == value) break;
        }
    }
    for (const char* c = buffer; *c; ++c)
        text->push_back(*c == '.' ? chars.decimal : static_cast<char16_t>(*c));
    text->push_back(kCloseBracket);
}

// Rebuilds from the header what has no code of its own: grouping marks, trailing thousands marks
// and the placeholders of an engineering exponent. The first walk gathers the facts that decide
// this, the second writes. The aim is a text that compiles to a section with the same effect, not
// the text once typed.
void DecompileNumberSection(const uint8_t* section, const TNotationChars& chars, char16_t quote,
                            uint16_t flags, CMivoDocument* document, std::u16string* text) {
    const bool neutral = (flags & kDecompileNeutral) != 0;
    const uint8_t* codes = section + kSectionHeaderBytes;
    const int n = section[6];
    const bool fraction = (section[4] & kSectionKindMask) == kSectionFraction;
    const int marker = ExponentMarkerAt(section);
    int integerPlaces = fraction ? 0 : section[0];
    int percents = 0, perMilles = 0;
    int lastDigit = -1;
    for (int k = 0; k < n; ++k) {
        if (PictLiteralAt(codes, n, &k)) continue;
        if (IsPictDigitCode(codes[k]) && (marker < 0 || k < marker)) lastDigit = k;
        percents += codes[k] == kCodePercent ? 1 : 0;
        perMilles += codes[k] == kCodePerMille ? 1 : 0;
    }
    // An engineering exponent is written behind a multiple of three integer placeholders.
    int extraPlaces = 0;
    // The neutral notation marks an exponent step of 3 by the number of integer placeholders
    // alone. One placeholder therefore gets two '#' in front, and "##0" reads back with step 3.
    if (neutral && marker >= 0 && section[3] == 3 && integerPlaces % 3 != 0)
        extraPlaces = 3 - integerPlaces % 3;
    integerPlaces += extraPlaces;
    // Percent and per mille signs have added their 2 and 3 to the stored power when they were
    // compiled. What is left after taking them out comes from trailing thousands marks: -1 with
    // one percent sign is -3, which is one mark.
    const int shift = static_cast<int8_t>(section[2]) - 2 * percents - 3 * perMilles;
    const bool grouped = (section[4] & kSectionGrouping) != 0;
    DecompileStyles(section, flags, document, text);
    DecompileCondition(section, chars, text);
    TLiteralWriter literals(text, quote);
    int integerWritten = 0;
    bool afterPoint = false;
    for (int k = 0; k < n; ++k) {
        const uint8_t code = codes[k];
        // Tried before PictLiteralAt, which would answer the bare character or a blank and so lose
        // the marker.
        if (DecompileWide(codes, n, &k, &literals, text)) continue;
        if (const char16_t c = PictLiteralAt(codes, n, &k)) {
            literals.Add(c);
            continue;
        }
        literals.Close();
        switch (code) {
        case kCodeGeneralNumber:
            *text += chars.words->GeneralWord();
            break;
        case kCodeDigitZero:
        case kCodeDigitOptional:
        case kCodeDigitSpace: {
            const bool mantissa = !afterPoint && (marker < 0 || k < marker) && !fraction;
            if (mantissa && integerWritten == 0)
                for (; extraPlaces > 0; --extraPlaces, ++integerWritten)
                    text->push_back(u'#');
            text->push_back(code == kCodeDigitZero       ? u'0'
                            : code == kCodeDigitOptional ? u'#'
                                                         : u'?');
            if (mantissa) {
                ++integerWritten;
                const int left = integerPlaces - integerWritten;
                // A mark goes wherever a multiple of three places is left. With four places the
                // first '#' leaves 3, which gives "#,##0". Fractions count no integer places here
                // and so get no marks.
                if (grouped && left > 0 && left % 3 == 0) text->push_back(chars.thousands);
            }
            break;
        }
        case kCodeDecimalPoint:
            text->push_back(chars.decimal);
            afterPoint = true;
            break;
        case kCodePercent:
            text->push_back(kPercentChar);
            break;
        case kCodePerMille:
            text->push_back(kPictPerMilleChar);
            break;
        case kCodeFractionBar:
            text->push_back(kPictFractionBarChar);
            break;
        case kCodeExponent:
        case kCodeEngExponent:
        case kCodeExponentLower:
        case kCodeEngExponentLower: {
            text->push_back(code == kCodeExponentLower || code == kCodeEngExponentLower ? u'e'
                                                                                        : u'E');
            // Compiling a minus in the neutral notation leaves no code, so its absence is written
            // as a minus again.
            const bool signFollows = k + 1 < n && (codes[k + 1] == kCodeExpSignMinus ||
                                                   codes[k + 1] == kCodeExpSignAlways);
            if (!signFollows && neutral) text->push_back(u'-');
            break;
        }
        case kCodeExpSignMinus:
            text->push_back(u'-');
            break;
        case kCodeExpSignAlways:
            text->push_back(u'+');
            break;
        default:
            break;
        }
        // The marks stand directly behind the last mantissa digit, even when it is followed by a
        // percent sign. The division rounds up: -3 gives 5 / 3 = 1 mark and -6 gives 8 / 3 = 2.
        if (k == lastDigit && shift < 0)
            for (int t = 0; t < (-shift + 2) / 3; ++t)
                text->push_back(chars.thousands);
    }
}

void DecompileDateSection(const uint8_t* section, char16_t quote, const TLocalPictWords& words,
                          std::u16string* text) {
    const uint8_t* codes = section + kSectionHeaderBytes;
    const int n = section[6];
    TLiteralWriter literals(text, quote);
    for (int k = 0; k < n; ++k) {
        const uint8_t code = codes[k];
        if (DecompileWide(codes, n, &k, &literals, text)) continue;
        if (const char16_t c = PictLiteralAt(codes, n, &k)) {
            literals.Add(c);
        } else if (code == kDateAmPm) {
            // The form byte is taken with the code and decides the letter case of both halves.
            // When it is missing, form 0 gives "A/P".
            literals.Close();
            const uint8_t form = k + 1 < n ? codes[++k] : 0;
            *text += AmPmDesignator(form, false) + u"/" + AmPmDesignator(form, true);
        } else if (const std::u16string local = words.DateWord(code); !local.empty()) {
            // An open literal run has to end before a word is written, or the word would become
            // quoted text. Local words come first, and the neutral ones fill the gaps.
            literals.Close();
            *text += local;
        } else if (const char16_t* word = DateWord(code)) {
            literals.Close();
            *text += word;
        }
    }
}

} // namespace

void TCompletePicture::DecompilePictFormat(const TCompletePicture* picture, CStr* out,
                                           uint16_t flags, CMivoDocument* document) {
    TNotationChars chars =
        NotationChars((flags & kDecompileNeutral) ? kNotationNeutral : 0, document);
    const TLocalPictWords words(!(flags & kDecompileNeutral));
    chars.words = &words;
    const char16_t quote = (flags & kDecompileNeutral) && (flags & kDecompileApostrophe)
                               ? kSecondQuoteChar
                               : kQuoteChar;
    const TPictSections sections = SplitPictSections(picture);
    std::u16string text;
    bool written = false;
    // A plain general section writes nothing here and gets its word from the last step below. With
    // a style it has to be written out, as the bracket would be lost otherwise.
    const bool plainGeneral = IsGeneralFormat(picture) && !sections.numbers.empty() &&
                              !(sections.numbers[0][5] & (kSectionTextStyle | kSectionFillStyle));
    if (!(flags & kDecompileNoNumbers) && !plainGeneral) {
        for (const uint8_t* section : sections.numbers) {
            if (written) text.push_back(kSectionChar);
            DecompileNumberSection(section, chars, quote, flags, document, &text);
            written = true;
        }
    }
    if (!(flags & kDecompileNoDate) && sections.date) {
        if (written) text.push_back(kSectionChar);
        DecompileDateSection(sections.date, quote, words, &text);
        written = true;
    }
    // Reached when the numbers were left out and the picture has no date section to write. The
    // system may have no such text either, and then the general word below is the answer.
    if (text.empty() && (flags & kDecompileNeutral) && (flags & kDecompileNoNumbers)) {
        // A date picture asked for without its numbers: the system's short date.
        if (CStr* shortDate = TArithmetic::SysDateSylkValueFormat(3)) {
            text = shortDate->ToUTF16();
            shortDate->Release();
        }
    }
    if (text.empty()) text = words.GeneralWord();
    *out = text.c_str();
}

// ---- choosing and rounding ----

bool TCompletePicture::GetPictFormat(const TCompletePicture* picture, uint32_t type, int32_t fixed,
                                     double number, TNumberPicture* out, bool headerOnly) {
    // Copies the chosen section into a record of its own, so the result does not depend on the
    // picture's life. False means that the type is neither number, date nor duration, or that the
    // picture has no section for it, and *out is then left alone.
    const TPictSections sections = SplitPictSections(picture);
    const uint8_t* section = nullptr;
    bool ownSign = false;
    if (type == kTypeDateTime || type == kTypeDuration) {
        section = sections.date;
    } else if (type == kTypeFixed || type == kTypeDouble) {
        const double value = type == kTypeFixed ? fixed / 65536.0 : number;
        // When all number sections round alike, the first can stand for them, and no condition has
        // to be evaluated. This is for header-only callers, since the codes and styles of the
        // sections may still differ.
        if (headerOnly && (picture->flags & kPictSamePrecision) && !sections.numbers.empty())
            section = sections.numbers[0];
        else
            section = ChooseNumberSection(sections, value, &ownSign);
    }
    if (!section) return false;
    *out = TNumberPicture();
    // Six bytes leave out the number of codes, so a header-only result has places, shift, step,
    // kind and options but no codes to walk.
    std::memcpy(out->header, section, headerOnly ? 6 : kSectionHeaderBytes);
    if (!headerOnly) {
        std::memcpy(out->codes, section + kSectionHeaderBytes, section[6]);
        const uint8_t* field = section + kSectionHeaderBytes + section[6];
        if (section[5] & kSectionTextStyle) {
            std::memcpy(&out->textStyle, field, 2);
            field += 2;
        }
        if (section[5] & kSectionFillStyle) std::memcpy(&out->fillStyle, field, 2);
    }
    // The sign flag exists in the copy alone; the stored picture is not changed.
    if (ownSign && section != sections.date) out->header[4] |= kSectionOwnSign;
    return true;
}

bool TCompletePicture::NamesFillStyle(const TCompletePicture* picture) {
    // Any number section with a fill style counts, whether or not a value would ever choose it.
    // The date section is not looked at.
    const TPictSections sections = SplitPictSections(picture);
    for (const uint8_t* section : sections.numbers)
        if (section[5] & kSectionFillStyle) return true;
    return false;
}

bool TCompletePicture::HasFill(const TCompletePicture* picture) {
    const TPictSections sections = SplitPictSections(picture);
    for (const uint8_t* section : sections.numbers)
        if (section[4] & kSectionHasFill) return true;
    return false;
}

uint32_t TCompletePicture::RoundNumber(const TCompletePicture* picture, uint32_t type,
                                       double* number, int32_t fixed) {
    // Answers the type of the rounded value. Where there is nothing to round, such as in a general
    // or text-only section, the type comes back as it was and *number is untouched, so a fixed
    // value is then still found in `fixed` alone.
    if (type != kTypeFixed && type != kTypeDouble) return type;
    const double value = type == kTypeFixed ? fixed / 65536.0 : *number;
    TNumberPicture section;
    if (!GetPictFormat(picture, type, fixed, value, &section, true)) return type;
    // The range test below is written as a negation, so a value that is no number also returns
    // unchanged.
    if ((section.header[4] & kSectionKindMask) == kSectionFraction) {
        // The value the fraction shows, its sign kept.
        if (!(std::fabs(value) * std::pow(10.0, static_cast<int8_t>(section.header[2])) < 1e15))
            return type;
        // The value is rebuilt from the fraction shown: 0.3 with "# ?/?" shows as 1/3 and becomes
        // 0.3333. The shift was applied before the split and is divided out again here.
        int64_t whole = 0, numerator = 0, denominator = 1;
        FractionParts(section.header, value, &whole, &numerator, &denominator);
        const double shown = (static_cast<double>(whole) +
                              static_cast<double>(numerator) / static_cast<double>(denominator)) /
                             std::pow(10.0, static_cast<int8_t>(section.header[2]));
        *number = value < 0 ? -shown : shown;
        return kTypeDouble;
    }
    if ((section.header[4] & kSectionKindMask) != kSectionDigits) return type;
    const int places = section.header[1];
    const int shift = static_cast<int8_t>(section.header[2]);
    const int step = section.header[3];
    // A fixed value that the section shows whole stays as it is.
    if (type == kTypeFixed && step == 0 && places + shift >= 0 && (fixed & 0xFFFF) == 0) {
        *number = value;
        return kTypeFixed;
    }
    *number = TDecimalRecord::RoundNumber(value, section.header[0], places, shift, step);
    return kTypeDouble;
}
