// The program's one profile finder: it finds ICC profiles and builds and caches the colour worlds
// that convert colours between them. Until colour management is built it answers no colour world,
// and the colour operations then behave as a program without colour management.
#pragma once

#include "core/kernel/object.h"

#include <cstdint>

class TValue;
struct TSetColor;

constexpr uint32_t kCProfileFinderClassTag = 0x230842;
constexpr uint32_t kCColorWorldClassTag = 0x230042;

// Profile references by built-in profile number (a 16-bit value of this type).
constexpr uint32_t kTypeBuiltInProfile = 0x234800;
constexpr int16_t kProfileDefaultLab = 4;
constexpr int16_t kProfileDefaultCMYK = 6;
// The rendering intent the colour conversions of the drawing values use.
constexpr int32_t kIntentColorConversion = 3;

// A transformation from a source profile to a destination profile with a rendering intent.
class CColorWorld : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Converts the entries in place; answers the colour-management module's result code.
    virtual int32_t MatchColors(TSetColor* colours, int32_t count) = 0;
};

class CProfileFinder : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // The colour world for the pair and intent with one reference for the caller, or null when
    // none can be made.
    CColorWorld* AcquireColorWorld(const TValue* source, const TValue* destination, int32_t intent);
    // The four-character data colour space of the profile ('RGB ', 'CMYK', ...), or 0 when it
    // cannot be told.
    uint32_t GetDataColorSpace(const TValue* profile);
};

// The program's profile finder, made on first use, with a reference for the caller.
CProfileFinder* AcquireProfileFinder();
