#include "extensions/ZHQ/exporters/draw_export.h"

#include "extensions/ZHQ/exporters/skeleton_page.h"

namespace ZHQ {

TClass CZHQDrawExport::sClass(kCZHQDrawExportClassTag, kCHTMLTranslatorClassTag, 0,
                              &CZHQDrawExport::RegisterClass);

namespace {

CObject* MakeCZHQDrawExport(uintptr_t registry) {
    return new CZHQDrawExport(reinterpret_cast<CBaseTranslators*>(registry));
}

} // namespace

void CZHQDrawExport::RegisterClass() {
    RegisterSkeletonExporter(&sClass, &MakeCZHQDrawExport);
}

} // namespace ZHQ
