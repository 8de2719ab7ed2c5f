#include "ui/measure_units/measure_units.h"

#include "product/mivo_app.h"
#include "storage/documents/measure_kind_units.h"

IVLUnknown* VLAcquireMeasureKind2Unit(CObject* object, const TGUID& id) {
    // The view controllers with rulers would answer first; views have none yet.
    if (auto* app = dynamic_cast<CMivoApp*>(gApplication))
        return app->AcquireMeasureKind2Unit(object, id);
    // Without the product's application (tools, tests): the object's document.
    return AcquireDocumentMeasureKind2Unit(object, id);
}
