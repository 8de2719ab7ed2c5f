#include "calc/format/complete_picture.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/value_list.h"
#include "core/number_text/arithmetic.h"
#include "core/number_text/scan_value_info.h"
#include "core/numeric/byte_order.h"
#include "core/number_text/date_time.h"
#include "core/number_text/decimal_record.h"
#include "core/strings/str.h"
#include "calc/format/picture_sections.h"
#include "storage/documents/mivo_document.h"

#include <cmath>
#include <cstdio>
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
constexpr uint16_t kNotationNeutral = 0x0001;

// The control characters a picture text is read with.
struct TNotationChars {
    char16_t decimal = kDecimalChar;
    char16_t thousands = kThousandsChar;
};

TNotationChars NotationChars(uint16_t notation, CMivoDocument* document) {
    TNotationChars chars;
    if (notation & kNotationNeutral) return chars;
    const TScanValueInfo* info =
        document ? document->ScanControlChars() : TArithmetic::ApplScanInfo();
    if (!info) return chars;
    uint16_t decimal = info->decimalSeparator, thousands = info->thousandsSeparator;
    uint16_t list = info->listSeparator;
    MakeSeparatorsDistinct(&decimal, &thousands, &list);
    // A separator that would read as another control character of the picture stays neutral.
    auto usable = [](char16_t c) {
        return c != 0 && c != kSectionChar && c != kEscapeChar && c != kQuoteChar &&
               c != kSecondQuoteChar && c != u'0' && c != u'#' && c != u'?';
    };
    if (usable(decimal) && usable(thousands) && decimal != thousands) {
        chars.decimal = decimal;
        chars.thousands = thousands;
    }
    return chars;
}
constexpr int kGeneralDigits = 10; // significant digits of the general format
constexpr int kMaxShownDecimals = 30;

int32_t SectionSize(const uint8_t* section, int32_t available) {
    return PictSectionSize(section, available);
}

// One number section as it is built.
struct TSectionBuilder {
    uint8_t header[kSectionHeaderBytes] = {};
    std::vector<uint8_t> codes;
    int literals = 0;

    void AddLiteral(char16_t c) {
        ++literals;
        if (c >= kCodeFirstLiteral && c <= kCodeLastLiteral) {
            codes.push_back(static_cast<uint8_t>(c));
        } else {
            codes.push_back(kCodeWideLiteral);
            codes.push_back(static_cast<uint8_t>(c >> 8));
            codes.push_back(static_cast<uint8_t>(c & 0xFF));
        }
    }
};

bool IsDigitPlaceholder(char16_t c) {
    return c == u'0' || c == u'#' || c == u'?';
}

uint8_t DigitCode(char16_t c) {
    return c == u'0' ? kCodeDigitZero : c == u'#' ? kCodeDigitOptional : kCodeDigitSpace;
}

// Compiles one section of a plain digit picture; false when it does not fit a section, or holds
// no digit placeholder and may not be a text-only section.
bool CompileDigitSection(const std::u16string& text, bool textOnlyAllowed,
                         const TNotationChars& chars, TSectionBuilder* out) {
    bool afterPoint = false;
    int integerPlaces = 0;
    int decimalPlaces = 0;
    int shift = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == kEscapeChar && i + 1 < text.size()) {
            out->AddLiteral(text[++i]);
        } else if (c == kQuoteChar || c == kSecondQuoteChar) {
            size_t end = text.find(c, i + 1);
            if (end == std::u16string::npos) end = text.size();
            for (size_t k = i + 1; k < end; ++k)
                out->AddLiteral(text[k]);
            i = end;
        } else if (IsDigitPlaceholder(c)) {
            out->codes.push_back(DigitCode(c));
            (afterPoint ? decimalPlaces : integerPlaces)++;
        } else if (c == chars.decimal && !afterPoint) {
            out->codes.push_back(kCodeDecimalPoint);
            afterPoint = true;
        } else if (c == chars.thousands && !afterPoint) {
            // Between digit placeholders it groups; behind the last one it divides by 1000.
            const bool digitFollows = i + 1 < text.size() && IsDigitPlaceholder(text[i + 1]);
            if (digitFollows && integerPlaces > 0) {
                out->header[4] |= kSectionGrouping;
            } else if (integerPlaces > 0) {
                shift -= 3;
            } else {
                out->AddLiteral(c);
            }
        } else if (c == kPercentChar && integerPlaces + decimalPlaces > 0) {
            out->codes.push_back(kCodePercent);
            shift += 2;
        } else {
            out->AddLiteral(c);
        }
    }
    if (shift > 127) return false;
    if (out->codes.size() > 255 || integerPlaces > 255 || decimalPlaces > 255 || shift < -128)
        return false;
    if (integerPlaces + decimalPlaces == 0) {
        if (!textOnlyAllowed || out->codes.empty()) return false;
        out->header[4] = kSectionTextOnly;
        out->header[6] = static_cast<uint8_t>(out->codes.size());
        return true;
    }
    out->header[0] = static_cast<uint8_t>(integerPlaces);
    out->header[1] = static_cast<uint8_t>(decimalPlaces);
    out->header[2] = static_cast<uint8_t>(static_cast<int8_t>(shift));
    out->header[4] |= kSectionDigits;
    out->header[6] = static_cast<uint8_t>(out->codes.size());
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

char16_t Lower(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}

// The length of `word` when the text at `pos` starts with it (ignoring case), else 0.
size_t WordAt(const std::u16string& text, size_t pos, const char16_t* word) {
    size_t n = 0;
    for (; word[n]; ++n)
        if (pos + n >= text.size() || Lower(text[pos + n]) != word[n]) return 0;
    return n;
}

// The form byte of an AM/PM word as written: lower-case letters set their bits.
uint8_t AmPmForm(const std::u16string& text, size_t pos, bool twoLetters) {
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

// Compiles a section as a date section; answers its score (10000 less the literal characters)
// or -1 when it shows no calendar part.
int CompileDateSection(const std::u16string& text, TSectionBuilder* out) {
    uint8_t parts = 0;
    uint8_t previous = 0;
    // A "m" or "mm" whose meaning waits for the next date word.
    std::ptrdiff_t pending = -1;
    auto settle = [&](bool minutes) {
        if (pending < 0) return;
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
        if (c == kQuoteChar || c == kSecondQuoteChar) {
            size_t end = text.find(c, i + 1);
            if (end == std::u16string::npos) end = text.size();
            for (size_t k = i + 1; k < end; ++k)
                out->AddLiteral(text[k]);
            i = end + 1;
            continue;
        }
        if (size_t n = WordAt(text, i, kAmPmWord)) {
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
        bool matched = false;
        for (const TDateWord& w : kDateWords) {
            if (size_t n = WordAt(text, i, w.word)) {
                addWord(w.code, w.parts);
                i += n;
                matched = true;
                break;
            }
        }
        if (!matched) {
            out->AddLiteral(c);
            ++i;
        }
    }
    settle(false);
    if (parts == 0 || out->codes.size() > 255) return -1;
    out->header[0] = parts;
    out->header[6] = static_cast<uint8_t>(out->codes.size());
    return 10000 - out->literals;
}

TCompletePicture* NewPicture(const std::vector<uint8_t>& bytes) {
    auto* picture =
        static_cast<TCompletePicture*>(Malloc(static_cast<uint32_t>(bytes.size()), kAllocThrow));
    std::memcpy(picture, bytes.data(), bytes.size());
    return picture;
}

void AppendGeneral(double number, std::u16string* text) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*G", kGeneralDigits, number);
    for (const char* c = buffer; *c; ++c)
        text->push_back(static_cast<char16_t>(*c));
}

void AppendDigits(const uint8_t* section, double number, std::u16string* text) {
    const int decimals = section[1];
    const int shift = static_cast<int8_t>(section[2]);
    const double scaled = std::fabs(number) * std::pow(10.0, shift);
    const int shown = decimals < kMaxShownDecimals ? decimals : kMaxShownDecimals;
    if (!std::isfinite(scaled) || scaled >= 1e300) {
        AppendGeneral(std::fabs(number), text);
        return;
    }
    // The decimal value rounded half up at the last place shown, as every number formatter
    // rounds (the binary value's own rounding would make 2.25 show as 2.2).
    TDecimalRecord record;
    record.ConvertFromTNum(std::fabs(number), section[0], shown, shift, 0);
    std::string whole;
    std::string fraction;
    // The digit at 10^power, 0 where the record holds none.
    auto digitAt = [&record](int power) {
        const int i = record.exponent - power;
        return record.count > 0 && i >= 0 && i < record.count ? record.digits[i] : '0';
    };
    for (int power = record.count > 0 && record.exponent > 0 ? record.exponent : 0; power >= 0;
         --power)
        whole.push_back(digitAt(power));
    for (int place = 1; place <= shown; ++place)
        fraction.push_back(digitAt(-place));
    const uint8_t* codes = section + kSectionHeaderBytes;
    const int n = section[6];
    int zeroPlaces = 0;
    bool beforePoint = true;
    for (int k = 0; k < n; ++k) {
        if (codes[k] == kCodeWideLiteral)
            k += 2;
        else if (codes[k] == kCodeDecimalPoint)
            beforePoint = false;
        else if (beforePoint && (codes[k] == kCodeDigitZero || codes[k] == kCodeDigitSpace))
            ++zeroPlaces;
    }
    if (whole == "0" && zeroPlaces == 0) whole.clear();
    while (static_cast<int>(whole.size()) < zeroPlaces)
        whole.insert(whole.begin(), '0');
    if (section[4] & kSectionGrouping) {
        for (int pos = static_cast<int>(whole.size()) - 3; pos > 0; pos -= 3)
            whole.insert(static_cast<size_t>(pos), 1, ',');
    }
    // Optional decimal places drop their trailing zeros.
    int decimalIndex = 0;
    std::vector<uint8_t> decimalCodes;
    beforePoint = true;
    for (int k = 0; k < n; ++k) {
        if (codes[k] == kCodeWideLiteral)
            k += 2;
        else if (codes[k] == kCodeDecimalPoint)
            beforePoint = false;
        else if (!beforePoint && codes[k] >= kCodeDigitZero && codes[k] <= kCodeDigitSpace)
            decimalCodes.push_back(codes[k]);
    }
    size_t keep = fraction.size();
    while (keep > 0 && keep <= decimalCodes.size() && decimalCodes[keep - 1] != kCodeDigitZero &&
           fraction[keep - 1] == '0')
        --keep;
    // Lay out: the integer digits at the first integer placeholder, the decimals at theirs.
    bool wholeWritten = false;
    beforePoint = true;
    for (int k = 0; k < n; ++k) {
        const uint8_t code = codes[k];
        if (code == kCodeWideLiteral && k + 2 < n) {
            text->push_back(static_cast<char16_t>((codes[k + 1] << 8) | codes[k + 2]));
            k += 2;
        } else if (code == kCodeDecimalPoint) {
            beforePoint = false;
            if (keep > 0) text->push_back(kDecimalChar);
        } else if (code >= kCodeDigitZero && code <= kCodeDigitSpace) {
            if (beforePoint) {
                if (!wholeWritten)
                    for (char c : whole)
                        text->push_back(static_cast<char16_t>(c));
                wholeWritten = true;
            } else if (decimalIndex < static_cast<int>(keep)) {
                text->push_back(static_cast<char16_t>(fraction[decimalIndex]));
                ++decimalIndex;
            } else if (code == kCodeDigitSpace) {
                text->push_back(u' ');
                ++decimalIndex;
            }
        } else if (code == kCodePercent) {
            text->push_back(kPercentChar);
        } else if (code >= kCodeFirstLiteral && code <= kCodeLastLiteral) {
            text->push_back(static_cast<char16_t>(code));
        }
    }
}

} // namespace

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

TCompletePicture* TCompletePicture::CompilePictFormat(const CStr* text, uint16_t notation,
                                                      CMivoDocument* document) {
    if (!text || text->IsEmpty()) return CreateGeneralFormat();
    const TNotationChars chars = NotationChars(notation, document);
    const int32_t length =
        text->Len() < kMaxPictureTextLength ? text->Len() : kMaxPictureTextLength;
    std::vector<uint8_t> bytes = {0, 0};
    std::vector<uint8_t> dateSection;
    std::u16string section;
    uint8_t firstDecimals = 0;
    char16_t quote = 0; // the quote of an open quoted run
    for (int32_t pos = 1; pos <= length + 1; ++pos) {
        const char16_t c = pos <= length ? (*text)[pos] : kSectionChar;
        // A section separator in quotes or behind an escape is text of the section.
        if (pos <= length && (quote || c != kSectionChar)) {
            section.push_back(c);
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == kQuoteChar || c == kSecondQuoteChar) {
                quote = c;
            } else if (c == kEscapeChar && pos < length) {
                section.push_back((*text)[++pos]);
            }
            continue;
        }
        // Only the first date section counts; a tie makes a number section.
        TSectionBuilder date;
        const int dateScore = dateSection.empty() ? CompileDateSection(section, &date) : -1;
        TSectionBuilder built;
        const bool number = CompileDigitSection(section, bytes[0] > 0, chars, &built);
        const int numberScore = number ? 10000 - built.literals : -1;
        if (dateScore >= 0 && (numberScore < 0 || numberScore < dateScore)) {
            dateSection.assign(date.header, date.header + kSectionHeaderBytes);
            dateSection.insert(dateSection.end(), date.codes.begin(), date.codes.end());
        } else if (number && bytes[0] < 254) {
            if (bytes[0] == 0) {
                firstDecimals = built.header[1];
                bytes[1] = kPictSamePrecision;
            } else if (built.header[1] != firstDecimals) {
                bytes[1] &= static_cast<uint8_t>(~kPictSamePrecision);
            }
            bytes[1] |= kPictHasNumberPart;
            ++bytes[0];
            bytes.insert(bytes.end(), built.header, built.header + kSectionHeaderBytes);
            bytes.insert(bytes.end(), built.codes.begin(), built.codes.end());
        }
        section.clear();
    }
    if (!dateSection.empty()) {
        ++bytes[0];
        bytes[1] |= kPictHasDatePart;
        bytes.insert(bytes.end(), dateSection.begin(), dateSection.end());
    }
    if (bytes[0] == 0) return CreateGeneralFormat();
    return NewPicture(bytes);
}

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

int32_t TCompletePicture::ByteSize() const {
    return CheckedByteSize(reinterpret_cast<const uint8_t*>(this), 0x7FFFFFFF);
}

int32_t TCompletePicture::CheckedByteSize(const uint8_t* bytes, int32_t available) {
    if (available < kPictHeaderBytes) return -1;
    int32_t offset = kPictHeaderBytes;
    for (int k = 0; k < bytes[0]; ++k) {
        const int32_t size = SectionSize(bytes + offset, available - offset);
        if (size < 0) return -1;
        offset += size;
    }
    return offset;
}

void TCompletePicture::EleConv(uint8_t* bytes, int32_t available) {
    if (CheckedByteSize(bytes, available) < 0) ThrowError(kStatusBadPicture);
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
        offset = static_cast<int32_t>(field - bytes);
    }
}

void TCompletePicture::Transfer(CDocument* /*from*/, CDocument* /*to*/, uint16_t /*flags*/) {}

void TCompletePicture::FreeReferences(CDocument* /*document*/) {}

void TCompletePicture::ValueToText(const TCompletePicture* picture, CMivoDocument* document,
                                   double number, CStr* out) {
    ValueToText(picture, document, number, kTypeDouble, out);
}

// ---- sections ----

int32_t PictSectionSize(const uint8_t* section, int32_t available) {
    if (available < kSectionHeaderBytes) return -1;
    int32_t size = kSectionHeaderBytes + section[6];
    const uint8_t options = section[5];
    if (options & kSectionTextStyle) size += 2;
    if (options & kSectionFillStyle) size += 2;
    if (options & kSectionOperatorMask) size += (options & kSectionFixedCondition) ? 4 : 8;
    return size <= available ? size : -1;
}

void PictNumberChars(uint16_t notation, CMivoDocument* document, char16_t* decimal,
                     char16_t* thousands) {
    const TNotationChars chars = NotationChars(notation, document);
    *decimal = chars.decimal;
    *thousands = chars.thousands;
}

char16_t PictLiteralAt(const uint8_t* codes, int n, int* k) {
    const uint8_t code = codes[*k];
    if (code == kCodeWideLiteral) {
        if (*k + 2 >= n) return 0;
        const auto c = static_cast<char16_t>((codes[*k + 1] << 8) | codes[*k + 2]);
        *k += 2;
        return c;
    }
    return code >= kCodeFirstLiteral && code <= kCodeLastLiteral ? static_cast<char16_t>(code) : 0;
}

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

const uint8_t* ChooseNumberSection(const TPictSections& sections, double number, bool* ownSign) {
    const size_t count = sections.numbers.size();
    *ownSign = count >= 2;
    if (count == 0) return nullptr;
    if (count >= 2 && number < 0) return sections.numbers[1];
    if (count >= 3 && number == 0) return sections.numbers[2];
    return sections.numbers[0];
}

const TCalendarNames& CalendarNames() {
    static const TCalendarNames names = [] {
        TCalendarNames n;
        TValueList months, monthAbbrevs, weekdays, weekdayAbbrevs;
        TArithmetic::GetCalendarNames(&months, &monthAbbrevs, &weekdays, &weekdayAbbrevs);
        auto fill = [](const TValueList& list, std::vector<std::u16string>* out) {
            out->push_back(std::u16string()); // 1-based
            for (int32_t i = 1; i <= list.ElementCount(); ++i) {
                TValue* item = list.NthElement(i);
                CObject* object = item ? item->ObjectPayload() : nullptr;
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
    return names;
}

std::u16string AmPmDesignator(uint8_t form, bool second) {
    std::u16string word = second ? u"PM" : u"AM";
    const uint8_t firstBit = second ? 0x04 : 0x01;
    if (form & firstBit) word[0] = Lower(word[0]);
    if (!(form & kAmPmTwoLetters)) return word.substr(0, 1);
    if (form & (firstBit << 1)) word[1] = Lower(word[1]);
    return word;
}

namespace {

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

// The name at a 1-based index, or nothing.
void AppendName(const std::vector<std::u16string>& names, int index, std::u16string* text) {
    if (index >= 1 && index < static_cast<int>(names.size())) *text += names[index];
}

// A date or time of day in the date section.
void AppendDate(const uint8_t* section, double value, std::u16string* text) {
    double total = std::round(value * kSecondsPerDay);
    if (!std::isfinite(total) || std::fabs(total) > 1e15) total = 0;
    auto dayNumber = static_cast<int64_t>(std::floor(total / kSecondsPerDay));
    auto seconds = static_cast<int64_t>(total - static_cast<double>(dayNumber) * kSecondsPerDay);
    TDateStruct date;
    try {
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
            AppendNumber((date.month + 2) / 3, 1, text);
            break;
        case kDateAmPm:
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
    if (parts & (kPartWeeks | kPartMonths | kPartYears | kPartWeekdays)) return false;
    static constexpr int64_t kUnits[] = {1, 60, 3600, 86400};
    static constexpr uint8_t kUnitParts[] = {kPartSeconds, kPartMinutes, kPartHours, kPartDays};
    int smallest = 0;
    while (smallest < 3 && !(parts & kUnitParts[smallest]))
        ++smallest;
    const double magnitude = std::fabs(value) * kSecondsPerDay;
    if (!std::isfinite(magnitude) || magnitude > 9e15) return false;
    const auto unit = static_cast<double>(kUnits[smallest]);
    const auto total = static_cast<int64_t>(std::round(magnitude / unit)) * kUnits[smallest];
    // Each part is what is left below the next larger part that is shown.
    auto partValue = [&](int which) {
        int64_t amount = total / kUnits[which];
        for (int larger = which + 1; larger < 4; ++larger)
            if (parts & kUnitParts[larger]) {
                amount %= kUnits[larger] / kUnits[which];
                break;
            }
        return amount;
    };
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
    system->Release();
}

} // namespace

void TCompletePicture::ValueToText(const TCompletePicture* picture, CMivoDocument* document,
                                   double number, uint32_t type, CStr* out) {
    std::u16string text;
    const TPictSections sections = SplitPictSections(picture);
    if (type == kTypeDateTime || type == kTypeDuration) {
        const bool duration = type == kTypeDuration;
        if (!sections.date || (duration ? !AppendDuration(sections.date, number, &text)
                                        : (AppendDate(sections.date, number, &text), false)))
            if (text.empty()) AppendSystemDate(number, duration, document, &text);
        *out = text.c_str();
        return;
    }
    if (type == kTypeFixed) number /= 65536.0;
    bool ownSign = false;
    const uint8_t* section = ChooseNumberSection(sections, number, &ownSign);
    const uint8_t kind = section ? section[4] & kSectionKindMask : kSectionGeneral;
    if (number < 0 && !ownSign && kind != kSectionTextOnly) text.push_back(u'-');
    if (section && (kind == kSectionDigits || kind == kSectionTextOnly))
        AppendDigits(section, number, &text);
    else
        AppendGeneral(std::fabs(number), &text);
    *out = text.c_str();
}

// ---- writing a picture as text ----

namespace {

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
    TLiteralWriter(std::u16string* text, char16_t quote) : text(text), quote(quote) {}
    ~TLiteralWriter() { Close(); }
    void Add(char16_t c) {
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

void DecompileNumberSection(const uint8_t* section, const TNotationChars& chars, char16_t quote,
                            std::u16string* text) {
    const uint8_t* codes = section + kSectionHeaderBytes;
    const int n = section[6];
    const int integerPlaces = section[0];
    int percents = 0;
    int lastDigit = -1;
    for (int k = 0; k < n; ++k) {
        if (codes[k] == kCodeWideLiteral) {
            k += 2;
        } else if (codes[k] >= kCodeDigitZero && codes[k] <= kCodeDigitSpace) {
            lastDigit = k;
        } else if (codes[k] == kCodePercent) {
            ++percents;
        }
    }
    const int shift = static_cast<int8_t>(section[2]) - 2 * percents;
    const bool grouped = (section[4] & kSectionGrouping) != 0;
    TLiteralWriter literals(text, quote);
    int integerWritten = 0;
    bool afterPoint = false;
    for (int k = 0; k < n; ++k) {
        const uint8_t code = codes[k];
        if (const char16_t c = PictLiteralAt(codes, n, &k)) {
            literals.Add(c);
            continue;
        }
        literals.Close();
        switch (code) {
        case kCodeGeneralNumber:
            *text += u"General";
            break;
        case kCodeDigitZero:
        case kCodeDigitOptional:
        case kCodeDigitSpace:
            text->push_back(code == kCodeDigitZero       ? u'0'
                            : code == kCodeDigitOptional ? u'#'
                                                         : u'?');
            if (!afterPoint) {
                ++integerWritten;
                const int left = integerPlaces - integerWritten;
                if (grouped && left > 0 && left % 3 == 0) text->push_back(chars.thousands);
            }
            break;
        case kCodeDecimalPoint:
            text->push_back(chars.decimal);
            afterPoint = true;
            break;
        case kCodePercent:
            text->push_back(kPercentChar);
            break;
        default:
            break;
        }
        if (k == lastDigit && shift < 0)
            for (int t = 0; t < (-shift + 2) / 3; ++t)
                text->push_back(chars.thousands);
    }
}

void DecompileDateSection(const uint8_t* section, char16_t quote, std::u16string* text) {
    const uint8_t* codes = section + kSectionHeaderBytes;
    const int n = section[6];
    TLiteralWriter literals(text, quote);
    for (int k = 0; k < n; ++k) {
        const uint8_t code = codes[k];
        if (const char16_t c = PictLiteralAt(codes, n, &k)) {
            literals.Add(c);
        } else if (code == kDateAmPm) {
            literals.Close();
            const uint8_t form = k + 1 < n ? codes[++k] : 0;
            *text += AmPmDesignator(form, false) + u"/" + AmPmDesignator(form, true);
        } else if (const char16_t* word = DateWord(code)) {
            literals.Close();
            *text += word;
        }
    }
}

} // namespace

void TCompletePicture::DecompilePictFormat(const TCompletePicture* picture, CStr* out,
                                           uint16_t flags, CMivoDocument* document) {
    const TNotationChars chars =
        NotationChars((flags & kDecompileNeutral) ? kNotationNeutral : 0, document);
    const char16_t quote = (flags & kDecompileNeutral) && (flags & kDecompileApostrophe)
                               ? kSecondQuoteChar
                               : kQuoteChar;
    const TPictSections sections = SplitPictSections(picture);
    std::u16string text;
    bool written = false;
    if (!(flags & kDecompileNoNumbers) && !IsGeneralFormat(picture)) {
        for (const uint8_t* section : sections.numbers) {
            if (written) text.push_back(kSectionChar);
            DecompileNumberSection(section, chars, quote, &text);
            written = true;
        }
    }
    if (!(flags & kDecompileNoDate) && sections.date) {
        if (written) text.push_back(kSectionChar);
        DecompileDateSection(sections.date, quote, &text);
        written = true;
    }
    if (text.empty()) text = u"General";
    *out = text.c_str();
}

// ---- choosing and rounding ----

bool TCompletePicture::GetPictFormat(const TCompletePicture* picture, uint32_t type, int32_t fixed,
                                     double number, TNumberPicture* out, bool headerOnly) {
    const TPictSections sections = SplitPictSections(picture);
    const uint8_t* section = nullptr;
    bool ownSign = false;
    if (type == kTypeDateTime || type == kTypeDuration) {
        section = sections.date;
    } else if (type == kTypeFixed || type == kTypeDouble) {
        const double value = type == kTypeFixed ? fixed / 65536.0 : number;
        if (headerOnly && (picture->flags & kPictSamePrecision) && !sections.numbers.empty())
            section = sections.numbers[0];
        else
            section = ChooseNumberSection(sections, value, &ownSign);
    }
    if (!section) return false;
    *out = TNumberPicture();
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
    if (ownSign && section != sections.date) out->header[4] |= kSectionOwnSign;
    return true;
}

bool TCompletePicture::NamesFillStyle(const TCompletePicture* picture) {
    const TPictSections sections = SplitPictSections(picture);
    for (const uint8_t* section : sections.numbers)
        if (section[5] & kSectionFillStyle) return true;
    return false;
}

uint32_t TCompletePicture::RoundNumber(const TCompletePicture* picture, uint32_t type,
                                       double* number, int32_t fixed) {
    if (type != kTypeFixed && type != kTypeDouble) return type;
    const double value = type == kTypeFixed ? fixed / 65536.0 : *number;
    TNumberPicture section;
    if (!GetPictFormat(picture, type, fixed, value, &section, true)) return type;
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
