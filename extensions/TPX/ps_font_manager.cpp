#include "extensions/TPX/ps_font_manager.h"

#include "core/services/atoms.h"
#include "core/services/class_factory.h"
#include "core/strings/str.h"
#include "extensions/TPX/glyph_names.h"
#include "print/postscript/ps_focus_interfaces.h"
#include "print/postscript/ps_ppd_font_key.h"

#include <cstring>
#include <string>

namespace TPX {

int32_t XPSFontManager::sLiving = 0;

void XPSFontManager::TakePrinterFonts(TPPDParser* parser) {
    printerFonts.clear();
    if (!parser) return;
    TPPDRequest* request = parser->CreateRequest();
    request->AddKey(new TPPDFontKey(&printerFonts));
    request->Send();
}

namespace {

TSorvexClassFactoryCreater<XPSFontManager> sPSFontManagerCreater(kPSFontManagerId);

// Bytes that end or delimit a PostScript name.
constexpr char kNameDelimiters[] = "()<>[]{}/\\%";

bool IsPlainName(const std::string& text) {
    if (text.empty()) return false;
    for (unsigned char c : text)
        if (c <= ' ' || c >= 0x80 || std::strchr(kNameDelimiters, c)) return false;
    return true;
}

} // namespace

void XPSFontManager::WritePSName(uint32_t name, int32_t dscForm, Sorvex::IPSFocus* focus) {
    if (!focus) return;
    TGlyphNameRegistry* registry = XPSStandardEncoding::Existing();
    if (!registry || !registry->Atoms()) return;
    std::string text;
    registry->Atoms()->GetName(&text, name);
    if (IsPlainName(text)) {
        if (dscForm == 0) focus->WriteText("/");
        focus->WriteText(text.c_str());
        return;
    }
    focus->WriteString(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), 0);
    if (dscForm == 0) focus->WriteText("cvn");
}

} // namespace TPX
