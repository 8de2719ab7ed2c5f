#include "print/postscript/ps_ppd_font_key.h"

#include "core/strings/str.h"

bool TPPDFontKey::Notify(TPPDObject*) {
    CStr option;
    GetOption(&option);
    ++lines;
    return true;
}
