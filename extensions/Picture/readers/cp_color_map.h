// CCPColorMap: the colour table of an indexed or grey picture: entries of red, green and blue,
// set up from a given set, from the module's standard tables or as a grey ramp, expanded to a
// bit depth, handed out inverted or tinted, and offered as the back end's colour table
// (`Sorvex::ICLUT`) of the same object. The picture module shares one map per kind and count.
#pragma once

#include "core/kernel/object.h"
#include "graphics/shapes/bitmap_interface.h"
#include "graphics/values/colour.h"
#include "graphics/values/colour_set.h"

#include <cstdint>

constexpr uint32_t kCCPColorMapClassTag = 0x1716042;

// Set-up types: grey ramps (1 black to white, 4 white to black; 0 as 1), the standard grey (2)
// and colour (3) tables, a given colour set (5, 6).
constexpr int kColorMapRamp = 0;
constexpr int kColorMapGreyUp = 1;
constexpr int kColorMapStandardGrey = 2;
constexpr int kColorMapStandardColor = 3;
constexpr int kColorMapGreyDown = 4;
constexpr int kColorMapGivenSet = 5;
constexpr int kColorMapGivenSetToo = 6;

// The resources of the standard tables, and the bytes before their entries.
constexpr uint32_t kResTypeColorTable = 0x636C7574; // 'clut'
constexpr int32_t kColorTableHeaderBytes = 8;
constexpr int32_t kColorTableEntryBytes = 8;
// The largest map (a colour set counts its entries in 16 bits).
constexpr int32_t kColorMapMaxEntries = 32767;
// The failure of an entry query without a buffer.
constexpr int32_t kStatusColorMapNoBuffer = static_cast<int32_t>(0x80041018);

class CCPColorMap : public CObject, public Sorvex::ICLUT {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A map of `entries` black entries (clamped to 0..kColorMapMaxEntries).
    explicit CCPColorMap(int32_t entries);
    ~CCPColorMap() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }

    // Copies the source of `type` (5 and 6: `set`; 2 and 3: the standard table) to the start
    // and makes the rest a grey ramp; answers the entries taken from the source.
    int32_t SetUp(int type, const RColorSet* set = nullptr);
    // Fills `out` from the standard table of `type` and `count` (type 2 by `count`, type 3 by
    // the map's own count); leaves it alone when there is no such table.
    void StandardTable(int type, int32_t count, RColorSet* out) const;
    // A new map of 2^depth entries whose entries repeat this map's block by block; null when
    // this map already has as many.
    CCPColorMap* MapForDepth(int depth) const;
    // Whether the entries equal the standard colour table of the same size (over the shorter).
    bool IsStandard() const;
    // The entries as a new block (free with Free) in the colour space asked for (0 any, RGB,
    // or grey: the grey level in each entry's first component); null without entries.
    // Other spaces throw CNotSupportedException.
    TSetColor* GetEntries(int32_t* count, uint32_t* colorSpace) const;
    // The inverted and/or tinted set (the last one reused while the arguments stay the same).
    void GetDerivedSet(RColorSet* out, const TColor* tint, bool invert);

    const RColorSet& Colors() const { return colors; }
    const TSetColor& At(int32_t index) const { return colors.Record()->colors[index]; }

    // ICLUT
    int32_t Count() override { return colors.ColorEntries(); }
    int32_t ColorKind() override { return Sorvex::kBitmapRGB; }
    int32_t AlphaCount() override { return 0; }
    int32_t ChannelCount() override { return 3; }
    // Three floats per entry, 0 to 1; a null `out` throws 0x80041018.
    int32_t GetEntries(int32_t first, int32_t count, float* out) override;

private:
    RColorSet colors;
    RColorSet derived;
    TColor* tint = nullptr;
    uint8_t inverted = 0;
};
