/*
 * Reads a Windows metafile, old, placeable or enhanced, record by record and calls one virtual
 * handler for each record it plays. ReadWMFData prepares the stream and the focus, finds out which
 * header there is and enters one of two loops; each loop checks a record's size, and RunRecord
 * confines the handler to that record and then moves to the next. The handlers share the window
 * and viewport values, and changes to the map mode or the extents pass through
 * CalculateScaleFactor, which derives the 16.16 scales that turn record units into points. Path
 * records gather contours that ContourShape packs into one shape for drawing or clipping. Saved
 * focus states are counted in saveDepth, so that an early end or an exception can still undo them.
 */
#include "pictures/wmf/wmf_parser.h"

#include "pictures/wmf/wmf_records.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/stream.h"
#include "core/numeric/integer_helpers.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/values/point_to_pixel.h"
#include "runtime/application/threads/loom.h"

#include <cstdlib>
#include <cstring>

using namespace WMF;

namespace {

// Record headers: an old record's size (in 16-bit words) and function, an enhanced record's
// type and size (in bytes).
constexpr int32_t kWMFRecordHeaderBytes = 6;
constexpr int32_t kEMFRecordHeaderBytes = 8;
// The 8 bytes of type and size plus the 80 bytes that ReadEMFHeader takes field by field; a longer
// header has its remainder skipped.
constexpr uint32_t kEMFHeaderBytes = 88;
constexpr int32_t kPlaceableHeaderBytes = 22;

// A 32-bit quotient of 32-bit values, truncated; a zero divisor gives 0.
int32_t Quotient(int32_t n, int32_t d) {
    if (d == 0) return 0;
    // Dividing in 64 bits matters for -2147483648 / -1, whose result does not fit 32 bits and
    // would be undefined there.
    return Wrap(int64_t{n} / d);
}

// Negated in 64 bits, since the smallest 32-bit value has no positive counterpart.
int32_t Abs32(int32_t v) {
    return v < 0 ? Wrap(-int64_t{v}) : v;
}

// Replaces the sign of v instead of flipping it, so applying it again changes nothing:
// SignedBy(-18577, false) gives 18577, and so does a second call.
int32_t SignedBy(int32_t v, bool negative) {
    return negative ? Wrap(-int64_t{Abs32(v)}) : Abs32(v);
}

// The product's sign as its low 32 bits give it.
bool NegativeProduct(int32_t a, int32_t b) {
    // A zero factor counts as not negative, so extents that were not set leave a scale positive.
    // Two positive factors can still answer true: 65536 * 32768 is 2^31, which wraps to a negative
    // value.
    return Wrap(int64_t{a} * b) < 0;
}

// Any other kind of exception fails the cast and answers false, so that RunRecord passes it on.
bool IsLimitError(CException* e) {
    auto* error = dynamic_cast<CErrorException*>(e);
    return error && error->ErrorCode() == kStatusStreamLimit;
}

} // namespace

TWMFParser::TWMFParser() {
    penStyle.Init();
    fillStyle.Init();
    penInk.Init();
    brushInk.Init();
    InitParserMembers();
}

TWMFParser::~TWMFParser() = default;

// Resets the drawing state and the scales, but leaves the window and viewport origins and extents
// as they are.
void TWMFParser::InitParserMembers() {
    mapMode = kMapText;
    textAlign = 0;
    penVisible = brushVisible = true;
    xScale = yScale = kFixedOne;
    saveDepth = 0;
    polyFillMode = kPolyFillAlternate;
    backgroundColor = 0x00FFFFFF;
    backgroundMode = 0;
    current = TPoint();
    std::memset(brushPattern.rows, 0xFF, sizeof brushPattern.rows);
    pathFlags = 0;
    stop = false;
}

// ---- readers ----

int32_t TWMFParser::ReadInt() {
    // Integers take 32 bits in enhanced records and 16 bits in old ones. The short form is
    // sign-extended, so 0xFFFF gives -1.
    if (IsEnhanced()) {
        int32_t v;
        *stream >> v;
        return v;
    }
    int16_t v;
    *stream >> v;
    return v;
}

uint32_t TWMFParser::ReadUInt() {
    if (IsEnhanced()) {
        uint32_t v;
        *stream >> v;
        return v;
    }
    // Zero-extended, unlike ReadInt: 0xFFFF gives 65535.
    uint16_t v;
    *stream >> v;
    return v;
}

int16_t TWMFParser::ReadInt16() {
    int16_t v;
    *stream >> v;
    return v;
}

// For distances such as widths: the value is scaled but the window origin is not subtracted, as
// MapX does for positions. A negative scale makes the result negative.
int32_t TWMFParser::ReadIntAsXValue() {
    return Wrap(int64_t{ReadInt()} * xScale);
}

int32_t TWMFParser::ReadIntAsYValue() {
    return Wrap(int64_t{ReadInt()} * yScale);
}

// The origin goes off before scaling, because it is in record units too. With xScale 3276, origin
// 100 and x 300 the result is 200 * 3276 = 655200, about 10 points in 16.16.
int32_t TWMFParser::MapX(int32_t x) const {
    return Wrap(int64_t{Wrap(int64_t{x} - windowOrg[0])} * xScale);
}

int32_t TWMFParser::MapY(int32_t y) const {
    return Wrap(int64_t{Wrap(int64_t{y} - windowOrg[1])} * yScale);
}

// Red sits in the low byte. Multiplying by 257 repeats the byte in both halves of the 16-bit
// component, so 0xFF becomes exactly 0xFFFF and 0x80 becomes 0x8080.
void TWMFParser::ReadColorValue(TDirectColor* out) {
    uint32_t c;
    *stream >> c;
    *out = TDirectColor(kColorRGB, uint16_t((c & 0xFF) * 257), uint16_t(((c >> 8) & 0xFF) * 257),
                        uint16_t(((c >> 16) & 0xFF) * 257));
}

void TWMFParser::ReadRGBColorValue(TSetColor* out) {
    uint32_t c;
    *stream >> c;
    // Here blue sits in the low byte and red in the third, the reverse of what ReadColorValue
    // reads; swapping the two readers would exchange red and blue.
    out->blue = uint16_t((c & 0xFF) * 257);
    out->green = uint16_t(((c >> 8) & 0xFF) * 257);
    out->red = uint16_t(((c >> 16) & 0xFF) * 257);
    out->spare = 0;
}

TRect TWMFParser::GetRectData() {
    TRect r;
    if (IsEnhanced()) {
        r.left = ReadIntAsXCoord();
        r.top = ReadIntAsYCoord();
        r.right = ReadIntAsXCoord();
        r.bottom = ReadIntAsYCoord();
    } else {
        // Old records store their parameters last to first, so the rectangle starts with its
        // bottom. The reads must stay in this order, as each takes the next value from the stream.
        r.bottom = ReadIntAsYCoord();
        r.right = ReadIntAsXCoord();
        r.top = ReadIntAsYCoord();
        r.left = ReadIntAsXCoord();
    }
    return r;
}

void TWMFParser::SkipBytes(int32_t n) {
    stream->SetPos(n, 1);
}

// Depends on recordEnd, which RunRecord sets, so the answer has meaning only inside a handler. A
// position beyond the end gives 0, not a negative count.
int32_t TWMFParser::RecordBytesLeft() const {
    const int32_t left = recordEnd - stream->GetPos();
    return left > 0 ? left : 0;
}

// ---- playing ----

void TWMFParser::ReadWMFData(TStream* s, int32_t metafileKind) {
    stream = s;
    // The byte order is changed for the play only; it is remembered here and put back after the
    // cleanup, also when playing failed.
    const bool wasSwapped = stream->Swapped();
    stream->SetSex(false);
    const RInk white(TDirectColor(kColorRGB, 0xFFFF, 0xFFFF, 0xFFFF));
    // Keeps the first exception while the focus and stream are put back; it is thrown on only
    // after that.
    CException* failure = nullptr;
    try {
        if (focus) {
            // This outermost state is not counted in saveDepth. ResetClip relies on it: at depth 0
            // it is the state that the clip falls back to.
            focus->SaveState();
            focus->SetBackgroundInk(white);
        }
        kind = metafileKind;
        if (kind == kMetaFileEnhanced) {
            ReadEMFOpCode();
        } else {
            const int32_t start = stream->GetPos();
            uint32_t key = 0;
            *stream >> key;
            // The key was only peeked at. In a plain metafile these four bytes are the start of
            // the ordinary header, so they must be read again.
            stream->SetPos(start);
            if (key == kPlaceableKey) {
                TPlaceableHeader& p = placeable;
                *stream >> p.key >> p.handle >> p.box[0] >> p.box[1] >> p.box[2] >> p.box[3] >>
                    p.unitsPerInch >> p.reserved >> p.checksum;
                // Set before any record runs, so that a later window extent is mapped through
                // ActualizeAnisotropic with the placeable header's units and box.
                mapMode = kMapAnisotropic;
                // Without units per inch a unit is taken as a point.
                xScale = yScale = p.unitsPerInch ? kPointsPerInch / p.unitsPerInch : kFixedOne;
            }
            // A plain metafile starts in MM_TEXT at the display's scale.
            if (!IsPlaceable()) CalculateScaleFactor();
            bool headerRead = true;
            try {
                TWMFHeader& h = wmfHeader;
                *stream >> h.type >> h.headerSize >> h.version >> h.size >> h.objects >>
                    h.largestRecord >> h.parameters;
            } catch (CException* e) {
                // A cancellation has to reach the caller. Any other failure to read the header is
                // released and leaves an empty picture: no record is played and no error is
                // reported.
                if (e->IsA(kCCancelExceptionClassTag)) throw;
                e->Release();
                headerRead = false;
            }
            if (headerRead) ReadWMFOpCode();
        }
    } catch (CException* e) {
        failure = e;
    }
    try {
        // States that records saved but did not restore lie above the outermost one, so they must
        // go first. After a normal end record PopSaveDepth has already brought the count to 0.
        while (saveDepth > 0) {
            if (focus) focus->RestoreState();
            --saveDepth;
        }
        if (focus) {
            focus->RestoreState();
            focus->SetBackgroundInk(white);
        }
    } catch (CException* e) {
        // Only one exception can leave. The earlier one tells more about the cause, so a later one
        // is released here.
        if (failure)
            e->Release();
        else
            failure = e;
    }
    stream->SetSex(wasSwapped);
    // The stream belongs to the caller and is used only during the play, so no pointer to it is
    // kept.
    stream = nullptr;
    if (failure) throw failure;
}

template <typename Handler>
void TWMFParser::RunRecord(int32_t start, int32_t end, Handler handler) {
    (void)start;
    // Both bounds are set before the handler runs: recordEnd serves RecordBytesLeft, and the
    // stream limit turns a read past the record into an exception.
    recordEnd = end;
    stream->SetStreamLimit(end);
    try {
        handler();
    } catch (CException* e) {
        // The limit is lifted before the exception is looked at, so that it does not stay on the
        // caller's stream when the exception passes on.
        stream->SetStreamLimit(kStreamNoLimit);
        // A handler that read past its record loses only that record.
        if (!IsLimitError(e)) throw;
        e->Release();
    }
    stream->SetStreamLimit(kStreamNoLimit);
    // Goes to the record's end whatever the handler read, so handlers may ignore trailing fields.
    // Once stop is set the position stays where the last handler left it.
    if (!stop) stream->SetPos(end);
}

void TWMFParser::ReadWMFOpCode() {
    while (!stop) {
        // Called between records, when no stream limit is in force.
        YieldIfTimeSliceOver();
        const int32_t start = stream->GetPos();
        uint32_t words = 0;
        uint16_t function = 0;
        *stream >> words >> function;
        // A record must hold its own header and lie within the data.
        const int64_t bytes = int64_t{words} * 2;
        // The smallest size is 3 words, a header without parameters. A size of 0 would set the
        // position back to the same record for ever. The test runs in 64 bits because twice a
        // 32-bit word count may not fit 32; once it has passed, the casts below cannot overflow.
        if (bytes < kWMFRecordHeaderBytes || bytes > int64_t{stream->EoF()} - start)
            ThrowError(kStatusBadMetafile);
        const auto end = static_cast<int32_t>(start + bytes);
        const auto parameterBytes = static_cast<int32_t>(bytes - kWMFRecordHeaderBytes);
        RunRecord(start, end, [&] { DispatchWMF(static_cast<int16_t>(function), parameterBytes); });
    }
    stop = true;
}

void TWMFParser::DispatchWMF(int16_t function, int32_t parameterBytes) {
    switch (function) {
    case kMetaEOF:
        // The end record undoes what is still saved, since a metafile may end without restoring
        // its states.
        PopSaveDepth();
        stop = true;
        break;
    case kMetaSaveDC:
        DoSaveDC();
        break;
    // These records have no effect, but they must be listed: the default case would end the
    // picture at them.
    case kMetaRealizePalette:
    case kMetaSetPalEntries:
    case kMetaSetRelAbs:
    case kMetaSetTextCharExtra:
    case kMetaCreatePatternBrush:
    case kMetaCreateBitmap:
        break;
    case kMetaCreatePalette:
        DoCreatePalette(parameterBytes);
        break;
    case kMetaSetBkMode:
        DoSetBkMode();
        break;
    case kMetaSetMapMode:
        DoSetMapMode();
        break;
    case kMetaSetROP2:
        DoSetROP2();
        break;
    case kMetaSetPolyFillMode:
        DoSetPolyFillMode();
        break;
    case kMetaSetStretchBltMode:
        DoSetStretchBltMode();
        break;
    case kMetaRestoreDC:
        DoRestoreDC();
        break;
    // The argument tells DoCreateRegion which record it serves: 0 creates, 1 fills, 2 frames, 3
    // inverts, 4 paints and 5 selects the clip. The enhanced region records use the same numbers.
    case kMetaInvertRegion:
        DoCreateRegion(3);
        break;
    case kMetaPaintRegion:
        DoCreateRegion(4);
        break;
    case kMetaSelectClipRegion:
        DoCreateRegion(5);
        break;
    case kMetaSelectObject:
        DoSelectObject();
        break;
    case kMetaSetTextAlign:
        DoSetTextAlign();
        break;
    case kMetaResizePalette:
        DoResizePalette();
        break;
    case kMetaDIBCreatePatternBrush:
        DoCreatePatternBrush();
        break;
    case kMetaDeleteObject:
        DoDeleteObject();
        break;
    case kMetaSetBkColor:
        DoSetBkColor();
        break;
    case kMetaSetTextColor:
        DoSetTextColor();
        break;
    case kMetaSetTextJustification:
        DoSetTextJustification();
        break;
    case kMetaSetWindowOrg:
        DoSetWindowOrg();
        break;
    case kMetaSetWindowExt:
        DoSetWindowExt();
        break;
    case kMetaSetViewportOrg:
        DoSetViewPortOrg();
        break;
    case kMetaSetViewportExt:
        DoSetViewPortExt();
        break;
    case kMetaOffsetWindowOrg:
        DoOffsetWindowOrg();
        break;
    case kMetaOffsetViewportOrg:
        DoOffsetViewPortOrg();
        break;
    case kMetaLineTo:
        DoLineTo();
        break;
    case kMetaMoveTo:
        DoMoveTo();
        break;
    case kMetaOffsetClipRgn:
        DoOffsetClipRgn();
        break;
    case kMetaFillRegion:
        DoCreateRegion(1);
        break;
    case kMetaSetMapperFlags:
        DoSetMapperFlags();
        break;
    case kMetaSelectPalette:
        DoSelectPalette();
        break;
    case kMetaCreatePenIndirect:
        DoCreatePenIndirect();
        break;
    case kMetaCreateFontIndirect:
        DoCreateFontIndirect(parameterBytes);
        break;
    case kMetaCreateBrushIndirect:
        DoCreateBrushIndirect();
        break;
    case kMetaCreateBitmapIndirect:
        DoCreateBitmapIndirect();
        break;
    case kMetaPolygon:
        DoPolygon16();
        break;
    case kMetaPolyline:
        DoPolyline16();
        break;
    case kMetaScaleWindowExt:
        DoScaleWindowExt();
        break;
    case kMetaScaleViewportExt:
        DoScaleViewPortExt();
        break;
    case kMetaExcludeClipRect:
        DoExcludeClipRect();
        break;
    case kMetaIntersectClipRect:
        DoIntersectClipRect();
        break;
    case kMetaEllipse:
        DoEllipse();
        break;
    case kMetaFloodFill:
        DoFloodFill();
        break;
    case kMetaRectangle:
        DoRectangle();
        break;
    case kMetaSetPixel:
        DoSetPixel();
        break;
    case kMetaFrameRegion:
        DoCreateRegion(2);
        break;
    case kMetaAnimatePalette:
        DoAnimatePalette();
        break;
    case kMetaTextOut:
        DoTextOut(uint16_t(kMetaTextOut), parameterBytes);
        break;
    case kMetaPolyPolygon:
        DoPolyPolygon16();
        break;
    case kMetaRoundRect:
        DoRoundRect();
        break;
    case kMetaPatBlt:
        DoPatBlt();
        break;
    case kMetaEscape:
        DoEscape();
        break;
    case kMetaDrawText:
        DoDrawText();
        break;
    case kMetaCreateRegion:
        DoCreateRegion(0);
        break;
    case kMetaArc:
        DoArc();
        break;
    case kMetaPie:
        DoPie();
        break;
    case kMetaChord:
        DoChord();
        break;
    case kMetaBitBlt:
    case kMetaDIBBitBlt:
    case kMetaStretchBlt:
    case kMetaDIBStretchBlt:
    case kMetaStretchDIB:
        // One handler serves five records and needs the function code to tell them apart. The cast
        // to 16 unsigned bits stops a code above 0x7FFF from being sign-extended into the 32-bit
        // parameter.
        DoStretchDIBits(uint16_t(function));
        break;
    case kMetaExtTextOut:
        DoTextOut(uint16_t(kMetaExtTextOut), parameterBytes);
        break;
    case kMetaSetDIBToDev:
        DoSetDiBitsToDevice();
        break;
    default:
        // Records this reader does not know end the picture.
        stop = true;
        break;
    }
}

void TWMFParser::ReadEMFOpCode() {
    while (!stop) {
        YieldIfTimeSliceOver();
        const int32_t start = stream->GetPos();
        uint32_t type = 0, size = 0;
        *stream >> type >> size;
        // The size is in bytes here and includes the 8 bytes of type and size. A smaller value
        // would make parameterBytes negative, and 0 would play the same record endlessly.
        if (size < uint32_t(kEMFRecordHeaderBytes) ||
            int64_t{size} > int64_t{stream->EoF()} - start)
            ThrowError(kStatusBadMetafile);
        const auto end = static_cast<int32_t>(start + int64_t{size});
        const auto parameterBytes = static_cast<int32_t>(size) - kEMFRecordHeaderBytes;
        // The handler sees only what follows these two fields, yet ReadEMFHeader needs the size to
        // know how long the header is.
        if (type == kEmrHeader) {
            emfHeader.type = type;
            emfHeader.size = size;
        }
        RunRecord(start, end, [&] { DispatchEMF(type, parameterBytes); });
    }
}

void TWMFParser::ReadEMFHeader() {
    TEMFHeader& h = emfHeader;
    for (int32_t& v : h.bounds)
        *stream >> v;
    for (int32_t& v : h.frame)
        *stream >> v;
    *stream >> h.signature >> h.version >> h.bytes >> h.records >> h.handles >> h.reserved >>
        h.descriptionLength >> h.descriptionOffset >> h.paletteEntries >> h.device[0] >>
        h.device[1] >> h.millimetres[0] >> h.millimetres[1];
    // A header of 108 bytes, for example, has 20 more than the fields read above.
    if (h.size > kEMFHeaderBytes) SkipBytes(static_cast<int32_t>(h.size - kEMFHeaderBytes));
    // Needs the bounds and the frame, so it must come after the reads.
    HeaderScales(&xScale, &yScale);
    // The corner of the bounds becomes the window origin, so that MapX and MapY take the picture's
    // top left to 0.
    windowOrg[0] = h.bounds[0];
    windowOrg[1] = h.bounds[1];
}

// Scales that make the header's bounds fill its frame.
void TWMFParser::HeaderScales(Fixed* x, Fixed* y) const {
    const TEMFHeader& h = emfHeader;
    // A frame 20000 wide (in 0.01 mm) over bounds 1000 wide makes a device unit 20 hundredths of a
    // millimetre. The frame is multiplied by the scale before it is divided, which keeps the
    // fraction of the quotient.
    const int32_t w = Wrap(int64_t{h.bounds[2]} - h.bounds[0]);
    const int32_t v = Wrap(int64_t{h.bounds[3]} - h.bounds[1]);
    // Bounds without width or height: a device unit is taken as 0.01 mm.
    *x = w ? Quotient(Wrap(int64_t{Wrap(int64_t{h.frame[2]} - h.frame[0])} * kHundredthMillimetre),
                      w)
           : kHundredthMillimetre;
    *y = v ? Quotient(Wrap(int64_t{Wrap(int64_t{h.frame[3]} - h.frame[1])} * kHundredthMillimetre),
                      v)
           : kHundredthMillimetre;
}

// Many handlers are shared with DispatchWMF. The two formats differ in the width and the order of
// the integers, so shared handlers have to ask IsEnhanced or use readers that do.
void TWMFParser::DispatchEMF(uint32_t type, int32_t parameterBytes) {
    switch (type) {
    case kEmrHeader:
        ReadEMFHeader();
        break;
    case kEmrEOF:
        stop = true;
        PopSaveDepth();
        break;
    case kEmrPolygon:
        DoPolygon32();
        break;
    case kEmrPolyline:
        DoPolyline32();
        break;
    case kEmrPolyPolygon:
        DoPolyPolygon32();
        break;
    case kEmrSetWindowExtEx:
        DoSetWindowExt();
        break;
    case kEmrSetWindowOrgEx:
        DoSetWindowOrg();
        break;
    case kEmrSetViewportExtEx:
        DoSetViewPortExt();
        break;
    case kEmrSetViewportOrgEx:
        DoSetViewPortOrg();
        break;
    case kEmrSetPixelV:
        DoSetPixel();
        break;
    case kEmrSetMapperFlags:
        DoSetMapperFlags();
        break;
    case kEmrSetMapMode:
        DoSetMapMode();
        break;
    case kEmrSetBkMode:
        DoSetBkMode();
        break;
    case kEmrSetPolyFillMode:
        DoSetPolyFillMode();
        break;
    case kEmrSetROP2:
        DoSetROP2();
        break;
    case kEmrSetStretchBltMode:
        DoSetStretchBltMode();
        break;
    case kEmrSetTextAlign:
        DoSetTextAlign();
        break;
    case kEmrSetTextColor:
        DoSetTextColor();
        break;
    case kEmrSetBkColor:
        DoSetBkColor();
        break;
    case kEmrOffsetClipRgn:
        DoOffsetClipRgn();
        break;
    case kEmrMoveToEx:
        DoMoveTo();
        break;
    case kEmrExcludeClipRect:
        DoExcludeClipRect();
        break;
    case kEmrIntersectClipRect:
        DoIntersectClipRect();
        break;
    case kEmrScaleViewportExtEx:
        DoScaleViewPortExt();
        break;
    case kEmrScaleWindowExtEx:
        DoScaleWindowExt();
        break;
    case kEmrSaveDC:
        DoSaveDC();
        break;
    case kEmrRestoreDC:
        DoRestoreDC();
        break;
    case kEmrModifyWorldTransform:
        DoModifyWorldTransform();
        break;
    case kEmrSelectObject:
        DoSelectObject();
        break;
    case kEmrCreatePen:
        DoCreatePenIndirect();
        break;
    case kEmrCreateBrushIndirect:
        DoCreateBrushIndirect();
        break;
    case kEmrDeleteObject:
        DoDeleteObject();
        break;
    case kEmrEllipse:
        DoEllipse();
        break;
    case kEmrRectangle:
        DoRectangle();
        break;
    case kEmrRoundRect:
        DoRoundRect();
        break;
    case kEmrArc:
    case kEmrArcTo:
        DoArc();
        break;
    case kEmrChord:
        DoChord();
        break;
    case kEmrPie:
        DoPie();
        break;
    case kEmrSelectPalette:
        DoSelectPalette();
        break;
    case kEmrCreatePalette:
        DoCreatePalette(parameterBytes);
        break;
    case kEmrResizePalette:
        DoResizePalette();
        break;
    case kEmrExtFloodFill:
        DoFloodFill();
        break;
    case kEmrLineTo:
        DoLineTo();
        break;
    case kEmrSetMiterLimit:
        DoSetMiterLimit();
        break;
    case kEmrBeginPath:
    case kEmrEndPath:
    case kEmrCloseFigure:
    case kEmrFillPath:
    case kEmrStrokeAndFillPath:
    case kEmrStrokePath:
    case kEmrSelectClipPath:
        PathRecord(type);
        break;
    case kEmrFillRgn:
        DoEnhancedRegion(1);
        break;
    case kEmrFrameRgn:
        DoEnhancedRegion(2);
        break;
    case kEmrInvertRgn:
        DoEnhancedRegion(3);
        break;
    case kEmrPaintRgn:
        DoEnhancedRegion(4);
        break;
    case kEmrExtSelectClipRgn:
        DoCreateRegion(5);
        break;
    case kEmrBitBlt:
    case kEmrStretchBlt:
    case kEmrStretchDIBits:
        DoStretchDIBits(type);
        break;
    case kEmrExtCreateFontIndirectW:
        DoCreateFontIndirect(parameterBytes);
        break;
    case kEmrExtTextOutA:
    case kEmrExtTextOutW:
    case kEmrPolyTextOutA:
    case kEmrPolyTextOutW:
        DoTextOut(type, parameterBytes);
        break;
    case kEmrPolyBezier16:
        DoPolyBezier16();
        break;
    case kEmrPolygon16:
        DoPolygon16();
        break;
    case kEmrPolyline16:
        DoPolyline16();
        break;
    case kEmrPolyBezierTo16:
        DoPolyBezierTo16();
        break;
    case kEmrPolylineTo16:
        DoPolylineTo16();
        break;
    case kEmrPolyPolygon16:
        DoPolyPolygon16();
        break;
    case kEmrCreateMonoBrush:
        DoCreateMonoBrush();
        break;
    case kEmrCreateDIBPatternBrushPt:
        DoCreatePatternBrush();
        break;
    case kEmrExtCreatePen:
        DoExtCreatePen();
        break;
    case kEmrCreateColorSpace:
        DoCreateColorSpace();
        break;
    case kEmrSetColorSpace:
        DoSetColorSpace();
        break;
    case kEmrDeleteColorSpace:
        DoDeleteColorSpace();
        break;
    default:
        // Every other record of an enhanced metafile is skipped.
        break;
    }
}

void TWMFParser::PathRecord(uint32_t type) {
    switch (type) {
    case kEmrBeginPath:
        path.clear();
        // An assignment, not an added flag: it also forgets that an earlier path was closed or
        // used, so nothing can be drawn until the new path has ended.
        pathFlags = kPathCollecting;
        break;
    case kEmrEndPath:
        closedPath = std::move(path);
        // A moved-from vector is valid but its content is unspecified, so it is emptied
        // explicitly.
        path.clear();
        // Drops the collecting flag and keeps only a figure-closed mark next to the closed flag,
        // which drawing and clipping wait for.
        pathFlags = int16_t((pathFlags & kPathFigureClosed) | kPathClosed);
        break;
    case kEmrCloseFigure:
        pathFlags |= kPathFigureClosed;
        break;
    case kEmrFillPath:
    case kEmrStrokeAndFillPath:
    case kEmrStrokePath: {
        // The record's bounds are read past; the shape comes from the path alone.
        for (int i = 0; i < 4; ++i)
            ReadInt();
        pathFlags |= kPathUsed;
        // The mode works as two bits: 1 strokes, 2 fills and 3 does both. It takes effect only
        // when an end-path record has closed the path.
        const int32_t mode = type == kEmrFillPath ? 2 : type == kEmrStrokeAndFillPath ? 3 : 1;
        if (pathFlags & kPathClosed) DrawShape(PathShape(), mode);
        break;
    }
    case kEmrSelectClipPath: {
        pathFlags |= kPathUsed;
        const uint32_t mode = ReadUInt();
        // The path is intersected with the current clip below, so replacing the clip works only if
        // the old one is dropped first.
        if (mode == kRgnCopy) ResetClip();
        if ((mode == kRgnAnd || mode == kRgnOr || mode == kRgnCopy) && focus &&
            (pathFlags & kPathClosed)) {
            RShape clip = PathShape();
            // The shape built from the path does not know the metafile's fill mode; without this,
            // overlapping contours could clip by the other rule.
            clip.SetFill(polyFillMode == kPolyFillWinding ? kFillWinding : kFillAlternate);
            focus->ClipShape(kClipIntersect, clip, 0);
        }
        break;
    }
    default:
        break;
    }
}

RShape TWMFParser::ContourShape(const std::vector<std::vector<TPoint>>& contours, bool cubic) {
    // Starts with the 4 bytes of the contour count; each contour then adds its own point count and
    // points. The sum is kept in 64 bits so that it can be tested before it is cut to 32 for the
    // allocation.
    uint64_t bytes = 4;
    for (const std::vector<TPoint>& c : contours)
        bytes += TPolygon::BytesOf(int32_t(c.size()));
    if (bytes > kStreamNoLimit) ThrowError(kStatusBadMetafile);
    auto* block = static_cast<uint8_t*>(Malloc(uint32_t(bytes), kAllocThrow));
    const auto n = int32_t(contours.size());
    std::memcpy(block, &n, 4);
    uint8_t* at = block + 4;
    for (const std::vector<TPoint>& c : contours) {
        const auto count = int32_t(c.size());
        std::memcpy(at, &count, 4);
        // An empty contour still gets its count of 0, but no copy, since data() of an empty vector
        // may be null.
        if (count) std::memcpy(at + 4, c.data(), c.size() * sizeof(TPoint));
        // Steps by the same BytesOf that the sum used, so the last contour ends where the block
        // ends.
        at += TPolygon::BytesOf(count);
    }
    // The shape takes the block over, so it must not be freed here. Cubics and polygons share this
    // layout and differ only in how the points are read.
    RShape shape;
    if (cubic)
        shape.SetCubics(reinterpret_cast<TCubics*>(block), uint32_t(bytes), kShapeTakeOver);
    else
        shape.SetPolygons(reinterpret_cast<TPolygons*>(block), uint32_t(bytes), kShapeTakeOver);
    return shape;
}

RShape TWMFParser::PathShape() const {
    // Uses the contours handed over at the end of the path, not those still being collected, and
    // reads them as cubic control points. They are copied, so closedPath stays usable.
    return ContourShape(closedPath, true);
}

void TWMFParser::ResetClip() {
    // Restoring and saving again goes back to the last saved state while the number of saved
    // states, and so saveDepth, stays the same.
    if (saveDepth >= 0 && focus) {
        focus->RestoreState();
        focus->SaveState();
    }
}

void TWMFParser::PopSaveDepth() {
    while (saveDepth > 0) {
        // The depth is counted down without a focus too; otherwise the loop would not end.
        if (focus) focus->RestoreState();
        --saveDepth;
    }
}

// ---- the mapping ----

void TWMFParser::BaseScales(Fixed* x, Fixed* y) const {
    const auto perPixel = [](Fixed pixelsPerPoint) {
        // The reciprocal of a 16.16 number, rounded to nearest: 2^32 / 87381 (1.3333 pixels per
        // point) gives 49152, which is 0.75 point per pixel. A zero resolution gives -1 instead of
        // a division by zero.
        return pixelsPerPoint ? Wrap((int64_t{1} << 32) / pixelsPerPoint +
                                     ((int64_t{1} << 32) % pixelsPerPoint * 2 >= pixelsPerPoint))
                              : -1;
    };
    *x = perPixel(gPointToPixel.x);
    *y = perPixel(gPointToPixel.y);
}

void TWMFParser::CalculateScaleFactor() {
    // Only plain old metafiles take fixed scales from the map mode. The others keep the size that
    // their header gave and change just the sign below.
    const bool plainOld = !IsEnhanced() && !IsPlaceable();
    if (plainOld) {
        switch (mapMode) {
        case kMapText:
            BaseScales(&xScale, &yScale);
            break;
        // The metric and twips scales are points per unit in 16.16: 0.1 mm is 72 / 254 point,
        // times 65536 makes 18577, and a twentieth of a point is 3276.8, cut to 3276.
        case kMapLoMetric:
            xScale = 18577, yScale = -18577;
            break;
        case 3:
            xScale = 1857, yScale = -1857;
            break;
        case 4:
            xScale = 47186, yScale = -47186;
            break;
        case 5:
            xScale = 4719, yScale = -4719;
            break;
        case kMapTwips:
            xScale = 3276, yScale = -3276;
            break;
        case kMapIsotropic:
            // Both axes need one scale here. When the display's resolutions differ, both take
            // 0xC000, or 0.75 point per unit.
            if (gPointToPixel.x == gPointToPixel.y)
                BaseScales(&xScale, &yScale);
            else
                xScale = yScale = 0xC000;
            break;
        default:
            break;
        }
    }
    if (mapMode == kMapText || mapMode == kMapIsotropic) {
        // Window and viewport extents of opposite sign mirror the axis. Only the sign is replaced,
        // so the size survives repeated calls.
        xScale = SignedBy(xScale, NegativeProduct(viewportExt[0], windowExt[0]));
        yScale = SignedBy(yScale, NegativeProduct(windowExt[1], viewportExt[1]));
        // With a viewport height of 0 the product above cannot be negative, so a negative window
        // height has to turn the axis here.
        if (plainOld && mapMode == kMapText && viewportExt[1] == 0 && windowExt[1] < 0)
            yScale = Wrap(-int64_t{yScale});
    } else if (mapMode >= kMapLoMetric && mapMode <= kMapTwips) {
        // The extents decide the signs anew, whatever the table above set. In twips without
        // extents this gives 3276 and -3276; a negative window height with a positive viewport
        // height turns y to 3276.
        xScale = SignedBy(xScale, NegativeProduct(viewportExt[0], windowExt[0]));
        // y grows upwards in these modes.
        yScale = SignedBy(yScale, !NegativeProduct(viewportExt[1], windowExt[1]));
    } else if (mapMode == kMapAnisotropic) {
        ActualizeAnisotropic();
    }
}

void TWMFParser::ActualizeAnisotropic() {
    if (IsPlaceable() && !IsEnhanced()) {
        const Fixed b =
            placeable.unitsPerInch ? kPointsPerInch / placeable.unitsPerInch : kFixedOne;
        // Starts again from the header's unit, since this runs after each change of an extent and
        // scaling the previous result would accumulate.
        xScale = yScale = b;
        if (windowExt[0] != 0) {
            // Without a viewport extent the placeable box stands in for it, and stays stored for
            // later calls. A box 2000 units wide over a window of 1000 makes xScale 2 * b.
            if (viewportExt[0] == 0) viewportExt[0] = placeable.box[2] - placeable.box[0];
            xScale = MulDivRound(b, viewportExt[0], windowExt[0]);
        }
        if (windowExt[1] != 0) {
            if (viewportExt[1] == 0) viewportExt[1] = placeable.box[3] - placeable.box[1];
            yScale = MulDivRound(b, viewportExt[1], windowExt[1]);
        }
        return;
    }
    if (IsEnhanced())
        HeaderScales(&xScale, &yScale);
    else
        BaseScales(&xScale, &yScale);
    // Both extents must be known: a zero window would divide by zero, and a zero viewport would
    // collapse the picture. Otherwise the base scale stands.
    if (windowExt[0] != 0 && viewportExt[0] != 0)
        xScale = MulDivRound(xScale, viewportExt[0], windowExt[0]);
    if (windowExt[1] != 0 && viewportExt[1] != 0)
        yScale = MulDivRound(yScale, viewportExt[1], windowExt[1]);
    // The sign follows the extents alone, whatever sign the base scale had: a window height of
    // -500 with a viewport height of 250 gives a negative yScale.
    yScale = SignedBy(yScale, NegativeProduct(viewportExt[1], windowExt[1]));
    xScale = SignedBy(xScale, NegativeProduct(viewportExt[0], windowExt[0]));
}

bool TWMFParser::DoSetMapMode() {
    mapMode = static_cast<uint16_t>(ReadUInt());
    // The scales are derived values, so they must be recomputed before the next coordinate is
    // read.
    CalculateScaleFactor();
    return true;
}

bool TWMFParser::DoSetWindowOrg() {
    if (IsEnhanced()) {
        // The bounds are added because the header placed the origin at their corner. With a left
        // bound of 100, a recorded origin of 0 becomes 100, and x = 100 still maps to 0.
        windowOrg[0] = Wrap(int64_t{ReadInt()} + emfHeader.bounds[0]);
        windowOrg[1] = Wrap(int64_t{ReadInt()} + emfHeader.bounds[1]);
    } else {
        // Old records hold y before x, so the order of these two reads is what puts each value in
        // its place. The same holds for the other origin and extent records.
        windowOrg[1] = ReadInt();
        windowOrg[0] = ReadInt();
    }
    return true;
}

bool TWMFParser::DoOffsetWindowOrg() {
    if (IsEnhanced()) {
        // The stored origin already contains the bounds, so an offset must not add them again.
        windowOrg[0] = Wrap(int64_t{windowOrg[0]} + ReadInt());
        windowOrg[1] = Wrap(int64_t{windowOrg[1]} + ReadInt());
    } else {
        windowOrg[1] = Wrap(int64_t{windowOrg[1]} + ReadInt());
        windowOrg[0] = Wrap(int64_t{windowOrg[0]} + ReadInt());
    }
    return true;
}

// Origins have no part in the scales, so nothing is recomputed here, unlike after a change of an
// extent.
bool TWMFParser::DoSetViewPortOrg() {
    if (IsEnhanced()) {
        viewportOrg[0] = ReadInt();
        viewportOrg[1] = ReadInt();
    } else {
        viewportOrg[1] = ReadInt();
        viewportOrg[0] = ReadInt();
    }
    return true;
}

bool TWMFParser::DoOffsetViewPortOrg() {
    if (IsEnhanced()) {
        viewportOrg[0] = Wrap(int64_t{viewportOrg[0]} + ReadInt());
        viewportOrg[1] = Wrap(int64_t{viewportOrg[1]} + ReadInt());
    } else {
        viewportOrg[1] = Wrap(int64_t{viewportOrg[1]} + ReadInt());
        viewportOrg[0] = Wrap(int64_t{viewportOrg[0]} + ReadInt());
    }
    return true;
}

bool TWMFParser::DoSetWindowExt() {
    if (IsEnhanced()) {
        windowExt[0] = ReadInt();
        windowExt[1] = ReadInt();
    } else {
        windowExt[1] = ReadInt();
        windowExt[0] = ReadInt();
    }
    // In the text and metric modes a new window extent can change only the signs of the scales; in
    // anisotropic mode it changes their size too.
    CalculateScaleFactor();
    return true;
}

bool TWMFParser::DoSetViewPortExt() {
    // These modes fix the size of a unit, so the record's values are read but not stored, and
    // earlier viewport extents stay in force.
    if (mapMode >= kMapText && mapMode <= kMapTwips) {
        ReadInt();
        ReadInt();
    } else if (IsEnhanced()) {
        viewportExt[0] = ReadInt();
        viewportExt[1] = ReadInt();
    } else {
        viewportExt[1] = ReadInt();
        viewportExt[0] = ReadInt();
    }
    CalculateScaleFactor();
    return true;
}

namespace {

// Reads the four factors of a scaling record into x numerator, x denominator, y numerator, y
// denominator, and applies them to the extents when both denominators are not 0.
void ScaleExtents(TWMFParser& parser, int32_t* extent) {
    int32_t v[4];
    if (parser.IsEnhanced()) {
        for (int32_t& f : v)
            f = parser.ReadInt();
    } else {
        // Old records store the factors last to first; filling the array backwards gives the same
        // order as the enhanced loop above.
        for (int i = 3; i >= 0; --i)
            v[i] = parser.ReadInt();
    }
    // One zero denominator leaves both extents unchanged, not just its own axis. Otherwise an
    // extent of 1000 scaled by 3 / 2 becomes 1500.
    if (v[1] != 0 && v[3] != 0) {
        extent[0] = MulDivRound(extent[0], v[0], v[1]);
        extent[1] = MulDivRound(extent[1], v[2], v[3]);
    }
}

} // namespace

bool TWMFParser::DoScaleWindowExt() {
    // A larger window spreads the same viewport over more units: in anisotropic mode with both
    // extents set, doubling the window halves the scale.
    ScaleExtents(*this, windowExt);
    CalculateScaleFactor();
    return true;
}

bool TWMFParser::DoScaleViewPortExt() {
    // Works the other way round from the window: doubling the viewport doubles the anisotropic
    // scale.
    ScaleExtents(*this, viewportExt);
    CalculateScaleFactor();
    return true;
}
