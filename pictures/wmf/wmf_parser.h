// TWMFParser: walks a Windows metafile, old (16-bit records, with or without the placeable
// header) or enhanced (32-bit records), and turns each record into a call of a virtual
// handler. It owns what every user of a metafile shares: the reading of parameters in the width
// of the form, the coordinate mapping (map mode, window and viewport, the two scales) and the
// drawing state the handlers keep. Its own handlers draw nothing; only those of the mapping
// records act. Coordinates handed on are mapped: 16.16 points, y growing downwards.
//
// The walk trusts nothing it reads: every record must lie within the stream and be at least its
// own header long, and the handlers read through a stream limit set at the record's end, so
// that a record too short for what it says loses only itself.
#pragma once

#include "core/kernel/object.h"
#include "core/numeric/fixed_geometry.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"

#include <cstdint>
#include <vector>

class IFocus;
class TStream;

// Metafile kinds of a metafile shape's description.
constexpr int32_t kMetaFilePlain = 0;
constexpr int32_t kMetaFilePlaceable = 1;
constexpr int32_t kMetaFileEnhanced = 2;
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
// A metafile whose records do not fit the data it has.
constexpr int32_t kStatusBadMetafile = kStatusBadParameter;

// Map modes.
constexpr uint16_t kMapText = 1;
constexpr uint16_t kMapLoMetric = 2;
constexpr uint16_t kMapTwips = 6;
constexpr uint16_t kMapIsotropic = 7;
constexpr uint16_t kMapAnisotropic = 8;

// Poly fill modes.
constexpr int32_t kPolyFillAlternate = 1;
constexpr int32_t kPolyFillWinding = 2;

// Path flags.
constexpr int16_t kPathCollecting = 1;
constexpr int16_t kPathHasBuffer = 2;
constexpr int16_t kPathClosed = 4;
constexpr int16_t kPathFigureClosed = 8;
constexpr int16_t kPathUsed = 16;

// Flags of a path addition: a polyline, continuing the last contour, 16-bit coordinates, a new
// contour.
constexpr int32_t kPathAddPolyline = 1;
constexpr int32_t kPathAddContinue = 2;
constexpr int32_t kPathAdd16Bit = 4;
constexpr int32_t kPathAddNewContour = 8;

struct TEMFHeader {
    uint32_t type = 0;
    uint32_t size = 0;
    int32_t bounds[4] = {}; // left, top, right, bottom, device units
    int32_t frame[4] = {};  // left, top, right, bottom, 0.01 mm
    uint32_t signature = 0;
    uint32_t version = 0;
    uint32_t bytes = 0;
    uint32_t records = 0;
    uint16_t handles = 0;
    uint16_t reserved = 0;
    uint32_t descriptionLength = 0;
    uint32_t descriptionOffset = 0;
    uint32_t paletteEntries = 0;
    int32_t device[2] = {};
    int32_t millimetres[2] = {};
};

struct TWMFHeader {
    uint16_t type = 0;
    uint16_t headerSize = 0;
    uint16_t version = 0;
    uint32_t size = 0;
    uint16_t objects = 0;
    uint32_t largestRecord = 0;
    uint16_t parameters = 0;
};

struct TPlaceableHeader {
    uint32_t key = 0;
    uint16_t handle = 0;
    int16_t box[4] = {}; // left, top, right, bottom
    uint16_t unitsPerInch = 0;
    uint32_t reserved = 0;
    uint16_t checksum = 0;
};

class TWMFParser {
public:
    TWMFParser();
    virtual ~TWMFParser();
    TWMFParser(const TWMFParser&) = delete;
    TWMFParser& operator=(const TWMFParser&) = delete;

    // Plays the whole metafile from the stream's position: kind kMetaFileEnhanced reads an
    // enhanced metafile, any other an old one. Throws what the walk does not take (any error
    // but a record's own limit), after the focus's states are given back.
    void ReadWMFData(TStream* stream, int32_t kind);

    // ---- parameter readers, in the width of the form ----
    int32_t ReadInt();
    uint32_t ReadUInt();
    int16_t ReadInt16();
    int32_t ReadIntAsXCoord() { return MapX(ReadInt()); }
    int32_t ReadIntAsYCoord() { return MapY(ReadInt()); }
    int32_t ReadInt16AsXCoord() { return MapX(ReadInt16()); }
    int32_t ReadInt16AsYCoord() { return MapY(ReadInt16()); }
    int32_t ReadIntAsXValue();
    int32_t ReadIntAsYValue();
    // A COLORREF (0x00BBGGRR) as an RGB colour.
    void ReadColorValue(TDirectColor* out);
    // An RGBQUAD or palette entry (blue in the lowest byte).
    void ReadRGBColorValue(TSetColor* out);
    TRect GetRectData();
    void SkipBytes(int32_t n);
    // The bytes of the current record not yet read.
    int32_t RecordBytesLeft() const;

    // ---- the mapping ----
    int32_t MapX(int32_t x) const;
    int32_t MapY(int32_t y) const;
    void CalculateScaleFactor();
    void ActualizeAnisotropic();

    bool IsEnhanced() const { return kind == kMetaFileEnhanced; }
    bool IsPlaceable() const { return placeable.key == kPlaceableKey; }
    Fixed XScale() const { return xScale; }
    Fixed YScale() const { return yScale; }
    int32_t WindowExtX() const { return windowExt[0]; }
    int32_t WindowExtY() const { return windowExt[1]; }
    uint16_t MapMode() const { return mapMode; }
    const TEMFHeader& EnhancedHeader() const { return emfHeader; }
    const TPlaceableHeader& PlaceableHeader() const { return placeable; }

protected:
    // Record handlers; each answers whether it handled the record.
    virtual bool DoArc() { return false; }
    virtual bool DoChord() { return false; }
    virtual bool DoEllipse() { return false; }
    virtual bool DoExcludeClipRect() { return false; }
    virtual bool DoFloodFill() { return false; }
    virtual bool DoIntersectClipRect() { return false; }
    virtual bool DoLineTo() { return false; }
    virtual bool DoMoveTo() { return false; }
    virtual bool DoOffsetClipRgn() { return false; }
    virtual bool DoPatBlt() { return false; }
    virtual bool DoPie() { return false; }
    virtual bool DoSelectPalette() { return false; }
    virtual bool DoSetDiBitsToDevice() { return false; }
    virtual bool DoRectangle() { return false; }
    virtual bool DoResizePalette() { return false; }
    virtual bool DoRestoreDC() { return false; }
    virtual bool DoRoundRect() { return false; }
    virtual bool DoSaveDC() { return false; }
    virtual bool DoSetBkColor() { return false; }
    virtual bool DoSetBkMode() { return false; }
    virtual bool DoSetMapMode();
    virtual bool DoSetMapperFlags() { return false; }
    virtual bool DoSetPixel() { return false; }
    virtual bool DoSetPolyFillMode() { return false; }
    virtual bool DoSetROP2() { return false; }
    virtual bool DoSetStretchBltMode() { return false; }
    virtual bool DoSetTextAlign() { return false; }
    virtual bool DoSetTextColor() { return false; }
    virtual bool DoSetTextJustification() { return false; }
    virtual bool DoOffsetViewPortOrg();
    virtual bool DoOffsetWindowOrg();
    virtual bool DoScaleViewPortExt();
    virtual bool DoScaleWindowExt();
    virtual bool DoSetViewPortExt();
    virtual bool DoSetViewPortOrg();
    virtual bool DoSetWindowExt();
    virtual bool DoSetWindowOrg();
    virtual bool DoAnimatePalette() { return false; }
    virtual bool DoCreateBrushIndirect() { return false; }
    virtual bool DoCreateBitmapIndirect() { return false; }
    virtual bool DoCreateFontIndirect(int32_t /*parameterBytes*/) { return false; }
    virtual bool DoCreatePalette(int32_t /*parameterBytes*/) { return false; }
    virtual bool DoCreateMonoBrush() { return false; }
    virtual bool DoCreatePatternBrush() { return false; }
    virtual bool DoCreateColorSpace() { return false; }
    virtual bool DoSetColorSpace() { return false; }
    virtual bool DoDeleteColorSpace() { return false; }
    virtual bool DoStretchDIBits(uint32_t /*recordKind*/) { return false; }
    virtual bool DoCreatePenIndirect() { return false; }
    virtual bool DoExtCreatePen() { return false; }
    virtual bool DoCreateRegion(int16_t /*operation*/) { return false; }
    virtual bool DoEnhancedRegion(int16_t /*operation*/) { return false; }
    virtual bool DoDeleteObject() { return false; }
    virtual bool DoDrawText() { return false; }
    virtual bool DoEscape() { return false; }
    virtual bool DoTextOut(uint32_t /*recordKind*/, int32_t /*parameterBytes*/) { return false; }
    virtual bool DoPolygon16() { return false; }
    virtual bool DoPolyPolygon16() { return false; }
    virtual bool DoPolyline16() { return false; }
    virtual bool DoPolygon32() { return false; }
    virtual bool DoPolyPolygon32() { return false; }
    virtual bool DoPolyline32() { return false; }
    virtual bool DoPolylineTo16() { return false; }
    virtual bool DoPolyBezier16() { return false; }
    virtual bool DoPolyBezierTo16() { return false; }
    virtual void DoModifyWorldTransform() {}
    virtual void DoSetMiterLimit() {}
    virtual bool DoSelectObject() { return false; }
    // Takes the shape and only lets it go.
    virtual void DrawShape(RShape /*shape*/, int32_t /*mode*/) {}

    // Adds points of the current record to the path being collected (the drawer's); false
    // when no path is being collected.
    virtual bool PathAdd(int32_t /*count*/, int32_t /*flags*/) { return false; }

public:
    // A new shape of the contours, as polygons or as cubic curves (the PICT drawer's too).
    static RShape ContourShape(const std::vector<std::vector<TPoint>>& contours, bool cubic);

protected:
    // A new shape of the closed path's curves.
    RShape PathShape() const;
    // Back to the state saved at the start of the play or at the last SAVEDC.
    void ResetClip();
    // Brings the save depth back to 0, one focus state a level.
    void PopSaveDepth();

    // ---- state ----
    int32_t kind = kMetaFilePlain;
    TStream* stream = nullptr;
    TEMFHeader emfHeader;
    TWMFHeader wmfHeader;
    TPlaceableHeader placeable;
    uint16_t mapMode = kMapText;
    uint16_t textAlign = 0;
    bool penVisible = true;
    bool brushVisible = true;
    TRect scratch;
    Fixed xScale = kFixedOne;
    Fixed yScale = kFixedOne;
    int32_t windowOrg[2] = {};
    int32_t viewportOrg[2] = {};
    int32_t windowExt[2] = {};
    int32_t viewportExt[2] = {};
    int32_t saveDepth = 0;
    // The path being collected: its contours of cubic points.
    std::vector<std::vector<TPoint>> path;
    // The path as ENDPATH closed it.
    std::vector<std::vector<TPoint>> closedPath;
    int32_t polyFillMode = kPolyFillAlternate;
    uint32_t backgroundColor = 0x00FFFFFF;
    int32_t backgroundMode = 0;
    std::vector<TSetColor> palette;
    TPoint current;
    RStyle penStyle, fillStyle, textStyle;
    RInk penInk, brushInk, textInk;
    IFocus* focus = nullptr;
    T8Pattern brushPattern;
    int16_t pathFlags = 0;
    bool stop = false;
    // Where the record being handled ends.
    int32_t recordEnd = 0;

private:
    void InitParserMembers();
    void ReadWMFOpCode();
    void ReadEMFOpCode();
    void DispatchWMF(int16_t function, int32_t parameterBytes);
    void DispatchEMF(uint32_t type, int32_t parameterBytes);
    void ReadEMFHeader();
    void PathRecord(uint32_t type);
    // Runs one record's handler within the record's limits.
    template <typename Handler>
    void RunRecord(int32_t start, int32_t end, Handler handler);
    void BaseScales(Fixed* x, Fixed* y) const;
    void HeaderScales(Fixed* x, Fixed* y) const;
};
