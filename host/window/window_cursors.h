// Mouse cursors: the standard ones (by their numbers) and cursors made from AND and XOR planes,
// each with a shape the display back end shows as the pointer. A plane's rows are padded to 16
// bits. Where both planes are set the platform inverts the screen; a display cursor cannot, so
// those pixels are drawn black.
#pragma once

#include <cstdint>
#include <vector>

#include "host/window/window_types.h"

constexpr uint16_t kIDCArrow = 32512;
constexpr uint16_t kIDCIBeam = 32513;
constexpr uint16_t kIDCWait = 32514;
constexpr uint16_t kIDCCross = 32515;
constexpr uint16_t kIDCUpArrow = 32516;
constexpr uint16_t kIDCSizeNWSE = 32642;
constexpr uint16_t kIDCSizeNESW = 32643;
constexpr uint16_t kIDCSizeWE = 32644;
constexpr uint16_t kIDCSizeNS = 32645;
constexpr uint16_t kIDCSizeAll = 32646;
constexpr uint16_t kIDCNo = 32648;
constexpr uint16_t kIDCHand = 32649;
constexpr uint16_t kIDCAppStarting = 32650;
constexpr uint16_t kIDCHelp = 32651;
// The largest side of a made cursor.
constexpr int32_t kLargestCursorSide = 256;

// A standard cursor named by its number as a resource name (the name's pointer holds the
// number); null with kErrorInvalidParameter for any other name (resource cursors are made by
// their loaders with CreateCursor).
HCURSOR LoadCursorW(HINSTANCE instance, const char16_t* name);
// Null with kErrorInvalidParameter for missing planes, a side out of 1 to kLargestCursorSide
// or a hot spot outside the cursor.
HCURSOR CreateCursor(HINSTANCE instance, int32_t xHotSpot, int32_t yHotSpot, int32_t width,
                     int32_t height, const void* andPlane, const void* xorPlane);
// Standard cursors stay; a made one goes.
BOOL DestroyCursor(HCURSOR cursor);

struct THostCursorShape {
    uint16_t standard = 0; // the standard cursor's number, or 0 for a made one
    uint32_t serial = 0;   // tells made cursors apart, even at a reused handle
    int32_t width = 0;
    int32_t height = 0;
    int32_t xHotSpot = 0;
    int32_t yHotSpot = 0;
    std::vector<uint32_t> argb; // straight ARGB rows of a made cursor
};
// The shape of a cursor; false for no cursor of ours.
bool HostCursorShape(HCURSOR cursor, THostCursorShape* shape);
