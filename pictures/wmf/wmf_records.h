// The record numbers of Windows metafiles (the function word of an old record, the type of an
// enhanced one), the region modes and the fill rules the metafile readers share.
#pragma once

#include <cstdint>

namespace WMF {

// Old metafile records (the function word).
inline constexpr int16_t kMetaEOF = 0x0000;
inline constexpr int16_t kMetaSaveDC = 0x001E;
inline constexpr int16_t kMetaRealizePalette = 0x0035;
inline constexpr int16_t kMetaSetPalEntries = 0x0037;
inline constexpr int16_t kMetaCreatePalette = 0x00F7;
inline constexpr int16_t kMetaSetBkMode = 0x0102;
inline constexpr int16_t kMetaSetMapMode = 0x0103;
inline constexpr int16_t kMetaSetROP2 = 0x0104;
inline constexpr int16_t kMetaSetRelAbs = 0x0105;
inline constexpr int16_t kMetaSetPolyFillMode = 0x0106;
inline constexpr int16_t kMetaSetStretchBltMode = 0x0107;
inline constexpr int16_t kMetaSetTextCharExtra = 0x0108;
inline constexpr int16_t kMetaRestoreDC = 0x0127;
inline constexpr int16_t kMetaInvertRegion = 0x012A;
inline constexpr int16_t kMetaPaintRegion = 0x012B;
inline constexpr int16_t kMetaSelectClipRegion = 0x012C;
inline constexpr int16_t kMetaSelectObject = 0x012D;
inline constexpr int16_t kMetaSetTextAlign = 0x012E;
inline constexpr int16_t kMetaResizePalette = 0x0139;
inline constexpr int16_t kMetaDIBCreatePatternBrush = 0x0142;
inline constexpr int16_t kMetaDeleteObject = 0x01F0;
inline constexpr int16_t kMetaCreatePatternBrush = 0x01F9;
inline constexpr int16_t kMetaSetBkColor = 0x0201;
inline constexpr int16_t kMetaSetTextColor = 0x0209;
inline constexpr int16_t kMetaSetTextJustification = 0x020A;
inline constexpr int16_t kMetaSetWindowOrg = 0x020B;
inline constexpr int16_t kMetaSetWindowExt = 0x020C;
inline constexpr int16_t kMetaSetViewportOrg = 0x020D;
inline constexpr int16_t kMetaSetViewportExt = 0x020E;
inline constexpr int16_t kMetaOffsetWindowOrg = 0x020F;
inline constexpr int16_t kMetaOffsetViewportOrg = 0x0211;
inline constexpr int16_t kMetaLineTo = 0x0213;
inline constexpr int16_t kMetaMoveTo = 0x0214;
inline constexpr int16_t kMetaOffsetClipRgn = 0x0220;
inline constexpr int16_t kMetaFillRegion = 0x0228;
inline constexpr int16_t kMetaSetMapperFlags = 0x0231;
inline constexpr int16_t kMetaSelectPalette = 0x0234;
inline constexpr int16_t kMetaCreatePenIndirect = 0x02FA;
inline constexpr int16_t kMetaCreateFontIndirect = 0x02FB;
inline constexpr int16_t kMetaCreateBrushIndirect = 0x02FC;
inline constexpr int16_t kMetaCreateBitmapIndirect = 0x02FD;
inline constexpr int16_t kMetaPolygon = 0x0324;
inline constexpr int16_t kMetaPolyline = 0x0325;
inline constexpr int16_t kMetaScaleWindowExt = 0x0410;
inline constexpr int16_t kMetaScaleViewportExt = 0x0412;
inline constexpr int16_t kMetaExcludeClipRect = 0x0415;
inline constexpr int16_t kMetaIntersectClipRect = 0x0416;
inline constexpr int16_t kMetaEllipse = 0x0418;
inline constexpr int16_t kMetaFloodFill = 0x0419;
inline constexpr int16_t kMetaRectangle = 0x041B;
inline constexpr int16_t kMetaSetPixel = 0x041F;
inline constexpr int16_t kMetaFrameRegion = 0x0429;
inline constexpr int16_t kMetaAnimatePalette = 0x0436;
inline constexpr int16_t kMetaTextOut = 0x0521;
inline constexpr int16_t kMetaPolyPolygon = 0x0538;
inline constexpr int16_t kMetaRoundRect = 0x061C;
inline constexpr int16_t kMetaPatBlt = 0x061D;
inline constexpr int16_t kMetaEscape = 0x0626;
inline constexpr int16_t kMetaDrawText = 0x062F;
inline constexpr int16_t kMetaCreateBitmap = 0x06FE;
inline constexpr int16_t kMetaCreateRegion = 0x06FF;
inline constexpr int16_t kMetaArc = 0x0817;
inline constexpr int16_t kMetaPie = 0x081A;
inline constexpr int16_t kMetaChord = 0x0830;
inline constexpr int16_t kMetaBitBlt = 0x0922;
inline constexpr int16_t kMetaDIBBitBlt = 0x0940;
inline constexpr int16_t kMetaExtTextOut = 0x0A32;
inline constexpr int16_t kMetaStretchBlt = 0x0B23;
inline constexpr int16_t kMetaDIBStretchBlt = 0x0B41;
inline constexpr int16_t kMetaSetDIBToDev = 0x0D33;
inline constexpr int16_t kMetaStretchDIB = 0x0F43;

// Enhanced metafile records.
enum : uint32_t {
    kEmrHeader = 1,
    kEmrPolygon = 3,
    kEmrPolyline = 4,
    kEmrPolyPolygon = 8,
    kEmrSetWindowExtEx = 9,
    kEmrSetWindowOrgEx = 10,
    kEmrSetViewportExtEx = 11,
    kEmrSetViewportOrgEx = 12,
    kEmrEOF = 14,
    kEmrSetPixelV = 15,
    kEmrSetMapperFlags = 16,
    kEmrSetMapMode = 17,
    kEmrSetBkMode = 18,
    kEmrSetPolyFillMode = 19,
    kEmrSetROP2 = 20,
    kEmrSetStretchBltMode = 21,
    kEmrSetTextAlign = 22,
    kEmrSetTextColor = 24,
    kEmrSetBkColor = 25,
    kEmrOffsetClipRgn = 26,
    kEmrMoveToEx = 27,
    kEmrExcludeClipRect = 29,
    kEmrIntersectClipRect = 30,
    kEmrScaleViewportExtEx = 31,
    kEmrScaleWindowExtEx = 32,
    kEmrSaveDC = 33,
    kEmrRestoreDC = 34,
    kEmrModifyWorldTransform = 36,
    kEmrSelectObject = 37,
    kEmrCreatePen = 38,
    kEmrCreateBrushIndirect = 39,
    kEmrDeleteObject = 40,
    kEmrEllipse = 42,
    kEmrRectangle = 43,
    kEmrRoundRect = 44,
    kEmrArc = 45,
    kEmrChord = 46,
    kEmrPie = 47,
    kEmrSelectPalette = 48,
    kEmrCreatePalette = 49,
    kEmrResizePalette = 51,
    kEmrExtFloodFill = 53,
    kEmrLineTo = 54,
    kEmrArcTo = 55,
    kEmrSetMiterLimit = 58,
    kEmrBeginPath = 59,
    kEmrEndPath = 60,
    kEmrCloseFigure = 61,
    kEmrFillPath = 62,
    kEmrStrokeAndFillPath = 63,
    kEmrStrokePath = 64,
    kEmrSelectClipPath = 67,
    kEmrFillRgn = 71,
    kEmrFrameRgn = 72,
    kEmrInvertRgn = 73,
    kEmrPaintRgn = 74,
    kEmrExtSelectClipRgn = 75,
    kEmrBitBlt = 76,
    kEmrStretchBlt = 77,
    kEmrStretchDIBits = 81,
    kEmrExtCreateFontIndirectW = 82,
    kEmrExtTextOutA = 83,
    kEmrExtTextOutW = 84,
    kEmrPolyBezier16 = 85,
    kEmrPolygon16 = 86,
    kEmrPolyline16 = 87,
    kEmrPolyBezierTo16 = 88,
    kEmrPolylineTo16 = 89,
    kEmrPolyPolygon16 = 91,
    kEmrCreateMonoBrush = 93,
    kEmrCreateDIBPatternBrushPt = 94,
    kEmrExtCreatePen = 95,
    kEmrPolyTextOutA = 96,
    kEmrPolyTextOutW = 97,
    kEmrCreateColorSpace = 99,
    kEmrSetColorSpace = 100,
    kEmrDeleteColorSpace = 101,
};

// Points per inch in 16.16, and 0.01 mm in 16.16 points.
inline constexpr int32_t kPointsPerInch = 0x480000;
inline constexpr int32_t kHundredthMillimetre = 1857;
// Region modes.
inline constexpr uint32_t kRgnAnd = 1;
inline constexpr uint32_t kRgnOr = 2;
inline constexpr uint32_t kRgnXor = 3;
inline constexpr uint32_t kRgnDiff = 4;
inline constexpr uint32_t kRgnCopy = 5;
// Fill rules of shapes: by the alternate rule, by the winding rule, filled and outlined.
inline constexpr int16_t kFillAlternate = 3;
inline constexpr int16_t kFillWinding = 4;
inline constexpr int16_t kFillFilledAndOutlined = 7;
// 32-bit values as the 32-bit arithmetic of the mapping keeps them.
inline int32_t Wrap(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

} // namespace WMF
