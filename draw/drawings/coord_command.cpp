/*
 * Keeps two sets of numbers for the coordinate fields: the values pushed by SetCoords, and the
 * quick values worked out from a rectangle during a drag. PrepareCoordQuickChange has to run
 * before CoordQuickChange, because it reads the origins, marks the fields that follow and sets the
 * mode bit. Each rectangle then passes through Show, which changes marked fields only.
 */
#include "draw/drawings/coord_command.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "draw/drawings/draw_selection.h"
#include "storage/documents/measure_kind_units.h"
#include "ui/measure_units/measure_units.h"

TClass CDCoordCommand::sClass(kCDCoordCommandClassTag, kCPropCommandClassTag, 0,
                              &CDCoordCommand::RegisterClass);

CDCoordCommand::CDCoordCommand(CObject* target, uint16_t flags)
    : CPropCommand(0, 0, target, nullptr, 0, flags) {}

// The selection's chain links commands by plain pointers, so a tied command must leave it before
// its memory goes.
CDCoordCommand::~CDCoordCommand() {
    if (selection) selection->RegisterCoordCommand(this, false);
}

void CDCoordCommand::SetSelection(CDrawSelection* to, CDCoordCommand* following) {
    selection = to;
    next = following;
}

void CDCoordCommand::SetCoords(const TCDCoordinates* coordinates) {
    if (!coordinates || (state & kCoordCreating)) return;
    static_assert(int{kCoordFieldCount} == int{kCacheCoordinateCells}, "one field per cell");
    for (int k = 0; k < kCoordFieldCount; ++k)
        fields[static_cast<size_t>(k)].value = (*coordinates)[k];
}

void CDCoordCommand::SetFieldShown(int index, bool shown) {
    fields.at(index).shown = shown;
}

// Sizes have no origin. Among the other fields, even indexes are horizontal and odd ones vertical,
// so the order of ECoordField must keep this: 8 takes originH, 9 takes originV.
Fixed CDCoordCommand::Origin(int index) const {
    if (index == kCoordWidth || index == kCoordHeight) return 0;
    return index % 2 == 0 ? originH : originV;
}

int32_t CDCoordCommand::FieldUnit(int index) const {
    if (index == kCoordWidth) return units[2];
    if (index == kCoordHeight) return units[3];
    return units[index % 2];
}

// Units and origins are zeroed first, so a throw leaves zeros instead of values from an earlier
// read.
void CDCoordCommand::GetUnitIndexes() {
    units.fill(0);
    originH = originV = 0;
    CObject* of = selection ? static_cast<CObject*>(selection) : TargetContext();
    TempRef<IVLMeasureKind2Unit> service(
        static_cast<IVLMeasureKind2Unit*>(VLAcquireMeasureKind2Unit(of, kIID_IVLMeasureKind2Unit)));
    if (!service.Get()) ThrowError(kStatusMissing);
    // The order must match FieldUnit, which takes positions from slots 0 and 1, width from 2 and
    // height from 3.
    const uint32_t kinds[] = {kMeasureHorizontal, kMeasureVertical, kMeasureHorizontalSize,
                              kMeasureVerticalSize};
    for (size_t k = 0; k < units.size(); ++k)
        units[k] = service->LookupUnit(kinds[k]);
    originH = service->LookupZeroOffset(kMeasureHorizontal);
    originV = service->LookupZeroOffset(kMeasureVertical);
}

void CDCoordCommand::PrepareCoordQuickChange(int mode, int16_t) {
    // This can throw, so it comes before the marks and mode bits change.
    GetUnitIndexes();
    for (TField& f : fields)
        f.state &= static_cast<uint16_t>(~kCoordFieldFollowsDrag);
    state &= ~(kCoordSidesMove | kCoordMousePosition);
    state |= kCoordQuickChange;
    // A new object has no coordinates yet and shows in every field. (Moving and resizing
    // follow the fields the selection's coordinates filled.)
    if (mode != kQuickChangeCreate) return;
    for (TField& f : fields)
        if (f.shown) f.state |= kCoordFieldFollowsDrag;
}

// With originH 10, a rectangle from 30 to 50 shows left 20, right 40 and width 20.
void CDCoordCommand::Show(int index, Fixed value) {
    TField& f = fields.at(index);
    if (f.state & kCoordFieldFollowsDrag) f.quick = value - Origin(index);
}

void CDCoordCommand::CoordQuickChange(const TRect* bounds) {
    if (!(state & kCoordQuickChange) || !bounds) return;
    const TRect& r = *bounds;
    Show(kCoordLeft, r.left);
    Show(kCoordRefLeft, r.left);
    Show(kCoordRight, r.right);
    Show(kCoordRefRight, r.right);
    Show(kCoordRefCentreH, (r.left + r.right) / 2);
    Show(kCoordWidth, r.right - r.left);
    Show(kCoordTop, r.top);
    Show(kCoordRefTop, r.top);
    Show(kCoordBottom, r.bottom);
    Show(kCoordRefBottom, r.bottom);
    Show(kCoordRefCentreV, (r.top + r.bottom) / 2);
    Show(kCoordHeight, r.bottom - r.top);
}
