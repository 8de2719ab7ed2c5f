// The classic look that our frames and controls are drawn in: the system colours, sunken and
// raised edges, the caption buttons and push buttons, and the system parameters that callers
// ask of the look (no themes). Colours answered by GetSysColor are 0x00BBGGRR.
#pragma once

#include "host/window/logical_font.h"
#include "host/window/window_types.h"

// System colour indices.
constexpr int32_t kColorScrollBar = 0;
constexpr int32_t kColorBackground = 1;
constexpr int32_t kColorActiveCaption = 2;
constexpr int32_t kColorInactiveCaption = 3;
constexpr int32_t kColorMenu = 4;
constexpr int32_t kColorWindowFrame = 6;
constexpr int32_t kColorMenuText = 7;
constexpr int32_t kColorWindowText = 8;
constexpr int32_t kColorCaptionText = 9;
constexpr int32_t kColorActiveBorder = 10;
constexpr int32_t kColorInactiveBorder = 11;
constexpr int32_t kColorAppWorkspace = 12;
constexpr int32_t kColorHighlight = 13;
constexpr int32_t kColorHighlightText = 14;
constexpr int32_t kColorBtnShadow = 16;
constexpr int32_t kColorGrayText = 17;
constexpr int32_t kColorBtnText = 18;
constexpr int32_t kColorInactiveCaptionText = 19;
constexpr int32_t kColorBtnHighlight = 20;
constexpr int32_t kColor3DDkShadow = 21;
constexpr int32_t kColor3DLight = 22;
constexpr int32_t kColorInfoText = 23;
constexpr int32_t kColorInfoBk = 24;
constexpr int32_t kColorHotLight = 26;
constexpr int32_t kColorGradientActiveCaption = 27;
constexpr int32_t kColorGradientInactiveCaption = 28;
constexpr int32_t kColorMenuHilight = 29;
constexpr int32_t kColorMenuBar = 30;
constexpr int32_t kLargestSystemColor = kColorMenuBar;

// The colour as 0x00BBGGRR (0 for an index not kept).
uint32_t GetSysColor(int32_t index);
// The same colour as opaque 0xAARRGGBB, for the drawing layer.
uint32_t HostSystemColorArgb(int32_t index);

// Fills the rectangle with a system colour.
BOOL HostFillSystemColor(HDC context, const RECT& rect, int32_t index);
// Frames the rectangle with a one-pixel line in an opaque 0xAARRGGBB colour (a stock brush:
// black is 0xFF000000).
BOOL HostFrameRect(HDC context, const RECT& rect, uint32_t argb);

// DrawEdge: the bands (outer raised/sunken, inner raised/sunken) and the sides.
constexpr uint32_t kBdrRaisedOuter = 0x0001;
constexpr uint32_t kBdrSunkenOuter = 0x0002;
constexpr uint32_t kBdrRaisedInner = 0x0004;
constexpr uint32_t kBdrSunkenInner = 0x0008;
constexpr uint32_t kEdgeRaised = kBdrRaisedOuter | kBdrRaisedInner;
constexpr uint32_t kEdgeSunken = kBdrSunkenOuter | kBdrSunkenInner;
constexpr uint32_t kEdgeEtched = kBdrSunkenOuter | kBdrRaisedInner;
constexpr uint32_t kEdgeBump = kBdrRaisedOuter | kBdrSunkenInner;
constexpr uint32_t kBFLeft = 0x0001;
constexpr uint32_t kBFTop = 0x0002;
constexpr uint32_t kBFRight = 0x0004;
constexpr uint32_t kBFBottom = 0x0008;
constexpr uint32_t kBFRect = kBFLeft | kBFTop | kBFRight | kBFBottom;
constexpr uint32_t kBFMiddle = 0x0800;
constexpr uint32_t kBFAdjust = 0x2000;
constexpr uint32_t kBFFlat = 0x4000;
constexpr uint32_t kBFMono = 0x8000;
// Draws the edge inside the rectangle; with kBFAdjust the rectangle becomes what is left.
BOOL DrawEdge(HDC context, RECT* rect, uint32_t edge, uint32_t flags);

// DrawFrameControl: caption buttons and push buttons.
constexpr uint32_t kDFCCaption = 1;
constexpr uint32_t kDFCButton = 4;
constexpr uint32_t kDFCSCaptionClose = 0x0000;
constexpr uint32_t kDFCSCaptionMin = 0x0001;
constexpr uint32_t kDFCSCaptionMax = 0x0002;
constexpr uint32_t kDFCSCaptionRestore = 0x0003;
constexpr uint32_t kDFCSCaptionHelp = 0x0004;
constexpr uint32_t kDFCSButtonPush = 0x0010;
constexpr uint32_t kDFCSInactive = 0x0100;
constexpr uint32_t kDFCSPushed = 0x0200;
BOOL DrawFrameControl(HDC context, RECT* rect, uint32_t type, uint32_t state);

// SystemParametersInfoW: what the look and the pointer are set to. Only the asking actions are
// kept; a setting action is refused.
constexpr uint32_t kSPIGetDragFullWindows = 0x0026;
constexpr uint32_t kSPIGetNonClientMetrics = 0x0029;
constexpr uint32_t kSPIGetWorkArea = 0x0030;
constexpr uint32_t kSPIGetWheelScrollLines = 0x0068;
// The sizes and fonts of the non-client parts.
struct NONCLIENTMETRICSW {
    uint32_t cbSize = sizeof(NONCLIENTMETRICSW);
    int32_t iBorderWidth = 0;
    int32_t iScrollWidth = 0;
    int32_t iScrollHeight = 0;
    int32_t iCaptionWidth = 0;
    int32_t iCaptionHeight = 0;
    LOGFONTW lfCaptionFont;
    int32_t iSmCaptionWidth = 0;
    int32_t iSmCaptionHeight = 0;
    LOGFONTW lfSmCaptionFont;
    int32_t iMenuWidth = 0;
    int32_t iMenuHeight = 0;
    LOGFONTW lfMenuFont;
    LOGFONTW lfStatusFont;
    LOGFONTW lfMessageFont;
};
static_assert(sizeof(NONCLIENTMETRICSW) == 500, "callers pass the record by its size");
constexpr uint32_t kWheelScrollLines = 3;
// The wheel's lines per notch as the user set them (0xFFFFFFFF: a page); the answer of
// SystemParametersInfoW from now on.
void HostSetWheelScrollLines(uint32_t lines);
BOOL SystemParametersInfoW(uint32_t action, uint32_t uiParam, void* pvParam, uint32_t winIni);
