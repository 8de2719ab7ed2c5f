// CPolygontool: the tool of regular polygons, closed polygons whose corners lie evenly on the
// ellipse inscribed in a rectangle, turned by a rotation. The object is a polygon record that
// keeps the corner count and the rotation after its points, so that changing either rebuilds
// the corners; everything else is the polygon tool's.
#pragma once

#include "draw/tools/poly_tool.h"

#include <cstdint>

constexpr uint32_t kCPolygontoolClassTag = 0x01BBC042;
// The corner count (16-bit, 3 to 100) and the rotation (a binary angle, 65536 to a turn).
constexpr uint32_t kPropCornerCount = 0x01BBC01A;
constexpr uint32_t kPropRotation = 0x01BBC02A;
constexpr uint32_t kTypeRotation = 0x01495800;
constexpr int16_t kMinCorners = 3;
constexpr int16_t kMaxCorners = 100;
// A new document's corner count, and the count taken when a document answers none.
constexpr int16_t kDocumentCorners = 6;
constexpr int16_t kFallbackCorners = 5;
constexpr int32_t kStatusBadCornerCount = static_cast<int32_t>(0x81BBC018);
// The tool's bytes after the points: the count, then the rotation, high byte first.
constexpr uint32_t kRegularTrailingBytes = 6;
// The command that chooses the tool.
constexpr uint32_t kRegularPolygonCommand = 0x01BBC007;

// The record size of a regular polygon of n corners.
constexpr uint32_t kRegularRecordBytes(int32_t corners) {
    return kPolyRecordBytes(corners + 1) + kRegularTrailingBytes;
}

// The corners of a regular polygon of n corners in the rectangle, turned by `rotation`, the last
// repeating the first: n + 1 points.
void RegularCorners(const TRect& rect, int16_t corners, int32_t rotation, TPoint* out);

class CPolygontool final : public CPolyDTool {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    CPolygontool() = default;

    // The polygon's creation, then the corners in the extent of the given points with the
    // document's (or the creation values') count and rotation.
    int32_t Create(CDrawContents* contents, int32_t index, const TValue* value,
                   const TValue* parameters) override;
    int32_t Convert(CDrawContents* contents, int32_t index, uint32_t size, CDrawTool* other,
                    uint32_t fromClass, uint32_t toClass, bool own) override;
    // The handles of the bounding rectangle, never the points.
    void DrawHilite(const TDrawHilitePB2& pb) override;
    void ChangeHilite(const TChangeHilitePB& pb) override;
    bool HitTest(uint16_t mode, TViewHitTest* test, CDrawContents* contents, int32_t index,
                 THandle* handle, uint32_t size, TSingleObjHitData* hit, IFocus* focus,
                 bool editing) override;
    // Drags out the rectangle of a new regular polygon (square with the constrain key); dragged
    // upwards the polygon is turned by half a turn.
    int32_t MouseCreate(CDrawContents* contents, IFocus* focus, CDrawSelection* selection,
                        uint8_t buttons, const TPoint& point, uint32_t time, bool centred,
                        const TValue* parameters) override;
    int32_t GetObjProperty(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size,
                           uint32_t tag, TValue* out, int16_t element, bool flag) override;
    int32_t SetObjProperty(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size,
                           uint32_t tag, const TValue* value, int16_t element,
                           uint16_t flags) override;
    bool KnownProperty(CDrawContents* contents, uint32_t tag, bool forElements) override;

    static int16_t Corners(THandle* handle);
    static int32_t Rotation(THandle* handle);

protected:
    uint32_t TrailingBytes() const override { return kRegularTrailingBytes; }

private:
    // Rebuilds the corners in the rectangle; the record is resized and the handle fetched again.
    static void BuildCorners(CDrawContents* contents, int32_t index, THandle* handle,
                             const TRect& rect, int16_t corners, int32_t rotation);
};
