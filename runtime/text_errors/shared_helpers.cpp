#include "runtime/text_errors/shared_helpers.h"

#include "core/numeric/float_helpers.h"
#include "host/input/keyboard_layout.h"
#include "host/messages/message_numbers.h"
#include "runtime/text_errors/text_error_exception.h"

#include <cmath>

uint16_t KeyDownChar(const TEventData& event) {
    if (event.message != kWMKeyDown && event.message != kWMSysKeyDown) return kNoKeyChar;
    // A dead key has the high bit set: read as signed it is negative.
    const auto ch =
        static_cast<int32_t>(HostMapVirtualKey(static_cast<uint32_t>(event.wParam), kMapVKToChar));
    return ch > 0 ? static_cast<uint16_t>(ch) : kNoKeyChar;
}

uint32_t EventTime(const TEventData& event) {
    return event.time;
}

double RoundToDecimals(int decimals, double x) {
    const double y = decimals == 0 ? x : VHTimesPowerOfTen(x, decimals);
    const double r = y >= 0 ? std::floor(y + 0.5) : std::ceil(y - 0.5);
    return decimals == 0 ? r : VHTimesPowerOfTen(r, -decimals);
}

void ThrowTextErrorIf(bool condition, int32_t position) {
    if (condition) ThrowTextError(kStatusTextError, position, position);
}
