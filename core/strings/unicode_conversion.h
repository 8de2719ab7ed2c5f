// The conversion interface of the Unicode service (an extension module over ICU): decoding of
// bytes in a named encoding, and case mapping and composition of UTF-16 units in place.
//
// Until the service registry and the extension manager exist, the module registers a creator
// of its service here when it loads, and AcquireUnicodeConversion loads the module from the
// program's Extensions folder on first use; the service registry replaces both.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/interfaces.h"
#include "core/kernel/temp_ref.h"

#include <cstdint>

class CStr;

// {F5170C79-EF5B-11D7-BC7A-003065B4F908}: the Unicode service.
inline constexpr TGUID kUnicodeServiceId = {
    0xF5170C79, 0xEF5B, 0x11D7, {0xBC, 0x7A, 0x00, 0x30, 0x65, 0xB4, 0xF9, 0x08}};
// {50383FDC-1B39-11D8-8869-003065B4F908}
inline constexpr TGUID IID_IUnicodeConversion = {
    0x50383FDC, 0x1B39, 0x11D8, {0x88, 0x69, 0x00, 0x30, 0x65, 0xB4, 0xF9, 0x08}};

constexpr int32_t kStatusNoConverter = kStatusBadParameter;
// Title case: lower-case the rest of each word.
constexpr int32_t kTitleLowerRest = 1;

class IUnicodeConversion : public IVLUnknown {
public:
    // Decodes `count` bytes in the named encoding ("UTF-8") into a new UTF-16 string with one
    // reference for the caller; an encoding that names no converter throws 0x8003B018.
    virtual CStr* BytesToText(const uint8_t* bytes, int32_t count, const CStr* encodingName) = 0;
    // Case mappings of a run of units, in place: the run keeps its length (a character whose
    // full mapping would change the length takes its one-to-one mapping).
    virtual void UpperCase(char16_t* units, int32_t count) = 0;
    virtual void LowerCase(char16_t* units, int32_t count) = 0;
    virtual void TitleCase(char16_t* units, int32_t count, int32_t option) = 0;
    // Canonical composition (NFC) of `count` units in place in a buffer of `room` units;
    // answers the new count, or `count` with the text unchanged when the result does not fit.
    virtual int32_t Compose(char16_t* units, int32_t count, int32_t room) = 0;

protected:
    ~IUnicodeConversion() = default;
};

using TUnicodeConversionCreator = IUnicodeConversion* (*)();

// The service with one reference for the caller, or null when the module cannot be had.
IUnicodeConversion* AcquireUnicodeConversion();
// Called by the module while it loads; null withdraws the creator when it unloads.
void RegisterUnicodeConversionCreator(TUnicodeConversionCreator creator);
