// CWinBmpTranslator: imports Windows bitmaps (BMP files, and device-independent bitmaps that a
// transfer or an imported document brings). It keeps no BMP data: the bitmap is converted into
// a TIFF in a temporary stream, which a TIFF reader then imports, so that the picture stores and
// reads a TIFF.
//
// Its limits: the information header of 40 bytes (with three masks for bit fields), sides of at
// most kBmpLargestSide pixels, rows stored bottom row first; run-length data are held whole in
// memory, read at most to the end of the source.
#pragma once

#include "extensions/Picture/conversion/pict_export.h"
#include "transfer/translator_registry/translator_registry.h"

#include <cstdint>
#include <vector>

class CTIFFWriter;
class CTransfer;
class TFileSpec;
class TMessage;
class TStream;
class TToken;
class TValue;

constexpr uint32_t kCWinBmpTranslatorClassTag = 0x172B842;
// The value type of device-independent bitmap data in a transfer.
constexpr uint32_t kDataTypeDIB = 0x172C840;

// Failures.
constexpr int32_t kStatusBmpDamaged = static_cast<int32_t>(0x8172B818);
constexpr int32_t kStatusBmpBadDepth = static_cast<int32_t>(0x8172B828);
constexpr int32_t kStatusBmpNotBMP = static_cast<int32_t>(0x8172B8B8);
constexpr int32_t kStatusBmpBadHeader = static_cast<int32_t>(0x8172B958);
// The largest side the picture's TIFF may have.
constexpr int32_t kBmpLargestSide = 0x7FFF;

class VL_PICT_EXPORT CWinBmpTranslator : public CTranslator {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CWinBmpTranslator(CBaseTranslators* registry = nullptr);
    ~CWinBmpTranslator() override;

    // Imports the file (flag 0x4000) or the transfer's bitmap (flag 0x2000) into the target;
    // answers 0.
    int32_t Translate(TMessage* message, uint16_t flags, int16_t mode, TFileSpec* file,
                      CTransfer* transfer, TToken* target, uint32_t targetClass, TValue* result);
    // The translate message as the registry sends it.
    int32_t TranslateMessage(TMessage* message);

    // Writes the TIFF of the bitmap in `source` through the writer: with `fileHeader` the data
    // begin with the 14-byte file header, else with the information header.
    static void ConvertToTIFF(TStream* source, bool fileHeader, CTIFFWriter* writer);

    // One line of run-length data from `at` (advanced) into `line`, at most `limit` bytes:
    // the bytes produced, -1 for a delta escape, -2 for a run past the limit, -3 for a line
    // that ends nowhere. The end of the bitmap leaves `at` past the data, from where every
    // further line is empty.
    static int32_t DecodeRLELine(const std::vector<uint8_t>& data, size_t* at, bool rle4,
                                 uint8_t* line, int32_t limit);

private:
    void ImportBitmap(TMessage* message, uint16_t flags, int16_t mode, TFileSpec* file,
                      TToken* target, uint32_t targetClass, TValue* result, TStream* source,
                      bool fileHeader);
};
