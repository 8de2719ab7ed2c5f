/*
 * Wraps the caller's bytes in a stream and hands it to the Unicode service to decode; a count of
 * zero or less gives an empty stream.
 */
#include "core/strings/unicode_conversion.h"

#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"

CStr* DecodeBytes(Sorvex::IUnicodeConversion* service, const void* bytes, int32_t count,
                  const CStr* encodingName) {
    if (!service) ThrowError(kStatusMissing);
    static const uint8_t kNothing = 0;
    TempRef<TPtrStream> stream(
        new TPtrStream(bytes && count > 0 ? bytes : &kNothing, count > 0 ? count : 0));
    return service->StreamToString(stream.Get(), encodingName);
}
