// The Unicode service of the ICU module: one object answering the character properties,
// conversion, case-mapping and in-place case-mapping interfaces over the ICU library.
#pragma once

#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/strings/unicode_conversion.h"

#include <unicode/ucnv.h>
#include <unicode/utypes.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr uint32_t kCICUErrExceptionClassTag = 0x02A03042;

// A failure status of the library, thrown by pointer like every CException.
class CICUErrException : public CException {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
    explicit CICUErrException(int32_t status) : icuStatus(status) {}
    // "\nICU internal error: " and the library's name of the status.
    CStr* ErrorText(TMessage* message, uint16_t flags) override;
    int32_t Status() const { return icuStatus; }

private:
    int32_t icuStatus;
};

// The error text of a library status: "\nICU internal error: " and the library's name of it;
// a bracketed name (the library's word for a code it does not know) loses its brackets and
// gets the number; without a name the number alone.
inline std::string ICUErrorText(int32_t status) {
    const char* name = u_errorName(static_cast<UErrorCode>(status));
    const std::string number = std::to_string(status);
    if (!name || !*name) return number;
    const std::string prefix = "\nICU internal error: ";
    if (name[0] != '[') return prefix + name;
    const std::string inner(name + 1);
    return prefix + inner.substr(0, inner.empty() ? 0 : inner.size() - 1) + " " + number;
}

// Throws a new CICUErrException for a failure status.
[[noreturn]] void ThrowICUError(int32_t status);

namespace Sorvex {

// A library converter closed when it goes.
struct TConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using TConverterHolder = std::unique_ptr<UConverter, TConverterCloser>;

// The from-Unicode callback of every converter that writes text: it substitutes each character
// the encoding lacks. The library's own substituting callback skips default-ignorable
// characters (soft hyphen, zero-width space, ...) without a trace, which would lose them.
void U_CALLCONV SubstituteEvenIgnorable(const void* context, UConverterFromUnicodeArgs* args,
                                        const UChar* units, int32_t length, UChar32 codePoint,
                                        UConverterCallbackReason reason, UErrorCode* status);

// The IBM tables of the PC code pages (437, 850, 932) place the controls 0x1A, 0x1C and 0x7F at
// each other's code (the byte 0x1A reads as U+001C, 0x1C as U+007F, 0x7F as U+001A). Text read
// and written elsewhere keeps each control at its own code, so such a converter's units are
// turned back after decoding and before encoding.
bool RotatesPCControls(UConverter* converter);
// The to-Unicode callback of such a converter: bytes that are no character read as U+FFFD, not
// as the library's U+001A, which the turning back would make U+007F.
void U_CALLCONV SubstituteReplacementCharacter(const void* context, UConverterToUnicodeArgs* args,
                                               const char* bytes, int32_t length,
                                               UConverterCallbackReason reason, UErrorCode* status);
char16_t UnrotateDecoded(char16_t unit);
char16_t RotateForEncoding(char16_t unit);

// A converter name and its display name, as the module's string lists pair them.
struct TNamePair {
    std::string converterName;
    std::u16string displayName;
};
// The pairs of a string list of the module (entries 1 and 2, 3 and 4, ...; an odd last entry
// is left out).
std::vector<TNamePair> ReadNamePairs(int16_t listId);

class XICUService final
    : public XBase<TInterfaceList<IScriptTranslatorEmulation, IUnicodeCompatibilityCaseMapping,
                                  IUnicodeCaseMapping, IUnicodeConversion, IUnicodeService>> {
public:
    XICUService() = default;
    ~XICUService() override;

    // IVLUnknown stands for the character-property interface.
    IVLUnknown* AcquireInterface(const TGUID& iid) override;

    // IScriptTranslatorEmulation
    IScriptTranslator* MakeScriptTranslator(uint16_t encoding) override;

    // IUnicodeService
    int32_t BlockCount() override;
    CStr* BlockName(int32_t index, CStr* into) override;
    void BlockRange(int32_t index, int32_t* first, int32_t* last) override;
    uint16_t BlockClass(int32_t index) override;
    void BlockUsedRange(int32_t index, int32_t* first, int32_t* last) override;
    int32_t BlockRangeBit(int32_t index) override;
    int32_t BlockOfCharacter(int32_t codePoint) override;
    CStr* CharacterName(int32_t codePoint, CStr* into) override;
    uint16_t GeneralCategory(int32_t codePoint) override;
    bool IsPrintable(int32_t codePoint) override;
    bool IsWhiteSpace(int32_t codePoint) override;

    // IUnicodeConversion
    IVLUnknown* AcquireConverter(const CStr* name, const TGUID& iid) override;
    TTempStream* ConvertStream(TStream* source, const CStr* from, const CStr* to) override;
    CStr* StreamToString(TStream* source, const CStr* encoding) override;
    TTempStream* StringToStream(const CStr* text, const CStr* encoding) override;
    TTempStream* NormalizeStream(TStream* source, int32_t mode) override;
    CStr* NormalizeString(const CStr* text, int32_t mode) override;
    CStr* MacEncodingToConverterName(int32_t encoding, int32_t variant) override;
    CStr* CodePageToConverterName(int32_t codePage) override;
    CStr* EncodingToConverterName(uint16_t encoding) override;
    CStr* ConverterDisplayName(const CStr* converterName) override;
    int8_t SubstitutionBytes(const CStr* converterName, uint8_t* buffer, int8_t size) override;
    CStrList* AcquireEncodingNames() override;
    CStr* EncodingListConverterName(int32_t index) override;

    // IUnicodeCaseMapping
    CStr* ToUpper(const CStr* text, const CStr* locale) override;
    CStr* ToLower(const CStr* text, const CStr* locale) override;
    CStr* ToTitle(const CStr* text, const CStr* locale, UBreakIterator* words) override;
    CStr* FoldCase(const CStr* text, uint32_t options) override;
    int32_t ToUpperChar(int32_t codePoint) override;
    int32_t ToLowerChar(int32_t codePoint) override;
    int32_t ToTitleChar(int32_t codePoint) override;
    int32_t FoldCaseChar(int32_t codePoint, uint32_t options) override;

    // IUnicodeCompatibilityCaseMapping
    void UpperInPlace(char16_t* units, int32_t count) override;
    void LowerInPlace(char16_t* units, int32_t count) override;
    void TitleInPlace(char16_t* units, int32_t count, bool upperFirst) override;

private:
    // A display name and the converter it stands for.
    struct TEncodingName {
        std::u16string displayName;
        std::string converterName;
    };
    void BuildEncodingList();

    std::vector<TEncodingName> encodingNames;
    CStrList* encodingList = nullptr;
    int32_t firstLibraryEntry = 0; // 1-based index of the first name taken from the library
};

} // namespace Sorvex
