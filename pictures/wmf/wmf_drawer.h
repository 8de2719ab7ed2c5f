// TWMFDrawer: plays a Windows metafile onto a drawing focus. Its record handlers turn the
// metafile's objects (pens, brushes, palettes, regions, fonts) and drawing records (lines,
// rectangles, ellipses, arcs, polygons, Bézier curves, paths, text) into shapes, styles and inks
// and hand them to the focus, emulating the ROP2 mix modes that have a colour meaning; clip
// records, saved states and the world transform of enhanced metafiles act on the focus.
//
// DrawWMFData is how the drawing focus plays the metafile of a metafile shape.
#pragma once

#include "pictures/wmf/wmf_parser.h"

#include <cstdint>
#include <string>
#include <vector>

class IFocus;
struct TMetaFileInfo;

// Object kinds of the object table.
constexpr int32_t kWMFObjectFree = -1; // a free position (old metafiles)
constexpr int32_t kWMFObjectDeleted = 0;
constexpr int32_t kWMFObjectBitmap = 1;
constexpr int32_t kWMFObjectBrush = 2;
constexpr int32_t kWMFObjectPatternBrush = 3;
constexpr int32_t kWMFObjectFontA = 5;
constexpr int32_t kWMFObjectFontW = 6;
constexpr int32_t kWMFObjectPen = 7;
constexpr int32_t kWMFObjectRegion = 8;
constexpr int32_t kWMFObjectPalette = 9;
constexpr int32_t kWMFObjectColorSpace = 10;

// The largest object index an enhanced metafile may use: its header counts handles in 16 bits.
constexpr uint32_t kWMFLargestObjectIndex = 0xFFFF;

// ROP2 mix modes that the drawer emulates.
constexpr int32_t kR2Black = 1;
constexpr int32_t kR2NotMergePen = 2;
constexpr int32_t kR2MaskNotPen = 3;
constexpr int32_t kR2NotCopyPen = 4;
constexpr int32_t kR2NotMaskPen = 8;
constexpr int32_t kR2MaskPen = 9;
constexpr int32_t kR2Nop = 11;
constexpr int32_t kR2MergeNotPen = 12;
constexpr int32_t kR2CopyPen = 13;
constexpr int32_t kR2MergePen = 15;
constexpr int32_t kR2White = 16;

// Plays the metafile that `info` describes onto the focus and answers true; errors pass on.
bool DrawWMFData(TMetaFileInfo* info, IFocus* focus);
// Lets the drawing focus play metafile shapes through DrawWMFData.
void InstallMetafilePlayer();

// One object of the metafile.
struct TWMFObject {
    int32_t kind = kWMFObjectFree;
    uint32_t style = 0;
    TDirectColor color;
    TDirectColor background; // pattern brushes
    int32_t hatch = 0;
    int32_t width = 0; // pens: a mapped distance
    TRect box;         // regions
    uint8_t scans = 0; // regions: the low byte of the scan count
    T8Pattern pattern{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
    std::vector<TSetColor> entries; // palettes
    // Fonts: the height and width in points, escapement, orientation and weight, the eight
    // bytes from italic to pitch and family, the face name.
    float height = 0;
    float fontWidth = 0;
    int32_t escapement = 0, orientation = 0, weight = 0;
    uint8_t flags[8] = {};
    std::u16string face;
};

class TWMFDrawer : public TWMFParser {
public:
    explicit TWMFDrawer(IFocus* focus);
    ~TWMFDrawer() override;

    // Stores an object: old metafiles in the lowest free position, enhanced ones under the
    // index (the table grown to it).
    void InsertInSelectList(uint32_t index, const TWMFObject& object);
    void DeleteFromSelectList(uint32_t index);
    // The object at the 1-based index, or null when the index addresses none.
    TWMFObject* ObjectAt(uint32_t index);
    size_t ObjectCount() const { return objects.size(); }
    int32_t ROP2() const { return rop2; }

protected:
    void DrawShape(RShape shape, int32_t mode) override;
    void DrawWithROP2(RShape shape, bool fillPass);
    bool PathAdd(int32_t count, int32_t flags) override;

    bool DoArc() override;
    bool DoChord() override;
    bool DoPie() override;
    bool DoEllipse() override;
    bool DoRectangle() override;
    bool DoRoundRect() override;
    bool DoLineTo() override;
    bool DoMoveTo() override;
    bool DoSetPixel() override;
    bool DoPolygon16() override;
    bool DoPolyline16() override;
    bool DoPolylineTo16() override;
    bool DoPolyBezier16() override;
    bool DoPolyBezierTo16() override;
    bool DoPolygon32() override;
    bool DoPolyline32() override;
    bool DoPolyPolygon16() override;
    bool DoPolyPolygon32() override;

    bool DoCreatePenIndirect() override;
    bool DoExtCreatePen() override;
    bool DoCreateBrushIndirect() override;
    bool DoCreateBitmapIndirect() override;
    bool DoCreatePalette(int32_t parameterBytes) override;
    bool DoCreatePatternBrush() override;
    bool DoCreateMonoBrush() override;
    bool DoCreateFontIndirect(int32_t parameterBytes) override;
    bool DoCreateColorSpace() override;
    bool DoDeleteColorSpace() override;
    bool DoDeleteObject() override;
    bool DoSelectObject() override;
    bool DoSelectPalette() override;

    bool DoSetBkColor() override;
    bool DoSetBkMode() override;
    bool DoSetPolyFillMode() override;
    bool DoSetROP2() override;
    bool DoSetStretchBltMode() override;
    bool DoSetTextAlign() override;
    bool DoSetTextColor() override;
    bool DoSetTextJustification() override;
    void DoSetMiterLimit() override;
    bool DoTextOut(uint32_t recordKind, int32_t parameterBytes) override;

    bool DoSaveDC() override;
    bool DoRestoreDC() override;
    bool DoIntersectClipRect() override;
    bool DoExcludeClipRect() override;
    bool DoCreateRegion(int16_t operation) override;
    bool DoStretchDIBits(uint32_t recordKind) override;
    void DoModifyWorldTransform() override;

private:
    void SelectPen(const TWMFObject& pen);
    void SelectBrushInternal(const TWMFObject& brush, RInk* ink, T8Pattern* pattern, bool* visible);
    void SelectFont(const TWMFObject& font);
    void SelectStock(uint32_t n);
    // The object index an enhanced creation record starts with; 0 (none) below 1 or above the
    // largest index.
    uint32_t ReadObjectIndex();
    void StoreCreated(uint32_t index, const TWMFObject& object);
    // Reads `count` points (-1: the count first) into a new contour list; false when the record
    // does not hold them.
    bool ReadPoints(int32_t count, bool wide, bool continuing, std::vector<TPoint>* out);
    bool GetPolygonData16(int32_t count, bool continuing, RShape* out);
    bool GetPolygonData32(int32_t count, bool continuing, RShape* out);
    bool GetBezierData16(int32_t count, bool continuing, RShape* out);
    bool ArcRecord(int16_t wedge);
    TPoint ReadPoint();
    // The stock and the table's pen and brush state.
    void ApplyPenInk(const TDirectColor& color);
    void DrawText(const std::vector<uint8_t>& bytes, int16_t encoding, TPoint reference);

    std::vector<TWMFObject> objects;
    int32_t rop2 = kR2CopyPen;
    int16_t fontOrientation = 0;
    RShape lineShape;
    // A saved state: window origin, window extent, viewport origin, viewport extent.
    struct TSavedState {
        int32_t values[8];
    };
    std::vector<TSavedState> saved;
};
