#include "extensions/ZHQ/exporters/pages_export.h"

#include "extensions/ZHQ/exporters/skeleton_page.h"

namespace ZHQ {

TClass CZHQPagesExport::sClass(kCZHQPagesExportClassTag, kCHTMLTranslatorClassTag, 0,
                               &CZHQPagesExport::RegisterClass);

namespace {

CObject* MakeCZHQPagesExport(uintptr_t registry) {
    return new CZHQPagesExport(reinterpret_cast<CBaseTranslators*>(registry));
}

} // namespace

void CZHQPagesExport::RegisterClass() {
    RegisterSkeletonExporter(&sClass, &MakeCZHQPagesExport);
}

} // namespace ZHQ
