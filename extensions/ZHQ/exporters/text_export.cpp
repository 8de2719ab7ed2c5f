#include "extensions/ZHQ/exporters/text_export.h"

#include "extensions/ZHQ/exporters/skeleton_page.h"

namespace ZHQ {

TClass CZHQTextExport::sClass(kCZHQTextExportClassTag, kCHTMLTranslatorClassTag, 0,
                              &CZHQTextExport::RegisterClass);

namespace {

CObject* MakeCZHQTextExport(uintptr_t registry) {
    return new CZHQTextExport(reinterpret_cast<CBaseTranslators*>(registry));
}

} // namespace

void CZHQTextExport::RegisterClass() {
    RegisterSkeletonExporter(&sClass, &MakeCZHQTextExport);
}

} // namespace ZHQ
