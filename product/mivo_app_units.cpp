/*
 * Finds the unit for a measure kind: the document lookup goes first, then the home document, else
 * null.
 */
#include "product/mivo_app.h"
#include "storage/documents/measure_kind_units.h"
#include "storage/documents/mivo_document.h"

IVLUnknown* CMivoApp::AcquireMeasureKind2Unit(CObject* object, const TGUID& id) {
    if (IVLUnknown* found = AcquireDocumentMeasureKind2Unit(object, id)) return found;
    return homeDocument ? homeDocument->AcquireInterface(id) : nullptr;
}
