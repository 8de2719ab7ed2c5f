// The wall clock: the current local date and time, and the current UTC time.
// A pinned time replaces the system's, so that tests of "today" run the same on every machine.
#pragma once

#include <cstdint>

// Local time now as seconds since 1970-01-01 00:00 on the local clock (the UTC seconds plus
// the zone's offset, daylight saving included).
int64_t HostLocalSeconds();
// UTC now as seconds since 1970-01-01 00:00 UTC.
int64_t HostUTCSeconds();
// The same with the fraction of the second, for times that fall between whole seconds (timers
// due at an absolute time).
double HostUTCTime();
// Pins both clocks to the given UTC second with the given local offset in seconds; pinned
// false returns to the system clock.
void PinHostClock(bool pinned, int64_t utcSeconds = 0, int32_t localOffset = 0);
