#include "extensions/TPX/ps_font_manager.h"

#include "core/services/class_factory.h"

namespace TPX {

int32_t XPSFontManager::sLiving = 0;

namespace {

TSorvexClassFactoryCreater<XPSFontManager> sPSFontManagerCreater(kPSFontManagerId);

} // namespace

} // namespace TPX
