#include "print/postscript/ps_ppd_font_key.h"

#include "core/strings/str.h"

bool TPPDFontKey::Notify(TPPDObject*) {
    CStr option;
    const bool named = GetOption(&option) != nullptr;
    ++lines;
    if (names && named && names->size() < kMostPrinterFonts) names->push_back(option.ToUTF8());
    return true;
}
