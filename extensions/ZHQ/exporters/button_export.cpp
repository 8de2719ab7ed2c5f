#include "extensions/ZHQ/exporters/button_export.h"

#include "extensions/ZHQ/exporters/skeleton_page.h"

namespace ZHQ {

TClass CZHQButtonExport::sClass(kCZHQButtonExportClassTag, kCHTMLTranslatorClassTag, 0,
                                &CZHQButtonExport::RegisterClass);

namespace {

CObject* MakeCZHQButtonExport(uintptr_t registry) {
    return new CZHQButtonExport(reinterpret_cast<CBaseTranslators*>(registry));
}

} // namespace

void CZHQButtonExport::RegisterClass() {
    RegisterSkeletonExporter(&sClass, &MakeCZHQButtonExport);
}

} // namespace ZHQ
