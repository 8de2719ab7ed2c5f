// Normalisation of the Unicode service: strings through the library's string normaliser,
// streams through its iterating normaliser over a forward iterator on the stream's units.
#include "extensions/ICU/icu_service.h"

#include "core/kernel/temp_ref.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "core/strings/string_access.h"

#include "extensions/ICU/stream_char_iterator.h"

#include <unicode/normlzr.h>
#include <unicode/unorm.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace Sorvex {

TTempStream* XICUService::NormalizeStream(TStream* source, int32_t mode) {
    std::unique_ptr<CUCharStreamForwardIteraror> iterator(new CUCharStreamForwardIteraror(source));
    TempRef<TTempStream> output(new TTempStream());
    icu::Normalizer normalizer(*iterator, static_cast<UNormalizationMode>(mode));
    while (normalizer.getIndex() < normalizer.endIndex()) {
        const UChar32 c = normalizer.next();
        if (c == icu::Normalizer::DONE) break;
        if (c <= 0xFFFF) {
            *output.Get() << static_cast<uint16_t>(c);
        } else {
            *output.Get() << static_cast<uint16_t>(U16_LEAD(c));
            *output.Get() << static_cast<uint16_t>(U16_TRAIL(c));
        }
    }
    return output.Forget();
}

// The library's string normaliser is deprecated but is the one whose behaviour the service
// keeps (the text up to its first zero unit, no options).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

CStr* XICUService::NormalizeString(const CStr* text, int32_t mode) {
    if (!text) ThrowError(kStatusMissing);
    TUStringAccess access(text);
    const UChar* units = reinterpret_cast<const UChar*>(access.Text());
    const int32_t count = std::char_traits<char16_t>::length(access.Text());
    UErrorCode status = U_ZERO_ERROR;
    const auto libraryMode = static_cast<UNormalizationMode>(mode);
    const int32_t n = unorm_normalize(units, count, libraryMode, 0, nullptr, 0, &status);
    if (n <= 0 || status != U_BUFFER_OVERFLOW_ERROR)
        return CStr::Create(nullptr, 0, kStrEncodingUTF16);
    std::vector<UChar> result(static_cast<size_t>(n) + 1);
    status = U_ZERO_ERROR;
    const int32_t written =
        unorm_normalize(units, count, libraryMode, 0, result.data(), n + 1, &status);
    if (U_FAILURE(status)) ThrowError(kStatusBadParameter);
    return CStr::Create(result.data(), written * 2, kStrEncodingUTF16);
}

#pragma GCC diagnostic pop

} // namespace Sorvex
