// Measured values: lengths, positions and angles kept as typed values whose type names the
// measure kind (storage/documents/measure_kind_units.h). Their managers show a value in the unit
// that the value's document (or view) gives its kind, with the unit's abbreviation, and read
// typed text through the document's unit list; an angle is a fraction of a full turn shown in
// degrees. The managers register themselves as the program loads.
#pragma once

#include <cstdint>

class CObject;

// A measured value could not find the units of its object (no document, no view with units).
constexpr int32_t kStatusNoMeasureUnits = static_cast<int32_t>(0x80041018);
// The change of a measured value without an input.
constexpr int32_t kStatusNoMeasureInput = static_cast<int32_t>(0x800B2838);

// Whether `type` is one of the measured types (lengths, positions, the angle).
bool IsMeasuredType(uint32_t type);
