// CEPSFReader: the reader of EPS pictures, kept as they are (with or without a binary preview
// header). The structuring comments of the PostScript section give the picture's size (its
// bounding box, also when deferred to the trailer), the fonts it needs and supplies and its
// custom colours. The PDF and PostScript service renders the picture through Ghostscript into a
// bitmap, once per reader, which draws it; a picture of a machine without the tools fails with
// the service's error.
#pragma once

#include "extensions/Picture/readers/service_bitmap_reader.h"

#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class TPSScanner;
struct TCubics;
class TStream;
struct TEPSPreviewHeader;
namespace Sorvex {
class IBitmap;
class IPSFocus;
} // namespace Sorvex

constexpr uint32_t kCEPSFReaderClassTag = 0x1720842;
// The resolution EPS pictures are rendered at for the screen: twice 72 dots per inch.
constexpr float kEPSRenderScale = 2.0f;

class VL_PICT_EXPORT CEPSFReader : public CServiceBitmapReader {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CEPSFReader(CBaseTranslators* registry = nullptr);
    ~CEPSFReader() override;

    uint32_t ScreenRepFlavourType() override;
    bool HasTransparency() override { return true; }
    // The picture's description with the bounding box as its size, and its custom colours.
    void GetInfo(CPictContents* contents, TPictInfoICBase* info) override;
    // The names of the fonts the picture needs and supplies (kPropEPSFontNames).
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    void Dispose() override;
    // The picture's data as it is stored, printed and rasterised: a bounding box deferred to the
    // trailer shown in the header, and a header line without EPSF part given one.
    TStream* CreateStream() override;
    // A Photoshop block's clip path becomes the picture's clip path.
    void ImportRest(CPictContents* contents) override;
    TCubics* ReadClipPath() override;
    // Its own PostScript answers the PostScript skill.
    bool CheckSkills(uint16_t skills, CPictContents* contents) override;
    // On a PostScript focus the picture's own PostScript is placed into the output.
    bool Draw(IFocus* focus, TDirectColor* colour, const TRect& frame, const TRect* crop,
              uint32_t options, CPictView* view, CPictContents* contents) override;
    bool DrawPostScript(IFocus* focus, Sorvex::IPSFocus* writer, const TRect& frame,
                        CPictContents* contents);

    // The PostScript section of `stream`: a sub-stream after a binary preview header (whose
    // fields go to `header`, all zero without one), else the stream itself; one reference.
    static TStream* AcquirePSStream(TStream* stream, TEPSPreviewHeader* header);
    // A scanner over the PostScript section of `stream` that has read the header line; no
    // PostScript header throws kStatusEPSNoHeader. The caller deletes it.
    static TPSScanner* AcquirePSScanner(TStream* stream);
    // The stream repaired for PostScript tools (see CreateStream), with one reference; the
    // reference to `stream` passes to it. A stream with a binary header is kept as it is.
    static TStream* AcquireRepairedStream(TStream* stream);
    // The bounding box of the PostScript in `stream` (lower-left x, y, upper-right x, y);
    // none throws kStatusEPSNoBoundingBox.
    static void ReadBoundingBox(TStream* stream, Fixed box[4]);
    // The bounding box's width and height in 16.16 points, read once.
    Fixed BoundingWidth();
    Fixed BoundingHeight();

protected:
    Sorvex::IBitmap* MakeBitmap(Sorvex::IBitmapService* service, TStream* data,
                                const Sorvex::TBitmapCrop* crop, bool matched) override;
    void DescribeFormat(Sorvex::IBitmap* bitmap, int16_t* colorSpace, TPixelType* type) override;

private:
    void ReadBoundingBoxOnce();

    Sorvex::IBitmap* rendered = nullptr; // one reference, made on first need
    // Negative while not read.
    Fixed boxWidth = kBoxNotRead;
    Fixed boxHeight = kBoxNotRead;
    static constexpr Fixed kBoxNotRead = Fixed(int32_t(0xFFFF0000));
};

// The reader property that lists the fonts of the picture.
constexpr uint32_t kPropEPSFontNames = 0x0170CB6A;
// Strings of list 6501 that mark a font the picture supplies, whole or as a subset.
constexpr int32_t kStrFontSupplied = 16;
constexpr int32_t kStrFontSubsetSupplied = 41;
