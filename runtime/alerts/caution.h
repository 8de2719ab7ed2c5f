// Cautions: short warnings and yes/no questions kept in 'Caut' resources, one resource per
// string-list number, entry n found by skipping n - 1 entries by their sizes. TCaution reads one
// entry; CApplication::CautionUser shows it.
#pragma once

#include "core/kernel/resource_spec.h"
#include "core/strings/str.h"

#include <cstdint>

class CDomain;

constexpr uint32_t kResTypeCaution = ResType("Caut");
// Entry flags.
constexpr uint16_t kCautionSecondIsDefault = 0x02; // property 0x19181A true on the second button
constexpr uint16_t kCautionSilent = 0x08;          // never shown
constexpr uint16_t kCautionNoBeep = 0x10;
constexpr uint16_t kCautionLargeWindow = 0x20; // template 0x67137 instead of 0x67077
// An entry's fixed part: its size (itself included), flags and the texts' encoding.
constexpr int32_t kCautionEntryHeader = 6;
// A size or count that does not fit the resource.
constexpr int32_t kStatusDamagedCaution = static_cast<int32_t>(0x800CC038);

class TCaution {
public:
    // Entry n (1-based) of the bytes of a 'Caut' resource: false when n is below 1 or beyond the
    // count. An entry whose size runs past the resource or is smaller than its fixed part, and
    // texts that run past their entry, throw kStatusDamagedCaution.
    bool Read(const uint8_t* bytes, int32_t size, int32_t n);
    // Entry n of the 'Caut' resource `list` of the domain (the program's when null); false
    // when there is no such resource or entry.
    bool Load(int16_t list, int32_t n, CDomain* domain);

    uint16_t Flags() const { return flags; }
    const CStr& Text() const { return text; }
    const CStr& FirstButton() const { return firstButton; }
    const CStr& SecondButton() const { return secondButton; }

private:
    uint16_t flags = 0;
    CStr text;
    CStr firstButton;
    CStr secondButton;
};
