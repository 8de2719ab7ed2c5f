// CDrawSelection: the selection of objects in one drawing, shown in a view. It names objects
// only by references of the drawing's reference list (each entry holds one use), never by
// index, so that it survives objects being inserted, removed and restacked around it: one
// entry per selected object (negative while handles of the object are selected, kept in
// ascending order) and one entry per selected handle (the reference of the object and handle
// number). Beside them it keeps the curve modes, the open batches of selection changes, the
// chain of coordinate commands that show its coordinates and the cache of its objects'
// merged properties. It draws nothing: the views hilite what it names.
#pragma once

#include "components/kernel/mivo_sel.h"
#include "core/lists/list32.h"
#include "core/numeric/fixed_geometry.h"
#include "draw/drawings/area_tool.h"
#include "draw/drawings/draw_sel_prop_cache.h"

#include <cstdint>
#include <memory>
#include <vector>

class CDCoordCommand;
class CDrawContents;

constexpr uint32_t kCDrawSelectionClassTag = 0x014F1842;
// Boolean property: the selection is in curve-edit mode (the point handles of the selected
// curves are edited).
constexpr uint32_t kPropDrawSelEditHandles = 0x014F181A;
// The horizontal and vertical positions of the selected handles.
constexpr uint32_t kPropDrawSelHandlesH = 0x0007D1CA;
constexpr uint32_t kPropDrawSelHandlesV = 0x0007D1DA;
// The message that selects everything the selection can hold, in its message and command forms.
constexpr uint32_t kMsgSelectAll = 0x000678D4;
// The shortcut context of a drawing selection: the class tag of the drawing view.
constexpr uint32_t kDrawSelMilieu = 0x014E7842;

// Stored fields of the selection: the mode flags, the object and handle lists and the held list.
constexpr uint32_t kFieldDrawSelModes = 0x014F1815;
constexpr uint32_t kFieldDrawSelObjects = 0x014F1825;
constexpr uint32_t kFieldDrawSelHandles = 0x014F1835;
constexpr uint32_t kFieldDrawSelHeld = 0x014F1845;
constexpr uint32_t kTypeDrawSelModes = 0x000368C0;

// Mode flags: curve-edit mode, curve-create mode, keep-once (the next DeSelect that honours it
// only clears it), a property undo made since the last change, a change pending in a batch.
constexpr uint8_t kDrawSelCurveEdit = 0x01;
constexpr uint8_t kDrawSelCurveCreate = 0x02;
constexpr uint8_t kDrawSelKeepOnce = 0x04;
constexpr uint8_t kDrawSelPropertyUndo = 0x08;
constexpr uint8_t kDrawSelChangePending = 0x10;

// DeSelect flags: leave the curve modes alone, honour keep-once, report no change.
constexpr int kDeSelectKeepModes = 0x1;
constexpr int kDeSelectHonourKeepOnce = 0x2;
constexpr int kDeSelectSilent = 0x4;

// The pending content kind that stands for none.
constexpr uint32_t kNoContentKind = 0x014A8840;
// The tag of the content kind a new curve is given, and the create message that records it.
constexpr uint32_t kPropContentKind = 0x0145181A;
constexpr uint32_t kElemCreateData = 0x0007D017;
constexpr uint32_t kElemCreateParameters = 0x0007D027;
// The tool classes curve-edit mode keeps to: curves (polygons, Bezier paths and their kinds).
constexpr uint32_t kCBezierDToolClassTag = 0x014ED842;
constexpr uint32_t kCCurveEditCommandClassTag = 0x01506842;

// Refusals of a change of master-page objects: locked master objects with unlocked ones, or
// alone; copies of master objects with unlocked ones, or alone.
constexpr int32_t kStatusLockedMasterMixed = static_cast<int32_t>(0x814E8078);
constexpr int32_t kStatusLockedMaster = static_cast<int32_t>(0x81460828);
constexpr int32_t kStatusMasterCopyMixed = static_cast<int32_t>(0x814E8088);
constexpr int32_t kStatusMasterCopy = static_cast<int32_t>(0x81460818);

// The page of a drawing outside a container: 8000.0 square.
constexpr Fixed kDrawFreePageSize = 0x1F400000;
// The margin the ungroup operation keeps from the page edge.
constexpr Fixed kUngroupPageMargin = 0x30000;

// A new list of the values in order; the caller releases it.
CList32* NewIndexList(const std::vector<int32_t>& values);

class CDrawSelection : public CMivoSel {
public:
    static TClass sClass;
    // Registers the stored fields, the maker of a stored selection and the message handlers.
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A selection of the drawing in container `containerSlot` of the view (which may be null),
    // at the context target (which may be null); `listArgument` is the object list's capacity.
    CDrawSelection(const CObject* owner, CDrawContents* contents, int16_t containerSlot,
                   CView* view, CContextTarget* target, int32_t listArgument);
    // A selection of the drawing shown in the view, without owner, slot or target.
    CDrawSelection(CDrawContents* contents, CView* view);
    // A selection read from a document: the lists come with the stored fields.
    CDrawSelection(const RItem& item, TClassInstanceSize size);
    // Stops observing the drawing, unties its coordinate commands, drops the held list and
    // makes the drawing module forget it as the owner of the duplication offset.
    ~CDrawSelection() override;

    CDrawContents* Contents() const;

    // ---- objects ----
    // Selects the object at the index: nothing below 1, for an object inside a group or a
    // hidden one, or one selected already.
    void AddToSelection(int32_t index);
    // Deselects the object with all its handles.
    void RemoveFromSelection(int32_t index);
    bool IsInSelection(int32_t index);
    int32_t CountSelection() const { return objects.Count(); }
    // The object list itself (references, negative while handle-flagged); the caller neither
    // changes nor releases it.
    CList32* PrimitiveSelection() { return &objects; }
    CList32* HandleList() { return &handleEntries; }
    // The indexes of the selected objects, in list order (entries that name no object left out).
    std::vector<int32_t> Selected();
    // Deselects everything (flags kDeSelect...).
    void DeSelect(int flags);
    // Selects every object a user can select by itself, in one batch; what was selected goes.
    void SelectAll();
    // A batch of selection changes: while one is open, changes only mark themselves pending;
    // the last EndGroupSelect reports them once.
    void RaiseGroupSelect() { ++groupSelectDepth; }
    void EndGroupSelect();
    int16_t GroupSelectDepth() const { return groupSelectDepth; }
    // Negates the positive entry of the reference (flag) or the negative one (unflag).
    void FlagElement(int32_t reference, bool flag);
    // Every view of the drawing draws or removes the hilite of the object (or of one handle).
    void HilitePrimitive(int32_t index, int16_t* handle, bool on);
    // Drops the entries whose reference names no object any more or whose object has joined
    // a group, giving their uses back.
    void Validate();
    // Keeps curve-edit mode only while a visible curve remains selected.
    void CheckState();
    // The union of the selected objects' bounds; (0x7FFFFFFF, 0x7FFFFFFF, 0x80000000,
    // 0x80000000) when none counts.
    TRect Bounds();
    // How many selected objects lie wholly off the page, and moving them back onto it,
    // `margin` inside the edge they crossed.
    int32_t CountOutOffPage();
    void ForceToBeOnPage(Fixed margin);
    // The focus view while it is in a view tree, else the drawing's first view at the same
    // context target; null when none.
    CView* GetView();

    // ---- handles ----
    void AddHandleToSelection(int32_t index, int16_t handle);
    void RemoveHandleFromSelection(int32_t index, int16_t handle);
    void DeSelectHandles(int32_t index, int flags);
    void DeSelectAllHandles(int flags);
    bool HandleSelected(int32_t index);
    bool IsHandleInSelection(int32_t index, int16_t handle);
    int32_t CountHandleSelection() const { return handleEntries.Count(); }
    // A new list of the object's selected handle numbers in ascending order; null when no
    // handle is selected or the object has no reference. The caller releases it.
    CList32* GetSelectedHandles(int32_t index);

    // ---- curve modes ----
    uint8_t ModeFlags() const { return modeFlags; }
    bool EditsHandles() const { return (modeFlags & kDrawSelCurveEdit) != 0; }
    void SetCurveEditMode(bool on, int flags);
    // Validates, then tells every view of the drawing that curve-edit mode changed.
    void ChangeCurveEditMode(bool left, bool entered);
    // On: the curve tools start a curve; off: the curve made is recorded for the script
    // recorder and given the pending content kind.
    void SetCurveCreateMode(bool on);
    uint32_t PendingContentKind() const { return pendingContentKind; }
    void SetPendingContentKind(uint32_t kind) { pendingContentKind = kind; }
    void MarkPropertyUndo() { modeFlags |= kDrawSelPropertyUndo; }
    bool TextEditing() const { return textEdit != 0; }
    void SetTextEditing(bool on) { textEdit = on ? 1 : 0; }
    // Opens the editing of the text object at `index` in this selection's view: the drawing's
    // small text gets an edit view over the object, through which typed text reaches its part.
    // With a point (in the view's coordinates) the edit takes a click there, which puts the
    // caret. False when the object has no part or no view can be had.
    bool StartTextEdit(int32_t index, const TPoint* click = nullptr);
    // Ends the editing of a text object that this selection started: the text's selection
    // above this one goes, the typed text goes back into its object, and the object is the
    // selected one again (an object left without text is deleted).
    void StopTextEdit();
    // Escape while a text object is edited ends the editing (the text's selection hands the
    // keys it does not take to this one below it); Delete and Backspace delete the selection;
    // other keys are the base's.
    int32_t HandleKeyEvent(bool repeat, uint16_t key, uint8_t modifiers, TEventData* event,
                           TShortcutDesc* shortcut) override;
    // Typing into the one selected shape that can hold a text: the shape is given a text when
    // it has none, its end is selected in the text and the characters go on there. Control
    // and arrow characters, several objects, handles and shapes that show something else
    // are not handled.
    bool HandleChar(TCharEvents* events) override;
    // Tab and the arrow keys (kKeyHandled when taken): Tab, Shift+Tab back, with one object
    // selected steps to the next object a user can select by itself, or in curve-edit mode to
    // the curve's next point; an arrow key posts a move of the selected objects by one pixel of
    // the view (ten with Shift), snapped to the view's grid without ever cancelling the move.
    int32_t HandleWalkKey(uint16_t key, uint8_t modifiers);
    bool TabToNextObject(bool backwards);
    bool TabToNextHandle(bool backwards);
    void Nudge(uint16_t key, uint8_t modifiers);

    // The publisher the selection holds (a negative number; 0 none), kept apart from the
    // objects: publishers are areas of the drawing, no objects with references.
    void SelectPublisher(int32_t number) {
        publisher = number;
        SelectionChanged();
    }
    int32_t SelectedPublisher() const { return publisher; }
    // The mode of the Select message that filled the selection (0: none given).
    uint32_t SelectMode() const { return selectMode; }
    void SetSelectMode(uint32_t mode) { selectMode = mode; }

    // ---- coordinates and properties ----
    CDCoordCommand* CoordCommand() const { return coordCommands; }
    // Adding puts the command at the head of the chain; removing unhooks it. Either way the
    // command is told (SetSelection).
    void RegisterCoordCommand(CDCoordCommand* command, bool add);
    TCDSelPropCache* PropCache() { return propCache.get(); }
    // Fills the property cache from every visible selected object.
    void SetupPropertyCache();
    // The coordinate cells of the selection: with selected handles their positions (what the
    // selection answers for them, else mixed), otherwise the objects' extent and position
    // from the cache, filled when it is not.
    void GetCoordinates(TCDCoordinates** out);

    // Answers a property of the selected objects from the cache (filled when it is not): the
    // merged coordinates, scales, angles, kinds and flag pairs. True when the cache answered,
    // with the answer's status in `status`.
    bool CacheHandlesProperty(uint32_t tag, TValue* out, const TValue* parameter, int32_t* status);
    // A property of the selected objects changed: the cache goes, the observers and the
    // coordinate commands hear of it.
    void SelectionPropertyChanged(uint32_t tag);
    // After the copies of a duplicate were moved by the user, the drawing module learns how far,
    // so that the next duplicate lands as far again.
    void AdjustDuplicationOffset(uint32_t tag, const TValue* value, bool relative);
    // Drops the undo records of the object or handle of the reference (its change failed).
    void RemoveFromUndo(int32_t reference);
    // The tags that no selected drawing object has.
    static bool NotASupportedProperty(uint32_t tag);
    // Asks each selected object (not its handles) for the property; their values gather in
    // `out`. Refused when none answers.
    int32_t FetchFromObjects(uint32_t tag, TValue* out, const TValue* parameter, bool flag);

    // ---- the clipboard ----
    // Copy: a drawing of copies of the selected objects becomes the clipboard's piece. Paste:
    // the objects of a drawing on the clipboard are copied in at the duplication offset and
    // selected, as one undo step; another component on the clipboard (one the paste hook does
    // not take) is copied into a new frame, which is selected. Other clipboard contents and
    // copies are the base's (kStatusPassToBase).
    int32_t CopyToClipboard(TMessage* message);
    int32_t PasteFromClipboard(TMessage* message);
    // A set-data message that hands the selection a component of the document that no frame
    // shows yet (a scanned picture): the component is shown in a new frame at the drawing's
    // default place, which becomes the selection; any other set-data passes to the base.
    int32_t PlaceComponent(TMessage* message);
    // Edit > Duplicate: copies of the selected objects in this drawing at the duplication
    // offset, selected, as one undo step; the clipboard stays as it was. Not available without
    // selected objects or while points of a curve are selected.
    int32_t Duplicate(TMessage* message);
    // File > Export…: the whole drawing the selection is in, through the translators' export.
    // The query form answers whether the drawing holds something a format takes.
    int32_t Export(TMessage* message);
    static void RegisterTransferMessages(TClass* cls);
    // What the clipboard holds besides a drawing may go into a component shown on the page (a
    // module installs the hook): its answer, kStatusPassToBase when it takes nothing. Answers
    // the hook it replaces.
    using TPasteIntoHook = int32_t (*)(CDrawSelection* selection, TMessage* message);
    static TPasteIntoHook SetPasteIntoHook(TPasteIntoHook hook);
    // Stacking (to the front, to the back, one level up or down) and flipping of the selected
    // objects, with their queries.
    static void RegisterArrangeMessages(TClass* cls);
    // Delete: the selected objects go (hidden, while undo can bring them back), or in curve-edit
    // mode the selected points; objects of a locked master page stay, each refusal counted in
    // the user's note. A query answers kPropSelCanDelete. kStatusDrawChanged once any went.
    static void RegisterDeleteMessage(TClass* cls);
    int32_t Delete(TMessage* message);
    using CMivoSel::Delete;
    // The moves that align or distribute objects of the rectangles (each the geometry of one
    // object, in selection order) by the horizontal and vertical codes ('ArAl', 'ArAc',
    // 'ArAr', 'ArDl', 'ArDc', 'ArDr', 'ArLu' across; 'ArAt', 'ArAc', 'ArAb', 'ArDt', 'ArDc',
    // 'ArDb', 'ArLu' down; 0 leaves the axis) with the spacings of 'ArLu'.
    static std::vector<TPoint> AlignmentMoves(const std::vector<TRect>& rects, uint32_t horizontal,
                                              uint32_t vertical, Fixed spacingX, Fixed spacingY);

    // How the selected objects stand towards the master page: count 2 and more for locked
    // master objects, 1 for copies of master objects; `unlocked` when some object is neither.
    static void CountMasterObjects(CDrawSelection* selection, int32_t* count, bool* unlocked);
    // The refusal of a change that the master-page state calls for (0: none).
    static int32_t MasterRefusal(CDrawSelection* selection, bool copiesCount);

    // ---- overrides ----
    // kPropDrawSelEditHandles is the selection's own; the rest as a component selection
    // answers (the document, when it has none, the drawing's).
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // Changes the property of every selected object (or handle) by the amount, as one
    // drawing change; a change that would leave objects off the page is taken back.
    int32_t HandleChangeProp(uint32_t tag, const TValue* amount, const TValue* parameter) override;
    // Records the selected objects' values of the property (and their positions, for the
    // tags that move objects) in one undo record of the drawing.
    void MakePropertyUndo(uint32_t tag, const TValue* parameter, CUndoBehavior* undo,
                          uint32_t messageTag) override;
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    int32_t TokenAccessor(int32_t request, void* params) override;
    void Notify(int32_t code, uint16_t flags, int32_t kind, CSelection* other) override;
    // The drawing itself when nothing is selected; else a token for every object that is not
    // handle-flagged, then one for every selected handle.
    void GetSelectionToken(TValue* out) override;
    void RecordSelection(void (*recorder)(int phase, TMessage* message,
                                          CObject* receiver)) override;
    uint32_t NeededEvents() override;
    TPolygon* CalcRevealShape(uint16_t how) override;
    void SwitchNotifications(bool on) override;
    void SelectionChanged() override;
    void CheckHilite() override;

private:
    // Sets or changes (kDrawAccessRelative) the property of every selected object and handle.
    // Records the undo first in the drawing's undo when the caller did not record it.
    int32_t ChangeObjects(uint32_t tag, const TValue* value, const TValue* parameter,
                          uint16_t access);
    void CommonInit();
    // The position of the entry in the list (0: absent).
    int32_t FindEntry(CList32& list, int32_t value);
    // The use of the entry's reference goes back (the object may be gone).
    void GiveBackUse(int32_t reference);

    int16_t groupSelectDepth = 0;
    uint8_t modeFlags = 0;
    CList32 objects;
    CList32 handleEntries;
    CObject* heldList = nullptr;             // one reference; filled by nothing, kept as read
    CDCoordCommand* coordCommands = nullptr; // not counted: each command unties itself
    // Kept apart: inside, it would make the instance larger than a stored object may be.
    std::unique_ptr<TCDSelPropCache> propCache = std::make_unique<TCDSelPropCache>();
    uint32_t pendingContentKind = 0;
    uint8_t textEdit = 0;
    uint32_t selectMode = 0;
    int32_t publisher = 0;
    bool observing = false;
    bool undoRecorded = false; // MakePropertyUndo ran for the change about to be made
};

// A batch of selection changes for one scope: raised at construction, ended at destruction.
class TDrawSelectBatch {
public:
    explicit TDrawSelectBatch(CDrawSelection* selection) : selection(selection) {
        if (selection) selection->RaiseGroupSelect();
    }
    ~TDrawSelectBatch() {
        if (selection) selection->EndGroupSelect();
    }
    TDrawSelectBatch(const TDrawSelectBatch&) = delete;
    TDrawSelectBatch& operator=(const TDrawSelectBatch&) = delete;

private:
    CDrawSelection* selection;
};

// The union of the bounds of every object of `source` (a drawing: all its objects; a drawing
// selection: the selected ones), skipping objects with any of the skip flags; a zero rectangle
// when none counts. Either output may be null.
void CalcObjectsExtent(CObject* source, TPoint* topLeft, TPoint* bottomRight, uint32_t skipFlags);
// A new polygon of the rectangle's four corners (Malloc; the caller frees it), null when memory
// is short.
TPolygon* RectToPolygon(const TRect* rect);
