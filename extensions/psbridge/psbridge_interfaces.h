// The interfaces of the PDF and PostScript service (Extensions/psbridge.vlx): the service
// itself, reached through the service registry, and the converters and PDF page access it makes.
// Clients include this header only; they link nothing of the module.
#pragma once

#include "core/kernel/interfaces.h"

#include <cstdint>

class IFocus;
class TStream;
struct TPoint;

namespace Sorvex {

class IBitmap;

// {25819DC2-63DE-11D9-B4B9-000393B08A22}: the service in the service registry.
inline constexpr TGUID kPsbridgeServiceId = {
    0x25819DC2, 0x63DE, 0x11D9, {0xB4, 0xB9, 0x00, 0x03, 0x93, 0xB0, 0x8A, 0x22}};
// {42942260-63DE-11D9-BB28-000393B08A22}
inline constexpr TGUID IID_IPsbridgeInterface = {
    0x42942260, 0x63DE, 0x11D9, {0xBB, 0x28, 0x00, 0x03, 0x93, 0xB0, 0x8A, 0x22}};
// {B3E9BB7C-79B2-11D9-9EF2-000393A14038}
inline constexpr TGUID IID_IStream2Stream = {
    0xB3E9BB7C, 0x79B2, 0x11D9, {0x9E, 0xF2, 0x00, 0x03, 0x93, 0xA1, 0x40, 0x38}};
// {544C4CEC-79B6-11D9-960F-000393A14038}
inline constexpr TGUID IID_IPDFStream2Raster = {
    0x544C4CEC, 0x79B6, 0x11D9, {0x96, 0x0F, 0x00, 0x03, 0x93, 0xA1, 0x40, 0x38}};
// {AD06634E-79B2-11D9-B8DF-000393A14038}
inline constexpr TGUID IID_IPSStream2Raster = {
    0xAD06634E, 0x79B2, 0x11D9, {0xB8, 0xDF, 0x00, 0x03, 0x93, 0xA1, 0x40, 0x38}};
// {78C9CA35-C6D3-4303-8904-31A12E2CCBDC}
inline constexpr TGUID IID_IPDFStream2Stream = {
    0x78C9CA35, 0xC6D3, 0x4303, {0x89, 0x04, 0x31, 0xA1, 0x2E, 0x2C, 0xCB, 0xDC}};
// {56AC7AF2-7F57-11D9-B6E8-000393B08A22}
inline constexpr TGUID IID_IPDFAccess = {
    0x56AC7AF2, 0x7F57, 0x11D9, {0xB6, 0xE8, 0x00, 0x03, 0x93, 0xB0, 0x8A, 0x22}};
// {6756069E-E58C-4388-B37D-420CC4D79569}
inline constexpr TGUID IID_IPDFPagePreviewReceiver = {
    0x6756069E, 0xE58C, 0x4388, {0xB3, 0x7D, 0x42, 0x0C, 0xC4, 0xD7, 0x95, 0x69}};
// {EA03A9A9-9A48-4173-BDFE-FECE3B9F29BA}
inline constexpr TGUID IID_IPDFAccessCallback = {
    0xEA03A9A9, 0x9A48, 0x4173, {0xBD, 0xFE, 0xFE, 0xCE, 0x3B, 0x9F, 0x29, 0xBA}};

// The converter kinds of AcquireConverter.
constexpr int32_t kPSToPDF = 1;
constexpr int32_t kPDFToRaster = 2;
constexpr int32_t kPSToRaster = 3;
constexpr int32_t kPDFToEPS = 4;

// The service's failures.
constexpr int32_t kPsbridgeNoInterpreter = static_cast<int32_t>(0x83151858);
constexpr int32_t kPsbridgeNoPDFTool = static_cast<int32_t>(0x83151868);
constexpr int32_t kPsbridgeNoGhostscript = static_cast<int32_t>(0x83152018);
constexpr int32_t kPsbridgeOldGhostscript = static_cast<int32_t>(0x83152028);
constexpr int32_t kPsbridgeNoBoundingBox = static_cast<int32_t>(0x83152008);
// A PDF tool that ended with 1 (the file cannot be opened), 4 (the document is protected) or
// another failure.
constexpr int32_t kPsbridgeToolOpenFailed = static_cast<int32_t>(0x83151818);
constexpr int32_t kPsbridgeToolProtected = static_cast<int32_t>(0x83151838);
constexpr int32_t kPsbridgeToolFailed = static_cast<int32_t>(0x83151848);
// pdfinfo's output names no pages, or no usable page size.
constexpr int32_t kPsbridgeNoPageCount = static_cast<int32_t>(0x83151878);
constexpr int32_t kPsbridgeNoPageSize = static_cast<int32_t>(0x83151888);

// The PDF access's states: not examined yet, protected, readable.
constexpr int32_t kPDFStateUnknown = 1;
constexpr int32_t kPDFStateProtected = 2;
constexpr int32_t kPDFStateReadable = 4;

class IPsbridgeInterface : public IVLUnknown {
public:
    // A new converter of `kind` over `source` answering `iid`, or null for another kind or
    // interface; throws the first missing tool first.
    virtual IVLUnknown* AcquireConverter(TStream* source, int32_t kind, const TGUID& iid) = 0;
    virtual IVLUnknown* AcquirePDFAccess(TStream* pdf) = 0;
    // Throws the first missing tool; `flag` chooses the Ghostscript failure's alert.
    virtual void CheckTools(bool flag) = 0;

protected:
    ~IPsbridgeInterface() = default;
};

class IStream2Stream : public IVLUnknown {
public:
    // Appends the conversion of the source to `destination`; false when the tool failed.
    virtual bool Convert(TStream* destination, int32_t unused) = 0;

protected:
    ~IStream2Stream() = default;
};

class IPDFStream2Raster : public IVLUnknown {
public:
    // Page `page` (from 1) at scaleX x 72 by scaleY x 72 dots per inch, or null.
    virtual IBitmap* Convert(float scaleX, float scaleY, int32_t page, int32_t, int32_t,
                             int32_t) = 0;

protected:
    ~IPDFStream2Raster() = default;
};

class IPSStream2Raster : public IVLUnknown {
public:
    // The PostScript cropped to its bounding box, or null; `inThread` lets other program
    // threads run meanwhile.
    virtual IBitmap* Convert(float scaleX, float scaleY, bool inThread) = 0;
    virtual TStream* AcquireStream(int32_t) = 0; // always null
protected:
    ~IPSStream2Raster() = default;
};

class IPDFStream2Stream : public IVLUnknown {
public:
    // Writes page `page` (from 1) as an EPS file with a TIFF preview from the start of
    // `destination`; failures throw.
    virtual bool Convert(TStream* destination, int32_t page, int32_t) = 0;

protected:
    ~IPDFStream2Stream() = default;
};

class IPDFAccess : public IVLUnknown {
public:
    virtual int32_t CountPages() = 0;
    virtual void DrawPage(IFocus* focus) = 0;
    virtual void SetPage(int32_t page) = 0;
    virtual void SetCallback(IVLUnknown* object) = 0;
    virtual int32_t GetState() = 0;
    // Stops this access's preview rendering that still goes on (its Ghostscript ends, nothing is
    // delivered) and waits for it; a client that shows no more previews calls it.
    virtual void StopPreview() = 0;

protected:
    ~IPDFAccess() = default;
};

class IPDFPagePreviewReceiver : public IVLUnknown {
public:
    virtual void ReceivePreview(IBitmap* bitmap, int32_t page, const TPoint& size) = 0;

protected:
    ~IPDFPagePreviewReceiver() = default;
};

class IPDFAccessCallback : public IVLUnknown {
public:
    virtual void PreviewReady() = 0;

protected:
    ~IPDFAccessCallback() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IPsbridgeInterface>) {
    return IID_IPsbridgeInterface;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IStream2Stream>) {
    return IID_IStream2Stream;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IPDFStream2Raster>) {
    return IID_IPDFStream2Raster;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IPSStream2Raster>) {
    return IID_IPSStream2Raster;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IPDFStream2Stream>) {
    return IID_IPDFStream2Stream;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IPDFAccess>) {
    return IID_IPDFAccess;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IPDFPagePreviewReceiver>) {
    return IID_IPDFPagePreviewReceiver;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IPDFAccessCallback>) {
    return IID_IPDFAccessCallback;
}

} // namespace Sorvex
