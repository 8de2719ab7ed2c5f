/*
 * Backs the conversion templates with plain functions, so that the stream header is needed here
 * and not in the templates' header.
 */
#include "extensions/pdfwriter/conversion/method_base.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/templates/constructor_service.h"

#include <cstring>

namespace Pdfwriter {

void SetClassIDValue(TValue* out, const TGUID& classId) {
    if (!out) ThrowError(kStatusMissing);
    out->Set(kTypeMethodClassId, &classId, static_cast<int16_t>(sizeof(TGUID)), false);
}

TPoint PageSizeOf(const TValue* page) {
    if (!page || page->Type() != kTypeFixedRect || !page->payload) return TPoint();
    Fixed r[4];
    // The payload is an address of four Fixed numbers; the first two make the point.
    std::memcpy(r, reinterpret_cast<const void*>(page->payload), sizeof r);
    return TPoint(r[0], r[1]);
}

void ReleaseStream(TStream* stream) {
    if (stream) stream->Release();
}

} // namespace Pdfwriter
