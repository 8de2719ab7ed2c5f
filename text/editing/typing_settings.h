// What typing asks of the application above the text editing services: whether typed
// characters overwrite, the typographic quotes, the symbol-font mapping setting and its
// question, and the hiding of the mouse cursor while the user types. The product's
// application installs its own answers; without them typing inserts, uses the usual curly
// quotes, reads the mapping preference, maps through the style's symbol font, never maps
// without asking and hides the cursor through the host.
#pragma once

#include <cstdint>

class CCharStyle;
class CStr;

struct TTypingSettings {
    bool (*overtype)() = nullptr;
    // The opening and the closing quote.
    void (*doubleQuotes)(char16_t out[2]) = nullptr;
    void (*singleQuotes)(char16_t out[2]) = nullptr;
    // The four-character mapping state ('no  ', 'ask ' or any other: map).
    uint32_t (*symbolMapping)() = nullptr;
    // Asks whether characters typed in the symbol font are to be mapped; false: refused.
    bool (*askSymbolMapping)(const CStr& fontName) = nullptr;
    // Whether the character style's font is a symbol font (its name into `name`), and the
    // character a typed one maps to in it (the same: not mapped). Without them the style's
    // resolved font answers and maps through its mapping of older documents.
    bool (*symbolFont)(CCharStyle* style, CStr* name) = nullptr;
    char16_t (*mapSymbol)(CCharStyle* style, char16_t c) = nullptr;
    // Hides the mouse cursor until the mouse moves.
    void (*obscureCursor)(bool) = nullptr;
};

// Installs the calls (null members keep the defaults); answers those installed before.
TTypingSettings SetTypingSettings(const TTypingSettings& settings);

// The answers, through the installed calls or the defaults.
bool TypingOvertype();
void TypingDoubleQuotes(char16_t out[2]);
void TypingSingleQuotes(char16_t out[2]);
uint32_t TypingSymbolMapping();
bool TypingAskSymbolMapping(const CStr& fontName);
bool TypingSymbolFont(CCharStyle* style, CStr* name);
char16_t TypingMapSymbol(CCharStyle* style, char16_t c);
void TypingObscureCursor();
