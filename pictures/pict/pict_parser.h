// TPICTParser: walks a QuickDraw picture (PICT, versions 1 and 2) opcode by opcode. It keeps the
// drawing state the opcodes change (pen, text, patterns, colours, origin, the last shapes),
// turns coordinates into 16.16 points relative to the picture frame, and hands every drawing
// operation to a virtual callback. It draws nothing itself: its callbacks only pass over the
// data that belongs to them. The information collector measures a picture through it, the
// drawer plays one onto a drawing focus.
//
// The walk trusts nothing it reads: every length and count is checked against the bytes the
// stream really has before anything is skipped, allocated or indexed.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "graphics/values/style.h"

#include <cstdint>

class TStream;

// Failures of a picture's data.
constexpr int32_t kStatusBadPICTData = static_cast<int32_t>(0x8022B018);
constexpr int32_t kStatusBadPICTVersion = static_cast<int32_t>(0x8022B028);
constexpr int32_t kStatusPICTNoStream = static_cast<int32_t>(0x80041018);

// The verbs of the shape opcodes.
constexpr int kPICTFrame = 0;
constexpr int kPICTPaint = 1;
constexpr int kPICTErase = 2;
constexpr int kPICTInvert = 3;
constexpr int kPICTFill = 4;

// Which pattern or colour a setting is for.
constexpr int kPICTForeground = 0;
constexpr int kPICTBackground = 1;
constexpr int kPICTBackPattern = 0;
constexpr int kPICTPenPattern = 1;
constexpr int kPICTFillPattern = 2;

// The picture comments the callbacks know.
constexpr int16_t kPICTCommentTextBegin = 150;
constexpr int16_t kPICTCommentTextEnd = 151;
constexpr int16_t kPICTCommentTextCenter = 154;
constexpr int16_t kPICTCommentPolyBegin = 160;
constexpr int16_t kPICTCommentPolyEnd = 161;
constexpr int16_t kPICTCommentPolyIgnore = 163;
constexpr int16_t kPICTCommentPolySmooth = 164;
constexpr int16_t kPICTCommentPolyClose = 165;
constexpr int16_t kPICTCommentDashedLine = 180;
constexpr int16_t kPICTCommentDashedStop = 181;
constexpr int16_t kPICTCommentSetLineWidth = 182;
constexpr int16_t kPICTCommentPostScriptBegin = 190;
constexpr int16_t kPICTCommentPostScriptEnd = 191;
constexpr int16_t kPICTCommentPostScriptHandle = 192;
constexpr int16_t kPICTCommentPostScriptFile = 196;
constexpr int16_t kPICTCommentRotateBegin = 200;
constexpr int16_t kPICTCommentRotateEnd = 201;
constexpr int16_t kPICTCommentRotateCenter = 202;

// The text encoding of a picture's text until its font says otherwise.
constexpr uint16_t kPICTDefaultEncoding = 256;

// A colour as QuickDraw keeps it.
struct TRGBTriplet {
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
    friend bool operator==(const TRGBTriplet&, const TRGBTriplet&) = default;
};

// What a bits opcode or a pixel pattern says of its pixel data.
struct TPICTBitsInfo {
    int16_t bounds[4] = {}; // left, top, right, bottom
    uint16_t rowBytes = 0;  // the flag bits removed
    int16_t packType = 0;   // 1 plain rows, 2 direct without pad byte, -1 (3, 4) counted rows
    int32_t pixMapAt = 0;   // the pixel-map fields after the bounds; 0 for an old bitmap
    int32_t colorTableAt = 0;
    int16_t colorCount = 0;
    int16_t mode = 0;
    int32_t maskAt = 0;
    int32_t maskBytes = 0;
    int32_t pixelsAt = 0;
    TRect source;      // as stored, without the coordinate offset
    TRect destination; // as stored, without the coordinate offset
    bool direct = false;
};

// The header of compressed QuickTime data: its matrix (16.16, the third column 2.30) and the
// source rectangle of the image (without the coordinate offset).
struct TQuickTimeHeader {
    int32_t matrix[9] = {};
    TRect source;
    // The source's corners through the matrix, normalised, offset-relative.
    TRect destination;
};

class TPICTParser {
public:
    TPICTParser();
    virtual ~TPICTParser();
    TPICTParser(const TPICTParser&) = delete;
    TPICTParser& operator=(const TPICTParser&) = delete;

    // Walks the picture from the stream's position (its 16-bit size, which is ignored, and its
    // frame) to the end opcode. A null stream throws kStatusPICTNoStream; errors of the data
    // and of the stream pass on.
    virtual void Parse(TStream* picture);

    const TRect& Frame() const { return frame; }
    Fixed XScale() const { return xScale; }
    Fixed YScale() const { return yScale; }
    Fixed HorizontalResolution() const { return hRes; }
    Fixed VerticalResolution() const { return vRes; }
    bool IsVersion2() const { return version2; }

protected:
    virtual void Reset();
    virtual void DoOpcode(int32_t opcode);
    virtual void BeginDrawing() {}
    virtual void PenSizeChanged() {}
    virtual void SetMode(int16_t /*mode*/, bool /*isText*/) {}
    virtual void SetRGBColor(const TRGBTriplet& /*rgb*/, int /*which*/) {}
    virtual void SetPattern(T8Pattern* /*pattern*/, int /*which*/) {}
    virtual void SetPixPattern(T8Pattern* oldPattern, TPICTBitsInfo* info, int which);
    virtual void DoClip(int32_t regionBytes);
    virtual void DoLine() {}
    virtual void DoRect(int /*verb*/) {}
    virtual void DoRRect(int /*verb*/) {}
    virtual void DoOval(int /*verb*/) {}
    virtual void DoArc(int /*verb*/) {}
    virtual void DoPoly(int verb, int32_t pointBytes);
    virtual void DoRgn(int verb, int32_t regionBytes);
    virtual void DoText(int32_t count);
    virtual void DoBits(TPICTBitsInfo* info);
    virtual void DoQuickTime(int32_t length, bool compressed);
    virtual void DoComment(int16_t kind, int32_t size);
    virtual void ConvertOldColor(int32_t /*color*/, TRGBTriplet* /*out*/) {}

    // ---- helpers ----
    // A point (v, h) or rectangle (top, left, bottom, right) of 16-bit values, in 16.16, with
    // or without the coordinate offset taken off.
    TPoint ReadPoint(bool offset = true);
    TRect ReadRect(bool offset = true);
    // Passes over n bytes; a negative n throws kStatusBadPICTData, one beyond the data the
    // stream's past-the-end error.
    void Skip(int64_t n);
    // Throws the past-the-end error unless n more bytes are there.
    void Require(int64_t n);
    void ReadBitsInfo(TPICTBitsInfo* info, bool pixPattern, bool mask, bool direct, bool packed);
    void SkipBitsData(const TPICTBitsInfo& info);
    // Reads the header of compressed QuickTime data and passes over its matte and mask; false
    // when the opcode's `length` bytes cannot hold it (nothing is read then).
    bool ReadQuickTimeHeader(int32_t length, TQuickTimeHeader* out);
    // Reads `count` characters of text (the count checked against the data).
    void ReadText(int32_t count, uint8_t* out);
    // 16.16 product, rounded, in 64 bits.
    static Fixed Scaled(Fixed value, Fixed scale);

    // ---- state ----
    TStream* stream = nullptr;
    Fixed xScale = kFixedOne;
    Fixed yScale = kFixedOne;
    TRect frame;
    TPoint frameCorner;
    TPoint origin;
    TPoint offset; // origin + frame corner
    Fixed hRes = 72 << 16;
    Fixed vRes = 72 << 16;
    TPoint lineStart, lineEnd;
    TRect lastRect;
    TRect lastRRect;
    Fixed ovalWidth = 0, ovalHeight = 0;
    TRect lastOval;
    TRect lastArc;
    int32_t arcStart = 0, arcAngle = 0;
    TRect lastPolyBounds;
    TRect lastRegionBounds;
    TRGBTriplet background{0xFFFF, 0xFFFF, 0xFFFF};
    TRGBTriplet foreground;
    bool backgroundSet = false;
    TPoint penLocation;
    int16_t penWidth = 1, penHeight = 1;
    uint16_t penFraction = 0x8000;
    TPoint textLocation;
    Fixed textSize = 0;
    Fixed spaceExtra = 0;
    Fixed textRatioH = kFixedOne, textRatioV = kFixedOne;
    uint16_t textEncoding = kPICTDefaultEncoding;
    int16_t fontNumber = 0;
    // The name the picture gave its current font, or empty for a numbered font.
    char fontName[256] = {};
    RStyle textStyle;
    bool version2 = false;
    bool drawingStarted = false;
    int32_t afterOpcode = 0;
    bool done = false;

private:
    void MoveLocations(Fixed dx, Fixed dy);
    void ReadTextOpcode(int32_t opcode);
    void ReadFontName();
    void ReadPixPatternOpcode(int which);
    void ReadHeaderOp();
    void SetOffset();
    int32_t ReadAngle();
};

// The name of a classic Macintosh font number, or null for one not known.
const char* PICTFontName(int16_t fontNumber);
