// The drawing group of a Word 97 document (OfficeArt records in the table stream): the picture
// store, the shape-id clusters and each drawing's shapes, with the lookups the text access makes
// (is a shape a picture frame or a text box, which picture does it show) and the opening of a
// picture's bytes as a stream. Records that do not add up are skipped, never trusted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TStream;

namespace Word97 {

constexpr uint16_t kShapeTypePictureFrame = 75;
constexpr uint16_t kShapeTypeTextBox = 202;
constexpr uint16_t kShapeNotFound = 4095;
constexpr uint32_t kShapeIdsPerCluster = 1024;
constexpr size_t kBseBytes = 36;

// Picture types of the store.
constexpr uint8_t kBlipEmf = 2;
constexpr uint8_t kBlipWmf = 3;
constexpr uint8_t kBlipPict = 4;
constexpr uint8_t kBlipJpeg = 5;
constexpr uint8_t kBlipPng = 6;
constexpr uint8_t kBlipDib = 7;
constexpr uint8_t kBlipTiff = 17;

// Data types of opened pictures.
constexpr uint32_t kDataTypeEmf = 0x5A040;
constexpr uint32_t kDataTypeWmf = 0x58840;
constexpr uint32_t kDataTypePict = 0x51840;
constexpr uint32_t kDataTypeJpeg = 0x172D840;
constexpr uint32_t kDataTypePng = 0x5B840;
constexpr uint32_t kDataTypeDib = 0x172C840;
constexpr uint32_t kDataTypeTiff = 0x1717040;

struct TWordShape {
    uint32_t id = 0;
    uint32_t flags = 0;
    uint16_t type = 0;
    uint16_t propertyCount = 0;
    uint16_t pictureIndex = 0;
    uint32_t textBoxId = 0;
};

struct TWordDrawing {
    int32_t id = 0;
    uint32_t shapeCount = 0, lastShapeId = 0;
    TWordShape background;
    std::vector<TWordShape> shapes;
};

struct TWordBlipEntry {
    uint8_t bse[kBseBytes] = {};
    uint16_t instance = 0;
    uint8_t Type() const { return uint8_t(instance); }
    uint32_t Size() const;
    uint32_t Offset() const;
};

class TWordDrawingGroup {
public:
    // Reads the group from its bytes; answers the bytes taken.
    size_t ReadDrawingGroup(const uint8_t* bytes, size_t length);

    bool IsPictureFrame(uint32_t shapeId) const;
    bool IsTextBox(uint32_t shapeId) const;
    uint16_t FindPictureIndex(uint32_t shapeId) const;
    uint32_t FindTextBoxId(uint32_t shapeId) const;
    uint16_t FindShapeType(uint32_t shapeId) const;
    bool GetBlipInfo(uint32_t shapeId, uint32_t* offset, uint32_t* size, uint8_t* type) const;
    // A new stream of the picture's data from the picture's bytes in `word` (the
    // "WordDocument" stream), inflating compressed metafiles; null for types not supported or
    // pictures that do not lie inside `word`.
    static TStream* OpenBlipStream(const uint8_t* word, size_t wordSize, uint32_t offset,
                                   uint32_t size, uint8_t type);

    const std::vector<TWordBlipEntry>& Blips() const { return blips; }
    const std::vector<TWordDrawing>& Drawings() const { return drawings; }
    const std::vector<std::pair<int32_t, uint32_t>>& Clusters() const { return clusters; }
    uint32_t DrawingsSaved() const { return head[3]; }

private:
    struct TCursor;
    void ReadGroupContainer(TCursor& c, size_t end);
    void ReadDrawing(TCursor& c, size_t end);
    static void ReadShape(TCursor& c, size_t end, TWordShape& shape);
    const TWordShape* Find(uint32_t shapeId) const;

    uint32_t head[4] = {};
    std::vector<std::pair<int32_t, uint32_t>> clusters;
    std::vector<TWordBlipEntry> blips;
    std::vector<TWordDrawing> drawings;
};

} // namespace Word97
