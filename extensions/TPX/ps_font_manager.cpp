#include "extensions/TPX/ps_font_manager.h"

#include "core/services/class_factory.h"
#include "core/strings/str.h"
#include "print/postscript/ps_ppd_font_key.h"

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

} // namespace

} // namespace TPX
