// The coordinate command behind the coordinate fields of the drawing palette: twelve fields
// (left, top, right, bottom, width, height and the positions at a reference point) that show
// the position and size of the selected objects. The drawing selection ties its commands to
// itself; the drawing tools and views switch a command into quick-change mode while the user
// drags, so that the fields follow the mouse.
#pragma once

#include "components/commands/prop_command.h"
#include "core/numeric/fixed_geometry.h"
#include "draw/drawings/draw_sel_prop_cache.h"

#include <array>
#include <cstdint>

class CDrawSelection;

constexpr uint32_t kCDCoordCommandClassTag = 0x1501842;

// The coordinate fields.
enum ECoordField : int {
    kCoordLeft,
    kCoordTop,
    kCoordRight,
    kCoordBottom,
    kCoordWidth,
    kCoordHeight,
    kCoordRefLeft,
    kCoordRefTop,
    kCoordRefCentreH,
    kCoordRefCentreV,
    kCoordRefRight,
    kCoordRefBottom,
    kCoordFieldCount
};

// States of a field.
constexpr uint16_t kCoordFieldFollowsDrag = 0x20;

// The command's state word.
constexpr uint32_t kCoordSetupNeeded = 0x0001;
constexpr uint32_t kCoordSidesMove = 0x0300; // the left side, the top side
constexpr uint32_t kCoordQuickChange = 0x0400;
constexpr uint32_t kCoordMousePosition = 0x0800;
constexpr uint32_t kCoordCreating = 0x1000; // pushed coordinates are ignored
// What a tool clears when its drag ends.
constexpr uint32_t kCoordDragState = kCoordMousePosition | kCoordCreating;

// What a quick change shows: an object grown by a handle (which the change names), a new
// object being dragged out.
constexpr int kQuickChangeGrow = 2;
constexpr int kQuickChangeCreate = 3;

class CDCoordCommand : public CPropCommand {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // A command on the target (a drawing selection or a context) with the command flags.
    CDCoordCommand(CObject* target, uint16_t flags);
    ~CDCoordCommand() override;

    uint32_t CoordState() const { return state; }
    void SetCoordState(uint32_t bits) { state |= bits; }
    void ClearCoordState(uint32_t bits) { state &= ~bits; }

    // Called by the drawing selection as it ties the command to itself (null, null unties it);
    // `next` is the next command of the selection's chain.
    void SetSelection(CDrawSelection* selection, CDCoordCommand* next);
    CDrawSelection* Selection() const { return selection; }
    CDCoordCommand* Next() const { return next; }

    // Whether the palette shows the field (its control is registered).
    void SetFieldShown(int index, bool shown);
    bool FieldShown(int index) const { return fields.at(index).shown; }
    uint16_t FieldState(int index) const { return fields.at(index).state; }
    // What the field shows during a quick change (the value less the origin).
    Fixed QuickValue(int index) const { return fields.at(index).quick; }

    // Shows the selection's twelve coordinate cells (kCacheCellEmpty: nothing, kCacheCellMixed:
    // objects that differ), in field order; ignored while an object is being created.
    void SetCoords(const TCDCoordinates* coordinates);
    // What the field shows as set by SetCoords.
    Fixed FieldValue(int index) const { return fields.at(index).value; }

    // The unit index of the field's measure, as last read.
    int32_t FieldUnit(int index) const;
    // Reads the units and origins of the fields' measures from the target's measure-kind-to-unit
    // interface; throws 0x80041018 without it.
    void GetUnitIndexes();
    // Marks the fields a quick change of the mode shows and switches quick-change mode on (the
    // units are read again). A new object shows in every field the palette shows.
    void PrepareCoordQuickChange(int mode, int16_t handle);
    // In quick-change mode: the marked fields show the rectangle's coordinates.
    void CoordQuickChange(const TRect* bounds);

private:
    struct TField {
        Fixed value = 0;
        uint16_t state = 0;
        bool shown = false;
        Fixed quick = 0;
    };
    // Shows the value in the field when it follows the drag.
    void Show(int index, Fixed value);
    Fixed Origin(int index) const;

    std::array<TField, kCoordFieldCount> fields{};
    uint32_t state = kCoordSetupNeeded;
    std::array<int32_t, 4> units{}; // horizontal and vertical position, width, height
    Fixed originH = 0;
    Fixed originV = 0;
    CDrawSelection* selection = nullptr; // not counted: the selection unties its commands
    CDCoordCommand* next = nullptr;
};
