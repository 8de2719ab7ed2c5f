// CGFocus: the focus a chart is drawn, measured and hit-tested through, over the drawing focus
// of a view. Only what the per-view cache asks of it is here yet: it is made for a contents and
// a view (the chart view or one of its sections, whose cache it then works in; else a cache of
// its own), it keeps its mode and flag words, and its measuring state records how far the
// drawing reached, so that CalcTryState can grow the margins of the sides that overflowed.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "extensions/Chartwork/model/view_cache.h"

#include <cstdint>

class CDocumentFormats;
class CGContents;
class CGView3DParam;
class CView;
class IFocus;

// The focus mode of the chart's own drawing and measuring, and its flag words: laying out
// (and drawing) a chart, and hit highlighting.
constexpr uint16_t kCGFocusModeChart = 1;
constexpr uint16_t kCGFocusFlagsDraw = 12;
constexpr uint16_t kCGFocusFlagsHilite = 15;

// Mode word: the labels-only pass (texts measured, not shown); the measuring limits (keeps the
// labels-only pass).
constexpr uint16_t kCGFocusLabelsOnly = 0x2000;
constexpr uint16_t kCGFocusMeasureLimits = 0x4000;
// Mode byte: a tracking drawing is running.
constexpr uint8_t kCGFocusTracking = 0x02;
// The last drawn text box of nothing drawn yet.
constexpr Fixed kCGFocusNoTextBox = 0x7FFFFFFF;

class CGFocus {
public:
    // A chart focus over the view's drawing focus (null: none, for measuring only).
    CGFocus(IFocus* focus, CGContents* contents, CView* view, uint16_t mode, uint16_t flags,
            CGView3DParam* viewParams);
    virtual ~CGFocus();
    CGFocus(const CGFocus&) = delete;
    CGFocus& operator=(const CGFocus&) = delete;

    CGContents* Contents() const { return contents; }
    CView* View() const { return view; }
    IFocus* UnderlyingFocus() const { return underlying; }
    // The cache the focus works in: its chart view's, else its own.
    TGViewCache* ViewCache() const { return cache; }
    uint16_t Mode() const { return mode; }
    void SetMode(uint16_t m) { mode = m; }
    uint16_t Flags() const { return flags; }
    uint8_t ModeByte() const { return modeByte; }
    void SetModeByte(uint8_t b) { modeByte = b; }
    bool Draws3D() const { return draws3D; }
    int16_t LineStyle() const { return lineStyle; }
    void SetLineStyle(int16_t style) { lineStyle = style; }
    bool PlainDot() const { return plainDot; }
    TRect& LastTextBox() { return lastTextBox; }

    // The measuring state: nothing is drawn, and how far the drawing reaches is recorded
    // (switching it on starts a new record).
    void SetTryState(bool on);
    bool InTryState() const { return tryState; }
    // Records a drawn extent (in the coordinates of the cache's drawing rectangle) while
    // measuring; the drawing operations call it.
    void RecordExtent(const TRect& extent);
    bool HasExtent() const { return hasExtent; }
    const TRect& Extent() const { return extent; }
    // For each side the recorded drawing reached beyond the cache's drawing rectangle: the
    // margin it needs is the overshoot plus the side's extra space; a smaller margin is raised
    // to it and the side's overflow bit set in the cache's layout word.
    void CalcTryState();

private:
    CGContents* contents;      // not held
    CView* view;               // not held
    IFocus* underlying;        // not held
    TGViewCache ownCache;      // used when the view is in no chart view
    TGViewCache* cache;        // ownCache or the chart view's
    CGView3DParam* viewParams; // not held; null when none
    CDocumentFormats* formats = nullptr;
    uint16_t mode;
    uint16_t flags;
    uint8_t modeByte = 0;
    bool draws3D = false;
    bool hitRecording = false;
    bool plainDot = true;
    int16_t lineStyle = 0;
    TRect lastTextBox{kCGFocusNoTextBox, kCGFocusNoTextBox, kCGFocusNoTextBox, kCGFocusNoTextBox};
    bool tryState = false;
    bool hasExtent = false;
    TRect extent; // what the drawing reached in the measuring state
};
