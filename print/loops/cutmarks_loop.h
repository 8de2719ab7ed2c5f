// CCutmarksLoop: marks where the paper is cut. Its marks take a border of 28 points around
// every page: corner lines, registration targets beside each side and the page number, all in
// the registration ink, which prints on every plate.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "print/loops/print_loop.h"

class RStyle;

constexpr uint32_t kCCutmarksLoopClassTag = 0x77042;
// The border the marks take on each side of the page: 28 points.
constexpr Fixed kCutmarksBorder = 0x1C0000;
// The corner lines: from 28 to 6 points out, 0.25 point wide.
constexpr Fixed kCutmarkLineOuter = 0x1C0000;
constexpr Fixed kCutmarkLineInner = 0x60000;
constexpr Fixed kCutmarkLineWidth = 0x4000;
// The registration targets: 17 points out from the trim edges; their lines 22 and 6 points
// long, their circles of radius 6 (outlined) and 3 (filled).
constexpr Fixed kTargetDistance = 0x110000;
constexpr Fixed kTargetLongLine = 0x160000;
constexpr Fixed kTargetShortLine = 0x60000;
constexpr Fixed kTargetOuterRadius = 0x60000;
constexpr Fixed kTargetInnerRadius = 0x30000;
// The page number: string 45 of list 700, in 9-point Courier on PostScript, else style 6.
constexpr int32_t kTextCutmarkPageNumber = 45;
constexpr Fixed kCutmarkFontSize = 0x90000;
constexpr int32_t kCutmarkFallbackStyle = 6;

class CPrintJob;
class CStr;

// The rectangle the marks beside a page frame: the job's client page, with the user's margins
// the paper.
TRect TrimRectOf(const CPrintJob* job);
// The registration ink, which prints on every plate, at a tint (kNoTint: full).
class RInk;
RInk RegistrationInk(int32_t tint);
// Writes a mark's text above the trim rectangle in the registration ink, centred on `centreX`,
// its baseline 17 points above the top plus half the style's ascent.
void DrawMarkLabel(IFocus* focus, const CStr& text, Fixed centreX, const TRect& trim);

class CCutmarksLoop : public CPrintLoop {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CCutmarksLoop(CPrintJob* job)
        : CPrintLoop(job, kCCutmarksLoopClassTag, kLoopOrderCutmarks) {}

    void AdornSize(uint16_t flags, TRect* adorn) override;
    // Draws the marks once the page's contents are drawn (flags 0x2).
    void AdornPage(uint16_t flags, IFocus* focus) override;
    void SetWithPageNumbers(bool on) { withPageNumbers = on; }
    bool WithPageNumbers() const { return withPageNumbers; }

    // The rectangle the marks frame: the client page, with the user's margins the paper.
    TRect TrimRect() const;
    // The page number's style: Courier at 9 points on a PostScript focus when the fonts have
    // it, else the printable default style 6.
    static RStyle PageNumberStyle(IFocus* focus);

private:
    bool withPageNumbers = true;
};
