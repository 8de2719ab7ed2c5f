#include "extensions/ZHQ/exporters/pict_export.h"

#include "extensions/ZHQ/exporters/skeleton_page.h"

namespace ZHQ {

TClass CZHQPictExport::sClass(kCZHQPictExportClassTag, kCHTMLTranslatorClassTag, 0,
                              &CZHQPictExport::RegisterClass);

namespace {

CObject* MakeCZHQPictExport(uintptr_t registry) {
    return new CZHQPictExport(reinterpret_cast<CBaseTranslators*>(registry));
}

} // namespace

void CZHQPictExport::RegisterClass() {
    RegisterSkeletonExporter(&sClass, &MakeCZHQPictExport);
}

} // namespace ZHQ
