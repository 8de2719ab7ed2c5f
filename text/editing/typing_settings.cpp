#include "text/editing/typing_settings.h"

#include "host/input/cursor.h"
#include "text/styles/text_styles.h"

namespace {

TTypingSettings sSettings;

} // namespace

TTypingSettings SetTypingSettings(const TTypingSettings& settings) {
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
    return sSettings.symbolFont && sSettings.symbolFont(style, name);
}

char16_t TypingMapSymbol(CCharStyle* style, char16_t c) {
    return sSettings.mapSymbol ? sSettings.mapSymbol(style, c) : c;
}

void TypingObscureCursor() {
    if (sSettings.obscureCursor) return sSettings.obscureCursor(false);
    HostObscureCursor();
}
