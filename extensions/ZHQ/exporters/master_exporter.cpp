#include "extensions/ZHQ/exporters/master_exporter.h"

#include "extensions/ZHQ/exporters/skeleton_page.h"

namespace ZHQ {

TClass CZHQMasterExporter::sClass(kCZHQMasterExporterClassTag, kCHTMLTranslatorClassTag, 0,
                                  &CZHQMasterExporter::RegisterClass);

namespace {

CObject* MakeCZHQMasterExporter(uintptr_t registry) {
    return new CZHQMasterExporter(reinterpret_cast<CBaseTranslators*>(registry));
}

} // namespace

void CZHQMasterExporter::RegisterClass() {
    RegisterSkeletonExporter(&sClass, &MakeCZHQMasterExporter);
}

} // namespace ZHQ
