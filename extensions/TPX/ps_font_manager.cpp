#include "extensions/TPX/ps_font_manager.h"

#include "core/services/class_factory.h"
#include "core/strings/str.h"
#include "print/ppd/ppd_parser.h"

namespace TPX {

int32_t XPSFontManager::sLiving = 0;

// A printer lists a few hundred fonts at most; more are not kept.
constexpr size_t kMostPrinterFonts = 4096;

void XPSFontManager::TakePrinterFonts(TPPDParser* parser) {
    printerFonts.clear();
    if (!parser) return;
    for (const TPPDObject* key = parser->FindKey("Font");
         key && printerFonts.size() < kMostPrinterFonts; key = key->Next()) {
        if (!key->Name() || *key->Name() != "Font") continue;
        CStr option;
        if (static_cast<const TPPDKey*>(key)->GetOption(&option))
            printerFonts.push_back(option.ToUTF8());
    }
}

namespace {

TSorvexClassFactoryCreater<XPSFontManager> sPSFontManagerCreater(kPSFontManagerId);

} // namespace

} // namespace TPX
