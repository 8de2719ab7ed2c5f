// The defaults of the document settings that the calculation and the number formats read: the
// notation of cell references (program-wide), automatic calculation, the iteration count and
// its largest change (a percentage and a double), per document.
#include "components/values/text_to_value.h"
#include "core/collections/default_value.h"
#include "core/kernel/value.h"
#include "runtime/hooks/application_files.h"
#include "storage/documents/mivo_document.h"

namespace {

constexpr uint32_t kDefaultRCNotation = 0x145A0CA;
constexpr uint32_t kDefaultAutoCalculation = 0x145A07A;
constexpr uint32_t kDefaultIterations = 0x145A09A;
constexpr uint32_t kDefaultIterationChange = 0x145A0BA;
constexpr uint32_t kDefaultPrecision = 0x145A0AA;

// 1 % as a 16.16 fraction of 100 %, and the precision that a calculation aims at.
constexpr uintptr_t kOnePercent = 655;
constexpr double kDefaultPrecisionValue = 0.01;

const TDefaultValue sRCNotation(kDefaultRCNotation, kTypeBoolean, 0, 0, &gGlobalDefaults);
const TDefaultValue sAutoCalculation(kDefaultAutoCalculation, kTypeBoolean, 1, 0,
                                     &gDocumentDefaults);
const TDefaultValue sIterations(kDefaultIterations, kTypeInt16, 100, 0, &gDocumentDefaults);
const TDefaultValue sIterationChange(kDefaultIterationChange, kTypePercentage, kOnePercent, 0,
                                     &gDocumentDefaults);
const TDefaultValue sPrecision(kDefaultPrecision, kTypeDouble,
                               reinterpret_cast<uintptr_t>(&kDefaultPrecisionValue),
                               static_cast<int16_t>(sizeof kDefaultPrecisionValue),
                               &gDocumentDefaults);

} // namespace
