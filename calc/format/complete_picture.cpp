#include "calc/format/complete_picture.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/number_text/arithmetic.h"
#include "core/number_text/scan_value_info.h"
#include "core/numeric/byte_order.h"
#include "core/strings/str.h"
#include "storage/mivo_document.h"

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
        return c != 0 && c != kSectionChar && c != kEscapeChar && c != kQuoteChar && c != u'0' &&
               c != u'#' && c != u'?';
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
    if (available < kSectionHeaderBytes) return -1;
    int32_t size = kSectionHeaderBytes + section[6];
    const uint8_t options = section[5];
    if (options & kSectionTextStyle) size += 2;
    if (options & kSectionFillStyle) size += 2;
    if (options & kSectionOperatorMask) size += (options & kSectionFixedCondition) ? 4 : 8;
    return size <= available ? size : -1;
}

// One number section as it is built.
struct TSectionBuilder {
    uint8_t header[kSectionHeaderBytes] = {};
    std::vector<uint8_t> codes;

    void AddLiteral(char16_t c) {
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
        } else if (c == kQuoteChar) {
            size_t end = text.find(kQuoteChar, i + 1);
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
        } else {
            out->AddLiteral(c);
        }
    }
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

TCompletePicture* NewPicture(const std::vector<uint8_t>& bytes) {
    auto* picture =
        static_cast<TCompletePicture*>(Malloc(static_cast<uint32_t>(bytes.size()), kAllocThrow));
    std::memcpy(picture, bytes.data(), bytes.size());
    return picture;
}

// The section that shows a value: positive (and zero) first, negative second, zero third.
const uint8_t* SelectSection(const TCompletePicture* picture, double number, bool* ownSign) {
    const uint8_t* sections[3] = {};
    const uint8_t* p = reinterpret_cast<const uint8_t*>(picture) + kPictHeaderBytes;
    const int count = picture->sectionCount < 3 ? picture->sectionCount : 3;
    for (int k = 0; k < count; ++k) {
        sections[k] = p;
        p += SectionSize(p, 0x7FFFFFFF);
    }
    *ownSign = false;
    if (number < 0 && count >= 2) {
        *ownSign = true;
        return sections[1];
    }
    if (number == 0 && count >= 3) return sections[2];
    return sections[0];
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
    char buffer[400];
    const int shown = decimals < kMaxShownDecimals ? decimals : kMaxShownDecimals;
    if (!std::isfinite(scaled) || scaled >= 1e300) {
        AppendGeneral(std::fabs(number), text);
        return;
    }
    std::snprintf(buffer, sizeof buffer, "%.*f", shown, scaled);
    std::string all(buffer);
    const size_t point = all.find('.');
    std::string whole = all.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : all.substr(point + 1);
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
    std::u16string section;
    uint8_t firstDecimals = 0;
    for (int32_t pos = 1; pos <= length + 1; ++pos) {
        const char16_t c = pos <= length ? (*text)[pos] : kSectionChar;
        if (c != kSectionChar) {
            section.push_back(c);
            continue;
        }
        TSectionBuilder built;
        if (CompileDigitSection(section, bytes[0] > 0, chars, &built) && bytes[0] < 255) {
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

void TCompletePicture::ValueToText(const TCompletePicture* picture, CMivoDocument* /*document*/,
                                   double number, CStr* out) {
    std::u16string text;
    bool ownSign = false;
    const uint8_t* section = SelectSection(picture, number, &ownSign);
    // A stored picture may have no section at all: the number is shown in general.
    const uint8_t kind = section ? section[4] & kSectionKindMask : kSectionGeneral;
    if (number < 0 && !ownSign && kind != kSectionTextOnly) text.push_back(u'-');
    if (kind == kSectionDigits || kind == kSectionTextOnly)
        AppendDigits(section, number, &text);
    else
        AppendGeneral(std::fabs(number), &text);
    *out = text.c_str();
}
