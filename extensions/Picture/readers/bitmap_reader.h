// CBitmapReader: the base of the readers whose picture is a plain bitmap (JPEG, PNG, TIFF). It
// keeps the image's geometry and pixel format as the reader's header gives them, makes the
// conversion process for the image, writes TIFF representations through such a process, and
// chooses how the picture is drawn. A derived reader reads its header, makes the stream of its
// decoded rows, answers its colour map and makes the processes for dynamic drawing and
// PostScript.
#pragma once

#include "core/kernel/storage_item.h"
#include "extensions/Picture/conversion/pict_export.h"
#include "extensions/Picture/readers/pict_reader.h"
#include "extensions/Picture/readers/pixel_type.h"

#include <cstdint>

class CCPColorMap;
struct TColorMatchBitmapInfo;
class TConvProcess;
struct TTIFFDynBitmapInfo2;
namespace Sorvex {
class IBitmap;
class IPSFocus;
} // namespace Sorvex

// The file type of TIFF data, which a TIFF representation answers.
constexpr uint32_t kFileTypeTIFF = 0x01717040;
// Read levels of the header.
constexpr uint8_t kBitmapReadNothing = 0;
constexpr uint8_t kBitmapReadHeader = 1;
constexpr uint8_t kBitmapReadEvaluated = 2;
// Compression before the header is read: none.
constexpr int16_t kBitmapNoCompression = 1;
// Bit 1 of the option word: the image's colours are already matched.
constexpr uint16_t kBitmapOptionMatched = 0x0002;
// Drawing options, as printing sets them and the readers read them: the samples are inverted
// (a colourised picture's); grey output; PostScript image data as hexadecimal text.
constexpr uint32_t kDrawInvertedSamples = 0x02000000;
constexpr uint32_t kDrawGreyOutput = 0x08000000;
constexpr uint32_t kBitmapPSHexData = 0x10000000;
// The storage names of a TIFF representation.
constexpr const char* kTIFFRepProperty = "Varnholtia:ScreenRep";
constexpr const char* kTIFFRepType = "Apple:OSType:Scrap:TIFF";
// The urgency with which the representation's item stream grows.
constexpr int16_t kTIFFRepUrgency = 2;

class VL_PICT_EXPORT CBitmapReader : public CPictReader {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CBitmapReader(CBaseTranslators* registry = nullptr);
    ~CBitmapReader() override;

    void Initialize(const RItem* data, const TFileSpec* file, CTransfer* transfer,
                    const RItem* extra, uint16_t flags, uint16_t options) override;
    bool Draw(IFocus* focus, TDirectColor* colour, const TRect& destination, const TRect* crop,
              uint32_t options, CPictView* view, CPictContents* contents) override;
    bool CheckSkills(uint16_t skills, CPictContents* contents) override;
    bool IsBitmapReader() const override { return true; }

    // ---- the operations bitmap readers add ----
    // Draws through a dynamic bitmap whose rows are converted on demand; false when the picture
    // cannot be drawn this way.
    virtual bool DrawNativeViaProc(IFocus* focus, TDirectColor* colour, const TRect& destination,
                                   const TRect* crop, uint32_t options, CPictView* view,
                                   CPictContents* contents);
    // Draws from a bitmap of the whole image; false when it cannot.
    virtual bool DrawNative(IFocus* focus, TDirectColor* colour, const TRect& destination,
                            const TRect* crop, uint32_t options, CPictView* view,
                            CPictContents* contents);
    // Draws a bitmap of the whole picture on a printing focus, its `crop` part filling the
    // destination and clipped to it; false when there is no bitmap to draw.
    bool DrawPrintedBitmap(IFocus* focus, TDirectColor* colour, const TRect& destination,
                           const TRect* crop, uint32_t options, CPictView* view,
                           CPictContents* contents);
    // Writes the picture as PostScript image data; false when it cannot.
    virtual bool GeneratePostScript(Sorvex::IPSFocus* focus, TDirectColor* colour,
                                    const TRect& destination, const TRect* crop, uint32_t options,
                                    int16_t plate, bool separation, CPictContents* contents);
    // Runs a prepared process (its last stage the TIFF writer) into a TIFF representation: in
    // the container as a screen representation, else in a memory item; answers kFileTypeTIFF.
    virtual uint32_t CreateBitmapRep(TConvProcess& process, RItem* out,
                                     TScreenRepDescription* description, const TRect* crop,
                                     CStr* name, CItemContainer* container,
                                     CPictContents* contents);
    // A new process for the image (the caller deletes it), cropped to `crop` in the picture's
    // points; null without memory for it.
    virtual TConvProcess* CreateConvProcess(const CPictContents* contents, const TRect* crop,
                                            int8_t extraBits);
    // A bitmap of the whole picture (or of `crop`, in the picture's points) for drawing, with
    // a reference for the caller; `matched` says its colours need no matching, `invert` asks
    // for inverted samples. Null when the reader has none to give.
    virtual Sorvex::IBitmap* AcquirePictBitmap(CPictContents* contents, const TRect* crop,
                                               bool matched, bool invert);
    // The OPI image identifier as a new string (Free), or null.
    virtual char* OPIId() { return nullptr; }
    virtual void SetUpDynInfo(TTIFFDynBitmapInfo2* info) = 0;
    virtual bool IsColorMatched() { return (Options() & kBitmapOptionMatched) != 0; }
    // The stream of the decoded rows, each RowSize() bytes, top row first (one reference).
    virtual TStream* SetupUnpacker() = 0;
    // The colour map, or null (no reference for the caller).
    virtual CCPColorMap* GetColorMap() = 0;
    virtual TConvProcess* CreateConvProcessForPS(IFocus* focus, TDirectColor* colour,
                                                 uint32_t options, int16_t plate, const TRect* crop,
                                                 CPictContents* contents) = 0;
    // Reads the header up to the level and fills the geometry; nothing when it is reached.
    virtual void ReadHeader(int level) = 0;

    // The colour-space code, read with the header.
    int16_t ColorSpace();
    // Sets the colour an image mask paints in (the focus's fill with that colour).
    void SendColor(Sorvex::IPSFocus* focus, TDirectColor* colour);
    // Writes the OPI comments that name the picture's file for a prepress server; false (and
    // nothing written) when the picture comes from no file.
    bool SendOPIComments(IFocus* focus, const TRect& destination, const TRect* crop,
                         CPictContents* contents);
    // Whether the reader has PostScript rows for the picture: a process for them can be made.
    bool CanWritePostScript(IFocus* focus, TDirectColor* colour, uint32_t options,
                            CPictContents* contents);
    // Places the picture on a printing PostScript focus: decides whether the current
    // separation prints it, writes its comments and records the insertion that writes the
    // image. False when the picture cannot be printed this way.
    bool PlacePostScript(IFocus* focus, Sorvex::IPSFocus* writer, TDirectColor* colour,
                         const TRect& destination, const TRect* crop, uint32_t options,
                         CPictContents* contents);

    // A print holds the reader from placing the picture until its image is written (one use
    // each); meanwhile what the reader opened of the picture stays open, so that a print opens
    // each picture once.
    void BeginPrintUse() { ++printUses; }
    void EndPrintUse();
    bool InPrintUse() const { return printUses > 0; }

    uint16_t Width() const { return width; }
    uint16_t Height() const { return height; }
    const TPixelType& PixelType() const { return pixelType; }
    int32_t RowSize() const { return rowSize; }
    uint8_t ReadLevel() const { return readLevel; }
    int16_t Compression() const { return compression; }
    const RItem& HeldItem() const { return heldItem; }

protected:
    void Dispose() override;
    // The last print use ended: what the reader kept open for it goes.
    virtual void PrintUseEnded() {}
    // The ends of the PostScript chains. Colour rows of 8-bit RGB (3 channels) or CMYK (4)
    // become the grey of a process plate's ink (-1 to -4) or, with grey output, their grey;
    // 8-bit grey rows (0 black) are colourised with a colour that is not black. Each sets the
    // process's output pixel type.
    // With a matching stage (taken over by the process) the rows are first matched to the
    // focus's colours, RGB or CMYK, and the end works on those.
    static void AddColorEndForPS(TConvProcess* process, int channels, uint32_t options,
                                 int16_t plate, TColorMatchBitmapInfo* matching = nullptr);
    // The stage that matches a PostScript chain's colour rows (`channels` 3 or 4 of 8 bits) to
    // the focus's colours, or null: unless the focus matches colours itself, through its colour
    // world from the picture's import profile, or for RGB pictures (`space`) on a plate or a
    // focus of printer colours from the standard RGB profile. Null as well when the focus has
    // no colour world to give.
    static TColorMatchBitmapInfo* MakeColorMatchingForPS(IFocus* focus, int16_t space, int channels,
                                                         int16_t plate, CPictContents* contents);
    static void AddGreyEndForPS(TConvProcess* process, TDirectColor* colour, uint32_t options);
    // Grey rows of `bits` bits (0 black) for PostScript: 1 bit widened to 2, 3 bits to 4, 2 and
    // 4 bits kept, others brought to 8 bits; colourising always works on 8 bits.
    static void AddGreyChainForPS(TConvProcess* process, int bits, TDirectColor* colour,
                                  uint32_t options);
    // A stage the chain cannot do without: its refusal is a bad request.
    static void RequireStage(bool taken);
    // What a derived reader's ReadHeader fills.
    void SetGeometry(uint16_t w, uint16_t h, const TPixelType& type, int32_t rows) {
        width = w;
        height = h;
        pixelType = type;
        rowSize = rows;
    }
    void SetReadLevel(uint8_t level) { readLevel = level; }
    void SetCompression(int16_t c) { compression = c; }
    void SetColorSpace(int16_t code) { colorSpace = code; }
    // Whether the reader still has its source.
    bool HasOpenSource() const;
    // A new stream over the data as picture type `type`: a transfer's stream of that type
    // (with `anyType`, else its default one), otherwise the framework's stream marked with it.
    TStream* CreateTypedStream(uint32_t type, bool anyType);

private:
    void ResetFields();

    uint16_t width = 0;
    uint16_t height = 0;
    TPixelType pixelType;
    int32_t rowSize = 0;
    uint8_t readLevel = kBitmapReadNothing;
    int16_t compression = kBitmapNoCompression;
    int16_t colorSpace = 0;
    RItem heldItem;
    int32_t printUses = 0;
};

// Whether a colour-space code is one of the L*a*b* codes, which need colour management.
bool IsLabColorSpace(int16_t code);

// One access to a bitmap reader and one print use of it while the holder lives (none for a
// reader that is no bitmap reader).
class VL_PICT_EXPORT TBitmapPrintHold {
public:
    explicit TBitmapPrintHold(CPictReader* reader);
    ~TBitmapPrintHold();
    TBitmapPrintHold(const TBitmapPrintHold&) = delete;
    TBitmapPrintHold& operator=(const TBitmapPrintHold&) = delete;
    CBitmapReader* Reader() const { return reader; }

private:
    CBitmapReader* reader = nullptr;
};
