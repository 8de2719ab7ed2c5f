// Encoding names of the Unicode service: the program's encoding codes, Mac OS text encodings
// and Windows code pages turned into converter names; display names and the encoding list.
#include "extensions/ICU/icu_service.h"

#include "core/kernel/script_services.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/strings/string_access.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>

namespace Sorvex {

namespace {

constexpr int16_t kListOfferedEncodings = 21511; // pairs shown first in the encoding list
constexpr int16_t kListMoreDisplayNames = 21512; // pairs that only name converters
constexpr int8_t kMostSubstitutionBytes = 4;

constexpr int32_t kLastMacEncoding = 41;
// Mac OS text encodings with variant 0; null where the library has no converter.
constexpr const char* kMacConverters[kLastMacEncoding + 1] = {"macos-0_2-10.2",
                                                              "windows-10001-2000",
                                                              "windows-10002-2000",
                                                              "windows-10003-2000",
                                                              "windows-10004-2000",
                                                              "windows-10005-2000",
                                                              "macos-6-10.2",
                                                              "macos-7_3-10.2",
                                                              nullptr,
                                                              "x-iscii-de",
                                                              "x-iscii-pa",
                                                              "x-iscii-gu",
                                                              "x-iscii-or",
                                                              "x-iscii-be",
                                                              "x-iscii-ta",
                                                              "x-iscii-te",
                                                              "x-iscii-ka",
                                                              "x-iscii-ma",
                                                              nullptr,
                                                              nullptr,
                                                              nullptr,
                                                              "windows-10021-2000",
                                                              nullptr,
                                                              nullptr,
                                                              nullptr,
                                                              "windows-10008-2000",
                                                              nullptr,
                                                              nullptr,
                                                              nullptr,
                                                              "ibm-1282_P100-1996",
                                                              nullptr,
                                                              nullptr,
                                                              nullptr,
                                                              nullptr,
                                                              "macos-34-10.2",
                                                              "macos-35-10.2",
                                                              "macos-36_2-10.2",
                                                              "macos-37_4-10.2",
                                                              "macos-38_2-10.2",
                                                              nullptr,
                                                              nullptr,
                                                              nullptr};

struct TMacVariants {
    int32_t encoding;
    const char* names[5]; // variants 1 to 5
};
// Variant 1 of Icelandic is the same converter as its variant 5.
constexpr TMacVariants kMacVariants[] = {
    {0, {"macos-0_1-10.2", "macos-0_2-10.2"}},
    {7, {"macos-7_1-10.2", "macos-7_2-10.2", "macos-7_3-10.2"}},
    {36, {"macos-36_1-10.2", "macos-36_2-10.2"}},
    {37,
     {"macos-37_5-10.2", "macos-37_2-10.2", "macos-37_3-10.2", "macos-37_4-10.2",
      "macos-37_5-10.2"}},
    {38, {"macos-38_1-10.2", "macos-38_2-10.2"}},
};

struct TRange {
    int32_t first;
    int32_t last;
};
bool InRanges(int32_t n, std::initializer_list<TRange> ranges) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [n](const TRange& r) { return n >= r.first && n <= r.last; });
}

// The library's alias of a Windows code page, empty for none.
std::string CodePageAlias(int32_t cp) {
    const std::string number = std::to_string(cp);
    if (InRanges(cp, {{37, 37},
                      {500, 500},
                      {855, 855},
                      {858, 858},
                      {860, 860},
                      {863, 865},
                      {870, 870},
                      {875, 875},
                      {1026, 1026},
                      {1047, 1047},
                      {1140, 1149}}))
        return "ibm-" + number;
    if (InRanges(cp,
                 {{437, 437},     {850, 850},     {852, 852},     {857, 857},     {861, 862},
                  {866, 866},     {869, 869},     {874, 874},     {932, 932},     {936, 936},
                  {949, 949},     {950, 950},     {1200, 1201},   {1250, 1258},   {10000, 10000},
                  {10006, 10007}, {10029, 10029}, {10081, 10081}, {20127, 20127}, {28592, 28599},
                  {28605, 28605}, {51932, 51932}, {51949, 51949}, {54936, 54936}, {57002, 57011},
                  {65000, 65001}}))
        return "windows-" + number;
    if (InRanges(cp,
                 {{720, 720},     {737, 737},     {775, 775},     {10001, 10005}, {10008, 10008},
                  {10010, 10010}, {10017, 10017}, {10021, 10021}, {10079, 10079}, {10082, 10082},
                  {20000, 20005}, {20105, 20108}, {20269, 20269}, {20273, 20273}, {20277, 20278},
                  {20280, 20280}, {20284, 20285}, {20290, 20290}, {20297, 20297}, {20420, 20420},
                  {20423, 20424}, {20833, 20833}, {20838, 20838}, {20866, 20866}, {20871, 20871},
                  {20880, 20880}, {20905, 20905}, {20924, 20924}, {20932, 20932}, {20936, 20936},
                  {20949, 20949}, {21025, 21025}, {21027, 21027}, {21866, 21866}, {28591, 28591},
                  {38598, 38598}, {51936, 51936}}))
        return "windows-" + number + "-2000";
    if (cp == 708) return "ASMO-708";
    return {};
}

// The code page of a Windows character set.
int32_t CodePageOfCharset(int32_t charset) {
    switch (charset) {
    case 128:
        return 932;
    case 129:
        return 949;
    case 130:
        return 1361;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    default:
        return 1252;
    }
}

// Opens the converter of an 8-bit name; a failure throws 0x8003B018.
TConverterHolder OpenConverter(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    TConverterHolder c(ucnv_open(name, &status));
    if (U_FAILURE(status) || !c) ThrowError(kStatusBadParameter);
    return c;
}

std::string NameOf(const CStr* name) {
    if (!name) return {};
    TCStringAccess access(const_cast<CStr*>(name), kEncodingWinLatin1);
    return std::string(access.Text(), static_cast<size_t>(access.Count()));
}

CStr* NewName(const char* name) {
    return name ? CStr::Create(name) : nullptr;
}

constexpr const char* kUTFFamily[] = {"UTF-8",  "UTF-16",   "UTF-16BE", "UTF-16LE",
                                      "UTF-32", "UTF-32BE", "UTF-32LE", "UTF-7"};

constexpr uint16_t kEncodingGroupMask = 0x0F00;
constexpr uint16_t kEncodingGroupMac = 0x0100;
constexpr uint16_t kEncodingGroupWindows = 0x0200;
constexpr uint16_t kEncodingInvalidBit = 0x1000;

} // namespace

CStr* XICUService::MacEncodingToConverterName(int32_t encoding, int32_t variant) {
    if (encoding < 0 || encoding > kLastMacEncoding || variant < 0) return nullptr;
    if (variant == 0) return NewName(kMacConverters[encoding]);
    for (const TMacVariants& v : kMacVariants)
        if (v.encoding == encoding && variant <= 5) return NewName(v.names[variant - 1]);
    return nullptr;
}

CStr* XICUService::CodePageToConverterName(int32_t codePage) {
    const std::string alias = CodePageAlias(codePage);
    if (alias.empty()) return nullptr;
    TConverterHolder c = OpenConverter(alias.c_str());
    UErrorCode status = U_ZERO_ERROR;
    const char* canonical = ucnv_getName(c.get(), &status);
    if (U_FAILURE(status) || !canonical) return nullptr;
    return CStr::Create(canonical);
}

CStr* XICUService::EncodingToConverterName(uint16_t encoding) {
    if (encoding == 0) encoding = 0x200;
    if ((encoding & kEncodingInvalidBit) || encoding == 2 || encoding == 0x300)
        ThrowError(kStatusBadParameter);
    const uint16_t group = encoding & kEncodingGroupMask;
    if (group == kEncodingGroupMac) return MacEncodingToConverterName(encoding & 0xFF, 0);
    if (encoding == 1 || encoding == 6) return NewName("windows-1252");
    if (encoding == 5) return NewName("UTF-8");
    if (encoding == 0x8000) return NewName("UTF-16");
    if (group == kEncodingGroupWindows)
        return CodePageToConverterName(CodePageOfCharset(encoding & 0xFF));
    if (encoding == 0x500) return NewName("ibm-1276_P100-1995");
    if (encoding == 0x400) return CodePageToConverterName(437);
    if (encoding == 0x425) return CodePageToConverterName(37);
    if (encoding >= 0x511 && encoding <= 0x977) return CodePageToConverterName(encoding - 0x400);
    return nullptr;
}

int8_t XICUService::SubstitutionBytes(const CStr* converterName, uint8_t* buffer, int8_t size) {
    const std::string name = NameOf(converterName);
    TConverterHolder c = OpenConverter(name.c_str());
    UErrorCode status = U_ZERO_ERROR;
    const char* canonical = ucnv_getName(c.get(), &status);
    if (U_FAILURE(status)) ThrowError(kStatusBadParameter);
    for (const char* utf : kUTFFamily)
        if (canonical && std::strcmp(canonical, utf) == 0) return 0;
    char bytes[kMostSubstitutionBytes];
    int8_t n = kMostSubstitutionBytes;
    ucnv_getSubstChars(c.get(), bytes, &n, &status);
    if (U_FAILURE(status)) ThrowError(kStatusBadParameter);
    if (n > 0 && n <= size && buffer) std::memcpy(buffer, bytes, static_cast<size_t>(n));
    return n;
}

void XICUService::BuildEncodingList() {
    TempRef<CStrList> list(new CStrList());
    encodingNames.clear();
    std::set<std::string> known;
    // Reads a list in pairs of converter name and display name.
    auto readPairs = [&](int16_t id, bool offered) {
        for (const TNamePair& pair : ReadNamePairs(id)) {
            if (offered) {
                const CStr display(pair.displayName.c_str());
                list->InsertBefore(list->Count() + 1, display);
            }
            if (!offered || !pair.converterName.empty()) {
                encodingNames.push_back({pair.displayName, pair.converterName});
                known.insert(pair.converterName);
            }
        }
    };
    readPairs(kListOfferedEncodings, true);
    firstLibraryEntry = list->Count() + 1;
    readPairs(kListMoreDisplayNames, false);

    TempRef<CStrList> sorted(new CStrList(nullptr, 0, 0, kListKeepSorted));
    const int32_t available = ucnv_countAvailable();
    for (int32_t i = 0; i < available; ++i) {
        const char* name = ucnv_getAvailableName(i);
        if (!name || !known.insert(name).second) continue;
        const char* standard = nullptr;
        for (const char* standardName : {"MIME", "IANA", "WINDOWS", "IBM"}) {
            UErrorCode status = U_ZERO_ERROR;
            standard = ucnv_getStandardName(name, standardName, &status);
            if (U_SUCCESS(status) && standard) break;
            standard = nullptr;
        }
        sorted->InsertInOrder(CStr(standard ? standard : name));
    }
    for (int32_t i = 1; i <= sorted->Count(); ++i) {
        TempRef<CStr> name(sorted->GetAt(i, nullptr));
        if (name) list->InsertBefore(list->Count() + 1, *name.Get());
    }
    if (encodingList) encodingList->Release();
    encodingList = list.Forget();
}

CStr* XICUService::ConverterDisplayName(const CStr* converterName) {
    if (encodingNames.empty()) BuildEncodingList();
    const std::string name = NameOf(converterName);
    for (const TEncodingName& record : encodingNames)
        if (record.converterName == name)
            return CStr::Create(record.displayName.data(),
                                static_cast<int32_t>(record.displayName.size() * 2),
                                kStrEncodingUTF16);
    return nullptr;
}

CStrList* XICUService::AcquireEncodingNames() {
    if (encodingNames.empty()) BuildEncodingList();
    encodingList->AddRef();
    return encodingList;
}

CStr* XICUService::EncodingListConverterName(int32_t index) {
    if (encodingNames.empty()) BuildEncodingList();
    if (index >= firstLibraryEntry) {
        if (index > encodingList->Count()) return nullptr;
        return encodingList->GetAt(index, nullptr);
    }
    if (index < 1) return nullptr;
    TempRef<CStr> entry(encodingList->GetAt(index, nullptr));
    if (!entry || entry->IsEmpty()) return nullptr;
    const int32_t from = std::min<int32_t>(index, static_cast<int32_t>(encodingNames.size()));
    for (int32_t i = from; i >= 1; --i) {
        const TEncodingName& record = encodingNames[static_cast<size_t>(i - 1)];
        const CStr display(std::u16string(record.displayName).c_str());
        if (display.Equal(*entry.Get(), 0)) return CStr::Create(record.converterName.c_str());
    }
    return nullptr;
}

} // namespace Sorvex
