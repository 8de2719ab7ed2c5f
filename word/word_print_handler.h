// CWordPrintHandler: how a word text prints, as the behaviour every printable component has.
// For now it prints the text as a whole component, as the component print handler does.
#pragma once

#include "print/handlers/mivo_print_handler.h"

#include <cstdint>

class CWordContents;

constexpr uint32_t kCWordPrintHandlerClassTag = 0x15E6842;

class CWordPrintHandler : public CMivoPrHdl {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CWordPrintHandler(CWordContents* text);
};
