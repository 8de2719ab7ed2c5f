// The interfaces of the Unicode service, an extension module over ICU: character properties,
// character-set conversion and normalisation, case mapping of strings and in place, and single
// converters. The service is found through the service registry by kUnicodeServiceId.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/interfaces.h"

#include <cstdint>

class CStr;
class CStrList;
class TStream;
class TTempStream;
struct THandle;
struct UBreakIterator;

// {F5170C79-EF5B-11D7-BC7A-003065B4F908}: the Unicode service.
inline constexpr TGUID kUnicodeServiceId = {
    0xF5170C79, 0xEF5B, 0x11D7, {0xBC, 0x7A, 0x00, 0x30, 0x65, 0xB4, 0xF9, 0x08}};
// {47B501D6-EF5C-11D7-8791-003065B4F908}
inline constexpr TGUID IID_IUnicodeService = {
    0x47B501D6, 0xEF5C, 0x11D7, {0x87, 0x91, 0x00, 0x30, 0x65, 0xB4, 0xF9, 0x08}};
// {50383FDC-1B39-11D8-8869-003065B4F908}
inline constexpr TGUID IID_IUnicodeConversion = {
    0x50383FDC, 0x1B39, 0x11D8, {0x88, 0x69, 0x00, 0x30, 0x65, 0xB4, 0xF9, 0x08}};
// {65D92F68-CAAC-48D7-A64B-2566D0FB5801}
inline constexpr TGUID IID_IUnicodeConverter = {
    0x65D92F68, 0xCAAC, 0x48D7, {0xA6, 0x4B, 0x25, 0x66, 0xD0, 0xFB, 0x58, 0x01}};
// {56B52C5E-B3CE-11D8-9CB4-003065B4F908}
inline constexpr TGUID IID_IUnicodeCaseMapping = {
    0x56B52C5E, 0xB3CE, 0x11D8, {0x9C, 0xB4, 0x00, 0x30, 0x65, 0xB4, 0xF9, 0x08}};
// {F8C2027D-2291-11D9-B3E2-003065B4F908}
inline constexpr TGUID IID_IUnicodeCompatibilityCaseMapping = {
    0xF8C2027D, 0x2291, 0x11D9, {0xB3, 0xE2, 0x00, 0x30, 0x65, 0xB4, 0xF9, 0x08}};

// {97A49188-4531-11D9-A5B4-003065B4F908}
inline constexpr TGUID IID_IScriptTranslatorEmulation = {
    0x97A49188, 0x4531, 0x11D9, {0xA5, 0xB4, 0x00, 0x30, 0x65, 0xB4, 0xF9, 0x08}};
// {A8DEC0EE-42DA-11D9-8D0C-003065B4F908}
inline constexpr TGUID IID_IScriptTranslator = {
    0xA8DEC0EE, 0x42DA, 0x11D9, {0x8D, 0x0C, 0x00, 0x30, 0x65, 0xB4, 0xF9, 0x08}};

// The flag of an encoding argument for faked double-byte text: one character per 16-bit cell,
// its first byte the lead byte (0 for a single byte), its second the trail or single byte.
constexpr uint16_t kTranslateFakedDouble = 0x4000;

// The library's normalisation modes that the program asks for.
constexpr int32_t kNormalizeDecompose = 2; // NFD
constexpr int32_t kNormalizeCompose = 4;   // NFC

namespace Sorvex {

// Character properties and the table of Unicode blocks (indexes 1 to BlockCount()).
class IUnicodeService : public IVLUnknown {
public:
    virtual int32_t BlockCount() = 0;
    // The names and ranges of a block; an index outside 1..BlockCount() throws 0x8003B018.
    // The strings go into `into` when given, else into a new string for the caller.
    virtual CStr* BlockName(int32_t index, CStr* into) = 0;
    virtual void BlockRange(int32_t index, int32_t* first, int32_t* last) = 0;
    virtual uint16_t BlockClass(int32_t index) = 0;
    virtual void BlockUsedRange(int32_t index, int32_t* first, int32_t* last) = 0;
    virtual int32_t BlockRangeBit(int32_t index) = 0;        // the OS/2 range bit, -1 for none
    virtual int32_t BlockOfCharacter(int32_t codePoint) = 0; // 0 for none
    virtual CStr* CharacterName(int32_t codePoint, CStr* into) = 0;
    // The two letters of the general category packed (Lu is 0x4C75); 0 for unassigned.
    virtual uint16_t GeneralCategory(int32_t codePoint) = 0;
    virtual bool IsPrintable(int32_t codePoint) = 0;
    virtual bool IsWhiteSpace(int32_t codePoint) = 0;

protected:
    ~IUnicodeService() = default;
};

// One converter of the library, with its state kept between calls.
class IUnicodeConverter : public IVLUnknown {
public:
    // The bytes of one BMP character; 0 when it has no mapping (or lies above U+FFFF).
    virtual int32_t FromUnicodeChar(int32_t codePoint, uint8_t* target, int32_t capacity) = 0;
    // Decodes the next character and moves *source on; 0xFFFF for an invalid sequence.
    virtual int32_t GetNextChar(const uint8_t** source, const uint8_t* limit) = 0;
    virtual int8_t GetSubstitutionBytes(uint8_t* buffer, int8_t capacity) = 0;
    virtual void SetSubstitutionBytes(const uint8_t* bytes, int8_t count) = 0;
    virtual void Reset(bool toUnicode, bool fromUnicode) = 0;
    virtual int8_t MaxCharSize() = 0;
    virtual int8_t MinCharSize() = 0;

protected:
    ~IUnicodeConverter() = default;
};

// Conversion between encodings named by converter name; "UTF-16" is the program's own UTF-16
// (machine order, no byte-order mark). New streams and strings carry one reference.
class IUnicodeConversion : public IVLUnknown {
public:
    virtual IVLUnknown* AcquireConverter(const CStr* name, const TGUID& iid) = 0;
    virtual TTempStream* ConvertStream(TStream* source, const CStr* from, const CStr* to) = 0;
    virtual CStr* StreamToString(TStream* source, const CStr* encoding) = 0;
    virtual TTempStream* StringToStream(const CStr* text, const CStr* encoding) = 0;
    // Normalisation of UTF-16 text in the library's mode (kNormalizeCompose).
    virtual TTempStream* NormalizeStream(TStream* source, int32_t mode) = 0;
    virtual CStr* NormalizeString(const CStr* text, int32_t mode) = 0;
    // Converter names of the program's names for encodings; null for none.
    virtual CStr* MacEncodingToConverterName(int32_t encoding, int32_t variant) = 0;
    virtual CStr* CodePageToConverterName(int32_t codePage) = 0;
    virtual CStr* EncodingToConverterName(uint16_t encoding) = 0;
    virtual CStr* ConverterDisplayName(const CStr* converterName) = 0;
    virtual int8_t SubstitutionBytes(const CStr* converterName, uint8_t* buffer, int8_t size) = 0;
    // The encodings the user chooses from: display names, then the other converters' names.
    virtual CStrList* AcquireEncodingNames() = 0;
    virtual CStr* EncodingListConverterName(int32_t index) = 0;

protected:
    ~IUnicodeConversion() = default;
};

// Full case mapping of strings into new UTF-16 strings, and simple mappings of code points.
class IUnicodeCaseMapping : public IVLUnknown {
public:
    virtual CStr* ToUpper(const CStr* text, const CStr* locale) = 0;
    virtual CStr* ToLower(const CStr* text, const CStr* locale) = 0;
    virtual CStr* ToTitle(const CStr* text, const CStr* locale, UBreakIterator* words) = 0;
    virtual CStr* FoldCase(const CStr* text, uint32_t options) = 0;
    virtual int32_t ToUpperChar(int32_t codePoint) = 0;
    virtual int32_t ToLowerChar(int32_t codePoint) = 0;
    virtual int32_t ToTitleChar(int32_t codePoint) = 0;
    virtual int32_t FoldCaseChar(int32_t codePoint, uint32_t options) = 0;

protected:
    ~IUnicodeCaseMapping() = default;
};

// Case mapping of UTF-16 buffers unit by unit, in place (the length never changes).
class IUnicodeCompatibilityCaseMapping : public IVLUnknown {
public:
    virtual void UpperInPlace(char16_t* units, int32_t count) = 0;
    virtual void LowerInPlace(char16_t* units, int32_t count) = 0;
    // Lower-cases the buffer, then upper-cases each unit after white space (and the first
    // when `upperFirst`).
    virtual void TitleInPlace(char16_t* units, int32_t count, bool upperFirst) = 0;

protected:
    ~IUnicodeCompatibilityCaseMapping() = default;
};

// The translations of one encoding to and from UTF-16, as the script manager uses them. Texts
// given by handle are the handle's block from its offset; a null handle means the stream.
class IScriptTranslator : public IVLUnknown {
public:
    virtual uint16_t Encoding() = 0;
    virtual bool SingleByte() = 0;
    virtual uint16_t SubstituteCode() = 0;
    virtual char16_t TranslateByteToUnicode(uint8_t byte) = 0;
    virtual char16_t TranslateDoubleByteToUnicode(uint8_t lead, uint8_t trail) = 0;
    // With maps: for unit i the offset of its bytes, and for each byte its unit or -1.
    virtual int32_t TranslateFromUnicode(THandle* source, uint8_t* destination, int32_t count,
                                         int16_t* sourceToDestination, int16_t* destinationToSource,
                                         int32_t* missing) = 0;
    virtual int32_t TranslateFromUnicode(THandle* source, TStream* stream, THandle* destination,
                                         int32_t count, int32_t* missing) = 0;
    virtual int32_t TranslateFromUnicode(const char16_t* source, uint8_t* destination,
                                         int32_t count, int32_t* missing) = 0;
    virtual int32_t TranslateToUnicode(uint16_t flags, THandle* source, TStream* stream,
                                       THandle* destination, int32_t byteCount, int32_t* used) = 0;
    virtual int32_t TranslateToUnicode(uint16_t flags, const uint8_t* source, char16_t* destination,
                                       int32_t byteCount, int32_t* used) = 0;
    // One character.
    virtual char16_t TranslateToUnicode(uint16_t flags, const uint8_t* source, int32_t byteCount,
                                        int32_t* used) = 0;
    // At most `mostUnits` units.
    virtual int32_t TranslateToUnicode(uint16_t flags, const uint8_t** source, TStream* stream,
                                       int32_t byteCount, char16_t* destination,
                                       int32_t mostUnits) = 0;
    virtual int32_t TranslateToFakedDouble(THandle* source, TStream* stream, THandle* destination,
                                           int32_t byteCount, int32_t* used) = 0;
    virtual int32_t CountFromUnicode(const char16_t* source, int32_t count, int32_t* missing) = 0;
    virtual int32_t FitFromUnicode(uint16_t flags, THandle* source, TStream* stream, int32_t count,
                                   int32_t byteLimit) = 0;
    virtual int32_t CountCharacters(int32_t mostUnits, uint16_t flags, TStream* stream,
                                    int32_t byteCount, int32_t* used) = 0;
    virtual int32_t CountCharacters(int32_t mostUnits, uint16_t flags, THandle* source,
                                    int32_t byteCount, int32_t* used) = 0;
    virtual int32_t CountToUnicode(int32_t mostUnits, uint16_t flags, const uint8_t* source,
                                   int32_t byteCount, int32_t* used) = 0;
    virtual int32_t CodesAvailable(const char16_t* source, int32_t count) = 0;
    // How plausible the bytes are as text of this encoding.
    virtual int32_t SniffScore(const uint8_t* source, TStream* stream, int32_t byteCount) = 0;
    virtual bool IsWholeCharacter(uint8_t byte) = 0;
    virtual int32_t MaxDestBytesForString(int32_t count) = 0;

protected:
    ~IScriptTranslator() = default;
};

// Makes script translators over the library's converters.
class IScriptTranslatorEmulation : public IVLUnknown {
public:
    // A new translator of the encoding (one reference), or null when none can be made.
    virtual IScriptTranslator* MakeScriptTranslator(uint16_t encoding) = 0;

protected:
    ~IScriptTranslatorEmulation() = default;
};

} // namespace Sorvex

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::IScriptTranslator>) {
    return IID_IScriptTranslator;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::IScriptTranslatorEmulation>) {
    return IID_IScriptTranslatorEmulation;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::IUnicodeService>) {
    return IID_IUnicodeService;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::IUnicodeConversion>) {
    return IID_IUnicodeConversion;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::IUnicodeConverter>) {
    return IID_IUnicodeConverter;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::IUnicodeCaseMapping>) {
    return IID_IUnicodeCaseMapping;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::IUnicodeCompatibilityCaseMapping>) {
    return IID_IUnicodeCompatibilityCaseMapping;
}

// The Unicode service's interface `iid` (one reference), or null when the service cannot be
// had. Where no extension manager loads the modules (tests and tools), the first call loads the
// ICU module from the Extensions folder itself; the service comes from the service registry.
IVLUnknown* AcquireUnicodeService(const TGUID& iid);
// Whether the first call above loads the module itself; the extension manager turns that off
// while it exists, since it loads the modules. Answers the former setting.
bool SetUnicodeModuleStandIn(bool on);

template <class I>
I* AcquireUnicodeInterface() {
    return static_cast<I*>(AcquireUnicodeService(InterfaceIdOf(TInterfaceTag<I>{})));
}

// Decodes `count` bytes in the named encoding into a new UTF-16 string (one reference), through
// the service's StreamToString over the bytes where they lie.
CStr* DecodeBytes(Sorvex::IUnicodeConversion* service, const void* bytes, int32_t count,
                  const CStr* encodingName);
