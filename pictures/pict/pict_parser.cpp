/*
 * Turns the bytes of a PICT into state changes and calls of virtual callbacks. Parse resets the
 * state, reads the frame and then loops: find the next opcode, hand it to DoOpcode, stop once done
 * is set. DoOpcode reads the operands into shared fields (last shapes, pen, text, offset) before
 * it calls a callback, so an override takes its geometry from those fields. Data still unread at
 * the call must be consumed by the callback, because the next opcode is looked for where the
 * stream was left. Negative or overlong lengths throw; a layout whose length cannot be told ends
 * the walk quietly.
 */
#include "pictures/pict/pict_parser.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/stream_status.h"
#include "core/numeric/fixed_point.h"
#include "runtime/application/threads/loom.h"

#include <cstring>

namespace {

// Opcodes the walk treats apart from the table's ranges.
constexpr int32_t kOpNOP = 0x0000;
constexpr int32_t kOpVersion = 0x0011;
constexpr int32_t kOpHeader = 0x0C00;
constexpr int32_t kOpTxFont = 0x0003;
constexpr int32_t kOpEndPic = 0x00FF;
// The first opcode a version-1 picture cannot hold data for.
constexpr int32_t kFirstVersion2Opcode = 0x00A2;
// Header versions.
constexpr int16_t kHeaderExtended = -2;
constexpr int16_t kHeaderPlain = -1;
// A region's or polygon's size word and bounds.
constexpr int32_t kShapeHeaderBytes = 10;
// The clip's frame is grown by this many points on every side.
constexpr Fixed kClipMargin = 5 << 16;
// Row bytes below this count their packed rows in one byte.
constexpr uint16_t kShortCountRowBytes = 251;
constexpr int16_t kRowsPlain = 1;
constexpr int16_t kRowsDirectNoPad = 2;
constexpr int16_t kRowsCounted = -1;
// The flag bits of a row-bytes word: a pixel map.
constexpr uint16_t kPixMapFlag = 0x8000;
// The top two bits are not part of the count: a stored word of 0x8050 means a pixel map with 0x50
// = 80 bytes per row.
constexpr uint16_t kRowBytesMask = 0x3FFF;
// The header of compressed QuickTime data before its matte and mask: version, matrix, matte
// size and rectangle, mode, source rectangle, accuracy, mask size.
constexpr int32_t kQuickTimeHeaderBytes = 68;
// The standard styles a picture's face keeps: bold, italic, outline, shadow.
constexpr uint32_t kKeptFaces = 0x1B;

// The shift is done on an unsigned value so that negative coordinates keep their bit pattern: -2
// becomes 0xFFFE0000, which is -2.0 in 16.16.
Fixed Point16(int16_t v) {
    return Fixed(uint32_t(int32_t(v)) << 16);
}

} // namespace

TPICTParser::TPICTParser() = default;

TPICTParser::~TPICTParser() = default;

// Adding 0x8000, half of the last place, before the shift rounds to nearest, with halves going up:
// 1 * 0x8000 gives 1, -1 * 0x8000 gives 0. In whole numbers, 3.0 (0x30000) times 0.5 (0x8000)
// gives 0x18000, which is 1.5.
Fixed TPICTParser::Scaled(Fixed value, Fixed scale) {
    return Fixed((int64_t{value} * scale + 0x8000) >> 16);
}

// Lets one parser object walk several pictures in turn. Parse calls it before it sets the stream,
// so an override finds stream null here and cannot read from it.
void TPICTParser::Reset() {
    xScale = yScale = kFixedOne;
    frame = TRect();
    frameCorner = origin = offset = TPoint();
    hRes = vRes = 72 << 16;
    lineStart = lineEnd = TPoint();
    lastRect = lastRRect = lastOval = lastArc = lastPolyBounds = lastRegionBounds = TRect();
    ovalWidth = ovalHeight = 0;
    arcStart = arcAngle = 0;
    background = TRGBTriplet{0xFFFF, 0xFFFF, 0xFFFF};
    foreground = TRGBTriplet{};
    backgroundSet = false;
    penLocation = TPoint();
    penWidth = penHeight = 1;
    penFraction = 0x8000;
    textLocation = TPoint();
    textSize = spaceExtra = 0;
    textRatioH = textRatioV = kFixedOne;
    textEncoding = kPICTDefaultEncoding;
    fontNumber = 0;
    fontName[0] = 0;
    textStyle = RStyle::PrintableDefStyle(3);
    if (!textStyle.Record()) textStyle.Init();
    version2 = false;
    drawingStarted = false;
    afterOpcode = 0;
    done = false;
}

// The offset is derived state: whoever changes origin or frameCorner must call this before the
// next coordinate is read, or shapes land relative to the old corner.
void TPICTParser::SetOffset() {
    offset = TPoint(origin.x + frameCorner.x, origin.y + frameCorner.y);
}

// Pen and text locations are stored with the offset already taken off, so when the offset grows
// they must shrink by the same amount to stay at the same picture coordinate. With the pen stored
// at 50, a shift of the origin by 10 makes it 40, and 40 + 10 is still 50.
void TPICTParser::MoveLocations(Fixed dx, Fixed dy) {
    penLocation = TPoint(penLocation.x - dx, penLocation.y - dy);
    textLocation = TPoint(textLocation.x - dx, textLocation.y - dy);
}

void TPICTParser::Parse(TStream* picture) {
    if (!picture) ThrowError(kStatusPICTNoStream);
    Reset();
    stream = picture;
    try {
        stream->SetSex(true);
        uint16_t size = 0;
        *stream >> size;
        frame = ReadRect(false);
        frameCorner = TPoint(frame.left, frame.top);
        SetOffset();
        // Reset left both locations at zero with a zero offset. They now follow the frame's
        // corner: with a left edge of 100 the pen starts at x = -100, which is still picture
        // coordinate 0.
        MoveLocations(frameCorner.x, frameCorner.y);
        afterOpcode = stream->GetPos();
        while (!done) {
            int32_t opcode;
            if (version2) {
                // Version 2 opcodes start at an even distance from the end of the previous opcode
                // word, so odd data is followed by a pad byte. Measuring from afterOpcode makes
                // this work for a picture at an odd stream position too. Text opcode 0x28 with 4
                // characters has 4 + 1 + 4 = 9 bytes of data, hence one byte is passed over.
                if ((stream->GetPos() - afterOpcode) & 1) Skip(1);
                uint16_t word = 0;
                *stream >> word;
                opcode = word;
            } else {
                opcode = stream->ReadByte();
            }
            afterOpcode = stream->GetPos();
            // BeginDrawing runs once per picture, before the first opcode that is no NOP, version
            // or header. A header at its usual place near the start has then already set the scale
            // and the frame.
            if (!drawingStarted && opcode != kOpNOP && opcode != kOpVersion &&
                opcode != kOpHeader) {
                drawingStarted = true;
                BeginDrawing();
            }
            DoOpcode(opcode);
            YieldIfTimeSliceOver();
        }
    } catch (...) {
        // The stream belongs to the caller, so the pointer is dropped on failure as well as on
        // success. The rest of the state stays as the error found it and can still be queried.
        stream = nullptr;
        throw;
    }
    stream = nullptr;
}

// ---- reading ----

void TPICTParser::Require(int64_t n) {
    // The sign is tested first, since a negative count would pass the comparison below. Callers
    // rely on this when they subtract a header size from a stored size: a region size of 4 gives 4
    // - 10 = -6 and throws.
    if (n < 0) ThrowError(kStatusBadPICTData);
    if (int64_t{stream->EoF()} - stream->GetPos() < n) ThrowError(kStatusStreamPastEnd);
}

void TPICTParser::Skip(int64_t n) {
    Require(n);
    // Require has bounded n by the bytes left, so the narrowing happens after the check. The move
    // is relative to the current position.
    if (n > 0) stream->SetPos(int32_t(n), 1);
}

TPoint TPICTParser::ReadPoint(bool withOffset) {
    int16_t v = 0, h = 0;
    *stream >> v >> h;
    TPoint p(Point16(h), Point16(v));
    if (withOffset) p = TPoint(p.x - offset.x, p.y - offset.y);
    return p;
}

TRect TPICTParser::ReadRect(bool withOffset) {
    int16_t t = 0, l = 0, b = 0, r = 0;
    *stream >> t >> l >> b >> r;
    TRect rect(Point16(l), Point16(t), Point16(r), Point16(b));
    if (withOffset) rect -= offset;
    return rect;
}

void TPICTParser::ReadText(int32_t count, uint8_t* out) {
    Require(count);
    if (count > 0) stream->Read(count, out);
}

// Turns whole degrees into parts of a turn, 65536 to the full circle: 90 gives 16384, -90 gives
// -16384. The division truncates, so 1 degree gives 182.
int32_t TPICTParser::ReadAngle() {
    int16_t degrees = 0;
    *stream >> degrees;
    return int32_t(int64_t{degrees} * 65536 / 360);
}

// Reads the description in front of the pixels and leaves the stream at the first pixel byte, also
// kept in pixelsAt. The order of the reads is the storage order, so no step can move. The caller
// then has to pass over the pixels, for instance with SkipBitsData.
void TPICTParser::ReadBitsInfo(TPICTBitsInfo* info, bool pixPattern, bool mask, bool direct,
                               bool packed) {
    *info = TPICTBitsInfo();
    info->direct = direct;
    if (direct) Skip(4);
    uint16_t rowBytes = 0;
    *stream >> rowBytes;
    int16_t t = 0, l = 0, b = 0, r = 0;
    *stream >> t >> l >> b >> r;
    info->bounds[0] = l, info->bounds[1] = t, info->bounds[2] = r, info->bounds[3] = b;
    info->rowBytes = rowBytes & kRowBytesMask;
    if (rowBytes & kPixMapFlag) {
        info->pixMapAt = stream->GetPos();
        Skip(2);
        int16_t stored = 0;
        *stream >> stored;
        if (direct) {
            // Rows shorter than 8 bytes are stored unpacked whatever the stored pack type says;
            // the same limit holds in the branches below.
            info->packType = info->rowBytes < 8 ? kRowsPlain : stored;
            Skip(32);
        } else {
            if (pixPattern)
                info->packType = info->rowBytes < 8 ? kRowsPlain
                                 : stored == 0      ? kRowsCounted
                                                    : stored;
            else
                info->packType = info->rowBytes < 8 || !packed ? kRowsPlain : kRowsCounted;
            Skip(38);
            int16_t last = 0;
            *stream >> last;
            // The table stores the index of its last entry, so 255 means 256 entries, and -1 an
            // empty table. Each entry takes 8 bytes.
            const int32_t entries = int32_t(last) + 1;
            if (entries < 0) ThrowError(kStatusBadPICTData);
            // The seed, the flags and the last index, 4 + 2 + 2 bytes, have been read by now.
            // Stepping back 8 makes colorTableAt point at the start of the table's header, not at
            // its first entry.
            info->colorTableAt = stream->GetPos() - 8;
            info->colorCount = int16_t(entries);
            Skip(int64_t{entries} * 8);
        }
    } else {
        info->packType = packed && info->rowBytes >= 8 ? kRowsCounted : kRowsPlain;
    }
    // A pixel pattern has no rectangles or transfer mode of its own; reading them here would eat
    // into its pixels.
    if (!pixPattern) {
        info->source = ReadRect(false);
        info->destination = ReadRect(false);
        *stream >> info->mode;
    }
    if (mask) {
        int16_t size = 0;
        *stream >> size;
        lastRegionBounds = ReadRect(true);
        info->maskAt = stream->GetPos();
        // The stored size counts its own word and the bounds. A rectangular mask has size 10 and
        // so leaves 0 bytes of region data. The mask's bounds replace those of the last region or
        // clip in lastRegionBounds.
        info->maskBytes = int32_t(size) - kShapeHeaderBytes;
        Skip(info->maskBytes);
    }
    info->pixelsAt = stream->GetPos();
}

void TPICTParser::SkipBitsData(const TPICTBitsInfo& info) {
    // Bounds may be stored upside down, so the row count is the absolute height.
    const int32_t rows = info.bounds[3] >= info.bounds[1] ? info.bounds[3] - info.bounds[1]
                                                          : info.bounds[1] - info.bounds[3];
    if (info.packType == kRowsPlain) {
        Skip(int64_t{rows} * info.rowBytes);
    } else if (info.packType == kRowsDirectNoPad) {
        // Four-byte pixels are stored here as three: a row of 400 bytes takes 400 / 4 * 3 = 300 in
        // the stream.
        Skip(int64_t{rows} * (info.rowBytes / 4 * 3));
    } else if (info.packType == kRowsCounted || info.packType > kRowsDirectNoPad) {
        // Packed rows differ in length, so each one's count must be read to find the next. The
        // count's own width depends on the unpacked row length: one byte up to 250, two from 251.
        for (int32_t row = 0; row < rows; ++row) {
            uint16_t count = 0;
            if (info.rowBytes < kShortCountRowBytes)
                count = stream->ReadByte();
            else
                *stream >> count;
            Skip(count);
        }
    } else {
        // With no way to tell how long the data is, the next opcode cannot be found, so the walk
        // ends without an error.
        done = true;
    }
}

// On success the stream stands behind the matte and the mask, not at the end of the opcode's data,
// so a caller that wants the end must note the start position and add `length`. On false it can
// still pass over the full length.
bool TPICTParser::ReadQuickTimeHeader(int32_t length, TQuickTimeHeader* out) {
    if (length < kQuickTimeHeaderBytes) return false;
    Require(length);
    int16_t version = 0;
    *stream >> version;
    for (int32_t& m : out->matrix)
        *stream >> m;
    int32_t matteSize = 0;
    *stream >> matteSize;
    Skip(8);
    int16_t mode = 0;
    *stream >> mode;
    out->source = ReadRect(false);
    int32_t accuracy = 0, maskSize = 0;
    *stream >> accuracy >> maskSize;
    if (matteSize < 0 || maskSize < 0) ThrowError(kStatusBadPICTData);
    // Matte and mask are padded to an even length: a matte of 7 bytes takes 8.
    Skip(int64_t{matteSize} + (matteSize & 1));
    Skip(int64_t{maskSize} + (maskSize & 1));
    // The corners through the matrix: x' = a x + c y + tx, y' = b x + d y + ty.
    const int32_t* m = out->matrix;
    // With a = 2.0 (0x20000), c = 0 and tx = 10.0, an x of 100.0 maps to 210.0. The products are
    // formed in 64 bits, since two 16.16 values overflow 32. The matrix's third column is not
    // used.
    auto map = [m](Fixed x, Fixed y) {
        const int64_t h = (int64_t{m[0]} * x + int64_t{m[3]} * y) / 65536 + m[6];
        const int64_t v = (int64_t{m[1]} * x + int64_t{m[4]} * y) / 65536 + m[7];
        return TPoint(Fixed(h), Fixed(v));
    };
    out->destination.Set(map(out->source.left, out->source.top),
                         map(out->source.right, out->source.bottom));
    // A matrix that mirrors swaps the corners, so they are put in order first. The offset comes
    // off last because the matrix works on coordinates as stored.
    out->destination.Validate();
    out->destination -= offset;
    return true;
}

// ---- default callbacks: pass over the data ----

void TPICTParser::SetPixPattern(T8Pattern* oldPattern, TPICTBitsInfo* info, int which) {
    // Without support for pixel patterns the plain 8-byte pattern stored along with it stands in,
    // once the pixels are passed over.
    SkipBitsData(*info);
    SetPattern(oldPattern, which);
}

// The clip's bounds are already in lastRegionBounds; the stream holds the region data after them.
// An override must leave the stream right behind those regionBytes, and the same holds for the
// polygon, region, text and comment callbacks below.
void TPICTParser::DoClip(int32_t regionBytes) {
    Skip(regionBytes);
}

void TPICTParser::DoPoly(int, int32_t pointBytes) {
    Skip(pointBytes);
}

void TPICTParser::DoRgn(int, int32_t regionBytes) {
    Skip(regionBytes);
}

void TPICTParser::DoText(int32_t count) {
    Skip(count);
}

void TPICTParser::DoBits(TPICTBitsInfo* info) {
    SkipBitsData(*info);
}

void TPICTParser::DoQuickTime(int32_t length, bool) {
    Skip(length);
}

void TPICTParser::DoComment(int16_t, int32_t size) {
    Skip(size);
}

// ---- the opcodes ----

void TPICTParser::ReadTextOpcode(int32_t opcode) {
    switch (opcode) {
    case 0x28:
        textLocation = ReadPoint();
        break;
    case 0x29:
        // Distances between texts are unsigned bytes, 0 to 255, so these opcodes move right or
        // down but not back. They count from the start of the previous text, as its width is not
        // added to textLocation.
        textLocation.x += Fixed(uint32_t(stream->ReadByte()) << 16);
        break;
    case 0x2A:
        textLocation.y += Fixed(uint32_t(stream->ReadByte()) << 16);
        break;
    default: {
        const uint8_t dh = stream->ReadByte();
        const uint8_t dv = stream->ReadByte();
        textLocation.x += Fixed(uint32_t(dh) << 16);
        textLocation.y += Fixed(uint32_t(dv) << 16);
        break;
    }
    }
    DoText(stream->ReadByte());
}

void TPICTParser::ReadFontName() {
    int16_t length = 0;
    *stream >> length;
    // The length covers the font number (2 bytes), the name's length byte and the name, so 3 is
    // the least, with an empty name. For the 5 letters of Times it is 8.
    if (length < 3) ThrowError(kStatusBadPICTData);
    Require(length);
    const int32_t end = stream->GetPos() + length;
    *stream >> fontNumber;
    const uint8_t nameLength = stream->ReadByte();
    if (nameLength > length - 3) ThrowError(kStatusBadPICTData);
    stream->Read(nameLength, fontName);
    // The name's length is one byte, so at most 255 characters and this terminator fill the 256
    // bytes of fontName.
    fontName[nameLength] = 0;
    stream->SetPos(end);
    textEncoding = kPICTDefaultEncoding;
    // A TxFont directly after the name is taken with it: the font found by name stays.
    int32_t at = end;
    // Looking ahead goes past the loop in Parse, so the pad byte of version 2 has to be allowed
    // for here as well.
    if (version2 && ((at - afterOpcode) & 1)) ++at;
    const int32_t opcodeBytes = version2 ? 2 : 1;
    if (int64_t{stream->EoF()} - at < opcodeBytes + 2) return;
    stream->SetPos(at);
    int32_t next;
    if (version2) {
        uint16_t word = 0;
        *stream >> word;
        next = word;
    } else {
        next = stream->ReadByte();
    }
    if (next != kOpTxFont) {
        // Back to the end of the name, before any pad byte: Parse does its own padding from the
        // unchanged afterOpcode.
        stream->SetPos(end);
        return;
    }
    // The opcode taken here counts as the last one read; without this the next padding would be
    // measured from the font name opcode.
    afterOpcode = stream->GetPos();
    int16_t ignored = 0;
    *stream >> ignored;
}

void TPICTParser::ReadPixPatternOpcode(int which) {
    int16_t type = 0;
    *stream >> type;
    T8Pattern old{};
    if (type == 1) {
        stream->Read(8, old.rows);
        TPICTBitsInfo info;
        ReadBitsInfo(&info, true, false, false, false);
        SetPixPattern(&old, &info, which);
    } else if (type == 2) {
        // A pattern of this type is just a colour. The 8-byte pattern is dropped, the colour is
        // announced through SetRGBColor and a solid pattern follows, so that painting with it
        // gives the plain colour. The foreground and background fields keep their values.
        Skip(8);
        TRGBTriplet rgb;
        *stream >> rgb.red >> rgb.green >> rgb.blue;
        SetRGBColor(rgb, which == kPICTBackPattern ? kPICTBackground : kPICTForeground);
        T8Pattern solid;
        std::memset(solid.rows, 0xFF, 8);
        SetPattern(&solid, which);
    } else {
        // Other types have an unknown length, so the walk stops here.
        done = true;
    }
}

void TPICTParser::ReadHeaderOp() {
    int16_t headerVersion = 0;
    *stream >> headerVersion;
    if (headerVersion == kHeaderExtended) {
        Skip(2);
        *stream >> hRes >> vRes;
        const TRect source = ReadRect(false);
        Skip(4);
        if (!(source == frame)) {
            // The drawing is in source coordinates, and the scale leads back to the frame's size.
            // A frame 72 wide with a source 300 wide gives 0.24, and 300 * 0.24 = 72. From here on
            // Frame() returns the source rectangle, so its size must be multiplied by XScale() and
            // YScale() to get the size stored at the picture's start.
            xScale = FxDiv(frame.right - frame.left, source.right - source.left);
            yScale = FxDiv(frame.bottom - frame.top, source.bottom - source.top);
            frame = source;
            frameCorner = TPoint(frame.left, frame.top);
            SetOffset();
            // The locations were kept in units of the old frame and are divided by the scale to
            // match the source's units.
            penLocation = TPoint(FxDiv(penLocation.x, xScale), FxDiv(penLocation.y, yScale));
            textLocation = TPoint(FxDiv(textLocation.x, xScale), FxDiv(textLocation.y, yScale));
        }
    } else if (headerVersion == kHeaderPlain) {
        // Both header forms take 24 bytes in all: 2 for the version and 22 here, or 2 + 2 + 8 + 8
        // + 4 in the extended one.
        Skip(22);
    } else {
        ThrowError(kStatusBadPICTVersion);
    }
}

void TPICTParser::DoOpcode(int32_t opcode) {
    // In version 1 these opcodes are taken as having no data, so nothing is read for them; the end
    // opcode is the exception.
    if (!version2 && opcode >= kFirstVersion2Opcode && opcode != kOpEndPic) return;
    if (opcode == kOpHeader) {
        ReadHeaderOp();
        return;
    }
    // The low bits of a shape opcode are the verb, and adding 8 repeats the last shape without new
    // coordinates: 0x31 reads a rectangle and paints it, 0x3C then fills the same one. The other
    // shapes follow this pattern.
    if (opcode >= 0x30 && opcode <= 0x34) {
        lastRect = ReadRect();
        DoRect(opcode - 0x30);
        return;
    }
    if (opcode >= 0x38 && opcode <= 0x3C) return DoRect(opcode - 0x38);
    if (opcode >= 0x40 && opcode <= 0x44) {
        lastRRect = ReadRect();
        DoRRect(opcode - 0x40);
        return;
    }
    if (opcode >= 0x48 && opcode <= 0x4C) return DoRRect(opcode - 0x48);
    if (opcode >= 0x50 && opcode <= 0x54) {
        lastOval = ReadRect();
        DoOval(opcode - 0x50);
        return;
    }
    if (opcode >= 0x58 && opcode <= 0x5C) return DoOval(opcode - 0x58);
    if (opcode >= 0x60 && opcode <= 0x64) {
        lastArc = ReadRect();
        arcStart = ReadAngle();
        arcAngle = ReadAngle();
        DoArc(opcode - 0x60);
        return;
    }
    if (opcode >= 0x68 && opcode <= 0x6C) {
        Skip(4);
        DoArc(opcode - 0x68);
        return;
    }
    if (opcode >= 0x70 && opcode <= 0x74) {
        int16_t size = 0;
        *stream >> size;
        lastPolyBounds = ReadRect();
        DoPoly(opcode - 0x70, int32_t(size) - kShapeHeaderBytes);
        return;
    }
    if (opcode >= 0x80 && opcode <= 0x84) {
        int16_t size = 0;
        *stream >> size;
        lastRegionBounds = ReadRect();
        DoRgn(opcode - 0x80, int32_t(size) - kShapeHeaderBytes);
        return;
    }
    // Reserved polygon and region opcodes carry the same size word and bounds as the real ones.
    // They are passed over without touching the last bounds, so a later opcode does not see them.
    if ((opcode >= 0x75 && opcode <= 0x77) || (opcode >= 0x85 && opcode <= 0x87)) {
        int16_t size = 0;
        *stream >> size;
        Skip(8);
        Skip(int32_t(size) - kShapeHeaderBytes);
        return;
    }
    if ((opcode >= 0x35 && opcode <= 0x37) || (opcode >= 0x45 && opcode <= 0x47) ||
        (opcode >= 0x55 && opcode <= 0x57))
        return Skip(8);
    if (opcode >= 0x65 && opcode <= 0x67) return Skip(12);
    if (opcode >= 0x6D && opcode <= 0x6F) return Skip(4);
    if (opcode >= 0x90 && opcode <= 0x9B && !(opcode >= 0x92 && opcode <= 0x97)) {
        TPICTBitsInfo info;
        // The opcode itself tells the layout: bit 0 adds a mask region, 0x98 and up are packed,
        // 0x9A and up hold direct pixels. So 0x99 is packed and masked, with a colour table if it
        // is a pixel map.
        const bool mask = opcode & 1;
        const bool direct = opcode >= 0x9A;
        const bool packed = opcode >= 0x98;
        ReadBitsInfo(&info, false, mask, direct, packed);
        DoBits(&info);
        return;
    }
    if ((opcode >= 0x92 && opcode <= 0x97) || (opcode >= 0x9C && opcode <= 0x9F)) {
        uint16_t n = 0;
        *stream >> n;
        return Skip(n);
    }
    if (opcode >= 0xA2 && opcode <= 0xAF) {
        int16_t n = 0;
        *stream >> n;
        return Skip(n);
    }
    if (opcode >= 0xB0 && opcode <= 0xCF) return;
    if (opcode >= 0xD0 && opcode <= 0xFE) {
        int32_t n = 0;
        *stream >> n;
        return Skip(n);
    }
    // The high byte gives the data length in words: 0x0100 has 2 bytes, 0x7F00 has 254.
    if (opcode >= 0x0100 && opcode <= 0x7FFF) return Skip(2 * (opcode >> 8));
    if (opcode >= 0x8000 && opcode <= 0x80FF) return;
    if (opcode >= 0x8100 && opcode <= 0xFFFF) {
        int32_t n = 0;
        *stream >> n;
        if (n < 0) ThrowError(kStatusBadPICTData);
        if (opcode == 0x8200 || opcode == 0x8201) return DoQuickTime(n, opcode == 0x8200);
        return Skip(n);
    }
    if (opcode > 0xFFFF) {
        done = true;
        return;
    }

    switch (opcode) {
    case 0x00:
    case 0x17:
    case 0x18:
    case 0x19:
    case 0x1C:
    case 0x1E:
        break;
    case 0x01: {
        int16_t size = 0;
        *stream >> size;
        TRect bounds = ReadRect(false);
        // Clips are often far larger than the picture, so they are cut to the frame plus its
        // margin, moved by the origin to match the stored coordinates. With a frame from 0 to 100
        // and no origin, a clip from -32767 to 32767 becomes -5 to 105. The offset comes off only
        // after the cut, as both rectangles are still in stored coordinates.
        TRect grown = frame;
        grown.Inset(-kClipMargin);
        grown += origin;
        bounds &= grown;
        bounds -= offset;
        lastRegionBounds = bounds;
        DoClip(int32_t(size) - kShapeHeaderBytes);
        break;
    }
    case 0x02:
    case 0x09:
    case 0x0A: {
        T8Pattern pattern;
        stream->Read(8, pattern.rows);
        SetPattern(&pattern, opcode == 0x02   ? kPICTBackPattern
                             : opcode == 0x09 ? kPICTPenPattern
                                              : kPICTFillPattern);
        break;
    }
    case 0x03:
        *stream >> fontNumber;
        fontName[0] = 0;
        textEncoding = kPICTDefaultEncoding;
        break;
    case 0x04:
        // The mask drops underline (4), condense (0x20) and extend (0x40): a face of 0x07 becomes
        // 0x03, bold italic.
        textStyle.SetStdStyles(stream->ReadByte() & kKeptFaces);
        break;
    case 0x05:
    case 0x08: {
        int16_t mode = 0;
        *stream >> mode;
        SetMode(mode, opcode == 0x05);
        break;
    }
    case 0x06:
        *stream >> spaceExtra;
        textStyle.SetSpExtra(spaceExtra);
        break;
    case 0x07:
        *stream >> penHeight >> penWidth;
        PenSizeChanged();
        break;
    case 0x0B: {
        int16_t v = 0, h = 0;
        *stream >> v >> h;
        ovalHeight = Point16(v);
        ovalWidth = Point16(h);
        break;
    }
    case 0x0C: {
        int16_t dh = 0, dv = 0;
        *stream >> dh >> dv;
        origin = TPoint(origin.x + Point16(dh), origin.y + Point16(dv));
        MoveLocations(Point16(dh), Point16(dv));
        SetOffset();
        break;
    }
    case 0x0D: {
        int16_t size = 0;
        *stream >> size;
        textSize = Point16(size);
        textStyle.SetSize(textSize);
        break;
    }
    case 0x0E:
    case 0x0F: {
        int32_t colour = 0;
        *stream >> colour;
        TRGBTriplet& triplet = opcode == 0x0E ? foreground : background;
        // The triplet is passed with its old value, and the default conversion leaves it alone, so
        // the colour changes only if a derived class converts it.
        ConvertOldColor(colour, &triplet);
        SetRGBColor(triplet, opcode == 0x0E ? kPICTForeground : kPICTBackground);
        if (opcode == 0x0F) backgroundSet = true;
        break;
    }
    case 0x10: {
        int16_t nv = 0, nh = 0, dv = 0, dh = 0;
        *stream >> nv >> nh >> dv >> dh;
        textRatioH = FxRatio(nh, dh);
        textRatioV = FxRatio(nv, dv);
        break;
    }
    case 0x11: {
        const uint8_t v = stream->ReadByte();
        if (v == 1) {
            version2 = false;
        } else if (v == 2) {
            // A version 2 picture is first read bytewise: 0x00 is a NOP, 0x11 comes here, then
            // 0x02 and 0xFF follow. Word opcodes begin with the next one.
            if (stream->ReadByte() != 0xFF) ThrowError(kStatusBadPICTData);
            version2 = true;
        } else {
            ThrowError(kStatusBadPICTVersion);
        }
        break;
    }
    case 0x12:
    case 0x13:
    case 0x14:
        ReadPixPatternOpcode(opcode - 0x12);
        break;
    case 0x15:
        *stream >> penFraction;
        break;
    case 0x16: {
        int16_t extra = 0;
        *stream >> extra;
        // The extra is a 4.12 fraction of the text size; times 16 it is 16.16. At 12 points,
        // 0x0400 (0.25) gives 3 points. The size set so far counts, so a later size opcode does
        // not repeat this calculation.
        textStyle.SetChExtra(Fixed((int64_t{textSize} * (16 * int32_t(extra)) + 0x8000) >> 16));
        break;
    }
    case 0x1A:
    case 0x1B: {
        TRGBTriplet& triplet = opcode == 0x1A ? foreground : background;
        *stream >> triplet.red >> triplet.green >> triplet.blue;
        SetRGBColor(triplet, opcode == 0x1A ? kPICTForeground : kPICTBackground);
        if (opcode == 0x1B) backgroundSet = true;
        break;
    }
    case 0x1D:
    case 0x1F:
    case 0x2E:
        Skip(6);
        break;
    case 0x2D:
        Skip(10);
        break;
    case 0x20:
    case 0x21:
        if (opcode == 0x20) penLocation = ReadPoint();
        lineStart = penLocation;
        lineEnd = ReadPoint();
        // The pen moves on before DoLine is called, so a callback must take the line's start from
        // lineStart and not from penLocation.
        penLocation = lineEnd;
        DoLine();
        break;
    case 0x22:
    case 0x23: {
        if (opcode == 0x22) penLocation = ReadPoint();
        // Unlike the text distances these bytes are signed: 0xFF is -1, so short lines can run
        // left and up.
        const auto dh = int8_t(stream->ReadByte());
        const auto dv = int8_t(stream->ReadByte());
        lineStart = penLocation;
        lineEnd = TPoint(penLocation.x + Point16(dh), penLocation.y + Point16(dv));
        penLocation = lineEnd;
        DoLine();
        break;
    }
    case 0x24:
    case 0x25:
    case 0x26:
    case 0x27:
    case 0x2F: {
        int16_t n = 0;
        *stream >> n;
        Skip(n);
        break;
    }
    case 0x28:
    case 0x29:
    case 0x2A:
    case 0x2B:
        ReadTextOpcode(opcode);
        break;
    case 0x2C:
        ReadFontName();
        break;
    case 0x78:
    case 0x79:
    case 0x7A:
    case 0x7B:
    case 0x7C:
    case 0x7D:
    case 0x7E:
    case 0x7F:
    case 0x88:
    case 0x89:
    case 0x8A:
    case 0x8B:
    case 0x8C:
    case 0x8D:
    case 0x8E:
    case 0x8F:
    case 0x3D:
    case 0x3E:
    case 0x3F:
    case 0x4D:
    case 0x4E:
    case 0x4F:
    case 0x5D:
    case 0x5E:
    case 0x5F:
        break;
    case 0xA0: {
        int16_t kind = 0;
        *stream >> kind;
        DoComment(kind, 0);
        break;
    }
    case 0xA1: {
        int16_t kind = 0;
        uint16_t n = 0;
        *stream >> kind >> n;
        DoComment(kind, n);
        break;
    }
    case kOpEndPic:
        done = true;
        break;
    default:
        break;
    }
}

// The result points to a constant string that the caller must not free. Numbers 1 and 3 give the
// same name, so a name does not lead back to one number.
const char* PICTFontName(int16_t fontNumber) {
    struct TFontRow {
        int16_t number;
        const char* name;
    };
    static constexpr TFontRow kFonts[] = {
        {0, "Chicago"}, {1, "Geneva"},       {2, "New York"}, {3, "Geneva"},        {4, "Monaco"},
        {5, "Venice"},  {6, "London"},       {7, "Athens"},   {8, "San Francisco"}, {9, "Toronto"},
        {11, "Cairo"},  {12, "Los Angeles"}, {20, "Times"},   {21, "Helvetica"},    {22, "Courier"},
        {23, "Symbol"}, {24, "Mobile"}};
    for (const TFontRow& row : kFonts)
        if (row.number == fontNumber) return row.name;
    return nullptr;
}
