// CPictModule: the one module object of the picture component kind. It holds the picture
// settings read from the module's resources and the limits of screen representations made
// from them, and the shared colour maps; contents, views and readers reach it through
// `CPictModule::sPictModule`.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "runtime/hooks/mivo_module.h"

#include <cstdint>

class CCPColorMap;
class CPictReader;

constexpr uint32_t kCPictModuleClassTag = 0x170C042;
// The program's module list constructs the module by this tag.
constexpr uint32_t kPictModuleConstructorTag = 0x170C016;
// The key of the settings resource in the resource dictionary.
constexpr uint32_t kPictSettingsKey = 0x170C017;
constexpr int kPictSettingCount = 9;
// Colour maps are kept per kind and entry count (powers of two 2..2^k).
constexpr int kPictColorMapSlots = 60;

// The picture module's string lists: overview entries, and the states of links and profiles.
constexpr int16_t kPictStrOverview = 6521;
constexpr int16_t kPictStrStates = 6522;
constexpr int16_t kPictStrColorSpaces = 6523;

// The resolution for pixel data without one: the first k × 72 × the screen's points-to-pixel
// factor at which the picture is below six inches each way (aspect 16.16; 0 gives y = -1).
TPoint PictDefaultResolution(int32_t widthPx, int32_t heightPx, int32_t aspect,
                             const TPoint& pointToPixel);

class CPictModule : public CMivoModule {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The default settings; becomes the module-wide module.
    CPictModule();
    ~CPictModule() override;
    CPictModule(const CPictModule&) = delete;
    CPictModule& operator=(const CPictModule&) = delete;

    // Reads the settings resource (missing or unreadable: the defaults stay). 0.
    int32_t Initialize() override;

    // The settings resource's bytes: a 32-bit count, then that many 32-bit values, in the
    // item's byte order (`foreign`: the other one). At most nine are read; a 0 keeps its
    // setting's default; a short resource reads what it holds.
    void LoadSettings(const uint8_t* bytes, int32_t size, bool foreign);
    // Setting 1 to 9.
    int32_t Setting(int number) const { return settings[number - 1]; }

    // The upper limit in pixels of a screen representation of a picture of `size` points at
    // `resolution`: the pixels times setting 1. False, outputs unchanged, for a zero resolution.
    bool GetUpperScreenRepLimit(const TPoint* size, const TPoint* resolution, int16_t* width,
                                int16_t* height) const;
    // Raises each side to at least setting 2.
    void AdaptLowerScreenRepLimit(int16_t* width, int16_t* height) const;
    // PictDefaultResolution with the screen's own factor.
    static void DefaultResolution(int32_t width, int32_t height, int32_t aspect, TPoint* res);

    // The shared colour map of (kind, entries), with a reference for the caller; made and
    // filled on the first request. Null for an entry count that is no power of two from 2 up
    // or beyond the slots.
    CCPColorMap* GetColorMap(int kind, int entries);

    // The reader cache: the last reader a lazy stream linked, held with one access while links
    // use it (counted), so that the next stream over the same picture finds it open.
    void CacheReader(CPictReader* reader);
    // A link lets the reader go; the last one lets the cache go of it.
    void UncacheReader(CPictReader* reader);
    CPictReader* CachedReader() const { return cachedReader; }
    int32_t CachedReaderUses() const { return cachedUses; }

    static CPictModule* sPictModule;

private:
    int32_t settings[kPictSettingCount];
    CCPColorMap* colorMaps[kPictColorMapSlots] = {};
    CPictReader* cachedReader = nullptr; // one access
    int32_t cachedUses = 0;
};
