/*
 * Stores a regular polygon as an ordinary polygon record plus six trailing bytes that hold the
 * corner count and the rotation, and recomputes the points from those two values and a rectangle.
 * Creation, conversion into this kind and a change of either property all end in BuildCorners,
 * which sizes the record and writes points and tail together. A mouse drag previews the outline
 * through RegularCorners, the same calculation, and hands over only a rectangle, a count and a
 * rotation. Count and rotation start from the document's properties, and their users check the
 * count's range before touching a record.
 */
#include "extensions/polygontool/regular_poly_tool.h"

#include "components/styles/draw_style_list.h"
#include "core/collections/default_value.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/message.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/numeric/fixed_point.h"
#include "core/strings/str.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_module_document.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_view.h"
#include "draw/tools/mouse_create.h"
#include "draw/tools/rect_tool.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "graphics/values/matrix.h"
#include "storage/documents/measure_kind_units.h"
#include "storage/documents/mivo_document.h"
#include "ui/views/view_overlay_interfaces.h"

#include <cstdlib>
#include <cstring>
#include <vector>

TClass CPolygontool::sClass(kCPolygontoolClassTag, kCPolyDToolClassTag, 0,
                            &CPolygontool::RegisterClass);

namespace {

// Half of the 65536 units that make a full turn.
constexpr int32_t kHalfTurn = 0x8000;
// The part of the hit tests of the outline, and of the rectangle handles.
constexpr uint16_t kRegularHitHandles = 0x1;

// The document defaults of the two properties, there while the extension is loaded.
struct TRegularDefaults {
    // A document that sets neither property gets six corners and no rotation from these entries;
    // kFallbackCorners counts only when the property lookup itself yields nothing.
    TDefaultValue corners{kPropCornerCount, kTypeInt16, static_cast<uintptr_t>(kDocumentCorners),
                          int16_t(0), &gDocumentDefaults};
    TDefaultValue rotation{kPropRotation, kTypeRotation, 0, int16_t(0), &gDocumentDefaults};
} gRegularDefaults;

CObject* MakeRegularTool() {
    return new CPolygontool;
}

// The index is looked up in the contents' own module document, so it has to be stamped again for
// each document a record lands in. Without a module document it is 0.
int16_t ToolIndexOf(CDrawContents* contents, uint32_t classTag) {
    CDrawModuleDocument* module = contents->ModuleDocument();
    return module ? module->GetDrawToolInfoIndex(classTag) : 0;
}

// 2.30 to 16.16, the magnitude shifted so that a negative value rounds as its positive one.
Fixed FracToFixed(Frc f) {
    // Dropping 14 of the 30 fraction bits leaves 16: 0x40000000 (1.0) becomes 65536. Shifting -1
    // directly would give -1, while this form gives 0, as it does for +1, so opposite corners stay
    // symmetric.
    return f < 0 ? -((-f) >> 14) : f >> 14;
}

// Half a size in 16.16, the half unit going with the size's sign.
Fixed Half(Fixed size) {
    // A size of 5 gives 3 and -5 gives -3; even sizes divide exactly.
    return size >= 0 ? (size + 1) / 2 : (size - 1) / 2;
}

// The rotation as a turn modulo one: the low 16 bits taken as a signed number.
int32_t NormalRotation(int32_t r) {
    // 65536 becomes 0 and 0xC000 becomes -16384, the same direction. Equal directions therefore
    // compare equal in SetObjProperty. A half turn comes out as -32768.
    return static_cast<int16_t>(r & 0xFFFF);
}

// The count and the rotation of the document, overridden by the creation values.
void CountAndRotation(CDrawContents* contents, const TValue* values, int16_t* corners,
                      int32_t* rotation) {
    *corners = kFallbackCorners;
    *rotation = 0;
    // Later sources win: the fallback, then the document, then the creation values. The count's
    // range is not checked here, so each caller compares it with kMinCorners and kMaxCorners
    // before using it.
    if (CMivoDocument* document = contents->MivoDocument()) {
        TValue v;
        if (document->GetDocuPropertyOrDefault(kPropCornerCount, &v) >= 0 && !v.IsEmpty())
            *corners = static_cast<int16_t>(v.payload & 0xFFFF);
        TValue r;
        if (document->GetDocuPropertyOrDefault(kPropRotation, &r) >= 0 && !r.IsEmpty())
            *rotation = CDrawTool::FixedOf(&r);
    }
    // Values of another type than a record are ignored. The count is looked up as a 16-bit
    // integer, while the rotation is taken in whatever type it has and read through FixedOf. A
    // found element is released after its value is copied out.
    if (values && values->Type() == kTypeRecord) {
        const auto* record = static_cast<const TRecord*>(values);
        if (TValue* c = record->LookupElement(kPropCornerCount, kTypeInt16)) {
            *corners = static_cast<int16_t>(c->payload & 0xFFFF);
            c->Release();
        }
        if (TValue* r = record->LookupElement(kPropRotation)) {
            *rotation = CDrawTool::FixedOf(r);
            r->Release();
        }
    }
}

// Writes the high byte first whatever the machine's byte order: the count 6 in two bytes is 00 06.
// GetBigEndian is its inverse, and both work bytewise, so the position needs no alignment.
void PutBigEndian(uint8_t* at, uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k)
        at[k] = static_cast<uint8_t>(v >> (8 * (bytes - 1 - k)));
}

uint32_t GetBigEndian(const uint8_t* at, int bytes) {
    uint32_t v = 0;
    for (int k = 0; k < bytes; ++k)
        v = (v << 8) | at[k];
    return v;
}

// The drag of a new regular polygon in the creation frame.
class TRegularCreation final : public TMouseCreation {
public:
    // The rotation is expected within 0 to 65535, as MouseCreate passes it. Until Track runs, the
    // rotation used is the one given.
    TRegularCreation(IFocus* focus, int16_t corners, int32_t rotation)
        : feedback(new XPolyDToolMouseCreateFeedback(focus, TPoint(), kNoLineWidth)),
          corners(corners), rotation(rotation), used(rotation) {}
    // Gives up the object's own reference. Copying is disabled because a copied pointer would be
    // released twice.
    ~TRegularCreation() { feedback->Release(); }
    TRegularCreation(const TRegularCreation&) = delete;
    TRegularCreation& operator=(const TRegularCreation&) = delete;

    // The caller receives a reference of its own and has to release it.
    IVLUnknown* Feedback() override {
        feedback->AddRef();
        return feedback;
    }
    // The outline in the rectangle; dragged upwards (the pointer above the start) the rotation
    // is turned by half a turn.
    void Track(const TPoint& start, const TPoint& current, const TPoint& pointer, bool constrain,
               bool centred, const TCreationUnits& units, TCreationCoords& coords) override {
        // CreationRect gets a copy by pointer and may adjust it; the direction test below uses the
        // copy as it comes back.
        TPoint p = current;
        rect = CreationRect(start, &p, constrain, centred);
        // Starts again from the original rotation on every call, so dragging back below the start
        // undoes the half turn. With 0x2000 an upward drag uses 0xA000, and with 0xC000 it uses
        // 0x4000; the result stays within one turn.
        used = rotation;
        if (start.y - p.y > 0) used = used < kHalfTurn ? used + kHalfTurn : used - kHalfTurn;
        // One point more than there are corners, since RegularCorners repeats the first at the
        // end.
        std::vector<TPoint> points(static_cast<size_t>(corners + 1));
        RegularCorners(rect, corners, used, points.data());
        feedback->SetOutline(points, true);
        if (units.CanLabel()) {
            CStr text(CreationSizeText(rect, constrain, units).c_str());
            feedback->Label().SetTextAndPosition(&text, &pointer);
        }
        coords.Show(rect);
    }
    uint32_t ClassTag() const override { return kCPolygontoolClassTag; }
    // Passes the rectangle's four corners instead of the polygon's, because Create takes the
    // extent of the given points as the rectangle to fill. An upright pentagon reaches only about
    // 0.81 of the half height below the centre, so its own points would give a smaller rectangle.
    void AddGeometry(TMessage* message) override {
        TValueList list;
        PointListValue({TPoint(rect.left, rect.top), TPoint(rect.right, rect.top),
                        TPoint(rect.right, rect.bottom), TPoint(rect.left, rect.bottom)},
                       &list);
        message->AddElement(kParamCreateData, &list, true);
    }
    // The rotation is known only once the drag is over: the frame asks for the properties after
    // the tracking. The count and the rotation join the creation's own properties and the
    // standard styles, in the one set of properties the new polygon is given.
    void AddProperties(TRecord* properties) override {
        // CountAndRotation looks this element up as a 16-bit integer, so its type has to stay
        // kTypeInt16.
        TValue count(kTypeInt16, static_cast<uint32_t>(static_cast<uint16_t>(corners)));
        properties->SetElement(kPropCornerCount, &count, true);
        TValue turn(kTypeFixed, static_cast<uint32_t>(used));
        properties->SetElement(kPropRotation, &turn, true);
    }

private:
    XPolyDToolMouseCreateFeedback* feedback; // counted
    int16_t corners;
    int32_t rotation;
    int32_t used;
    TRect rect;
};

} // namespace

// The output needs room for corners + 1 points. At angle 0 the sine is 0 and the cosine 1, which
// puts the first corner at the top centre; a quarter turn lands on the left edge, so corners run
// counterclockwise. Different half width and height stretch the figure onto an ellipse.
void RegularCorners(const TRect& rect, int16_t corners, int32_t rotation, TPoint* out) {
    const TPoint c = rect.Center();
    const Fixed rx = Half(rect.right - rect.left);
    const Fixed ry = Half(rect.bottom - rect.top);
    for (int16_t i = 0; i < corners; ++i) {
        // The quotient in 16.16 is also a binary angle: corner 1 of 6 lies 1/6 of 65536, about
        // 10923 units, after the first.
        const int32_t a = rotation + FxDiv(i, corners);
        const Fixed s = FracToFixed(FrcSin(a));
        const Fixed co = FracToFixed(FrcCos(a));
        out[i] = TPoint(c.x - FixMul(s, rx), c.y - FixMul(co, ry));
    }
    out[corners] = out[0];
}

// ---- the tool ----

void CPolygontool::RegisterClass() {
    RegisterMaker(kCPolygontoolClassTag, &MakeRegularTool);
}

// Finds the tail through the stored point count, which includes the repeated corner: a hexagon has
// 7 points and its count follows kPolyRecordBytes(7). The record must already carry the trailing
// bytes.
int16_t CPolygontool::Corners(THandle* handle) {
    const int32_t n = PointCount(handle);
    return static_cast<int16_t>(GetBigEndian(handle->Lock() + kPolyRecordBytes(n), 2));
}

int32_t CPolygontool::Rotation(THandle* handle) {
    const int32_t n = PointCount(handle);
    return static_cast<int32_t>(GetBigEndian(handle->Lock() + kPolyRecordBytes(n) + 2, 4));
}

void CPolygontool::BuildCorners(CDrawContents* contents, int32_t index, THandle* handle,
                                const TRect& rect, int16_t corners, int32_t rotation) {
    // Resizing comes first because the new count may need more room; the handle is then fetched
    // again, and pointers locked earlier must not be used. Header fields not written below, such
    // as the style, keep their values.
    contents->SetObjectDataSize(index, kRegularRecordBytes(corners));
    contents->GetObjectData(index, handle, nullptr, true);
    std::vector<TPoint> points(static_cast<size_t>(corners + 1));
    RegularCorners(rect, corners, rotation, points.data());
    drawrec::PutFieldAt<int16_t>(handle, kPolyClosedOffset, 1);
    drawrec::PutFieldAt<int32_t>(handle, kPolyContoursOffset, 1);
    drawrec::PutFieldAt<int32_t>(handle, kPolyCountOffset, corners + 1);
    std::memcpy(handle->Lock() + kPolyPointsOffset, points.data(), points.size() * sizeof(TPoint));
    // The tail's position depends on the new point count, so it moves whenever the number of
    // corners changes, and both values are written anew each time.
    uint8_t* tail = handle->Lock() + kPolyRecordBytes(corners + 1);
    PutBigEndian(tail, static_cast<uint16_t>(corners), 2);
    PutBigEndian(tail + 2, static_cast<uint32_t>(rotation), 4);
    // A closed outline has no ends to carry arrows.
    drawrec::PutFlags(handle, drawrec::Flags(handle) & ~(kDrawObjArrowStart | kDrawObjArrowEnd));
}

int32_t CPolygontool::Create(CDrawContents* contents, int32_t index, const TValue* value,
                             const TValue* parameters) {
    int16_t corners;
    int32_t rotation;
    CountAndRotation(contents, parameters, &corners, &rotation);
    // Refused before the base class creates anything, so a bad count leaves no half-made object.
    if (corners < kMinCorners || corners > kMaxCorners) return kStatusBadCornerCount;
    const int32_t status = CPolyDTool::Create(contents, index, value, parameters);
    if (status < 0) return status;
    // Read while the record still holds the given points; BuildCorners overwrites them.
    const TRect rect = CPolyDTool::Extend(contents, index);
    {
        THeldDrawRecord record(contents, index, true, kPolyPointsOffset);
        drawrec::PutFieldAt<int16_t>(&record.handle, offsetof(TDrawObjHeader, toolInfoIndex),
                                     ToolIndexOf(contents, kCPolygontoolClassTag));
        BuildCorners(contents, index, &record.handle, rect, corners, NormalRotation(rotation));
    }
    Recalc(contents, index, true);
    return status;
}

int32_t CPolygontool::Convert(CDrawContents* contents, int32_t index, uint32_t, CDrawTool* other,
                              uint32_t fromClass, uint32_t toClass, bool own) {
    // Same kind on both sides: only the tool index may differ, and a change is reported just when
    // it did.
    if (fromClass == toClass) {
        THeldDrawRecord record(contents, index, true, kPolyPointsOffset);
        const int16_t mine = ToolIndexOf(contents, kCPolygontoolClassTag);
        const bool changed = drawrec::Header(&record.handle).toolInfoIndex != mine;
        drawrec::PutFieldAt<int16_t>(&record.handle, offsetof(TDrawObjHeader, toolInfoIndex), mine);
        return changed ? kStatusDrawChanged : 0;
    }
    // The tail and the tool index are saved so that a conversion that fails can be undone. A
    // record too short to hold the tail is refused while still unchanged.
    if (own) {
        // Away from this tool: a plain polygon first, then the target's conversion.
        uint8_t kept[kRegularTrailingBytes];
        int16_t before;
        int32_t n;
        {
            THeldDrawRecord record(contents, index, false, kPolyPointsOffset);
            n = PointCount(&record.handle);
            if (record.size < kPolyRecordBytes(n) + kRegularTrailingBytes)
                return kStatusCannotConvertKind;
            std::memcpy(kept, record.handle.Lock() + kPolyRecordBytes(n), sizeof kept);
            before = drawrec::Header(&record.handle).toolInfoIndex;
        }
        // Cuts off the six trailing bytes, since a plain polygon record ends with its points.
        contents->SetObjectDataSize(index, kPolyRecordBytes(n));
        {
            THeldDrawRecord record(contents, index, true, kPolyPointsOffset);
            drawrec::PutFieldAt<int16_t>(&record.handle, offsetof(TDrawObjHeader, toolInfoIndex),
                                         ToolIndexOf(contents, kCPolyDToolClassTag));
        }
        if (toClass == kCPolyDToolClassTag) return kStatusDrawChanged;
        // The size passed is the shortened one, and the source class is the plain polygon the
        // record has just become.
        const int32_t status = CPolyDTool::Convert(contents, index, kPolyRecordBytes(n), other,
                                                   kCPolyDToolClassTag, toClass, true);
        if (status == kStatusDrawChanged) return status;
        // The target did not convert it: the tail goes back behind the points with the former tool
        // index, making it a regular polygon again.
        contents->SetObjectDataSize(index, kPolyRecordBytes(n) + kRegularTrailingBytes);
        THeldDrawRecord record(contents, index, true, kPolyPointsOffset);
        std::memcpy(record.handle.Lock() + kPolyRecordBytes(n), kept, sizeof kept);
        drawrec::PutFieldAt<int16_t>(&record.handle, offsetof(TDrawObjHeader, toolInfoIndex),
                                     before);
        return status;
    }
    // Into a regular polygon: the corners in the other object's rectangle.
    if (!other) return kStatusBadDrawRecord;
    // Kinds not listed are refused. This and the count check come before the record is fetched for
    // writing, so a refusal changes nothing.
    switch (fromClass) {
    case kCRectDToolClassTag:
    case 0x014E9042:
    case 0x014E9842:
    case 0x014EA042:
    case kCTextDToolClassTag:
    case kCPolyDToolClassTag:
    case 0x014EC842:
    case 0x014ED842:
    case 0x014F8842:
        break;
    default:
        return kStatusBadDrawRecord;
    }
    int16_t corners;
    int32_t rotation;
    CountAndRotation(contents, nullptr, &corners, &rotation);
    if (corners < kMinCorners || corners > kMaxCorners) return kStatusBadCornerCount;
    // Asked of the other tool, because the record still has that tool's layout.
    const TRect rect = other->Extend(contents, index);
    const bool fromArea = other->IsA(kCAreaDToolClassTag);
    const int16_t fill = fromArea ? 0 : contents->DefaultFill();
    THandle handle;
    contents->GetObjectData(index, &handle, nullptr, true);
    if (!fromArea) {
        // A line's or an arc's style becomes the line style; the fill is the default one.
        const int16_t line = drawrec::Header(&handle).drawStyle;
        // The style is read before this resize and stored afterwards at the border offset, which
        // the larger record has room for. The line style only changes its field, while the default
        // fill is a new reference, hence UseFreeAt for a fill other than 0.
        contents->SetObjectDataSize(index, kRegularRecordBytes(corners));
        contents->GetObjectData(index, &handle, nullptr, true);
        drawrec::PutFieldAt<int16_t>(&handle, kAreaBorderStyleOffset, line);
        drawrec::PutFieldAt<int16_t>(&handle, offsetof(TDrawObjHeader, drawStyle), fill);
        if (fill != 0)
            if (CDrawStyleList* styles = contents->StyleList()) styles->UseFreeAt(fill, true);
    }
    // Sizes the record for both routes; after a line or an arc the size is already right.
    BuildCorners(contents, index, &handle, rect, corners, NormalRotation(rotation));
    drawrec::PutFieldAt<int16_t>(&handle, offsetof(TDrawObjHeader, toolInfoIndex),
                                 ToolIndexOf(contents, kCPolygontoolClassTag));
    ApplyAxisRule(contents, &handle);
    drawrec::PutFlags(&handle, drawrec::Flags(&handle) & ~kDrawObjPlainRectNotCrossed);
    contents->ReleaseObjectData(index, &handle, true);
    return kStatusDrawChanged;
}

// Draws from the rectangle, so the number of corners makes no difference; a missing or empty
// handle draws nothing.
void CPolygontool::DrawHilite(const TDrawHilitePB2& pb) {
    if (!pb.handle || pb.handle->IsEmpty()) return;
    DrawRectHilite(pb, CPolyDTool::Extend(pb.contents, pb.index), Mapping(pb.contents, pb.handle));
}

void CPolygontool::ChangeHilite(const TChangeHilitePB& pb) {
    if (!pb.handle || pb.handle->IsEmpty()) return;
    ChangeRectHilite(pb, CPolyDTool::Extend(pb.contents, pb.index),
                     Mapping(pb.contents, pb.handle));
}

// Only the two lowest mode bits pass, so 0x7 arrives as 0x3, and the last argument is false
// whatever the caller gave.
bool CPolygontool::HitTest(uint16_t mode, TViewHitTest* test, CDrawContents* contents,
                           int32_t index, THandle* handle, uint32_t size, TSingleObjHitData* hit,
                           IFocus* focus, bool) {
    // Its points are not edited one by one: the rectangle's handles and the outline.
    return CPolyDTool::HitTest(mode & (kRegularHitHandles | 0x2), test, contents, index, handle,
                               size, hit, focus, false);
}

int32_t CPolygontool::MouseCreate(CDrawContents* contents, IFocus* focus, CDrawSelection* selection,
                                  uint8_t buttons, const TPoint& point, uint32_t time, bool centred,
                                  const TValue* parameters) {
    if (!contents) ThrowError(kStatusMissing);
    int16_t corners;
    int32_t rotation;
    // The preview's count and rotation come from the document alone; the parameters go on to
    // RunMouseCreation. A bad count throws here, before any tracking, where Create returns a
    // status.
    CountAndRotation(contents, nullptr, &corners, &rotation);
    if (corners < kMinCorners || corners > kMaxCorners) ThrowError(kStatusBadCornerCount);
    // Masking turns the signed form into 0 to 65535: -16384 becomes 49152.
    TRegularCreation creation(focus, corners, NormalRotation(rotation) & 0xFFFF);
    return RunMouseCreation(creation, contents, focus, selection, buttons, point, time, centred,
                            parameters);
}

int32_t CPolygontool::GetObjProperty(CDrawContents* contents, int32_t index, THandle* handle,
                                     uint32_t size, uint32_t tag, TValue* out, int16_t element,
                                     bool flag) {
    if (tag == kPropCornerCount) {
        out->Set(kTypeInt16, static_cast<uint32_t>(static_cast<uint16_t>(Corners(handle))));
        return 0;
    }
    if (tag == kPropRotation) {
        out->Set(kTypeRotation, static_cast<uint32_t>(Rotation(handle)));
        return 0;
    }
    return CPolyDTool::GetObjProperty(contents, index, handle, size, tag, out, element, flag);
}

int32_t CPolygontool::SetObjProperty(CDrawContents* contents, int32_t index, THandle* handle,
                                     uint32_t size, uint32_t tag, const TValue* value,
                                     int16_t element, uint16_t flags) {
    if (tag != kPropCornerCount && tag != kPropRotation)
        return CPolyDTool::SetObjProperty(contents, index, handle, size, tag, value, element,
                                          flags);
    // A null value is refused for these two properties; for others the base class decides.
    if (!value) return kStatusRefused;
    int16_t corners = Corners(handle);
    int32_t rotation = Rotation(handle);
    if (tag == kPropCornerCount) {
        TValue* c = value->Convert(kTypeInt16);
        // A value that cannot be converted counts as 0, which the range check then refuses.
        const auto wanted = static_cast<int16_t>(c ? c->payload & 0xFFFF : 0);
        if (c) c->Release();
        if (wanted < kMinCorners || wanted > kMaxCorners) return kStatusBadCornerCount;
        if (wanted == corners) return 0;
        corners = wanted;
    } else {
        // Normalised before comparing, so setting 65536 on an unturned polygon changes nothing and
        // starts no reflow.
        const int32_t wanted = NormalRotation(FixedOf(value));
        if (wanted == rotation) return 0;
        rotation = wanted;
    }
    // Reflow information is collected while the old shape is still in place, and the reflow starts
    // only after the rebuilt object is recalculated.
    contents->CollectReflowInformation(index, true);
    // The caller's handle is fetched again inside, but the size it passed is out of date once the
    // count changes: going from 6 to 8 corners adds two points.
    BuildCorners(contents, index, handle, CPolyDTool::Extend(contents, index), corners, rotation);
    Recalc(contents, index, false);
    contents->InitiateReflow(index, false);
    return kStatusDrawChanged;
}

// Claims the two properties only when asked for elements; otherwise the polygon tool answers.
bool CPolygontool::KnownProperty(CDrawContents* contents, uint32_t tag, bool forElements) {
    if (forElements && (tag == kPropCornerCount || tag == kPropRotation)) return true;
    return CPolyDTool::KnownProperty(contents, tag, forElements);
}
