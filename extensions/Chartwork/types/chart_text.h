// TGText: one text of a chart being drawn (a value label, an axis label or title), as the chart
// focus places it: its text style and number format, its colour and background draw styles,
// its rotation, its rotation centre, its device offsets, its offset direction, its highlight
// kind, and the slots where the focus leaves what it drew. A text object lives for one drawing
// call of its caller.
//
// Here is its plain form: a label text whose rotation centre is its middle, drawn by the focus
// at a chart point moved along its offset direction.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "extensions/Chartwork/drawing/matrix.h"
#include "extensions/Chartwork/drawing/vectors.h"

#include <cstdint>

class CGFocus;
class CStr;
class RShape;

// Text flags: an axis title; record the text's extent along its offset direction; a value label.
constexpr uint32_t kTGTextTitle = 0x100;
constexpr uint32_t kTGTextRecordExtent = 0x200;
constexpr uint32_t kTGTextLabel = 0x400;
// The highlight kind's outline kind (a negative kind's low 7 bits): invalidated, or drawn.
constexpr uint8_t kTGTextOutlineKindMask = 0x7F;
constexpr uint8_t kTGTextOutlineInvalidate = 2;

class TGText {
public:
    // A text drawn through focus (not held) in the text style and number format (0: the
    // document's first), on the colour's draw style, with the flags and an angle in degrees
    // about the text's rotation centre.
    TGText(CGFocus* focus, int16_t textStyle, int16_t numberFormat, int16_t colour, uint32_t flags,
           int32_t angle);
    TGText(const TGText&) = delete;
    TGText& operator=(const TGText&) = delete;

    void SetTextStyle(int16_t style, const int16_t* format);
    // The offset from the anchor: the direction (chart space) made as long as distance (16.16
    // points), kept as the text's offset vector.
    void SetOffsetDir(const TGVector& direction, Fixed distance);
    const TGVector& OffsetVector() const { return offsetVector; }
    // The user's drag offset in device units.
    void SetOffset(const TPoint& offset) { xOffset = offset.x, yOffset = offset.y; }

    // Draw (or invalidate) a string, or a chart small text by index, at a chart point moved by
    // the offset vector: the focus's answers.
    bool DrawString(const TGVector& at, CStr* text);
    bool DrawString(const TGVector& at, CStr* text, int32_t formatA, int32_t formatB);
    bool DrawSTIndex(const TGVector& at, int32_t index);
    bool DrawUnchangedST(const TGVector& at, int32_t index);
    // A number in the text's number format.
    bool DrawNumber(const TGVector& at, const double& number);
    bool InvalidateString(const TGVector& at, CStr* text);
    bool InvalidateSTIndex(const TGVector& at, int32_t index);
    bool InvalidateUnchangedST(const TGVector& at, int32_t index);
    bool InvalidateNumber(const TGVector& at, const double& number);

    // The rotation centre for a text of size (w, h) in points, relative to its anchor: the
    // centre factors times the size (the text's middle unless they were set).
    void GetRotCenter(const double& w, const double& h, uint16_t how, double* cx, double* cy) const;

    // A chart small text's bounds as its lines lay it out at the wrap width (the axis length
    // of a title, else the good width), and the placement bits for the focus
    // (kCGTextBackground, and kCGTextRotCenterOption for more than one line); false when the
    // chart has no such text or it has no characters. Outside the measuring state the part's
    // area in the focus's view becomes the frame it was laid out in (into frame when given).
    bool GetTextBounds(int32_t index, TRect* bounds, uint16_t* how, TRect* frame = nullptr) const;
    // The width small texts wrap at: the good width, else a third of the view's.
    Fixed WrapWidth() const;

    CGFocus* focus;
    int16_t textStyle;
    int16_t numberFormat;
    int16_t colour;         // the text colour: a draw-style index (0: the style's own)
    int16_t background = 0; // the background draw style (0: none)
    uint32_t flags;
    int32_t angle;
    TGMatrix matrix; // the rotation about z by angle
    Fixed xOffset = 0, yOffset = 0;
    int8_t hiliteKind = 0;       // 0 normal, positive handles, negative outline kind
    RShape* collector = nullptr; // texts are added to it instead of being drawn
    RShape* outline = nullptr;   // receives the outline of the text drawn
    Fixed gap = 0;               // the space between labels in the overlap test (16.16)
    TGVector offsetVector{0, 0, 0};
    TGVector* longestOffset = nullptr; // a title's longest offset so far
    // Which point of the text box lies on the anchor, as 16.16 factors of its width (0 the
    // left edge) and height (0 the bottom, -1 the top).
    Fixed centreX = 0x8000;
    Fixed centreY = -0x8000;
    // The width at which labels wrap (16.16; 0: a third of the view's width), and a title's
    // (the projected length of its axis; 0: the labels').
    Fixed goodWidth = 0;
    Fixed axisLength = 0;
    virtual ~TGText() = default;
};
