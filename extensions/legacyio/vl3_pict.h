// CVL3Pict: the reader of the picture containers of a version-3 document. Each picture
// container becomes a picture component: a QuickDraw picture or an EPS file goes to the picture
// module as the bytes of its picture file, from the container's own data or from the document's
// picture list; a MacPaint bitmap or a pixel map goes as a TIFF picture of its pixels. Its item
// id names the pictures' document-wide record.
#pragma once

#include "extensions/legacyio/vl3_bitmap.h"
#include "core/numeric/fixed_geometry.h"
#include "extensions/legacyio/vl3_unit.h"

#include <cstdint>
#include <vector>

constexpr uint32_t kCVL3PictClassTag = 0x1A48042;

// Picture kinds of the header's kind byte.
constexpr uint8_t kVL3PictMacPaint = 1;
constexpr uint8_t kVL3PictQuickDraw = 2;
constexpr uint8_t kVL3PictEPS = 6;
constexpr uint8_t kVL3PictPixelMap = 7;
// The header sizes of the layouts, and the pixel map header of kind 7.
constexpr int32_t kVL3PictHeaderSmall = 78;
constexpr int32_t kVL3PictHeaderEmbedded = 90;
constexpr int32_t kVL3PictHeaderAdjusted = 104;
constexpr int32_t kVL3PixelMapHeaderSize = 80;
// The picture format type ids by kind.
constexpr uint32_t kVL3PictTypeMacPaint = 0x1716840;
constexpr uint32_t kVL3PictTypePICT = 0x51840;
constexpr uint32_t kVL3PictTypeEPS = 0x1718040;
constexpr uint32_t kVL3PictTypeTIFF = 0x1717040;

// A picture container's header, in host order, with the fields the import reads.
struct TVL3PictHeader {
    int32_t size = 0;     // 78, 90 or 104
    bool current = false; // the current layout (the older one has no kind)
    int32_t flags = 0;
    int16_t crop[4] = {};  // top, left, bottom, right in points
    int32_t frame[4] = {}; // top, left, bottom, right, 16.16 points
    int32_t height = 0, width = 0;
    int32_t resolution[2] = {}; // vertical, horizontal, 16.16 dots per inch
    int16_t fileLink = 0;
    int16_t color = 0;
    int16_t listElement = 0; // above 0: the picture lies in the picture list; -1: never
    uint8_t kind = 0;
    bool oneBit = false;
    int32_t embeddedLength = 0;
};

// Reads a picture header from `length` bytes; false when the bytes are too few or the header
// size is none of the three.
bool ReadVL3PictHeader(const uint8_t* bytes, int32_t length, TVL3PictHeader* out);
// The crop rectangle of a pixel map in 16.16 points: the header's, top and bottom scaled by 72
// over the vertical resolution and left and right by 72 over the horizontal one (when that is
// above 0 and not 72 dots per inch).
TRect VL3PictCrop(const TVL3PictHeader& header);
// The picture format type id of a kind, 0 for a kind outside 1 to 7.
uint32_t VL3PictFormatType(uint8_t kind);

class CVL3Pict : public CVL3Unit {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // The pictures' document-wide record is read from the item.
    CVL3Pict(CVL3Translator* translator, int32_t itemId, const TToken* document, int16_t version);

    const int32_t* Read(TStream* stream, int32_t length, const TVL3SlotRecord& slot,
                        int32_t slotNumber) override;
    void Build(bool newPhase) override;
    void Finish() override;

    const TVL3PictHeader& Header() const { return header; }

private:
    // The bytes of the picture file: the picture list's element, else the container's own
    // data; empty when there are none.
    std::vector<uint8_t> PictureBytes();
    // A TIFF stream of the container's bitmap or pixel map (the caller's), or null for a pixel
    // map of a kind not converted.
    TStream* BitmapStream();
    // Sets the made picture's placement in its frame.
    void Place();

    TStream* stream = nullptr; // the translator's, while a container is read
    TVL3PictHeader header;
    TVL3PixelMap pixelMap;
    // The module's colour table of indexed pixel maps, read on first need.
    std::vector<TVL3Rgb> palette;
    bool paletteRead = false;
    int32_t pictureList = 0;  // item id of the document's picture list
    int32_t dataPosition = 0; // 0: the container has no picture data of its own
    int32_t dataLength = 0;
    bool hasData = false;
    bool scaling = false; // the slot's scaling flag
};
