// CDrawSelection: the selection of objects in one drawing, shown in a view. It keeps the
// selected objects by their index in the drawing's object list, in the order they were
// selected, the point handles selected in them, whether the point handles are being edited,
// and the mode the last Select message gave; hilites, properties and commands come with the
// selection's own work.
#pragma once

#include "components/kernel/mivo_sel.h"

#include <cstdint>
#include <utility>
#include <vector>

class CDCoordCommand;
class CDrawContents;
class CList32;

constexpr uint32_t kCDrawSelectionClassTag = 0x014F1842;
// Boolean property: the point handles of the selected objects are being edited.
constexpr uint32_t kPropDrawSelEditHandles = 0x014F181A;
// The message that selects everything the selection can hold.
constexpr uint32_t kMsgSelectAll = 0x000678D4;

// A new list of the values in order; the caller releases it.
CList32* NewIndexList(const std::vector<int32_t>& values);

class CDrawSelection : public CMivoSel {
public:
    static TClass sClass;
    // The selection answers kMsgSelectAll.
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A selection of the drawing in container slot `containerSlot` of the view (which may be
    // null), at the context target (which may be null); the last argument is kept for the
    // callers' form and must be 0.
    CDrawSelection(const CObject* owner, CDrawContents* contents, int16_t containerSlot,
                   CView* view, CContextTarget* target, int reserved);
    // A selection of the drawing shown in the view, without owner, slot or target.
    CDrawSelection(CDrawContents* contents, CView* view);
    // Unties its coordinate commands.
    ~CDrawSelection() override;

    CDrawContents* Contents() const { return contents; }
    bool IsInSelection(int32_t index) const;
    // Adds the object (nothing when it is selected already).
    void AddToSelection(int32_t index);
    // Takes the object and its selected handles out.
    void RemoveFromSelection(int32_t index);
    // Empties the selection, handles included.
    void DeSelect(int16_t flag);
    // Selects every object of the drawing a user can select by itself: each one that is not
    // hidden and not held by a group (the group stands for its members), in drawing order; what
    // was selected before goes.
    void SelectAll();
    // Selects one point handle of the object (the object itself is selected with it).
    void AddHandleToSelection(int32_t index, int16_t handle);
    void RemoveHandleFromSelection(int32_t index, int16_t handle);
    // A new list of the object's selected handles, in the order they were selected; the
    // caller releases it.
    CList32* GetSelectedHandles(int32_t index) const;
    // A new list of the selected object indexes, in the order they were selected; the caller
    // releases it.
    CList32* PrimitiveSelection() const;
    // The selected objects, in the order they were selected.
    const std::vector<int32_t>& Selected() const { return selected; }

    // The head of the chain of coordinate commands that show the selection's coordinates
    // (null when none).
    CDCoordCommand* CoordCommand() const { return coordCommands; }
    // Adding puts the command at the head of the chain; removing unhooks it. Either way the
    // command is told (SetSelection).
    void RegisterCoordCommand(CDCoordCommand* command, bool add);

    bool EditsHandles() const { return editHandles; }
    // The mode of the Select message that filled the selection (0: none given).
    uint32_t SelectMode() const { return selectMode; }
    void SetSelectMode(uint32_t mode) { selectMode = mode; }

    // kPropDrawSelEditHandles is the selection's own; the rest as a component selection
    // answers (the document, when it has none, the drawing's).
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

private:
    CDrawContents* contents; // not counted: the drawing outlives its selections
    std::vector<int32_t> selected;
    std::vector<std::pair<int32_t, int16_t>> handles; // (object index, handle)
    bool editHandles = false;
    uint32_t selectMode = 0;
    CDCoordCommand* coordCommands = nullptr; // not counted: each command unties itself
};
