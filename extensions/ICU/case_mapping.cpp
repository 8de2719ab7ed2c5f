// Case mapping of the Unicode service: full mappings of strings into new strings, the simple
// mappings of code points, and unit-by-unit mappings of UTF-16 buffers in place.
#include "extensions/ICU/icu_service.h"

#include "core/strings/str.h"
#include "core/strings/string_access.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <string>
#include <vector>

namespace Sorvex {

namespace {

constexpr int16_t kLocaleEncoding = 0x200;

// Runs a library mapping into a first room of n + n/2 units, grown to what it asks for.
template <class F>
CStr* MapString(const CStr* text, F map) {
    if (!text) ThrowError(kStatusMissing);
    TUStringAccess access(text);
    const int32_t n = text->Len();
    std::vector<UChar> room(static_cast<size_t>(n + n / 2) + 1);
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed =
        map(room.data(), n + n / 2, reinterpret_cast<const UChar*>(access.Text()), n, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        room.assign(static_cast<size_t>(needed) + 1, 0);
        status = U_ZERO_ERROR;
        needed =
            map(room.data(), needed, reinterpret_cast<const UChar*>(access.Text()), n, &status);
    }
    if (U_FAILURE(status)) ThrowICUError(status);
    return CStr::Create(room.data(), needed * 2, kStrEncodingUTF16);
}

// The locale's name, empty for the library's default locale.
std::string LocaleName(const CStr* locale) {
    if (!locale) return {};
    TCStringAccess access(const_cast<CStr*>(locale), kLocaleEncoding);
    return access.Text();
}

// One unit mapped on its own; a result outside the Basic Multilingual Plane leaves it.
template <UChar32 (*Map)(UChar32)>
void MapUnits(char16_t* units, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const UChar32 m = Map(units[i]);
        if (m < 0x10000) units[i] = static_cast<char16_t>(m);
    }
}

} // namespace

CStr* XICUService::ToUpper(const CStr* text, const CStr* locale) {
    const std::string name = LocaleName(locale);
    return MapString(text, [&](UChar* d, int32_t dn, const UChar* s, int32_t sn, UErrorCode* e) {
        return u_strToUpper(d, dn, s, sn, locale ? name.c_str() : nullptr, e);
    });
}

CStr* XICUService::ToLower(const CStr* text, const CStr* locale) {
    const std::string name = LocaleName(locale);
    return MapString(text, [&](UChar* d, int32_t dn, const UChar* s, int32_t sn, UErrorCode* e) {
        return u_strToLower(d, dn, s, sn, locale ? name.c_str() : nullptr, e);
    });
}

CStr* XICUService::ToTitle(const CStr* text, const CStr* locale, UBreakIterator* words) {
    const std::string name = LocaleName(locale);
    return MapString(text, [&](UChar* d, int32_t dn, const UChar* s, int32_t sn, UErrorCode* e) {
        return u_strToTitle(d, dn, s, sn, words, locale ? name.c_str() : nullptr, e);
    });
}

CStr* XICUService::FoldCase(const CStr* text, uint32_t options) {
    return MapString(text, [&](UChar* d, int32_t dn, const UChar* s, int32_t sn, UErrorCode* e) {
        return u_strFoldCase(d, dn, s, sn, options, e);
    });
}

int32_t XICUService::ToUpperChar(int32_t codePoint) {
    return u_toupper(codePoint);
}

int32_t XICUService::ToLowerChar(int32_t codePoint) {
    return u_tolower(codePoint);
}

int32_t XICUService::ToTitleChar(int32_t codePoint) {
    return u_totitle(codePoint);
}

int32_t XICUService::FoldCaseChar(int32_t codePoint, uint32_t options) {
    return u_foldCase(codePoint, options);
}

void XICUService::UpperInPlace(char16_t* units, int32_t count) {
    if (units && count > 0) MapUnits<u_toupper>(units, count);
}

void XICUService::LowerInPlace(char16_t* units, int32_t count) {
    if (units && count > 0) MapUnits<u_tolower>(units, count);
}

void XICUService::TitleInPlace(char16_t* units, int32_t count, bool upperFirst) {
    if (!units || count < 1) return;
    LowerInPlace(units, count);
    bool upper = upperFirst;
    for (int32_t i = 0; i < count; ++i) {
        if (upper) UpperInPlace(units + i, 1);
        upper = IsWhiteSpace(units[i]);
    }
}

} // namespace Sorvex
