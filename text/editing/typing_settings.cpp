/*
 * Answers typing's questions from one shared table of calls, falling back to a built-in answer for
 * a call that is null. The table is replaced as a whole and read anew at each question, so a newly
 * installed call counts from the next one. The built-in symbol-font answers go through the style's
 * own font and turn an exception into a plain answer, so a font problem does not stop typing.
 */
#include "text/editing/typing_settings.h"

#include "core/kernel/exception.h"
#include "core/kernel/script_services.h"
#include "core/kernel/temp_ref.h"
#include "graphics/typography/font_interfaces.h"
#include "host/input/cursor.h"
#include "text/encodings/script_manager.h"
#include "text/styles/char_style.h"
#include "text/styles/font_descriptor.h"
#include "text/styles/text_styles.h"

namespace {

TTypingSettings sSettings;

// The most bytes one character becomes in the Roman encoding.
constexpr int32_t kMaxRomanBytes = 10;

// Whether the style's resolved font is a symbol font, its name into `name`. A font that
// cannot be matched is none.
bool StyleHasSymbolFont(CCharStyle* style, CStr* name) {
    try {
        const TRCharProp* prop = style->GetStyleInfo(0);
        auto* sheet = dynamic_cast<CTextStyles*>(style->List());
        // The sheet is null when the style's list is not a CTextStyles. As with a missing font,
        // the answer is then false and `name` stays untouched.
        CFontDescriptor* font = prop && sheet ? sheet->FontAt(prop->resolvedFont) : nullptr;
        if (!font) return false;
        TempRef<TPX::IFontAccess> access;
        access.Attach(static_cast<TPX::IFontAccess*>(font->AcquireInstance(TPX::IID_IFontAccess)));
        if (!access || !access->IsSymbolFont()) return false;
        if (name) font->DisplayName(name);
        return true;
    } catch (CException* e) {
        e->Release();
        return false;
    }
}

// The character the style's symbol font shows for a typed one: only characters that have a
// Roman form are mapped, through the font's mapping of older documents.
char16_t StyleSymbolFor(CCharStyle* style, char16_t c) {
    // The bytes are never read: the conversion serves as a test whether the character has a Roman
    // form.
    uint8_t roman[kMaxRomanBytes];
    int32_t length = 0;
    if (!gScriptMngr ||
        !gScriptMngr->TranslateFromOneUnicode(kEncodingWinLatin1, c, roman, &length) || length <= 0)
        return c;
    try {
        TempRef<TPX::IUCS2Mapper> mapper;
        mapper.Attach(static_cast<TPX::IUCS2Mapper*>(
            style->AcquireVL5Mapping(TPX::kMapperVersion5, TPX::IID_IUCS2Mapper)));
        // The mapper works in place on a run of one character; without a mapper this still holds
        // the typed one.
        char16_t mapped = c;
        if (mapper) mapper->MapCharacters(&mapped, 1);
        return mapped;
    } catch (CException* e) {
        e->Release();
        return c;
    }
}

} // namespace

TTypingSettings SetTypingSettings(const TTypingSettings& settings) {
    // Returned so that a caller can put the earlier calls back by passing them in again.
    const TTypingSettings before = sSettings;
    sSettings = settings;
    return before;
}

bool TypingOvertype() {
    return sSettings.overtype && sSettings.overtype();
}

void TypingDoubleQuotes(char16_t out[2]) {
    if (sSettings.doubleQuotes) return sSettings.doubleQuotes(out);
    out[0] = 0x201C;
    out[1] = 0x201D;
}

void TypingSingleQuotes(char16_t out[2]) {
    if (sSettings.singleQuotes) return sSettings.singleQuotes(out);
    out[0] = 0x2018;
    out[1] = 0x2019;
}

uint32_t TypingSymbolMapping() {
    return sSettings.symbolMapping ? sSettings.symbolMapping() : MappingForSymbolFontsState();
}

bool TypingAskSymbolMapping(const CStr& fontName) {
    return sSettings.askSymbolMapping && sSettings.askSymbolMapping(fontName);
}

bool TypingSymbolFont(CCharStyle* style, CStr* name) {
    // An installed call gets the style even when it is null; the null test below guards the
    // built-in path.
    if (sSettings.symbolFont) return sSettings.symbolFont(style, name);
    return style && StyleHasSymbolFont(style, name);
}

char16_t TypingMapSymbol(CCharStyle* style, char16_t c) {
    if (sSettings.mapSymbol) return sSettings.mapSymbol(style, c);
    return style ? StyleSymbolFor(style, c) : c;
}

void TypingObscureCursor() {
    if (sSettings.obscureCursor) return sSettings.obscureCursor(false);
    HostObscureCursor();
}
