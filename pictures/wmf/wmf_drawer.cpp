/*
 * Plays the records of a metafile, old or enhanced, as drawing calls on an IFocus.
 * InstallMetafilePlayer publishes DrawWMFData, which runs a TWMFDrawer over the stream. Creation
 * handlers fill a shared object table, selection handlers copy from it into the current inks,
 * styles, pattern and palette, and drawing handlers combine those with the current point. Filled
 * shapes go mainly through DrawShape, which splits them into passes for DrawWithROP2. While a path
 * is being collected, many handlers give their points to PathAdd instead of drawing. Fields have
 * to be read in stored order, which often differs between the two formats.
 */
#include "pictures/wmf/wmf_drawer.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/script_services.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/numeric/fixed_point.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/focus/metafile_player.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/values/matrix.h"
#include "graphics/values/transform.h"
#include "pictures/wmf/wmf_records.h"
#include "host/window/logical_font.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

using namespace WMF;

namespace {

// The high bit of an enhanced object index marks a stock object; what remains is the number
// SelectStock takes.
constexpr uint32_t kStockObject = 0x80000000;
constexpr uint32_t kDefaultPalette = 0x8000000F;
// Brush styles.
constexpr uint32_t kBrushNull = 1;
constexpr uint32_t kBrushHatched = 2;
constexpr uint32_t kBrushLastStyle = 9;
// Pen styles (the low four bits).
constexpr uint32_t kPenStyleMask = 0xF;
constexpr uint32_t kPenNull = 5;
// Drawing modes of DrawShape: by the pen and brush, outline only, fill only, both.
constexpr int32_t kDrawByObjects = 0;
constexpr int32_t kDrawOutline = 1;
constexpr int32_t kDrawFill = 2;
// World transform modes.
constexpr uint32_t kWorldLeftMultiply = 2;
// Region operations of old metafiles.
constexpr int16_t kRegionCreate = 0;
constexpr int16_t kRegionFill = 1;
constexpr int16_t kRegionPaint = 4;
constexpr int16_t kRegionSelectClip = 5;
// The scans of a stored region are not kept, only their number: exactly this many makes the region
// an oval in its box, any other a rectangle.
constexpr uint8_t kRegionEllipseScans = 13;
constexpr int32_t kRgnDataHeaderBytes = 32;
// Text records.
constexpr uint32_t kTextOpaqueOrClipped = 6;
constexpr int32_t kLargestFaceName = 32;
// Text alignment.
constexpr uint16_t kAlignUpdateCP = 1;
constexpr uint16_t kAlignHorizontal = 6;
constexpr uint16_t kAlignRight = 2;
constexpr uint16_t kAlignCenter = 6;
constexpr uint16_t kAlignVertical = 0x18;
constexpr uint16_t kAlignBottom = 8;
constexpr uint16_t kAlignBaseline = 0x18;
constexpr int32_t kBoldWeight = 400;
// Standard text styles.
constexpr uint32_t kStdBold = 1;
constexpr uint32_t kStdItalic = 2;
constexpr uint32_t kStdUnderline = 0x8000;
constexpr uint32_t kStdStrikeOut = 0x200;

const T8Pattern kSolid{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};

// An all-ones pattern counts as no pattern, and callers then pass null to SetPattern so that the
// shape is filled plainly.
bool IsSolid(const T8Pattern& p) {
    return std::memcmp(p.rows, kSolid.rows, sizeof p.rows) == 0;
}

// Red is the lowest byte. Multiplying by 257 repeats the byte in both halves, so 0xFF becomes
// 0xFFFF and 0x80 becomes 0x8080.
TDirectColor FromColorRef(uint32_t c) {
    return TDirectColor(kColorRGB, uint16_t((c & 0xFF) * 257), uint16_t(((c >> 8) & 0xFF) * 257),
                        uint16_t(((c >> 16) & 0xFF) * 257));
}

const TDirectColor kBlack(kColorRGB, 0, 0, 0);
const TDirectColor kWhite(kColorRGB, 0xFFFF, 0xFFFF, 0xFFFF);
const TDirectColor kNoColor;

bool IsRGBWhite(const TDirectColor& c) {
    return c.kind == kColorRGB && c.IsWhite();
}
bool IsRGBBlack(const TDirectColor& c) {
    return c.kind == kColorRGB && c.IsBlack();
}

// A float of the record as 16.16, truncated after rounding up by a half.
Fixed FloatToFixed(float f) {
    return TruncToInt32(double(f) * 65536.0 + 0.5);
}

float ReadFloat(TStream& s) {
    uint32_t bits;
    s >> bits;
    return std::bit_cast<float>(bits);
}

// Too few bytes left in the record for what it says it holds: the record is lost, as when a
// handler reads past it.
int32_t NonNegative(int32_t v) {
    // INT32_MIN has no positive counterpart, and negating it would overflow, so it becomes the
    // largest value.
    return v >= 0 ? v : v == INT32_MIN ? INT32_MAX : -v;
}

// Callers do this before they size a vector from a count in the record. A negative size throws
// too, which catches negative counts.
void RequireBytes(const TWMFParser& parser, int64_t bytes) {
    if (bytes < 0 || bytes > parser.RecordBytesLeft()) ThrowError(kStatusStreamLimit);
}

} // namespace

// A null info and a metafile object that is no stream both end in kStatusMissing. The drawer is
// local, so its reference to the focus is released even when playing throws.
bool DrawWMFData(TMetaFileInfo* info, IFocus* focus) {
    TStream* stream = info ? dynamic_cast<TStream*>(info->metaFile) : nullptr;
    if (!stream) ThrowError(kStatusMissing);
    TWMFDrawer drawer(focus);
    drawer.ReadWMFData(stream, int32_t(info->word0 >> 16));
    return true;
}

// Callers come in through gMetaFilePlayer, so this has to run before a metafile can be drawn
// through that pointer.
void InstallMetafilePlayer() {
    gMetaFilePlayer = &DrawWMFData;
}

// The focus may be null: the drawing handlers then still read their records but skip the output.
// lineShape is prepared once and reused by DoLineTo, which is why SelectPen and SelectStock hand
// it the pen's records again after a change.
TWMFDrawer::TWMFDrawer(IFocus* f) {
    focus = f;
    if (focus) focus->AddRef();
    TLine origin;
    lineShape.SetLine(&origin, kShapeCopy);
    lineShape.SetInk(penInk.Record());
    lineShape.SetStyle(penStyle.Record());
}

TWMFDrawer::~TWMFDrawer() {
    if (focus) focus->Release();
}

// ---- the object table ----

TWMFObject* TWMFDrawer::ObjectAt(uint32_t index) {
    // Indexes start at 1, so 0 and anything past the table yield null, as does a free slot. A
    // deleted enhanced slot is still returned, but its kind matches none that callers look for.
    if (index < 1 || index > objects.size()) return nullptr;
    TWMFObject& o = objects[index - 1];
    return o.kind == kWMFObjectFree ? nullptr : &o;
}

// Old records name objects by slot, so a new object has to take the lowest free one: after
// creating a pen and a brush and deleting object 0, the next font lands in the pen's slot.
// Enhanced records bring their own index, and an object already there is replaced.
void TWMFDrawer::InsertInSelectList(uint32_t index, const TWMFObject& object) {
    if (!IsEnhanced()) {
        for (TWMFObject& o : objects)
            if (o.kind == kWMFObjectFree) {
                o = object;
                return;
            }
        objects.push_back(object);
        return;
    }
    if (index < 1 || index > kWMFLargestObjectIndex) return;
    if (objects.size() < index) objects.resize(index);
    objects[index - 1] = object;
}

// Selected attributes are copies, so deleting a selected pen or brush does not change what is
// drawn. The slot stays in the table, since erasing it would shift the indexes of later objects.
void TWMFDrawer::DeleteFromSelectList(uint32_t index) {
    TWMFObject* o = ObjectAt(index);
    if (!o) return;
    *o = TWMFObject();
    o->kind = IsEnhanced() ? kWMFObjectDeleted : kWMFObjectFree;
}

// Nothing is read for old records, which carry no index. An enhanced index out of range turns into
// 0, and StoreCreated then drops the object.
uint32_t TWMFDrawer::ReadObjectIndex() {
    if (!IsEnhanced()) return 0;
    const uint32_t index = ReadUInt();
    return index >= 1 && index <= kWMFLargestObjectIndex ? index : 0;
}

void TWMFDrawer::StoreCreated(uint32_t index, const TWMFObject& object) {
    if (IsEnhanced() && index == 0) return;
    InsertInSelectList(index, object);
}

bool TWMFDrawer::DoCreatePenIndirect() {
    const uint32_t index = ReadObjectIndex();
    TWMFObject pen;
    pen.kind = kWMFObjectPen;
    pen.style = ReadUInt();
    // A pen width is stored as a point; its x serves as the width, and the y after it is read only
    // to reach the colour.
    pen.width = NonNegative(ReadIntAsXValue());
    ReadInt();
    ReadColorValue(&pen.color);
    StoreCreated(index, pen);
    return true;
}

bool TWMFDrawer::DoExtCreatePen() {
    const uint32_t index = ReadObjectIndex();
    for (int i = 0; i < 4; ++i)
        ReadUInt();
    TWMFObject pen;
    pen.kind = kWMFObjectPen;
    pen.style = ReadUInt();
    pen.width = NonNegative(ReadIntAsXValue());
    const uint32_t brushStyle = ReadUInt();
    ReadColorValue(&pen.color);
    // A null or unknown brush style leaves the pen visible but without a colour, unlike kPenNull,
    // which hides the pen in SelectPen.
    if (brushStyle == kBrushNull || brushStyle > kBrushLastStyle) pen.color = kNoColor;
    pen.hatch = int32_t(ReadUInt());
    StoreCreated(index, pen);
    return true;
}

bool TWMFDrawer::DoCreateBrushIndirect() {
    const uint32_t index = ReadObjectIndex();
    TWMFObject brush;
    brush.kind = kWMFObjectBrush;
    brush.style = ReadUInt();
    ReadColorValue(&brush.color);
    brush.hatch = ReadInt();
    StoreCreated(index, brush);
    return true;
}

bool TWMFDrawer::DoCreateBitmapIndirect() {
    TWMFObject bitmap;
    bitmap.kind = kWMFObjectBitmap;
    // The bitmap is not read; the entry holds its slot so that later objects keep the numbers the
    // metafile gives them.
    StoreCreated(0, bitmap);
    return true;
}

bool TWMFDrawer::DoCreatePalette(int32_t parameterBytes) {
    const uint32_t index = ReadObjectIndex();
    uint16_t version = 0, count = 0;
    *stream >> version >> count;
    int32_t entries = count;
    // In an old record this count means as many entries as fit: 44 parameter bytes less 4 for the
    // two words leave 40, or 10 entries.
    if (!IsEnhanced() && count == 0xFFFF) entries = (parameterBytes - 4) / 4;
    RequireBytes(*this, int64_t{entries} * 4);
    TWMFObject palette;
    palette.kind = kWMFObjectPalette;
    palette.entries.resize(size_t(entries));
    for (TSetColor& e : palette.entries)
        ReadRGBColorValue(&e);
    StoreCreated(index, palette);
    return true;
}

bool TWMFDrawer::DoCreateColorSpace() {
    const uint32_t index = ReadObjectIndex();
    TWMFObject space;
    space.kind = kWMFObjectColorSpace;
    StoreCreated(index, space);
    return true;
}

bool TWMFDrawer::DoDeleteColorSpace() {
    DeleteFromSelectList(ReadObjectIndex());
    return true;
}

bool TWMFDrawer::DoDeleteObject() {
    const uint32_t index = ReadUInt();
    // Old indexes start at 0, the table's at 1.
    DeleteFromSelectList(IsEnhanced() ? index : index + 1);
    return true;
}

// Selecting copies the object's attributes into the drawer, so the table entry may be deleted or
// replaced afterwards. An unknown index leaves the current selection as it was.
bool TWMFDrawer::DoSelectObject() {
    uint32_t index = ReadUInt();
    if (!IsEnhanced()) {
        ++index;
    } else if (index & kStockObject) {
        SelectStock(index - kStockObject);
        return true;
    }
    TWMFObject* o = ObjectAt(index);
    if (!o) return true;
    switch (o->kind) {
    case kWMFObjectBrush:
        SelectBrushInternal(*o, &brushInk, &brushPattern, &brushVisible);
        break;
    case kWMFObjectPatternBrush:
        brushInk.SetColor(o->color);
        brushPattern = o->pattern;
        brushVisible = true;
        break;
    case kWMFObjectFontA:
    case kWMFObjectFontW:
        SelectFont(*o);
        break;
    case kWMFObjectPen:
        SelectPen(*o);
        break;
    default:
        // Bitmaps, regions, palettes and colour spaces select nothing here.
        break;
    }
    return true;
}

// Numbers 0 to 4 are brushes from white through greys to black, 5 hides the brush, 6 and 7 are a
// white and a black pen, and 8 hides the pen. Others, such as the stock fonts, change nothing.
void TWMFDrawer::SelectStock(uint32_t n) {
    static constexpr uint32_t kBrushes[] = {0x00FFFFFF, 0x00C4C4C4, 0x00787878, 0x003C3C3C,
                                            0x00000000};
    if (n < std::size(kBrushes)) {
        brushInk.SetColor(FromColorRef(kBrushes[n]));
        brushVisible = true;
    } else if (n == 5) {
        brushVisible = false;
    } else if (n == 6 || n == 7) {
        penInk.SetColor(FromColorRef(n == 6 ? 0x00FFFFFF : 0));
        penVisible = true;
        lineShape.SetInk(penInk.Record());
    } else if (n == 8) {
        penVisible = false;
    }
}

bool TWMFDrawer::DoSelectPalette() {
    const uint32_t index = ReadUInt();
    if (IsEnhanced() && index == kDefaultPalette) {
        palette.clear();
        return true;
    }
    TWMFObject* o = ObjectAt(IsEnhanced() ? index : index + 1);
    if (o && o->kind == kWMFObjectPalette) palette = o->entries;
    return true;
}

// penStyle is one object shared by successive pens, so the caps and join are set anew here
// whatever was selected or changed before.
void TWMFDrawer::SelectPen(const TWMFObject& pen) {
    penInk.SetColor(pen.color);
    penStyle.SetLineWidth(pen.width);
    penStyle.SetAttributes((penStyle.Attributes() & ~kStyleSquareCaps) | kStyleRoundCaps);
    const TJoinRecord join{kJoinRound, kFixedOne};
    penStyle.SetJoin(&join);
    penVisible = true;
    // Lengths alternate between dash and gap in 16.16 units and are indexed by pen style; the
    // empty first entry is style 0, which is handled before the lookup.
    static const std::vector<Fixed> kDashes[] = {
        {},
        {18 << 16, 6 << 16},
        {3 << 16, 3 << 16},
        {9 << 16, 6 << 16, 3 << 16, 6 << 16},
        {9 << 16, 3 << 16, 3 << 16, 3 << 16, 3 << 16, 3 << 16}};
    // Only the low bits name the style, so 0x10102 is style 2, with dashes and gaps of 3.
    const uint32_t style = pen.style & kPenStyleMask;
    if (style == 0 || style == 6) {
        penStyle.ClearDash();
    } else if (style < std::size(kDashes)) {
        TDashDescriptor dash;
        dash.lengths = kDashes[style];
        dash.count = int16_t(dash.lengths.size());
        penStyle.SetDash(dash);
    } else if (style == kPenNull) {
        penVisible = false;
    }
    lineShape.SetStyle(penStyle.Record());
    lineShape.SetInk(penInk.Record());
}

// Results go through pointers so that DoCreateRegion can prepare a brush of its own without
// disturbing the selected one.
void TWMFDrawer::SelectBrushInternal(const TWMFObject& brush, RInk* ink, T8Pattern* pattern,
                                     bool* visible) {
    ink->SetColor(brush.color);
    if (brush.style != kBrushHatched) *pattern = kSolid;
    if (brush.style > kBrushLastStyle) return;
    if (brush.style == kBrushNull) {
        *visible = false;
        return;
    }
    *visible = true;
    if (brush.style != kBrushHatched) return;
    static constexpr uint8_t kHatches[6][4] = {{0xFF, 0x00, 0x00, 0x00}, {0x88, 0x88, 0x88, 0x88},
                                               {0x88, 0x11, 0x22, 0x44}, {0x88, 0x44, 0x22, 0x11},
                                               {0xFF, 0x88, 0x88, 0x88}, {0x88, 0x55, 0x22, 0x55}};
    if (brush.hatch < 0 || brush.hatch >= 6) return;
    // Each hatch repeats after four rows, so rows 4 to 7 equal rows 0 to 3.
    for (int row = 0; row < 8; ++row)
        pattern->rows[row] = kHatches[brush.hatch][row % 4];
}

// ---- drawing ----

void TWMFDrawer::DrawShape(RShape shape, int32_t mode) {
    shape.SetPattern(IsSolid(brushPattern) ? nullptr : brushPattern.rows);
    const bool outline = mode == kDrawByObjects ? penVisible : (mode & kDrawOutline) != 0;
    bool fill = mode == kDrawByObjects ? brushVisible : (mode & kDrawFill) != 0;
    // A hidden brush still runs its fill pass, with no colour.
    if (!brushVisible && mode != kDrawOutline) {
        brushInk.SetColor(kNoColor);
        fill = true;
    }
    // The fill goes first so that the outline lies on top of it.
    if (fill) {
        if (outline) shape.SetStyle(fillStyle.Record());
        if (polyFillMode == kPolyFillAlternate)
            shape.SetFill(outline ? kFillFilledAndOutlined : kFillAlternate);
        else if (polyFillMode == kPolyFillWinding)
            shape.SetFill(kFillWinding);
        DrawWithROP2(shape, true);
    }
    if (outline) {
        shape.SetStyle(penStyle.Record());
        // A filled shape gets its closing edge; an outline alone stays open, as a polyline needs.
        // Since a hidden brush also sets fill, a polygon drawn by the selected objects is closed
        // even then.
        shape.SetFill(fill ? kFillClosedFrame : kFillOpenFrame);
        DrawWithROP2(shape, false);
    }
}

// The raster operation is imitated by changing colours, since the pixels already drawn are not
// consulted. The cases below replace a colour where the result of the operation does not depend on
// those pixels; operations not listed draw with the unchanged ink.
void TWMFDrawer::DrawWithROP2(RShape shape, bool fillPass) {
    const RInk& ink = fillPass ? brushInk : penInk;
    TDirectColor colour;
    ink.GetColor(&colour);
    bool replaced = true;
    TDirectColor replacement;
    switch (rop2) {
    case kR2Black:
        replacement = kBlack;
        break;
    case kR2NotMergePen:
    case kR2MaskNotPen:
        // With white ink both operations give black whatever lies below: white OR anything is
        // white, inverted to black, and NOT white is zero, which masks everything out.
        replaced = IsRGBWhite(colour);
        replacement = kBlack;
        break;
    case kR2NotCopyPen:
        replaced = colour.kind == kColorRGB;
        replacement = colour;
        for (int i = 0; i < 3; ++i)
            replacement.components[i] = uint16_t(0xFFFF - colour.components[i]);
        break;
    case kR2NotMaskPen:
    case kR2MergeNotPen:
        replaced = IsRGBBlack(colour);
        replacement = kWhite;
        break;
    case kR2Nop:
        return;
    case kR2White:
        replacement = kWhite;
        break;
    default:
        replaced = false;
        break;
    }
    // Only a patterned fill has gaps that show the background colour, so the other passes keep
    // kNoColor here.
    TDirectColor back = kNoColor;
    if (fillPass && shape.Pattern()) {
        back = FromColorRef(backgroundColor);
        const bool white = back.IsWhite(), black = back.IsBlack();
        switch (rop2) {
        case kR2NotMergePen:
            if (white) back = kBlack;
            break;
        case kR2MaskNotPen:
            // Inverted black is all ones, which under AND leaves the pixels below alone, so the
            // gaps get no colour; inverted white clears them to black.
            back = black ? kNoColor : white ? kBlack : back;
            break;
        case kR2NotCopyPen:
            for (int i = 0; i < 3; ++i)
                back.components[i] = uint16_t(0xFFFF - back.components[i]);
            break;
        case kR2NotMaskPen:
            if (black) back = kWhite;
            break;
        case kR2MaskPen:
            if (white) back = kNoColor;
            break;
        case kR2MergeNotPen:
            back = black ? kWhite : white ? kNoColor : back;
            break;
        case kR2MergePen:
            if (black) back = kNoColor;
            break;
        default:
            break;
        }
    }
    if (replaced)
        shape.SetInk(RInk(replacement).Record());
    else
        shape.SetInk(ink.Record());
    if (!focus) return;
    if (fillPass) {
        focus->SetBackgroundInk(RInk(back));
        focus->DrawShape(shape);
        // The background ink belongs to the focus, so it goes back to white for the drawing that
        // follows.
        focus->SetBackgroundInk(RInk(kWhite));
    } else {
        focus->DrawShape(shape);
    }
}

// Old parameters are stored last first, so y precedes x.
TPoint TWMFDrawer::ReadPoint() {
    TPoint p;
    if (IsEnhanced()) {
        p.x = ReadIntAsXCoord();
        p.y = ReadIntAsYCoord();
    } else {
        p.y = ReadIntAsYCoord();
        p.x = ReadIntAsXCoord();
    }
    return p;
}

bool TWMFDrawer::DoMoveTo() {
    // PathAdd consumes the record only if it returns true. On false nothing has been read, so the
    // point can still be read below; the other handlers that call it rely on this too.
    if (PathAdd(1, kPathAddNewContour)) return true;
    current = ReadPoint();
    return true;
}

bool TWMFDrawer::DoLineTo() {
    if (PathAdd(1, kPathAddPolyline | kPathAddContinue)) return true;
    const TPoint to = ReadPoint();
    TLine line{current.x, current.y, to.x, to.y};
    lineShape.SetLine(&line, kShapeCopy);
    lineShape.SetFill(kFillOpenFrame);
    if (focus) focus->DrawShape(lineShape);
    current = to;
    return true;
}

bool TWMFDrawer::DoSetPixel() {
    TDirectColor colour;
    TPoint p;
    if (IsEnhanced()) {
        p.x = ReadIntAsXCoord();
        p.y = ReadIntAsYCoord();
        ReadColorValue(&colour);
    } else {
        ReadColorValue(&colour);
        p.y = ReadIntAsYCoord();
        p.x = ReadIntAsXCoord();
    }
    current = p;
    RShape point(&p, kShapeCopy);
    point.SetInk(RInk(colour).Record());
    if (focus) focus->DrawShape(point);
    return true;
}

bool TWMFDrawer::DoRectangle() {
    scratch = GetRectData();
    scratch.Validate();
    RShape shape(kShapeRect, &scratch, kShapeCopy);
    DrawShape(shape, kDrawByObjects);
    return true;
}

bool TWMFDrawer::DoEllipse() {
    scratch = GetRectData();
    scratch.Validate();
    RShape shape;
    shape.SetOval(&scratch, kShapeCopy);
    DrawShape(shape, kDrawByObjects);
    return true;
}

bool TWMFDrawer::DoRoundRect() {
    TRoundRect r{};
    if (IsEnhanced()) {
        r.rect = GetRectData();
        r.ovalWidth = ReadIntAsXValue();
        r.ovalHeight = ReadIntAsYValue();
    } else {
        r.ovalHeight = ReadIntAsYValue();
        r.ovalWidth = ReadIntAsXValue();
        r.rect = GetRectData();
    }
    r.rect.Validate();
    r.ovalWidth = NonNegative(r.ovalWidth);
    r.ovalHeight = NonNegative(r.ovalHeight);
    scratch = r.rect;
    RShape shape(&r, kShapeCopy);
    DrawShape(shape, kDrawByObjects);
    return true;
}

// Arc, chord and pie share one record layout; wedge is 1 only for the pie.
bool TWMFDrawer::ArcRecord(int16_t wedge) {
    TPoint start, end;
    TRect box;
    if (IsEnhanced()) {
        box = GetRectData();
        start = ReadPoint();
        end = ReadPoint();
    } else {
        end = ReadPoint();
        start = ReadPoint();
        box = GetRectData();
    }
    box.Validate();
    scratch = box;
    const Fixed cx = Fixed((int64_t{box.left} + box.right) / 2);
    const Fixed cy = Fixed((int64_t{box.top} + box.bottom) / 2);
    TArc arc{};
    arc.rect = box;
    arc.wedge = wedge;
    // Coinciding points mean the whole ellipse; 0x10000 is a full turn.
    if (start == end) {
        arc.startAngle = 0;
        arc.arcAngle = 0x10000;
    } else {
        const TPoint s{Fixed(int64_t{start.x} - cx), Fixed(int64_t{start.y} - cy)};
        const TPoint e{Fixed(int64_t{end.x} - cx), Fixed(int64_t{end.y} - cy)};
        // The angle runs from the end point to the start point. With FxPtToAngle giving 0x6000 for
        // the end and 0x1000 for the start, from is 0xA000, folded to -0x6000, and the sweep is
        // 0x5000 + 0x6000 = 0xB000.
        int32_t from = box.FxPtToAngle(e) + 0x4000;
        if (from > 0x8000) from -= 0x10000;
        int32_t sweep = box.FxPtToAngle(s) + 0x4000 - from;
        if (sweep < 0) sweep += 0x10000;
        if (sweep > 0x10000) sweep -= 0x10000;
        arc.startAngle = from;
        arc.arcAngle = sweep;
    }
    RShape shape(&arc, kShapeCopy);
    DrawShape(shape, kDrawFill);
    DrawShape(shape, kDrawOutline);
    return true;
}

bool TWMFDrawer::DoArc() {
    return ArcRecord(0);
}
bool TWMFDrawer::DoChord() {
    return ArcRecord(0);
}
bool TWMFDrawer::DoPie() {
    return ArcRecord(1);
}

// ---- polygons, curves and paths ----

bool TWMFDrawer::ReadPoints(int32_t count, bool wide, bool continuing, std::vector<TPoint>* out) {
    // A count of -1 is the callers' way to say that the count stands in the record.
    if (count == -1) count = ReadInt();
    // The 64-bit product cannot overflow, and a negative count throws here before reserve sees it.
    RequireBytes(*this, int64_t{count} * (wide ? 8 : 4));
    out->clear();
    out->reserve(size_t(count) + (continuing ? 1 : 0));
    // A continuing figure starts from the point where the last one ended. This has to come before
    // current is replaced below.
    if (continuing) out->push_back(current);
    for (int32_t i = 0; i < count; ++i) {
        TPoint p;
        if (wide) {
            p.x = ReadIntAsXCoord();
            p.y = ReadIntAsYCoord();
        } else {
            p.x = ReadInt16AsXCoord();
            p.y = ReadInt16AsYCoord();
        }
        out->push_back(p);
    }
    if (!out->empty()) current = out->back();
    return true;
}

// Returns false, with nothing read, unless a path is open for collecting; callers then draw the
// figure themselves. Otherwise the points are read and appended, and the caller has nothing left
// to do.
bool TWMFDrawer::PathAdd(int32_t count, int32_t flags) {
    if (!(pathFlags & kPathCollecting) || (pathFlags & kPathClosed)) return false;
    // Saved first because ReadPoints moves current to the last point read.
    const TPoint start = current;
    std::vector<TPoint> points;
    ReadPoints(count, !(flags & kPathAdd16Bit), false, &points);
    const bool continuing = (flags & kPathAddContinue) != 0;
    // Continuing without a contour starts one at the current position.
    if (continuing && (path.empty() || path.back().empty()))
        path.push_back({start});
    else if ((flags & kPathAddNewContour) || path.empty())
        path.emplace_back();
    // The branches above have made sure that a contour exists; when continuing it also holds a
    // point, so contour.back() is valid below.
    std::vector<TPoint>& contour = path.back();
    if (flags & kPathAddPolyline) {
        // Each segment becomes a cubic whose control points are its ends.
        size_t first = 0;
        TPoint last;
        if (continuing) {
            last = contour.back();
        } else if (!points.empty()) {
            contour.push_back(points[0]);
            last = points[0];
            first = 1;
        }
        // Points A, B and C become A, then A B B, then B C C: seven points, one to start and three
        // for each segment. Lines and curves can thus share a contour.
        for (size_t i = first; i < points.size(); ++i) {
            contour.insert(contour.end(), {last, points[i], points[i]});
            last = points[i];
        }
    } else {
        contour.insert(contour.end(), points.begin(), points.end());
    }
    pathFlags |= kPathHasBuffer;
    return true;
}

// False means that the points went into the path and there is no shape for the caller to draw.
bool TWMFDrawer::GetPolygonData16(int32_t count, bool continuing, RShape* out) {
    if (PathAdd(count, continuing ? kPathAddPolyline | kPathAddContinue | kPathAdd16Bit
                                  : kPathAddPolyline | kPathAdd16Bit | kPathAddNewContour))
        return false;
    std::vector<TPoint> points;
    ReadPoints(count, false, continuing, &points);
    *out = ContourShape({points}, false);
    return true;
}

bool TWMFDrawer::GetPolygonData32(int32_t count, bool continuing, RShape* out) {
    std::vector<TPoint> points;
    ReadPoints(count, true, continuing, &points);
    *out = ContourShape({points}, false);
    return true;
}

bool TWMFDrawer::GetBezierData16(int32_t count, bool continuing, RShape* out) {
    if (PathAdd(count, continuing ? kPathAdd16Bit : kPathAdd16Bit | kPathAddNewContour))
        return false;
    std::vector<TPoint> points;
    ReadPoints(count, false, continuing, &points);
    *out = ContourShape({points}, true);
    return true;
}

namespace {

// Enhanced shape records open with a bounding rectangle that is not used. Without this call its
// first number would be taken for the point count.
void SkipBounds(TWMFParser& parser) {
    if (!parser.IsEnhanced()) return;
    for (int i = 0; i < 4; ++i)
        parser.ReadInt();
}

} // namespace

bool TWMFDrawer::DoPolygon16() {
    SkipBounds(*this);
    RShape shape;
    if (GetPolygonData16(-1, false, &shape)) DrawShape(shape, kDrawByObjects);
    return true;
}

bool TWMFDrawer::DoPolyline16() {
    SkipBounds(*this);
    RShape shape;
    if (GetPolygonData16(-1, false, &shape)) DrawShape(shape, kDrawOutline);
    return true;
}

bool TWMFDrawer::DoPolylineTo16() {
    SkipBounds(*this);
    RShape shape;
    if (GetPolygonData16(-1, true, &shape)) DrawShape(shape, kDrawOutline);
    return true;
}

bool TWMFDrawer::DoPolyBezier16() {
    SkipBounds(*this);
    RShape shape;
    if (GetBezierData16(-1, false, &shape)) DrawShape(shape, kDrawByObjects);
    return true;
}

bool TWMFDrawer::DoPolyBezierTo16() {
    SkipBounds(*this);
    RShape shape;
    if (GetBezierData16(-1, true, &shape)) DrawShape(shape, kDrawByObjects);
    return true;
}

bool TWMFDrawer::DoPolygon32() {
    SkipBounds(*this);
    RShape shape;
    GetPolygonData32(-1, false, &shape);
    DrawShape(shape, kDrawByObjects);
    return true;
}

bool TWMFDrawer::DoPolyline32() {
    SkipBounds(*this);
    RShape shape;
    GetPolygonData32(-1, false, &shape);
    // The pen is applied here directly, without DrawShape, so the shape gets neither a pattern nor
    // a fill pass.
    shape.SetStyle(penStyle.Record());
    shape.SetInk(penInk.Record());
    shape.SetFill(kFillOpenFrame);
    if (focus) focus->DrawShape(shape);
    return true;
}

// All counts stand before all points, so the counts are read and summed before the first point.
bool TWMFDrawer::DoPolyPolygon16() {
    SkipBounds(*this);
    const int32_t polygons = ReadInt();
    if (IsEnhanced()) ReadInt();
    const int32_t countBytes = IsEnhanced() ? 4 : 2;
    RequireBytes(*this, int64_t{polygons} * countBytes);
    std::vector<int32_t> counts(static_cast<size_t>(polygons));
    int64_t total = 0;
    for (int32_t& c : counts) {
        // Old counts are unsigned words: 0xFFFF has to become 65535, as -1 would make ReadPoints
        // look for another count in the record.
        c = IsEnhanced() ? int32_t(ReadUInt()) : int32_t(uint16_t(ReadInt16()));
        if (c < 0) ThrowError(kStatusStreamLimit);
        total += c;
    }
    RequireBytes(*this, total * 4);
    // The test mirrors the one in PathAdd, so each call below is sure to consume its points.
    if (pathFlags & kPathCollecting && !(pathFlags & kPathClosed)) {
        for (int32_t c : counts)
            PathAdd(c, kPathAddPolyline | kPathAdd16Bit | kPathAddNewContour);
        return true;
    }
    // All contours go into one shape so that the fill mode decides about overlaps and holes.
    std::vector<std::vector<TPoint>> contours(counts.size());
    for (size_t i = 0; i < counts.size(); ++i)
        ReadPoints(counts[i], false, false, &contours[i]);
    RShape shape = ContourShape(contours, false);
    DrawShape(shape, kDrawByObjects);
    return true;
}

bool TWMFDrawer::DoPolyPolygon32() {
    SkipBounds(*this);
    const int32_t polygons = ReadInt();
    ReadInt();
    RequireBytes(*this, int64_t{polygons} * 4);
    std::vector<int32_t> counts(static_cast<size_t>(polygons));
    int64_t total = 0;
    for (int32_t& c : counts) {
        c = int32_t(ReadUInt());
        if (c < 0) ThrowError(kStatusStreamLimit);
        total += c;
    }
    RequireBytes(*this, total * 8);
    for (int32_t c : counts) {
        if (PathAdd(c, kPathAddPolyline | kPathAddNewContour)) continue;
        std::vector<TPoint> points;
        ReadPoints(c, true, false, &points);
        DrawShape(ContourShape({points}, false), kDrawByObjects);
    }
    return true;
}

// ---- settings ----

bool TWMFDrawer::DoSetBkColor() {
    *stream >> backgroundColor;
    return true;
}

bool TWMFDrawer::DoSetBkMode() {
    backgroundMode = int32_t(ReadUInt());
    return true;
}

bool TWMFDrawer::DoSetPolyFillMode() {
    polyFillMode = int32_t(ReadUInt());
    return true;
}

bool TWMFDrawer::DoSetROP2() {
    rop2 = int32_t(ReadUInt());
    return true;
}

bool TWMFDrawer::DoSetStretchBltMode() {
    ReadUInt();
    return true;
}

bool TWMFDrawer::DoSetTextAlign() {
    textAlign = uint16_t(ReadUInt());
    return true;
}

bool TWMFDrawer::DoSetTextColor() {
    TDirectColor colour;
    ReadColorValue(&colour);
    textInk.SetColor(colour);
    // In old metafiles the text colour also becomes the brush colour, and later fills use it until
    // a brush is selected.
    if (!IsEnhanced()) brushInk.SetColor(colour);
    return true;
}

bool TWMFDrawer::DoSetTextJustification() {
    ReadInt();
    ReadInt();
    return true;
}

void TWMFDrawer::DoSetMiterLimit() {
    const float limit = ReadFloat(*stream);
    // The limit becomes 16.16, so 10.0 is 655360. It replaces the round join and lasts until
    // SelectPen sets that again.
    const TJoinRecord join{0, TruncToInt32(std::round(double(limit) * 65536.0))};
    penStyle.SetJoin(&join);
}

// ---- saved states, clipping, regions, the world transform ----

bool TWMFDrawer::DoSaveDC() {
    // The order has to match restoreOne, which reads the values back by position.
    saved.push_back({{windowOrg[0], windowOrg[1], windowExt[0], windowExt[1], viewportOrg[0],
                      viewportOrg[1], viewportExt[0], viewportExt[1]}});
    ++saveDepth;
    if (focus) focus->SaveState();
    return true;
}

// -1 undoes the last save; a positive n unwinds through save number n: at depth 5, n = 3 restores
// three times and leaves depth 2.
bool TWMFDrawer::DoRestoreDC() {
    const int32_t n = ReadInt();
    const auto restoreOne = [this] {
        if (!saved.empty()) {
            const int32_t* v = saved.back().values;
            windowOrg[0] = v[0], windowOrg[1] = v[1], windowExt[0] = v[2], windowExt[1] = v[3];
            viewportOrg[0] = v[4], viewportOrg[1] = v[5], viewportExt[0] = v[6];
            viewportExt[1] = v[7];
            saved.pop_back();
        }
        if (focus) focus->RestoreState();
        --saveDepth;
    };
    if (n == -1) {
        // Without a matching save nothing is restored, so the focus gets no RestoreState beyond
        // its SaveState calls.
        if (saveDepth > 0) {
            restoreOne();
            CalculateScaleFactor();
        }
        return true;
    }
    while (saveDepth >= n && saveDepth > 0)
        restoreOne();
    CalculateScaleFactor();
    return true;
}

bool TWMFDrawer::DoIntersectClipRect() {
    scratch = GetRectData();
    scratch.Validate();
    if (focus) focus->ClipShape(kClipIntersect, RShape(kShapeRect, &scratch, kShapeCopy), 0);
    return true;
}

bool TWMFDrawer::DoExcludeClipRect() {
    scratch = GetRectData();
    scratch.Validate();
    if (focus) focus->ClipShape(kClipSubtract, RShape(kShapeRect, &scratch, kShapeCopy), 0);
    return true;
}

// One handler serves the enhanced clip record and, told apart by operation, the old region records
// that create, fill, paint or select a region.
bool TWMFDrawer::DoCreateRegion(int16_t operation) {
    if (IsEnhanced()) {
        // EMR_EXTSELECTCLIPRGN.
        const int32_t size = int32_t(ReadUInt());
        const uint32_t mode = ReadUInt();
        if (size <= 0) {
            ResetClip();
            return true;
        }
        // Copying replaces the clip: the old one is removed first, and the region is intersected
        // with what remains.
        if (mode == kRgnCopy) ResetClip();
        const bool clips = mode != kRgnXor && mode != kRgnDiff;
        if (size < kRgnDataHeaderBytes) return true;
        uint32_t headerSize, type, count, regionSize;
        int32_t bound[4];
        *stream >> headerSize >> type >> count >> regionSize;
        for (int32_t& b : bound)
            b = ReadInt();
        RequireBytes(*this, int64_t{count} * 16);
        std::vector<std::vector<TPoint>> rects;
        for (uint32_t i = 0; i < count; ++i) {
            int32_t r[4];
            for (int32_t& v : r)
                v = ReadInt();
            const Fixed l = MapX(r[0]), t = MapY(r[1]), rr = MapX(r[2]), b = MapY(r[3]);
            rects.push_back({{l, t}, {rr, t}, {rr, b}, {l, b}, {l, t}});
        }
        if (!clips || !focus) return true;
        // Several rectangles are clipped as one shape of closed contours; otherwise the bounding
        // box from the region's header does the job.
        if (count > 1) {
            RShape region = ContourShape(rects, false);
            region.SetFill(kFillAlternate);
            focus->ClipShape(kClipIntersect, region, 0);
        } else {
            TRect r{MapX(bound[0]), MapY(bound[1]), MapX(bound[2]), MapY(bound[3])};
            r.Validate();
            focus->ClipShape(kClipIntersect, RShape(kShapeRect, &r, kShapeCopy), 0);
        }
        return true;
    }
    if (operation == kRegionCreate) {
        SkipBytes(8);
        ReadInt16();
        const int16_t scans = ReadInt16();
        ReadInt16();
        TWMFObject region;
        region.kind = kWMFObjectRegion;
        region.box.left = ReadInt16AsXCoord();
        region.box.top = ReadInt16AsYCoord();
        region.box.right = ReadInt16AsXCoord();
        region.box.bottom = ReadInt16AsYCoord();
        region.box.Validate();
        region.scans = uint8_t(scans);
        StoreCreated(0, region);
        return true;
    }
    const uint32_t index = ReadUInt();
    // Here 0 means no region at all, so the clip is lifted. This is tested before the index is
    // shifted by one for the table.
    if (operation == kRegionSelectClip && index == 0) {
        ResetClip();
        return true;
    }
    TWMFObject* region = ObjectAt(index + 1);
    if (!region || region->kind != kWMFObjectRegion) return true;
    TRect box = region->box;
    RShape shape;
    if (region->scans == kRegionEllipseScans)
        shape.SetOval(&box, kShapeCopy);
    else
        shape.SetRect(&box, kShapeCopy);
    switch (operation) {
    case kRegionFill: {
        TWMFObject* brush = ObjectAt(ReadUInt() + 1);
        if (!brush || brush->kind != kWMFObjectBrush) break;
        RInk ink(kNoColor);
        // Starts from the selected pattern because SelectBrushInternal leaves it unwritten when a
        // hatch is out of range.
        T8Pattern pattern = brushPattern;
        bool visible = true;
        SelectBrushInternal(*brush, &ink, &pattern, &visible);
        shape.SetInk(ink.Record());
        shape.SetPattern(IsSolid(pattern) ? nullptr : pattern.rows);
        shape.SetFill(kFillAlternate);
        if (focus) focus->DrawShape(shape);
        break;
    }
    // Painting uses the selected brush and goes through DrawShape, so the raster operation
    // applies, unlike in kRegionFill.
    case kRegionPaint:
        shape.SetFill(kFillAlternate);
        DrawShape(shape, kDrawFill);
        break;
    case kRegionSelectClip:
        if (focus) focus->ClipShape(kClipIntersect, shape, 0);
        break;
    default:
        // Framing and inverting regions draw nothing.
        break;
    }
    return true;
}

void TWMFDrawer::DoModifyWorldTransform() {
    float f[6];
    for (float& v : f)
        v = ReadFloat(*stream);
    const uint32_t mode = ReadUInt();
    if (mode != kWorldLeftMultiply) return;
    if (!focus) ThrowError(kStatusMissing);
    TSMatrix m;
    m.a = FloatToFixed(f[0]);
    m.b = FloatToFixed(f[1]);
    m.c = FloatToFixed(f[2]);
    m.d = FloatToFixed(f[3]);
    m.tx = FloatToFixed(f[4]);
    m.ty = FloatToFixed(f[5]);
    m.UpdateComplexity();
    // The matrix is applied between a translation by the scaled window origin and one back, which
    // cancel if the matrix is the identity. The products and negations use uint32_t so that
    // overflow wraps.
    const Fixed h = Fixed(uint32_t(windowOrg[0]) * uint32_t(xScale));
    const Fixed v = Fixed(uint32_t(windowOrg[1]) * uint32_t(yScale));
    focus->Translate(Fixed(0u - uint32_t(h)), Fixed(0u - uint32_t(v)));
    focus->ConcatMatrix(m);
    focus->Translate(h, v);
}

// ---- pattern brushes ----

bool TWMFDrawer::DoCreateMonoBrush() {
    return DoCreatePatternBrush();
}

// A small 1-bit bitmap becomes an 8 by 8 pattern, while deeper ones are reduced to one average
// colour. A bitmap of another depth or compression still yields a brush, so the object keeps its
// index.
bool TWMFDrawer::DoCreatePatternBrush() {
    const int32_t recordStart = stream->GetPos() - (IsEnhanced() ? 8 : 6);
    uint32_t index = 0, usage = 0, headerOffset = 0, bitsOffset = 0;
    TWMFObject brush;
    brush.kind = kWMFObjectPatternBrush;
    if (IsEnhanced()) {
        index = ReadObjectIndex();
        usage = ReadUInt();
        headerOffset = ReadUInt();
        ReadUInt();
        bitsOffset = ReadUInt();
        ReadUInt();
        brush.style = 5;
        stream->SetPos(int32_t(int64_t{recordStart} + headerOffset));
    } else {
        brush.style = ReadUInt();
        usage = uint32_t(ReadInt());
    }
    const int32_t headerAt = stream->GetPos();
    uint32_t headerSize, compression, imageSize, colorsUsed, important;
    int32_t width, height, xRes, yRes;
    uint16_t planes, bitCount;
    *stream >> headerSize >> width >> height >> planes >> bitCount >> compression >> imageSize >>
        xRes >> yRes >> colorsUsed >> important;
    if (colorsUsed == 0 && bitCount <= 8) colorsUsed = 1u << bitCount;
    const uint32_t tableEntries = bitCount == 1                      ? 2
                                  : (bitCount == 4 || bitCount == 8) ? colorsUsed
                                                                     : 0;
    RequireBytes(*this, int64_t{tableEntries} * 4);
    std::vector<TSetColor> table(tableEntries);
    for (TSetColor& e : table)
        ReadRGBColorValue(&e);
    if (IsEnhanced()) stream->SetPos(int32_t(int64_t{headerAt} + bitsOffset - headerOffset));
    const int64_t w = width, h = height < 0 ? -int64_t{height} : height;
    const int64_t stride = ((w * bitCount + 31) >> 3) & ~int64_t{3};
    if (bitCount == 1) {
        if (usage == 0) {
            if (!table.empty())
                brush.color = TDirectColor(kColorRGB, table[0].red, table[0].green, table[0].blue);
            if (table.size() > 1)
                brush.background =
                    TDirectColor(kColorRGB, table[1].red, table[1].green, table[1].blue);
        } else if (usage != 1) {
            textInk.GetColor(&brush.color);
        }
        // These sizes divide 8, so the tile repeats evenly in the pattern.
        const auto small = [](int64_t v) { return v == 1 || v == 2 || v == 4 || v == 8; };
        if (compression == 0 && small(w) && small(h)) {
            RequireBytes(*this, stride * h);
            for (int64_t r = 0; r < h; ++r) {
                // Inverted because set pattern bits take the ink, which is table entry 0 and so
                // the colour of clear pixel bits.
                const uint8_t byte = uint8_t(~stream->ReadByte());
                SkipBytes(int32_t(stride - 1));
                uint8_t row = byte;
                // Narrow rows are repeated across the byte: for w = 4, 0xA3 keeps 0xA0 and gains
                // 0x0A, giving 0xAA; for w = 2, top bits of 10 are 2, and 2 * 0x55 is 0xAA too.
                if (w == 4)
                    row = uint8_t((byte & 0xF0) | (byte >> 4));
                else if (w == 2)
                    row = uint8_t(((byte >> 6) & 3) * 0x55);
                else if (w == 1)
                    row = (byte & 0x80) ? 0xFF : 0x00;
                // The row is repeated downwards: with h = 2, row 1 fills rows 1, 3, 5 and 7.
                for (int64_t at = r; at < 8; at += h)
                    brush.pattern.rows[at] = row;
            }
        }
    } else if (compression == 0 && w > 0 && h > 0 &&
               (bitCount == 4 || bitCount == 8 || bitCount == 24 || bitCount == 32)) {
        // The average colour of the pixels.
        RequireBytes(*this, stride);
        // Both factors are checked alone first, so that their product stays small enough not to
        // overflow 64 bits.
        RequireBytes(*this, h);
        RequireBytes(*this, stride * h);
        uint64_t sum[3] = {};
        std::vector<uint8_t> row(static_cast<size_t>(stride));
        for (int64_t r = 0; r < h; ++r) {
            stream->Read(int32_t(stride), row.data());
            for (int64_t x = 0; x < w; ++x) {
                uint32_t red = 0, green = 0, blue = 0;
                if (bitCount <= 8) {
                    const uint32_t i = bitCount == 8
                                           ? row[size_t(x)]
                                           : (row[size_t(x / 2)] >> (x % 2 ? 0 : 4)) & 0xF;
                    if (i < table.size())
                        red = table[i].red >> 8, green = table[i].green >> 8,
                        blue = table[i].blue >> 8;
                } else {
                    const uint8_t* p = row.data() + x * (bitCount / 8);
                    blue = p[0], green = p[1], red = p[2];
                }
                sum[0] += red, sum[1] += green, sum[2] += blue;
            }
        }
        // Multiplying by 256 scales the 8-bit average to 16 bits: reds of 255 and 0 give 255 * 256
        // / 2 = 32640. w and h are positive here, so the division is never by zero.
        const uint64_t pixels = uint64_t(w * h);
        brush.color =
            TDirectColor(kColorRGB, uint16_t(std::min<uint64_t>(0xFFFF, sum[0] * 256 / pixels)),
                         uint16_t(std::min<uint64_t>(0xFFFF, sum[1] * 256 / pixels)),
                         uint16_t(std::min<uint64_t>(0xFFFF, sum[2] * 256 / pixels)));
    }
    (void)imageSize;
    StoreCreated(index, brush);
    return true;
}

// ---- fonts and text ----

bool TWMFDrawer::DoCreateFontIndirect(int32_t parameterBytes) {
    const uint32_t index = ReadObjectIndex();
    TWMFObject font;
    font.kind = IsEnhanced() ? kWMFObjectFontW : kWMFObjectFontA;
    font.height = float(ReadIntAsYValue()) / 65536.0f;
    font.fontWidth = float(ReadIntAsXValue()) / 65536.0f;
    font.escapement = ReadInt();
    font.orientation = ReadInt();
    font.weight = ReadInt();
    // Later code reads these by position: 0 is italic, 1 underline, 2 strikeout, and the rest go
    // to the font lookup.
    for (uint8_t& b : font.flags)
        b = stream->ReadByte();
    if (IsEnhanced()) {
        for (int i = 0; i < kLargestFaceName; ++i) {
            uint16_t c;
            *stream >> c;
            if (c == 0) break;
            font.face.push_back(char16_t(c));
        }
    } else {
        // Five 16-bit numbers and eight flags come before the name, 18 bytes. With 30 parameter
        // bytes at most 12 characters are read, so a name need not end in zero.
        const int32_t n = std::min(kLargestFaceName, std::max(0, parameterBytes - 18));
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t c = stream->ReadByte();
            if (c == 0) break;
            font.face.push_back(char16_t(c));
        }
    }
    // Text is turned by the orientation alone, so a font that gives just an escapement passes it
    // on.
    if (font.escapement != 0 && font.orientation == 0) font.orientation = font.escapement;
    StoreCreated(index, font);
    return true;
}

namespace {

// The installed font that best fits the metafile's font (one reference), or null when no font
// service runs or none fits. The record is handed over as a whole wide logical font, so the
// lookup never reads past what was made here.
IVLUnknown* AcquireRecordFont(const TWMFObject& font) {
    if (font.face.empty()) return nullptr;
    LOGFONTW record;
    // A negative height asks for the character height rather than the cell height, by the
    // convention of Windows logical fonts.
    record.lfHeight = -TruncToInt32(std::round(std::fabs(double(font.height))));
    record.lfWidth = TruncToInt32(std::round(double(font.fontWidth)));
    record.lfEscapement = font.escapement;
    record.lfOrientation = font.orientation;
    record.lfWeight = font.weight;
    record.lfItalic = font.flags[0];
    record.lfUnderline = font.flags[1];
    record.lfStrikeOut = font.flags[2];
    record.lfCharSet = font.flags[3];
    record.lfOutPrecision = font.flags[4];
    record.lfClipPrecision = font.flags[5];
    record.lfQuality = font.flags[6];
    record.lfPitchAndFamily = font.flags[7];
    const size_t length = std::min<size_t>(font.face.size(), kLFFaceSize - 1);
    std::copy_n(font.face.begin(), length, record.lfFaceName);
    try {
        TempRef<TPX::IFontService> service(TPX::AcquireFontService());
        if (!service) return nullptr;
        TempRef<TPX::IFontServiceForInstanceCollection> lookups(
            service.Get(), TPX::IID_IFontServiceForInstanceCollection);
        if (!lookups) return nullptr;
        return lookups->AcquireFontInstanceForRecord(&record, TPX::kRecordLogFontW, 0,
                                                     TPX::IID_IFontAccess, nullptr);
    } catch (CException* e) {
        e->Release(); // the text keeps the style's font
        return nullptr;
    }
}

} // namespace

void TWMFDrawer::SelectFont(const TWMFObject& font) {
    // The style's record is made on first use, here or in DrawText, whichever comes first.
    if (!textStyle.Record()) textStyle.Init();
    TempRef<IVLUnknown> installed(AcquireRecordFont(font));
    if (installed) textStyle.SetFontInstance(installed.Get());
    textStyle.SetSize(TruncToInt32(std::round(std::fabs(double(font.height)) * 65536.0)));
    uint32_t styles = 0;
    if (font.weight > kBoldWeight) styles |= kStdBold;
    if (font.flags[0]) styles |= kStdItalic;
    if (font.flags[1]) styles |= kStdUnderline;
    if (font.flags[2]) styles |= kStdStrikeOut;
    textStyle.SetStdStyles(styles);
    fontOrientation = int16_t(font.orientation);
}

void TWMFDrawer::DrawText(const std::vector<uint8_t>& bytes, int16_t encoding, TPoint reference) {
    if (bytes.empty() || !focus) return;
    if (!textStyle.Record()) textStyle.Init();
    const uint16_t a = textAlign;
    TPoint at = (a & kAlignUpdateCP) ? current : reference;
    RShape text(encoding, int32_t(bytes.size()), bytes.data(), &at, kShapeCopy);
    text.SetStyle(textStyle.Record());
    text.SetInk(textInk.Record() ? textInk.Record() : RInk(kBlack).Record());
    // Left-aligned baseline text that does not update the position already stands right, so it is
    // not measured.
    if ((a & 0x1E) != kAlignBaseline || (a & kAlignUpdateCP)) {
        TRect bounds;
        Fixed w = 0;
        if (text.LocalBounds(&bounds)) w = Wrap(int64_t{bounds.right} - bounds.left);
        Fixed dx = 0, dy = 0;
        if ((a & kAlignHorizontal) == kAlignRight)
            dx = Wrap(-int64_t{w});
        else if ((a & kAlignHorizontal) == kAlignCenter)
            dx = Wrap(-int64_t{w} / 2);
        // Without the font's metrics the ascent is taken as 0.8 of the size, the descent 0.2.
        const Fixed size = textStyle.GetSize();
        // The shape is placed by its baseline. For size 10, a top reference moves it down by 8, a
        // bottom one up by 2.
        if ((a & kAlignVertical) == 0)
            dy = Fixed(int64_t{size} * 4 / 5);
        else if ((a & kAlignVertical) == kAlignBottom)
            dy = -Fixed(int64_t{size} / 5);
        if (a & kAlignUpdateCP) current.x = Wrap(int64_t{current.x} + w);
        at = TPoint(Wrap(int64_t{at.x} + dx), Wrap(int64_t{at.y} + dy));
        // The shape was given its position when it was built, so the text is set again at the
        // shifted point.
        text.SetText(encoding, int32_t(bytes.size()), bytes.data(), &at, kShapeCopy);
    }
    if (fontOrientation != 0) {
        RTransform turn;
        turn.Init();
        // Orientation is in tenths of a degree and a full turn is 65536: 900 gives -16384, a
        // quarter turn about the text position.
        turn.Rotate(int32_t(std::lround(-double(fontOrientation) * 65536.0 / 3600.0)), &at);
        text.SetTransform(turn.Record());
    }
    focus->DrawShape(text);
}

// Old records hold their string inline; enhanced ones point to it by an offset from the record's
// start.
bool TWMFDrawer::DoTextOut(uint32_t recordKind, int32_t parameterBytes) {
    std::vector<uint8_t> bytes;
    if (!IsEnhanced()) {
        TPoint reference;
        if (recordKind == uint16_t(kMetaTextOut)) {
            const int32_t count = int32_t(ReadUInt());
            // The string is padded to an even length: 5 bytes are stored as 6, and the extra byte
            // must be skipped or the point behind it would be read wrongly.
            const int32_t padded = (count + 1) & ~1;
            RequireBytes(*this, padded);
            bytes.resize(size_t(count));
            stream->Read(count, bytes.data());
            SkipBytes(padded - count);
            reference = ReadPoint();
        } else {
            reference = ReadPoint();
            const int32_t count = int32_t(ReadUInt());
            const uint32_t options = ReadUInt();
            // Either option bit brings a rectangle of four words before the string, which is
            // passed over.
            if (options & kTextOpaqueOrClipped) SkipBytes(8);
            RequireBytes(*this, count);
            bytes.resize(size_t(count));
            stream->Read(count, bytes.data());
        }
        (void)parameterBytes;
        DrawText(bytes, int16_t(kEncodingWinLatin1), reference);
        return true;
    }
    const int32_t recordStart = stream->GetPos() - 8;
    for (int i = 0; i < 4; ++i)
        ReadInt();
    ReadUInt();
    ReadFloat(*stream);
    ReadFloat(*stream);
    const bool poly = recordKind == kEmrPolyTextOutA || recordKind == kEmrPolyTextOutW;
    const int32_t strings = poly ? ReadInt() : 1;
    const bool ansi = recordKind == kEmrExtTextOutA || recordKind == kEmrPolyTextOutA;
    // One entry is ten 32-bit fields, 40 bytes. This bounds the loop by the record and rejects a
    // negative count.
    RequireBytes(*this, int64_t{strings} * 40);
    for (int32_t s = 0; s < strings; ++s) {
        TPoint reference;
        reference.x = ReadIntAsXCoord();
        reference.y = ReadIntAsYCoord();
        const uint32_t count = ReadUInt();
        const uint32_t offset = ReadUInt();
        ReadUInt();
        for (int i = 0; i < 4; ++i)
            ReadInt();
        ReadUInt();
        // The text lies elsewhere in the record, so the end of this entry is kept and restored for
        // the next one.
        const int32_t next = stream->GetPos();
        const int64_t length = int64_t{count} * (ansi ? 1 : 2);
        const int64_t at = int64_t{recordStart} + offset;
        // Start and length are tested separately in 64 bits, so no sum can overflow, and only then
        // are they narrowed to 32 bits.
        if (at < recordStart || at > recordEnd || length > recordEnd - at)
            ThrowError(kStatusStreamLimit);
        stream->SetPos(int32_t(at));
        bytes.resize(static_cast<size_t>(length));
        if (ansi)
            stream->Read(int32_t(length), bytes.data());
        else
            stream->ReadSexed(int32_t(count), 2, bytes.data());
        DrawText(bytes, ansi ? int16_t(kEncodingWinLatin1) : int16_t(kEncodingUnicode), reference);
        stream->SetPos(next);
    }
    return true;
}
