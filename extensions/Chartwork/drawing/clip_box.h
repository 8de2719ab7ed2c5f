// TGClipBox: the chart box through which the line and area displayers pass their point lists
// before the focus draws them, when fixed axis ranges leave data outside the box. It answers a
// copy of the list in which every segment is cut at the box and every point moved onto the box
// is marked, or nothing when no point lies outside (the caller then draws its own list).
#pragma once

#include <cstdint>

class CFixedList;

// The element sizes of the lists a box clips: plain vectors, and line points (a vector and a
// flag word, T3DLinePoint).
constexpr int16_t kCgClipVectorBytes = 24;
// Result flag word of a point moved onto the box (0: taken over unchanged).
constexpr uint16_t kCgClipMoved = 1;

struct TGClipBox {
    double xMin = 0, xMax = 0;
    double yMin = 0, yMax = 0;
    double zMin = 0, zMax = 0; // NaN: no depth limits
    bool clipZ = false;
    CFixedList* input = nullptr;  // the list being clipped, during a clip call (not owned)
    CFixedList* result = nullptr; // the last result, handed to the caller
    CFixedList* output = nullptr; // the list being built, during a clip call

    TGClipBox() = default;
    TGClipBox(const TGClipBox&) = delete;
    TGClipBox& operator=(const TGClipBox&) = delete;
    // Forgets the lists; the caller owns its input and the results it was given.
    ~TGClipBox();

    // The limits; depth limits apply when zMin is a number. The list fields are cleared.
    void Set(double x0, double x1, double y0, double y1, double z0, double z1);
    // A new list (line points, with the moved flag) of the open line cut at the box, or null
    // when the list is not clipped (none, fewer than 2 points, another element size, or every
    // point inside). The caller releases it.
    CFixedList* ClipPolyline(CFixedList* points);
    // The same for a closed figure: a copy of the last point is first put before the first
    // (the caller's list changes) so that the closing edge is cut too.
    CFixedList* ClipPolygon(CFixedList* points);

private:
    CFixedList* Clip(CFixedList* points);
};
