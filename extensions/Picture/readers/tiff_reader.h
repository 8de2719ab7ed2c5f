// CCPTIFFReader: the picture reader of TIFF files. It reads the header and the first image
// directory, evaluates the directory into its record of the image (basic at level 1; at level 2
// with the checks of what can be decoded and with repairs of inconsistent entries in the
// directory it holds), and answers the reader framework: size, resolution, colour space, colour
// map, embedded ICC profile, clip path, notes. Its rows come decoded from the strips or tiles;
// it is drawn from its own bitmap (tiff_bitmap.h), whose rows are converted to 8-bit samples
// band by band as they are read.
#pragma once

#include "extensions/Picture/readers/bitmap_reader.h"
#include "extensions/Picture/readers/tiff_unpacker.h"

#include <cstdint>
#include <vector>

class CTIFFDirectory;

constexpr uint32_t kCCPTIFFReaderClassTag = 0x1721042;

// Failures of the reader.
constexpr int32_t kStatusTIFFBadPhotometric = static_cast<int32_t>(0x81721028);
constexpr int32_t kStatusTIFFBadLength = static_cast<int32_t>(0x81721088);
constexpr int32_t kStatusTIFFBadWidth = static_cast<int32_t>(0x81721098);
constexpr int32_t kStatusTIFFNoOffsets = static_cast<int32_t>(0x817210A8);
constexpr int32_t kStatusTIFFBadBitsCount = static_cast<int32_t>(0x817210C8);
constexpr int32_t kStatusTIFFBadInks = static_cast<int32_t>(0x81721118);
constexpr int32_t kStatusTIFFBadBits = static_cast<int32_t>(0x81721138);
constexpr int32_t kStatusTIFFBadFillOrder = static_cast<int32_t>(0x81721148);
constexpr int32_t kStatusTIFFBadTiles = static_cast<int32_t>(0x81721158);
constexpr int32_t kStatusTIFFUnsupportedPhotometric = static_cast<int32_t>(0x81721168);
constexpr int32_t kStatusTIFFBadPredictor = static_cast<int32_t>(0x81721178);

// Notes of the reader's notes word.
constexpr uint16_t kTIFFNoteRepaired = 0x08;
constexpr uint16_t kTIFFNoteUnused = 0x10;
constexpr uint16_t kTIFFNotePartly = 0x20;
constexpr uint16_t kTIFFNoteNotPlain = 0x40;
constexpr uint16_t kTIFFNoteOrientation = 0x80;

// Alpha kinds.
constexpr uint8_t kTIFFNoAlpha = 0;
constexpr uint8_t kTIFFStraightAlpha = 1;
constexpr uint8_t kTIFFAssociatedAlpha = 2;

class VL_PICT_EXPORT CCPTIFFReader : public CBitmapReader {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CCPTIFFReader(CBaseTranslators* registry = nullptr);
    ~CCPTIFFReader() override;

    void ReadHeader(int level) override;
    TStream* CreateStream() override;
    void GetInfo(CPictContents* contents, TPictInfoICBase* info) override;
    uint16_t GetInfoFlags() override;
    TStream* AcquireEmbeddedProfile() override;
    uint32_t ScreenRepFlavourType() override;
    bool HasTransparency() override;
    void ImportRest(CPictContents* contents) override;

    void SetUpDynInfo(TTIFFDynBitmapInfo2*) override {}
    TStream* SetupUnpacker() override;
    CCPColorMap* GetColorMap() override;
    // The decoded rows for PostScript: extra samples dropped; bilevel rows with black as 1
    // (an image mask), indexed rows as RGB, colour brought to 8 bits, grey as 0 black.
    TConvProcess* CreateConvProcessForPS(IFocus* focus, TDirectColor* colour, uint32_t options,
                                         int16_t plate, const TRect* crop,
                                         CPictContents* contents) override;
    Sorvex::IBitmap* AcquirePictBitmap(CPictContents* contents, const TRect* crop, bool matched,
                                       bool invert) override;
    bool IsColorMatched() override;

    // 1 for photometric 0, 1 and 4; 3 for 2, 3, 6 and 8; 4 for 5; else 0.
    int32_t RequiredColorChannels();
    // The picture's resolution in 16.16 dots per inch: the file's own, else the module's
    // default for its pixel size.
    TPoint PictureResolution();
    // What the evaluation found.
    uint16_t Photometric() const { return photometric; }
    uint16_t SamplesPerPixel() const { return samplesPerPixel; }
    uint16_t ExtraSamples() const { return extraCount; }
    uint16_t BitsPerSample() const { return bitsPerSample[0]; }
    uint8_t AlphaKind() const { return alphaKind; }
    const CTIFFDirectory* Directory() const { return directory; }
    // Installs a hook called each time a reader evaluates a directory's entries, so a test may
    // see that the work is not done twice (null removes it); answers the one it replaces.
    using TEvaluationHook = void (*)();
    static TEvaluationHook SetEvaluationHook(TEvaluationHook hook);
    // Where the pixel data lie, after level 2.
    const TTIFFLayout& Layout() const { return layout; }
    // Pixels `first` to `first + count` of a decoded row as 8-bit gray ("g", "ga") or RGB
    // ("rgb", "rgba"; gray repeated in each) samples into `out`, `outChannels` bytes a pixel; the
    // alpha sample is written only when `withAlpha` (then the last byte of each pixel).
    void ConvertRow(const uint8_t* row, uint8_t* out, int32_t outChannels, bool withAlpha,
                    int32_t first, int32_t count) const;

protected:
    void Dispose() override;
    TCubics* ReadClipPath() override;

private:
    void ResetRecord();
    void ReadDict();
    void EvaluateIFDEntries(bool full);
    void EvaluateSamples(bool full);
    void EvaluateData(bool full);
    void CheckPictureDataReadability();
    void ReadColorMapData();
    uint32_t Sample(const uint8_t* row, int64_t index) const;

    CTIFFDirectory* directory = nullptr;
    uint16_t bitsPerSample[4] = {1, 0, 0, 0};
    uint16_t samplesPerPixel = 1;
    uint16_t extraCount = 0;
    uint16_t extraBits = 0;
    int16_t planar = 1;
    int16_t predictor = 1;
    uint16_t photometric = 0;
    uint16_t colorChannels = 1;
    int32_t rowsPerStrip = 0x7FFF;
    CCPColorMap* colorMap = nullptr;
    uint8_t alphaKind = kTIFFNoAlpha;
    TTIFFLayout layout;
};
