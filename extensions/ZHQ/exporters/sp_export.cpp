#include "extensions/ZHQ/exporters/sp_export.h"

#include "extensions/ZHQ/exporters/skeleton_page.h"

namespace ZHQ {

TClass CZHQSpExport::sClass(kCZHQSpExportClassTag, kCHTMLTranslatorClassTag, 0,
                            &CZHQSpExport::RegisterClass);

namespace {

CObject* MakeCZHQSpExport(uintptr_t registry) {
    return new CZHQSpExport(reinterpret_cast<CBaseTranslators*>(registry));
}

} // namespace

void CZHQSpExport::RegisterClass() {
    RegisterSkeletonExporter(&sClass, &MakeCZHQSpExport);
}

} // namespace ZHQ
